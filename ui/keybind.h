#pragma once
// The key-binding field of the controls screen: a label showing the key of
// one row, which, focused and armed, takes the next key or joystick button.
#include "ui/UIControls.h"
#include "ui/options.h"

class UIKeyBindField : public UILabel {
 public:
  UIKeyBindField(const char* text, int x, int y, int width, int height, int font, uint8_t colour,
                 uint8_t background, uint8_t focusedColour, uint8_t focusedBackground, int row,
                 const char* actionName);
  void Draw(const Rect* clip) override;
  void Update() override;
  void KillFocus() override;

  uint8_t normalColour, normalBackground;
  uint8_t focusedColour, focusedBackground;
  int32_t row;
  const char* actionName;
};

// 1 while a focused field waits for a key or joystick button.
extern int KeyCaptureArmed;
// The controls screen's working rows and their fields, by row.
extern ActionBinding ControlBindingRows[kActionBindingRows];
extern UIKeyBindField* ControlBindingFields[kActionBindingRows];

// Fills the working rows from the live bindings, or from the defaults.
void LoadControlRows(int defaults);
// Copies the working rows back into the live bindings.
void ApplyControlRows();
// The joystick column's text for a button byte.
const char* JoystickButtonLabel(int button);
