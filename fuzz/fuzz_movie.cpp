// Movie files reach the player from the data tree: the container is opened
// and probed, and a few frames are decoded into an 8-bit picture while the
// sound track goes to the mixer.
#include <cstdint>
#include <vector>

#include "platform/movie.h"
#include "platform/platform.h"
#include "platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (plat::Init(plat::Backend::Test), plat::SoundOpen(), true);
  (void)ready;
  plat::Movie* movie = plat::MovieOpenBytes(data, size, true);
  if (!movie) return 0;
  // A screen smaller than some movies, with a pitch wider than its rows.
  static std::vector<uint8_t> screen(660 * 480);
  plat::MovieToBuffer(movie, (640 - movie->Width) / 2, (480 - movie->Height) / 2, 660, 640, 480, screen.data());
  plat::MovieVolumePan(movie, 0x2000, 29768, 32758);
  int16_t mixed[2 * 512];
  for (int f = 0; f < 6 && movie->FrameNum + 1 <= movie->Frames; ++f) {
    plat::MovieDoFrame(movie);
    plat::SoundMix(mixed, 512);
    if (movie->FrameNum + 1 == movie->Frames) break;
    plat::MovieNextFrame(movie);
  }
  plat::MovieClose(movie);
  return 0;
}
