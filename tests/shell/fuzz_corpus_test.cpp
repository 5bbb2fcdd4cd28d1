/*
 * Keeps the seed files on disk equal to what testkit::FuzzSeeds makes, and feeds the bmp, archive,
 * wav and ani seeds to the game's own readers from memory. A bmp or ani seed whose name starts
 * with "bad-" must be refused, and the other seeds must load. The deffile seeds are only compared
 * with the disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shell/anim.h"
#include "shell/audio.h"
#include "shell/fileio.h"
#include "shell/memory.h"
#include "shell/sprite.h"
#include "tests/shell/display_env.h"
#include "testkit/bytes.h"
#include "testkit/corpus.h"

namespace {

// The committed seed corpus is what the writers make; with
// SKYVANE_WRITE_CORPUS=1 this test writes it afresh instead.
TEST(FuzzCorpus, SeedsMatchTheWriters) {
  // Only the variable's presence counts: setting it to 0 still rewrites the files.
  bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  for (const char* target : {"bmp", "archive", "deffile", "ani", "wav"}) {
    std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/" + target + "/";
    for (const auto& [name, bytes] : testkit::FuzzSeeds(target)) {
      if (write) {
        // A failed write ends the test at once, while stale files are reported one by one.
        ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes)) << name;
      } else {
        EXPECT_EQ(testkit::ReadFileBytes(dir + name), bytes) << dir + name << " is stale: run with SKYVANE_WRITE_CORPUS=1";
      }
    }
  }
}

class FuzzSeeds : public DisplayEnv {};

TEST_F(FuzzSeeds, SeedsReachTheReaders) {
  for (const auto& [name, bytes] : testkit::FuzzSeeds("bmp")) {
    BitmapInfo info;
    uint8_t* rows = ReadBitmapBytes(bytes.data(), bytes.size(), &info);
    // rfind with position 0 matches only at the start of the name, so rows are expected exactly
    // when the prefix is absent.
    EXPECT_EQ(rows != nullptr, name.rfind("bad-", 0) != 0) << name;
    TrackedFree(rows);
  }
  for (const auto& [name, bytes] : testkit::FuzzSeeds("archive")) {
    int slot = name.rfind("title", 0) == 0    ? kDataFileTitle
               : name.rfind("shared", 0) == 0 ? kDataFileShared
                                              : kDataFileObjects;
    ASSERT_EQ(OpenDataFileFromBytes(slot, bytes.data(), bytes.size()), 1) << name;
    for (const DataFileIndexEntry& e : DataFiles[slot].index) {
      // The id packs the variant in the low 7 bits, the subtype in the next 10 and the category
      // above them: 1049219 is category 2, subtype 5, variant 3.
      int category = static_cast<int>(e.id >> 19), subtype = static_cast<int>((e.id >> 7) & 0x3FF),
          variant = static_cast<int>(e.id & 0x7F);
      Sprite sprite{};
      EXPECT_EQ(LoadDataFileImage(&sprite, category, subtype, variant, 0), 1) << name;
      FreeDataFileImage(&sprite);
      ObjectMask mask;
      EXPECT_EQ(LoadDataFileMask(&mask, category, subtype, variant), 1) << name;
      TrackedFree(mask.bits);
    }
  }
  FileioReset();
  for (const auto& [name, bytes] : testkit::FuzzSeeds("wav")) {
    plat::PcmFormat format;
    uint32_t offset = 0, dataSize = 0;
    EXPECT_TRUE(ParseWaveImage(bytes.data(), bytes.size(), &format, &offset, &dataSize)) << name;
    EXPECT_GT(dataSize, 20000u) << name;
  }
  for (const auto& [name, bytes] : testkit::FuzzSeeds("ani")) {
    // Zeroed, since AnimFree below also runs on a set whose load was refused.
    Anim set{};
    EXPECT_EQ(AnimLoadBytes(bytes.data(), bytes.size(), name.c_str(), &set, nullptr, 10, 0x10),
              name.rfind("bad-", 0) != 0 ? 1 : 0)
        << name << ": " << AnimLoadError();
    AnimFree(&set);
  }
  FreeAnimFrames();
}

}  // namespace
