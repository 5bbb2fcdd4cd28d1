// A creature's saved block after its item header: the army byte, then the
// 1588 bytes. A block that passes the checks must save back to the same
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "shell/savestream.h"
#include "units/creature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + kCreatureSavedBlock) return 0;
  auto c = std::make_unique<Creature>();
  c->unit.item.Type = kItemTypeCreature;
  c->unit.item.Army = static_cast<int8_t>(data[0]);
  UnitInitBlock(&c->unit);
  const uint8_t* block = data + 1;
  if (CreatureBlockValid(&c->unit.item, block)) {
    std::memcpy(UnitBlockBytes(&c->unit), block, kUnitBlockSize);
    std::memcpy(&c->flyer, block + kUnitBlockSize, kCreatureSavedBlock - kUnitBlockSize);
    UidListInit(&c->unit.Followers);
    SaveStream out;
    CreatureSave(&out, &c->unit.item);
    // Bytes 304..315 are written from the live follower list, not read.
    const size_t followers = 304 - 208;
    if (out.data.size() != kCreatureSavedBlock || std::memcmp(out.data.data(), block, followers) != 0 ||
        std::memcmp(out.data.data() + followers + 12, block + followers + 12, kCreatureSavedBlock - followers - 12) != 0)
      std::abort();
  }
  UidListFree(&c->unit.Followers);
  return 0;
}
