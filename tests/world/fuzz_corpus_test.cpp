#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "map_fixture.h"
#include "testkit/bytes.h"
#include "testkit/items.h"
#include "testkit/maps.h"
#include "testkit/objects.h"
#include "world/mapfile.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return out;
}

// The committed seed corpus is what the writers make; with
// SKYVANE_WRITE_CORPUS=1 this test writes it afresh instead.
TEST(MapFuzzCorpus, SeedsMatchTheWriters) {
  const bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  for (const char* target : {"map", "region"}) {
    const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/" + target + "/";
    for (const auto& [name, bytes] : testkit::MapFuzzSeeds(target)) {
      if (write) ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes)) << name;
      else EXPECT_EQ(ReadFile(dir + name), bytes) << dir + name << " is stale: run with SKYVANE_WRITE_CORPUS=1";
    }
  }
}

TEST(ItemFuzzCorpus, SeedsMatchTheWriters) {
  const bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  for (const char* target : {"itemsection", "itemmsg"}) {
    const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/" + target + "/";
    for (const auto& [name, bytes] : testkit::ItemFuzzSeeds(target)) {
      if (write) ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes)) << name;
      else EXPECT_EQ(ReadFile(dir + name), bytes) << dir + name << " is stale: run with SKYVANE_WRITE_CORPUS=1";
    }
  }
}

TEST(ObjectFuzzCorpus, SeedsMatchTheWriters) {
  const bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  for (const char* target : {"objsection", "objdefs"}) {
    const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/" + target + "/";
    for (const auto& [name, bytes] : testkit::ObjectFuzzSeeds(target)) {
      if (write) ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes)) << name;
      else EXPECT_EQ(ReadFile(dir + name), bytes) << dir + name << " is stale: run with SKYVANE_WRITE_CORPUS=1";
    }
  }
}

TEST_F(MapTest, MapSeedsReachTheReaders) {
  for (const auto& [name, bytes] : testkit::MapFuzzSeeds("map")) {
    const bool good = name.rfind("bad-", 0) != 0;
    if (bytes[0] == 0) {
      EXPECT_EQ(LoadMapBytes(bytes.data() + 1, bytes.size() - 1), good ? 1 : 0) << name;
      UnloadMap();
    } else {
      TileSetPicture picture;
      EXPECT_EQ(ParseTileSetFile(bytes.data() + 1, bytes.size() - 1, &picture, nullptr), good) << name;
    }
  }
}

}  // namespace
