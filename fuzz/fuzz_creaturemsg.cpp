// A creature army message as a peer sends it: the army byte, then the
// message. Entries for a creature of army 1 (uid 1000, net slot 1) are
// applied; received fields must stay inside what the update can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "shell/gameinfo.h"
#include "units/creature.h"
#include "world/item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static Creature* c = [] {
    auto* record = static_cast<Creature*>(std::calloc(1, sizeof(Creature)));
    record->unit.item.Type = kItemTypeCreature;
    record->unit.item.Army = 1;
    AllocItemUid(&record->unit.item, (1u << 21) | 1000u);
    return record;
  }();
  GameInfo.NetSlotUnits[1][1] = c->unit.item.Uid;
  CreatureMessageReceive(data + 1, size - 1, data[0]);
  if (c->netAnimMode < 0 || c->netAnimMode >= kCreatureModeCount) std::abort();
  return 0;
}
