// The player's helicopter in the demo's grove as the player flies it: where
// its pictures are drawn against where it is, the height it keeps over the
// ground, and its flight through its own squad gathered by the beacon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/trace.h"
#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/sprite.h"
#include "shell/winmain.h"
#include "testkit/harness.h"
#include "tests/e2e/harness.h"
#include "missions/missionlist.h"
#include "shell/gameproc.h"
#include "ui/uiscreen_vorn.h"
#include "units/CopParse.h"
#include "units/copter.h"
#include "units/copterglobals.h"
#include "units/unit.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/map.h"
#include "world/mapview.h"
#include "world/position.h"

namespace {

constexpr int kScanBeacon = 0x20;  // d, the beacon's default key
using e2e::kPassMs;

using e2e::MakeDemoTree;

// Plays a campaign mission alone, started as the main menu starts it;
// `onRunning` sees each running pass with its number, false from it ends
// the game.
void PlayMission(const std::string& root, int number, const std::function<bool(int)>& onRunning) {
  e2e::RunHooks hooks;
  hooks.inMenus = e2e::StartsMission(number, 1);
  hooks.onRunning = onRunning;
  hooks.runningLimit = 1500;
  e2e::RunGame(root, hooks);
}

// The pointer moved to a map point: the player steers the helicopter with it.
void PointAt(int x, int y) { plat::TestMouseMove(x - MouseState.pointerWorldX, y - MouseState.pointerWorldY); }

int HeightAboveGround(const Item* self) { return self->Altitude - GroundHeightAtTile(self->Tile); }

// How far (in map pixels, the larger axis) the hull and the rotor are drawn
// from where the helicopter is: the hot spot of each picture against the
// helicopter's position lifted by its height above the ground. -1 when one
// of them is not in the display grid there at all.
int DrawnOffset(Item* self) {
  const int x = self->X, y = self->Y - HeightAboveGround(self);
  int worst = 0;
  for (int part : {kCopterPartBody, kCopterPartSecond}) {
    const DisplayElement* e = ItemElementAt(self, part);
    if (!e->image || !DisplayElementIsShown(e)) return -1;
    const int dx = e->imageRect.left + e->image->hotX - x;
    const int dy = e->imageRect.top + e->image->hotY - y;
    worst = std::max({worst, std::abs(dx), std::abs(dy)});
  }
  // What the map draws is what the display grid holds at that point.
  bool found = false;
  for (Item* it = DisplayQueryPoint(PackPoint(x, y), &MapDisplayGrid, nullptr); it; it = it->QueryNext)
    found = found || it == self;
  return found ? worst : -1;
}

int StuckReports() {
  int n = 0;
  for (const std::string& line : plat::TraceLines()) n += line.find("copter stuck") != std::string::npos;
  return n;
}

constexpr int kGrove = 2;

// The green troopers on the battlefield.
void EachTrooper(const std::function<void(const Item*)>& each) {
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    const Item* t = WorldItemIndex.entries[i].item;
    if (t && t->Type == kItemTypeTrooper && t->Army == 0 && t->Health > 0 && !(t->Flags & kItemUndeployed)) each(t);
  }
}

// The middle of the grove's squad, which stands together by the landed
// helicopter; the number of its troopers.
int SquadCentre(int* x, int* y) {
  int n = 0, sx = 0, sy = 0;
  EachTrooper([&](const Item* t) {
    ++n;
    sx += t->X;
    sy += t->Y;
  });
  if (n) {
    *x = sx / n;
    *y = sy / n;
  }
  return n;
}

// The grove starts with the helicopter on the ground by the squad. Up, with
// the pointer ahead beyond the squad, flies it off; at the start, in flight
// and hovering its hull and rotor are drawn where it is, and it keeps its
// clearance of 40 over the ground.
TEST(CopterFlight, TheHelicopterIsDrawnWhereItIsAndKeepsItsClearanceInFlight) {
  const std::string root = MakeDemoTree("copterdraw");
  testkit::ResetGame();
  int clearance = 0, startOffset = -2, worstInFlight = 0, worstHover = -2;
  int lowestInFlight = 1 << 20, hoverLow = 1 << 20, hoverHigh = -(1 << 20);
  int startX = 0, travelled = 0, stuck = -1, squadX = 0, squadY = 0, way = 1;
  PlayMission(root, kGrove, [&](int n) {
    Copter* c = GetArmyCopter(0);
    if (!c) return n < 20;
    Item* self = CopterItem(c);
    if (n == 3) {
      clearance = FindCopterDef(c->flyer.subtype)->clearance;
      startOffset = DrawnOffset(self);
      startX = self->X;
      if (!SquadCentre(&squadX, &squadY)) return false;
      plat::TraceReset();
      plat::TestKeyDown(plat::kScanUp);
    }
    if (n >= 3 && n < 45) PointAt(self->X + way * 200, squadY);
    if (n > 3 && n <= 90) {
      const int off = DrawnOffset(self);
      worstInFlight = (off < 0 || worstInFlight < 0) ? -1 : std::max(worstInFlight, off);
    }
    if (n >= 25 && n < 45) lowestInFlight = std::min(lowestInFlight, HeightAboveGround(self));
    if (n == 45) {
      plat::TestKeyUp(plat::kScanUp);
      travelled = std::abs(self->X - startX);
      stuck = StuckReports();
    }
    // Hovering, it settles at its clearance over the ground.
    if (n >= 75 && n <= 90) {
      hoverLow = std::min(hoverLow, HeightAboveGround(self));
      hoverHigh = std::max(hoverHigh, HeightAboveGround(self));
      worstHover = DrawnOffset(self);
    }
    return n < 90;
  });
  EXPECT_EQ(clearance, 40) << "the scout's clearance in copter.aai";
  EXPECT_EQ(startOffset, 0) << "hull and rotor at the start";
  EXPECT_GT(travelled, 100) << "Up flew it off";
  EXPECT_EQ(stuck, 0) << "taking off from the ground it rises to its clearance unhindered";
  EXPECT_EQ(worstInFlight, 0) << "hull and rotor in flight";
  EXPECT_EQ(worstHover, 0);
  EXPECT_GE(lowestInFlight, clearance / 2) << "flying, it keeps well off the ground";
  // The hover bob moves it by up to 2 either way.
  EXPECT_GE(hoverLow, clearance - 2);
  EXPECT_LE(hoverHigh, clearance + 2);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  testkit::ResetGame();
}

// After a hop into the air beside the grove's squad, 2.5 s of Up toward the
// squad fly the helicopter over the troopers' heads and on at its normal
// pace, without sticking among them.
TEST(CopterFlight, UpFliesTheHelicopterOverTheSquadAtItsNormalPace) {
  const std::string root = MakeDemoTree("coptersquad");
  testkit::ResetGame();
  constexpr int kUpFrom = 25, kUpPasses = 2500 / kPassMs;
  int squad = 0, squadX = 0, squadY = 0, startX = 0, startY = 0, moved = 0, stuck = -1, over = 0;
  double wayX = 1, wayY = 0;
  PlayMission(root, kGrove, [&](int n) {
    Copter* c = GetArmyCopter(0);
    if (!c) return n < 20;
    Item* self = CopterItem(c);
    if (n == 3) {
      squad = SquadCentre(&squadX, &squadY);
      if (!squad) return false;
      plat::TestKeyDown(plat::kScanUp);  // the hop
    }
    if (n == 6) plat::TestKeyUp(plat::kScanUp);
    if (n < kUpFrom) return true;
    if (n == kUpFrom) {
      startX = self->X;
      startY = self->Y;
      const double dx = squadX - startX, dy = squadY - startY, d = std::max(1.0, std::hypot(dx, dy));
      wayX = dx / d;
      wayY = dy / d;
      plat::TraceReset();
      plat::TestKeyDown(plat::kScanUp);
    }
    // The pointer ahead, on the line from where Up began through the squad.
    PointAt(self->X + static_cast<int>(wayX * 200), self->Y + static_cast<int>(wayY * 200));
    // Over them: a trooper under the helicopter's hit box.
    EachTrooper([&](const Item* t) {
      over += std::abs(t->X - self->X) <= self->HitBox[2] && std::abs(t->Y - self->Y) <= self->HitBox[3];
    });
    if (n - kUpFrom >= kUpPasses) {
      plat::TestKeyUp(plat::kScanUp);
      moved = std::max(std::abs(self->X - startX), std::abs(self->Y - startY));
      stuck = StuckReports();
      return false;
    }
    return true;
  });
  ASSERT_EQ(squad, 3) << "the grove's squad at the start";
  EXPECT_GT(over, 0) << "the flight passes over the troopers";
  EXPECT_EQ(stuck, 0) << "no stuck reports on the way";
  EXPECT_GT(moved, 250) << "2.5 s of Up from (" << startX << "," << startY << ")";
  testkit::ResetGame();
}

}  // namespace
