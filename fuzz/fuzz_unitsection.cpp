// The common block of a saved unit and its follower list, as a saved game
// or carry-over file holds them: two bytes for the item's army and type,
// then the block. A block that loads must save back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "shell/savestream.h"
#include "units/unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  auto unit = std::make_unique<Unit>();
  unit->item.Army = static_cast<int8_t>(data[0]);
  unit->item.Type = data[1] % 16;
  UnitInitBlock(unit.get());
  SaveStream in;
  SaveStreamOpenRead(&in, data + 2, size - 2);
  if (UnitLoadBlock(&in, unit.get())) {
    UnitLoadFollowers(&in, unit.get());
    SaveStream out;
    UnitSaveBlock(&out, unit.get());
    // Bytes 304..315 are written from the live follower list, not read.
    const size_t followers = 304 - 208;
    if (out.data.size() != kUnitBlockSize ||
        std::memcmp(out.data.data(), data + 2, followers) != 0 ||
        std::memcmp(out.data.data() + followers + 12, data + 2 + followers + 12, kUnitBlockSize - followers - 12) != 0)
      std::abort();
  }
  UidListFree(&unit->Followers);
  return 0;
}
