#include <gtest/gtest.h>

#include <cstdlib>

#include "testkit/bytes.h"
#include "testkit/flowscript.h"

namespace {

// Every seed keeps the buffers accounted for; the committed corpus is what
// the writer makes (SKYVANE_WRITE_CORPUS=1 writes it afresh).
TEST(FlowFuzzSeeds, RunCleanAndMatchTheCorpus) {
  bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/flow/";
  for (const auto& [name, bytes] : testkit::FlowFuzzSeeds()) {
    std::string why;
    EXPECT_TRUE(testkit::RunFlowScript(bytes.data(), bytes.size(), &why)) << name << ": " << why;
    if (write) {
      ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes)) << name;
    } else {
      EXPECT_EQ(testkit::ReadFileBytes(dir + name), bytes) << dir + name << " is stale: run with SKYVANE_WRITE_CORPUS=1";
    }
  }
}

}  // namespace
