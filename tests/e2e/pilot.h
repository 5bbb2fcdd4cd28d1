#pragma once
// A player for the end-to-end mission tests. It sees only what the screen
// shows: the pictures drawn on the map view and where, the pointer's shape,
// what the dashboard's item slots show and the messages on the console; it
// sees each of them 0.2 s late, as a person does. Everything it does goes
// through the input layer at a hand's pace: the pointer moves at most
// 2,000 pixels a second, the left button is clicked at most five times a
// second or held.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/input.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/maths.h"
#include "shell/sprite.h"
#include "testkit/messages.h"
#include "net/comm.h"
#include "ui/dashboard.h"
#include "ui/pointer.h"
#include "units/unit.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/map.h"
#include "world/mapview.h"

namespace e2e {

// Scan codes of the game's default bindings.
enum : int {
  kKeyBeacon = 0x20,      // d
  kKeyDropCargo = 0x12,   // e
  kKeyDropWinch = 0x16,   // u
  kKeyFirstSlot = 0x02,   // 1; 2 to 9 follow, then 0 for the tenth slot
};

constexpr uint32_t kReactionMs = 200;    // a person sees a change this late
constexpr int kHandPixelsPerSecond = 2000;
constexpr uint32_t kClickGapMs = 200;    // five clicks a second at most
constexpr int kRadarReach = 1200;        // map pixels to the radar's ring

// One picture drawn on the map view, in map pixels.
struct Sight {
  uint32_t key = 0;      // the same thing from look to look
  std::string picture;   // its picture set ("roach", "figure"), or "folder.number" of an archive picture
  int frame = 0;         // the archive picture's frame (an object's look), 0 for a set
  Rect rect{};           // where it is drawn
  int x = 0, y = 0;      // the middle of the picture
  int lift = 0;          // how high over its ground spot it is drawn
  int groundX = 0, groundY = 0;  // the ground spot under it: its shadow's middle, else below its picture
  int colour = -1;       // the army colours it is drawn in, -1 none
  bool mine = false;     // the player's own helicopter

  bool Is(const char* name) const { return picture == name; }
};

// What a look at the screen takes in.
struct Look {
  uint32_t clockMs = 0;
  Rect view{};    // the map view's part of the map
  Rect screen{};  // the map's part under the whole screen (screen point = map point - its corner)
  std::vector<Sight> sights;
  int pointerShape = kPointerNormal;
  int pointerX = 0, pointerY = 0;  // on the screen
  // The item slots: the icon shown (-1 none) and how full its bar is (per
  // thousand, -1 no bar), and the slot drawn as chosen.
  int slotIcon[kSelectorSlots] = {};
  int slotFill[kSelectorSlots] = {};
  int chosenSlot = -1;
  size_t messages = 0;  // console messages shown so far
  // The radar's unit blips: their offset from the radar's middle (the
  // helicopter) in radar pixels, and whether drawn in the player's colour.
  struct Blip {
    int dx, dy;
    bool own;
  };
  std::vector<Blip> blips;

  const Sight* Mine() const {
    for (const Sight& s : sights)
      if (s.mine) return &s;
    return nullptr;
  }
  const Sight* ByKey(uint32_t key) const {
    for (const Sight& s : sights)
      if (s.key == key && !s.mine) return &s;
    return nullptr;
  }
  // The slot showing the icon, -1 none.
  int SlotShowing(int icon) const {
    if (icon < 0) return -1;
    for (int s = 0; s < kSelectorSlots; ++s)
      if (slotIcon[s] == icon) return s;
    return -1;
  }
};

// The name a picture is known by: its animation set's file name, or the
// archive picture's folder and number.
inline std::string PictureName(const DisplayElement* e, int* frame) {
  *frame = 0;
  if (e->anim && e->anim->name[0]) {
    std::string name(e->anim->name, strnlen(e->anim->name, sizeof e->anim->name));
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return name;
  }
  if (!e->image) return "";
  *frame = SpriteKeyFrame(e->image->key);
  return std::to_string(SpriteKeyFolder(e->image->key)) + "." + std::to_string(SpriteKeyNumber(e->image->key));
}

// The colours a picture is drawn in.
inline int DrawnColour(const DisplayElement* e) {
  if (!e->remap) return -1;
  for (int c = 0; c < kRemapCount; ++c)
    if (e->remap == UnitRemapTable(c)) return c;
  return -1;
}

// Everything drawn on the map view now, with what the dashboard shows.
inline Look TakeLook() {
  Look look;
  look.clockMs = GameInfo.GameClockMs;
  look.view = MapState.ViewRect;
  look.screen = MapState.ScreenRect;
  look.pointerShape = Pointer.type;
  look.pointerX = MouseState.pointerX;
  look.pointerY = MouseState.pointerY;
  look.messages = DashMessagesShown().size();
  for (int s = 0; s < kSelectorSlots; ++s) look.slotIcon[s] = -1, look.slotFill[s] = -1;
  if (Dashboard && Dashboard->selector) {
    const ItemSelectPanel* p = Dashboard->selector;
    for (int s = 0; s < kSelectorSlots; ++s) look.slotIcon[s] = p->shownIcon[s], look.slotFill[s] = p->shownFill[s];
    look.chosenSlot = p->shownChosen;
  }
  if (Dashboard && Dashboard->radar) {
    const RadarPanel* r = Dashboard->radar;
    const int own = std::clamp(GetArmyColor(LocalArmy), 0, 4);
    for (const RadarPanel::Blip& b : r->shownBlips)
      look.blips.push_back({b.x - kRadarCentreX, b.y - kRadarCentreY, b.colour == r->sideColours[own]});
  }
  const DisplayGrid& grid = MapDisplayGrid;
  if (!grid.cells) return look;
  const Rect& v = look.view;
  const int c0 = std::max(0, v.left >> kDispCellShift), c1 = std::min(grid.width - 1, (v.right - 1) >> kDispCellShift);
  const int r0 = std::max(0, v.top >> kDispCellShift), r1 = std::min(grid.height - 1, (v.bottom - 1) >> kDispCellShift);
  std::vector<const DisplayElement*> seen;
  const Item* me = GameInfo.ControlledUnit;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      for (DispGridLink* l = grid.cells[r * grid.width + c]; l; l = l->next) {
        const DisplayElement* e = l->element;
        if (!e || !e->image || !DisplayElementIsShown(e)) continue;
        const Rect& ir = e->imageRect;
        if (ir.right <= v.left || ir.left >= v.right || ir.bottom <= v.top || ir.top >= v.bottom) continue;
        if (std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
        seen.push_back(e);
        Sight s;
        s.key = e->owner ? e->owner->Uid : 0;
        s.picture = PictureName(e, &s.frame);
        s.rect = ir;
        s.x = (ir.left + ir.right) / 2;
        s.y = (ir.top + ir.bottom) / 2;
        s.lift = e->lift;
        s.groundX = s.x;
        s.groundY = s.y + s.lift;
        s.colour = DrawnColour(e);
        // The player knows his own helicopter: it answers his controls.
        s.mine = me && e->owner == me && ItemElementCount(me) > 0 && e == ItemElement(me);
        look.sights.push_back(std::move(s));
      }
  // The helicopter's ground spot is where its shadow lies.
  for (Sight& m : look.sights) {
    if (!m.mine) continue;
    for (const Sight& s : look.sights)
      if (s.key == m.key && s.picture.size() == m.picture.size() + 4 && s.picture.starts_with(m.picture) &&
          s.picture.ends_with("_sha"))
        m.groundX = s.x, m.groundY = s.y;
  }
  return look;
}

inline int Distance(int x0, int y0, int x1, int y1) { return OctDistance(x1 - x0, y1 - y0); }

class Pilot {
 public:
  // At the start of every pass: a new look at the screen; the pilot acts on
  // the one taken at least 0.2 s ago. Keys tapped in the last pass come up,
  // and what is not asked for again is let go.
  void BeginPass() {
    looks_.push_back(TakeLook());
    const uint32_t now = looks_.back().clockMs;
    while (looks_.size() > 1 && now - looks_[1].clockMs >= kReactionMs) looks_.pop_front();
    if (looks_.front().clockMs > now) {  // a new mission's clock
      looks_.erase(looks_.begin(), looks_.end() - 1);
      memory_.clear();
      lifts_.clear();
    }
    Remember(looks_.front());
    if (const Sight* me = looks_.front().Mine()) {
      lifts_.push_back({looks_.front().clockMs, me->lift, me->groundX, me->groundY});
      while (lifts_.size() > 1 && lifts_.back().clockMs - lifts_.front().clockMs > 1000) lifts_.pop_front();
    }
    for (int scan = 1; scan < 256; ++scan)
      if (tapped_[scan]) {
        plat::TestKeyUp(scan);
        tapped_[scan] = false;
      }
    wantForward_ = wantHold_ = wantClick_ = false;
    wantPointer_ = false;
  }
  // After the pass's decisions: the hands do what was asked, at their pace.
  void EndPass() {
    if (looks_.empty()) return;
    const Look& now = looks_.back();
    const uint32_t passMs = lastPassClock_ && now.clockMs > lastPassClock_ ? now.clockMs - lastPassClock_ : 66;
    lastPassClock_ = now.clockMs;
    // The pointer towards where it is wanted, no faster than a hand.
    if (wantPointer_) {
      const int step = static_cast<int>(kHandPixelsPerSecond * passMs / 1000);
      const int dx = goalX_ - now.pointerX, dy = goalY_ - now.pointerY;
      const int d = std::max(std::abs(dx), std::abs(dy));
      if (d > 0) {
        const int k = std::min(d, step);
        plat::TestMousePointAt(now.pointerX + dx * k / d, now.pointerY + dy * k / d);
      }
    }
    // Forward held; a helicopter that is drawn in the same place for a
    // second and a half while flown forward backs off sideways for a second.
    const Sight* me = now.Mine();
    if (wantForward_ && me && me->x == lastX_ && me->y == lastY_) ++stuck_;
    else stuck_ = 0;
    if (me) lastX_ = me->x, lastY_ = me->y;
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
    // The left button: held, or clicked no more than five times a second.
    bool down = false;
    if (wantHold_) down = true;
    else if (wantClick_ && !buttonDown_ && now.clockMs - lastPress_ >= kClickGapMs) down = true;
    if (down && !buttonDown_) lastPress_ = now.clockMs;
    if (down != buttonDown_) plat::TestMouseButton(0, down);
    buttonDown_ = down;
  }
  // Everything let go (before the test ends or hands over); it looks at
  // nothing, so it may come after the world is gone.
  void LetGo() {
    for (int scan = 1; scan < 256; ++scan) {
      if (tapped_[scan]) plat::TestKeyUp(scan);
      if (held_[scan]) plat::TestKeyUp(scan);
      tapped_[scan] = held_[scan] = false;
    }
    if (buttonDown_) plat::TestMouseButton(0, false);
    buttonDown_ = false;
    looks_.clear();
  }

  // What the pilot has seen: the screen 0.2 s ago.
  const Look& Seen() const { return looks_.empty() ? kNothing : looks_.front(); }
  const Sight* Me() const { return Seen().Mine(); }

  // The nearest sight to the helicopter that the test accepts.
  template <class Pred>
  const Sight* Nearest(Pred pred) const {
    const Sight* me = Me();
    const Sight* best = nullptr;
    int bestD = 1 << 30;
    for (const Sight& s : Seen().sights) {
      if (s.mine || !pred(s)) continue;
      const int d = me ? Distance(me->groundX, me->groundY, s.x, s.y) : 0;
      if (d < bestD) bestD = d, best = &s;
    }
    return best;
  }

  // The nearest thing the test accepts among those seen now or earlier
  // where they were last seen (a thing seen gone from its place is
  // forgotten).
  template <class Pred>
  const Sight* NearestKnown(Pred pred) const {
    const Sight* me = Me();
    const Sight* best = nullptr;
    int bestD = 1 << 30;
    for (const Sight& s : memory_) {
      if (!pred(s)) continue;
      const int d = me ? Distance(me->groundX, me->groundY, s.x, s.y) : 0;
      if (d < bestD) bestD = d, best = &s;
    }
    return best;
  }

  // The map point of the nearest blip on the radar not in the player's
  // colours; false when there is none. The radar's ring shows 1,200 map
  // pixels around the helicopter.
  // Blips near a thing seen earlier that `known` accepts are passed over.
  template <class Pred>
  bool NearestForeignBlip(int* x, int* y, Pred known) const {
    const Sight* me = Me();
    if (!me) return false;
    int best = 1 << 30;
    for (const Look::Blip& b : Seen().blips) {
      if (b.own) continue;
      const int d = b.dx * b.dx + b.dy * b.dy;
      if (d >= best) continue;
      const int bx = me->groundX + b.dx * kRadarReach / kRadarRadius, by = me->groundY + b.dy * kRadarReach / kRadarRadius;
      bool skip = false;
      for (const Sight& m : memory_) skip = skip || (known(m) && Distance(m.x, m.y, bx, by) < 80);
      if (skip) continue;
      best = d;
      *x = bx, *y = by;
    }
    return best < (1 << 30);
  }

  // The pointer to a map point's place on the screen; a point off the view
  // (or under the dashboard's panels) is pulled in along the line from the
  // helicopter's picture, as a player points that way. True when the
  // pointer is asked to the point itself.
  bool PointAtMap(int x, int y) {
    const Rect& screen = Seen().screen;
    int sx = x - screen.left, sy = y - screen.top;
    const Rect box = SafeBox();
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    if (const Sight* me = Me()) {
      cx = std::clamp<int>(me->x - screen.left, box.left, box.right - 1);
      cy = std::clamp<int>(me->y - screen.top, box.top, box.bottom - 1);
    }
    const bool onIt = sx >= box.left && sx < box.right && sy >= box.top && sy < box.bottom;
    for (int k = 64; k > 0 && !onIt; --k) {
      const int px = cx + (sx - cx) * k / 64, py = cy + (sy - cy) * k / 64;
      if (px >= box.left && px < box.right && py >= box.top && py < box.bottom) {
        sx = px;
        sy = py;
        break;
      }
      if (k == 1) sx = cx, sy = cy;
    }
    goalX_ = sx;
    goalY_ = sy;
    wantPointer_ = true;
    return onIt;
  }
  // True once the pointer is where it was asked (as seen).
  bool PointerThere() const {
    return wantPointer_ && std::abs(Seen().pointerX - goalX_) <= 2 && std::abs(Seen().pointerY - goalY_) <= 2;
  }

  // Steers towards a map point: the pointer beyond it on the line from the
  // helicopter's picture and Up held while farther than `near`. Returns the
  // distance left.
  int FlyTowards(int x, int y, int near) {
    const Sight* me = Me();
    if (!me) return 1 << 30;
    const int dx = x - me->groundX, dy = y - me->groundY;
    const int d = OctDistance(dx, dy);
    if (d <= near) return d;
    const int reach = std::max(1, d);
    PointAtMap(me->x + dx + dx * 120 / reach, me->y + dy + dy * 120 / reach);
    // Off the throttle early enough to come to rest there: the way it
    // goes in a second at its speed.
    wantForward_ = d > near + Speed();
    return d;
  }

  // A key pressed in this pass and released in the next.
  void Tap(int scan) {
    plat::TestKeyDown(scan);
    tapped_[scan] = true;
  }
  void TapSlotKey(int slot) {
    if (slot >= 0 && slot <= 9) Tap(slot == 9 ? kKeyFirstSlot + 9 : kKeyFirstSlot + slot);
  }
  // The left button held through this pass; clicked (at a hand's pace).
  void HoldFire() { wantHold_ = true; }
  void Click() { wantClick_ = true; }
  void Forward() { wantForward_ = true; }

  // Chooses the slot showing the icon with its number key; true once the
  // dashboard shows it chosen.
  bool Choose(int icon) {
    const int slot = Seen().SlotShowing(icon);
    if (slot < 0) return false;
    if (Seen().chosenSlot == slot) return true;
    if ((Seen().clockMs - lastChoice_) >= 400) {
      TapSlotKey(slot);
      lastChoice_ = Seen().clockMs;
    }
    return false;
  }

  // One pass of an attack on a thing drawn on the map: the pointer on its
  // picture; while the pointer shows the point beyond the weapon's reach
  // (or the thing is off the view), closer; with the target crosshair, the
  // weapon fired (the button held, or clicked). When the pointer on it
  // shows no target, another part of its picture is tried.
  void Attack(const Sight& target, bool hold) {
    const Sight* me = Me();
    if (!me) return;
    const Look& seen = Seen();
    if (target.key != attackKey_) attackKey_ = target.key, aimPart_ = 0, closing_ = 0;
    if (std::getenv("SKYVANE_PILOT_TRACE") && ++traced_ % 20 == 0)
      std::fprintf(stderr, "  attack %s at (%d,%d)\n", target.picture.c_str(), target.x, target.y);
    static const int kParts[5][2] = {{2, 2}, {2, 1}, {1, 2}, {3, 2}, {2, 3}};  // quarters of the picture
    const int w = std::max(1, target.rect.right - target.rect.left), h = std::max(1, target.rect.bottom - target.rect.top);
    const int x = target.rect.left + w * kParts[aimPart_][0] / 4, y = target.rect.top + h * kParts[aimPart_][1] / 4;
    if (!PointAtMap(x, y)) {
      FlyTowards(target.groundX, target.groundY, 48);
      return;
    }
    // The pointer seen on its picture (it may have moved on since).
    const int px = seen.pointerX + seen.screen.left, py = seen.pointerY + seen.screen.top;
    if (px < target.rect.left - 4 || px > target.rect.right + 4 || py < target.rect.top - 4 || py > target.rect.bottom + 4)
      return;
    switch (seen.pointerShape) {
      case kPointerOutOfRange:
        // Beyond reach: closer, and on a little once it is in reach.
        wantForward_ = true;
        closing_ = 8;
        return;
      case kPointerTarget:
        if (closing_ > 0) --closing_, wantForward_ = true;
        if (hold) HoldFire();
        else Click();
        return;
      default:
        if (++misses_ > 3) aimPart_ = (aimPart_ + 1) % 5, misses_ = 0;
        return;
    }
  }

  // Hovers over a thing on the ground until the winch takes it aboard (the
  // winch lowers by itself over cargo); true once a slot shows its icon,
  // or once it was seen lifted on the rope and then gone into the
  // helicopter. The first thing asked for is followed to the end.
  bool Winch(const Sight* cargo, int icon) {
    if (icon >= 0 && Seen().SlotShowing(icon) >= 0) return winchDone_ = true;
    if (winchDone_) return true;
    if (!winchKey_ && cargo) winchKey_ = cargo->key;
    const Sight* c = Seen().ByKey(winchKey_);
    if (!c && hooked_) return winchDone_ = true;
    if (!c) {
      for (const Sight& m : memory_)
        if (m.key == winchKey_) c = &m;
      if (!c) return false;
    }
    // Lifted off its spot it hangs on the rope: keep still.
    if (c->lift > 0) {
      hooked_ = true;
      return false;
    }
    FlyTowards(c->groundX, c->groundY, 4);
    return false;
  }

  // The helicopter came down nearer its shadow in the last second.
  bool Descending() const { return lifts_.size() > 1 && lifts_.back().lift < lifts_.front().lift - 2; }
  // How far the helicopter went over the last second seen.
  int Speed() const {
    if (lifts_.size() < 2) return 0;
    return Distance(lifts_.front().x, lifts_.front().y, lifts_.back().x, lifts_.back().y);
  }

  // The helicopter sits on the ground: drawn on its shadow.
  bool Landed() const {
    const Sight* me = Me();
    return me && me->lift <= 2;
  }

 private:
  // The part of the screen where the pointer is on the map and on no
  // control of the dashboard: below the console's buttons and above the
  // row of item slots and the command buttons.
  static Rect SafeBox() {
    const Rect& v = MapViewRect;
    const int h = v.bottom - v.top;
    // Within where the pointer can go, too.
    return Rect{std::max(v.left + 1, ClipRect.left), std::max<int>(v.top + h / 15, ClipRect.top),
                std::min(v.right - 1, ClipRect.right - 1), std::min<int>(v.bottom - h / 10, ClipRect.bottom - 1)};
  }
  void Hold(int scan, bool down) {
    if (held_[scan] == down) return;
    if (down) plat::TestKeyDown(scan);
    else plat::TestKeyUp(scan);
    held_[scan] = down;
  }

  void Remember(const Look& look) {
    // What was remembered inside this view and is not in it any more is gone.
    const Rect& v = look.view;
    memory_.erase(std::remove_if(memory_.begin(), memory_.end(),
                                 [&](const Sight& m) {
                                   const bool inView = m.x >= v.left + 24 && m.x < v.right - 24 && m.y >= v.top + 24 &&
                                                       m.y < v.bottom - 24;
                                   return inView || look.ByKey(m.key);
                                 }),
                  memory_.end());
    for (const Sight& s : look.sights)
      if (!s.mine && s.key) memory_.push_back(s);
  }

  static inline const Look kNothing{};
  std::vector<Sight> memory_;
  struct Track {
    uint32_t clockMs;
    int lift, x, y;
  };
  std::deque<Track> lifts_;  // the helicopter's height and ground spot seen, by time
  std::deque<Look> looks_;
  bool tapped_[256] = {};
  bool held_[256] = {};
  bool wantForward_ = false, wantHold_ = false, wantClick_ = false, buttonDown_ = false;
  bool wantPointer_ = false;
  int goalX_ = 0, goalY_ = 0;
  uint32_t lastPress_ = 0, lastChoice_ = 0, lastPassClock_ = 0;
  uint32_t attackKey_ = 0, winchKey_ = 0;
  bool hooked_ = false, winchDone_ = false;
  int aimPart_ = 0, misses_ = 0, closing_ = 0, traced_ = 0;
  int stuck_ = 0, backing_ = 0, lastX_ = 0, lastY_ = 0;
  bool backLeft_ = false;
};

// The first item outside the map among those on it ("" when none): a
// check of the tests, not a thing the pilot looks at.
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
