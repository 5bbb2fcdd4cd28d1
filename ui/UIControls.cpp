/*
 * Provides the basic controls: buttons, radio buttons, labels, text boxes and edit fields, with
 * the frames and colours they share. Update compares the pointer with the widget's rectangle,
 * takes focus and calls the callbacks, while Draw chooses pictures and colours by focus and button
 * state. An edit field that gains focus puts TextEntryKeyHandler into CharHandler, and that
 * handler edits the field named by FocusedEditField until focus is lost. WrapWords turns text into
 * lines parted by '|', which the text box's Draw splits again.
 */
#include "ui/UIControls.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/sprite.h"
#include "shell/text.h"
#include "ui/UICompound.h"

const char TextCharsAll[] =
    " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789`~!@#$%^&*()-_+={[}]|\\:;\"',<.>?/\t";
const char TextCharsName[] = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!'&+-_";
UIEditField* FocusedEditField = nullptr;

namespace {

constexpr int kScanEnter = 28;

bool Inside(const Rect& r, int px, int py) { return px >= r.left && px < r.right && py >= r.top && py < r.bottom; }

Rect Clipped(const Rect* clip, const Rect& rect) {
  Rect out{0, 0, 0, 0};
  if (clip) IntersectRect(*clip, rect, &out);
  return out;
}
bool EmptyRect(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

void Sound(int row) { PlaySfx(row, 0, 0, 0, 0); }

// Asks the parent which child has focus rather than reading the widget's own focused flag. A
// widget without a parent never counts.
bool IsFocusedChild(const UIWidget* w) { return w->parent && w->parent->focusedChild == w; }

int TextWidth(const std::string& text, int font) { return GetTextExtent(text.c_str(), font, nullptr); }

}  // namespace

// The result is an index into the palette as it is now, so the Draw methods ask again each time
// instead of keeping it.
uint8_t UiColour(int red, int green, int blue) { return NearestPaletteIndex(CurrentPalette, red, green, blue, 0); }

// Also serves as a marker: UITextButton::Draw compares onActivate with this function to grey the
// button out.
void UnavailableClick(UIWidget*) { Sound(1); }

// ---------------------------------------------------------------------------
// Frames

void DrawBevelFrame(int L, int T, int R, int B) {
  const uint8_t light = UiColour(180, 217, 164), mid = UiColour(63, 138, 47), dark = UiColour(20, 21, 18),
                deep = UiColour(40, 89, 30);
  // The frame reaches one pixel beyond the given rectangle on each side. Horizontal lines take y
  // first and then the x range; vertical ones take x first and then the y range.
  DrawHLine(T - 1, L + 1, R - 1, light);
  PutPixel(L, T, light);
  DrawHLine(T, L + 1, R - 1, mid);
  PutPixel(R, T, dark);
  DrawVLine(L - 1, T + 1, B - 1, light);
  DrawVLine(L, T + 1, B - 1, light);
  DrawHLine(T + 1, L + 1, R - 2, dark);
  DrawVLine(L + 1, T + 2, B - 2, dark);
  PutPixel(R - 1, T + 1, deep);
  DrawVLine(R, T + 1, B - 1, mid);
  DrawVLine(R + 1, T + 1, B - 1, dark);
  PutPixel(L + 1, B - 1, deep);
  DrawHLine(B - 1, L + 1, R - 1, light);
  DrawVLine(R - 1, T + 1, B - 2, light);
  PutPixel(L, B, deep);
  DrawHLine(B, L + 1, R - 1, mid);
  PutPixel(R, B, dark);
  DrawHLine(B + 1, L + 1, R - 1, dark);
}

void DrawScrollFrame(int L, int T, int R, int B) {
  // The outer frame is 26 pixels wider than the content to make room for a scroll bar column on
  // its right. The lines below part that column from the content and mark off an arrow box at its
  // top and bottom.
  DrawBevelFrame(L, T, R + 26, B);
  const uint8_t light = UiColour(180, 217, 164), mid = UiColour(63, 138, 47), dark = UiColour(20, 21, 18);
  DrawVLine(R + 3, T + 1, B - 2, light);
  DrawVLine(R + 4, T + 1, B - 2, mid);
  DrawVLine(R + 5, T + 1, B - 2, dark);
  DrawHLine(T + 18, R + 6, R + 24, light);
  DrawHLine(T + 19, R + 6, R + 24, mid);
  DrawHLine(T + 20, R + 6, R + 24, dark);
  DrawHLine(B - 20, R + 6, R + 24, light);
  DrawHLine(B - 19, R + 6, R + 24, mid);
  DrawHLine(B - 18, R + 6, R + 24, dark);
}

// ---------------------------------------------------------------------------
// Buttons

bool UIButton::LooksPressed() const {
  const bool over = Inside(rect, MouseState.pointerX, MouseState.pointerY);
  // leftChanged keeps the pressed look for the update in which the button is let go. Enter counts
  // wherever the pointer is, so callers first check that this button has the focus.
  return (over && (MouseState.leftDown || MouseState.leftChanged)) || KeyDown(kScanEnter);
}

void UIButton::Update() {
  UpdateScreenRect();
  if (!parent || disabled) {
    UIWidget::Update();
    return;
  }
  hover = Inside(rect, MouseState.pointerX, MouseState.pointerY);
  // Leaving the button clears the repeat timer, so if the pointer comes back with the mouse button
  // still held, an auto-repeating button acts at once.
  if (!hover) {
    nextRepeatMs = 0;
    UIWidget::Update();
    return;
  }
  if (MouseState.moved) SetFocus(1);
  const uint32_t now = plat::TickCount();
  if (!autoRepeat) {
    if (MouseState.moved) {
      // A plain button acts when the mouse button is released over it. The widget is still used
      // after the callback returns, so the callback must not delete it.
      if (MouseState.leftChanged && !MouseState.leftDown) {
        if (onActivate) onActivate(this);
        hover = 0;
      } else if (MouseState.rightChanged && !MouseState.rightDown) {
        if (onRightClick) onRightClick(this);
        hover = 0;
      }
    }
  } else if (MouseState.leftDown) {
    if (MouseState.leftChanged) {
      // The press itself only starts the timer. Held from 0 to 600 ms, the button acts just after
      // 250, 400 and 550 ms, given frequent updates, and once more on release; a short click acts
      // only on release.
      nextRepeatMs = now + 250;
    } else if (now > nextRepeatMs) {
      nextRepeatMs = now + 150;
      if (onActivate) onActivate(this);
    }
  } else if (MouseState.leftChanged) {
    nextRepeatMs = now + 250;
    if (onActivate) onActivate(this);
  } else if (MouseState.rightDown) {
    // The right button differs: it acts on the press and repeats while held, but does nothing on
    // release.
    if (MouseState.rightChanged) {
      nextRepeatMs = now + 250;
      if (onRightClick) onRightClick(this);
    } else if (now > nextRepeatMs) {
      nextRepeatMs = now + 150;
      if (onRightClick) onRightClick(this);
    }
  } else {
    nextRepeatMs = 0;
    hover = 0;
  }
  UIWidget::Update();
}

UITextButton::UITextButton(const char* text, int px, int py, int pw, int ph, void (*onLeft)(UIWidget*),
                           void (*onRight)(UIWidget*))
    : caption(text), captionColour(ColorWhite) {
  onActivate = onLeft;
  onRightClick = onRight;
  SetRect(px, py, pw, ph);
}

void UITextButton::Draw(const Rect* clip) {
  if (!parent) return;
  Rect frame{x, y, x + width, y + height};
  uint8_t colour;
  // The unavailable look is tested first, so such a button stays grey and unfilled even when it
  // has the focus.
  if (onActivate == UnavailableClick) {
    colour = UiColour(136, 136, 136);
  } else if (!IsFocusedChild(this)) {
    ShadeRect(frame);
    colour = UiColour(255, 255, 255);
  } else if (LooksPressed()) {
    // A pressed button is drawn one pixel to the right and down. The caption is placed from the
    // same frame, so it moves too.
    frame = Rect{frame.left + 1, frame.top + 1, frame.right + 1, frame.bottom + 1};
    UnlockSurface();
    FillRect(frame, UiColour(0, 0, 0));
    colour = UiColour(255, 255, 0);
  } else {
    UnlockSurface();
    FillRect(frame, UiColour(0, 0, 0));
    colour = UiColour(0, 255, 0);
  }
  captionColour = colour;
  DrawBevelFrame(frame.left, frame.top, frame.right, frame.bottom);
  if (!caption) return;
  const Rect area = Clipped(clip, rect);
  const int cx = frame.left + (frame.right - frame.left - GetTextExtent(caption, 5, nullptr)) / 2;
  DrawTextClipped(cx, frame.top + 4, caption, 5, area, colour);
}

UIBitmapButton::UIBitmapButton(const char* normal, const char* focusedName, const char* pressed, int opaque, int px,
                               int py, int pw, int ph, void (*onLeft)(UIWidget*), void (*onRight)(UIWidget*)) {
  normalBitmap = normal ? LoadScreenSprite(normal, opaque) : nullptr;
  focusedBitmap = focusedName ? LoadScreenSprite(focusedName, opaque) : nullptr;
  // Without a pressed picture the focused one does both jobs. The two pointers are then equal,
  // which the destructor has to allow for.
  pressedBitmap = pressed ? LoadScreenSprite(pressed, opaque) : focusedBitmap;
  onActivate = onLeft;
  onRightClick = onRight;
  SetRect(px, py, pw, ph);
}

UIBitmapButton::~UIBitmapButton() {
  DestroyChildren();
  // image only borrows one of the three pictures, so it is cleared before they are released.
  image = nullptr;
  if (pressedBitmap == focusedBitmap) pressedBitmap = nullptr;  // one picture, released once
  FreeSpritePtr(&normalBitmap);
  FreeSpritePtr(&focusedBitmap);
  FreeSpritePtr(&pressedBitmap);
}

void UIBitmapButton::Draw(const Rect* clip) {
  if (WidgetsHidden()) return;
  if (parent) {
    if (!IsFocusedChild(this)) {
      // A button without a normal picture shows nothing until it has the focus.
      if (!normalBitmap) return;
      image = normalBitmap;
    } else {
      image = LooksPressed() ? pressedBitmap : focusedBitmap;
    }
  }
  UIWidget::Draw(clip);
}

namespace {
// Every radio button has this as its onActivate. The mark is switched before onGroup runs, so the
// group handler sees the new state; clearing the other buttons is left to that handler.
void RadioToggle(UIWidget* w) {
  auto* radio = static_cast<UIRadioButton*>(w);
  radio->marked = !radio->marked;
  Sound(2);
  if (radio->onGroup) radio->onGroup(radio);
}
}  // namespace

UIRadioButton::UIRadioButton(int px, int py, int pw, int ph, int32_t buttonId, const char* text,
                             void (*group)(UIRadioButton*))
    : onGroup(group), id(buttonId), caption(text) {
  frameBitmap = LoadScreenSprite("radioFrame.bmp", 0);
  markedBitmap = LoadScreenSprite("radioFrameREDDOT.bmp", 0);
  focusedMarkedBitmap = LoadScreenSprite("radioFrameYLWDOT.bmp", 0);
  onActivate = RadioToggle;
  SetRect(px, py, pw, ph);
}

UIRadioButton::~UIRadioButton() {
  DestroyChildren();
  FreeSpritePtr(&frameBitmap);
  FreeSpritePtr(&markedBitmap);
  FreeSpritePtr(&focusedMarkedBitmap);
}

void UIRadioButton::Draw(const Rect* clip) {
  UpdateScreenRect();
  const bool isFocused = IsFocusedChild(this);
  if (DrawSurface) LockSurface(DrawSurface);
  if (frameBitmap) DrawSprite(frameBitmap, x, y + 2, 0);
  if (marked) {
    Sprite* dot = isFocused ? focusedMarkedBitmap : markedBitmap;
    if (dot) DrawSprite(dot, x, y + 2, 0);
  }
  if (!caption) return;
  // The caption colours are ordered by state: 0 marked, 1 unmarked, 2 marked with focus, 3
  // unmarked with focus. Being disabled overrides them with grey.
  const uint8_t* rgb = captionRgb[(marked ? 0 : 1) + (isFocused ? 2 : 0)];
  const uint8_t colour = disabled ? UiColour(192, 192, 192) : UiColour(rgb[0], rgb[1], rgb[2]);
  // A picture drawn by a blit leaves the surface unlocked.
  if (DrawSurface) LockSurface(DrawSurface);
  DrawTextClipped(rect.left + 19, rect.top, caption, 3, Clipped(clip, rect), colour);
}

// ---------------------------------------------------------------------------
// Labels and text boxes

UILabel::UILabel(const char* labelText, int px, int py, int pw, int ph, int fontSlot, uint8_t textColour,
                 uint8_t back)
    : text(labelText), font(fontSlot), colour(textColour), background(back) {
  SetRect(px, py, pw, ph);
}

void UILabel::Draw(const Rect* clip) {
  if (WidgetsHidden() || !text) return;
  UpdateScreenRect();
  const Rect area = Clipped(clip, rect);
  // A background of 255 means no shading. Any other value only switches the shading on and is not
  // used as a colour.
  if (background != 255 && !WidgetShadeOff && !EmptyRect(area)) ShadeRect(area);
  if (DrawSurface) LockSurface(DrawSurface);
  DrawTextClipped(rect.left + 4, rect.top, text, font, area, colour);
}

UITextBox::UITextBox(const char* text, int px, int py, int pw, int ph, uint8_t textColour) : colour(textColour) {
  // The rectangle must be set before SetText, which wraps to the widget's width.
  SetRect(px, py, pw, ph);
  TextSize k{};
  GetTextExtent("K", 2, &k);
  const int lineHeight = k.cy;
  visibleLines = static_cast<int16_t>(lineHeight > 0 ? ph / lineHeight : 0);
  SetText(text);
}

// Breaks text at spaces so that each line fits usable pixels in font 2, and reports the number of
// breaks, one less than the lines. If each character were 10 pixels wide, "big red dog" in 60
// pixels would become "big |red |dog" with 2 breaks: "big red " needs 80, so the line ends after
// the last space that fitted. lineStart marks the current line and scan the point up to which it
// is known to fit.
std::string WrapWords(const char* text, int usable, bool newlines, size_t limit, int* breaksOut) {
  std::string out;
  int count = 0;
  const size_t length = std::strlen(text);
  auto fits = [&](size_t from, size_t to) {  // text[from, to)
    return TextWidth(std::string(text + from, to - from), 2) <= usable;
  };
  // A piece that no space can break goes in as many whole characters as
  // fit a line (always one at least), so the wrap always moves on.
  auto longestFit = [&](size_t from, size_t to) {
    size_t end = from + 1;
    while (end < to && fits(from, end + 1)) ++end;
    return end;
  };
  auto breakLine = [&](size_t from, size_t to) {
    out.append(text + from, to - from);
    out += '|';
    ++count;
  };
  size_t lineStart = 0, scan = 0;
  while (out.size() < limit) {
    const char* newline = newlines ? static_cast<const char*>(std::memchr(text + scan, '\n', length - scan)) : nullptr;
    // A newline ends the line only if everything up to it fits; otherwise the spaces are tried
    // first. The newline character stays in the output before the '|'.
    if (newline && fits(lineStart, newline - text + 1)) {
      breakLine(lineStart, newline - text + 1);
      scan = lineStart = newline - text + 1;
      continue;
    }
    const char* space = static_cast<const char*>(std::memchr(text + scan, ' ', length - scan));
    if (space) {
      const size_t through = space - text + 1;
      if (fits(lineStart, through)) {
        scan = through;
      } else if (scan > lineStart) {
        breakLine(lineStart, scan);
        lineStart = scan;
      } else {
        // No earlier space fitted on this line, so the word itself is wider than the line and is
        // cut between characters.
        const size_t end = longestFit(lineStart, through);
        breakLine(lineStart, end);
        scan = lineStart = end;
      }
      continue;
    }
    if (!fits(lineStart, length)) {
      if (scan > lineStart) {
        breakLine(lineStart, scan);
        lineStart = scan;
        continue;
      }
      if (lineStart < length) {
        const size_t end = longestFit(lineStart, length);
        // When only one character is left, longestFit returns it even if it is too wide. It then
        // goes out as the last line, which ends the loop.
        if (end < length) {
          breakLine(lineStart, end);
          scan = lineStart = end;
          continue;
        }
      }
    }
    out.append(text + lineStart, length - lineStart);
    break;
  }
  // Cut at the buffer's end.
  if (out.size() >= limit) {
    // One byte is kept for the closing zero that callers copy along. The cut may have removed some
    // breaks, so they are counted again.
    out.resize(limit - 1);
    count = static_cast<int>(std::count(out.begin(), out.end(), '|'));
  }
  if (breaksOut) *breaksOut = count;
  return out;
}

void UITextBox::SetText(const char* text) {
  if (!text) {
    wrapped[0] = '\0';
    return;
  }
  int count = 0;
  const std::string out = WrapWords(text, width - 12, true, kTextBoxBytes, &count);
  std::memcpy(wrapped, out.c_str(), out.size() + 1);
  breaks = static_cast<int16_t>(count);
}

void UITextBox::Draw(const Rect* clip) {
  if (WidgetsHidden()) return;
  UpdateScreenRect();
  const Rect area = Clipped(clip, rect);
  if (!WidgetShadeOff && !EmptyRect(area)) ShadeRect(Rect{area.left, area.top, area.right + 3, area.bottom});
  if (!wrapped[0]) return;
  if (DrawSurface) LockSurface(DrawSurface);
  int n = 1, k = 0;
  const char* line = wrapped;
  while (line) {
    const char* bar = std::strchr(line, '|');
    const std::string text = bar ? std::string(line, bar - line) : std::string(line);
    if (n > firstLine && n - firstLine <= visibleLines) {
      DrawTextClipped(rect.left + 4, rect.top + 12 * k, text.c_str(), 2, clip ? *clip : rect, colour);
      ++k;
    }
    ++n;
    line = bar ? bar + 1 : nullptr;
  }
}

void UIFramedTextBox::Draw(const Rect* clip) {
  UITextBox::Draw(clip);
  if (WidgetsHidden()) return;
  const Rect area = Clipped(clip, rect);
  DrawScrollFrame(area.left, area.top, area.right, area.bottom);
}

// ---------------------------------------------------------------------------
// Edit fields

UIEditField::UIEditField(char* text, int size, int px, int py, int pw, int ph, int fontSlot, uint8_t focusedC,
                         uint8_t normalC, uint8_t thirdC, void (*enter)(UIEditField*),
                         void (*change)(UIEditField*), void (*leave)(UIEditField*), void* fieldOwner)
    : buffer(text), bufferSize(size), font(fontSlot), focusedColour(focusedC), normalColour(normalC),
      thirdColour(thirdC), allowed(TextCharsAll), onEnter(enter), onChange(change), onLeave(leave),
      owner(fieldOwner) {
  SetRect(px, py, pw, ph);
}

UIEditField::~UIEditField() {
  // A field destroyed while it has the focus must give the keyboard back, or the handler would go
  // on using a deleted field.
  if (FocusedEditField == this) {
    FocusedEditField = nullptr;
    CharHandler = savedHandler;
  }
}

void UIEditField::Update() {
  if (parent && !disabled && MouseState.moved) {
    UpdateScreenRect();
    hover = Inside(rect, MouseState.pointerX, MouseState.pointerY);
    if (hover) SetFocus(1);
  }
  UIWidget::Update();
}

void UIEditField::SetFocus(int withSound) {
  // The old handler is saved only when the field is not already the focused one. Saving it again
  // would store TextEntryKeyHandler itself and lose the handler to go back to.
  if (FocusedEditField != this) {
    savedHandler = CharHandler;
    FocusedEditField = this;
    CharHandler = TextEntryKeyHandler;
  }
  UIWidget::SetFocus(withSound);
}

void UIEditField::KillFocus() {
  // onLeave runs first, while the field still counts as focused. For a spin box this is where the
  // typed value is brought into range.
  if (onLeave) onLeave(this);
  if (FocusedEditField == this) {
    FocusedEditField = nullptr;
    CharHandler = savedHandler;
  }
  focused = 0;
}

void UIEditField::Draw(const Rect* clip) {
  UpdateScreenRect();
  const Rect area = Clipped(clip, rect);
  Rect back = area;
  // The callback's address tells a spin box's field from an ordinary one.
  if (onChange == SpinBoxReformat) {
    // The spin box's field covers its arrows' column too.
    back = Rect{area.left, area.top, area.right + 15, area.bottom + 1};
    UnlockSurface();
    FillRect(back, UiColour(0, 0, 0));
  } else if (GameInfo.GameMode == kModeGame) {
    ShadeRect(back);
  } else {
    UnlockSurface();
    FillRect(back, UiColour(0, 0, 0));
  }
  DrawBevelFrame(back.left, back.top, back.right, back.bottom);
  if (!buffer) return;
  // The length is bounded by bufferSize, so a buffer without a closing zero is not read past its
  // end. The '_' cursor is added to the copy only.
  std::string shown(buffer, strnlen(buffer, bufferSize > 0 ? bufferSize : 0));
  if (focused) shown += '_';
  if (DrawSurface) LockSurface(DrawSurface);
  DrawTextClipped(rect.left + 6, rect.top + 2, shown.c_str(), font, area, focused ? focusedColour : normalColour);
}

// Edits happen only at the end of the text, straight in the caller's buffer, and onChange runs
// after each one. Without a focused field or a usable buffer the key is dropped.
void TextEntryKeyHandler(int character, int, int) {
  UIEditField* field = FocusedEditField;
  if (!field || !field->buffer || field->bufferSize <= 0) return;
  const size_t length = strnlen(field->buffer, field->bufferSize);
  // The lamp blinks for any key, including those refused below.
  if (field->lamp) {
    field->lamp->Blink(1);
    Sound(0);
  }
  // '^' is refused even though TextCharsAll contains it. The lower bound also matters to strchr,
  // which would find the closing zero if asked for character 0.
  if (character >= 32 && character <= 127 && character != '^' && std::strchr(field->allowed, character)) {
    // Typing needs 12 free pixels in the field and one byte for the closing zero, so a 5-byte
    // buffer takes at most 4 characters.
    if (GetTextExtent(field->buffer, field->font, nullptr) + 12 > field->width ||
        length >= static_cast<size_t>(field->bufferSize - 1)) {
      Sound(3);
      return;
    }
    field->buffer[length] = static_cast<char>(character);
    field->buffer[length + 1] = '\0';
    if (field->onChange) field->onChange(field);
    return;
  }
  switch (character) {
    case '\b':
      if (length == 0) {
        Sound(3);
        return;
      }
      field->buffer[length - 1] = '\0';
      if (field->onChange) field->onChange(field);
      return;
    case '\r':
      // Enter runs the leave callback as well, so a spin box checks its value without losing the
      // focus.
      if (field->onEnter) field->onEnter(field);
      if (field->onLeave) field->onLeave(field);
      return;
    case '\t':
      return;
    default:
      Sound(1);
  }
}

// ---------------------------------------------------------------------------

void UIShadeRect::Draw(const Rect* clip) {
  UpdateScreenRect();
  const Rect area = Clipped(clip, rect);
  if (!EmptyRect(area)) RemapRect(area);
}
