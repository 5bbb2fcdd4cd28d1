// The sound section of a saved game from untrusted bytes, with the sound
// running: what loads saves again, and that save loads.
#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "shell/audio.h"
#include "shell/savestream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    plat::Init(plat::Backend::Test);
    return InitAudio() != 0;
  }();
  (void)once;
  SaveStream in;
  SaveStreamOpenRead(&in, data, size);
  if (AudioLoad(&in)) {
    UpdateSoundOrigins();
    SaveStream out;
    if (!AudioSave(&out)) std::abort();
    SaveStream again;
    SaveStreamOpenRead(&again, out.data.data(), out.data.size());
    if (!AudioLoad(&again)) std::abort();
  }
  StopSound();
  return 0;
}
