// The saved pad section from untrusted bytes: whatever loads saves back to
// the same bytes, and every loaded pad can then be evaluated, timed and
// used as a location.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "missions/event.h"
#include "missions/pad.h"
#include "shell/gameinfo.h"
#include "shell/savestream.h"
#include "testkit/resets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameInfo = GameInfoRecord{};
  GameInfo.GameClockMs = 5000;
  ClearPads();
  SaveStream in;
  SaveStreamOpenRead(&in, data, size);
  if (LoadPads(&in)) {
    SaveStream out;
    SavePads(&out);
    if (out.data.size() != kPadSectionSize || std::vector<uint8_t>(data, data + kPadSectionSize) != out.data)
      std::abort();
    UpdatePadTimers();
    for (int i = 0; i < kPadTableSize; ++i) {
      PadAreaCentre(i);
      UpdatePadState(&PadTable[i], nullptr);
      PadActivateLater(kEventControl, PadTable[i].pendingActivationId, 0, 0, 0, 0, 0, &PadTable[i]);
    }
  }
  EventBusReset();
  ClearPads();
  return 0;
}
