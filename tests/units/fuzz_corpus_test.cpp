/*
 * Keeps the fuzz seed files equal to what the seed writers produce, and checks that the readers
 * accept or refuse each seed as its name says. A name that starts with "bad-" must be refused and
 * any other accepted. Leading bytes of a seed choose the reader or fill header fields, and the
 * rest is the reader's input.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "testkit/maps.h"
#include "shell/savestream.h"
#include "testkit/bytes.h"
#include "testkit/combat.h"
#include "testkit/unitseeds.h"
#include "tests/units/units_fixture.h"
#include "units/air.h"
#include "units/explosions.h"
#include "units/projectile.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "units/vehicle.h"
#include "world/map.h"

namespace {

// The committed seed corpus is what the writers make; with
// SKYVANE_WRITE_CORPUS=1 this test writes it afresh instead.
TEST(UnitFuzzCorpus, SeedsMatchTheWriters) {
  // Only the variable's presence counts, so any value, even 0, rewrites the files, and that run
  // compares nothing.
  const bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  for (const char* target :
       {"aai", "unitsection", "creaturesection", "creaturemsg", "selection", "carryover", "vehiclesection", "vehiclemsg"}) {
    const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/" + target + "/";
    for (const auto& [name, bytes] : testkit::UnitFuzzSeeds(target)) {
      if (write) ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes)) << name;
      else EXPECT_EQ(testkit::ReadFileBytes(dir + name), bytes) << dir + name << " is stale: run with SKYVANE_WRITE_CORPUS=1";
    }
  }
}

class UnitSeeds : public DefsTest {};

TEST_F(UnitSeeds, SeedsReachTheReaders) {
  MapCreateBlank(32, 32);
  for (const auto& [name, bytes] : testkit::UnitFuzzSeeds("aai")) {
    const bool good = name.rfind("bad-", 0) != 0;
    // The first byte picks the reader: 0 sends the rest to the vehicle fix loader, anything else
    // parses it as definition text.
    if (bytes[0] == 0) {
      EXPECT_EQ(LoadVehicleFixBytes(bytes.data() + 1, bytes.size() - 1), good ? 1 : 0) << name;
    } else {
      EXPECT_EQ(Parse(std::string(bytes.begin() + 1, bytes.end())), good ? 1 : 0) << name;
    }
  }
  MapReset();
  for (const auto& [name, bytes] : testkit::UnitFuzzSeeds("unitsection")) {
    Unit unit{};
    // Army and type come from the first two bytes and are set before loading; the stream starts at
    // the third.
    unit.item.Army = static_cast<int8_t>(bytes[0]);
    unit.item.Type = bytes[1];
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data() + 2, bytes.size() - 2);
    const bool good = name.rfind("bad-", 0) != 0;
    EXPECT_EQ(UnitLoadBlock(&in, &unit), good ? 1 : 0) << name;
    // Followers are read from where the block ended in the same stream, so they are tried only
    // after a block that loaded.
    if (good) {
      EXPECT_EQ(UnitLoadFollowers(&in, &unit), 1) << name;
    }
    // Runs after refused seeds too, since a load may fail with entries already in the list.
    UidListFree(&unit.Followers);
  }
  MapCreateBlank(32, 32);
  for (const auto& [name, bytes] : testkit::UnitFuzzSeeds("vehiclesection")) {
    Vehicle vehicle{};
    vehicle.unit.item.Type = kItemTypeVehicle;
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data() + 1, bytes.size() - 1);  // past the header byte
    EXPECT_EQ(VehicleLoadBlock(&in, &vehicle), name.rfind("bad-", 0) != 0 ? 1 : 0) << name;
    UidListFree(&vehicle.unit.Followers);
    UidListFree(&vehicle.Passengers);
  }
  MapReset();
}

}  // namespace

namespace {

// Compares both corpora with their writers, then loads the weapon section seeds; the fire seeds
// are only compared here.
TEST(CombatFuzzCorpus, SeedsMatchTheWritersAndReachTheReaders) {
  const bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  for (const char* target : {"weaponsection", "fire"}) {
    const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/" + target + "/";
    for (const auto& [name, bytes] : testkit::CombatFuzzSeeds(target)) {
      if (write) ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes)) << name;
      else EXPECT_EQ(testkit::ReadFileBytes(dir + name), bytes) << dir + name << " is stale: run with SKYVANE_WRITE_CORPUS=1";
    }
  }
  for (const auto& [name, bytes] : testkit::CombatFuzzSeeds("weaponsection")) {
    // Each seed gets a fresh world, so nothing one seed loads can affect the next.
    testkit::CombatWorldSetUp(32);
    const bool good = name.rfind("bad-", 0) != 0;
    SaveStream in;
    bool loaded;
    // Kind 3 holds air data and has no item header. For 0, 1 and the rest, a saved Item follows
    // the kind byte and the stream starts after it, so such a seed must hold at least 1 +
    // kItemSavedSize bytes.
    if (bytes[0] == 3) {
      SaveStreamOpenRead(&in, bytes.data() + 1, bytes.size() - 1);
      loaded = AirLoad(&in) == 1;
    } else {
      Item header{};
      std::memcpy(&header, bytes.data() + 1, kItemSavedSize);
      SaveStreamOpenRead(&in, bytes.data() + 1 + kItemSavedSize, bytes.size() - 1 - kItemSavedSize);
      loaded = (bytes[0] == 0 ? WeaponLoad(&in, &header, 0)
                : bytes[0] == 1 ? LoadProjectile(&in, &header)
                                : LoadExplosion(&in, &header)) != nullptr;
    }
    EXPECT_EQ(loaded, good) << name;
    testkit::CombatWorldTearDown();
  }
}

}  // namespace
