#pragma once
// The compound controls: list box, scroll bars, spin box, typewriter text
// and blink lamp. Arrows and edit fields are added to the same parent as
// the control and owned by it.
#include <cstdint>

#include "ui/UIControls.h"

class UIBlinkLamp : public UIPanel {
 public:
  UIBlinkLamp(const char* offName, const char* onName, int opaque, int x, int y, int width, int height);
  ~UIBlinkLamp() override;
  void Draw(const Rect* clip) override;
  void Update() override;
  // Lights the lamp and switches it every 70 ms, toggles times.
  void Blink(int toggles);

  Sprite* onBitmap = nullptr;
  int32_t active = 0, lit = 0, periodMs = 70, togglesLeft = 0;
  uint32_t elapsedMs = 0, lastToggleMs = 0;
};

class UIVScrollBar;

class UIListBox : public UIWidget {
 public:
  UIListBox(int x, int y, int width, int height, UIStringList* list,
            void (*onSelect)(UIListBox*, UIStringList*, int), void (*onEachUpdate)(UIListBox*),
            void (*onActivateRow)(UIListBox*), int ownsList, int framed);
  ~UIListBox() override;
  void Draw(const Rect* clip) override;
  void Update() override;
  // The scroll bar's thumb follows the first visible row.
  void PlaceThumb();

  int32_t cursor = 0;
  int32_t selected = -1;
  UIStringList* list;
  int32_t ownsList;
  int32_t framed;
  void (*onSelect)(UIListBox*, UIStringList*, int);
  void (*onEachUpdate)(UIListBox*);
  void (*onActivateRow)(UIListBox*);
  int32_t firstVisible = 0;
  int32_t visibleRows;
  UIVScrollBar* scrollBar = nullptr;
  UIBlinkLamp* lamp = nullptr;
};

class UIVScrollBar : public UIWidget {
 public:
  UIVScrollBar(int x, int y, int width, int height, UIWidget* arrowParent, const char* thumb0, const char* thumb1,
               int travel, int focusableFlag);
  ~UIVScrollBar() override;
  void Draw(const Rect* clip) override;
  void Update() override;
  // The height of thumb 0, 0 without one.
  int ThumbHeight() const;

  UIListBox* listBox = nullptr;
  UITextBox* textBox = nullptr;
  UIScrollArrow* upArrow = nullptr;
  UIScrollArrow* downArrow = nullptr;
  Sprite* thumbs[2] = {nullptr, nullptr};
  int32_t thumbShown = 0;
  int32_t thumbOffset = 0;
  int32_t travel;
};

constexpr int kSliderSteps = 20;

class UIHScrollBar : public UIWidget {
 public:
  UIHScrollBar(int x, int y, int width, int height, UIWidget* arrowParent, int travel);
  ~UIHScrollBar() override;
  void Draw(const Rect* clip) override;
  void Update() override;
  int ThumbWidth() const;
  void PlaceThumb();

  int32_t value = 0;
  int32_t steps = kSliderSteps;
  UIScrollArrow* leftArrow = nullptr;
  UIScrollArrow* rightArrow = nullptr;
  Sprite* frameBitmap = nullptr;
  Sprite* thumbBitmap = nullptr;
  int32_t thumbOffset = 0;
  int32_t travel;
  void (*onChange)(UIHScrollBar*) = nullptr;
};

class UISpinBox : public UIWidget {
 public:
  UISpinBox(int x, int y, int width, int height, int32_t value, int32_t minimum, int32_t maximum, int32_t step,
            UIWidget* partsParent, void (*onChange)(UISpinBox*), uint8_t focusedColour, uint8_t normalColour,
            uint8_t thirdColour);
  void Update() override {}
  void KillFocus() override;
  int32_t Value() const;
  // Writes the value, kept within what the 4-character field can show.
  void SetValue(int32_t value);

  UIEditField* field = nullptr;
  UIScrollArrow* upArrow = nullptr;
  UIScrollArrow* downArrow = nullptr;
  int32_t minimum, maximum, step;
  char text[5] = {};
  void (*onChange)(UISpinBox*);
};

constexpr int kTypewriterBytes = 1024;

class UITypewriterText : public UIWidget {
 public:
  UITypewriterText(int x, int y, int width, int height, const char* text);
  void Draw(const Rect* clip) override;
  void Update() override;

  char wrapped[kTypewriterBytes] = {};
  uint32_t lastStepMs = 0;
  int32_t shown = 0;
  UIBlinkLamp* lamp = nullptr;
};
struct DisplayElement;

// Cycles through the pictures and descriptions of the pick-up types in
// play. It animates the picture by its own clock: the game clock is left
// alone while the game is frozen behind it.
class UIWeaponViewer : public UIWidget {
 public:
  UIWeaponViewer(int x, int y, int width, int height, UIWidget* arrowParent);
  ~UIWeaponViewer() override;
  void Draw(const Rect* clip) override;
  void Update() override;
  // Moves to the next (1) or previous (-1) type in play and shows it.
  void Step(int direction);

  UIScrollArrow* leftArrow = nullptr;
  UIScrollArrow* rightArrow = nullptr;
  DisplayElement* element = nullptr;
  uint32_t elementFlags = 0;  // as the world had them, given back on leaving
  const char* typeName = nullptr;
  int32_t type = 0;
  int32_t typeLimit = 117;
  UITextBox* textBox = nullptr;
  uint32_t savedClockMs;
};

// Shared by every typewriter text.
extern int TypewriterPause;
extern int TypewriterSteps;

// The last left press taken by any list box, for double clicks.
extern uint32_t ListBoxLastPressMs;
