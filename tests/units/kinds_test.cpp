/*
 * Checks the flying kinds (puck, air mine, balloon) and the winchable log by calling their
 * functions directly and reading the fields they leave behind. Record builds a unit of the wanted
 * struct, files it in the world grid and keeps it in made_, from which TearDown frees it. Damage
 * dealt to other items is recorded by testkit, and the tests read the amounts back from
 * DamageDealt. Winchables are allocated by the tests themselves, and their type's animations are
 * loaded before WinchableCreate. Headings run counter-clockwise in 256 steps: 0 north, 64 west,
 * 128 south, 192 east.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "testkit/maps.h"
#include "testkit/damage.h"
#include "testkit/objects.h"
#include "testkit/items.h"
#include "../world/world_fixture.h"
#include "shell/army.h"
#include "shell/savestream.h"
#include "testkit/ani.h"
#include "testkit/typeloads.h"
#include "units/airmine.h"
#include "units/balloon.h"
#include "units/creature.h"
#include "testkit/combat.h"
#include "units/explosions.h"
#include "units/flyerkind.h"
#include "units/puck.h"
#include "units/winchable.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/itemkind.h"
#include "world/occupancy.h"

namespace {

// A map of 320 x 160 tiles holds the rink (x up to 4280, y up to 1900).
class KindsTest : public WorldTest {
 protected:
  // The map and grids are dropped and built again after the base set-up, since play area, world
  // grid and display grid must all match the map: 320 tiles of 16 give 5120, and 160 give 2560.
  void SetUp() override {
    WorldTest::SetUp();
    MapReset();
    WorldGridFree(&MapWorldGrid);
    DisplayGridFree(&MapDisplayGrid);
    MapCreateBlank(320, 160);
    MapState.PlayArea = Rect{0, 0, 5120, 2560};
    WorldGridInit(&MapWorldGrid, 5120, 2560);
    DisplayGridInit(&MapDisplayGrid, 5120, 2560);
    testkit::ResetObjects();
    testkit::RecordDamage(true);
    CreateArmyForces();
  }
  void TearDown() override {
    for (Item* item : made_) CreatureFree(item, 1);
    made_.clear();
    testkit::FreeCombatItems();
    FreeArmyForces();
    testkit::RecordDamage(false);
    testkit::ResetObjects();
    WorldTest::TearDown();
  }
  // A kind's record made as its creator makes it, without animations.
  template <typename T>
  T* Record(uint32_t type, int x, int y, int army = 0) {
    // Allocates sizeof(T), not sizeof(Unit), so that the fields a kind adds behind its Unit have
    // room.
    Unit* u = FlyingKindAlloc(sizeof(T), army);
    u->item.Type = type;
    u->item.Flags = kItemMap;
    EXPECT_EQ(ItemInit(&u->item, nullptr, type, PackPoint(x, y), Rect{-8, -8, 8, 8}, 0, 0), 1);
    u->item.HitBox[0] = u->item.HitBox[1] = -8;
    u->item.HitBox[2] = u->item.HitBox[3] = 8;
    GridItemChanged(&u->item);
    FlyingKindParts(&u->item, nullptr, 0x8020, 412);
    made_.push_back(&u->item);
    // The cast holds for a T that begins with its Unit, like the unit member of Puck; another kind
    // used here must keep that layout.
    return reinterpret_cast<T*>(u);
  }
  // The items TearDown frees. A test must not free a record itself, or it would be freed twice.
  std::vector<Item*> made_;
};

TEST_F(KindsTest, PuckKickIsLimitedAndBouncesOrPassesAtTheGoalMouth) {
  Puck* p = Record<Puck>(kItemTypePuck, 3500, 1300);
  // The puck leaves half a circle on from the given 128: 128 + 128 = 256, which is 0 in the
  // byte-sized heading.
  KickPuck(&p->unit.item, 30, 128);  // from the south: pushed north
  EXPECT_EQ(p->unit.item.Speed, 220);
  EXPECT_EQ(p->flyer.travelHeading, 0);

  // x and y are the point the puck is moving to, and sound is what PuckBounce returns: 0 when no
  // line is met, 154 through the open mouth, 153 on a bounce. x = 2960 is the edge of the mouth
  // and counts as closed, while 3000 lies inside it.
  struct Case {
    int x, y, heading, sound;
  } cases[] = {
      {3550, 1300, 0, 0},    // inside the rink
      {3000, 960, 0, 154},   // through the mouth of line 1-3
      {2960, 960, 0, 153},   // the mouth is open only strictly inside
      {3000, 1190, 0, 0},    // well inside
  };
  for (const Case& k : cases) {
    // Set again for each case because a bounce changes the heading; the case after (2960, 960)
    // would otherwise start already mirrored.
    p->flyer.travelHeading = static_cast<uint8_t>(k.heading);
    EXPECT_EQ(PuckBounce(p, PackPoint(k.x, k.y)), k.sound) << k.x << "," << k.y;
  }
  // A bounce mirrors the heading on the line.
  p->flyer.travelHeading = 0;
  PuckBounce(p, PackPoint(2960, 960));
  EXPECT_NE(p->flyer.travelHeading, 0);
}

// The puck starts 2 short of the edge at 5120 and heads straight for it, so a single move has to
// deal with the edge. The call must return at all, with some speed lost but none below zero.
TEST_F(KindsTest, PuckAtTheRightEdgeStopsInsteadOfLooping) {
  Puck* p = Record<Puck>(kItemTypePuck, 5118, 600);
  p->flyer.travelHeading = 192;  // east
  p->unit.item.Speed = 220;
  MovePuck(&p->unit.item, &p->flyer.control);
  EXPECT_GE(p->unit.item.Speed, 0);
  EXPECT_LT(p->unit.item.Speed, 220);
}

TEST_F(KindsTest, APuckSlowedAtTheRightEdgeOfANarrowMapStopsThereAndStaysOnIt) {
  // 100 tiles wide: the edge lies before the hidden line, so the puck stays seen.
  MapReset();
  WorldGridFree(&MapWorldGrid);
  DisplayGridFree(&MapDisplayGrid);
  MapCreateBlank(100, 160);
  const int width = MapPixelWidth();
  // With the hidden line before the edge, the puck could drop out of sight on its way, and the
  // stop at the edge would not be what is tested.
  ASSERT_LT(width, kPuckHiddenX);
  MapState.PlayArea = Rect{0, 0, width, 2560};
  WorldGridInit(&MapWorldGrid, width, 2560);
  DisplayGridInit(&MapDisplayGrid, width, 2560);
  SetFrame(33);
  for (int speed : {225, 220, 5, 0}) {
    SCOPED_TRACE(speed);
    Puck* p = Record<Puck>(kItemTypePuck, width - 10, 2200);  // below the rink
    p->flyer.travelHeading = 192;  // east
    p->unit.item.Speed = speed;
    for (int i = 0; i < 300; ++i) MovePuck(&p->unit.item, &p->flyer.control);
    EXPECT_EQ(p->unit.item.Speed, 0);
    EXPECT_LT(p->unit.item.X, width);
    EXPECT_EQ(p->hiddenPos, 0u);
  }
}

TEST_F(KindsTest, PuckBeyondTheHiddenLineTravelsUnseenAndComesBack) {
  Puck* p = Record<Puck>(kItemTypePuck, 4070, 1500);
  p->flyer.travelHeading = 192;
  p->unit.item.Speed = 200;
  MovePuck(&p->unit.item, &p->flyer.control);
  // Asserted rather than expected: the loop below ends at once when hiddenPos is 0, and the way
  // back would then go untested.
  ASSERT_NE(p->hiddenPos, 0u);
  p->flyer.travelHeading = 64;  // west, back
  for (int i = 0; i < 10 && p->hiddenPos; ++i) MovePuck(&p->unit.item, &p->flyer.control);
  EXPECT_EQ(p->hiddenPos, 0u);
  EXPECT_LT(p->unit.item.X, kPuckHiddenX);
}

TEST_F(KindsTest, AirMineIgnoresItsOwnArmyAndHurtsByDistance) {
  Airmine* m = Record<Airmine>(kItemTypeAirmine, 1000, 1000, 1);
  m->unit.item.Health = 20;
  m->unit.item.Altitude = 100;
  GridItemChanged(&m->unit.item);
  // The mine is at (1000, 1000), altitude 100. This trooper is 300 away at the same height, the
  // second is 400 off on both axes, about 566 away, and the third is just 100 away on the map but
  // 600 higher.
  Item* near = &Record<Unit>(kItemTypeTrooper, 1300, 1000, 0)->item;
  near->Altitude = 100;
  GridItemChanged(near);
  Item* far = &Record<Unit>(kItemTypeTrooper, 1400, 1400, 0)->item;
  far->Altitude = 100;
  GridItemChanged(far);
  Item* above = &Record<Unit>(kItemTypeTrooper, 1000, 1100, 0)->item;
  above->Altitude = 700;
  GridItemChanged(above);
  // The attacker's uid carries its army from bit 21 upward: 1 << 21 marks army 1, the mine's own,
  // while the plain 1000 of the next hit belongs to army 0.
  AirmineDamage(&m->unit.item, 5, 0, 2, (1u << 21) | 1000u);  // from its own army
  EXPECT_EQ(m->unit.item.Health, 20);
  // A hit of 5 takes the health from 20 straight to 0: the enemy's hit sets the mine off instead
  // of wearing it down.
  AirmineDamage(&m->unit.item, 5, 0, 2, 1000u);
  EXPECT_EQ(m->unit.item.Health, 0);
  int blasts = 0;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i)
    if (Explosion* e = AsExplosion(WorldItemIndex.entries[i].item)) {
      ++blasts;
      EXPECT_EQ(e->explosionType, 714);
      EXPECT_EQ(e->damage, -1) << "the mine deals its own damage";
      EXPECT_EQ(e->ownerUid, m->unit.item.Uid);
    }
  EXPECT_EQ(blasts, 1);
  // -1 stands for no recorded call, so that being left alone can be told from a hit of 0.
  int nearHit = -1, farHit = -1, aboveHit = -1;
  for (const testkit::DamageCall& d : testkit::DamageDealt()) {
    if (d.item == near) nearHit = d.amount;
    if (d.item == far) farHit = d.amount;
    if (d.item == above) aboveHit = d.amount;
  }
  EXPECT_EQ(nearHit, 50);
  EXPECT_EQ(farHit, 5);
  EXPECT_EQ(aboveHit, -1);
  EXPECT_NE(m->unit.item.Flags & kItemUndeployed, 0u);
}

TEST_F(KindsTest, BalloonBurstDestroysItsLoad) {
  Balloon* b = Record<Balloon>(kItemTypeBalloon, 800, 800);
  b->unit.item.Health = 20;
  Item* trooper = &Record<Unit>(kItemTypeTrooper, 800, 800)->item;
  BalloonAttachCargo(&b->unit.item, trooper);
  EXPECT_EQ(b->carriedUid, trooper->Uid);
  // 25 against a health of 20 leaves 0, not -5. The load is let go and gets a single hit of 30000.
  BalloonDamage(&b->unit.item, 25, 10, 2, 0);
  EXPECT_EQ(b->unit.item.Health, 0);
  EXPECT_EQ(b->carriedUid, 0u);
  ASSERT_EQ(testkit::DamageDealt().size(), 1u);
  EXPECT_EQ(testkit::DamageDealt()[0].amount, 30000);
  EXPECT_EQ(testkit::DamageDealt()[0].item, trooper);
}

TEST_F(KindsTest, FlyingKindsSaveTheirBlockAndRefuseBadOnes) {
  Balloon* b = Record<Balloon>(kItemTypeBalloon, 800, 800);
  b->swayTime = 4321;
  SaveStream out;
  ASSERT_EQ(BalloonSave(&out, &b->unit.item), 1);
  EXPECT_EQ(out.data.size(), kBalloonSavedBlock);
  uint8_t block[kBalloonSavedBlock];
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(FlyingKindRead(&in, &b->unit.item, block, sizeof block), 1);
  uint32_t sway;
  // The offset 1684 counts the item header, but block begins behind it, hence the subtraction. The
  // same goes for 276 below.
  std::memcpy(&sway, block + 1684 - kItemFileHeaderSize, 4);
  EXPECT_EQ(sway, 4321u);
  // An out-of-range slot or a short block.
  std::vector<uint8_t> bad = out.data;
  const int32_t slot = 99;
  std::memcpy(bad.data() + 276 - kItemFileHeaderSize, &slot, 4);
  SaveStreamOpenRead(&in, bad.data(), bad.size());
  EXPECT_EQ(FlyingKindRead(&in, &b->unit.item, block, sizeof block), 0);
  SaveStreamOpenRead(&in, out.data.data(), 10);
  EXPECT_EQ(FlyingKindRead(&in, &b->unit.item, block, sizeof block), 0);
}

TEST_F(KindsTest, WinchableLooksSavesAndIgnoresDamage) {
  testkit::AniFile f;
  f.frames.push_back(testkit::AniBlock(48, 16, 20));
  f.commands.push_back(testkit::AniSequence(520, 0, 1, 1, 100, 0, false));
  f.commands.push_back(testkit::AniSequence(521, 0, 1, 1, 100, 0, false));
  const std::vector<uint8_t> ani = testkit::WriteAni(f);
  ASSERT_EQ(testkit::LoadWinchableTypeAnims(0, ani), 1);
  // Zeroed memory that belongs to the test: WinchableFree does not release the struct itself,
  // which is loaded into again below and ends in std::free.
  auto* w = static_cast<Winchable*>(std::calloc(1, sizeof(Winchable)));
  ASSERT_EQ(WinchableCreate(w, 0, nullptr, 400, 400, 30, 4, 0, 0, 0, 0), 1);
  EXPECT_EQ(w->definitionId, 402);
  EXPECT_EQ(ItemElement(&w->item)->command, kWinchableLiftedCommand);
  WinchableDamage();
  EXPECT_EQ(w->item.Health, 1);
  w->definitionValue = 77;
  SaveStream out;
  ASSERT_EQ(WinchableSave(w, &out), 1);
  // WinchableLoad takes the item header from its caller, so the header is copied before the log is
  // torn down and its memory cleared.
  const Item header = w->item;
  WinchableFree(w);
  ItemIndexRemove(&w->item);
  std::memset(w, 0, sizeof *w);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(WinchableLoad(w, &in, &header), 1);
  EXPECT_EQ(w->definitionId, 402);
  EXPECT_EQ(w->definitionValue, 77);
  EXPECT_EQ(w->item.Uid, header.Uid);
  WinchableFree(w);
  ItemIndexRemove(&w->item);
  std::free(w);
  WinchableTypesFree();
}

TEST_F(KindsTest, ARestingLogStampsItsDefinitionsMovementCost) {
  ASSERT_EQ(testkit::ReadObjectDefinitions("miscellaneous 402 0 0 0x1 1 15 15 0 0 0 0\n"), 1);
  testkit::AniFile f;
  f.frames.push_back(testkit::AniBlock(48, 16, 20));
  f.commands.push_back(testkit::AniSequence(520, 0, 1, 1, 100, 0, false));
  f.commands.push_back(testkit::AniSequence(521, 0, 1, 1, 100, 0, false));
  const std::vector<uint8_t> ani = testkit::WriteAni(f);
  ASSERT_EQ(testkit::LoadWinchableTypeAnims(0, ani), 1);
  auto blocked = [] {
    int n = 0;
    for (int i = 0; i < 320 * 160; ++i) n += MapState.Layers.Move[i] >= 15;
    return n;
  };
  auto* resting = static_cast<Winchable*>(std::calloc(1, sizeof(Winchable)));
  ASSERT_EQ(WinchableCreate(resting, 0, nullptr, 400, 400, 0, 4, 0, 0, 0, 0), 1);
  EXPECT_EQ(WinchableMovementCost(&resting->item), 15);
  const int underLog = blocked();
  EXPECT_GT(underLog, 0);  // ground units go round it
  // Lifted, it stamps nothing where it hangs.
  auto* lifted = static_cast<Winchable*>(std::calloc(1, sizeof(Winchable)));
  ASSERT_EQ(WinchableCreate(lifted, 0, nullptr, 800, 400, 30, 4, 0, 0, 0, 0), 1);
  EXPECT_EQ(blocked(), underLog);
  // Saved and loaded again, a resting log weighs on the ground once, and one
  // hanging from a winch not at all.
  auto moveSum = [] {
    long sum = 0;
    for (int i = 0; i < 320 * 160; ++i) sum += MapState.Layers.Move[i];
    return sum;
  };
  const long stamped = moveSum();
  // Taking the footprint off and comparing the sums gives the weight of one resting log, the
  // measure for the copies loaded below.
  RemoveItemFootprint(&resting->item);
  const long weight = stamped - moveSum();
  EXPECT_GT(weight, 0);
  std::vector<std::pair<SaveStream, long>> saved;
  for (Winchable* w : {resting, lifted}) {
    for (bool carried : {false, true}) {
      // Each log is saved without and with the carried flag, four saves in all. Just the resting
      // log without the flag should weigh anything once loaded; the other hangs at height 30 even
      // when it is not marked as carried.
      w->item.State = carried ? w->item.State | kStateCarried : w->item.State & ~kStateCarried;
      saved.emplace_back();
      ASSERT_EQ(SaveItem(&saved.back().first, &w->item), 1);
      saved.back().second = w == resting && !carried ? weight : 0;
    }
    WinchableFree(w);
    ItemIndexRemove(&w->item);
    std::free(w);
  }
  // Measured after both originals are gone, so that the differences below come from the loaded
  // copy alone.
  const long bare = moveSum();
  for (auto& [bytes, expected] : saved) {
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data.data(), bytes.data.size());
    // SaveItem puts a 32-bit tag ahead of the item, and it has to be read off before LoadItem
    // takes over.
    uint32_t tag = 0;
    ASSERT_EQ(ReadU32(&in, &tag), 1);
    Item* copy = LoadItem(&in, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(moveSum() - bare, expected) << (copy->State & kStateCarried ? "carried" : "as it lay");
    // Coming back to the bare sum shows that the copy had stamped once. For a copy that stamped
    // nothing, the same call must take nothing away.
    RemoveItemFootprint(copy);
    EXPECT_EQ(moveSum(), bare);
    FreeItem(copy, 1);
  }
  WinchableTypesFree();
}

}  // namespace
