// The saved copter section: the 152-byte item header, then the saved
// block. A section that loads makes a copter that saves and frees again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shell/savestream.h"
#include "testkit/copterrig.h"
#include "units/copter.h"
#include "world/itemkind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testkit::CopterRig* rig = new testkit::CopterRig(32);
  if (size < kItemSavedSize) return 0;
  Item header;
  std::memcpy(&header, data, kItemSavedSize);
  SaveStream in;
  SaveStreamOpenRead(&in, data + kItemSavedSize, size - kItemSavedSize);
  for (int newUid = 0; newUid < 2; ++newUid) {
    SaveStreamOpenRead(&in, data + kItemSavedSize, size - kItemSavedSize);
    if (Copter* c = CopterLoad(&in, &header, newUid)) {
      SaveStream out;
      if (!CopterSave(&out, c) || out.data.size() != kCopterSavedBlockSize) __builtin_trap();
      CopterUpdate(c);
      FreeItem(CopterItem(c), 1);
    }
  }
  rig->Clear();
  return 0;
}
