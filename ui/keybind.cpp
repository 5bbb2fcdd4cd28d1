/*
 * Edits key and joystick bindings on a working copy. LoadControlRows fills the rows from the
 * current or default bindings, the fields change those rows, and KeyBindings stays untouched until
 * ApplyControlRows runs. KeyCaptureArmed is shared by the fields: releasing Enter or a mouse
 * button arms it for the focused one, and the next key or joystick button goes to that field's
 * row.
 */
#include "ui/keybind.h"

#include <algorithm>
#include <cstring>

#include "shell/display.h"
#include "shell/directdraw.h"
#include "shell/input.h"
#include "shell/text.h"
#include "ui/UIText.h"

int KeyCaptureArmed = 0;
ActionBinding ControlBindingRows[kActionBindingRows];
UIKeyBindField* ControlBindingFields[kActionBindingRows] = {};

namespace {
constexpr int kScanEnter = 28;
bool ValidRow(int row) { return row >= 0 && row < kActionBindingRows; }
}  // namespace

void LoadControlRows(int defaults) {
  for (int i = 0; i < kActionBindingRows; ++i) {
    ControlBindingRows[i] = ActionBindingRows[i];
    // The action indexes the binding arrays directly, so every row of the table must name a real
    // one.
    const int action = ActionBindingRows[i].action;
    ControlBindingRows[i].binding = defaults ? DefaultKeyBindings[action] : KeyBindings[action];
  }
}

void ApplyControlRows() {
  for (const ActionBinding& row : ControlBindingRows)
    if (row.action >= 0 && row.action < kInputActionCount) KeyBindings[row.action] = row.binding;
}

const char* JoystickButtonLabel(int button) {
  static const char* const kLabels[] = {" ", "JoyBtn01", "JoyBtn02", "JoyBtn03", "JoyBtn04"};
  // Button numbers start at 1, and 0 means none and shows as a blank. Numbers above 4 share one
  // text.
  if (button >= 0 && button <= 4) return kLabels[button];
  return UITextGet(69);
}

UIKeyBindField::UIKeyBindField(const char* labelText, int px, int py, int pw, int ph, int fontSlot, uint8_t colour,
                               uint8_t background, uint8_t focusedC, uint8_t focusedBack, int rowIndex,
                               const char* name)
    : UILabel(labelText, px, py, pw, ph, fontSlot, colour, background),
      normalColour(colour),
      normalBackground(background),
      focusedColour(focusedC),
      focusedBackground(focusedBack),
      row(rowIndex),
      actionName(name) {}

void UIKeyBindField::Update() {
  UpdateScreenRect();
  if (!ValidRow(row)) return;
  ActionBinding& mine = ControlBindingRows[row];
  if (focused && KeyCaptureArmed) {
    // Entry 0 is skipped because its name stands for no key; it is shown below in a field that
    // loses its key.
    for (int i = 1; i < kKeyNameCount; ++i) {
      const int scan = KeyNameTable[i].scanCode;
      // Only a fresh press counts, so neither a key already held nor the Enter release that armed
      // the capture is taken.
      if (!KeyChanged(scan) || !KeyDown(scan)) continue;
      text = KeyNameTable[i].name;
      mine.binding.scanCode = static_cast<uint8_t>(scan);
      // A key serves one row: the row that had it loses it.
      for (int other = 0; other < kActionBindingRows; ++other) {
        if (other == row || ControlBindingRows[other].binding.scanCode != scan) continue;
        ControlBindingRows[other].binding.scanCode = 0;
        if (ControlBindingFields[other]) ControlBindingFields[other]->text = KeyNameTable[0].name;
      }
      KeyCaptureArmed = 0;
      break;
    }
    for (int b = 0; b < 32; ++b) {
      if (!JoystickState.buttonDown[b]) continue;
      for (int other = 0; other < kActionBindingRows; ++other)
        if (other != row && ControlBindingRows[other].binding.joyButton == b + 1)
          ControlBindingRows[other].binding.joyButton = 0;
      // Stored one higher than the index, which keeps 0 free for no button: index 0 is stored as 1
      // and shown as JoyBtn01. The row's key is not changed by this.
      mine.binding.joyButton = static_cast<uint8_t>(b + 1);
      KeyCaptureArmed = 0;
    }
  } else if (focused) {
    const bool enterUp = !KeyDown(kScanEnter) && KeyChanged(kScanEnter);
    const bool leftUp = MouseState.leftChanged && !MouseState.leftDown;
    const bool rightUp = MouseState.rightChanged && !MouseState.rightDown;
    if (enterUp || leftUp || rightUp) KeyCaptureArmed = 1;
  }
  if (MouseState.moved && !focused) {
    const int px = MouseState.pointerX, py = MouseState.pointerY;
    // The area reaches past the key's field to take in the action name on the left and the
    // joystick column on the right: a field from 200 to 240 reacts from 60 to 279.
    hover = px >= rect.left - 140 && px < rect.right + 40 && py >= rect.top && py < rect.bottom;
    if (hover) SetFocus(1);
  }
}

void UIKeyBindField::KillFocus() {
  focused = 0;
  // The flag is shared, so a capture left armed would pass to the next field that gets the focus.
  KeyCaptureArmed = 0;
}

void UIKeyBindField::Draw(const Rect* clip) {
  if (!actionName) return;
  UpdateScreenRect();
  const uint8_t back = focused ? focusedBackground : normalBackground;
  const uint8_t fore = focused ? focusedColour : normalColour;
  const int nameX = rect.left - 60;
  // The bar is filled with the surface unlocked, and the lock is taken again for the text.
  UnlockSurface();
  FillRect(Rect{rect.left - 63, rect.top + 1, rect.right + 50, rect.bottom + 1}, back);
  if (DrawSurface) LockSurface(DrawSurface);
  // Every name starts at the column's left. One wider than the column
  // ("Auto-Combat" in some faces) has its letters drawn closer together, so
  // that it ends short of the key's field instead of running into it.
  constexpr int kNameRoom = 57;
  const int width = GetTextExtent(actionName, font, nullptr);
  const int letters = static_cast<int>(std::strlen(actionName));
  if (width <= kNameRoom || letters < 2) {
    DrawText(nameX, rect.top, actionName, font, fore);
  } else {
    const int gaps = letters - 1;
    // Rounds up so that enough pixels are saved: a width of 65 with 11 letters is 8 too wide over
    // 10 gaps, giving 1 per gap and an end at 55. The limit of 2 keeps letters from piling up, so
    // a very wide name can still pass the column. One-letter names never get here, so gaps is not
    // 0.
    const int tighter = std::min(2, (width - kNameRoom + gaps - 1) / gaps);
    int x = nameX;
    for (int i = 0; i < letters; ++i) {
      const char letter[2] = {actionName[i], '\0'};
      DrawText(x, rect.top, letter, font, fore);
      x += GetTextExtent(letter, font, nullptr) - tighter;
    }
  }
  const bool capturing = focused && KeyCaptureArmed;
  const uint8_t joyColour = capturing ? focusedColour : normalColour;
  const int joy = ValidRow(row) ? ControlBindingRows[row].binding.joyButton : 0;
  DrawText(rect.right + 10, rect.top, JoystickButtonLabel(joy), font, joyColour);
  // The action name and joystick label are already drawn by now; only the key's shade and name are
  // left out.
  if (WidgetsHidden() || !text) return;
  Rect area{0, 0, 0, 0};
  if (clip) IntersectRect(*clip, rect, &area);
  // A background of 255 means no shade. Without a clip the area stays empty, which also skips it.
  if (background != 255 && !WidgetShadeOff && area.left < area.right && area.top < area.bottom) ShadeRect(area);
  // A key's name may reach past the narrow field, up to the joystick
  // column, so that "space" is not cut.
  Rect textArea{0, 0, 0, 0};
  if (clip) IntersectRect(*clip, Rect{rect.left, rect.top, rect.right + 8, rect.bottom}, &textArea);
  if (DrawSurface) LockSurface(DrawSurface);
  DrawTextClipped(rect.left + 4, rect.top, text, font, textArea, fore);
}
