// Recorded input logs come from a mission folder: whatever the file holds,
// a log is accepted only with every byte it claims, and reading all of it
// stays inside the buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"

namespace {

std::string gRoot;

void Setup() {
  plat::Init(plat::Backend::Test);
  gRoot = testkit::MakeTempDir("fuzz-inputlog");
  plat::MakeDirectories(gRoot + "/mission");
  plat::SetCurrentDir(gRoot);
  InitBasePath();
  std::strcpy(GameInfo.MissionFolder, "mission");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  if (!testkit::WriteFileBytes(gRoot + "/mission/demo.log", std::vector<uint8_t>(data, data + size))) return 0;
  uint32_t length = LoadInputLog("demo.log");
  if (length != 0) {
    if (!InputLogActive || length != InputLogLength || length > kInputLogBufferSize || size < 8 + size_t{length})
      std::abort();
    if (std::memcmp(InputLogBuffer, data + 8, length) != 0) std::abort();
  } else if (InputLogActive || InputLogBuffer) {
    std::abort();
  }
  return 0;
}
