// The sound lists (CodeSFX.txt and Voice.txt) from arbitrary bytes, as the
// sound start-up reads them; the first byte chooses the list, the rest is
// the file. Every row is then preloaded and played, with no wave behind it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "shell/audio.h"
#include "shell/fileio.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"

namespace {
std::string Root() {
  static std::string root = [] {
    return testkit::MakeTempDir("fuzz-sound");
  }();
  return root;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    plat::Init(plat::Backend::Test);
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  const bool voices = data[0] & 1;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  testkit::WriteFileBytes(Root() + "/audio/CodeSFX.txt", voices ? std::vector<uint8_t>{} : bytes);
  testkit::WriteFileBytes(Root() + "/audio/Voice.txt", voices ? bytes : std::vector<uint8_t>{});
  plat::SetCurrentDir(Root());
  InitBasePath();
  if (InitAudio()) {
    for (int row = 0; row < kSfxRows; ++row) {
      for (const std::string& name : SfxNames[row])
        if (name.empty()) std::abort();
      PreloadSfxRow(row);
      PlaySfx(row, 0, 0, 10, 10);
    }
    for (int row = 0; row < kVoiceRows; ++row) PlayVoice(row, 0);
    ShutdownAudio();
  }
  AudioReset();
  return 0;
}
