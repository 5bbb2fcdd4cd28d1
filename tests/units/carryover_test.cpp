#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/ani.h"
#include "testkit/combat.h"
#include "testkit/copterrig.h"
#include "testkit/objects.h"
#include "units/copter.h"
#include "units/trooper.h"
#include "units/unitdefs.h"
#include "units/weapon.h"
#include "world/objdefs.h"
#include "missions/action.h"
#include "missions/creation.h"
#include "missions/event.h"
#include "missions/missionlist.h"
#include "missions/nametable.h"
#include "platform/files.h"
#include "shell/fileio.h"
#include "shell/savestream.h"
#include "testkit/datadir.h"
#include "testkit/unitseeds.h"
#include "tests/units/unit_world_fixture.h"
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
    // What loading re-creates the copter and the troopers from.
    UnitDefsReset();
    CopterReset();
    testkit::DefineTestCopters();
    root.Put("data/ani/body.ani", testkit::CopterBodyAni());
    testkit::AniFile file;
    for (int i = 0; i < 3; ++i) file.frames.push_back(testkit::AniBlock(8, 8, 20));
    for (int id = 1; id <= 70; ++id) file.commands.push_back(testkit::AniSequence(id, 0, 3, 1, 100, 0, false));
    const std::vector<uint8_t> ani = testkit::WriteAni(file);
    for (int type = 0; type < kTrooperTypes; ++type) root.Put(std::string("data/ani/") + TrooperAnimFile(type), ani);
    for (TroopStatsRow& row : TroopStats) row.health = 100;
    FreeObjectRegistries();
    testkit::AddWeaponTemplates();
  }
  void TearDown() override {
    // What a load made (the scene's own records belong to the fixture).
    for (int32_t i = WorldItemIndex.count; i-- > 0;) {
      Item* item = WorldItemIndex.entries[i].item;
      bool ours = false;
      for (const auto& record : items_) ours = ours || &record->unit.item == item;
      if (!ours) FreeItem(item, 1);
    }
    FreeMissionLists();
    FreeObjectRegistries();
    FreeCopterDefs();
    CopterReset();
    TrooperReset();
    FreeAnimFrames();
    UnitDefsReset();
    UnitWorldTest::TearDown();
  }
  // The local army's player copter with two troopers aboard and one on the
  // ground; the first trooper carries a weapon.
  void Scene() {
    Copter* c = CopterCreate(kCopterScout, "captain", 400, 400, 0, GetArmyColor(0), 0, kItemMap, 0, 0, 0);
    ASSERT_NE(c, nullptr);
    c->flightState = kLanded;
    copter = &c->unit;
    GameInfo.NetSlotUnits[0][0] = copter->item.Uid;  // the army's player copter
    aboard1 = MakeUnit(kItemTypeTrooper, 0, 400, 400);
    aboard2 = MakeUnit(kItemTypeTrooper, 0, 400, 400);
    ground = MakeUnit(kItemTypeTrooper, 0, 600, 600);
    gun = Gun(aboard1, 8);
    aboard1->item.Health = 40;
    aboard2->item.Health = 0;  // dead but without full health: carried, not counted
    aboard2->item.FullHealth = 0;
    for (Unit* t : {aboard1, aboard2}) TrooperSetVehicleUid(&t->item, copter->item.Uid);
    copter->SlotUids[1] = aboard1->item.Uid;
    copter->SlotUids[2] = aboard2->item.Uid;
  }
  // A real weapon item in the unit's slot 0, as the file holds it.
  Item* Gun(Unit* u, int type) {
    Item* w = WeaponCreate(nullptr, u->item.Army, TemplateIndexOfId(MakeObjId(45, type, 0)),
                           PackPoint(u->item.X, u->item.Y), kItemMap | kItemUndeployed, 1, 1);
    if (w) u->SlotUids[0] = w->Uid;
    return w;
  }
  // Takes the scene's items out of the index so the file brings them back.
  void Forget() {
    for (Unit* u : {aboard1, aboard2, ground}) ItemIndexRemove(&u->item);
    // The rest are real records (the copter, its weapons, the gun): the file
    // makes again what it holds.
    while (WorldItemIndex.count > 0) FreeItem(WorldItemIndex.entries[WorldItemIndex.count - 1].item, 1);
    gun = nullptr;
    copter = nullptr;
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
  // A name as long as the reader's buffer allows.
  const std::string longName(200, 'r');
  SetItemScriptName(&aboard1->item, longName.c_str());
  ASSERT_EQ(CarryoverSave(), 1);
  EXPECT_TRUE(aboard1->item.Flags & kItemUndeployed);
  EXPECT_FALSE(ground->item.Flags & kItemUndeployed);  // left on the ground
  const std::vector<uint8_t> bytes = FileBytes();
  ASSERT_GT(bytes.size(), kCarryoverHeaderSize);
  Forget();
  InitNameTable();  // the next mission's

  GameInfo.MissionNumber = 2;
  ASSERT_EQ(CarryoverLoad(), 1);
  // The copter with its main gun, chaff and beacon, the two troopers aboard
  // and the gun; new uids, so the trooper on the ground is not among them.
  EXPECT_EQ(WorldItemIndex.count, 7);
  // Each new uid is numbered in its item's army: the weapons are the
  // player's, not the no-army's.
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    const Item* item = WorldItemIndex.entries[i].item;
    EXPECT_EQ(UidOwnerSide(item->Uid), 0) << "item of type " << item->Type;
  }
  const int32_t named = FindNameTableName(longName.c_str());
  ASSERT_GT(named, 0);
  const Item* bearer = ItemFromUid(static_cast<uint32_t>(NameTableAt(named)->value));
  ASSERT_NE(bearer, nullptr);
  EXPECT_EQ(bearer->NameIndex, named);
  EXPECT_EQ(bearer->Health, 100);
  Unit* copterBack = nullptr;
  std::vector<Unit*> troopers;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    if (IsTrooper(item)) troopers.push_back(AsUnit(item));
    if (item->Type == kItemTypeCopter) copterBack = AsUnit(item);
  }
  ASSERT_NE(copterBack, nullptr);
  EXPECT_EQ(copterBack->CarriedOver, 1);
  ASSERT_EQ(troopers.size(), 2u);
  for (Unit* back : troopers) EXPECT_EQ(back->CarriedOver, 1);
  // The wounded one restored to full, the dead one still dead.
  EXPECT_EQ(troopers[0]->item.Health + troopers[1]->item.Health, 100);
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

// A header that is not this build's refuses the file with nothing loaded;
// a body cut short or astray ends there and keeps what was read.
TEST_F(CarryoverTest, RefusedFilesLoadNothingAndCutBodiesKeepWhatWasRead) {
  Scene();
  SaveStream good;
  ASSERT_EQ(CarryoverBuild(&good), 1);
  Forget();
  const size_t n = good.data.size();
  std::vector<std::pair<std::string, std::vector<uint8_t>>> refused;
  for (size_t word = 0; word < 12; ++word) {
    std::vector<uint8_t> b = good.data;
    b[word * 4] ^= 1;
    refused.push_back({"header word " + std::to_string(word), b});
  }
  refused.push_back({"header cut", std::vector<uint8_t>(good.data.begin(), good.data.begin() + 30)});
  refused.push_back({"oversized", std::vector<uint8_t>(kCarryoverMaxBytes + 1, 0)});
  for (const auto& [what, bytes] : refused) {
    SetVarValue("numgreen", 9);
    EXPECT_EQ(CarryoverLoadBytes(bytes.data(), bytes.size()), 0) << what;
    EXPECT_EQ(WorldItemIndex.count, 0) << what;
    EXPECT_EQ(NumGreen(), 9) << what;
  }

  std::vector<uint8_t> astray = good.data;
  astray[n - 4] = 0x77;
  struct Kept {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t items;
  } kept[] = {
      {"the whole file", good.data, 7},
      {"no end tag", std::vector<uint8_t>(good.data.begin(), good.data.end() - 4), 7},
      {"a stray tag for the end", astray, 7},
      // Into the last record: it is left out, the six before it stay.
      {"cut in the last record", std::vector<uint8_t>(good.data.begin(), good.data.begin() + n - 9), 6},
  };
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(CarryoverLoadBytes(k.bytes.data(), k.bytes.size()), 1);
    EXPECT_EQ(WorldItemIndex.count, k.items);
    EXPECT_EQ(NumGreen(), 1);
    for (int32_t i = 0; i < WorldItemIndex.count; ++i)
      EXPECT_FALSE(WorldItemIndex.entries[i].item->State & kStateRemapSlots) << "references taken to the new uids";
    while (WorldItemIndex.count > 0) FreeItem(WorldItemIndex.entries[WorldItemIndex.count - 1].item, 1);
  }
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
    const bool good = name.rfind("bad-", 0) != 0, empty = name == "header-only.cof";
    EXPECT_EQ(CarryoverLoadBytes(bytes.data(), bytes.size()), good ? 1 : 0) << name;
    EXPECT_EQ(WorldItemIndex.count, good && !empty ? 1 : 0) << name;
    if (good && !empty) {
      // A carried-over item takes a new uid.
      const Item* scout = WorldItemIndex.count > 0 ? WorldItemIndex.entries[0].item : nullptr;
      ASSERT_TRUE(IsTrooper(scout));
      EXPECT_EQ(scout->Health, 100);
      EXPECT_EQ(NumGreen(), 1);
    }
    while (WorldItemIndex.count > 0) FreeItem(WorldItemIndex.entries[WorldItemIndex.count - 1].item, 1);
  }
}

// The script's createcopter under the player's name hands the carried-over
// copter back; asking for another type retires it and its load instead.
TEST_F(CarryoverTest, CreateCopterTakesBackTheCarriedOverCopter) {
  Scene();
  copter->CarriedOver = 1;
  ItemUndeploy(&copter->item);
  ItemUndeploy(&aboard1->item);
  const int32_t before = WorldItemIndex.count;
  ThingToDo a{};
  a.code = 22;
  a.text = const_cast<char*>("captain");
  a.value = kCopterScout;
  a.x = 700;
  a.y = 300;
  ExecuteCreationAction(a, 0);
  EXPECT_EQ(WorldItemIndex.count, before) << "no second copter";
  EXPECT_EQ(LastCreatedItem, copter->item.Uid);
  EXPECT_FALSE(copter->item.Flags & kItemUndeployed);
  EXPECT_EQ(copter->item.X, 700);
  EXPECT_EQ(copter->item.Y, 300);
  EXPECT_EQ(reinterpret_cast<Copter*>(copter)->flightState, kLanded);
  EXPECT_TRUE(IsPlayerCopter(&copter->item));

  a.value = kCopterAttack;
  ExecuteCreationAction(a, 0);
  Copter* made = AsCopter(ItemFromUid(LastCreatedItem));
  ASSERT_NE(made, nullptr);
  EXPECT_NE(&made->unit, copter);
  EXPECT_EQ(made->flyer.subtype, kCopterAttack);
  EXPECT_EQ(NameTableAt(FindNameTableName("captain"))->value, static_cast<int32_t>(made->unit.item.Uid));
  EXPECT_TRUE(copter->item.Flags & kItemUndeployed);
  EXPECT_TRUE(aboard1->item.Flags & kItemUndeployed);
  EXPECT_TRUE(aboard2->item.Flags & kItemUndeployed);
}

}  // namespace
