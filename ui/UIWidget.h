#pragma once
// The widget tree every screen and the dashboard are made of: rectangles
// that draw themselves, read the input once a frame and pass the keyboard
// focus among siblings.
#include <cstdint>

#include "shell/maths.h"

struct Sprite;

class UIWidget {
 public:
  UIWidget() = default;
  UIWidget(const UIWidget&) = delete;
  UIWidget& operator=(const UIWidget&) = delete;

  // Bit 0 of flags frees the widget itself; the children always go.
  virtual void Destroy(int flags);
  // Draws the widget and its subtree within the dirty rectangle.
  virtual void Draw(const Rect* clip);
  virtual void Update();
  virtual void SetFocus(int withSound);
  virtual void KillFocus();
  virtual ~UIWidget();

  void AddChild(UIWidget* child);
  void UpdateScreenRect();
  void FocusNext(int withSound);
  void SetRect(int x, int y, int width, int height);

  int32_t x = 0, y = 0, width = 0, height = 0;
  Rect rect = {0, 0, 0, 0};  // the screen rectangle
  UIWidget* firstChild = nullptr;
  UIWidget* parent = nullptr;
  UIWidget* prevSibling = nullptr;
  UIWidget* nextSibling = nullptr;
  UIWidget* focusedChild = nullptr;
  Sprite* image = nullptr;
  int32_t centreImage = 1;
  int32_t hover = 0;
  int32_t focused = 0;
  int32_t disabled = 0;
  int32_t focusable = 1;
  void (*onActivate)(UIWidget*) = nullptr;

 protected:
  void DestroyChildren();
};

// A widget showing a bitmap loaded from the "screens" folder.
class UIPanel : public UIWidget {
 public:
  UIPanel(const char* bitmap, int opaque, int x, int y, int width, int height);
  ~UIPanel() override;

  Sprite* bitmap = nullptr;  // owned
  int32_t opaque = 0;
};

// The root of one full screen.
class UIScreen : public UIPanel {
 public:
  explicit UIScreen(const char* backdrop = "", int opaque = 1);
  void Update() override;

  void (*onBack)(UIScreen*) = nullptr;
};

struct UIStringListEntry {
  char text[256];
  void* data;
  int32_t value;
};

// The rows a list box shows. A row whose text begins with "^" is shown but
// cannot be chosen.
class UIStringList {
 public:
  explicit UIStringList(int ownsData) : ownsData(ownsData) {}
  ~UIStringList() { Clear(); }
  UIStringList(const UIStringList&) = delete;
  UIStringList& operator=(const UIStringList&) = delete;

  // A longer text than a row holds keeps its first 255 characters.
  void Append(const char* text, void* data, int32_t value);
  // Frees each row's data when the list owns it.
  void Clear();

  int32_t count = 0;
  UIStringListEntry* rows = nullptr;
  int32_t ownsData;
};

// A picture from the "screens" folder, else from the data root; null when
// neither has it.
Sprite* LoadScreenSprite(const char* name, int opaque);

// While the display-info screen is open and its switch is off, the labels,
// bitmap buttons, text boxes, scroll bars, weapon viewer and key fields
// draw nothing.
extern int DisplayInfoOpen;
extern int DisplayInfoShown;
bool WidgetsHidden();
// Set by the multiplayer set-up screens: no darkening behind widgets.
extern int WidgetShadeOff;
