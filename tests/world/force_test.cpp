#include <cmath>
#include <cstring>
#include <limits>

#include "shell/savestream.h"
#include "shell/timer.h"
#include "world_fixture.h"

namespace {

constexpr int kNorth = 0;
constexpr int kWest = 64;
constexpr int kEast = 192;

class ForceTest : public WorldTest {
 protected:
  void TearDown() override {
    for (auto& record : items_) FreeItemForce(&record->unit.item);
    WorldTest::TearDown();
  }

  // An item standing on the flat ground.
  Item* Thing(int x, int y) {
    Item* item = Make(kItemTypeWinchable, x, y, {-8, -8, 8, 8});
    item->Health = 10;
    return item;
  }
  static void Radial(Item* item, uint32_t centre, int strength, int range, int mode = 0, int radius = 0) {
    SetItemForce(item, kForceRadial, centre, 0, 0, mode, radius, strength, range, kSurfaceGround, 0, 0, 0);
  }
  static void Lane(Item* item, uint32_t centre, int direction, int strength, int length, int width,
                   int period = 0, int amplitude = 0) {
    SetItemForce(item, kForceLane, centre, 0, direction, 0, 0, strength, length, kSurfaceGround, width, period,
                 amplitude);
  }
  // Applies the force and moves the item by its step, which the move spends.
  static int Step(Item* item) {
    const int turn = ApplyForce(item);
    item->X = static_cast<int16_t>(item->X + item->Force->stepX);
    item->Y = static_cast<int16_t>(item->Y + item->Force->stepY);
    item->Force->stepX = item->Force->stepY = 0;
    item->Tile = PosToTileIndex(PackPoint(item->X, item->Y));
    return turn;
  }
  static uint32_t At(const Item* item) { return PackPoint(item->X, item->Y); }
};

TEST_F(ForceTest, ARadialPullNeverPassesTheCentre) {
  const uint32_t centre = PackPoint(500, 500);
  const struct {
    int x, y;
  } starts[] = {{520, 500}, {500, 480}, {510, 510}, {489, 507}, {503, 530}, {470, 471}};
  for (const auto& s : starts) {
    Item* item = Thing(s.x, s.y);
    Radial(item, centre, 100000, 200);
    for (int frame = 0; frame < 20; ++frame) {
      const int beforeX = item->X - 500, beforeY = item->Y - 500;
      Step(item);
      const int afterX = item->X - 500, afterY = item->Y - 500;
      // Never past the centre on either axis, and never farther away.
      EXPECT_GE(afterX * beforeX, 0) << s.x << "," << s.y << " frame " << frame;
      EXPECT_GE(afterY * beforeY, 0) << s.x << "," << s.y << " frame " << frame;
      EXPECT_LE(std::abs(afterX), std::abs(beforeX));
      EXPECT_LE(std::abs(afterY), std::abs(beforeY));
    }
    EXPECT_LE(PointDistance(At(item), centre), 2) << s.x << "," << s.y;
  }

  // A push (negative strength) goes away at most 15 a frame; beyond the
  // range nothing acts.
  Item* pushed = Thing(540, 500);
  Radial(pushed, centre, -1000, 100);
  Step(pushed);
  EXPECT_EQ(At(pushed), PackPoint(555, 500));
  Radial(pushed, centre, -1000, 50);
  pushed->Force->stepX = 4;
  ApplyForce(pushed);
  EXPECT_EQ(pushed->Force->stepX, 0);  // cleared
}

TEST_F(ForceTest, FalloffWeakensWithDistanceAndARadiusOfZeroIsNone) {
  const uint32_t centre = PackPoint(500, 500);
  Item* item = Thing(600, 500);
  // u = 100 / ((100 + 100) / 100)^2 x 0.1 = 2.5
  Radial(item, centre, 100, 200, kForceFalloff, 100);
  ApplyForce(item);
  EXPECT_EQ(item->Force->stepX, -2);
  EXPECT_FLOAT_EQ(item->Force->xRemainder, -0.5f);
  Radial(item, centre, 100, 200, kForceFalloff, 0);
  ApplyForce(item);
  EXPECT_EQ(item->Force->stepX, -10);
}

TEST_F(ForceTest, SpinTurnsAndPulsesActByChance) {
  Item* item = Thing(520, 500);
  // Spin: 100 a second over 0.1 s = 10; at most 24; at least 1; 0 none.
  const struct {
    int rate, turn;
  } spins[] = {{100, 10}, {1000, 24}, {5, 1}, {0, 0}};
  for (const auto& s : spins) {
    Radial(item, PackPoint(500, 500), 10, 100, kForceSpin, s.rate);
    EXPECT_EQ(ApplyForce(item), s.turn) << s.rate;
  }

  GameRandSeed(7);
  uint32_t now = 0;
  for (int chance : {0, 129}) {
    item = Thing(520, 500);
    SetItemForce(item, kForceRadial, PackPoint(500, 500), 0, 0, kForcePulses, 0, 50, 100, kSurfaceGround, 0, 100,
                 chance);
    int acted = 0;
    for (int frame = 0; frame < 40; ++frame) {
      GameInfo.GameClockMs = now += 50;
      ApplyForce(item);
      if (item->Force->pulseOn) {
        ++acted;
        EXPECT_NE(item->Force->xRemainder + item->Force->stepX, 0.0f);
      } else {
        EXPECT_EQ(item->Force->stepX, 0);
        EXPECT_EQ(item->Force->xRemainder, 0.0f);
      }
    }
    EXPECT_EQ(acted, chance == 0 ? 0 : 40) << chance;
  }
  // A decision holds until the interval has passed.
  SetItemForce(item, kForceRadial, PackPoint(500, 500), 0, 0, kForcePulses, 0, 50, 100, kSurfaceGround, 0, 1000, 64);
  GameInfo.GameClockMs = 5000;
  ApplyForce(item);
  EXPECT_EQ(item->Force->nextPulse, 6000u);
  const int on = item->Force->pulseOn;
  GameInfo.GameClockMs = 6000;
  ApplyForce(item);
  EXPECT_EQ(item->Force->pulseOn, on);
  EXPECT_EQ(item->Force->nextPulse, 6000u);
}

TEST_F(ForceTest, ALanePushesInsideItsWidthAndLengthOnly) {
  // A lane east from (300, 500), 200 long, 40 wide; a positive strength
  // pushes back toward the start.
  struct Case {
    int x, y, stepX;
  };
  const Case cases[] = {
      {400, 500, -10}, {400, 519, -10}, {400, 522, 0},  // beyond half the width
      {296, 500, 0},                                     // before the start line
      {497, 500, -10}, {505, 500, 0},                    // past the far end
  };
  for (const Case& c : cases) {
    Item* item = Thing(c.x, c.y);
    Lane(item, PackPoint(300, 500), kEast, 100, 200, 40);
    ApplyForce(item);
    EXPECT_EQ(item->Force->stepX, c.stepX) << c.x << "," << c.y;
    EXPECT_EQ(item->Force->stepY, 0) << c.x << "," << c.y;
  }

  // An axis straight north has no slope and still measures across x.
  Item* north = Thing(310, 400);
  Lane(north, PackPoint(300, 500), kNorth, -100, 200, 40);
  ApplyForce(north);
  EXPECT_EQ(north->Force->stepY, -8);  // 10 x the squashed vertical 0.85
  Item* aside = Thing(330, 400);
  Lane(aside, PackPoint(300, 500), kNorth, -100, 200, 40);
  ApplyForce(aside);
  EXPECT_EQ(aside->Force->stepY, 0);
}

TEST_F(ForceTest, ASwingTurnsTheLaneBetweenPlusAndMinusItsAmplitude) {
  // A thin lane west from (500, 500), swinging 16 each way every 4 s. The
  // probes lie 100 out along west + 16 and west - 16.
  const int dirs[] = {kWest + 16, kWest - 16};
  Item* probes[2];
  for (int i = 0; i < 2; ++i) {
    probes[i] = Thing(500 + static_cast<int>(100 * DirectionDX(dirs[i])),
                      500 + static_cast<int>(100 * DirectionDYScaled(dirs[i])));
    Lane(probes[i], PackPoint(500, 500), kWest, 100, 200, 8, 4, 16);
  }
  const struct {
    uint32_t t;
    bool plus, minus;
  } times[] = {{0, true, false}, {1000, false, false}, {2000, false, true}, {3000, false, false},
               {4000, true, false}, {6000, false, true}};
  for (const auto& t : times) {
    GameInfo.GameClockMs = t.t;
    for (int i = 0; i < 2; ++i) {
      ApplyForce(probes[i]);
      const bool pushed = probes[i]->Force->stepX != 0 || probes[i]->Force->xRemainder != 0;
      EXPECT_EQ(pushed, i == 0 ? t.plus : t.minus) << t.t << " probe " << i;
    }
  }
}

TEST_F(ForceTest, AVerticalForceLiftsBelowItsHeightLimit) {
  Item* item = Thing(300, 300);
  item->Altitude = 30;
  // Lifts 100 x 0.1 = 10 a frame while no more than 40 above the ground.
  SetItemForce(item, kForceVertical, PackPoint(300, 300), 0, 0, kForceSpin, 50, 100, 100, kSurfaceAbove, 40, 0, 0);
  EXPECT_EQ(ApplyForce(item), 5);
  EXPECT_EQ(item->Force->stepZ, 10);
  item->Altitude = 41;
  EXPECT_EQ(ApplyForce(item), 5);  // the turn still counts
  EXPECT_EQ(item->Force->stepZ, 0);
  EXPECT_EQ(item->Force->zRemainder, 0.0f);
}

TEST_F(ForceTest, SurfaceHealthAndKindZeroStopTheForce) {
  Item* item = Thing(400, 300);
  SetItemForce(item, kForceRadial, PackPoint(300, 300), 0, 0, 0, 0, -100, 200, kSurfaceWater, 0, 0, 0);
  ApplyForce(item);
  EXPECT_EQ(item->Force->stepX, 0);  // not on water
  EXPECT_EQ(MapState.Layers.Ownr[PosToTileIndex(PackPoint(300, 300))], kForceRadial);
  Item* offMap = Thing(10, 10);
  Radial(offMap, PackPoint(-40, -40), 10, 10);  // no tile to mark, not tile 0
  EXPECT_EQ(MapState.Layers.Ownr[0], 0);

  Radial(item, PackPoint(300, 300), -100, 200);
  item->Health = 0;
  EXPECT_EQ(ApplyForce(item), 0);
  EXPECT_EQ(item->Force->stepX, 0);
  item->Health = 10;
  ApplyForce(item);
  EXPECT_EQ(item->Force->stepX, 10);

  // Kind 0 keeps the centre (given as 0), clears the step and the tile.
  SetItemForce(item, kForceNone, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(item->Force->stepX, 0);
  EXPECT_EQ(item->Force->centre, PackPoint(300, 300));
  EXPECT_EQ(item->Force->strength, -100);
  EXPECT_EQ(MapState.Layers.Ownr[PosToTileIndex(PackPoint(300, 300))], 0);
  EXPECT_EQ(ApplyForce(item), 0);
  EXPECT_EQ(item->Force->stepX, 0);

  // A centre item leads the centre; ForceClearAccum empties the step.
  Item* leader = Thing(600, 300);
  SetItemForce(item, kForceRadial, PackPoint(300, 300), leader->Uid, 0, 0, 0, 100, 400, kSurfaceGround, 0, 0, 0);
  ApplyForce(item);
  EXPECT_EQ(item->Force->stepX, 10);
  ForceClearAccum(item);
  EXPECT_EQ(item->Force->stepX, 0);
}

TEST_F(ForceTest, SavedRecordsRoundTripAndBadOnesAreRefused) {
  Item* item = Thing(400, 300);
  SaveStream out;
  ASSERT_EQ(SaveItemForce(&out, item), 1);
  Lane(item, PackPoint(123, 456), kWest, -77, 300, 20, 3, 9);
  ApplyForce(item);
  item->Force->xRemainder = -0.25f;
  item->Force->stepY = -3;
  ASSERT_EQ(SaveItemForce(&out, item), 1);
  ASSERT_EQ(out.data.size(), 1u + 1u + kForceRecordSize);
  EXPECT_EQ(out.data[0], 0);
  EXPECT_EQ(out.data[1], 1);
  EXPECT_EQ(out.data[2], kForceLane);                          // kind, little-endian
  EXPECT_EQ(out.data[1 + 1 + 4], 123);                          // centre x
  EXPECT_EQ(out.data[1 + 1 + 28], static_cast<uint8_t>(-77));  // strength
  EXPECT_EQ(out.data[1 + 1 + 58], 0xFD);                        // step y

  Item* copy = Thing(400, 300);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(LoadItemForce(&in, copy), 1);
  EXPECT_EQ(copy->Force, nullptr);
  ASSERT_EQ(LoadItemForce(&in, copy), 1);
  ASSERT_NE(copy->Force, nullptr);
  EXPECT_EQ(std::memcmp(copy->Force, item->Force, sizeof(ForceRecord)), 0);
  EXPECT_EQ(SaveStreamRemaining(&in), 0u);

  // A kind beyond the three loads as saved and pushes nothing.
  for (int32_t kind : {4, -1}) {
    std::vector<uint8_t> other(out.data.begin() + 1, out.data.end());
    std::memcpy(&other[1], &kind, 4);
    SaveStreamOpenRead(&in, other.data(), other.size());
    ASSERT_EQ(LoadItemForce(&in, copy), 1) << kind;
    ASSERT_NE(copy->Force, nullptr);
    EXPECT_EQ(copy->Force->kind, kind);
    EXPECT_EQ(ApplyForce(copy), 0);
    EXPECT_EQ(copy->Force->stepX, 0);
  }

  // Refused: an unknown flag, a short record, remainders that a running
  // force never holds.
  std::vector<uint8_t> good(out.data.begin() + 1, out.data.end());
  auto bad = [&](std::vector<uint8_t> bytes) {
    SaveStream s;
    SaveStreamOpenRead(&s, bytes.data(), bytes.size());
    const int r = LoadItemForce(&s, copy);
    EXPECT_EQ(copy->Force, nullptr);
    return r;
  };
  std::vector<uint8_t> b = good;
  b[0] = 2;
  EXPECT_EQ(bad(b), 0);
  EXPECT_EQ(bad({good.begin(), good.end() - 1}), 0);
  EXPECT_EQ(bad({}), 0);
  const float wrong[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0f,
                         -70000.0f};
  for (float w : wrong) {
    b = good;
    std::memcpy(&b[1 + 72], &w, 4);
    EXPECT_EQ(bad(b), 0) << w;
  }
}

}  // namespace
