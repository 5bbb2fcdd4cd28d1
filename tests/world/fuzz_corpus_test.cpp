/*
 * Holds the seed files under fuzz/corpus to the bytes their generators produce now, and runs some
 * of those seeds through the loaders. The comparing tests build each seed in memory and either
 * compare it with the file of the same name or, in write mode, replace that file. The loading
 * tests use the in-memory bytes, not the files, and take the expected result from the name: a
 * "bad-" prefix means the loader must refuse the seed. The map section test does both in one loop
 * and builds its seeds itself.
 */
#include <gtest/gtest.h>

#include <cstddef>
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
      // A failed write ends the test at once, while a stale file only records a failure, so one
      // run names every stale seed.
      if (write) ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes)) << name;
      else EXPECT_EQ(testkit::ReadFileBytes(dir + name), bytes) << dir + name << " is stale: run with SKYVANE_WRITE_CORPUS=1";
    }
  }
}

// Same comparison for the object targets, whose seeds come from a single generator.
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
    // The first byte picks the reader and is not part of its input: 0 means a map, anything else a
    // tile set.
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
    // The loader's records start at byte 3, so a seed must hold at least three bytes.
    SaveStreamOpenRead(&in, bytes.data() + 3, bytes.size() - 3);
    Item item{};
    bool loaded = true;
    while (loaded && SaveStreamRemaining(&in) > 0) loaded = LoadItemForce(&in, &item) == 1;
    EXPECT_EQ(loaded, good) << name;
    // The item is a local, so the force record a load attached to it has to be released here.
    FreeItemForce(&item);
  }
}

}  // namespace

namespace {

// The map section target's seeds, saved over the same blank 32 x 32 map the
// target loads: as the game writes it, with every rectangle, the camera and
// the shake made wild, and for a map of another size.
TEST(MapSectionFuzzCorpus, SeedsMatchTheWriterAndLoadAsNamed) {
  const bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  ASSERT_EQ(MapCreateBlank(32, 32), 1);
  SaveStream out;
  ASSERT_EQ(SaveMapSection(&out), 1);
  const std::vector<uint8_t> blank = out.data;
  std::vector<uint8_t> wild = blank;
  // Bytes within a group of four rise by one and each group starts 124 above the last, modulo 256,
  // so neighbouring fields get different values.
  for (size_t at = 4 + offsetof(MapStateRecord, PlayArea); at < 4 + kMapSavedBytes; at += 4)
    for (int i = 0; i < 4; ++i) wild[at + i] = static_cast<uint8_t>(0x80 + 31 * at + i);
  std::vector<uint8_t> other = blank;
  // Flipping one bit guarantees a header that differs from the loaded map's.
  other[4 + offsetof(MapStateRecord, Header)] ^= 1;
  const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
      {"blank-32x32", blank}, {"wild-rects", wild}, {"bad-other-size", other}};
  const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/mapsection/";
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    if (write) ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes));
    else EXPECT_EQ(testkit::ReadFileBytes(dir + name), bytes) << "stale: run with SKYVANE_WRITE_CORPUS=1";
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data(), bytes.size());
    // rfind from position 0 can match only at the start: "bad-other-size" gives 0, so a refusal is
    // expected, and "blank-32x32" gives npos, so 1 is.
    EXPECT_EQ(LoadMapSection(&in), std::string(name).rfind("bad-", 0) != 0 ? 1 : 0);
  }
  MapReset();
}

}  // namespace
