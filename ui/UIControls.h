#pragma once
// The everyday controls of the screens: buttons, labels, word-wrapped text
// boxes, one-line text entry, a darkened rectangle and the bevelled frames.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/UIWidget.h"

class UIButton : public UIWidget {
 public:
  void Update() override;
  // Looks pressed: the pointer over it with the left button down or changed
  // this frame, or Enter down.
  bool LooksPressed() const;

  int32_t autoRepeat = 0;
  uint32_t nextRepeatMs = 0;
  void (*onRightClick)(UIWidget*) = nullptr;
};

class UITextButton : public UIButton {
 public:
  UITextButton(const char* caption, int x, int y, int width, int height, void (*onLeft)(UIWidget*),
               void (*onRight)(UIWidget*));
  void Draw(const Rect* clip) override;

  const char* caption;
  uint8_t captionColour;
};

class UIBitmapButton : public UIButton {
 public:
  UIBitmapButton(const char* normal, const char* focusedName, const char* pressed, int opaque, int x, int y, int width,
                 int height, void (*onLeft)(UIWidget*), void (*onRight)(UIWidget*));
  ~UIBitmapButton() override;
  void Draw(const Rect* clip) override;

  Sprite* normalBitmap = nullptr;
  Sprite* focusedBitmap = nullptr;
  Sprite* pressedBitmap = nullptr;  // the focused one when none was named
};

// An arrow that steps its owner (a scroll bar, spin box or viewer).
class UIScrollArrow : public UIBitmapButton {
 public:
  using UIBitmapButton::UIBitmapButton;
  UIWidget* owner = nullptr;
};

class UIRadioButton : public UIButton {
 public:
  UIRadioButton(int x, int y, int width, int height, int32_t id, const char* caption,
                void (*onGroup)(UIRadioButton*));
  ~UIRadioButton() override;
  void Draw(const Rect* clip) override;

  Sprite* frameBitmap = nullptr;
  Sprite* markedBitmap = nullptr;
  Sprite* focusedMarkedBitmap = nullptr;
  uint8_t marked = 0;
  // The caption's colours as RGB: marked, unmarked, then both focused.
  uint8_t captionRgb[4][3] = {{0, 255, 0}, {0, 255, 0}, {255, 255, 0}, {255, 255, 0}};
  void (*onGroup)(UIRadioButton*);
  int32_t id;
  const char* caption;
};

class UILabel : public UIWidget {
 public:
  UILabel(const char* text, int x, int y, int width, int height, int font, uint8_t colour, uint8_t background);
  void Draw(const Rect* clip) override;

  const char* text;  // the owner's; may be replaced at any time
  int32_t font;
  uint8_t colour;
  uint8_t background;  // 255: none, else the area behind is darkened
};

constexpr int kTextBoxBytes = 5000;

class UITextBox : public UIWidget {
 public:
  UITextBox(const char* text, int x, int y, int width, int height, uint8_t colour);
  void Draw(const Rect* clip) override;
  // Word-wraps the text into lines separated by "|". A word wider than the
  // box is broken inside; the wrapped text is cut at the buffer's end.
  void SetText(const char* text);

  uint8_t colour;
  char wrapped[kTextBoxBytes] = {};
  int16_t firstLine = 0;
  int16_t visibleLines = 0;
  int16_t breaks = 0;
};

class UIFramedTextBox : public UITextBox {
 public:
  using UITextBox::UITextBox;
  void Draw(const Rect* clip) override;
};

class UIBlinkLamp;

class UIEditField : public UIWidget {
 public:
  UIEditField(char* buffer, int bufferSize, int x, int y, int width, int height, int font, uint8_t focusedColour,
              uint8_t normalColour, uint8_t thirdColour, void (*onEnter)(UIEditField*),
              void (*onChange)(UIEditField*), void (*onLeave)(UIEditField*), void* owner);
  ~UIEditField() override;
  void Draw(const Rect* clip) override;
  void Update() override;
  void SetFocus(int withSound) override;
  void KillFocus() override;

  char* buffer;
  int32_t bufferSize;
  int32_t font;
  uint8_t focusedColour, normalColour, thirdColour;
  const char* allowed;
  void (*savedHandler)(int, int, int) = nullptr;
  UIBlinkLamp* lamp = nullptr;
  void (*onEnter)(UIEditField*);
  void (*onChange)(UIEditField*);
  void (*onLeave)(UIEditField*);
  void* owner;
};

class UIShadeRect : public UIWidget {
 public:
  UIShadeRect(int x, int y, int width, int height) { SetRect(x, y, width, height); }
  void Draw(const Rect* clip) override;
};

extern const char TextCharsAll[];
extern const char TextCharsName[];
extern UIEditField* FocusedEditField;

void UnavailableClick(UIWidget* widget);
// The spin box's change callback: its field's text read back as a number.
void SpinBoxReformat(UIEditField* field);
void TextEntryKeyHandler(int character, int, int);
void DrawBevelFrame(int left, int top, int right, int bottom);
void DrawScrollFrame(int left, int top, int right, int bottom);

// Word-wraps text in font 2 to lines of at most usable pixels separated by
// "|" (a newline ends its line when newlines is set); a word wider than a
// line is broken inside; the result holds fewer than limit bytes.
std::string WrapWords(const char* text, int usable, bool newlines, size_t limit, int* breaks);

// The fixed interface colours in the current palette.
uint8_t UiColour(int red, int green, int blue);
