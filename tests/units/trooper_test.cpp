/*
 * Follows troopers through their whole life: creation, type and state changes, damage and death,
 * saving and loading, inventory, pick-ups, deployment and blocked cells. The save tests share one
 * path: SaveTrooper fills a stream, the Item header is copied, the trooper is destroyed and
 * forgotten, and LoadTrooper rebuilds it from header and stream. A trooper loaded that way is
 * added to made_ by hand, since it did not come from Create. Offsets into a saved record count
 * from the start of the whole record, whose first 208 bytes are not in the stream, hence the
 * repeated "- 208".
 */
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "testkit/armycapture.h"
#include "shell/savestream.h"
#include "testkit/bytes.h"
#include "tests/units/trooper_fixture.h"
#include "units/actions.h"
#include "units/trooperai.h"
#include "units/troopermsg.h"

namespace {

TEST_F(TrooperTest, CreationSetsTypeStatsModeAndBox) {
  Item* own = Create(kTrooperGrenadier, 0, 320, 320, "", 2);
  ASSERT_NE(own, nullptr);
  Trooper* t = AsTrooper(own);
  EXPECT_EQ(t->TrooperType, kTrooperGrenadier);
  EXPECT_EQ(t->unit.StatsType, kTrooperGrenadier);
  EXPECT_EQ(t->unit.StatsDifficulty, 3);  // the local army plays at difficulty 3
  // The sum reads out the stats row that was used: 1000 for difficulty 3, 100 as the base, 20 for
  // type 2 and 2 for the grade, together 1122.
  EXPECT_EQ(own->Health, 1000 + 100 + 20 + 2);
  EXPECT_EQ(own->FullHealth, own->Health);
  EXPECT_EQ(t->unit.AiMode, kAiStandfire);
  EXPECT_EQ(t->unit.Group, 1);
  EXPECT_EQ(t->unit.AiControlled, 1u);
  EXPECT_EQ(t->CurrentAction, 1);
  EXPECT_EQ(own->HitBox[2], 6);
  EXPECT_EQ(own->HitBox[3], 16);
  EXPECT_NE(own->Flags & kItemStratMap, 0u);
  EXPECT_EQ(t->unit.HomePoint, static_cast<uint32_t>(PackPoint(320, 320)));
  EXPECT_EQ(ArmyForces[0]->array[ArmyForces[0]->count - 1], own->Uid);

  // Armies other than the local one take the game's difficulty. The enemy therefore gets row 1,
  // and it starts out attacking, in group 0 and without the map flag.
  GameInfo.Difficulty = 1;
  Item* enemy = Create(kTrooperRifleman, 2);
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(AsTrooper(enemy)->unit.AiMode, kAiAttack);
  EXPECT_EQ(AsTrooper(enemy)->unit.Group, 0);
  EXPECT_EQ(AsTrooper(enemy)->unit.StatsDifficulty, 1);
  EXPECT_EQ(enemy->Flags & kItemStratMap, 0u);

  // A type whose animation set does not load gives no trooper.
  AnimFree(TrooperAnimSet(kTrooperRobot));
  std::remove((root.Path() + "/data/ani/robot.ani").c_str());
  EXPECT_EQ(Create(kTrooperRobot), nullptr);
  // Nor does an army that another machine runs.
  Network();
  EXPECT_EQ(Create(kTrooperRifleman, 1), nullptr);
}

TEST_F(TrooperTest, AliensTakeTheirColourFromTheGradeAlone) {
  struct Case {
    // The four cases with types 13, 14, 16 and 19 show grades 1, 2, 3 and 0 giving remaps 4, 3, 5
    // and 0. Types 15, 9 and 20 do not follow that row: 15 gives 1 at grade 1, and 9 and 20 give 2
    // at grades 1 and 0.
    int type, grade, remap;
  } cases[] = {{13, 1, 4}, {14, 2, 3}, {16, 3, 5}, {19, 0, 0}, {15, 1, 1}, {9, 1, 2}, {20, 0, 2}};
  for (const Case& c : cases) {
    Item* t = Create(c.type, 0, 320, 320, "", c.grade);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(AsTrooper(t)->unit.Remap, c.remap) << "type " << c.type;
  }
}

TEST_F(TrooperTest, OnlyTheExactHeroNamesMakeTheHero) {
  for (const char* name : {"brask", "Brask", "BRASK", "braskx"}) {
    Item* t = Create(kTrooperBazookaman, 0, 320, 320, name);
    ASSERT_NE(t, nullptr);
    // Just these two spellings count. Full capitals fail, and so does a longer name that merely
    // begins with the right letters.
    const bool hero = std::string(name) == "brask" || std::string(name) == "Brask";
    EXPECT_EQ(AsTrooper(t)->Hero, hero ? 1 : 0) << name;
    EXPECT_EQ(AsTrooper(t)->TrooperType, kTrooperBazookaman);
    EXPECT_EQ(AsTrooper(t)->unit.StatsType, hero ? kTrooperHeroType : kTrooperBazookaman);
    if (!hero) continue;
    // 250 is ten times the hero's stats type of 25. The hero keeps TrooperType bazookaman and
    // takes only stats and animation from the hero type, which is why StatsType and TrooperType
    // differ here.
    EXPECT_EQ(t->Health, 1000 + 100 + 250);
    EXPECT_EQ(ItemElement(t)->anim, TrooperAnimSet(kTrooperHeroType));
    // A hero's type is fixed: the change returns 0 and nothing is altered.
    EXPECT_EQ(TrooperSetType(t, kTrooperGrenadier), 0);
    EXPECT_EQ(AsTrooper(t)->TrooperType, kTrooperBazookaman);
  }
}

TEST_F(TrooperTest, TheTypeFollowsTheWeapon) {
  // Some replacements do not fit their weapon either (an m80 stick, an
  // unknown type): the trooper becomes a rifleman all the same.
  struct Case {
    // Where type and after are equal the trooper already fits its weapon and must be left alone,
    // as the mortarman with 52 or the ant with 55. The other rows force a change, and fitsAfter
    // tells whether the new type really suits the weapon.
    int type, weapon, after, fitsAfter;
  } cases[] = {
      {kTrooperRifleman, 2, kTrooperGrenadier, 1},   {kTrooperGrenadier, 1, kTrooperRifleman, 1},
      {kTrooperMortarman, 52, kTrooperMortarman, 1}, {kTrooperAnt, 55, kTrooperAnt, 1},
      {kTrooperRifleman, 52, kTrooperMortarman, 1},  {kTrooperFlamerman, 0, kTrooperFlamerman, 1},
      {kTrooperRifleman, 4, kTrooperBazookaman, 1},  {kTrooperSweeperman, 42, kTrooperRifleman, 0},
      {kTrooperRifleman, 46, kTrooperRifleman, 1},   {kTrooperGrenadier, 99, kTrooperRifleman, 0},
  };
  for (const Case& c : cases) {
    Item* t = Create(c.type);
    ASSERT_NE(t, nullptr);
    TrooperTypeForWeapon(t, c.weapon);
    EXPECT_EQ(AsTrooper(t)->TrooperType, c.after) << c.type << " with " << c.weapon;
    EXPECT_EQ(TrooperWeaponFits(t, c.weapon), c.fitsAfter) << c.type << " with " << c.weapon;
  }
}

TEST_F(TrooperTest, ATypeChangeKeepsHealthAndSetsTheNewFullHealth) {
  Item* t = Create(kTrooperRifleman);
  // A value far below full makes it plain that the change neither refills health nor scales it to
  // the new maximum of 1140.
  t->Health = 7;
  AsTrooper(t)->FiringStance = 1;
  ASSERT_EQ(TrooperSetType(t, kTrooperMortarman), 1);
  EXPECT_EQ(t->Health, 7);
  EXPECT_EQ(t->FullHealth, 1000 + 140);
  EXPECT_EQ(AsTrooper(t)->FiringStance, 0);
  EXPECT_EQ(ItemElement(t)->anim, TrooperAnimSet(kTrooperMortarman));
}

TEST_F(TrooperTest, ArmourHalvesDamageAndFlamermenShrugOffEmbers) {
  Item* t = Create(kTrooperRifleman);
  t->Health = 50;
  t->Armour = 10;
  // A hit of 8 is split while there is armour: 4 come off the health (50 to 46) and 4 off the
  // armour (10 to 6).
  TrooperHit(t, 8, 64, 2, 0);
  EXPECT_EQ(t->Health, 46);
  EXPECT_EQ(t->Armour, 6);
  EXPECT_EQ(AsTrooper(t)->unit.HitDirection, 64);

  Item* flamer = Create(kTrooperFlamerman);
  flamer->Health = 50;
  // A flamerman loses nothing to 1 point of kind 1, but the hit is still recorded. Its direction 0
  // is stored as 1, so a nonzero HitDirection always follows from this hit. The next hit, 3 points
  // of kind 2, costs it 2 health.
  TrooperHit(flamer, 1, 0, 1, 0);
  EXPECT_EQ(flamer->Health, 50);
  EXPECT_EQ(AsTrooper(flamer)->unit.HitDirection, 1);  // no direction counts as 1
  TrooperHit(flamer, 3, 5, 2, 0);
  EXPECT_EQ(flamer->Health, 48);

  // Freezing stops it for 8 s; more than its health kills it.
  GameInfo.GameClockMs = 1000;
  // Kind 6 is the freezing one: the end time is the clock of 1000 plus 8000 ms.
  TrooperHit(t, 1, 5, 6, 0);
  EXPECT_EQ(AsTrooper(t)->unit.Frozen, 1);
  EXPECT_EQ(AsTrooper(t)->unit.FrozenUntil, 9000u);
  // Health stops at 0 instead of going negative, and the death is given as a held command with an
  // action of 33 or above.
  TrooperHit(t, 500, 5, 2, 0);
  EXPECT_EQ(t->Health, 0);
  EXPECT_EQ(AsTrooper(t)->Command.Held, 1);
  EXPECT_GE(AsTrooper(t)->Command.Action, 33);
  TrooperHit(t, 5, 5, 2, 0);  // the dead take nothing more
  EXPECT_EQ(t->Health, 0);
}

TEST_F(TrooperTest, DeathActionsByDamageKind) {
  struct Case {
    // Kind 3 leaves the command's action at 0, while kind 0 ends in the same action 33 as kinds 2
    // and 5. Each case uses a new trooper, because a dead one would carry over its command.
    int kind, action;
  } cases[] = {{1, 32}, {2, 33}, {3, 0}, {4, 36}, {5, 33}, {0, 33}};
  for (const Case& c : cases) {
    Item* t = Create(kTrooperRifleman);
    TrooperDie(t, c.kind, 0);
    EXPECT_EQ(AsTrooper(t)->Command.Action, c.action) << "kind " << c.kind;
  }
  // A worm that kills becomes a spider; an m80 trooper goes off.
  Item* worm = Create(kTrooperAlienworm, 2);
  Item* victim = Create(kTrooperRifleman);
  // The third argument is the killer's uid. It is the killer that changes here: type and stats
  // type both become the spider's, and slot 0 receives the matching weapon.
  TrooperDie(victim, 2, worm->Uid);
  EXPECT_EQ(AsTrooper(worm)->TrooperType, kTrooperAlienspider);
  EXPECT_EQ(AsTrooper(worm)->unit.StatsType, kTrooperAlienspider);
  EXPECT_EQ(WeaponTypeOf(ItemFromUid(AsTrooper(worm)->unit.SlotUids[0])), 55);  // spiderbite
  Item* m80 = Create(kTrooperRifleman);
  TrooperSetM80(m80, 2);
  TrooperDie(m80, 2, 0);
  // One explosion for the one m80 trooper, and M80Army returns to 0, the value for a trooper that
  // carries none.
  EXPECT_EQ(testkit::CombatCount(kItemTypeExplosion), 1);
  EXPECT_EQ(AsTrooper(m80)->M80Army, 0);
}

TEST_F(TrooperTest, SpecialStatesRefuseEachOther) {
  Item* t = Create(kTrooperRifleman);
  Item* rifle = Give(t, 0, 1);
  GameInfo.GameClockMs = 500;
  TrooperSetM80(t, 1);
  EXPECT_EQ(AsTrooper(t)->TrooperType, kTrooperM80man);
  // Army 1 is stored as 2: the field holds the army plus one, so that 0 can mean no m80 even
  // though army 0 exists.
  EXPECT_EQ(AsTrooper(t)->M80Army, 2);
  EXPECT_EQ(AsTrooper(t)->M80Start, 500u);
  TrooperSetZombie(t);  // refused while the firecracker burns
  TrooperSetScientist(t);
  EXPECT_EQ(AsTrooper(t)->TrooperType, kTrooperM80man);

  Item* z = Create(kTrooperRifleman);
  Item* gun = Give(z, 0, 1);
  // The zombie's own weapon takes slot 0 and the gun that was there is marked gone, so the old uid
  // must not be used afterwards.
  TrooperSetZombie(z);
  EXPECT_EQ(AsTrooper(z)->TrooperType, kTrooperZombie);
  EXPECT_NE(gun->State & kStateGone, 0u);
  EXPECT_NE(AsTrooper(z)->unit.SlotUids[0], gun->Uid);
  EXPECT_EQ(WeaponTypeOf(ItemFromUid(AsTrooper(z)->unit.SlotUids[0])), 43);  // zombiehands
  // The look is tested as a range, 1 to 64, because its exact value is not fixed; the remap table
  // has to be the one for whatever look was dealt. The loader refuses 65 for the same field.
  EXPECT_GE(AsTrooper(z)->ZombieLook, 1);
  EXPECT_LE(AsTrooper(z)->ZombieLook, 64);
  EXPECT_EQ(ItemElement(z)->remap, ZombieRemapTable(AsTrooper(z)->ZombieLook));
  // The refusal works the other way round too: a zombie cannot be given an m80.
  TrooperSetM80(z, 0);
  EXPECT_EQ(AsTrooper(z)->TrooperType, kTrooperZombie);

  Item* s = Create(kTrooperRifleman);
  Give(s, 0, 1);
  // Becoming a scientist disarms the trooper, leaving slot 0 at 0, and puts it in the ignoring
  // mode.
  TrooperSetScientist(s);
  EXPECT_EQ(AsTrooper(s)->TrooperType, kTrooperScientist);
  EXPECT_EQ(AsTrooper(s)->unit.AiMode, kAiIgnore);
  EXPECT_EQ(AsTrooper(s)->unit.SlotUids[0], 0u);
  (void)rifle;
}

TEST_F(TrooperTest, NamesAreDealtUntilTheTableRunsOut) {
  std::set<int> names;
  // Dealing 23 troopers must give 23 different names, numbered 0 to 22. The 24th has to share one
  // of them, so DisplayName stays inside the table; a saved name of 23 is refused on loading.
  for (int i = 0; i < 23; ++i) names.insert(AsTrooper(Create(kTrooperRifleman))->DisplayName);
  EXPECT_EQ(names.size(), 23u);
  const int shared = AsTrooper(Create(kTrooperRifleman))->DisplayName;
  EXPECT_TRUE(names.count(shared));
  // Scripted troopers keep their own name unless it begins with "green".
  EXPECT_EQ(AsTrooper(Create(kTrooperAlienworm, 0, 320, 320, "sentry"))->DisplayName, 0);
  EXPECT_STRNE(TrooperDisplayName(Create(kTrooperAlienworm, 0, 320, 320, "green7")), "");
}

// Saved while its death played: after the load it dies again rather than
// leaving the map at once, so it still leaves its wreck.
TEST_F(TrooperTest, OneSavedWhileDyingGoesOnDying) {
  GameInfo.GameClockMs = 5000;
  Item* t = Create(kTrooperRifleman, 0, 400, 300);
  // Action 33 is one of those TrooperDie sets, so together with health 0 this is a trooper in the
  // middle of its death.
  SetAction(t, 33);
  t->Health = 0;
  SaveStream out;
  ASSERT_EQ(SaveTrooper(&out, t), 1);
  Item header = *t;
  DestroyTrooper(t, 1);
  Forget(t);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  Item* back = LoadTrooper(&in, &header, 0);
  ASSERT_NE(back, nullptr);
  made_.push_back(back);
  EXPECT_EQ(AsTrooper(back)->CurrentAction, 33);
  TrooperUpdate(back);
  // One update after the load the trooper must still be on the map; had it been taken off at once,
  // the undeployed flag would be set.
  EXPECT_EQ(back->Flags & kItemUndeployed, 0u);
}

// A walking trooper's speed is its walk's pace (three pictures of 100 ms,
// one 8-pixel step each: 80 a second); standing it has none, though its
// standing pictures play on.
TEST_F(TrooperTest, AWalkersSpeedIsItsPicturesPaceAndAStandersNone) {
  SetFrame(33);
  GameInfo.GameClockMs = 5000;
  Item* t = Create(kTrooperRifleman, 2, 400, 300);
  TrooperCommand& cmd = AsTrooper(t)->Command;
  cmd.Held = 1;
  cmd.Action = 2;
  // Wanting the facing it already has keeps the trooper from turning first, so the very first
  // frame walks.
  cmd.DesiredFacing = cmd.DesiredFacing2 = t->Facing;
  const int x = t->X, y = t->Y;
  // Three frames of 33 ms make 99 ms, less than one picture of 100. The speed therefore has to
  // hold within a picture and not just when the picture changes.
  for (int frame = 0; frame < 3; ++frame) {
    GameInfo.GameClockMs += 33;
    TrooperUpdate(t);
    EXPECT_EQ(t->Speed, 80) << frame;
  }
  EXPECT_NE(PackPoint(t->X, t->Y), PackPoint(x, y));
  cmd.Action = 1;
  for (int frame = 0; frame < 3; ++frame) {
    GameInfo.GameClockMs += 33;
    TrooperUpdate(t);
    EXPECT_EQ(t->Speed, 0) << frame;
  }
}

TEST_F(TrooperTest, SavedTrooperComesBackWithItsFields) {
  GameInfo.GameClockMs = 5000;
  Item* t = Create(kTrooperMortarman, 0, 400, 300, "", 1);
  Trooper* tr = AsTrooper(t);
  Give(t, 0, 5);
  tr->TrooperPose = 2;
  // Two frames into its animation, 40 ms into the third.
  SetAction(t, 25);
  DisplayElement* e = ItemElement(t);
  const int command = e->command;
  // Sets a place that a restarted animation could not show by chance: the third picture, begun 40
  // ms ago.
  e->frameIndex = 2;
  e->frameStart = GameInfo.GameClockMs - 40;
  tr->unit.Destination = PackPoint(50, 60);
  UidListAppend(&tr->unit.Followers, 0x401234);
  t->Health = 33;
  SaveStream out;
  ASSERT_EQ(SaveTrooper(&out, t), 1);
  // The block (the follower count inside it), slot 0's weapon type, the
  // follower uid.
  ASSERT_EQ(out.data.size(), 1480u + 4 + 4);
  // Type at 1532 lands on stream byte 1324. The block of 1480 bytes ends at record offset 1688,
  // where slot 0's weapon type follows, and after its 4 bytes comes the follower uid at stream
  // byte 1484, lowest byte first.
  EXPECT_EQ(out.data[1532 - 208], kTrooperMortarman);
  EXPECT_EQ(out.data[308 - 208], 1);
  EXPECT_EQ(out.data[1480], 5);
  EXPECT_EQ(out.data[1484] | out.data[1485] << 8 | out.data[1486] << 16, 0x401234);

  // The copy has to be made before the trooper is destroyed, as the loader takes the uid and other
  // item fields from it.
  Item header = *t;
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  DestroyTrooper(t, 1);
  Forget(t);
  Item* back = LoadTrooper(&in, &header, 0);
  ASSERT_NE(back, nullptr);
  made_.push_back(back);
  Trooper* b = AsTrooper(back);
  EXPECT_EQ(back->Uid, header.Uid);
  EXPECT_EQ(b->TrooperType, kTrooperMortarman);
  EXPECT_EQ(b->TrooperPose, 2);
  // The animation goes on from its place, under its action.
  EXPECT_EQ(b->CurrentAction, 25);
  EXPECT_EQ(ItemElement(back)->command, command);
  EXPECT_EQ(ItemElement(back)->frameIndex, 2);
  EXPECT_EQ(ItemElement(back)->frameStart, GameInfo.GameClockMs - 40);
  EXPECT_EQ(b->unit.Destination, static_cast<uint32_t>(PackPoint(50, 60)));
  EXPECT_EQ(b->AskedFacing, -1);
  ASSERT_EQ(b->unit.Followers.count, 1);
  EXPECT_EQ(b->unit.Followers.array[0], 0x401234u);
  EXPECT_EQ(back->Health, 33);

  // A record whose word at 1660 holds no animation place (every writer but
  // this game's own) comes back with current action 1.
  std::vector<uint8_t> plain = out.data;
  // Clears one word, at stream byte 1452, and leaves the rest of the good record as it was, so any
  // difference after the load comes from the missing animation place.
  std::fill_n(plain.begin() + (1660 - 208), 4, 0);
  const Item again = *back;
  DestroyTrooper(back, 1);
  Forget(back);
  SaveStreamOpenRead(&in, plain.data(), plain.size());
  Item* fresh = LoadTrooper(&in, &again, 0);
  ASSERT_NE(fresh, nullptr);
  made_.push_back(fresh);
  EXPECT_EQ(AsTrooper(fresh)->CurrentAction, 1);
  // Saved and loaded again, it saves the same bytes (its height follows
  // the command set, whatever the action it was saved with).
  SaveStream first;
  // The comparison starts from the reloaded trooper and not from the first save, whose animation
  // word was cleared. What is tested is that load and save repeat without drift.
  ASSERT_EQ(SaveTrooper(&first, fresh), 1);
  const Item firstHeader = *fresh;
  DestroyTrooper(fresh, 1);
  Forget(fresh);
  SaveStreamOpenRead(&in, first.data.data(), first.data.size());
  Item* twice = LoadTrooper(&in, &firstHeader, 0);
  ASSERT_NE(twice, nullptr);
  made_.push_back(twice);
  SaveStream second;
  ASSERT_EQ(SaveTrooper(&second, twice), 1);
  EXPECT_EQ(second.data, first.data);
  EXPECT_EQ(twice->Height, firstHeader.Height);
}

// Saved between a fire order and its shot, the trooper still has the order
// after the load (the shot waits for its picture), and it comes back facing
// and standing as tall as it was: its shot leaves from there.
TEST_F(TrooperTest, OneSavedWithAnOrderStillCarriesItOutFacingAndStandingAsItWas) {
  GameInfo.GameClockMs = 5000;
  Item* t = Create(kTrooperRifleman, 0, 400, 300);
  t->Facing = 77;
  // Each display element has a facing of its own beside the item's, so both are set here and both
  // are checked after the load.
  for (int i = 0; i < ItemElementCount(t); ++i) ItemElementAt(t, i)->facing = 77;
  t->Height = 28;
  GridItemChanged(t);
  TrooperCommand& order = AsTrooper(t)->Command;
  order.Held = order.FireRequest = order.FireNow = 1;
  order.Action = 28;
  order.TargetX = 450;
  order.TargetY = 250;
  // The copy is needed because order refers into the trooper about to be destroyed. It is compared
  // byte for byte, which covers command fields this test never sets.
  const TrooperCommand saved = order;
  SaveStream out;
  ASSERT_EQ(SaveTrooper(&out, t), 1);
  const Item header = *t;
  DestroyTrooper(t, 1);
  Forget(t);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  Item* back = LoadTrooper(&in, &header, 0);
  ASSERT_NE(back, nullptr);
  made_.push_back(back);
  EXPECT_EQ(std::memcmp(&AsTrooper(back)->Command, &saved, sizeof saved), 0);
  EXPECT_EQ(back->Height, 28);
  for (int i = 0; i < ItemElementCount(back); ++i) EXPECT_EQ(ItemElementAt(back, i)->facing, 77) << i;
}

// Saved while an action waited behind the command still playing: after the
// load it still waits there, and is taken once that command has played.
TEST_F(TrooperTest, OneSavedWithAWaitingActionStillTakesItAfterTheLoad) {
  GameInfo.GameClockMs = 5000;
  Item* t = Create(kTrooperRifleman, 0, 400, 300);
  // SetAction returns 1 when the action starts at once and 0 when it is put into PendingAction
  // behind the command still playing.
  ASSERT_EQ(SetAction(t, 3), 1);
  ASSERT_EQ(SetAction(t, 8), 0) << "the kneel waits for the step to play";
  ASSERT_EQ(AsTrooper(t)->PendingAction, 8);
  SaveStream out;
  ASSERT_EQ(SaveTrooper(&out, t), 1);
  const Item header = *t;
  DestroyTrooper(t, 1);
  Forget(t);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  Item* back = LoadTrooper(&in, &header, 0);
  ASSERT_NE(back, nullptr);
  made_.push_back(back);
  EXPECT_EQ(AsTrooper(back)->CurrentAction, 3);
  EXPECT_EQ(AsTrooper(back)->PendingAction, 8);
  // The step plays to its last picture; the next request gives way to the
  // waiting kneel.
  DisplayElement* e = ItemElement(back);
  ASSERT_TRUE(e && e->sequence);
  // Moves to the last picture, index 2 of the fixture's three, so the playing command counts as
  // finished at the next request.
  e->frameIndex = static_cast<uint8_t>(e->sequence->framesPerDir - 1);
  // Action 4 is asked for, but 8 was waiting first and is the one that starts.
  SetAction(back, 4);
  EXPECT_EQ(AsTrooper(back)->CurrentAction, 8);
}

TEST_F(TrooperTest, BadSavedSectionsFailTheLoad) {
  Item* t = Create(kTrooperRifleman);
  SaveStream out;
  ASSERT_EQ(SaveTrooper(&out, t), 1);
  const Item header = *t;
  struct Case {
    const char* what;
    size_t offset;  // from the start of the record
    // Several values lie just past the last good one: a look of 65 after 64, name 23 after 22,
    // slot 6 after 5. An index that slipped through would be used on a table or slot array later.
    uint32_t value;
  } cases[] = {
      {"type", 1532, 26},        {"hero flag", 1536, 2},    {"pose", 1528, 4},
      {"action", 1520, 44},      {"command action", 1596, 99}, {"m80 army", 1612, 6},
      {"zombie look", 1616, 65}, {"name", 1620, 23},        {"slot", 276, 6},
      {"weapon type", 1688, 500},
  };
  for (const Case& c : cases) {
    // Each case starts from a new copy of the good record and changes a single word, so a refusal
    // can come from that word alone.
    std::vector<uint8_t> bytes = out.data;
    std::memcpy(&bytes[c.offset - 208], &c.value, 4);
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data(), bytes.size());
    Item h = header;
    h.Uid = 0;
    EXPECT_EQ(LoadTrooper(&in, &h, 1), nullptr) << c.what;
  }
  // A short stream, and an army out of range.
  SaveStream shortIn;
  // 600 bytes end inside the 1480-byte block, so the reader runs out before it reaches the weapon
  // and follower entries.
  SaveStreamOpenRead(&shortIn, out.data.data(), 600);
  EXPECT_EQ(LoadTrooper(&shortIn, &header, 1), nullptr);
  Item badArmy = header;
  badArmy.Army = 9;
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  EXPECT_EQ(LoadTrooper(&in, &badArmy, 1), nullptr);
}

TEST_F(TrooperTest, InventorySlotsCloseUpAndFollowTheSelection) {
  Item* t = Create(kTrooperRifleman);
  Unit& u = AsTrooper(t)->unit;
  Item* w[6];
  for (int i = 0; i < 6; ++i) w[i] = Give(t, i, 1 + i);
  u.SelectedSlot = 4;
  // Slots behind the removed one move down, so the selection goes from 4 to 3 to stay on the same
  // weapon, and the last slot becomes 0. Removing a slot in front of the selection must never
  // change which weapon is in hand.
  RemoveInventoryItem(t, 2);
  EXPECT_EQ(u.SelectedSlot, 3);
  EXPECT_EQ(u.SlotUids[3], w[4]->Uid);
  EXPECT_EQ(u.SlotUids[5], 0u);
  RemoveInventoryItem(t, 3);  // the selected one: back to slot 0
  EXPECT_EQ(u.SelectedSlot, 0);
  RemoveInventoryItem(t, 6);  // out of range: ignored
  EXPECT_EQ(u.SlotUids[1], w[1]->Uid);

  // Slot 1 holds weapon type 2, so selecting it also runs the weapon-to-type rule and makes the
  // rifleman a grenadier.
  TrooperSelectWeapon(t, 1);
  EXPECT_EQ(u.SelectedSlot, 1);
  EXPECT_EQ(AsTrooper(t)->TrooperType, kTrooperGrenadier);
}

TEST_F(TrooperTest, TheLastGrenadeThrownEmptiesItsSlot) {
  Network();
  Item* t = Create(kTrooperRifleman);
  ArmyMessagesSent().clear();  // the trooper's announcement
  Unit& u = AsTrooper(t)->unit;
  Give(t, 1, 1);
  Item* grenades = Give(t, 2, 2, 2);
  Item* w3 = Give(t, 3, 7);
  // Starts with two grenades. The first use only lowers the count and sends nothing.
  UseInventoryItem(t, 2);
  EXPECT_EQ(WeaponCount(grenades), 1);
  EXPECT_TRUE(ArmyMessagesSent().empty());
  // The second use brings the count to 0: the item is marked gone, the weapon from slot 3 moves
  // into slot 2 and one drop message goes out. An index to a slot is therefore stale after the
  // last use.
  UseInventoryItem(t, 2);
  EXPECT_EQ(u.SlotUids[2], w3->Uid);
  EXPECT_NE(grenades->State & kStateGone, 0u);
  ASSERT_EQ(ArmyMessagesSent().size(), 1u);
  const std::vector<uint8_t>& m = ArmyMessagesSent()[0];
  EXPECT_EQ(m[2], kTroopMsgDrop);
  EXPECT_EQ(m[20], 0);  // quantity 0
  EXPECT_EQ(m[24], 2);
  // A gun is not used up.
  UseInventoryItem(t, 1);
  EXPECT_NE(u.SlotUids[1], 0u);
}

TEST_F(TrooperTest, PickupsFillSlotsOrTakeEffect) {
  Item* t = Create(kTrooperRifleman);
  Unit& u = AsTrooper(t)->unit;
  Give(t, 0, 1);
  Item* jacket = MakeTestWeapon(28, 40, 4, 330, 330, kItemMap);
  // A jacket takes effect on the spot: its 40 becomes armour and no slot is filled, although slot
  // 1 was asked for.
  TrooperHostApprovedPickupItem(t, jacket, 1, 40);
  EXPECT_EQ(t->Armour, 40);
  EXPECT_EQ(u.SlotUids[1], 0u);

  Item* mg = MakeTestWeapon(8, 0, 4, 330, 330, kItemMap);
  // The quantity comes from the call and not from the item, which was made with 0: the count
  // becomes 200. The weapon also changes to the trooper's army and is taken off the map.
  TrooperHostApprovedPickupItem(t, mg, 1, 200);
  EXPECT_EQ(u.SlotUids[1], mg->Uid);
  EXPECT_EQ(WeaponCount(mg), 200);
  EXPECT_EQ(mg->Army, t->Army);
  EXPECT_NE(mg->Flags & kItemUndeployed, 0u);

  Item* other = MakeTestWeapon(10, 50, 4, 330, 330, kItemMap);
  TrooperHostApprovedPickupItem(t, other, 1, 50);  // exclusive for exclusive: a swap
  EXPECT_EQ(u.SlotUids[1], other->Uid);
  EXPECT_NE(mg->State & kStateGone, 0u);

  WeaponInfo[2].maxCarried = 100;
  Item* more = MakeTestWeapon(2, 3, 4, 330, 330, kItemMap);
  Item* grenades = Give(t, 2, 2, 98);
  // 98 and 3 would make 101; the count stops at maxCarried, 100, and the existing item in the slot
  // is the one topped up.
  TrooperHostApprovedPickupItem(t, more, 2, 3);  // tops up to the most it holds
  EXPECT_EQ(WeaponCount(grenades), 100);

  GameInfo.GameClockMs = 2000;
  Item* pill = MakeTestWeapon(66, 1, 4, 330, 330, kItemMap);
  // The effect lasts 15000 ms from the clock of 2000, so it ends at 17000.
  TrooperHostApprovedPickupItem(t, pill, 3, 1);
  EXPECT_EQ(AsTrooper(t)->AdrenalineEnd, 17000u);
  EXPECT_EQ(TrooperSpeedBoost(t), 1);
}

TEST_F(TrooperTest, PickupVoices) {
  struct Case {
    // A row of -1 means that no voice belongs to the weapon, as for types 15, 19 and 1.
    int type, row;
  } cases[] = {{2, 8}, {37, 4}, {52, 22}, {70, 29}, {15, 0 - 1}, {19, -1}, {1, -1}};
  for (const Case& c : cases) EXPECT_EQ(TrooperPickupVoiceRow(c.type), c.row) << c.type;
}

TEST_F(TrooperTest, ADyingNetworkHeroDropsWhatItCarries) {
  Network();
  Item* hero = Create(kTrooperRifleman, 0, 320, 320, "Brask");
  Item* items[3];
  for (int i = 0; i < 3; ++i) items[i] = Give(hero, 1 + i, 7, 5);
  // Far more damage than any health in the stats table, so the hero dies from a single hit, and in
  // a network game that makes it drop its load.
  TrooperHit(hero, 100000, 3, 2, 0);
  ASSERT_EQ(hero->Health, 0);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(AsTrooper(hero)->unit.SlotUids[i], 0u);
  // The drops are spread so they do not lie on one spot: the first where the hero stood, the
  // second 40 further in y, the third 40 further in x. They pass to army 4, the one the loose
  // pick-ups in these tests are made with.
  const std::pair<int, int> at[3] = {{320, 320}, {320, 360}, {360, 320}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i]->Army, 4);
    EXPECT_EQ(items[i]->X, at[i].first) << i;
    EXPECT_EQ(items[i]->Y, at[i].second) << i;
  }
}

TEST_F(TrooperTest, DeployResetsOrdersAndFitsTheType) {
  Item* t = Create(kTrooperRifleman, 2);
  Trooper* tr = AsTrooper(t);
  Give(t, 0, 2);
  // The values set from here on are leftovers of an earlier life that deployment has to wipe: a
  // move goal, an m80, a selected slot and a blocked time.
  tr->unit.MoveGoal = PackPoint(1, 1);
  tr->M80Army = 3;
  tr->unit.SelectedSlot = 2;
  tr->BlockedUntil = 99;
  DeployTrooper(t, PackPoint(500, 200), kGroundAltitude, 1);
  EXPECT_EQ(t->X, 500);
  EXPECT_EQ(t->Y, 200);
  EXPECT_EQ(tr->unit.MoveGoal, 0u);
  EXPECT_EQ(tr->M80Army, 0);
  EXPECT_EQ(tr->unit.SelectedSlot, 0);
  EXPECT_EQ(tr->unit.AiMode, kAiAttack);
  // With the selection back at 0, slot 0's weapon of type 2 decides the type, so the rifleman
  // comes out a grenadier.
  EXPECT_EQ(tr->TrooperType, kTrooperGrenadier);
  EXPECT_EQ(tr->BlockedUntil, 0u);
}

TEST_F(TrooperTest, CellBlockingCountsTroopersAndImpassableTiles) {
  Item* t = Create(kTrooperRifleman, 0, 320, 320);
  Item* other = Create(kTrooperRifleman, 0, 400, 400);
  // With no asking trooper the one standing there counts, and the cell reaches the blocking value
  // of 15. Passing that same trooper leaves it out, otherwise it would block its own way.
  EXPECT_GE(TrooperCellBlocked(nullptr, PackPoint(400, 400), PackPoint(400, 400)), 15);
  EXPECT_EQ(TrooperCellBlocked(other, PackPoint(400, 400), PackPoint(400, 400)), 0);  // itself
  EXPECT_EQ(TrooperCellBlocked(t, PackPoint(200, 200), PackPoint(200, 200)), 0);
  // The move layer blocks by itself: the cell was 0 with nobody on it, and a tile value of 15
  // comes back unchanged.
  MapState.Layers.Move[PosToTileIndex(PackPoint(200, 200))] = 15;
  EXPECT_EQ(TrooperCellBlocked(t, PackPoint(200, 200), PackPoint(200, 200)), 15);
}

}  // namespace

namespace {

// The committed seeds of fuzz_troopersection reach the reader: good ones
// load, the "bad-" ones are refused.
TEST_F(TrooperTest, SectionSeedsReachTheReader) {
  const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/troopersection/";
  int seen = 0;
  for (const char* name : {"rifleman.bin", "zombie-carried-over.bin", "bad-type.bin"}) {
    const std::vector<uint8_t> bytes = testkit::ReadFileBytes(dir + name);
    ASSERT_FALSE(bytes.empty()) << name;
    Item header{};
    header.Type = kItemTypeTrooper;
    header.Uid = 1000;
    // A seed's first byte is not part of the record: its low three bits are the army and its top
    // bit is the loader's last argument. The record starts at the second byte.
    header.Army = static_cast<int8_t>(bytes[0] & 7);
    header.Flags = kItemMap;
    header.X = header.Y = 200;
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data() + 1, bytes.size() - 1);
    Item* t = LoadTrooper(&in, &header, bytes[0] >> 7);
    // Searching backwards from position 0 can match only at the start, so the result is 0 just for
    // names beginning with "bad-". Those must give null, the others a trooper.
    EXPECT_EQ(t != nullptr, std::string(name).rfind("bad-", 0) != 0) << name;
    if (t) made_.push_back(t);
    ++seen;
  }
  EXPECT_EQ(seen, 3);
}

}  // namespace

namespace {

TEST_F(TrooperTest, ADestroyedWeaponComesBackOnceAsTheSameWeapon) {
  GameInfo.StandaloneMission = 1;
  Item* w = testkit::MakeWeapon(9, 5, 0, 300, 300, 0);
  ASSERT_NE(w, nullptr);
  const int32_t before = WorldItemIndex.count;
  SpawnWeaponFromItem(w);
  ASSERT_EQ(WorldItemIndex.count, before + 1);
  // A new item is appended to the world index, so the last entry is the weapon that was just
  // spawned.
  Item* fresh = WorldItemIndex.entries[WorldItemIndex.count - 1].item;
  EXPECT_EQ(WeaponTypeOf(fresh), 9);
  EXPECT_TRUE(fresh->Flags & kItemUndeployed);
  // The second call for the same weapon must add nothing, otherwise one destroyed weapon could
  // return again and again.
  SpawnWeaponFromItem(w);
  EXPECT_EQ(WorldItemIndex.count, before + 1);
  // The test set this global itself, so it puts it back for the tests that follow.
  GameInfo.StandaloneMission = 0;
}

}  // namespace
