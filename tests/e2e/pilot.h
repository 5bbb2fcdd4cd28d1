#pragma once
// A player's hands for the end-to-end mission tests: everything it does goes
// through the input layer (keys, the pointer and its buttons), one pass at a
// time; what it decides it reads off the world as a player reads the screen.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/comm.h"
#include "platform/input.h"
#include "shell/anim.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/maths.h"
#include "ui/dashboard.h"
#include "ui/ingamescreens.h"
#include "ui/options.h"
#include "ui/pointer.h"
#include "ui/uiscreen_vorn.h"
#include "units/CopParse.h"
#include "units/copter.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/map.h"
#include "world/mapview.h"
#include "world/position.h"

namespace e2e {

// Scan codes of the game's default bindings.
enum : int {
  kKeyBeacon = 0x20,      // d
  kKeyDropCargo = 0x12,   // e
  kKeyDropWinch = 0x16,   // u
  kKeyFirstSlot = 0x02,   // 1; 2 to 9 follow, then 0 for the tenth slot
};

// Where an item's picture is drawn, in map pixels: the middle of its image,
// lifted by its height above the ground.
inline void DrawnPlace(const Item* item, int* x, int* y) {
  *x = item->X;
  *y = item->Y;
  if (ItemElementCount(item) == 0) return;
  const DisplayElement* e = ItemElement(item);
  if (e->image && e->imageRect.right > e->imageRect.left) {
    *x = (e->imageRect.left + e->imageRect.right) / 2;
    *y = (e->imageRect.top + e->imageRect.bottom) / 2;
  } else {
    *y -= e->lift;
  }
}

// Where the helicopter flies from as the controls see it: its position
// lifted by its height above the ground (the pointer's direction from there
// is the way it turns).
inline void Nose(const Item* copter, int* x, int* y) {
  *x = copter->X;
  *y = copter->Y - (ItemElementCount(copter) > 0 ? ItemElement(copter)->lift : 0);
}

class Pilot {
 public:
  Copter* Heli() const { return GetArmyCopter(LocalArmy); }
  Item* Self() const { return CopterItemOrNull(Heli()); }

  // At the start of every pass: keys tapped in the last pass come up, and
  // what is not asked for again is let go.
  void BeginPass() {
    for (int scan = 1; scan < 256; ++scan)
      if (tapped_[scan]) {
        plat::TestKeyUp(scan);
        tapped_[scan] = false;
      }
    wantForward_ = wantFire_ = false;
  }
  // After the pass's decisions: the held controls follow what was asked.
  // A helicopter that makes no way for a second and a half while flown
  // forward backs off sideways for a second, as a player frees it.
  void EndPass() {
    const Item* self = Self();
    if (wantForward_ && self && self->X == lastX_ && self->Y == lastY_) ++stuck_;
    else stuck_ = 0;
    if (self) lastX_ = self->X, lastY_ = self->Y;
    if (stuck_ > 22) {
      stuck_ = 0;
      backing_ = 15;
      backLeft_ = !backLeft_;
    }
    const bool back = backing_ > 0 && wantForward_;
    if (backing_ > 0) --backing_;
    Hold(plat::kScanUp, wantForward_ && !back);
    Hold(plat::kScanDown, back);
    Hold(plat::kScanLeft, back && backLeft_);
    Hold(plat::kScanRight, back && !backLeft_);
    if (wantFire_ != fireHeld_) plat::TestMouseButton(0, wantFire_);
    fireHeld_ = wantFire_;
  }
  // Everything let go (before the test ends or hands over).
  void LetGo() {
    BeginPass();
    EndPass();
  }

  // The pointer to a map point's place on the screen; a point off the view
  // (or under the dashboard's panels) is pulled in along the line from the
  // helicopter's picture, as a player points that way.
  // True when the pointer lies on the point itself.
  bool PointAtMap(int x, int y) {
    int sx = x - MapState.ScreenRect.left, sy = y - MapState.ScreenRect.top;
    const Rect box = SafeBox();
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    if (const Item* self = Self()) {
      int hx, hy;
      Nose(self, &hx, &hy);
      cx = std::clamp<int>(hx - MapState.ScreenRect.left, box.left, box.right - 1);
      cy = std::clamp<int>(hy - MapState.ScreenRect.top, box.top, box.bottom - 1);
    }
    const bool onIt = sx >= box.left && sx < box.right && sy >= box.top && sy < box.bottom;
    // Shrink the step from the helicopter until the point lies in the box.
    for (int k = 64; k > 0 && !onIt; --k) {
      const int px = cx + (sx - cx) * k / 64, py = cy + (sy - cy) * k / 64;
      if (px >= box.left && px < box.right && py >= box.top && py < box.bottom) {
        sx = px;
        sy = py;
        break;
      }
      if (k == 1) sx = cx, sy = cy;
    }
    plat::TestMousePointAt(sx, sy);
    return onIt;
  }
  bool PointAtItem(const Item* item) {
    int x, y;
    DrawnPlace(item, &x, &y);
    return PointAtMap(x, y);
  }

  // Steers towards a map point: the pointer beyond it on the line from the
  // helicopter's picture and Up held while farther than `near`. Returns the
  // distance left.
  int FlyTowards(int x, int y, int near) {
    const Item* self = Self();
    if (!self) return 1 << 30;
    const int dx = x - self->X, dy = y - self->Y;
    const int d = OctDistance(dx, dy);
    if (d <= near) return d;
    int hx, hy;
    Nose(self, &hx, &hy);
    // Beyond the point, so that the nose keeps turning to it on the way.
    const int reach = std::max(1, d);
    PointAtMap(hx + dx + dx * 120 / reach, hy + dy + dy * 120 / reach);
    wantForward_ = true;
    return d;
  }

  // A key pressed in this pass and released in the next.
  void Tap(int scan) {
    plat::TestKeyDown(scan);
    tapped_[scan] = true;
  }
  // The left button held through this pass.
  void Fire() { wantFire_ = true; }

  // The slot holding a weapon of the type (-1 none).
  int SlotOf(int weaponType) const {
    Copter* c = Heli();
    if (!c) return -1;
    for (int s = 0; s < kMaxCopterSlots; ++s) {
      const Item* w = ItemFromUid(c->unit.SlotUids[s]);
      if (w && IsWeapon(w) && WeaponItemType(w) == weaponType && WeaponItemCount(w) != 0) return s;
    }
    return -1;
  }
  // Chooses the weapon with its number key; true once it is the chosen one.
  bool Choose(int weaponType) {
    Copter* c = Heli();
    const int slot = SlotOf(weaponType);
    if (!c || slot < 0) return false;
    if (c->unit.SelectedSlot == slot) return true;
    if (slot <= 9) Tap(slot == 9 ? kKeyFirstSlot + 9 : kKeyFirstSlot + slot);
    return false;
  }
  // The chosen weapon's reach from the helicopter.
  int Reach() const {
    Copter* c = Heli();
    if (!c) return 0;
    Item* w = ItemFromUid(c->unit.SlotUids[std::clamp(c->unit.SelectedSlot, 0, kMaxCopterSlots - 1)]);
    return w && IsWeapon(w) ? WeaponRangeFrom(w, CopterItem(c)) : 0;
  }

  // One pass of an attack on a target with the chosen weapon: closes in
  // until it is well within reach, then points at its picture and clicks
  // the left button while the pointer shows it as the target. When
  // something in front of it takes the pointer, another part of its picture
  // is tried.
  void Attack(const Item* target) {
    const Item* self = Self();
    if (!self || !target) return;
    const int d = OctDistance(target->X - self->X, target->Y - self->Y);
    if (d > Reach() * 3 / 4) {
      FlyTowards(target->X, target->Y, 0);
      return;
    }
    const bool onIt = PointerItemUid == target->Uid;
    if (!onIt) aimPart_ = (aimPart_ + 1) % 5;
    int x, y;
    DrawnPlace(target, &x, &y);
    if (ItemElementCount(target) > 0) {
      const Rect& r = ItemElement(target)->imageRect;
      const int w = std::max(1, r.right - r.left), h = std::max(1, r.bottom - r.top);
      static const int kParts[5][2] = {{2, 2}, {2, 1}, {1, 2}, {3, 2}, {2, 3}};  // quarters of the picture
      if (r.right > r.left) {
        x = r.left + w * kParts[aimPart_][0] / 4;
        y = r.top + h * kParts[aimPart_][1] / 4;
      }
    }
    // Out of the pointer's reach on the screen: closer first.
    if (!PointAtMap(x, y)) FlyTowards(target->X, target->Y, 48);
    else if (onIt) Click();
  }
  // The left button clicked: down in one pass, up in the next.
  void Click() {
    wantFire_ = !fireHeld_;
  }

  // Hovers over an item on the ground until the winch takes it aboard (the
  // winch lowers by itself over cargo); true once it is aboard.
  bool Winch(const Item* cargo) {
    Copter* c = Heli();
    if (!c || !cargo) return false;
    for (int s = 0; s < kMaxCopterSlots; ++s)
      if (c->unit.SlotUids[s] == cargo->Uid) return true;
    if (cargo->State & kStateCarried) return false;  // on the rope: keep still
    FlyTowards(cargo->X, cargo->Y, 4);
    return false;
  }

  // The OK button of the message box on the screen, clicked with the left
  // button: pointer, press, release over passes. True once released.
  bool ClickOk() {
    auto* box = dynamic_cast<MessageBoxScreen*>(CurrentScreen);
    return box && ClickOn(box->okButton);
  }
  // A widget of the screen clicked the same way; true once released.
  bool ClickOn(const UIWidget* w) {
    if (!w) return false;
    plat::TestMousePointAt(w->x + w->width / 2, w->y + w->height / 2);
    switch (okStep_++) {
      case 0: return false;
      case 1: plat::TestMouseButton(0, true); return false;
      default: plat::TestMouseButton(0, false); okStep_ = 0; return true;
    }
  }

 private:
  // The part of the screen where the pointer is on the map and on no
  // control of the dashboard: below the console's buttons and above the
  // row of item slots and the command buttons.
  static Rect SafeBox() {
    const Rect& v = MapViewRect;
    const int h = v.bottom - v.top;
    return Rect{v.left + 12, v.top + h / 15, v.right - 12, v.bottom - h / 10};
  }
  void Hold(int scan, bool down) {
    if (held_[scan] == down) return;
    if (down) plat::TestKeyDown(scan);
    else plat::TestKeyUp(scan);
    held_[scan] = down;
  }

  bool tapped_[256] = {};
  bool held_[256] = {};
  bool wantForward_ = false, wantFire_ = false, fireHeld_ = false;
  int okStep_ = 0;
  int aimPart_ = 0;
  int stuck_ = 0, backing_ = 0, lastX_ = 0, lastY_ = 0;
  bool backLeft_ = false;
};

// The first item outside the map among those on it ("" when none).
inline std::string ItemOutsideTheMap() {
  if (!MapLoaded()) return "";
  const int w = MapPixelWidth(), h = MapPixelHeight();
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    const Item* item = WorldItemIndex.entries[i].item;
    if (!item || (item->Flags & kItemUndeployed) || (item->State & kStateGone)) continue;
    if (item->X >= 0 && item->Y >= 0 && item->X < w && item->Y < h) continue;
    return "item " + std::to_string(item->Uid) + " of type " + std::to_string(item->Type) + " at (" +
           std::to_string(item->X) + ", " + std::to_string(item->Y) + ") on a map of " + std::to_string(w) + " x " +
           std::to_string(h);
  }
  return "";
}

}  // namespace e2e
