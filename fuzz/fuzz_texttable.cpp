// Both text tables read from arbitrary file contents.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"
#include "shell/ExtnText.h"
#include "shell/fileio.h"
#include "testkit/bytes.h"
#include "ui/UIText.h"
#include "testkit/harness.h"

// The directory is made on the first call and kept for the life of the process, so later inputs
// overwrite the same files.
static std::string Root() {
  static std::string root = [] {
    return testkit::MakeTempDir("fuzz-text");
  }();
  return root;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    plat::Init(plat::Backend::Test);
    return true;
  }();
  (void)once;
  std::vector<uint8_t> bytes(data, data + size);
  testkit::WriteFileBytes(Root() + "/strings/strings.txt", bytes);
  // Both tables get the same bytes, so a single input exercises both loaders.
  testkit::WriteFileBytes(Root() + "/strings/uiStrngs.txt", bytes);
  plat::SetCurrentDir(Root());
  InitBasePath();
  if (ExtnTextLoad()) {
    // Indexing the result demands a usable pointer for every line number, including lines the
    // input did not supply.
    for (int i = 0; i < kExtnTextLines; ++i) (void)GetExtnText(i)[0];
  }
  if (UITextLoad()) {
    for (int i = 0; i < kUITextLines; ++i) (void)UITextGet(i)[0];
  }
  // Runs after a failed load too, so nothing is carried into the next input.
  FreeExtnText();
  UITextFree();
  return 0;
}
