/*
 * Exercises the copter code through its own functions: creation, damage, the saved section,
 * steering, weapons, cargo, the winch, the autopilot and the dashboard keys. Many tests set
 * flightState by hand to skip the take-off, then call a single step function or run whole frames.
 * FlightControl links the stages: player input or the autopilot writes the wanted heading, facing
 * and aim there, and the steering, motion and aiming steps act on them. Clock, keys, pointer and
 * WeaponInfo are globals, so the tests set them before the call and release held keys after it.
 */
#include <cstdlib>
#include <cstring>

#include "testkit/messages.h"
#include "testkit/damage.h"
#include "testkit/combat.h"
#include "missions/event.h"
#include "shell/gameframe.h"
#include "testkit/ani.h"
#include "shell/savestream.h"
#include "testkit/resets.h"
#include "ui/dashboard.h"
#include "ui/pointer.h"
#include "units/unitdefs.h"
#include "tests/units/copter_fixture.h"
#include "units/projectile.h"
#include "units/weaponfire.h"
#include "units/winchable.h"
#include "world/itemkind.h"

namespace {

// ---------------------------------------------------------------------------
// Creation, the player copter, damage and the saved section

TEST_F(CopterTest, TheCaptainBecomesThePlayerCopterAndOthersFlyThemselves) {
  // The name decides who flies. "captain" and "Captain" both make a player copter, so letter case
  // does not matter, while "raider" and the other names used here get AiControlled set.
  Copter* ai = Create("raider", 200, 200, 0, 0);
  Copter* first = Create("captain");
  Copter* second = Create("Captain", 600, 600);
  ASSERT_TRUE(ai && first && second);
  EXPECT_EQ(ai->unit.AiControlled, 1u);
  EXPECT_EQ(ai->autoCombat, 1);
  EXPECT_EQ(ai->isPlayerCopter, 0);
  EXPECT_EQ(second->unit.AiControlled, 0u);
  // The later captain is the army's player copter and the controlled unit.
  EXPECT_EQ(GetArmyCopter(0), second);
  EXPECT_EQ(GameInfo.ControlledUnit, CopterItem(second));
  EXPECT_EQ(GameInfo.CameraFocusItem, CopterItem(second));
  // Army numbers just outside the range, on either side, give null instead of a copter.
  EXPECT_EQ(GetArmyCopter(4), nullptr);
  EXPECT_EQ(GetArmyCopter(-1), nullptr);
  // Record values from the definition.
  EXPECT_EQ(second->slotCount, 8);
  EXPECT_EQ(second->flyer.topSpeed, 200);
  EXPECT_EQ(CopterItem(second)->Health, 200);
  EXPECT_NE(second->unit.SlotUids[kSlotMainWeapon], 0u);
  EXPECT_NE(second->unit.SlotUids[kSlotChaff], 0u);
  EXPECT_NE(second->unit.SlotUids[kSlotBeacon], 0u);
  EXPECT_EQ(ai->unit.SlotUids[kSlotBeacon], 0u);  // only player copters carry the beacon
}

TEST_F(CopterTest, PlacementStartsLandedOnTheGroundAndTakingOffInTheAir) {
  // Only the tile under (400, 400) is raised, to 30. An altitude of 5 lies below it, so that
  // copter ends standing at 30. At (600, 600) the ground is still flat, so 120 is kept and the
  // copter counts as airborne.
  SetTileGroundHeight(PosToTileIndex(PackPoint(400, 400)), 30);
  Copter* low = Create("raider", 400, 400, 5);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(CopterItem(low)->Altitude, 30);  // raised to the ground
  EXPECT_EQ(low->flightState, kLanded);
  Copter* high = Create("raider", 600, 600, 120);
  EXPECT_EQ(CopterItem(high)->Altitude, 120);
  EXPECT_EQ(high->flightState, kTakeOff);
}

TEST_F(CopterTest, CreationRefusals) {
  EXPECT_EQ(CopterCreate(7, "x", 100, 100, 0, 0, 0, 0, 0, 0, 0), nullptr);  // no definition
  // In a network game a copter is made only on the machine that owns its army: army 0 is asked for
  // while LocalArmy is 1.
  GameInfo.NetworkMode = 1;
  LocalArmy = 1;
  EXPECT_EQ(Create("captain", 100, 100, 0, 0), nullptr);  // another machine's army
  GameInfo.NetworkMode = 0;
  LocalArmy = 0;
  // Without a main weapon no slot is filled.
  CopterDef d = Def(1);
  d.weaponType = 0;
  AddCopterDef(d);
  SortCopterDefs();
  Copter* bare = Create("captain", 300, 300, 0, 0, 1);
  ASSERT_NE(bare, nullptr);
  for (uint32_t uid : bare->unit.SlotUids) EXPECT_EQ(uid, 0u);
}

TEST_F(CopterTest, DamageKnocksBackCrashesAndRespectsInvulnerability) {
  Copter* c = Create("raider", 400, 400, 100);
  Item* self = CopterItem(c);
  c->flightState = kInFlight;
  // 40 from the definition's health of 200 leaves 160.
  CopterDamage(c, 40, 0, 3, 0);
  EXPECT_EQ(self->Health, 160);
  EXPECT_NE(self->YRemainder, 0.0f);  // pushed away from the blast
  // Protection goes by army and not by who flies: this raider flies itself but belongs to army 0,
  // the local one, and so is spared.
  PlayerInvulnerable = 1;
  CopterDamage(c, 40, 0, 2, 0);
  EXPECT_EQ(self->Health, 160);
  c->unit.item.Army = 1;  // the switch spares the local army only
  // 500 against the remaining 160 stops at 0. The same call starts the crash, sets deadFlag and
  // puts the winch away, so no later frame is needed for these.
  CopterDamage(c, 500, 0, 2, 0);
  EXPECT_EQ(self->Health, 0);
  EXPECT_EQ(c->flightState, kCrashing);
  EXPECT_EQ(c->flyer.control.deadFlag, 1);
  EXPECT_EQ(c->winchState, kRetracted);
  CopterDamage(c, 10, 0, 2, 0);  // nothing below zero
  EXPECT_EQ(self->Health, 0);
}

TEST_F(CopterTest, ACrashPlaysOutThenUndeploysAndDropsTheCargo) {
  Copter* c = Create("raider", 400, 400, 100, 1);  // an enemy: shown
  Item* crate = Weapon(30, 3);
  // The crate is put into the slot directly. What matters is that the crash empties the slot and
  // sets the crate down, not how it came aboard.
  c->unit.SlotUids[2] = crate->Uid;
  CopterDamage(c, 1000, 0, 2, 0);
  EXPECT_EQ(c->flightState, kCrashing);
  Frames(c, 1);
  // The next altitude step takes an airborne wreck out of Crashing.
  EXPECT_EQ(c->flightState, kInFlight);
  // It falls without its rotor, the rotor's shadow and its gun.
  for (int part : {kCopterPartSecond, kCopterPartSecondShadow, kCopterPartGun})
    EXPECT_FALSE(DisplayElementIsShown(ItemElementAt(CopterItem(c), part))) << part;
  // The wreck needs some frames to come down. The limit of 20, two seconds of game time, keeps a
  // wreck that never lands from hanging the test.
  for (int i = 0; i < 20 && !(CopterItem(c)->Flags & kItemUndeployed); ++i) Frames(c, 1);
  EXPECT_TRUE(CopterItem(c)->Flags & kItemUndeployed);
  EXPECT_EQ(c->unit.SlotUids[2], 0u);
  // The cargo went down near the wreck.
  EXPECT_FALSE(crate->Flags & kItemUndeployed);
  // The drop point is checked loosely, within 64 on each axis, since cargo need not land exactly
  // where the copter was.
  EXPECT_LE(std::abs(crate->X - 400), 64);
  EXPECT_LE(std::abs(crate->Y - 400), 64);
}

TEST_F(CopterTest, BadlyDamagedCoptersSmokeFasterAndBurningOnesLoseHealth) {
  Copter* c = Create("raider", 400, 400, 100);
  c->flightState = kInFlight;
  // Against the full health of 200 the borders are 25 and 12.5, so 20 falls in level 1 and the 10
  // set further down in level 2.
  CopterItem(c)->Health = 20;  // below a eighth: level 1, a puff every 400 ms
  Frames(c, 10);
  EXPECT_EQ(c->smokeLevel, 1);
  const int slow = testkit::CombatCount(kItemTypeExplosion);
  // Ten frames are 1000 ms. At one puff every 400 ms that makes two or three, and the range 2 to 4
  // allows for when the first one comes.
  EXPECT_GE(slow, 2);
  EXPECT_LE(slow, 4);
  CopterItem(c)->Health = 10;  // below a sixteenth: level 2, every 100 ms
  Frames(c, 10);
  EXPECT_EQ(c->smokeLevel, 2);
  EXPECT_GE(testkit::CombatCount(kItemTypeExplosion) - slow, 8);  // after the puff already timed
  // Malfunction 3 is the burning one. Twenty frames are two seconds, so the loss is 2 x 4 = 8,
  // which a health of 10 survives without starting a crash.
  c->malfunction = 3;
  const int before = CopterItem(c)->Health;
  Frames(c, 20);
  EXPECT_EQ(CopterItem(c)->Health, before - 8);  // 4 a second
}

// Saves and loads copters in memory. Saved joins the item header and the copter's block as one run
// of bytes, Load splits them at the same place, and At finds a record field in that run so a test
// can read or spoil a single byte.
class CopterSaving : public CopterTest {
 protected:
  std::vector<uint8_t> Saved(const Copter* c) {
    // The section as saved games hold it: the item header, then the block.
    SaveStream s;
    // CopterSave writes the copter's block alone, so the header has to be put in front of it here.
    WriteBytes(&s, &c->unit.item, kItemSavedSize);
    EXPECT_EQ(CopterSave(&s, c), 1);
    return s.data;
  }
  Copter* Load(const std::vector<uint8_t>& bytes, int newUid = 0) {
    Item header;
    // Only the first kItemSavedSize bytes of the header are filled in; CopterLoad takes the header
    // as already read and reads the stream from the block onwards.
    std::memcpy(&header, bytes.data(), kItemSavedSize);
    SaveStream s;
    SaveStreamOpenRead(&s, bytes.data() + kItemSavedSize, bytes.size() - kItemSavedSize);
    Copter* c = CopterLoad(&s, &header, newUid);
    // A loaded copter joins the fixture's list and is freed with the others. A refused section
    // gives null and adds nothing.
    if (c) copters_.push_back(c);
    return c;
  }
  // Record offsets count from the start of the record, whose first kItemFileHeaderSize bytes are
  // not part of the block. The saved bytes put a header of kItemSavedSize in front instead, so one
  // length is taken off and the other added. It holds for fields of the block; header bytes are
  // indexed directly.
  static size_t At(size_t recordOffset) { return kItemSavedSize + recordOffset - kItemFileHeaderSize; }
};

TEST_F(CopterSaving, TheSectionHoldsTheRecordAtItsOffsets) {
  Copter* c = Create("captain");
  // Each field gets a value its neighbours do not share, so a field written at the wrong offset
  // shows up.
  c->flightState = kLanding;
  c->winchState = kCarrying;
  c->malfunction = 7;
  c->wingmanIndex = 2;
  c->flyer.control.desiredHeading = 0x5A;
  const std::vector<uint8_t> bytes = Saved(c);
  ASSERT_EQ(bytes.size(), kItemSavedSize + kCopterSavedBlockSize);
  EXPECT_EQ(bytes[At(1696)], kLanding);
  EXPECT_EQ(bytes[At(1708)], kCarrying);
  EXPECT_EQ(bytes[At(1892)], 7);
  EXPECT_EQ(bytes[At(1924)], 2);
  // The flight control starts at 1568 in the record and desiredHeading lies 32 bytes into it.
  // Reading one byte is enough, since the values fit in a byte and the low byte is stored first.
  EXPECT_EQ(bytes[At(1568 + 32)], 0x5A);
  EXPECT_EQ(bytes[At(1688)], 8);  // slotCount
}

TEST_F(CopterSaving, LoadRestoresThePlayerCopterAndKeepsHealth) {
  Copter* c = Create("captain");
  CopterItem(c)->Health = 1;
  c->autoCombat = 0;
  c->malfunction = 4;
  std::vector<uint8_t> bytes = Saved(c);
  // The original is gone before the load, so the army's copter found afterwards can only be the
  // loaded one.
  CopterFree(c, 1);
  Forget(c);
  AutoCombatOption = 1;
  Copter* back = Load(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(CopterItem(back)->Health, 1);
  EXPECT_EQ(back->malfunction, 4);
  EXPECT_EQ(back->autoCombat, 1);  // from the option, not the file
  EXPECT_EQ(GetArmyCopter(0), back);

  // Zero health stays zero; a new uid is remapped.
  CopterItem(back)->Health = 0;
  bytes = Saved(back);
  // The copter called back is still alive under the uid in these bytes, so the copy is loaded with
  // newUid set and gets one of its own.
  Copter* fresh = Load(bytes, 1);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(CopterItem(fresh)->Health, 0);
  EXPECT_TRUE(CopterItem(fresh)->State & kStateRemapSlots);
}

TEST_F(CopterSaving, BadSectionsAreRefusedWithoutACopter) {
  Copter* c = Create("raider");
  const std::vector<uint8_t> good = Saved(c);
  // Each case spoils one byte of a good section, so a refusal can be traced to that field. Several
  // values lie just past a limit, such as 17 slots where the largest type here has 16.
  struct Case {
    size_t offset;
    uint8_t value;
  } cases[] = {
      {At(1696), 5},   // flight state
      {At(1708), 9},   // winch state
      {At(1688), 17},  // slot count
      {At(1724), 12},  // animation mode
      {At(1892), 11},  // malfunction
      {At(1924), 3},   // wingman
      {At(1672), 4},   // copter type
      {20, 9},         // army in the header
      {At(276), 16},   // selected slot
      {At(1692) + 3, 0x80},  // coast turn rate past 16 bits (INT_MIN overflowed the turn sum)
  };
  // A refused load must also take back any item it had registered. The count is compared after the
  // ten spoiled sections and the cut one, so an entry left behind by any of them shows.
  const int before = WorldItemIndex.count;
  for (const Case& k : cases) {
    std::vector<uint8_t> bad = good;
    bad[k.offset] = k.value;
    EXPECT_EQ(Load(bad), nullptr) << k.offset;
  }
  // One missing byte at the end is enough for refusal: a short section is not filled up with
  // zeros.
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  EXPECT_EQ(Load(cut), nullptr);
  EXPECT_EQ(WorldItemIndex.count, before);
}

// Values no copter can have, which sums with positions overflowed once the
// restored copter flew (the test build stops on any overflow).
TEST_F(CopterSaving, OutOfRangeMotionComesBackWithinTheWorld) {
  Copter* c = Create("raider", 400, 400, 100);
  c->flightState = kInFlight;
  Item* self = CopterItem(c);
  // Such values are brought into range on loading, not refused as the bad states are. Speed, hit
  // box, clearance and height end at the limits of 16 bits.
  self->Speed = INT32_MIN;
  for (int32_t& side : self->HitBox) side = INT32_MAX;
  c->bobOffset = INT32_MIN + 80;
  c->bobTime = UINT32_MAX;
  c->flyer.clearance = 1 << 30;
  c->flyer.height = INT32_MAX;
  const std::vector<uint8_t> bytes = Saved(c);
  CopterFree(c, 1);
  Forget(c);
  Copter* back = Load(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(CopterItem(back)->Speed, INT16_MIN);
  for (int32_t side : CopterItem(back)->HitBox) EXPECT_EQ(side, INT16_MAX);
  EXPECT_EQ(back->bobOffset, -6);
  EXPECT_EQ(back->flyer.clearance, INT16_MAX);
  EXPECT_EQ(back->flyer.height, INT16_MAX);
  // The 20 frames put the restored values through the flight sums, which checking the fields alone
  // would not do.
  Frames(back, 20);
}

// ---------------------------------------------------------------------------
// Flight model

TEST_F(CopterTest, BankModesByTurn) {
  // The size of the turn picks the group and its sign the side. Up to 3 either way is level
  // flight, mode 4; 4 to 31 gives 6 or 5; 32 gives 3 or 2; 96 gives 9 or 8. From 120 the sign no
  // longer counts and both sides give 7. The rows sit on both sides of the borders at 3, 31 and
  // 119.
  struct Case {
    int d, mode;
  } cases[] = {{0, 4}, {3, 4}, {-3, 4}, {4, 6}, {31, 6}, {-4, 5}, {32, 3}, {-32, 2},
               {96, 9}, {-96, 8}, {119, 9}, {120, 7}, {-120, 7}, {-128, 7}};
  for (const Case& c : cases) EXPECT_EQ(CopterBankMode(c.d), c.mode) << c.d;
}

TEST_F(CopterTest, SteeringStepsOnTheFakeClock) {
  Copter* c = Create("raider", 400, 400, 100);
  c->flightState = kInFlight;
  Item* self = CopterItem(c);
  FlightControl& k = c->flyer.control;
  // The length of a frame and FramesPerSecond are separate inputs: the step sizes follow the 100
  // ms, while the limit at a low frame rate follows the other.
  SetFrame(100);
  // With rates of 100 a second a 100 ms frame changes speed by 10: 0 becomes 10, 50 becomes 40,
  // and 195 + 10 is cut to 200. At 12 frames per second the limit is 100, but 150 comes down only
  // to 130 in one step. Braking for the opposite heading also takes 20, from 100 to 80.
  struct Case {
    const char* what;
    int fps, thrust, speed, facing, heading, desiredHeading;
    int wantSpeed, wantHeading;
  } cases[] = {
      {"accelerates by accel x frame", 30, 1, 0, 0, 0, 0, 10, 0},
      {"reaches top speed", 30, 1, 195, 0, 0, 0, 200, 0},
      {"at 12 fps holds half the top speed", 12, 1, 150, 0, 0, 0, 130, 0},
      {"coasting brakes", 30, 0, 50, 0, 0, 0, 40, 0},
      {"turns the heading at most one step", 30, 1, 100, 0, 0, 64, 110, 30},
      {"opposite heading brakes first", 30, 0, 100, 0, 0, 128, 80, 0},
      {"a standing copter turns round at once", 30, 0, 0, 0, 0, 128, 0, 128},
  };
  for (const Case& t : cases) {
    FramesPerSecond = t.fps;
    c->flyer.thrust = t.thrust;
    self->Speed = t.speed;
    self->Facing = static_cast<uint8_t>(t.facing);
    c->flyer.travelHeading = static_cast<uint8_t>(t.heading);
    // This field is both input and output. It goes in as the heading wanted and comes back as the
    // heading for this frame, such as 30 on the way from 0 to 64, so each row has to set it anew.
    k.desiredHeading = static_cast<uint8_t>(t.desiredHeading);
    // Wanting the facing it already has keeps the nose still, so the rows test speed and heading
    // alone.
    k.desiredFacing = static_cast<uint8_t>(t.facing);
    CopterSteerStep(c, &k);
    EXPECT_EQ(k.desiredSpeed, t.wantSpeed) << t.what;
    EXPECT_EQ(k.desiredHeading, t.wantHeading) << t.what;
  }
}

TEST_F(CopterTest, ABounceStopsAndTurnsBackInSinglePlayerOnly) {
  Copter* c = Create("raider", 400, 400, 100);
  c->flightState = kInFlight;
  FlightControl& k = c->flyer.control;
  // Mode 2 is a bounce just requested, the state a blocked copter is left in. The first step takes
  // over forcedSpeed and goes on to mode 1; the steps after that brake.
  c->forcedTurnMode = 2;
  c->forcedSpeed = 100;
  c->forcedHeading = 128;
  SetFrame(100);
  CopterSteerStep(c, &k);
  EXPECT_EQ(c->forcedTurnMode, 1);
  EXPECT_EQ(k.desiredSpeed, 100);
  // CopterSteerStep gives only the wanted speed. The motion step that would apply it is not run
  // here, so the speed is carried over by hand or the braking would never get anywhere.
  CopterItem(c)->Speed = k.desiredSpeed;
  for (int i = 0; i < 5 && c->forcedTurnMode; ++i) {
    CopterSteerStep(c, &k);
    CopterItem(c)->Speed = k.desiredSpeed;
  }
  EXPECT_EQ(c->forcedTurnMode, 0);
  EXPECT_EQ(k.desiredSpeed, 0);
  // Once stopped, the bounce heading of 128 is turned by half a circle. In eight bits 128 + 128
  // wraps to 0, so the copter looks the way it first flew.
  EXPECT_EQ(k.desiredHeading, 0);  // the bounce heading turned back
}

TEST_F(CopterTest, BlockedCoptersBounceBackInSinglePlayerAndJustStopOnTheNetwork) {
  SetFlightHeightFactor(1);
  for (int x = 0; x < kTiles; ++x) SetTileFlightHeight(static_cast<uint16_t>(x + 20 * kTiles), 255);  // a wall at y 320..335
  for (int network = 0; network < 2; ++network) {
    GameInfo.NetworkMode = network;
    // The copter starts at y 340, a few units south of the wall and far below its height of 255.
    // The second one stands 200 further east, because the first is still on the map.
    Copter* c = Create("raider", 400 + network * 200, 340, 100);
    ASSERT_NE(c, nullptr);
    c->flightState = kInFlight;
    c->flyer.control.targetAltitude = 100;
    CopterItem(c)->Speed = 150;
    c->flyer.thrust = 1;
    c->flyer.control.desiredHeading = 0;  // north, into the wall
    uint32_t out = 0;
    // Both are stopped, but only the single-player copter is set up for the bounce. It keeps its
    // 150 in forcedSpeed for the steering step to use next.
    CopterMotionStep(c, &c->flyer.control, &out);
    EXPECT_EQ(c->flyer.control.desiredSpeed, 0) << network;
    EXPECT_EQ(c->forcedTurnMode, network ? 0 : 2) << network;
    if (!network) {
      EXPECT_EQ(c->forcedSpeed, 150);
    }
  }
  GameInfo.NetworkMode = 0;
}

TEST_F(CopterTest, LandingIsRefusedWhileSteeringAndOtherwiseEndsLanded) {
  Copter* c = Create("captain", 400, 400, 60);
  c->flightState = kInFlight;
  Hold(kActionStrafeLeft, true);
  // A return other than 0 means the landing was refused, and the flight state is left as it was.
  // Held steering keys and malfunction 5 each refuse it.
  EXPECT_NE(CopterBeginLanding(c), 0);
  EXPECT_EQ(c->flightState, kInFlight);
  Hold(kActionStrafeLeft, false);
  c->malfunction = 5;
  EXPECT_NE(CopterBeginLanding(c), 0);
  c->malfunction = 0;
  EXPECT_EQ(CopterBeginLanding(c), 0);
  EXPECT_EQ(c->flightState, kLanding);
  // 30 frames give three seconds to come down from 60.
  Frames(c, 30);
  EXPECT_EQ(c->flightState, kLanded);
  EXPECT_EQ(CopterItem(c)->Altitude, 0);
  // Input takes off again.
  Hold(kActionForward, true);
  // One frame of input is enough to leave the ground. The climb then needs several more before the
  // state becomes in flight, so both states are checked.
  Frames(c, 1);
  EXPECT_EQ(c->flightState, kTakeOff);
  Frames(c, 10);
  EXPECT_EQ(c->flightState, kInFlight);
  Hold(kActionForward, false);
}

TEST_F(CopterTest, TheCameraLeadNeverDividesByZero) {
  Copter* c = Create("captain");
  // The copter still moves at 50 while its top speed is 0, so a lead worked out as 50 / 0 would
  // fail.
  c->flyer.topSpeed = 0;
  CopterItem(c)->Speed = 50;
  // The camera target starts in the corner, with the copter at (400, 400), so a move towards it
  // makes both coordinates positive.
  MapState.CameraTarget = MapPoint{0, 0};
  uint32_t p = 0;
  CopterCameraLead(CopterItem(c), &p);
  EXPECT_GT(PointX(p), 0);  // the target moved toward the copter
  EXPECT_GT(PointY(p), 0);
}

// ---------------------------------------------------------------------------
// Player controls

TEST_F(CopterTest, KeysSetHeadingAndThrust) {
  Copter* c = Create("captain", 400, 400, 60);
  c->flightState = kInFlight;
  FlightControl& k = c->flyer.control;
  CopterGlobals.lastSteerFacing = 0;
  MouseState.pointerX = MouseState.pointerY = -1000;  // out of the view: steering keeps the facing
  CopterGlobals.lastPointer = PackPoint(-1000, -1000);
  struct Case {
    std::vector<int> held;
    int heading, thrust;
  } cases[] = {
      {{kActionForward}, 0, 1},
      {{kActionBackward}, 128, 1},
      {{kActionStrafeLeft}, 64, 1},
      {{kActionStrafeRight}, 192, 1},
      {{kActionForward, kActionStrafeLeft}, 32, 1},
      {{kActionBackward, kActionStrafeLeft}, 96, 1},
      {{}, 7, 0},
  };
  for (const Case& t : cases) {
    // Keys stay down until released, so the row before must be cleared or its directions would mix
    // with this one's.
    for (int a : {kActionForward, kActionBackward, kActionStrafeLeft, kActionStrafeRight}) Hold(a, false);
    for (int a : t.held) Hold(a, true);
    // Headings divide the circle into 256, and two keys give the heading between them: 0 and 64
    // make 32, 128 and 64 make 96. The start value 7 matches no key, so the empty row shows that
    // releasing the keys keeps the heading and drops the thrust to 0.
    k.desiredHeading = 7;
    CopterPlayerSteer(c, &k);
    EXPECT_EQ(k.desiredHeading, t.heading) << t.held.size();
    EXPECT_EQ(c->flyer.thrust, t.thrust);
  }
}

TEST_F(CopterTest, MouseSteeringFollowsThePointerBeyond50) {
  Copter* c = Create("captain", 400, 400, 60);
  c->flightState = kInFlight;
  FlightControl& k = c->flyer.control;
  // The pointer must lie inside the view to steer at all; the key test puts it outside for the
  // opposite reason.
  MapViewRect = Rect{0, 0, 640, 480};
  MouseState.pointerX = 100;
  MouseState.pointerY = 100;
  // Distances count from the body as drawn, 60 above the ground.
  MouseState.pointerWorldX = 400;
  // At an altitude of 60 the body is drawn at y 400 - 60 = 340, so the pointer is 100 north of it
  // and well beyond the 50.
  MouseState.pointerWorldY = 240;  // north
  CopterPlayerSteer(c, &k);
  EXPECT_EQ(k.desiredFacing, 0);
  // Malfunction 7 drifts the pointer's direction by 40.
  c->malfunction = 7;
  // The screen position is nudged by one so that the pointer counts as moved since the last call.
  // The direction comes from the world position, which stays the same.
  MouseState.pointerX = 101;
  CopterPlayerSteer(c, &k);
  EXPECT_EQ(k.desiredFacing, 40);
  // Within 50 of the copter the last steering facing stays.
  c->malfunction = 0;
  MouseState.pointerX = 102;
  MouseState.pointerWorldY = 320;
  // Seen from the drawn body at (400, 340) the pointer is 30 across and 20 up, about 36 away.
  // Measured from the ground point it would be 85 away and would steer, so this also checks which
  // point is used.
  MouseState.pointerWorldX = 430;
  CopterPlayerSteer(c, &k);
  EXPECT_EQ(k.desiredFacing, 40);
}

TEST_F(CopterTest, AutoCombatFiresAtItsTargetInRangeOnly) {
  // The clock starts well above 0, so a fire time of 5000 can be told from a gun that has not
  // fired.
  GameInfo.GameClockMs = 5000;
  Copter* c = Create("captain", 400, 400, 60);
  c->flightState = kInFlight;
  c->autoCombat = 1;
  Item* enemy = Make(kItemTypeTrooper, 400, 250, {-8, -8, 8, 8}, kItemMap, 1);
  enemy->Health = 10;
  c->unit.AttackTargetUid = enemy->Uid;
  auto* gun = AsWeapon(ItemFromUid(c->unit.SlotUids[kSlotMainWeapon]));
  ASSERT_NE(gun, nullptr);
  CopterAim(c);
  EXPECT_EQ(gun->lastFireTime, 5000u);  // 150 away, the gun reaches 300
  EXPECT_EQ(c->unit.AimFacing, 0);  // north
  gun->lastFireTime = 0;
  // 380 away now, beyond the gun's 300. The position is written directly, so GridItemChanged has
  // to bring the world grid up to date.
  enemy->Y = 20;
  GridItemChanged(enemy);
  CopterAim(c);
  EXPECT_EQ(gun->lastFireTime, 0u);  // out of range
  enemy->Health = 0;
  // Out of range the target was merely not shot at. Once its health is 0 the uid itself is
  // cleared, so the copter is free to take another.
  CopterAim(c);
  EXPECT_EQ(c->unit.AttackTargetUid, 0u);  // a dead target is let go
}

TEST_F(CopterTest, TheControlledCopterAimsAtWhatThePointerIsOverAndLeadsItWhenItMoves) {
  GameInfo.GameClockMs = 5000;
  Copter* c = Create("captain", 400, 400, 60);
  ASSERT_EQ(GameInfo.ControlledUnit, CopterItem(c));
  c->flightState = kInFlight;
  // The copter already has a live target to the side, so the check after the frame shows that the
  // pointer's choice replaces it.
  Item* before = Make(kItemTypeTrooper, 250, 400, {-8, -8, 8, 8}, kItemMap, 1);
  Item* pointed = Make(kItemTypeTrooper, 400, 250, {-8, -8, 8, 8}, kItemMap, 1);
  before->Health = pointed->Health = 10;
  c->unit.AttackTargetUid = before->Uid;
  PointerItemUid = pointed->Uid;
  Hold(kActionFire, true);
  Frames(c, 1);
  Hold(kActionFire, false);
  EXPECT_EQ(c->unit.AttackTargetUid, pointed->Uid);
  // Standing, it is aimed at straight; running east, ahead of it.
  c->autoCombat = 1;
  CopterAim(c);
  EXPECT_LE(std::abs(DirectionDelta(c->unit.AimFacing, 0)), 2);
  // The target now runs across the line of fire. The aim has to turn towards its course, by more
  // than 4, but stay well short of the full quarter turn of 64.
  pointed->Speed = 100;
  pointed->Facing = 64;
  CopterAim(c);
  EXPECT_GT(c->unit.AimFacing, 4);
  EXPECT_LT(c->unit.AimFacing, 64);
}

// The pointer on an object's picture: the shot goes up that picture, not at
// an enemy that happens to lie along the heading.
TEST_F(CopterTest, AClickOnAnObjectFiresAtItAndNotAtWhatLiesAhead) {
  GameInfo.GameClockMs = 5000;
  Copter* c = Create("captain", 400, 400, 60);
  c->flightState = kInFlight;
  Item* ahead = Make(kItemTypeTrooper, 400, 250, {-8, -8, 8, 8}, kItemMap, 1);  // north, on the heading
  ahead->Health = 10;
  Item* tower = Make(kItemTypeObject, 250, 400, {-16, -44, 16, 0}, kItemMap, 1);  // west
  const int32_t whole[4] = {-16, -44, 16, 0};
  // The collision box is made as large as the picture and Height matches its 44, so a click on the
  // picture is a point the object really fills. The wreck test below covers the case where the two
  // differ.
  std::memcpy(tower->Parts.collisionBox, whole, sizeof whole);
  tower->Health = tower->FullHealth = 60;
  tower->Height = 44;
  GridItemChanged(tower);
  FlightControl& k = c->flyer.control;
  k.desiredFacing = 0;
  PointerItemUid = tower->Uid;
  MouseState.pointerWorldX = 250;
  MouseState.pointerWorldY = 378;  // half way up the picture
  Hold(kActionFire, true);
  CopterPlayerFire(c, &k);
  Hold(kActionFire, false);
  PointerItemUid = 0;
  // A building does not become the attack target. The shot goes to a point instead: the clicked x
  // and y, and a height of 400 - 378 = 22 above the object's foot.
  EXPECT_EQ(c->unit.AttackTargetUid, 0u);
  EXPECT_EQ(k.aimPoint[0], 250);
  EXPECT_EQ(k.aimPoint[1], 378);
  EXPECT_EQ(k.aimPoint[2], 22);
  CopterAim(c);
  std::vector<Projectile*> shots;
  // Projectiles are items like the others, so they are picked out of the world index. One shot
  // means the nose gun alone fired.
  for (int32_t i = 0; i < WorldItemIndex.count; ++i)
    if (Projectile* p = AsProjectile(WorldItemIndex.entries[i].item)) shots.push_back(p);
  ASSERT_EQ(shots.size(), 1u);
  // The expected heading runs from the copter at (400, 400) to the point at (250, 378), hence -150
  // and -22. An error of 2 in 256 is allowed for rounding.
  EXPECT_LE(std::abs(DirectionDelta(shots[0]->heading, DirectionOfDelta(-150, -22))), 2) << "towards the tower";
  EXPECT_EQ(shots[0]->targetUid, 0u);
}

// A wreck is far lower than its picture: the pointer over the empty part
// of the picture still shows it, and the shot goes down to the wreck and
// strikes it instead of flying through the air above it.
TEST_F(CopterTest, AShotAtALowWreckFromRangeStrikesIt) {
  GameInfo.GameClockMs = 5000;
  Copter* c = Create("captain", 400, 400, 60);
  c->flightState = kInFlight;
  WeaponInfo[72].speed = 800;
  WeaponInfo[72].damage = 5;
  Item* wreck = Make(kItemTypeObject, 230, 400, {-16, -44, 16, 0}, kItemMap, 1);
  // The box reaches 16 up from the foot and the object is 10 high, while the picture is 44 tall.
  // The pointer at 372 is 28 above the foot and so over empty picture. The aim is moved to the
  // middle of the box, 400 - 8 = 392, and to half the height, 5.
  const int32_t low[4] = {-10, -16, 10, 0};
  std::memcpy(wreck->Parts.collisionBox, low, sizeof low);
  wreck->Health = wreck->FullHealth = 60;
  wreck->Height = 10;
  GridItemChanged(wreck);
  testkit::RecordDamage(true);
  PointerItemUid = wreck->Uid;
  MouseState.pointerWorldX = 230;
  MouseState.pointerWorldY = 372;  // where a tower's top would be
  Hold(kActionFire, true);
  CopterPlayerFire(c, &c->flyer.control);
  Hold(kActionFire, false);
  PointerItemUid = 0;
  EXPECT_EQ(c->flyer.control.aimPoint[1], 392) << "the middle of the wreck below the pointer";
  EXPECT_EQ(c->flyer.control.aimPoint[2], 5) << "half way up the wreck, not the picture";
  CopterAim(c);
  // Twelve steps of 33 ms are close to 400 ms, in which a shot at speed 800 can cover the 170 to
  // the wreck.
  for (int frame = 0; frame < 12; ++frame) testkit::CombatStep(33);
  int hits = 0;
  // Matching the amount as well as the item counts the bullet's own 5 and leaves out damage from
  // other causes.
  for (const testkit::DamageCall& d : testkit::DamageDealt()) hits += d.item == wreck && d.amount == 5;
  testkit::RecordDamage(false);
  EXPECT_EQ(hits, 1) << "the bullet strikes";
}

// Each rocket fired is one fewer and the last one leaves its slot; the nose
// gun's unlimited count never changes.
TEST_F(CopterTest, RocketsRunOutAndLeaveTheirSlot) {
  GameInfo.GameClockMs = 5000;
  Copter* c = Create("captain", 400, 400, 60);
  c->flightState = kInFlight;
  WeaponInfo[77].range = 300;
  WeaponInfo[77].reload = 1000;
  Item* rockets = Weapon(77, 2);
  ASSERT_NE(rockets, nullptr);
  c->unit.SlotUids[3] = rockets->Uid;
  c->unit.SelectedSlot = 3;
  FlightControl& k = c->flyer.control;
  auto fire = [&](Item* weapon) {
    // Each shot comes 2000 after the last, past the reload of 1000, so a refusal could not be
    // blamed on reloading.
    GameInfo.GameClockMs += 2000;
    // The request and the aim are set before each shot instead of relying on what the shot before
    // left there.
    k.fireRequest = 1;
    k.aimPoint[0] = 400;
    k.aimPoint[1] = 250;
    k.aimPoint[2] = 1;
    k.aimTargetUid = 0;
    return CopterFireWeapon(c, weapon->Uid);
  };
  ASSERT_EQ(fire(rockets), 1);
  EXPECT_EQ(WeaponItemCount(rockets), 1);
  EXPECT_EQ(c->unit.SlotUids[3], rockets->Uid);
  ASSERT_EQ(fire(rockets), 1);
  EXPECT_EQ(WeaponItemCount(rockets), 0);
  EXPECT_EQ(c->unit.SlotUids[3], 0u) << "the empty rack leaves its slot";
  // With the rack gone the selection falls back to slot 0, the main weapon, and does not stay on
  // an empty slot. The item is flagged as gone but can still be read here.
  EXPECT_EQ(c->unit.SelectedSlot, 0);
  EXPECT_TRUE(rockets->State & kStateGone);
  Item* gun = ItemFromUid(c->unit.SlotUids[kSlotMainWeapon]);
  ASSERT_NE(gun, nullptr);
  // A count of -1 stands for unlimited, so firing must not subtract from it.
  ASSERT_EQ(WeaponItemCount(gun), -1);
  for (int shot = 0; shot < 3; ++shot) fire(gun);
  EXPECT_EQ(WeaponItemCount(gun), -1);
}

// Landed, the nose gun's shots at the ground burst at its muzzle: the bursts
// hurt an enemy standing there but never the copter that fired them.
TEST_F(CopterTest, ALandedCoptersOwnShotsNeverHitIt) {
  GameInfo.GameClockMs = 5000;
  Copter* c = Create("captain", 400, 400, 0);
  ASSERT_EQ(c->flightState, kLanded);
  WeaponInfo[72].speed = 800;
  WeaponInfo[72].damage = 5;
  WeaponInfo[72].explosionDamage = 4;
  // Just 4 across and 10 north of the copter, close enough that the same bursts reach both. Damage
  // to the enemy proves that the copter was within reach and was left out on purpose.
  Item* enemy = Make(kItemTypeTrooper, 404, 390, {-8, -8, 8, 8}, kItemMap, 1);
  enemy->Health = enemy->FullHealth = 100;
  testkit::RecordDamage(true);
  FlightControl& k = c->flyer.control;
  for (int shot = 0; shot < 5; ++shot) {
    k.fireRequest = 1;
    k.aimPoint[0] = 400;
    k.aimPoint[1] = 300;
    k.aimPoint[2] = 0;
    // Without a target the shot goes to the ground point set above. A target taken up by an
    // earlier round would draw the fire to the enemy instead.
    c->unit.AttackTargetUid = 0;
    CopterAim(c);
    for (int frame = 0; frame < 6; ++frame) testkit::CombatStep(33);
  }
  int onCopter = 0, onEnemy = 0;
  for (const testkit::DamageCall& d : testkit::DamageDealt()) {
    onCopter += d.item == CopterItem(c);
    onEnemy += d.item == enemy;
  }
  testkit::RecordDamage(false);
  EXPECT_GT(onEnemy, 0) << "the bursts are where the copter stands";
  EXPECT_EQ(onCopter, 0);
}

// While a script's cut shows another place the player's fire is held; it
// fires again once the view is back on the copter.
TEST_F(CopterTest, FireIsHeldWhileTheViewIsCutAway) {
  GameInfo.GameClockMs = 5000;
  Copter* c = Create("captain", 400, 400, 60);
  c->flightState = kInFlight;
  Item* elsewhere = Make(kItemTypeTrooper, 900, 900, {-8, -8, 8, 8}, kItemMap, 0);
  MouseState.pointerWorldX = 880;
  MouseState.pointerWorldY = 900;
  // The held case comes first. The request is not cleared between the rounds, so in the other
  // order one left from the first round could be mistaken for a new one.
  for (Item* focus : {elsewhere, CopterItem(c)}) {
    GameInfo.CameraFocusItem = focus;
    Hold(kActionFire, true);
    CopterPlayerFire(c, &c->flyer.control);
    Hold(kActionFire, false);
    EXPECT_EQ(c->flyer.control.fireRequest != 0, focus == CopterItem(c));
  }
}

TEST_F(CopterTest, ARadarMissileAimedAtNothingTakesTheRadarsLockInRange) {
  GameInfo.GameClockMs = 5000;
  Copter* c = Create("captain", 400, 400, 60);
  c->flightState = kInFlight;
  WeaponInfo[80].range = 300;
  Item* missile = Weapon(80, 4);
  ASSERT_NE(missile, nullptr);
  c->unit.SlotUids[3] = missile->Uid;
  c->unit.SelectedSlot = 3;
  Item* locked = Make(kItemTypeTrooper, 600, 600, {-8, -8, 8, 8}, kItemMap, 1);
  locked->Health = 10;
  struct Case {
    int x, y, health;
    bool taken;
  } cases[] = {{600, 500, 10, true}, {750, 750, 10, false}, {600, 500, 0, false}};
  for (const Case& t : cases) {
    // From (400, 400) the three places are about 224 away, about 495 away and 224 again with the
    // target dead. Only the first is both within the missile's 300 and alive.
    ItemSetPosition(locked, PackPoint(t.x, t.y));
    locked->Health = t.health;
    RadarTargetUid = locked->Uid;
    // Cleared for each row, or the lock taken in the first row would pass for one taken now.
    c->unit.AttackTargetUid = 0;
    Hold(kActionFire, true);
    CopterPlayerFire(c, &c->flyer.control);
    Hold(kActionFire, false);
    EXPECT_EQ(c->unit.AttackTargetUid == locked->Uid, t.taken) << t.x << "," << t.health;
  }
  RadarTargetUid = 0;
}

TEST_F(CopterTest, TheControlledCoptersSearchShowsTheEnemiesAroundIt) {
  GameInfo.GameClockMs = 5000;
  Copter* c = Create("captain", 400, 400, 60);
  c->flightState = kInFlight;
  Item* enemy = Make(kItemTypeTrooper, 500, 450, {-8, -8, 8, 8}, kItemMap, 1);
  enemy->Health = 10;
  TroopStatsRow& row = TroopStats[TroopStatsRowIndex(c->unit.StatsType, c->unit.StatsDifficulty, c->unit.StatsGrade)];
  // The row belongs to a table shared by units of the same kind, so it is copied and put back as
  // soon as the frame is done. The enemy stands about 112 away, inside the 300 set here.
  const TroopStatsRow saved = row;
  row.range = 300;
  Frames(c, 1);
  row = saved;
  EXPECT_GT(enemy->RevealEnd, GameInfo.GameClockMs);
}

TEST_F(CopterTest, TheSlowGameHalvesTheTopSpeed) {
  for (int slow : {0, 1}) {
    // Far enough south that four seconds north keep it short of the edge.
    Copter* c = Create("captain", 400, 900, 60);
    c->flightState = kInFlight;
    SlowGameMode = slow;
    Hold(kActionForward, true);
    // Gaining 10 a frame, the copter reaches 200 after 20 frames, so 40 leave time to spare. That
    // takes about 200 of ground while speeding up and 400 after it, from y 900 to about 300.
    Frames(c, 40);
    Hold(kActionForward, false);
    SlowGameMode = 0;
    EXPECT_EQ(CopterItem(c)->Speed, slow ? c->flyer.topSpeed / 2 : c->flyer.topSpeed);
    Forget(c);
    CopterFree(c, 1);
  }
}

TEST_F(CopterTest, SideGunsIgnoreHiddenTargetsAndUnmountedWeaponsFireFromTheCentre) {
  GameInfo.GameClockMs = 5000;
  Copter* c = Create("captain", 400, 400, 60);
  c->flightState = kInFlight;
  Item* rider = Make(kItemTypeTrooper, 0, 0, {-8, -8, 8, 8});
  c->unit.SlotUids[7] = rider->Uid;
  WeaponInfo[76].range = 300;
  Item* gun = testkit::MakeWeapon(76, -1, 0, 0, 0, kItemUndeployed);
  ASSERT_NE(gun, nullptr);
  c->unit.SlotUids[kSlotLeftGun] = gun->Uid;
  // With an empty slot selected the main weapon stays silent, so a fire time on the side gun can
  // only come from its own search for targets.
  c->unit.SelectedSlot = 3;  // nothing there: only the side gun may fire
  Item* enemy = Make(kItemTypeTrooper, 250, 400, {-8, -8, 8, 8}, kItemMap, 1);  // to the left (west)
  enemy->Health = 10;
  // Nothing but the script name differs between the two CopterAim calls, so the name alone hides
  // the enemy from the side gun.
  SetItemScriptName(enemy, "___decoy");
  CopterAim(c);
  EXPECT_EQ(AsWeapon(gun)->lastFireTime, 0u);
  SetItemScriptName(enemy, "sniper");
  CopterAim(c);
  EXPECT_EQ(AsWeapon(gun)->lastFireTime, 5000u);
  // No mount for weapon 77 on the scout: the shot leaves the centre.
  EXPECT_EQ(CopterMuzzlePos(c, 77), PackPoint(400, 400));
}

// ---------------------------------------------------------------------------
// Cargo slots and the winch

TEST_F(CopterTest, BoardingNeverUsesTheGunSlotsAndStopsWhenFull) {
  Copter* c = Create("captain", 400, 400, 0, 0, kCopterAttack);  // 16 slots
  c->flightState = kLanded;
  std::vector<Item*> troopers;
  int boarded = 0;
  // 14 troopers try to board. CopterBoardUnit returns 1 or 0, so the sum is the number taken and
  // the last three must get 0.
  for (int i = 0; i < 14; ++i) {
    Item* t = Make(kItemTypeTrooper, 380, 380, {-8, -8, 8, 8});
    t->Health = 10;
    t->FullHealth = 10;
    boarded += CopterBoardUnit(t, c);
  }
  EXPECT_EQ(boarded, 11);  // slots 1..11; 0 and 12..15 are the guns, beacon and chaff
  EXPECT_NE(c->unit.SlotUids[kSlotMainWeapon], 0u);
  EXPECT_NE(c->unit.SlotUids[kSlotChaff], 0u);
  // The right gun's slot is empty and the copter is full all the same: free gun slots do not count
  // as room.
  EXPECT_EQ(c->unit.SlotUids[kSlotRightGun], 0u);
  for (int s = 1; s < 12; ++s) {
    Unit* u = UnitFromUid(c->unit.SlotUids[s]);
    ASSERT_NE(u, nullptr) << s;
    // The passenger also remembers its copter by uid, so the link has to hold in both directions.
    EXPECT_EQ(u->KindWord356, CopterItem(c)->Uid);
  }
}

TEST_F(CopterTest, PickUpsMergeCountsAndFullSlotsAreRefused) {
  Copter* c = Create("captain");
  WeaponInfo[30].maxCarried = 10;
  Item* a = Weapon(30, 4);
  CopterAddToSlots(c, a, 4);
  const int slot = 1;
  ASSERT_EQ(c->unit.SlotUids[slot], a->Uid);
  Item* b = Weapon(30, 3);
  EXPECT_EQ(CopterCanPickUp(CopterItem(c), b), 1);
  // The slot takes over the count, 4 + 3 = 7, and the second item is used up instead of taking a
  // slot of its own.
  CopterAddToSlots(c, b, 3);
  EXPECT_EQ(WeaponItemCount(a), 7);
  EXPECT_TRUE(b->State & kStateGone);
  // At the limit of 10 another item of this type is refused even though other slots are still
  // free. The limit counts for the type, not for the slot.
  WeaponSetCount(a, 10);
  EXPECT_EQ(CopterCanPickUp(CopterItem(c), Weapon(30, 1)), 0);  // the slot of its type is full
  // Fill every cargo slot: the next one has no room.
  for (int s = 2; s < 8; ++s) CopterAddToSlots(c, Weapon(40 + s, 1), 1);
  Item* extra = Weapon(60, 1);
  EXPECT_EQ(CopterCanPickUp(CopterItem(c), extra), 0);
  // The call is made although the check has just said no. The item is not stored and the player is
  // told why.
  CopterAddToSlots(c, extra, 1);
  ASSERT_FALSE(DashMessagesShown().empty());
  EXPECT_EQ(DashMessagesShown().back().text, "Copter slots are full");
}

TEST_F(CopterTest, ACopterWithMoreThanTwelveSlotsNeverLosesAPickUp) {
  Copter* c = Create("captain");
  // The scout is given 16 slots by hand. Slots 12 to 15 are kept for the guns, the beacon and the
  // chaff, so once 1 to 11 are filled there is no room, although slotCount alone would suggest it.
  c->slotCount = 16;
  for (int s = 1; s < 12; ++s) CopterAddToSlots(c, Weapon(40 + s, 1), 1);
  Item* extra = Weapon(60, 1);
  EXPECT_EQ(CopterCanPickUp(CopterItem(c), extra), 0);
  CopterPickUpItem(c, extra);
  EXPECT_EQ(extra->Flags & kItemUndeployed, 0u);  // still on the map
  for (uint32_t uid : c->unit.SlotUids) EXPECT_NE(uid, extra->Uid);
}

// Whether the item is linked into the world grid at its place.
static bool InWorldGrid(const Item* item) {
  // A box reaching one unit around the item is asked for. Other items may lie at the same place,
  // so the chain is searched for this very pointer.
  for (Item* i = GridQueryRectAll({item->X - 1, item->Y - 1, item->X + 1, item->Y + 1}, &MapWorldGrid); i;
       i = i->QueryNext)
    if (i == item) return true;
  return false;
}

TEST_F(CopterTest, TheWinchLeavesAPowerUpAFullCopterCannotStore) {
  GameInfo.EventSystemOn = 1;
  GameInfo.MenuState = 44;
  EventBusReset();
  std::vector<int32_t> raised;
  // The listener is called through a plain function pointer, so the lambda captures nothing and
  // gets the vector back as its last argument. The vector is local, which is why the event bus is
  // reset before the test ends.
  auto record = [](int32_t type, int32_t, uint32_t, int32_t, int32_t, uint32_t, int32_t, void* out) {
    static_cast<std::vector<int32_t>*>(out)->push_back(type);
  };
  for (int type : {kEventItemPickedup, kEventItemDropped}) EventAddListener(type, -1, 0, record, &raised, 0, 0);
  for (const int type : {kCopterAttack, kCopterScout}) {  // 16 slots with gun slots free; 8 slots
    SCOPED_TRACE(type);
    Copter* c = Create("captain", 400, 400, 100, 0, type);
    c->flightState = kInFlight;
    c->flyer.control.targetAltitude = 100;
    // Fills the cargo slots and stops before the guns: 1 to 7 on the scout, and on the attack type
    // up to the left gun's slot.
    for (int s = 1; s < std::min(c->slotCount, kSlotLeftGun); ++s) CopterAddToSlots(c, Weapon(40 + s, 1), 1);
    ASSERT_EQ(c->unit.SlotUids[kSlotRightGun], 0u);
    DashMessagesShown().clear();
    raised.clear();
    Item* extra = Weapon(60, 1, 400, 400);
    ItemSetAltitude(extra, 4);  // bobbing just above the ground: in the hook's reach
    GridItemChanged(extra);
    ScriptWinchLower(c, 0);
    // The hook stays down for 60 updates with the item in reach. It must not take it even for a
    // moment, hence the check inside the loop.
    for (int i = 0; i < 60; ++i) {
      CopterWinchUpdate(c);
      EXPECT_EQ(c->carriedUid, 0u) << "hooked in frame " << i;
    }
    EXPECT_EQ(extra->Altitude, 4);
    EXPECT_TRUE(InWorldGrid(extra));
    EXPECT_TRUE(DashMessagesShown().empty());

    // One hooked all the same (a request granted as the slots filled) comes
    // back down where it was, and no event says it was picked up.
    CopterWinchGrab(c, extra);
    ASSERT_FALSE(InWorldGrid(extra));
    for (int i = 0; i < 60 && !InWorldGrid(extra); ++i) CopterWinchUpdate(c);
    EXPECT_TRUE(InWorldGrid(extra));
    EXPECT_EQ(extra->State & (kStateCarried | kStateKind80), 0u);
    EXPECT_EQ(extra->Flags & kItemUndeployed, 0u);
    EXPECT_EQ(extra->Altitude, 0);
    EXPECT_EQ(PackPoint(extra->X, extra->Y), PackPoint(400, 400));
    // Exactly one event is expected. A pick-up followed by a drop would tell a script that the
    // item had been aboard.
    EXPECT_EQ(raised, std::vector<int32_t>{kEventItemDropped});
    for (uint32_t uid : c->unit.SlotUids) EXPECT_NE(uid, extra->Uid);
    // The copter is freed inside the loop so that its hook and its claim as the army's copter do
    // not reach into the next round.
    CopterFree(c, 1);
    Forget(c);
  }
  EventBusReset();
}

TEST_F(CopterTest, UpgradesClimbToTheLastGunAndArmourNeedsDamage) {
  Copter* c = Create("captain");
  // The same item type 102 is used each time. What the gun becomes depends on the gun now mounted:
  // 72 becomes 102, then 113, then 114. From the last one there is no step left, so the item is
  // refused.
  for (int want : {102, 113, 114}) {
    Item* up = Weapon(102, 1);
    ASSERT_EQ(CopterCanPickUp(CopterItem(c), up), 1);
    CopterAddToSlots(c, up, 1);
    EXPECT_EQ(WeaponItemType(ItemFromUid(c->unit.SlotUids[0])), want);
  }
  EXPECT_EQ(CopterCanPickUp(CopterItem(c), Weapon(102, 1)), 0);

  // The value works as a percentage of the definition's health: half of 200 is 100, so 50 becomes
  // 150.
  WeaponInfo[73].damage = 50;  // heals half the definition's health
  Item* armour = Weapon(73, 1);
  EXPECT_EQ(CopterCanPickUp(CopterItem(c), armour), 0);  // at full health
  CopterItem(c)->Health = 50;
  ASSERT_EQ(CopterCanPickUp(CopterItem(c), armour), 1);
  CopterAddToSlots(c, armour, 1);
  EXPECT_EQ(CopterItem(c)->Health, 150);
  EXPECT_EQ(c->malfunction, -1);  // not full: no new malfunction until repaired
}

TEST_F(CopterTest, DroppedWeaponsWaitFiveSecondsAndTroopersOnlyLeaveLanded) {
  Copter* c = Create("captain");
  Item* w = Weapon(30, 2);
  CopterAddToSlots(c, w, 2);
  GameInfo.GameClockMs = 1000;
  EXPECT_EQ(CopterDropItem(c, 1), 1);
  EXPECT_EQ(c->unit.SlotUids[1], 0u);
  // The waiting time runs from the drop: 1000 + 5000 = 6000. The clock still stands at 1000 when
  // the copter tries to take it back.
  EXPECT_EQ(WeaponPickupTime(w), 6000u);
  CopterPickUpItem(c, w);
  EXPECT_EQ(c->unit.SlotUids[1], 0u);  // too early
  EXPECT_EQ(CopterDropItem(c, 0), 0);  // the main weapon never drops
  Item* t = Make(kItemTypeTrooper, 380, 380, {-8, -8, 8, 8});
  t->Health = 5;
  ASSERT_EQ(CopterBoardUnit(t, c), 1);
  int slot = 0;
  // Boarding picks the slot itself, so the test looks it up instead of assuming one.
  for (int s = 1; s < 8; ++s)
    if (c->unit.SlotUids[s] == t->Uid) slot = s;
  ASSERT_NE(slot, 0);
  c->flightState = kInFlight;
  // Unlike the weapon, which may fall, a trooper is refused while the copter flies. Only the state
  // is changed before the next call, and then the same slot is emptied.
  EXPECT_EQ(CopterDropItem(c, slot), 0);
  c->flightState = kLanded;
  EXPECT_EQ(CopterDropItem(c, slot), 1);
  EXPECT_EQ(AsUnit(t)->AiMode, kAiDefend);
}

TEST_F(CopterTest, CargoCompactsWeaponsLowAndPassengersHigh) {
  Copter* c = Create("captain");
  Item* t = Make(kItemTypeTrooper, 380, 380, {-8, -8, 8, 8});
  Item* w1 = Weapon(41, 1);
  Item* w2 = Weapon(42, 1);
  c->unit.SlotUids[1] = t->Uid;
  c->unit.SlotUids[3] = w1->Uid;
  c->unit.SlotUids[5] = w2->Uid;
  CompactCopterCargo(c);
  // Weapons close up from slot 1 and passengers from the last slot, 7 on the scout. The weapons do
  // not keep their order: the one from slot 5 ends in front of the one from slot 3.
  EXPECT_EQ(c->unit.SlotUids[1], w2->Uid);
  EXPECT_EQ(c->unit.SlotUids[2], w1->Uid);
  EXPECT_EQ(c->unit.SlotUids[7], t->Uid);
  for (int s : {3, 4, 5, 6}) EXPECT_EQ(c->unit.SlotUids[s], 0u) << s;
}

TEST_F(CopterTest, TheWinchRetractsOverAnEmptyFieldUnlessTheScriptLowersIt) {
  Copter* c = Create("captain", 400, 400, 100);
  c->flightState = kInFlight;
  c->flyer.control.targetAltitude = 100;
  c->hookAltitude = 100;
  WinchLower(0);
  EXPECT_EQ(c->winchState, kExtending);
  // The player's lowering lasts only while there is something to hook. With nothing below, the
  // very next update turns the winch round.
  CopterWinchUpdate(c);
  EXPECT_EQ(c->winchState, kRetracting);
  for (int i = 0; i < 20; ++i) CopterWinchUpdate(c);
  EXPECT_EQ(c->winchState, kRetracted);

  // A lowering asked for by a script does not look for a load, so the hook goes on down and stays
  // there until it is raised.
  ScriptWinchLower(c, 0);
  for (int i = 0; i < 20; ++i) CopterWinchUpdate(c);
  EXPECT_EQ(c->winchState, kExtended);
  EXPECT_EQ(c->hookAltitude, 2);  // the floor
  WinchRaise(0);
  EXPECT_EQ(c->winchState, kRetracting);
}

TEST_F(CopterTest, AHookedCrateIsCarriedAndSetDown) {
  Copter* c = Create("captain", 400, 400, 100);
  c->flightState = kInFlight;
  Item* crate = Make(kItemTypeWinchable, 400, 400, {-8, -8, 8, 8});
  crate->Health = 10;
  crate->Height = 16;
  GridItemChanged(crate);
  // Hooks the crate directly, skipping the search, so the test covers the carrying and the setting
  // down alone.
  CopterWinchGrab(c, crate);
  EXPECT_EQ(c->carriedUid, crate->Uid);
  EXPECT_TRUE(crate->State & kStateCarried);
  for (int i = 0; i < 20; ++i) CopterWinchUpdate(c);
  EXPECT_EQ(c->winchState, kCarrying);
  // The load hangs below the copter by its own height and 20 of rope: 100 - 16 - 20 = 64.
  EXPECT_EQ(crate->Altitude, 100 - 16 - 20);
  // With a load on the hook, lowering means setting it down. On the ground the crate is let go,
  // its carried flag is cleared and the empty hook goes back up by itself.
  WinchLower(0);
  for (int i = 0; i < 20 && c->carriedUid; ++i) CopterWinchUpdate(c);
  EXPECT_EQ(c->carriedUid, 0u);
  EXPECT_FALSE(crate->State & kStateCarried);
  EXPECT_EQ(crate->Altitude, 0);
  EXPECT_EQ(c->winchState, kRetracting);
}

// The log as the winch finds it: its body and shadow sets with the resting
// and the lifted look, each drawn differently.
// A hook lowered for a crate beside a building comes up without the
// building's piece under it, asked for or not; a world object made to be
// winched is taken.
TEST_F(CopterTest, TheWinchNeverLiftsAPieceOfABuilding) {
  const struct {
    const char* what;
    uint32_t flags;
    bool asked;  // the winch lowered by the player ("u")
    bool taken;
  } cases[] = {
      {"a building's piece, lowered for the crate", kItemMap, false, false},
      {"a building's piece, lowered by the player", kItemMap, true, false},
      {"a winchable object", kItemMap | kItemWinchableFlag, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Item* piece = Make(kItemTypeObject, 400, 400, {-20, -20, 20, 20}, k.flags);
    // Makes the collision box -20, -20, 20, 20, the same as the box given to Make, so the piece
    // really lies under the hook.
    for (int i = 0; i < 4; ++i) piece->Parts.collisionBox[i] = i < 2 ? -20 : 20;
    piece->Health = piece->FullHealth = 150;
    Item* crate = Weapon(4, 1, 460, 420);  // in the winch's reach, not under the hook
    Copter* c = Create("captain", 400, 400, 100);
    c->flightState = kInFlight;
    c->flyer.control.targetAltitude = 100;
    if (k.asked) WinchLower(0);
    // A load may be hooked and released again within the 60 updates, so the last uid seen is kept.
    // The state at the end alone could hide it.
    uint32_t hooked = 0;
    for (int i = 0; i < 60; ++i) {
      CopterWinchUpdate(c);
      if (c->carriedUid) hooked = c->carriedUid;
    }
    EXPECT_EQ(hooked == piece->Uid, k.taken);
    CopterFree(c, 1);
    Forget(c);
    // Both items leave the map before the next case, where they would otherwise lie at the same
    // places and be hooked instead of the new ones.
    ItemUndeploy(crate);
    ItemUndeploy(piece);
  }
}

TEST_F(CopterTest, TheWinchedLogTakesItsLiftedLookAndItsRestingLookWhenSetDown) {
  // The body and its shadow each get a picture for the resting command and a smaller one for the
  // lifted command. The different sizes make sure the two looks cannot be the same image.
  for (const char* name : {"log.ani", "log_sha.ani"}) {
    testkit::AniFile f;
    f.frames.push_back(testkit::AniBlock(48, 16, 20));
    f.frames.push_back(testkit::AniBlock(40, 12, 21));
    f.commands.push_back(testkit::AniSequence(kWinchableRestCommand, 0, 1, 1, 100, 0, false));
    f.commands.push_back(testkit::AniSequence(kWinchableLiftedCommand, 0, 1, 1, 100, 1, false));
    root.Put(std::string("data/ani/") + name, testkit::WriteAni(f));
  }
  ASSERT_EQ(WinchableTypeLoad(0), 1);
  // The test owns this memory and zeroes it, since WinchableCreate fills in a record that already
  // exists.
  auto* log = static_cast<Winchable*>(std::calloc(1, sizeof(Winchable)));
  ASSERT_EQ(WinchableCreate(log, 0, "log", 400, 400, 0, 4, 0, 0, 0, 0), 1);
  DisplayElement* body = ItemElement(&log->item);
  DisplayElement* shadow = ItemElement2(&log->item);
  // Body and shadow have to change together, so both must run the command and both must have a
  // picture.
  auto looks = [&](int command) {
    return body->command == command && shadow->command == command && body->image && shadow->image;
  };
  EXPECT_TRUE(looks(kWinchableRestCommand));
  // Drawn where it lies, so the hook finds it there.
  EXPECT_EQ(PackPoint(body->imageRect.left + body->image->hotX, body->imageRect.top + body->image->hotY),
            PackPoint(400, 400));
  const Sprite* resting = body->image;

  // Over the log the winch lowers by itself, hooks it and carries it.
  Copter* c = Create("captain", 400, 400, 100);
  c->flightState = kInFlight;
  c->flyer.control.targetAltitude = 100;
  // Nothing asks for the winch here; the log below is reason enough. The limit of 40 updates ends
  // the loop if it never gets as far as carrying.
  for (int i = 0; i < 40 && c->winchState != kCarrying; ++i) CopterWinchUpdate(c);
  ASSERT_EQ(c->carriedUid, log->item.Uid);
  EXPECT_EQ(c->winchState, kCarrying);
  EXPECT_TRUE(looks(kWinchableLiftedCommand));
  EXPECT_NE(body->image, resting);

  // Set down, it rests again.
  WinchLower(0);
  for (int i = 0; i < 40 && c->carriedUid; ++i) CopterWinchUpdate(c);
  EXPECT_EQ(c->carriedUid, 0u);
  EXPECT_EQ(log->item.Altitude, 0);
  EXPECT_TRUE(looks(kWinchableRestCommand));
  EXPECT_EQ(body->image, resting);

  // The order matters: the log gives up what it holds, then leaves the world index, and then the
  // memory goes. Freed earlier, it would leave the index pointing at released memory.
  WinchableFree(log);
  ItemIndexRemove(&log->item);
  std::free(log);
  WinchableTypesFree();
}

TEST_F(CopterTest, ADroppedLoadComesDownUnderTheCopter) {
  Copter* c = Create("captain", 400, 400, 120);
  c->flightState = kInFlight;
  Item* w = Weapon(30, 2);
  CopterAddToSlots(c, w, 2);
  ASSERT_EQ(CopterDropItem(c, 1), 1);
  EXPECT_EQ(PackPoint(w->X, w->Y), PackPoint(400, 400));  // straight down, not beside
  // The load starts at the copter's own height and already moves down at 20, so it falls from
  // there and does not appear on the ground.
  EXPECT_EQ(w->Altitude, 120);
  EXPECT_EQ(w->VerticalSpeed, -20);

  Item* t = Make(kItemTypeTrooper, 380, 380, {-8, -8, 8, 8});
  t->Health = 5;
  c->flightState = kLanded;
  ASSERT_EQ(CopterBoardUnit(t, c), 1);
  // Set by hand so that the drop has something to clear. The copter counts as landed but its
  // altitude is still 120, and a trooper that kept the flag would not be treated as falling.
  AsUnit(t)->OnGround = 1;
  int slot = 0;
  for (int s = 1; s < 8; ++s)
    if (c->unit.SlotUids[s] == t->Uid) slot = s;
  ASSERT_EQ(CopterDropItem(c, slot), 1);
  EXPECT_EQ(t->Altitude, CopterItem(c)->Altitude);
  EXPECT_EQ(AsUnit(t)->OnGround, 0);
}

TEST_F(CopterTest, TheRopeShowsAndStepsWhileTheWinchMoves) {
  testkit::AniFile rope;
  // The four frames are 8, 16, 24 and 32 high, so each stage of the rope has a picture of its own.
  for (int f = 0; f < 4; ++f) rope.frames.push_back(testkit::AniBlock(2, 8 + 8 * f, 20));
  rope.commands.push_back(testkit::AniSequence(500, 500, 4, 1, 50, 0, false));
  // The files must be there before the copter is made, because its rope animation is already
  // expected to be loaded right after that.
  root.Put("data/ani/winch.ani", testkit::WriteAni(rope));
  root.Put("data/ani/winch_sha.ani", testkit::WriteAni(rope));
  Copter* c = Create("captain", 400, 400, 100);
  c->flightState = kInFlight;
  c->flyer.control.targetAltitude = 100;
  DisplayElement& e = c->ropeElement;
  ASSERT_TRUE(AnimIsLoaded(&c->ropeAnim)) << AnimLoadError();
  Frames(c, 1);
  EXPECT_FALSE(DisplayElementIsShown(&e));
  ScriptWinchLower(c, 0);
  Frames(c, 1);
  ASSERT_TRUE(DisplayElementIsShown(&e));
  EXPECT_EQ(e.command, 500);
  EXPECT_EQ(e.frameIndex, 3);  // starts rolled up
  EXPECT_TRUE(DisplayElementIsShown(&c->ropeShadowElement));
  EXPECT_GT(e.linkCount, 0);   // in the display grid, so it is drawn
  // From frame 3 the rope steps by one a frame, so three more frames bring it to 0. Raising the
  // winch runs the same sequence the other way.
  Frames(c, 3);
  EXPECT_EQ(e.frameIndex, 0);  // paid out
  WinchRaise(0);
  Frames(c, 2);
  EXPECT_GT(e.frameIndex, 0);  // winding in
  // Once the hook is home, one more frame lets the drawing catch up and hide the rope.
  for (int i = 0; i < 40 && c->winchState != kRetracted; ++i) Frames(c, 1);
  Frames(c, 1);
  EXPECT_FALSE(DisplayElementIsShown(&e));
}

// ---------------------------------------------------------------------------
// Autopilot

TEST_F(CopterTest, TheAutopilotFliesToItsDestinationAndTakesOff) {
  Copter* c = Create("raider", 400, 400, 0);
  ASSERT_EQ(c->flightState, kLanded);
  c->unit.Destination = PackPoint(400, 100);
  // CopterAiFly only decides: it sets the goal, the thrust, the heading and the take-off. It does
  // not move the copter, which is still at (400, 400) for the second call.
  CopterAiFly(c, &c->flyer.control);
  EXPECT_EQ(c->unit.MoveGoal, PackPoint(400, 100));
  EXPECT_EQ(c->flyer.thrust, 1);
  EXPECT_EQ(c->flyer.control.desiredHeading, 0);  // north
  EXPECT_EQ(c->flightState, kTakeOff);
  // About 7 away, which counts as there. The goal is cleared and the thrust goes off, so the
  // copter does not circle a point it can't hit exactly.
  c->unit.Destination = PackPoint(405, 395);  // arrived
  CopterAiFly(c, &c->flyer.control);
  EXPECT_EQ(c->unit.MoveGoal, 0u);
  EXPECT_EQ(c->flyer.thrust, 0);
}

TEST_F(CopterTest, TheAutopilotHuntsWhatItsSearchSeesNotJustWhatItsGunReaches) {
  GameInfo.GameClockMs = 5000;
  Copter* c = Create("raider", 400, 400, 60, 0);
  ASSERT_EQ(c->unit.AiControlled, 1u);
  c->flightState = kInFlight;
  c->unit.AiMode = kAiAttack;
  TroopStatsRow& row = TroopStats[TroopStatsRowIndex(c->unit.StatsType, c->unit.StatsDifficulty, c->unit.StatsGrade)];
  const TroopStatsRow saved = row;
  row.range = 500;
  // 128 is half a circle to either side, so the search sees all round and the copter's first
  // facing plays no part.
  row.facingTolerance = 128;
  // Seen at 400, beyond the gun's 300: still the prey, and flown at.
  Item* enemy = Make(kItemTypeTrooper, 800, 400, {-8, -8, 8, 8}, kItemMap, 1);
  enemy->Health = 10;
  Frames(c, 10);
  // The shared row is put back before the checks.
  row = saved;
  EXPECT_EQ(c->unit.AttackTargetUid, enemy->Uid);
  EXPECT_EQ(c->unit.OrderTargetUid, enemy->Uid);
  // Choosing the enemy is not enough: the copter must also have moved towards it, east from x 400.
  EXPECT_GT(CopterItem(c)->X, 410);
}

TEST_F(CopterTest, WingmenHoldBesideThePlayerAndDoNothingWithoutOne) {
  Copter* wing = Create("wing", 300, 300, 100);
  wing->wingmanIndex = 1;
  // A wingman's time runs out at this clock value, so it is set far ahead to keep the copter in
  // service during the test.
  CopterItem(wing)->Timer = 30000;
  const uint32_t before = wing->unit.Destination;
  CopterAiFly(wing, &wing->flyer.control);  // no player copter yet
  EXPECT_EQ(wing->unit.Destination, before);
  Copter* p = Create("captain", 500, 500, 100);
  CopterItem(p)->Facing = 0;
  CopterItem(p)->Speed = 80;
  CopterAiFly(wing, &wing->flyer.control);
  // The wingman copies the leader's speed of 80 to stay level with it, and its destination is a
  // place beside the leader, not the leader's own.
  EXPECT_EQ(wing->flyer.control.desiredSpeed, 80);
  EXPECT_EQ(wing->unit.AiMode, kAiDefend);
  EXPECT_LT(PointX(wing->unit.Destination), 500);  // to the player's left
}

// Copters a weapon calls in: the wingmen beside the leader, kept inside the
// map, and the air-attack copter sent towards the map's middle.
TEST_F(CopterTest, WingmenAndTheAirAttackCopterAreCalledIn) {
  // Finds copters in the world index that the fixture does not know yet and adds them to its list.
  // They are then freed in TearDown, and the next call reports only those made since.
  auto newcomers = [this] {
    std::vector<Copter*> out;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
      Item* item = WorldItemIndex.entries[i].item;
      if (IsCopter(item) && std::find(copters_.begin(), copters_.end(), AsCopter(item)) == copters_.end())
        out.push_back(AsCopter(item));
    }
    copters_.insert(copters_.end(), out.begin(), out.end());
    return out;
  };
  // Close to the corner, so the places beside the leader would partly lie off the map. The wingmen
  // end at 100 or more on both axes instead.
  Copter* leader = Create("captain", 50, 50, 100);
  CopterItem(leader)->Facing = 0;
  GameInfo.GameClockMs = 2000;
  EXPECT_EQ(WeaponFire(Weapon(94, 1), CopterItem(leader), 100, 0, 0, 100, nullptr, 0), 1);
  auto wingmen = newcomers();
  ASSERT_EQ(wingmen.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const Item* w = CopterItem(wingmen[i]);
    EXPECT_EQ(w->X, i == 0 ? 150 : 100);
    EXPECT_GE(w->Y, 100);
    EXPECT_EQ(w->Altitude >= 100, true);
    EXPECT_EQ(w->Army, 0);
    EXPECT_EQ(wingmen[i]->wingmanIndex, i + 1);
    // Their service time is 30 seconds from the call: 2000 + 30000.
    EXPECT_EQ(w->Timer, 32000u);
    EXPECT_TRUE(UnitIsAutonomous(w));
  }
  // Only the army's own machine calls them.
  GameInfo.NetworkMode = 1;
  LocalArmy = 1;
  EXPECT_EQ(WeaponFire(Weapon(94, 1), CopterItem(leader), 100, 0, 0, 100, nullptr, 0), 0);
  EXPECT_TRUE(newcomers().empty());
  GameInfo.NetworkMode = 0;
  LocalArmy = 0;

  // Weapon 70 brings the attack copter where 94 brought the wingmen. The point fired at becomes
  // its autoCombatPoint, while the destination it flies to is a different place.
  EXPECT_EQ(WeaponFire(Weapon(70, 1), CopterItem(leader), 100, 0, PackPoint(600, 300), 0, nullptr, 0), 1);
  auto attack = newcomers();
  ASSERT_EQ(attack.size(), 1u);
  EXPECT_EQ(attack[0]->unit.Destination, PackPoint(400, 500));
  EXPECT_EQ(attack[0]->unit.AiMode, kAiDefend);
  EXPECT_EQ(attack[0]->autoCombatPoint[0], 600);
  EXPECT_EQ(attack[0]->autoCombatPoint[1], 300);
}

TEST_F(CopterTest, ChaffShieldsWhileItsTimeLastsAndItsWeaponExists) {
  Copter* c = Create("captain", 400, 400, 100);
  GameInfo.GameClockMs = 1000;
  EXPECT_EQ(CopterChaffActive(CopterItem(c)), 0);
  c->ecmUntil = 2000;
  ASSERT_NE(ItemFromUid(c->unit.SlotUids[kSlotChaff]), nullptr);
  EXPECT_EQ(CopterChaffActive(CopterItem(c)), 1);
  const uint32_t chaff = c->unit.SlotUids[kSlotChaff];
  // Time is left but the chaff item is missing from its slot, and the shield is off. Both
  // conditions are needed.
  c->unit.SlotUids[kSlotChaff] = 0;
  EXPECT_EQ(CopterChaffActive(CopterItem(c)), 0);
  c->unit.SlotUids[kSlotChaff] = chaff;
  // The end time itself no longer counts: at 2000 a shield lasting until 2000 is over.
  GameInfo.GameClockMs = 2000;
  EXPECT_EQ(CopterChaffActive(CopterItem(c)), 0);

  // Picking up chaff turns the homing shots locked on the copter to decoys.
  WeaponInfo[84].value8 = 3000;
  WeaponInfo[80].speed = 200;
  Copter* enemy = Create("enemy", 700, 400, 100, 1);
  Item* launcher = Weapon(80, 3);
  auto shot = [&](int homing) {
    // The shot starts at the enemy copter and is aimed at the captain. Whether it is homing is
    // then set by hand, so the two shots differ in nothing else.
    Projectile* p = AsProjectile(FireProjectile(launcher, CopterItem(enemy), CopterItem(c), {700, 400, 100}, 64,
                                                {400, 400, 100}, 0, 0));
    p->homingActive = homing;
    return p;
  };
  Projectile* locked = shot(1);
  Projectile* waiting = shot(0);  // not yet homing: keeps its target
  ASSERT_TRUE(locked && waiting);
  CopterAddToSlots(c, Weapon(84, 1), 1);
  // The shield runs from the pick-up: 2000 + 3000 = 5000.
  EXPECT_EQ(c->ecmUntil, 5000u);
  Item* decoy = ItemFromUid(locked->targetUid);
  ASSERT_NE(decoy, nullptr);
  EXPECT_EQ(WeaponItemType(decoy), 85);
  EXPECT_EQ(waiting->targetUid, CopterItem(c)->Uid);
  testkit::FreeCombatItems();
}

}  // namespace

TEST_F(CopterTest, SlotKeysAndTheWheelPickTheWeaponToFire) {
  Copter* c = Create("captain");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(GetArmyCopter(LocalArmy), c);
  // Slots 0, 2 and 5 hold weapons; slot 9 lies beyond the scout's eight.
  for (int slot : {2, 5}) c->unit.SlotUids[slot] = c->unit.SlotUids[0];
  ASSERT_NE(c->unit.SlotUids[0], 0u);
  DashCreate();  // the item selector reads the slot keys
  // A slot action minus 20 is the slot it asks for: 22 is slot 2, and 29 is slot 9. An empty or
  // absent slot leaves the selection alone. Next and Prior skip empty slots, so from 0 they reach
  // 2 and 5, and past the last filled slot Next goes back to 0.
  struct Case {
    int from;
    int action;  // -1: the wheel forward, -2: the wheel back
    int to;
  } cases[] = {
      {0, 22, 2},   // Slot-3
      {0, 21, 0},   // Slot-2 names an empty slot
      {2, 29, 2},   // Slot-0: slot 9 does not exist
      {0, 19, 2},   // Next Slot
      {2, -1, 5},   // the wheel forward
      {5, 19, 0},   // past the last filled slot: slot 0
      {0, 18, 5},   // Prior Slot from slot 0 counts from the last slot
      {5, -2, 2},   // the wheel back
      {2, 18, 0},
  };
  for (const Case& t : cases) {
    c->unit.SelectedSlot = t.from;
    std::fill(KeysNow, KeysNow + 256, 0);
    // Clearing the earlier key state as well makes the key count as newly pressed in each row.
    std::fill(KeysBefore, KeysBefore + 256, 0);
    // 120 is one notch of the wheel, and its sign gives the direction.
    MouseState.wheelDelta = t.action == -1 ? 120 : t.action == -2 ? -120 : 0;
    if (t.action >= 0) KeysNow[DefaultKeyBindings[t.action].scanCode] = 0x80;
    DashInput();
    EXPECT_EQ(c->unit.SelectedSlot, t.to) << t.from << " " << t.action;
  }
  MouseState.wheelDelta = 0;
  std::fill(KeysNow, KeysNow + 256, 0);
  // A dead copter selects nothing.
  c->unit.SelectedSlot = 0;
  c->unit.item.Health = 0;
  KeysNow[DefaultKeyBindings[22].scanCode] = 0x80;
  DashInput();
  EXPECT_EQ(c->unit.SelectedSlot, 0);
  KeysNow[DefaultKeyBindings[22].scanCode] = 0;
  DashFree();
}

TEST_F(CopterTest, TheBeaconCallsTheArmysTroopersOnFootOnly) {
  Copter* c = Create("captain", 400, 400, 0);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->unit.SlotUids[kSlotBeacon], 0u);
  auto unit = [&](uint32_t type, int x, int army) {
    Item* item = Make(type, x, 380, {-8, -8, 8, 8}, kItemMap, army);
    item->Health = item->FullHealth = 10;
    // A unit made by Make is not yet in its army's list, so it is added here for the beacon to
    // find it there.
    UidListAppend(ArmyForces[army], item->Uid);
    AsUnit(item)->AiMode = kAiDefend;
    return item;
  };
  Item* walker = unit(kItemTypeTrooper, 380, 0);
  Item* kneeling = unit(kItemTypeTrooper, 370, 0);
  AsTrooper(kneeling)->TrooperPose = 2;
  Item* hero = unit(kItemTypeTrooper, 360, 0);
  AsTrooper(hero)->Hero = 1;
  Item* jeep = unit(kItemTypeVehicle, 350, 0);
  Item* enemy = unit(kItemTypeTrooper, 340, 1);
  const uint32_t here = PackPoint(CopterItem(c)->X, CopterItem(c)->Y);
  // Lists the modes in a fixed order, walker, kneeling, hero, jeep, enemy, so that one comparison
  // also shows who must not be called.
  auto modes = [&] {
    std::vector<int> m;
    for (Item* i : {walker, kneeling, hero, jeep, enemy}) m.push_back(AsUnit(i)->AiMode);
    return m;
  };
  auto reset = [&] {
    for (Item* i : {walker, kneeling, hero, jeep, enemy}) AsUnit(i)->AiMode = kAiDefend, AsUnit(i)->Destination = 0;
    CopterGlobals.beaconPoint = 0;
  };

  // The Beacon key drops it.
  std::fill(KeysBefore, KeysBefore + 256, 0);
  KeysNow[DefaultKeyBindings[kActionBeacon].scanCode] = 0x80;
  DashInput();
  KeysNow[DefaultKeyBindings[kActionBeacon].scanCode] = 0;
  // The walker and the hero come. The trooper in pose 2, the vehicle and the other army's trooper
  // stay as they were, and the jeep gets no destination either.
  EXPECT_EQ(modes(), (std::vector<int>{kAiBeacon, kAiDefend, kAiBeacon, kAiDefend, kAiDefend}));
  EXPECT_EQ(AsUnit(walker)->Destination, here);
  EXPECT_EQ(AsUnit(jeep)->Destination, 0u);
  EXPECT_EQ(CopterGlobals.beaconPoint, here);

  // Shift calls the hero alone; mode 1 leaves the hero out.
  reset();
  // 0x2A is the scan code of the left Shift key. It is written as a number because it is read as a
  // key and not through a binding.
  KeysNow[0x2A] = 0x80;
  CopterDropBeacon();
  KeysNow[0x2A] = 0;
  EXPECT_EQ(modes(), (std::vector<int>{kAiDefend, kAiDefend, kAiBeacon, kAiDefend, kAiDefend}));
  reset();
  c->beaconMode = 1;
  CopterDropBeacon();
  EXPECT_EQ(modes(), (std::vector<int>{kAiBeacon, kAiDefend, kAiDefend, kAiDefend, kAiDefend}));
  // Drop Cargo sets the selected slot's item down while landed.
  Item* w = Weapon(30, 2);
  CopterAddToSlots(c, w, 2);
  ASSERT_EQ(c->unit.SlotUids[1], w->Uid);
  c->unit.SelectedSlot = 1;
  // In flight comes first, because there the item must stay. Landed, the same key drops it, and
  // the slot would then be empty for a second try.
  for (int state : {kInFlight, kLanded}) {
    c->flightState = state;
    KeysNow[DefaultKeyBindings[kActionDropCargo].scanCode] = 0x80;
    DashInput();
    KeysNow[DefaultKeyBindings[kActionDropCargo].scanCode] = 0;
    EXPECT_EQ(c->unit.SlotUids[1], state == kLanded ? 0u : w->Uid) << state;
  }
  // Bit 1 without Shift: nobody is called and no beacon point is set.
  reset();
  c->beaconMode = 2;
  CopterDropBeacon();
  EXPECT_EQ(modes(), (std::vector<int>{kAiDefend, kAiDefend, kAiDefend, kAiDefend, kAiDefend}));
  EXPECT_EQ(CopterGlobals.beaconPoint, 0u);
}
