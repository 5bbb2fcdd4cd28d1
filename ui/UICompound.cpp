/*
 * Runs and paints the larger controls: a blinking lamp, a list box, two kinds of scroll bar, a
 * spin box, typewriter text and a viewer for pick-up types. Controls that scroll or step make
 * arrow buttons that point back through owner, so an arrow's step function can reach the control,
 * change its position or value, and then place the thumb or call onChange. Update reads the mouse,
 * the keys or the tick count and changes state; Draw paints that state. Links between controls,
 * such as listBox, scrollBar and lamp, start null and are tested before use.
 */
#include "ui/UICompound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/input.h"
#include "shell/sprite.h"
#include "shell/anim.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/text.h"
#include "platform/files.h"
#include "units/goodies.h"
#include "units/weapon.h"
#include "world/itemparts.h"

// Steps left to wait after a full stop. UITypewriterText::Update takes one off at each step of a
// little over 70 ms, so the 10 it sets there hold the text for at least 0.7 seconds.
int TypewriterPause = 0;
int TypewriterSteps = 0;
uint32_t ListBoxLastPressMs = 0;

namespace {

constexpr int kScanEnter = 28, kScanSpace = 57, kScanUp = 200, kScanDown = 208;

void Sound(int row) { PlaySfx(row, 0, 0, 0, 0); }
// True only while the key's change to up is still unacknowledged, so holding Space or Enter does
// not choose a row over and over.
bool Released(int scan) { return !KeyDown(scan) && KeyChanged(scan); }
bool Inside(const Rect& r, int px, int py) { return px >= r.left && px < r.right && py >= r.top && py < r.bottom; }
// A null clip gives an empty rectangle, not the whole of rect. Callers test for that with
// EmptyRect or pass the result on as the clip for text.
Rect Clipped(const Rect* clip, const Rect& rect) {
  Rect out{0, 0, 0, 0};
  if (clip) IntersectRect(*clip, rect, &out);
  return out;
}
bool EmptyRect(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }
int Width(const Sprite* s) { return s ? s->size.right - s->size.left : 0; }
int Height(const Sprite* s) { return s ? s->size.bottom - s->size.top : 0; }
void Lamp(UIBlinkLamp* lamp, int toggles) {
  if (lamp) lamp->Blink(toggles);
}

// Builds an auto-repeating arrow from three pictures named after base: "hScroll_arrowL_" becomes
// "hScroll_arrowL_INIT.bmp", "hScroll_arrowL_ROLL.bmp" and "hScroll_arrowL_DOWN.bmp". The step
// function casts owner without a check, so owner must be the control type that step expects. With
// a null parent the arrow joins no child list and the caller adds it, as UISpinBox does to put its
// field ahead of its arrows.
UIScrollArrow* Arrow(UIWidget* parent, UIWidget* owner, const char* base, int x, int y, int w, int h,
                     void (*step)(UIWidget*)) {
  const std::string b(base);
  auto* arrow = new UIScrollArrow((b + "INIT.bmp").c_str(), (b + "ROLL.bmp").c_str(), (b + "DOWN.bmp").c_str(), 0, x,
                                  y, w, h, step, nullptr);
  arrow->autoRepeat = 1;
  arrow->owner = owner;
  if (parent) parent->AddChild(arrow);
  return arrow;
}

}  // namespace

// ---------------------------------------------------------------------------
// Blink lamp

UIBlinkLamp::UIBlinkLamp(const char* offName, const char* onName, int opaqueFlag, int px, int py, int pw, int ph)
    : UIPanel(offName, opaqueFlag, px, py, pw, ph) {
  onBitmap = LoadScreenSprite(onName, opaqueFlag);
}

UIBlinkLamp::~UIBlinkLamp() {
  DestroyChildren();
  FreeSpritePtr(&onBitmap);
}

// Restarts any blink still running. The lamp is lit at once, so Blink(1) is a single 70 ms flash
// and Blink(3) shows on, off, on and then dark.
void UIBlinkLamp::Blink(int toggles) {
  active = 1;
  lit = 1;
  periodMs = 70;
  elapsedMs = 0;
  lastToggleMs = plat::TickCount();
  togglesLeft = toggles;
}

void UIBlinkLamp::Update() {
  const uint32_t now = plat::TickCount();
  // The unsigned subtraction keeps the interval right when the tick count wraps past zero.
  if (active && now - lastToggleMs >= static_cast<uint32_t>(periodMs)) {
    lastToggleMs = now;
    lit = !lit;
    // The last toggle forces the lamp dark whatever lit has just become. After Blink(2) the second
    // toggle turns it on, and without this it would stay on.
    if (--togglesLeft <= 0) {
      active = 0;
      lit = 0;
    }
  }
  UIWidget::Update();
}

void UIBlinkLamp::Draw(const Rect* clip) {
  image = lit ? onBitmap : bitmap;
  UIWidget::Draw(clip);
}

// ---------------------------------------------------------------------------
// List box

UIListBox::UIListBox(int px, int py, int pw, int ph, UIStringList* rows, void (*select)(UIListBox*, UIStringList*, int),
                     void (*each)(UIListBox*), void (*activate)(UIListBox*), int owns, int framedFlag)
    : list(rows), ownsList(owns), framed(framedFlag), onSelect(select), onEachUpdate(each), onActivateRow(activate),
      visibleRows((ph - 4) / 16) {
  // The row count comes from a 4-pixel margin and 16-pixel rows, so a height of 164 shows 10 rows.
  // A list with rows starts with row 0 selected; otherwise selected stays -1, which matches no
  // row.
  if (list && list->count > 0) selected = 0;
  SetRect(px, py, pw, ph);
}

// Linked siblings (arrows, scroll bar, lamp) go with the common parent in
// the same destruction, so none of them is touched here.
UIListBox::~UIListBox() {
  // With ownsList set, the list must have been made with new and have no other owner. Without it,
  // the list must outlive the box's use of it.
  if (ownsList) delete list;
}

// Scales the scroll position to the free part of the track. With 30 rows, 10 visible, a travel of
// 100 and a thumb 20 high, firstVisible 5 gives 5 * 80 / 20 = 20, and the last position, 20, gives
// 80. A list that fits in the box keeps the thumb at 0, which also avoids a division by zero.
void UIListBox::PlaceThumb() {
  if (!scrollBar || !list) return;
  const int span = list->count - visibleRows;
  scrollBar->thumbOffset = span > 0 ? firstVisible * (scrollBar->travel - scrollBar->ThumbHeight()) / span : 0;
}

void UIListBox::Update() {
  // Taken before onEachUpdate, so a scroll made by that callback still moves the thumb and makes a
  // sound. The cursor and the selection are noted after it, so its changes to those stay silent.
  const int firstBefore = firstVisible;
  UpdateScreenRect();
  if (!list) return;
  if (onEachUpdate) onEachUpdate(this);
  const int selectedBefore = selected, cursorBefore = cursor;
  if (parent && MouseState.moved && !disabled) {
    hover = Inside(rect, MouseState.pointerX, MouseState.pointerY);
    if (hover) {
      if (!focused) SetFocus(1);
      // A pointer 40 pixels below the top with firstVisible 5 gives 5 + 36 / 16 = row 7. Inside
      // the top margin the division rounds to 0 and gives the first visible row. Below the last
      // row the last one is taken, and an empty list gives -1, which is why the code further down
      // tests cursor >= 0.
      int row = firstVisible + (MouseState.pointerY - rect.top - 4) / 16;
      if (row >= list->count) row = list->count - 1;
      if (row != cursor) Lamp(lamp, 1);
      cursor = row;
      if (MouseState.leftDown && MouseState.leftChanged) {
        const uint32_t now = MouseButtonPressTime(1);
        // A double click is a press on the row that is already selected, less than 500 ms after
        // the previous press. The first click selects on its release, so press, release, press is
        // enough to activate a new row.
        if (onActivateRow && cursor == selected && now - ListBoxLastPressMs < 500) {
          onActivateRow(this);
          // The second click is spent: it does not act again here or in
          // the next screen, and the game clock is left alone.
          InputPoll();
          KeysAckAll();
          MouseState.leftChanged = 0;
          return;
        }
        ListBoxLastPressMs = now;
      } else if (!MouseState.leftDown && MouseState.leftChanged && cursor >= 0) {
        // The mouse selects on release, not on press. A row whose text starts with '^' refuses the
        // click and leaves the selection as it was.
        if (list->rows[cursor].text[0] == '^') {
          Sound(1);
        } else {
          selected = cursor;
          Lamp(lamp, 3);
          if (onSelect) onSelect(this, list, cursor);
        }
      }
    }
  }
  // The keys follow focus, not the pointer. Up and Down shift the window just far enough to keep
  // the cursor in view: with 10 visible rows starting at row 0, moving down to row 10 makes
  // firstVisible 1.
  if (focused) {
    if (KeyAutoRepeat(kScanUp)) {
      if (cursor <= 0) {
        Sound(1);
      } else {
        --cursor;
        if (cursor < firstVisible) firstVisible = cursor;
        Lamp(lamp, 1);
      }
      KeyAck(kScanUp);
    } else if (KeyAutoRepeat(kScanDown)) {
      if (cursor < list->count - 1) {
        ++cursor;
        if (cursor >= firstVisible + visibleRows) firstVisible = cursor - visibleRows + 1;
        Lamp(lamp, 1);
      } else {
        Sound(1);
      }
      KeyAck(kScanDown);
    }
    if ((Released(kScanSpace) || Released(kScanEnter)) && cursor >= 0 && list->count > 0) {
      // The first Space or Enter on a new row selects it and the next one activates it. Without
      // onActivateRow each stroke selects and calls onSelect again.
      if (onActivateRow && cursor == selected) {
        onActivateRow(this);
      } else {
        selected = cursor;
        Lamp(lamp, 3);
        if (onSelect) onSelect(this, list, cursor);
      }
      KeyAck(kScanSpace);
      KeyAck(kScanEnter);
    }
  }
  // Makes at most one movement sound per update, with scrolling tested first. The thumb follows
  // only changes made during this call, so code that alters firstVisible elsewhere calls
  // PlaceThumb itself, as the arrow functions do.
  if (firstVisible != firstBefore) {
    Sound(2);
    PlaceThumb();
  } else if ((cursor != cursorBefore && cursor >= 0) ||
             (cursor == cursorBefore && selected != selectedBefore && selected >= 0)) {
    Sound(2);
  }
}

void UIListBox::Draw(const Rect* clip) {
  if (!list) return;
  UpdateScreenRect();
  const Rect area = Clipped(clip, rect);
  if (framed) {
    if (!EmptyRect(area)) ShadeRect(Rect{area.left, area.top, area.right + 3, area.bottom});
    DrawScrollFrame(area.left, area.top, area.right, area.bottom);
  }
  for (int row = firstVisible; row >= 0 && row < list->count && row - firstVisible < visibleRows; ++row) {
    const int top = rect.top + 16 * (row - firstVisible) + 4;
    const Rect rowRect{rect.left, top, rect.right, top + 20};
    uint8_t colour = UiColour(255, 255, 255);
    if (row == cursor && focused) {
      colour = MouseState.leftDown ? UiColour(0, 255, 0) : UiColour(146, 184, 223);
      if (!disabled) RemapRect(Rect{rowRect.left + 4, rowRect.top, rowRect.right - 4, rowRect.bottom});
    }
    // This comes after the cursor's colour so that a row which is both under the cursor and
    // selected is written in green, though it keeps the remapped background.
    if (row == selected) colour = UiColour(0, 255, 0);
    Rect textClip;
    IntersectRect(area, rowRect, &textClip);
    if (DrawSurface) LockSurface(DrawSurface);
    DrawTextClipped(rect.left + 6, top, list->rows[row].text, 3, textClip, colour);
  }
}

// ---------------------------------------------------------------------------
// Vertical scroll bar

namespace {
// One bar can serve a text box, a list box or both. Only the window moves: the list's cursor and
// selected row stay as they are and may scroll out of view.
void ScrollUp(UIWidget* w) {
  auto* bar = static_cast<UIVScrollBar*>(static_cast<UIScrollArrow*>(w)->owner);
  if (!bar) return;
  if (bar->textBox && bar->textBox->firstLine > 0) --bar->textBox->firstLine;
  if (UIListBox* box = bar->listBox; box && box->firstVisible > 0) {
    Sound(2);
    --box->firstVisible;
    box->PlaceThumb();
  }
}
void ScrollDown(UIWidget* w) {
  auto* bar = static_cast<UIVScrollBar*>(static_cast<UIScrollArrow*>(w)->owner);
  if (!bar) return;
  if (UITextBox* t = bar->textBox; t && t->breaks >= t->visibleLines && t->firstLine <= t->breaks - t->visibleLines)
    ++t->firstLine;
  if (UIListBox* box = bar->listBox; box && box->list && box->firstVisible < box->list->count - box->visibleRows) {
    Sound(2);
    ++box->firstVisible;
    box->PlaceThumb();
  }
}
}  // namespace

UIVScrollBar::UIVScrollBar(int px, int py, int pw, int ph, UIWidget* arrowParent, const char* thumb0,
                           const char* thumb1, int travelPixels, int focusableFlag)
    : travel(travelPixels) {
  focusable = focusableFlag;
  // The thumb pictures load only as a pair. Without them ThumbHeight is 0 and Draw stops after the
  // arrows.
  if (thumb0 && *thumb0 && thumb1 && *thumb1) {
    thumbs[0] = LoadScreenSprite(thumb0, 1);
    thumbs[1] = LoadScreenSprite(thumb1, 1);
  }
  upArrow = Arrow(arrowParent, this, "scrollArrow_arrowUp", px, py, 24, 19, ScrollUp);
  downArrow = Arrow(arrowParent, this, "scrollArrow_arrowDwn", px, py + ph - 19, 24, 19, ScrollDown);
  upArrow->focusable = downArrow->focusable = focusableFlag;
  SetRect(px, py, pw, ph);
}

// The arrows were handed to the parent's child list, so only the thumb pictures are released here.
UIVScrollBar::~UIVScrollBar() {
  FreeSpritePtr(&thumbs[0]);
  FreeSpritePtr(&thumbs[1]);
}

int UIVScrollBar::ThumbHeight() const { return Height(thumbs[0]); }

// The bar itself ignores the pointer: scrolling comes from its arrows or from the list box, and
// the thumb moves only through PlaceThumb.
void UIVScrollBar::Update() { UpdateScreenRect(); }

void UIVScrollBar::Draw(const Rect* clip) {
  if (WidgetsHidden()) return;
  UpdateScreenRect();
  if (!WidgetShadeOff) ShadeRect(rect);
  if (upArrow) upArrow->Draw(clip);
  if (downArrow) downArrow->Draw(clip);
  Sprite* thumb = thumbs[thumbShown & 1];
  if (!thumb || !clip) return;  // no thumb: nothing to place or divide by
  const int tx = rect.left + ((width - Width(thumb)) >> 1);
  // The track is centred in the bar. With a height of 150, a travel of 100 and thumbOffset 20 the
  // thumb is drawn 20 + 25 + 4 = 49 pixels below the top.
  const int ty = rect.top + thumbOffset + ((height - travel) >> 1) + 4;
  Rect part;
  if (!ClipRectTo(thumb->size, *clip, tx, ty, part) || EmptyRect(part)) return;
  if (DrawSurface) LockSurface(DrawSurface);
  // part is measured within the thumb picture, so its left and top are added to the position to
  // keep a partly clipped thumb in place.
  BlitSprite(thumb, tx + part.left, ty + part.top, part, 0);
}

// ---------------------------------------------------------------------------
// Slider

namespace {
// A step past 0 or steps leaves the value alone and makes no sound, but onChange still runs, so a
// handler must accept the same value twice.
void SlideBy(UIWidget* w, int delta) {
  auto* bar = static_cast<UIHScrollBar*>(static_cast<UIScrollArrow*>(w)->owner);
  if (!bar) return;
  const int next = bar->value + delta;
  if (next >= 0 && next <= bar->steps) {
    Sound(2);
    bar->value = next;
    bar->PlaceThumb();
  }
  if (bar->onChange) bar->onChange(bar);
}
void SlideLeft(UIWidget* w) { SlideBy(w, -1); }
void SlideRight(UIWidget* w) { SlideBy(w, 1); }
}  // namespace

UIHScrollBar::UIHScrollBar(int px, int py, int pw, int ph, UIWidget* arrowParent, int travelPixels)
    : travel(travelPixels) {
  frameBitmap = LoadScreenSprite("hScroll_frame.bmp", 0);
  thumbBitmap = LoadScreenSprite("hScroll_thumb.bmp", 1);
  leftArrow = Arrow(arrowParent, this, "hScroll_arrowL_", px, py, 21, 24, SlideLeft);
  rightArrow = Arrow(arrowParent, this, "hScroll_arrowR_", px + pw - 21, py, 21, 24, SlideRight);
  SetRect(px, py, pw, ph);
}

UIHScrollBar::~UIHScrollBar() {
  FreeSpritePtr(&frameBitmap);
  FreeSpritePtr(&thumbBitmap);
}

int UIHScrollBar::ThumbWidth() const { return Width(thumbBitmap); }

// With a travel of 120, a thumb 20 wide and 20 steps, value 7 gives 100 * 7 / 20 = 35. steps is
// the divisor and must not be zero.
void UIHScrollBar::PlaceThumb() { thumbOffset = (travel - ThumbWidth()) * value / steps; }

void UIHScrollBar::Update() {
  UpdateScreenRect();
  if (parent && !disabled) {
    const int left = rect.left + ((width - travel) >> 1);
    // Only the centred track reacts to a drag, which keeps presses on the end arrows apart as long
    // as travel leaves room for them.
    const Rect grab{left, rect.top, left + travel, rect.bottom};
    if (Inside(grab, MouseState.pointerX, MouseState.pointerY)) {
      if (MouseState.moved) SetFocus(1);
      // Without room for the thumb to travel the slider cannot be dragged.
      const int span = travel - ThumbWidth();
      if (MouseState.leftDown && span > 0) {
        // Any position on the track works, not just the thumb: 37 pixels in, with a span of 100
        // and 20 steps, gives 37 * 20 / 100 = 7. The track is wider than the span, so the clamp
        // holds the last stretch at steps.
        const int v = std::clamp((MouseState.pointerX - left) * steps / span, 0, steps);
        // While the button is held this runs at each update, so the test keeps the sound and
        // onChange to real changes.
        if (v != value) {
          Sound(2);
          value = v;
          PlaceThumb();
          if (onChange) onChange(this);
        }
      }
    }
  }
  UIWidget::Update();
}

void UIHScrollBar::Draw(const Rect* clip) {
  if (WidgetsHidden()) return;
  UpdateScreenRect();
  ShadeRect(Rect{rect.left, rect.top + 2, rect.right, rect.bottom});
  if (leftArrow) leftArrow->Draw(clip);
  if (rightArrow) rightArrow->Draw(clip);
  if (!thumbBitmap || !clip) return;
  if (DrawSurface) LockSurface(DrawSurface);
  if (frameBitmap) DrawSprite(frameBitmap, x, y + 2, 0);
  const int tx = rect.left + ((width - travel) >> 1) + thumbOffset;
  const int ty = rect.top + ((height - Height(thumbBitmap)) >> 1);
  Rect part;
  if (!ClipRectTo(thumbBitmap->size, *clip, tx, ty, part) || EmptyRect(part)) return;
  BlitSprite(thumbBitmap, tx + part.left, ty + part.top, part, 0);
}

// ---------------------------------------------------------------------------
// Spin box

namespace {
// The field's owner is an untyped pointer, so this holds only for fields that were built with a
// UISpinBox as owner.
UISpinBox* SpinOf(UIEditField* f) { return static_cast<UISpinBox*>(f->owner); }
// The range is enforced on leaving the field or pressing Enter, not at each key. With a range of
// 10 to 50, typing the 2 of 25 would otherwise turn into 10 at once.
void SpinLeave(UIEditField* f) {
  UISpinBox* spin = SpinOf(f);
  spin->SetValue(std::clamp(spin->Value(), spin->minimum, spin->maximum));
  if (spin->onChange) spin->onChange(spin);
}
void SpinStep(UIWidget* w, int direction) {
  auto* spin = static_cast<UISpinBox*>(static_cast<UIScrollArrow*>(w)->owner);
  if (!spin) return;
  // The sum is made in 64 bits so that a large step cannot overflow before the clamp. From 48 with
  // a step of 5 and a maximum of 50 the result is 50.
  const int64_t next = static_cast<int64_t>(spin->Value()) + static_cast<int64_t>(direction) * spin->step;
  spin->SetValue(static_cast<int32_t>(std::clamp<int64_t>(next, spin->minimum, spin->maximum)));
  if (spin->onChange) spin->onChange(spin);
  Sound(0);
}
void SpinUp(UIWidget* w) { SpinStep(w, 1); }
void SpinDown(UIWidget* w) { SpinStep(w, -1); }

// What four characters can show.
constexpr int32_t kSpinLowest = -999, kSpinHighest = 9999;
}  // namespace

UISpinBox::UISpinBox(int px, int py, int pw, int ph, int32_t value, int32_t low, int32_t high, int32_t stepBy,
                     UIWidget* partsParent, void (*change)(UISpinBox*), uint8_t focusedColour, uint8_t normalColour,
                     uint8_t thirdColour)
    : minimum(std::clamp(low, kSpinLowest, kSpinHighest)),
      maximum(std::clamp(high, kSpinLowest, kSpinHighest)),
      step(stepBy),
      onChange(change) {
  // std::clamp needs its low bound to be no greater than its high one, so a reversed range shrinks
  // to the minimum alone.
  if (maximum < minimum) maximum = minimum;
  SetRect(px, py, pw, ph);
  SetValue(value);
  // The field edits this box's own text array in place, so the spin box must stay alive while the
  // field is in use. SpinLeave and SpinBoxReformat find their way back through the last argument.
  field = new UIEditField(text, sizeof text, px, py, pw, ph, 3, focusedColour, normalColour, thirdColour, nullptr,
                          SpinBoxReformat, SpinLeave, this);
  upArrow = Arrow(nullptr, this, "scrollArrow_arrowUp", px + pw, py + 5, 14, 10, SpinUp);
  downArrow = Arrow(nullptr, this, "scrollArrow_arrowDwn", px + pw, py + ph - 6, 14, 10, SpinDown);
  if (partsParent) {
    partsParent->AddChild(field);
    partsParent->AddChild(upArrow);
    partsParent->AddChild(downArrow);
  }
}

// Runs after each edit and rewrites the text as a plain number: "07" becomes "7", "12a" becomes
// "12", and an emptied field becomes "0". The minimum and maximum are left to SpinLeave.
void SpinBoxReformat(UIEditField* f) {
  UISpinBox* spin = SpinOf(f);
  spin->SetValue(std::atoi(spin->text));
  if (spin->onChange) spin->onChange(spin);
}

int32_t UISpinBox::Value() const { return std::atoi(text); }

void UISpinBox::SetValue(int32_t value) {
  // The 5-byte field never receives more than it holds.
  std::snprintf(text, sizeof text, "%i", static_cast<int>(std::clamp(value, kSpinLowest, kSpinHighest)));
}

// Clears only the focus marks. Bringing the value into range is the work of the field's own
// KillFocus, through SpinLeave.
void UISpinBox::KillFocus() {
  focusedChild = nullptr;
  focused = 0;
}

// ---------------------------------------------------------------------------
// Typewriter text

UITypewriterText::UITypewriterText(int px, int py, int pw, int ph, const char* text) {
  focusable = 0;
  SetRect(px, py, pw, ph);
  // WrapWords returns fewer than kTypewriterBytes characters, so the copy below fits together with
  // its closing zero. The lines are parted by '|', and newlines are not treated as breaks.
  const std::string out = WrapWords(text ? text : "", pw - 12, false, kTypewriterBytes, nullptr);
  std::memcpy(wrapped, out.c_str(), out.size() + 1);
}

void UITypewriterText::Update() {
  const uint32_t now = plat::TickCount();
  // Reveals one character per step and stops for good once shown reaches the length, which also
  // keeps the copy in Draw within the text.
  if (shown < static_cast<int>(std::strlen(wrapped)) && now - lastStepMs > 70) {
    lastStepMs = now;
    if (TypewriterPause > 0) {
      --TypewriterPause;
    } else {
      Lamp(lamp, 1);
      if (++TypewriterSteps % 2 == 0) Sound(0);
      ++shown;
      // A full stop sets the pause and puts the lamp out at once instead of letting its blink
      // finish. One among the first two characters does not pause.
      if (shown > 2 && wrapped[shown - 1] == '.') {
        TypewriterPause = 10;
        if (lamp) {
          lamp->active = 0;
          lamp->lit = 0;
        }
      }
    }
  }
  UIWidget::Update();
}

void UITypewriterText::Draw(const Rect* clip) {
  UpdateScreenRect();
  const Rect area = Clipped(clip, rect);
  if (DrawSurface) LockSurface(DrawSurface);
  // The visible part is split again at each draw, so a line appears as soon as its '|' has been
  // revealed. Lines are 12 pixels apart.
  const std::string text(wrapped, static_cast<size_t>(std::max(0, shown)));
  size_t start = 0;
  for (int k = 0; start <= text.size(); ++k) {
    size_t bar = text.find('|', start);
    const std::string line = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    DrawTextClipped(rect.left, rect.top + 12 * k, line.c_str(), 2, area, UiColour(255, 255, 255));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
}

// ---------------------------------------------------------------------------
// Weapon viewer

namespace {
void ViewPrevious(UIWidget* w) {
  if (auto* viewer = static_cast<UIWeaponViewer*>(static_cast<UIScrollArrow*>(w)->owner)) viewer->Step(-1);
}
void ViewNext(UIWidget* w) {
  if (auto* viewer = static_cast<UIWeaponViewer*>(static_cast<UIScrollArrow*>(w)->owner)) viewer->Step(1);
}

// The description of a type from the "strings" folder; empty when missing.
std::string Description(const char* name) {
  std::string text;
  if (!name || !*name) return text;
  // ChangeToDataDir moves the current directory, so it is put back whether or not the file could
  // be read.
  const std::string kept = plat::CurrentDir();
  std::vector<uint8_t> bytes;
  if (ChangeToDataDir("strings") && plat::ReadWholeFile(std::string(name) + ".txt", &bytes, 64 * 1024))
    text.assign(bytes.begin(), bytes.end());
  plat::SetCurrentDir(kept);
  return text;
}
}  // namespace

UIWeaponViewer::UIWeaponViewer(int px, int py, int pw, int ph, UIWidget* arrowParent)
    : savedClockMs(GameInfo.GameClockMs) {
  leftArrow = Arrow(arrowParent, this, "hScroll_arrowL_", px + 4, py + 78, 19, 24, ViewPrevious);
  rightArrow = Arrow(arrowParent, this, "hScroll_arrowR_", px + pw - 23, py + 78, 19, 24, ViewNext);
  leftArrow->focusable = rightArrow->focusable = 0;
  SetRect(px, py, pw, ph);
  // Shows a first type right away. textBox is still null at this point, so a box attached later
  // gets its text at the next Step.
  Step(1);
}

UIWeaponViewer::~UIWeaponViewer() {
  if (element) element->flags = elementFlags;
  GameInfo.GameClockMs = savedClockMs;
}

void UIWeaponViewer::Step(int direction) {
  // The world's flags go back before the element is dropped, because afterwards nothing here
  // remembers which element they belong to.
  if (element) element->flags = elementFlags;
  element = nullptr;
  const char* name = direction < 0 ? PrevPowerupName(&type) : NextPowerupName(&type);
  if (!name) return;
  typeName = name;
  if (textBox) {
    const std::string text = Description(name);
    textBox->SetText(text.empty() ? "secret" : text.c_str());
    textBox->firstLine = 0;
  }
  Weapon* shown = GoodieInPlay(type);
  // A type without an item in play, or whose item has no elements, keeps its name and description
  // but shows no picture.
  if (shown && ItemElementCount(&shown->item) > 0) {
    element = ItemElement(&shown->item);
    // Saved before DisplayElementShow, so that Step and the destructor can undo what showing the
    // element does to its flags.
    elementFlags = element->flags;
    DisplayElementShow(element);
  }
}

void UIWeaponViewer::Update() {
  UpdateScreenRect();
  if (element && element->anim) {
    // The animation steps by the wall clock; the frozen game's clock is
    // lent to it for the step only.
    const uint32_t gameClock = GameInfo.GameClockMs;
    GameInfo.GameClockMs = plat::TickCount();
    AnimStep(element, 100);
    GameInfo.GameClockMs = gameClock;
  }
  UIWidget::Update();
}

void UIWeaponViewer::Draw(const Rect* clip) {
  if (WidgetsHidden()) return;
  UpdateScreenRect();
  const Rect area = Clipped(clip, rect);
  if (!EmptyRect(area)) ShadeRect(area);
  DrawBevelFrame(area.left, area.top, area.right, area.bottom);
  if (element && element->image) {
    if (DrawSurface) LockSurface(DrawSurface);
    DrawSprite(element->image, area.left + 50, area.top + 50, 0);
  }
  if (leftArrow) leftArrow->Draw(clip);
  if (rightArrow) rightArrow->Draw(clip);
}
