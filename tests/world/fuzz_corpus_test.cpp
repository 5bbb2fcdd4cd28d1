#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "map_fixture.h"
#include "shell/savestream.h"
#include "testkit/bytes.h"
#include "testkit/forces.h"
#include "testkit/items.h"
#include "testkit/maps.h"
#include "testkit/objects.h"
#include "world/force.h"
#include "world/mapfile.h"

namespace {

// The committed seed corpus is what the writers make; with
// SKYVANE_WRITE_CORPUS=1 this test writes it afresh instead.
TEST(MapFuzzCorpus, SeedsMatchTheWriters) {
  const bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  for (const std::string target : {"map", "region", "forces", "itemsection", "itemmsg"}) {
    const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/" + target + "/";
    const auto seeds = target == "forces"                                   ? testkit::ForceFuzzSeeds()
                       : target == "itemsection" || target == "itemmsg" ? testkit::ItemFuzzSeeds(target)
                                                                          : testkit::MapFuzzSeeds(target);
    for (const auto& [name, bytes] : seeds) {
      if (write) ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes)) << name;
      else EXPECT_EQ(testkit::ReadFileBytes(dir + name), bytes) << dir + name << " is stale: run with SKYVANE_WRITE_CORPUS=1";
    }
  }
}

TEST(ObjectFuzzCorpus, SeedsMatchTheWriters) {
  const bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  for (const char* target : {"objsection", "objdefs"}) {
    const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/" + target + "/";
    for (const auto& [name, bytes] : testkit::ObjectFuzzSeeds(target)) {
      if (write) ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes)) << name;
      else EXPECT_EQ(testkit::ReadFileBytes(dir + name), bytes) << dir + name << " is stale: run with SKYVANE_WRITE_CORPUS=1";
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

// Every saved form of a good seed loads; a bad seed stops at its bad one.
TEST(ForceFuzzCorpus, SeedsReachTheLoader) {
  for (const auto& [name, bytes] : testkit::ForceFuzzSeeds()) {
    const bool good = name.rfind("bad-", 0) != 0;
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data() + 3, bytes.size() - 3);
    Item item{};
    bool loaded = true;
    while (loaded && SaveStreamRemaining(&in) > 0) loaded = LoadItemForce(&in, &item) == 1;
    EXPECT_EQ(loaded, good) << name;
    FreeItemForce(&item);
  }
}

}  // namespace
