// The saved object-script section from untrusted bytes: whatever loads saves
// back to the same bytes (the capacities aside, which are recomputed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "missions/objscript.h"
#include "shell/savestream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SaveStream in;
  SaveStreamOpenRead(&in, data, size);
  if (LoadObjScripts(&in)) {
    SaveStream first;
    SaveObjScripts(&first);
    FreeObjScripts();
    SaveStream again;
    SaveStreamOpenRead(&again, first.data.data(), first.data.size());
    SaveStream second;
    if (!LoadObjScripts(&again) || (SaveObjScripts(&second), second.data != first.data)) std::abort();
  }
  FreeObjScripts();
  return 0;
}
