#pragma once
// The controls screen: the 23 editable actions, each with its key and
// joystick button, changed on working copies and stored by OK.
#include "ui/keybind.h"

class ControlsScreen : public UIScreen {
 public:
  ControlsScreen(const char* backdrop, int opaque);
  ~ControlsScreen() override;
  void Draw(const Rect* clip) override;

  UIKeyBindField* fields[kActionBindingRows] = {};
  UITextButton* okButton = nullptr;
  UITextButton* defaultsButton = nullptr;
  UITextButton* backButton = nullptr;
};

// The (x, y) of each row; a row's field lies at (x + 10, y - 129).
struct ControlRowPosition {
  int16_t x, y;
};
extern const ControlRowPosition ControlRowPositions[kActionBindingRows];

// The text shown for a scan code: "???" for none, no text (null) for a
// code the key-name table does not hold.
const char* ControlKeyText(int scanCode);

