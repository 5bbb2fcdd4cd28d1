/*
 * Builds the screen on which key bindings are edited as working rows, apart from the live table.
 * The constructor loads those rows, then makes one capture field per row and records it in the
 * shared ControlBindingFields array, which the destructor clears again. OK applies the rows and
 * saves the options, Defaults reloads the rows and refreshes the field texts, and Back leaves
 * without applying them. Row numbers tie the position table, the binding rows and the fields
 * together.
 */
#include "ui/controlscreen.h"

#include <new>

#include "shell/directdraw.h"
#include "ui/UIText.h"
#include "ui/menuscreens.h"

// Indexed by the same row number as ControlBindingRows, so the order must match. Rows 0, 5 and 11
// open the three groups, and the constructor and Draw place headings and frames from them.
const ControlRowPosition ControlRowPositions[kActionBindingRows] = {
    {145, 214}, {145, 239}, {145, 264}, {145, 289}, {145, 314},                          // flying
    {145, 365}, {145, 390}, {145, 415}, {145, 440}, {145, 465}, {145, 490},              // actions
    {390, 214}, {390, 239}, {390, 264}, {390, 289}, {390, 314}, {390, 339}, {390, 364},  // slots
    {390, 389}, {390, 414}, {390, 439}, {390, 480}, {390, 505},
};

const char* ControlKeyText(int scanCode) {
  for (int i = 0; i < kKeyNameCount; ++i)
    if (KeyNameTable[i].scanCode == scanCode) return KeyNameTable[i].name;
  return nullptr;
}

namespace {

// Climbs to the root widget; the cast gives null for a null widget or a root of another class, so
// callers must test the result.
ControlsScreen* ControlsOf(UIWidget* w) {
  while (w && w->parent) w = w->parent;
  return dynamic_cast<ControlsScreen*>(w);
}

void Leave() {
  if (MenuInGame()) OverlayGoTo(31);
  else MenuGoTo(21);
}

void ControlsOk(UIWidget*) {
  // Applying comes before saving, so that the save sees the new bindings.
  ApplyControlRows();
  SaveOptions();  // a failure leaves the bindings in effect for this run
  MenuClick();
  MenuClick();
  Leave();
}

void ControlsDefaults(UIWidget* w) {
  // Only the working rows change; the live table waits for OK.
  LoadControlRows(1);
  // A field keeps its own text pointer, so reloading the rows does not change what it shows until
  // the pointer is set again.
  if (ControlsScreen* screen = ControlsOf(w))
    for (int r = 0; r < kActionBindingRows; ++r)
      if (screen->fields[r]) screen->fields[r]->text = ControlKeyText(ControlBindingRows[r].binding.scanCode);
  MenuClick();
}

void ControlsBack(UIWidget*) {
  MenuClick();
  Leave();
}
void ControlsBackKey(UIScreen*) { ControlsBack(nullptr); }

UILabel* Label(UIWidget* screen, const char* text, int x, int y, int w, int h, int font, uint8_t colour) {
  auto* l = new UILabel(text, x, y, w, h, font, colour, 0);
  l->focusable = 0;
  screen->AddChild(l);
  return l;
}

}  // namespace

ControlsScreen::ControlsScreen(const char* backdrop, int opaqueFlag) : UIScreen(backdrop, opaqueFlag) {
  KeyCaptureArmed = 0;
  const int x0 = ControlRowPositions[0].x;
  const int x5 = ControlRowPositions[5].x, y5 = ControlRowPositions[5].y;
  const int x11 = ControlRowPositions[11].x;
  const uint8_t orange = UiColour(218, 78, 0), green = UiColour(0, 255, 0), white = UiColour(255, 255, 255),
                black = UiColour(0, 0, 0);
  Label(this, UITextGet(70), x0 - 60, 45, 180, 20, 3, orange);
  Label(this, UITextGet(71), x5 - 60, y5 - 155, 160, 20, 3, orange);
  Label(this, UITextGet(72), x11 - 60, 45, 180, 20, 3, orange);
  // Two passes serve three groups, because the first two share the column at x 145.
  for (int xs : {x5, x11}) {
    Label(this, "ACTION", xs - 55, 65, 50, 14, 2, green);
    Label(this, "KEY", xs + 8, 65, 40, 14, 2, green);
    Label(this, "JOYSTICK", xs + 45, 65, 70, 14, 2, green);
  }
  // Must run before the loop below, which takes each field's key text and name from the loaded
  // rows.
  LoadControlRows(0);
  for (int r = 0; r < kActionBindingRows; ++r) {
    const ControlRowPosition& p = ControlRowPositions[r];
    fields[r] = new UIKeyBindField(ControlKeyText(ControlBindingRows[r].binding.scanCode), p.x + 10, p.y - 129, 30,
                                   15, 2, white, black, green, black, r, ControlBindingRows[r].name);
    AddChild(fields[r]);
    ControlBindingFields[r] = fields[r];
  }
  Label(this, UITextGet(73), 95, 381, 100, 15, 2, white);
  // The button column lies right of the groups at 800 pixels; narrower
  // displays put the three buttons in a row below them.
  int bx = 572, by = 66, dx = 0, dy = 60;
  // The limit is 722 pixels. At 640 by 480 the buttons start at x 82, 252 and 422, all at y 430;
  // on a wide display they stack at y 66, 126 and 186.
  if (ScreenWidth < 572 + 150) {
    bx = 82;
    by = ScreenHeight - 50;
    dx = 170;
    dy = 0;
  }
  okButton = new UITextButton(UITextGet(6), bx, by, 150, 33, ControlsOk, nullptr);
  defaultsButton = new UITextButton(UITextGet(74), bx + dx, by + dy, 150, 33, ControlsDefaults, nullptr);
  backButton = new UITextButton(UITextGet(3), bx + 2 * dx, by + 2 * dy, 150, 33, ControlsBack, nullptr);
  AddChild(okButton);
  AddChild(defaultsButton);
  AddChild(backButton);
  okButton->SetFocus(1);
  onBack = ControlsBackKey;
}

ControlsScreen::~ControlsScreen() {
  // The rows' field pointers die with the screen.
  for (UIKeyBindField*& f : ControlBindingFields) f = nullptr;
  KeyCaptureArmed = 0;
}

void ControlsScreen::Draw(const Rect* clip) {
  UIScreen::Draw(clip);
  const ControlRowPosition p0 = ControlRowPositions[0], p5 = ControlRowPositions[5], p11 = ControlRowPositions[11];
  // The offsets follow the fields' shift of 129 upwards: the first frame spans (82, 81) to (252,
  // 204), and the other two both end at y 401.
  DrawBevelFrame(p0.x - 63, p0.y - 133, p0.x + 107, p0.y - 10);
  DrawBevelFrame(p5.x - 63, p5.y - 133, p5.x + 107, p5.y + 36);
  DrawBevelFrame(p11.x - 63, p11.y - 133, p11.x + 107, p11.y + 187);
}

void CreateControlsScreen() {
  OpenScreen<ControlsScreen>("cockpit.bmp", false, "cockpit.bmp", 1);
}
