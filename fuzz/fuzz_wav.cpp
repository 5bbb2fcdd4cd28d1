// Wave files reach the game from the data tree: the effect and channel
// reader, the mixer behind it and the music stream reader all take them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "shell/audio.h"
#include "shell/fileio.h"
#include "shell/music.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"

namespace {

std::string gRoot;

void Setup() {
  plat::Init(plat::Backend::Test);
  gRoot = testkit::MakeTempDir("fuzz-wav");
  plat::MakeDirectories(gRoot + "/audio/music");
  plat::SetCurrentDir(gRoot);
  InitBasePath();
  // The result is not checked; the wave and music steps run whatever InitAudio reports.
  InitAudio();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;

  WaveFile wave;
  wave.image.assign(data, data + size);
  // Parsing fills in the format and the data range, and a buffer is made only from an image that
  // passed.
  if (ParseWaveImage(wave.image.data(), wave.image.size(), &wave.format, &wave.dataOffset,
                     &wave.dataSize)) {
    plat::SoundId id = CreateWaveBuffer(wave);
    if (id) {
      // The lowest bit of the input length chooses the second argument, here and for PlayMusic, so
      // both values occur without spending a byte of the wave.
      plat::SoundPlay(id, size & 1);
      int16_t out[2 * 256];
      plat::SoundMix(out, 256);
      // Moves to the middle between two mixes; an odd size is rounded down, so 5 bytes give
      // position 2.
      plat::SoundSetPosition(id, wave.dataSize / 2);
      plat::SoundMix(out, 256);
      plat::SoundRelease(id);
    }
  }

  testkit::WriteFileBytes(gRoot + "/audio/music/f.wav", std::vector<uint8_t>(data, data + size));
  PlayMusic("f.wav", size & 1);
  // A rejected file may leave no stream, and the timer is then not driven.
  if (MusicBuffer) {
    for (int i = 0; i < 4; ++i) MusicTimerProc();
    plat::SoundTestAdvance(3);
  }
  StopMusic(1);
  return 0;
}
