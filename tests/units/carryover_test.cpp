#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/objects.h"
#include "units/weapon.h"
#include "world/objdefs.h"
#include "missions/missionlist.h"
#include "missions/nametable.h"
#include "platform/files.h"
#include "shell/fileio.h"
#include "shell/savestream.h"
#include "testkit/datadir.h"
#include "testkit/unitseeds.h"
#include "tests/units/unit_world_fixture.h"
#include "units/kindseams.h"
#include "units/carryover.h"
#include "world/itemkind.h"

namespace {

class CarryoverTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    InitNameTable();
    root.PutText("campaign.txt", "map isle one m1 t true none none none none none none false none none none\n");
    plat::SetCurrentDir(root.Path());
    InitBasePath();
    ReadCampaignFile();
    std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "%s", "ace");
    std::snprintf(GameInfo.MapName, sizeof GameInfo.MapName, "%s", "isle");
  }
  void TearDown() override {
    KindSeamsReset();
    FreeMissionLists();
    UnitWorldTest::TearDown();
  }
  // The local army's player copter with two troopers aboard and one on the
  // ground; the first trooper carries a weapon.
  void Scene() {
    copter = MakeUnit(kItemTypeCopter, 0, 400, 400);
    SetCopter(&copter->item, kLanded, 0, 1);
    GameInfo.NetSlotUnits[0][0] = copter->item.Uid;  // the army's player copter
    aboard1 = MakeUnit(kItemTypeTrooper, 0, 400, 400);
    aboard2 = MakeUnit(kItemTypeTrooper, 0, 400, 400);
    ground = MakeUnit(kItemTypeTrooper, 0, 600, 600);
    gun = Gun(aboard1, 8);
    aboard1->item.Health = 40;
    aboard2->item.Health = 0;  // dead but without full health: carried, not counted
    aboard2->item.FullHealth = 0;
    for (Unit* t : {aboard1, aboard2}) TrooperSetVehicleUid(&t->item, copter->item.Uid);
    copter->SlotUids[0] = aboard1->item.Uid;
    copter->SlotUids[1] = aboard2->item.Uid;
  }
  // A real weapon item in the unit's slot 0, as the file holds it.
  Item* Gun(Unit* u, int type) {
    const ObjectId id = MakeObjId(45, type, 0);
    const int templ = TemplateIndexOfId(id) >= 0 ? TemplateIndexOfId(id) : testkit::AddObjectTemplate(id, 1, 8);
    Item* w = WeaponCreate(nullptr, u->item.Army, templ, PackPoint(u->item.X, u->item.Y), kItemMap | kItemUndeployed,
                           1, 1);
    if (w) u->SlotUids[0] = w->Uid;
    return w;
  }
  // Takes the scene's items out of the index so the file brings them back.
  void Forget() {
    for (Unit* u : {copter, aboard1, aboard2, ground}) ItemIndexRemove(&u->item);
    ItemIndexRemove(gun);
    ArmyReset();
    FreeArmyForces();
    CreateArmyForces();
  }
  std::vector<uint8_t> FileBytes() {
    std::vector<uint8_t> bytes;
    ChangeToDataDir("save\\ace");
    plat::ReadWholeFile("isle.cof", &bytes);
    return bytes;
  }
  int32_t NumGreen() { return NameTableAt(FindNameTableName("numgreen"))->value; }

  testkit::ScratchDataDir root;
  Unit* copter = nullptr;
  Unit* aboard1 = nullptr;
  Unit* aboard2 = nullptr;
  Unit* ground = nullptr;
  Item* gun = nullptr;
};

TEST_F(CarryoverTest, RoundTripKeepsEveryCarriedUnit) {
  Scene();
  ASSERT_EQ(CarryoverSave(), 1);
  EXPECT_TRUE(aboard1->item.Flags & kItemUndeployed);
  EXPECT_FALSE(ground->item.Flags & kItemUndeployed);  // left on the ground
  const std::vector<uint8_t> bytes = FileBytes();
  ASSERT_GT(bytes.size(), kCarryoverHeaderSize);
  const uint32_t copterUid = copter->item.Uid, firstUid = aboard1->item.Uid;
  const uint32_t groundUid = ground->item.Uid;
  Forget();

  GameInfo.MissionNumber = 2;
  ASSERT_EQ(CarryoverLoad(), 1);
  EXPECT_EQ(WorldItemIndex.count, 4);  // copter, two troopers, the gun
  EXPECT_EQ(ItemFromUid(groundUid), nullptr);
  Unit* back = UnitFromUid(firstUid);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->CarriedOver, 1);
  EXPECT_EQ(back->item.Health, 100);  // restored to full
  ASSERT_NE(UnitFromUid(copterUid), nullptr);
  EXPECT_EQ(UnitFromUid(copterUid)->CarriedOver, 1);
  EXPECT_EQ(NumGreen(), 1);
}

TEST_F(CarryoverTest, DestroyedCopterWritesHeaderAndEndOnly) {
  Scene();
  copter->item.Health = 0;
  ASSERT_EQ(CarryoverSave(), 1);
  const std::vector<uint8_t> bytes = FileBytes();
  ASSERT_EQ(bytes.size(), kCarryoverHeaderSize + 4);
  EXPECT_EQ(bytes[48] | bytes[49] << 8 | bytes[50] << 16 | bytes[51] << 24, 0x06660001);
}

TEST_F(CarryoverTest, RefusedFilesLoadNothing) {
  Scene();
  SaveStream good;
  ASSERT_EQ(CarryoverBuild(&good), 1);
  Forget();
  const size_t n = good.data.size();
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  for (size_t word = 0; word < 12; ++word) {
    std::vector<uint8_t> b = good.data;
    b[word * 4] ^= 1;
    cases.push_back({"header word " + std::to_string(word), b});
  }
  cases.push_back({"cut in the body", std::vector<uint8_t>(good.data.begin(), good.data.begin() + n - 9)});
  cases.push_back({"no end tag", std::vector<uint8_t>(good.data.begin(), good.data.end() - 4)});
  std::vector<uint8_t> astray = good.data;
  astray[n - 4] = 0x77;
  cases.push_back({"a stray tag for the end", astray});
  cases.push_back({"oversized", std::vector<uint8_t>(kCarryoverMaxBytes + 1, 0)});
  for (const Case& c : cases) {
    EXPECT_EQ(CarryoverLoadBytes(c.bytes.data(), c.bytes.size()), 0) << c.what;
    EXPECT_EQ(WorldItemIndex.count, 0) << c.what;
  }
  ASSERT_EQ(CarryoverLoadBytes(good.data.data(), n), 1);
  EXPECT_EQ(WorldItemIndex.count, 4);
}

TEST_F(CarryoverTest, NamesThatLeaveTheSaveFolderAreRefused) {
  Scene();
  for (const char* pilot : {"..", "a/b", "a\\b", "c:x"}) {
    std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "%s", pilot);
    EXPECT_EQ(CarryoverSave(), 0) << pilot;
  }
  std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "%s", "ace");
  std::snprintf(GameInfo.MapName, sizeof GameInfo.MapName, "%s", "../../evil");
  EXPECT_EQ(CarryoverSave(), 0);
  EXPECT_FALSE(plat::FileExists(root.Path() + "/evil.cof"));
  // The first mission has no previous record: nothing to load.
  GameInfo.MissionNumber = 1;
  EXPECT_EQ(CarryoverLoad(), 0);
}

TEST_F(CarryoverTest, FuzzSeedsReachTheReader) {
  for (const auto& [name, bytes] : testkit::UnitFuzzSeeds("carryover")) {
    const bool good = name.rfind("bad-", 0) != 0;
    EXPECT_EQ(CarryoverLoadBytes(bytes.data(), bytes.size()), good ? 1 : 0) << name;
    EXPECT_EQ(WorldItemIndex.count, good ? 1 : 0) << name;
    if (good) {
      const Item* scout = ItemFromUid(1000);
      ASSERT_NE(scout, nullptr);
      EXPECT_EQ(scout->Health, 100);
      EXPECT_EQ(NumGreen(), 1);
    }
    KindSeamsReset();
  }
}

}  // namespace
