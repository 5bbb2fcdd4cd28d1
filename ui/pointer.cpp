/*
 * Draws the animated mouse pointer and decides which pointer to show and which item the selected
 * weapon aims at. PointerInputStep chooses the type, through AimPointer when a weapon is selected,
 * and DrawPointer then advances the frame and draws it. Over the game the covered pixels go to
 * gGameUnder, from which PointerLiftFrom can mend a copy of the frame; over a menu screen they go
 * to Pointer.saveUnder. LoadPointers has to run before a pointer can appear, and again after
 * PointerReset.
 */
#include "ui/pointer.h"

#include <cstring>
#include <vector>

#include "platform/surface.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/sprite.h"
#include "shell/timer.h"
#include "boardgame/go.h"
#include "net/comm.h"
#include "shell/anim.h"
#include "ui/uiscreen_vorn.h"
#include "units/copter.h"
#include "units/unit.h"
#include "units/unitdefs.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/mapview.h"
#include "world/position.h"

PointerState Pointer{};
// The item AimPointer last accepted as a target, or 0. It is kept as a uid and looked up at each
// use, not held as a pointer.
uint32_t PointerItemUid = 0;
// The last unit found by the pointer, even one out of range. It stays set when the pointer moves
// on.
uint32_t LastPointedUnit = 0;
// When not 0, the menu screen is not redrawn under the pointer, which then relies on the
// save-under alone.
int PointerScreenRedrawOff = 0;

namespace {

constexpr int kSaveUnderSide = 32;

// True for the whole of game mode. Together with a CurrentScreen it means a screen lying over the
// running game.
bool OverlayOpen() { return GameInfo.GameMode == kModeGame; }

// Places the sprite so that its hot spot lies on the mouse: with the mouse at 100, 50, a hot spot
// of 3, 2 and a 16 x 16 sprite this gives 97, 48, 113, 64.
Rect PointerRect(const Sprite* s) {
  const int x = MouseState.pointerX - s->hotX, y = MouseState.pointerY - s->hotY;
  return Rect{x, y, x + (s->size.right - s->size.left), y + (s->size.bottom - s->size.top)};
}

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
         a.bottom < b.bottom ? a.bottom : b.bottom};
  // Rectangles that only touch share no pixel and also give the all-zero rectangle.
  if (r.left >= r.right || r.top >= r.bottom) return Rect{0, 0, 0, 0};
  return r;
}
bool Empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Run-length frames draw only into the locked drawing surface.
void DrawFrame() {
  if (!DrawSurface || !Pointer.current) return;
  // The lock is left in place; callers call UnlockSurface before they copy from or to the surface.
  LockSurface(DrawSurface);
  DrawSprite(Pointer.current, MouseState.pointerX, MouseState.pointerY, 0);
}

void StepAnimation() {
  // A frame of -1 marks a pointer that does not animate.
  if (Pointer.frame < 0 || ReadTimerMs() < Pointer.nextFrameMs) return;
  Sprite* const* frames = Pointer.sprites[Pointer.type];
  int next = Pointer.frame + 1;
  // The count is tested before the array is read. Three loaded frames run 0, 1, 2 and back to 0.
  if (next >= kPointerFrames || !frames[next]) next = 0;
  if (next == 0 && !frames[1]) {
    Pointer.frame = -1;  // a single frame does not animate
  } else {
    Pointer.frame = next;
  }
  Pointer.current = frames[next];
  // Counted from now and not from the missed due time, so a slow stretch is not followed by a
  // burst of frames.
  Pointer.nextFrameMs = ReadTimerMs() + kPointerFrameMs;
}

// What the last pointer drawn over the game covered, and how it looked, so
// that a copy of that frame can be had without it.
struct GameUnder {
  // An empty rectangle means that neither picture may be used.
  Rect rect{0, 0, 0, 0};
  std::vector<uint8_t> under, drawn;
};
GameUnder gGameUnder;

// Copies rect of surface into or out of buf.
bool CopyRect(plat::Surface* surface, const Rect& rect, std::vector<uint8_t>* buf, bool out) {
  // A surface that cannot be locked gives false and leaves the buffer as it was.
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (!surface || plat::Lock(surface, &bits, &pitch) != plat::kDisplayOk || !bits) return false;
  // One byte is one pixel here, so the width is also the length of a row copy. Nothing is clipped:
  // rect must lie inside the surface, and when copying in, buf must already hold width times
  // height bytes.
  const size_t w = static_cast<size_t>(rect.right - rect.left);
  if (out) buf->resize(w * static_cast<size_t>(rect.bottom - rect.top));
  for (int y = rect.top; y < rect.bottom; ++y) {
    // Rows are found by the pitch, which can be wider than the picture. The buffer has no such
    // gaps.
    uint8_t* line = bits + static_cast<ptrdiff_t>(y) * pitch + rect.left;
    uint8_t* kept = buf->data() + static_cast<size_t>(y - rect.top) * w;
    if (out) std::memcpy(kept, line, w);
    else std::memcpy(line, kept, w);
  }
  plat::Unlock(surface);
  return true;
}

// Over a menu screen: the screen is redrawn under the pointer on the back
// buffer, and only the pointer's old and new places go to the target.
void DrawOverMenuScreen() {
  plat::Surface* target = DrawSurface;
  UnlockSurface();
  SetDrawSurface(BackBuffer);
  const Rect display{0, 0, ScreenWidth, ScreenHeight};
  // The old pointer is wiped first by putting back what it covered. This matters when the screen
  // is not redrawn below, as the old pointer would otherwise stay on the back buffer.
  if (Pointer.saveValid && Pointer.saveUnder && BackBuffer) {
    const Rect& r = Pointer.saveRect;
    plat::BltFast(BackBuffer, r.left, r.top, Pointer.saveUnder, plat::SurfRect{0, 0, r.right - r.left, r.bottom - r.top},
                  false);
  }
  if (!PointerScreenRedrawOff && CurrentScreen) CurrentScreen->Draw(&CurrentScreen->rect);
  UnlockSurface();
  Rect now{0, 0, 0, 0};
  if (Pointer.current) {
    now = PointerRect(Pointer.current);
    const Rect met = Intersect(now, display);
    // Set again only once new pixels have been saved, so an older picture is never put back at a
    // later place.
    Pointer.saveValid = 0;
    if (!Empty(met) && Pointer.saveUnder && BackBuffer) {
      // The save-under holds at most 32 x 32 of it.
      Rect kept = met;
      // Cut from the right and bottom: a visible part from 10 to 50 is kept from 10 to 42.
      if (kept.right - kept.left > kSaveUnderSide) kept.right = kept.left + kSaveUnderSide;
      if (kept.bottom - kept.top > kSaveUnderSide) kept.bottom = kept.top + kSaveUnderSide;
      // This has to come before DrawFrame, or the saved picture would hold the pointer itself.
      plat::BltFast(Pointer.saveUnder, 0, 0, BackBuffer, plat::SurfRect{kept.left, kept.top, kept.right, kept.bottom},
                    false);
      Pointer.saveRect = kept;
      Pointer.saveValid = 1;
    }
    DrawFrame();
    UnlockSurface();
  }
  SetDrawSurface(target);
  const Rect left = Intersect(Pointer.previousRect, display);
  if (target && target != BackBuffer && BackBuffer && !Empty(left)) {
    // The primary surface is addressed in desktop coordinates, so the position of the game's
    // display is added. Other surfaces start at 0, 0.
    const int dx = target == PrimarySurface ? ScreenRect.left : 0, dy = target == PrimarySurface ? ScreenRect.top : 0;
    plat::BltFast(target, left.left + dx, left.top + dy, BackBuffer,
                  plat::SurfRect{left.left, left.top, left.right, left.bottom}, false);
  }
  // Stored unclipped, and cut to the display when it is next used.
  Pointer.previousRect = now;
}

}  // namespace

void LoadPointers() {
  // Releases the save-under of an earlier load before a new one is made.
  FreePointers();
  // Outside the game only the plain pointer is loaded.
  const int types = GameInfo.GameMode == kModeGame ? kPointerTypeCount : 1;
  for (int type = 0; type < types; ++type)
    for (int frame = 0; frame < kPointerFrames; ++frame) {
      Sprite* s = GetSprite(0, type, frame, 0, 0);
      if (!s) break;  // a missing frame ends the type's frames
      Pointer.sprites[type][frame] = s;
    }
  Pointer.current = Pointer.sprites[0][0];
  Pointer.frame = 0;
  Pointer.nextFrameMs = ReadTimerMs() + kPointerFrameMs;
  Pointer.previousRect = Rect{0, 0, 0, 0};
  Pointer.saveUnder = CreateOffscreenSurface(kSaveUnderSide, kSaveUnderSide, 0, -1);
  Pointer.saveValid = 0;
}

void FreePointers() {
  // The frames belong to the sprite cache, which a level load or teardown
  // empties as a whole: they are only forgotten here.
  for (auto& frames : Pointer.sprites)
    for (Sprite*& s : frames) s = nullptr;
  if (Pointer.saveUnder) ReleaseOffscreenSurface(Pointer.saveUnder);
  Pointer.saveUnder = nullptr;
  Pointer.saveValid = 0;
  Pointer.current = nullptr;
}

void ShowPointer(int on) {
  Pointer.shown = on;
  // What was saved under the pointer may be out of date by the time it is next drawn, so it must
  // not be put back.
  Pointer.saveValid = 0;
}

void SetPointerType(int type, int force) {
  if (type < 0 || type >= kPointerTypeCount) return;
  // An unforced change is refused while the game clock still shows the moment of the last change,
  // so there is at most one per clock value. Forced calls pass.
  if (!force && GameInfo.GameClockMs == Pointer.typeChangeClock) return;
  // Asking for the type already shown must not restart its animation, as PointerInputStep asks
  // again on each call.
  if (type == Pointer.type) return;
  Pointer.type = type;
  Pointer.typeChangeClock = GameInfo.GameClockMs;
  // The unit controls read the pointer's type as their pointer mode.
  GameInfo.PlayerPointerState = type;
  Pointer.current = Pointer.sprites[type][0];
  Pointer.frame = 0;
  // Frame 0 shows for a whole step, as every other frame does.
  Pointer.nextFrameMs = ReadTimerMs() + kPointerFrameMs;
}

void DrawPointer() {
  if (!Pointer.shown) return;
  StepAnimation();
  if (!CurrentScreen || OverlayOpen()) {
    // The menu's save-under does not match a frame drawn by this path.
    Pointer.saveValid = 0;
    if (Pointer.current) {
      // Emptied first, so that a failed copy leaves nothing for PointerLiftFrom to use.
      gGameUnder.rect = Rect{0, 0, 0, 0};
      const Rect met = Intersect(PointerRect(Pointer.current), Rect{0, 0, ScreenWidth, ScreenHeight});
      plat::Surface* target = DrawSurface;
      // CopyRect takes its own lock, so the drawing lock is released before each copy. DrawFrame
      // takes it again in between.
      UnlockSurface();
      if (!Empty(met) && CopyRect(target, met, &gGameUnder.under, true)) gGameUnder.rect = met;
      DrawFrame();
      UnlockSurface();
      // Both pictures are needed, one to recognise the pointer and one to remove it, so losing the
      // second discards the first.
      if (!Empty(gGameUnder.rect) && !CopyRect(target, met, &gGameUnder.drawn, true)) gGameUnder.rect = Rect{0, 0, 0, 0};
      Pointer.previousRect = PointerRect(Pointer.current);
    } else {
      Pointer.previousRect = Rect{0, 0, 0, 0};
    }
    return;
  }
  DrawOverMenuScreen();
}

void PointerLiftFrom(plat::Surface* surface) {
  const Rect r = gGameUnder.rect;
  // The surface may be smaller than the display the rectangle was clipped to, and CopyRect does no
  // clipping.
  if (Empty(r) || !surface || r.right > plat::SurfaceWidth(surface) || r.bottom > plat::SurfaceHeight(surface)) return;
  std::vector<uint8_t> now;
  // Only a picture that still shows that pointer as drawn is mended.
  if (!CopyRect(surface, r, &now, true) || now != gGameUnder.drawn) return;
  CopyRect(surface, r, &gGameUnder.under, false);
}

// Returns 1 only with a target in range, whose uid is then in PointerItemUid. On 0 that uid is
// left alone, so the caller clears it beforehand. The type changes are forced because the aim can
// change more than once at one clock value.
int AimPointer() {
  Copter* copter = GetArmyCopter(LocalArmy);
  if (!copter) {
    SetPointerType(kPointerNormal, 1);
    return 0;
  }
  Item* self = CopterItem(copter);
  const int px = MouseState.pointerWorldX, py = MouseState.pointerWorldY;
  // A square of 80 world units about the pointer: at x 500 it spans 460 to 540.
  const Rect box{px - 40, py - 40, px + 40, py + 40};
  // The player's own copter is left out, or it would count as an item under the pointer.
  const bool itemUnder = GridQueryPixelsPickup(box, &MapDisplayGrid, self) != nullptr;
  const int slot = copter->unit.SelectedSlot;
  // The slot is checked before it indexes the array. Anything but a weapon in it counts as no
  // weapon.
  Item* weapon = slot >= 0 && slot < kMaxCopterSlots ? ItemFromUid(copter->unit.SlotUids[slot]) : nullptr;
  if (weapon && weapon->Type != kItemTypeWeapon) weapon = nullptr;
  if (!weapon) {
    SetPointerType(itemUnder ? kPointerNotTarget : kPointerNormal, 1);
    return 0;
  }
  const int type = WeaponItemType(weapon);
  const int count = WeaponItemCount(weapon);
  int refY = self->Y;
  // For this type the range is measured from a point shifted by the copter's lift: Y 300 with a
  // lift of 20 gives 280.
  if (type == 101 && ItemElementCount(self) > 0) refY -= ItemElement(self)->lift;
  const uint32_t reference = PackPoint(self->X, refY);
  const int maxRange = WeaponRangeFrom(weapon, self);
  const int minRange = type >= 0 && type < kWeaponTypeCount ? WeaponInfo[type].minRange : 0;
  // Both limits are inclusive, so a point exactly at the minimum or maximum range can be hit.
  auto inRange = [&](uint32_t point) {
    const int d = PointDistance(reference, point);
    return d >= minRange && d <= maxRange;
  };

  Item* target = nullptr;
  if (type == 108 || type == 109) {
    // Board squares are no targets of the search: a stone goes to the square by the pointer.
    target = GoSquareNear(PackPoint(px, py));
  } else {
    uint32_t targetUid = NearestObjectToView(self, weapon, 1, box);
    // The search is repeated with 0 only when the first finds nothing, so a result of the first
    // always wins.
    if (!targetUid) targetUid = NearestObjectToView(self, weapon, 0, box);
    target = ItemFromUid(targetUid);
  }
  if (target) {
    // Noted before the range test, so units too far away are remembered too.
    if (IsUnit(target)) LastPointedUnit = target->Uid;
    int16_t aim[3] = {0, 0, 0};
    uint32_t aimUid = 0;
    CopterAimPoint(copter, weapon, target, aim, &aimUid);
    // An aim point of 0, 0 counts as none given, and the target's own position is used.
    const uint32_t point = aim[0] || aim[1] ? PackPoint(aim[0], aim[1]) : PackPoint(target->X, target->Y);
    if (inRange(point)) {
      const bool sameKind = target->Type == kItemTypeWeapon && WeaponItemType(target) == type;
      // With a count of -2 only a weapon item of the same type is accepted as a target; with any
      // other count every target in range is.
      if (count != -2 || sameKind) {
        PointerItemUid = target->Uid;
        SetPointerType(kPointerTarget, 1);
        return 1;
      }
      SetPointerType(itemUnder ? kPointerNotTarget : kPointerOutOfRange, 1);
      return 0;
    }
  }
  // Reached with no target or with one out of range. An item under the pointer then takes
  // precedence over the range pointers.
  if (itemUnder) {
    SetPointerType(kPointerNotTarget, 1);
    return 0;
  }
  if (count == -2) {
    SetPointerType(kPointerOutOfRange, 1);
    return 0;
  }
  int pointY = py;
  // Over a platform the range is measured to the pointer's position shifted by the platform's
  // lift. A platform without lift changes nothing.
  if (Item* platform = PlatformAt(PackPoint(px, py), self->Altitude)) {
    if (ItemElementCount(platform) > 0 && ItemElement(platform)->lift != 0) pointY += ItemElement(platform)->lift;
  }
  SetPointerType(inRange(PackPoint(px, pointY)) ? kPointerNormal : kPointerOutOfRange, 1);
  return 0;
}

void PointerInputStep(int overDashboard) {
  // While text is typed or input is locked nothing changes, and the last target stays in
  // PointerItemUid.
  if (CharHandler || GameInfo.InputLock) return;
  PointerItemUid = 0;
  const uint32_t screen = PackPoint(MouseState.pointerX, MouseState.pointerY);
  if (PointInRect(MapViewRect, screen)) {
    // Marked only when it is 0, so a value already there is not overwritten.
    if (MouseState.leftChanged && MouseState.dragWord == 0) MouseState.dragWord = -1;
    Copter* copter = GetArmyCopter(LocalArmy);
    // Without a copter the slot is -1, which keeps the next line from reading through the null
    // pointer.
    const int slot = copter ? copter->unit.SelectedSlot : -1;
    Item* held = slot >= 0 && slot < kMaxCopterSlots ? ItemFromUid(copter->unit.SlotUids[slot]) : nullptr;
    // The dashboard comes before the weapon: over it no aim is taken and the target stays 0.
    if (overDashboard) {
      SetPointerType(kPointerDashboard, 1);
    } else if (held && held->Type == kItemTypeWeapon) {
      AimPointer();
    } else {
      SetPointerType(kPointerNormal, 1);
    }
  } else if (!MouseState.leftDown) {
    // Outside the map view the type is kept while the left button is held, so a drag that leaves
    // the view keeps its pointer.
    SetPointerType(kPointerNormal, 0);
  }
}

Item* PlayerAimTarget() { return ItemFromUid(PointerItemUid); }

void PointerReset() {
  // The sprite cache owns the frames and is reset on its own; only the
  // save-under is the pointer's.
  if (Pointer.saveUnder) ReleaseOffscreenSurface(Pointer.saveUnder);
  // The surface is released first because this overwrites the only pointer to it. It also hides
  // the pointer and forgets its frames.
  Pointer = PointerState{};
  gGameUnder = GameUnder{};
  PointerItemUid = 0;
  LastPointedUnit = 0;
  PointerScreenRedrawOff = 0;
}
