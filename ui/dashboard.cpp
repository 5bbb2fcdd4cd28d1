// The dashboard frame, the item selector and the button bar.
#include "ui/dashboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "shell/ExtnText.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/sprite.h"
#include "shell/text.h"
#include "shell/army.h"
#include "net/comm.h"
#include "ui/options.h"
#include "units/copter.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"

DashPanel* Dashboard = nullptr;
// Rebuilt on each DashInput call: cleared first, raised by PressRule, then handed to
// PointerInputStep.
int HudHover = 0;

namespace {

void Sound(int row) { PlaySfx(row, 0, 0, 0, 0); }

// Gives 0 when the font cannot be loaded; otherwise the height of a capital A stands for the whole
// line.
int FontLineHeight(int slot) {
  TextSize size{0, 0};
  if (!LoadFont(slot)) return 0;
  GetTextExtent("A", slot, &size);
  return size.cy;
}

// The press-and-release rule the slots and buttons share: a left press
// inside arms the control, a release inside after it fires; true on firing.
bool PressRule(const Rect& rect, int32_t* hover, int32_t* pressed) {
  const bool inside = PointInRect(rect, PackPoint(MouseState.pointerX, MouseState.pointerY));
  // Leaving the rectangle disarms the control, so a press dragged out and back in does not fire on
  // release.
  if (!inside) {
    *hover = 0;
    *pressed = 0;
    return false;
  }
  // Only the moment of pressing arms. A button already held when the pointer enters falls through
  // to the last branch, which leaves HudHover alone.
  if (MouseState.leftDown && MouseState.leftChanged) {
    *pressed = 1;
    *hover = 1;
    HudHover = 1;
    return false;
  }
  if (!MouseState.leftDown && MouseState.leftChanged && *pressed) {
    *pressed = 0;
    *hover = 1;
    HudHover = 1;
    return true;
  }
  if (!MouseState.leftDown) {
    *hover = 1;
    HudHover = 1;
  } else if (*pressed) {
    HudHover = 1;
  } else {
    *hover = 0;
  }
  return false;
}

Sprite* DashSprite(int number, int frame) { return GetSprite(10, number, frame, 0, 0); }

// The box stands on the bottom edge and grows upwards. Its width is the text plus 4, which leaves
// the 2-pixel margin used below on both sides.
void DrawLabel(int left, int bottom, const char* text, int font, int height) {
  if (!text || !*text) return;
  const int width = GetTextExtent(text, font, nullptr) + 4;
  Rect r{left, bottom - height, left + width, bottom};
  ShadeRect(r);
  DrawTextClipped(r.left + 2, r.top + 2, text, font, r, ColorWhite);
}

}  // namespace

uint8_t DashColour(int red, int green, int blue) {
  return CurrentPalette ? NearestPaletteIndex(CurrentPalette, red, green, blue, 0) : 0;
}

Copter* DashPlayerCopter() {
  Copter* c = GetArmyCopter(LocalArmy);
  if (!c) return nullptr;
  const Item* self = &c->unit.item;
  // This test decides whether the selector and button bar show and react. DashDraw, DashInput and
  // DashDropCargo fetch the army's copter directly and apply their own conditions.
  if (!(self->Flags & kItemMap) || (self->Flags & kItemUndeployed) || self->Health <= 0) return nullptr;
  return c;
}

// ---------------------------------------------------------------------------
// Frame

DashPanel::DashPanel() {
  SetRect(10, 21, 50, 50);
  focusable = 0;
  MapViewRect.right = ScreenWidth;
  radar = new RadarPanel();
  selector = new ItemSelectPanel();
  buttonBar = new ButtonBarPanel();
  AddChild(radar);
  AddChild(selector);
  AddChild(buttonBar);
  // In other modes talkingHead stays null, so Reset has to test it. Row 4 is the sound Update
  // plays when the copter returns.
  if (GameInfo.NetworkMode == 0) {
    talkingHead = new TalkingHeadPanel();
    AddChild(talkingHead);
    PreloadSfxRow(4);
    PreloadSfxRow(5);
  }
  // These lists are globals that outlive the panel, so a new panel must empty what an earlier one
  // left.
  ObjectiveMarkers.count = 0;
  SonarBuoys.count = 0;
  copterMissing = 0;
}

void DashPanel::Destroy(int flags) { UIWidget::Destroy(flags); }

void DashPanel::Reset() {
  radar->Reset();
  selector->Reset();
  buttonBar->Reset();
  if (talkingHead) talkingHead->Reset();
  ObjectiveMarkers.count = 0;
  SonarBuoys.count = 0;
  copterMissing = 0;
}

void DashPanel::Update() {
  // Returning here also leaves copterMissing as it was, so a copter that comes back meanwhile is
  // noticed on the first update after the lock ends.
  if (CharHandler || GameInfo.InputLock) return;
  x = 10;
  MapViewRect.right = ScreenWidth;
  UIWidget::Update();
  // Plays the sound once per return: an absent copter sets the flag, and the first update that
  // finds it again clears it. A copter present from the start makes no sound.
  if (!DashPlayerCopter()) {
    copterMissing = 1;
  } else if (copterMissing) {
    Sound(4);
    copterMissing = 0;
  }
}

void DashCreate() {
  // Frees existing panels first, so a repeated call does not leak them.
  DashFree();
  Dashboard = new DashPanel();
  Console = new MessageConsole();
  MarkedTextShown = 0;
}

// Keeps panels that exist and empties them, creating just the missing ones, so pointers to the
// existing panels stay valid. DashCreate replaces both.
void DashReset() {
  if (Dashboard) Dashboard->Reset();
  else Dashboard = new DashPanel();
  if (Console) Console->Empty();
  else Console = new MessageConsole();
  PlayerInvulnerable = 0;
}

void DashFree() {
  if (Console) {
    Console->Destroy(1);
    Console = nullptr;
  }
  if (Dashboard) {
    Dashboard->Destroy(1);
    Dashboard = nullptr;
  }
  // Without this, PointerOverDashboard could go on reporting a control that no longer exists.
  HudHover = 0;
}

int PointerOverDashboard() { return HudHover; }

void DashDraw() {
  SetDrawSurface(BackBuffer);
  if (Dashboard) Dashboard->Draw(&ClipRect);
  // Drawn after the dashboard, so the console lies on top where they overlap.
  if (Console) Console->Draw(&ClipRect);
  Copter* c = GetArmyCopter(LocalArmy);
  if (!c) return;
  const uint32_t now = GameInfo.GameClockMs;
  // The next flip counts from now, not from the time it was due, so a slow frame causes one flip
  // and no catching up: due at 1000 and drawn at 1040, the next comes at 1340.
  if (now >= c->blinkTime) {
    c->blinkOn = !c->blinkOn;
    c->blinkTime = now + 300;
  }
  if (!c->autoCombat && !InputLogActive) return;
  LockSurface(DrawSurface);
  if (InputLogActive) DrawText(10, 20, "Replaying Record", 3, ColorBlue);
  if (c->autoCombat) {
    DrawText(10, 170, "AutoCombat", 5, ColorBlue);
    if (c->blinkOn && (c->unit.AttackTargetUid || c->autoCombatUid)) DrawText(125, 170, "Engaged", 5, ColorOrange);
  }
}

void DashDropCargo() {
  Copter* c = GetArmyCopter(LocalArmy);
  if (!c) return;
  const int slot = c->unit.SelectedSlot;
  // Slot 0 cannot be dropped. An empty or out-of-range selection returns silently; the refusal
  // sound is kept for a held item over blocked ground.
  if (slot <= 0 || slot >= kSelectorSlots || !c->unit.SlotUids[slot]) return;
  const Item* self = &c->unit.item;
  const uint16_t tile = PosToTileIndex(PackPoint(self->X, self->Y));
  // The tile is read last, after the tests that the layer exists and a map is loaded.
  const bool open = MapState.Layers.Move && MapLoaded() && MapState.Layers.Move[tile] < kMoveBlocked;
  if (c->flightState == kLanded || open) CopterDropItem(c, slot);
  else Sound(1);
}

void DashInput() {
  // The order matters: clear the flag, let the console and dashboard raise it, then pass it to the
  // pointer step, which would otherwise get the previous frame's value.
  HudHover = 0;
  if (Console) Console->Update();
  if (Dashboard) Dashboard->Update();
  PointerInputStep(HudHover);
  // Stops typed letters from also triggering the actions bound to those keys. Pointer handling
  // above has already run.
  if (ConsoleTyping) return;
  Copter* c = GetArmyCopter(LocalArmy);
  if (!c || c->unit.item.Health <= 0) return;
  if (ActionPressed(kActionBeacon)) CopterDropBeacon();
  // Assigns from right to left: the copter's switch flips, and the option then takes the new
  // value.
  if (ActionPressed(kActionAutoCombat)) AutoCombatOption = c->autoCombat = !c->autoCombat;
  if (ActionPressed(kActionDropCargo)) DashDropCargo();
  if (ActionPressed(kActionHudButtons)) HudButtonsOption = !HudButtonsOption;
  if (ActionPressed(kActionDropWinch)) WinchLowerButton();
  if (ActionPressed(kActionRaiseWinch)) WinchRaise(0);
}

// The periodic leader effect sits behind a switch nothing in the game sets.
void DashPeriodicEffect() {}

// ---------------------------------------------------------------------------
// Item selector

int WeaponIconNumber(int type) {
  struct Row {
    int icon;
    int types[6];
  };
  static const Row kIcons[] = {
      {0, {101}},      {1, {72}},  {2, {92}},  {3, {86}},  {4, {87}},  {5, {97}},
      {7, {46, 47, 53, 102, 113, 114}},          {9, {96}},  {10, {83}}, {11, {80}}, {13, {78}},
      {14, {91}},      {15, {94}}, {16, {77, 110}},          {17, {108, 109}},       {18, {82}},
      {19, {93}},      {20, {76}}, {21, {22}}, {22, {88}}, {23, {111}}, {24, {95}},
  };
  // Rows with fewer than six types are padded with zeros, so type 0 would otherwise match the
  // first row and return icon 0. For real types, 53 gives icon 7 and 109 gives icon 17.
  if (type <= 0) return -1;
  for (const Row& r : kIcons)
    for (int t : r.types)
      if (t == type) return r.icon;
  return -1;
}

ItemSelectPanel::ItemSelectPanel() {
  focusable = 0;
  // The pictures work in pairs, plain then highlighted: 0 and 1 the slot frame, 2 and 3 its
  // inside, 4 and 5 the bar, 6 and 7 the bar's filled part.
  for (int i = 0; i < 8; ++i) frames[i] = DashSprite(120 + i, 0);
  // Frame width plus an 8-pixel gap; 48 when the frame picture is missing.
  step = (frames[0] ? frames[0]->size.right : 40) + 8;
  labelHeight = FontLineHeight(labelFont) + 4;
  fillIdle = DashColour(50, 113, 38);
  fillSelected = DashColour(0, 255, 0);
}

void ItemSelectPanel::Destroy(int flags) { UIWidget::Destroy(flags); }

void ItemSelectPanel::Reset() {
  for (int i = 0; i < kSelectorSlots; ++i) slotHover[i] = slotPressed[i] = 0;
  // Looked up again because a palette index holds only for the palette it was found in.
  fillIdle = DashColour(50, 113, 38);
  fillSelected = DashColour(0, 255, 0);
}

namespace {
// The range tests come before the array read, so callers may pass a slot beyond the copter's
// count, as Update does with slot 9.
bool SlotHolds(const Copter* c, int slot) {
  return slot >= 0 && slot < std::min<int>(c->slotCount, kSelectorSlots) && c->unit.SlotUids[slot] != 0;
}
}  // namespace

void ItemSelectPanel::Update() {
  Copter* c = DashPlayerCopter();
  if (!c) return;
  const int count = std::clamp<int>(c->slotCount, 0, kSelectorSlots);
  if (count == 0) return;
  int clicked = -1;
  for (int i = 0; i < count; ++i) {
    if (!c->unit.SlotUids[i]) {
      slotHover[i] = 0;
      continue;
    }
    // The rectangles are those stored by the last Draw, so clicks follow what is on screen.
    if (PressRule(slotRects[i], &slotHover[i], &slotPressed[i])) clicked = i;
  }
  int chosen = clicked;
  // Slot keys override a click. Scanning stops at the first key found from the top, and the second
  // loop overrides this one: with the keys for slots 2 and 7 pressed together, 7 is chosen.
  for (int slot = 4; slot >= 0; --slot)
    if (ActionPressed(kActionSlot1 + slot)) {
      chosen = slot;
      break;
    }
  if (chosen < 0) chosen = clicked;
  for (int slot = 8; slot >= 5; --slot)
    if (ActionPressed(kActionSlot1 + slot)) {
      chosen = slot;
      break;
    }
  // Slot 9 wins over the other choices when it holds something; if it is empty, the chosen slot
  // still gets its turn.
  if (ActionPressed(kActionSlot0) && SlotHolds(c, 9)) CopterSetSelectedSlot(c, 9);
  else if (chosen >= 0 && SlotHolds(c, chosen)) CopterSetSelectedSlot(c, chosen);
  // Read after the selection above, so a step in the same frame starts from the new slot. The
  // clamp keeps the searches inside the copter's slots.
  const int selected = std::clamp<int>(c->unit.SelectedSlot, 0, count - 1);
  if (ActionPressed(kActionNextSlot) || MouseState.wheelDelta > 0) {
    // Going forward does not search past the end: with slots 0 and 2 held and 2 selected, no later
    // slot is found and 0 is taken.
    int next = 0;
    for (int slot = selected + 1; slot < count; ++slot)
      if (SlotHolds(c, slot)) {
        next = slot;
        break;
      }
    CopterSetSelectedSlot(c, next);
  } else if (ActionPressed(kActionPriorSlot) || MouseState.wheelDelta < 0) {
    // Going back wraps round and skips empty slots; from slot 0 of 6 it starts at 5. Counting the
    // tries ends the loop even when all slots are empty.
    int slot = selected == 0 ? count - 1 : selected - 1;
    for (int tries = 0; tries < count; ++tries, slot = slot == 0 ? count - 1 : slot - 1)
      if (SlotHolds(c, slot)) {
        CopterSetSelectedSlot(c, slot);
        break;
      }
  }
}

void ItemSelectPanel::Draw(const Rect*) {
  // Cleared before the early return, so no values from an older draw remain when there is no
  // copter.
  for (int i = 0; i < kSelectorSlots; ++i) shownIcon[i] = shownFill[i] = -1;
  shownChosen = -1;
  Copter* c = DashPlayerCopter();
  if (!c) return;
  const int count = std::clamp<int>(c->slotCount, 0, kSelectorSlots);
  const int selected = c->unit.SelectedSlot;
  shownChosen = selected;
  bool anyHover = false;
  // Needed before drawing starts, since a hovered slot further right must still suppress the
  // selected slot's label.
  for (int i = 0; i < count; ++i) anyHover = anyHover || slotHover[i];
  LockSurface(DrawSurface);
  for (int i = 0; i < count; ++i) {
    const int sx = 10 + i * step, sy = ScreenHeight - 48;
    Sprite* frame = frames[i == selected ? 1 : 0];
    // Saved for Update's hit test. Without a frame picture a plain area 24 pixels high keeps the
    // slot clickable.
    slotRects[i] = frame ? Rect{sx, sy, sx + frame->size.right, sy + frame->size.bottom} : Rect{sx, sy, sx + step - 8, sy + 24};
    DrawSprite(frame, sx, sy, 0);
    DrawSprite(frames[i == selected || slotHover[i] ? 3 : 2], sx + 3, sy + 3, 0);
    Item* item = ItemFromUid(c->unit.SlotUids[i]);
    // An empty slot keeps its frame but gets no icon, bar or label.
    if (!item) continue;
    int level = -1, maximum = 0;
    const char* label = nullptr;
    if (item->Type == kItemTypeWeapon) {
      const int type = WeaponItemType(item);
      const int icon = WeaponIconNumber(type);
      if (icon < 0) continue;
      DrawSprite(GetSprite(13, icon, i == selected ? 1 : 0, 0, 0), sx + 3, sy + 3, 0);
      shownIcon[i] = icon;
      maximum = WeaponMaxCount(item);
      level = WeaponItemCount(item);
      // A negative maximum is replaced by the present count, so the bar shows full, or is left out
      // when the count is 0.
      if (maximum < 0) maximum = level;
      label = WeaponTypeName(type);
    } else if (item->Type == kItemTypeTrooper) {
      const bool hero = TrooperHeroFlag(item);
      const char* name = TrooperDisplayName(item);
      const bool president = !hero && name && strcasecmp(name, "president") == 0;
      shownIcon[i] = hero ? 129 : president ? 130 : 128;
      DrawSprite(GetSprite(13, shownIcon[i], 0, 0, 0), sx + 3, sy + 3, 0);
      maximum = item->FullHealth;
      level = item->Health;
      label = GetExtnText(hero ? 375 : president ? 386 : 380);
    } else {
      continue;
    }
    // Also guards the divisions below against a zero maximum. A level of 30 out of 40 gives a fill
    // of 750, and a level above the maximum is held at 1000.
    if (maximum > 0 && level >= 0) {
      shownFill[i] = 1000 * std::min(level, maximum) / maximum;
      const int by = ScreenHeight - 18;
      Sprite* bar = frames[i == selected ? 5 : 4];
      DrawSprite(bar, sx, by, 0);
      Sprite* well = frames[i == selected ? 7 : 6];
      DrawSprite(well, sx + 3, by + 3, 0);
      if (well) {
        // Multiplying before dividing keeps the fraction: a well 32 pixels wide at 30 of 40 fills
        // 24. A width of 0 draws no lines.
        const int width = well->size.right * std::min(level, maximum) / maximum;
        const int height = well->size.bottom;
        for (int row = 0; row < height && width > 0; ++row)
          DrawHLine(by + 3 + row, sx + 3, sx + 3 + width - 1, i == selected ? fillSelected : fillIdle);
      }
    }
    if (slotHover[i] || (i == selected && !anyHover)) DrawLabel(sx, sy, label, labelFont, labelHeight);
  }
}

// ---------------------------------------------------------------------------
// Button bar

namespace {
void ButtonBeacon() { CopterDropBeacon(); }
void ButtonWinch() { WinchLowerButton(); }
}  // namespace

ButtonBarPanel::ButtonBarPanel() {
  focusable = 0;
  labelHeight = FontLineHeight(labelFont) + 4;
  static const int kPictures[3] = {110, 111, 112};
  static const int kTips[3] = {389, 388, 387};
  static void (*const kActions[3])() = {ButtonBeacon, DashDropCargo, ButtonWinch};
  shadows[0] = DashSprite(109, 0);
  shadows[1] = DashSprite(109, 1);
  // Buttons are laid out from right to left, so the first entry is the rightmost. With a
  // 1024-pixel screen and 32-pixel pictures they span 982 to 1014, 942 to 974 and 902 to 934.
  int right = ScreenWidth - 10;
  for (int i = 0; i < 3; ++i) {
    BarButton& b = buttons[i];
    b.up = DashSprite(kPictures[i], 0);
    b.down = DashSprite(kPictures[i], 1);
    const int w = b.up ? b.up->size.right : 32, h = b.up ? b.up->size.bottom : 32;
    b.rect = Rect{right - w, ScreenHeight - 48, right, ScreenHeight - 48 + h};
    right = b.rect.left - 8;
    b.tip = GetExtnText(kTips[i]);
    // Draw reads the tip's first character without a null test, so the pointer must always be
    // valid.
    if (!b.tip) b.tip = "";
    b.tipWidth = GetTextExtent(b.tip, labelFont, nullptr);
    b.action = kActions[i];
  }
}

void ButtonBarPanel::Destroy(int flags) { UIWidget::Destroy(flags); }

void ButtonBarPanel::Reset() {
  for (BarButton& b : buttons) b.state = b.pressed = 0;
}

void ButtonBarPanel::Update() {
  // Draw has the same condition, so a hidden bar cannot be clicked.
  if (!HudButtonsOption || !DashPlayerCopter()) return;
  for (BarButton& b : buttons) {
    int32_t hover = 0;
    const bool fired = PressRule(b.rect, &hover, &b.pressed);
    // State 2 is held down, 1 hovered and 0 idle. On the frame that fires, PressRule has already
    // cleared pressed, so the button shows as hovered.
    b.state = b.pressed ? 2 : hover ? 1 : 0;
    if (fired && b.action) b.action();
  }
}

void ButtonBarPanel::Draw(const Rect*) {
  if (!HudButtonsOption || !DashPlayerCopter()) return;
  LockSurface(DrawSurface);
  for (BarButton& b : buttons) {
    DrawSprite(shadows[b.state == 0 ? 0 : 1], b.rect.left + 3, b.rect.top + 3, 0);
    DrawSprite(b.state == 2 && b.down ? b.down : b.up, b.rect.left, b.rect.top, 0);
    if (b.state != 0 && b.tip[0]) {
      const int width = b.tipWidth + 4;
      // The tip shares the button's right edge and grows to the left, which keeps the rightmost
      // button's tip from running off the screen's right side.
      Rect r{b.rect.right - width, b.rect.top - labelHeight, b.rect.right, b.rect.top};
      ShadeRect(r);
      DrawTextClipped(r.left + 2, r.top + 2, b.tip, labelFont, r, ColorWhite);
    }
  }
}
