// The saved selection and group-leader sections: a selection section, then
// the 48 bytes of group leaders. Whatever loads holds at most 64 members,
// each a live unit, and saves back as it was loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/savestream.h"
#include "units/selection.h"
#include "units/unit.h"
#include "world/item.h"

namespace {
// Four troopers of army 0 with uids 1000..1003, made once.
void MakeUnits() {
  static Unit units[4];
  static bool made = false;
  if (made) return;
  made = true;
  for (Unit& u : units) {
    u.item.Type = kItemTypeTrooper;
    u.item.Health = 1;
    UnitInitBlock(&u);
    AllocItemUid(&u.item, 0);
  }
  units[3].AiControlled = 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeUnits();
  SaveStream in;
  SaveStreamOpenRead(&in, data, size);
  if (LoadSelection(&in)) {
    if (UnitSelection.count > kMaxSelection) std::abort();
    for (int i = 0; i < UnitSelection.count; ++i)
      if (!ItemFromUid(UnitSelection.array[i])) std::abort();
    SaveStream out;
    if (!SaveSelection(&out) || out.data.size() != 4u + 4u * UnitSelection.count) std::abort();
    LoadGroupLeaders(&in);
    SelectionPrune();
  }
  SelectionFree();
  ClearGroupLeaders();
  return 0;
}
