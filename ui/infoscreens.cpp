/*
 * Builds three screens and handles their input: a grid of six cinematics, two columns of text that
 * fade with a sweeping bar, and a mission panel over the game. The Create functions hand each
 * class to OpenScreen, and the buttons leave through MenuGoTo, RequestMode or OverlayClose. The
 * text columns and the panel check Escape themselves and end in the same function as their Back
 * button. The panel raises DisplayInfoOpen for as long as it exists and takes its texts from the
 * strings folder.
 */
#include "ui/infoscreens.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "missions/presentation.h"
#include "platform/files.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/sprite.h"
#include "shell/text.h"
#include "ui/UIText.h"
#include "ui/menuscreens.h"

const char* const CinematicNames[6] = {"cine1", "cine2", "cine3", "cine4", "cine5", "cine6"};

namespace {

constexpr int kScanEscape = 1, kScanF1 = 59;
// A key counts when it goes up, so holding it down does not act again and again.
bool Released(int scan) { return !KeyDown(scan) && KeyChanged(scan); }

UILabel* Label(UIWidget* screen, const char* text, int x, int y, int w, int h, int font, uint8_t colour,
               uint8_t background) {
  auto* l = new UILabel(text, x, y, w, h, font, colour, background);
  l->focusable = 0;
  screen->AddChild(l);
  return l;
}

// --- Movies

void PlayCinematic(UIWidget* w) {
  // The pressed button is known only by its place in the screen's slots, and the same index picks
  // the movie: slots[2] plays cine3. A widget whose parent is no MoviesScreen, or that is in no
  // slot, does nothing.
  auto* screen = dynamic_cast<MoviesScreen*>(w ? w->parent : nullptr);
  if (!screen) return;
  int n = 0;
  while (n < 6 && screen->slots[n] != w) ++n;
  if (n == 6) return;
  MenuClick();
  std::snprintf(GameInfo.MovieName, sizeof GameInfo.MovieName, "%s", CinematicNames[n]);
  GameInfo.ModeAfterMovie = kModeMenus;
  RequestMode(kModeMovie);
  GameInfo.MenuState = 19;
  GameInfo.NextMenuState = 19;
}

void ToOptions(UIWidget*) { MenuGoTo(21); }
void ToOptionsKey(UIScreen*) { ToOptions(nullptr); }

// --- Text columns

struct TextLine {
  int16_t id, x, y;
};
// Positions are those of the tall layout. Draw adds offsetY to each y, so the first row at 80
// lands at 12 when the block is moved up by 68.
constexpr TextLine kTextLines[] = {
    {88, 160, 80},   {89, 160, 102},  {90, 160, 124},  {91, 160, 146},  {92, 180, 166},  {93, 180, 186},
    {94, 160, 208},  {95, 160, 230},  {96, 180, 250},  {97, 180, 270},  {98, 180, 290},  {99, 160, 312},
    {100, 160, 334}, {101, 180, 354}, {102, 180, 374}, {103, 160, 396}, {104, 180, 412}, {105, 180, 428},
    {115, 180, 444}, {106, 160, 464}, {107, 160, 484}, {108, 440, 80},  {109, 460, 96},  {110, 460, 112},
    {111, 460, 128}, {112, 460, 144}, {113, 460, 160}, {114, 440, 178}, {116, 460, 194}, {120, 460, 214},
    {123, 460, 230}, {117, 460, 246}, {125, 460, 262}, {119, 460, 278}, {121, 460, 294}, {126, 460, 310},
    {122, 460, 326}, {128, 460, 342}, {124, 460, 358}, {118, 460, 374}, {127, 460, 390}, {129, 440, 408},
    {134, 460, 424}, {133, 460, 440}, {130, 460, 456}, {131, 460, 472}, {132, 460, 488},
};
static_assert(sizeof kTextLines / sizeof kTextLines[0] == 47);

// --- Display info

void InfoBack(UIWidget*) {
  MenuClick();
  OverlayClose();
}
void InfoBackKey(UIScreen*) { InfoBack(nullptr); }

void ToggleShown(UIRadioButton* box) { DisplayInfoShown = box->marked ? 1 : 0; }

// A text of the "strings" folder, empty when missing (or beyond 64 KiB).
std::string StringsFile(const std::string& name) {
  std::string text;
  // The current folder belongs to the whole process, so it is noted first and put back below even
  // when the folder change or the read fails.
  const std::string kept = plat::CurrentDir();
  std::vector<uint8_t> bytes;
  if (ChangeToDataDir("strings") && plat::ReadWholeFile(name, &bytes, 64 * 1024)) text.assign(bytes.begin(), bytes.end());
  plat::SetCurrentDir(kept);
  // A NUL inside the file ends the text, as it would in a C string.
  return text.substr(0, std::strlen(text.c_str()));
}

}  // namespace

// --- MoviesScreen

MoviesScreen::MoviesScreen(const char* backdrop, int opaqueFlag) : UIScreen(backdrop, opaqueFlag) {
  // On a 480-line display the three rows of slots close up under the
  // heading and Back goes below the right-hand column.
  const bool shortDisplay = ScreenHeight < 600;
  const int labelY = shortDisplay ? 0 : 45;
  Label(this, UITextGet(42), 30, labelY, 265, 20, 3, UiColour(218, 78, 0), 0);
  static const int kColumn[6] = {35, 35, 35, 327, 327, 327};
  static const int kRow[6] = {0, 1, 2, 0, 1, 2};
  const int seen = GameInfo.CinematicsSeen;
  for (int n = 0; n < 6; ++n) {
    // Short rows start at 20, 162 and 304, the last ending at 446, just above Back at 447 on 480
    // lines. Tall rows start at 81, 253 and 425.
    const int rowY = shortDisplay ? 20 + 142 * kRow[n] : 81 + 172 * kRow[n];
    char picture[16];
    std::snprintf(picture, sizeof picture, "%s.bmp", CinematicNames[n]);
    // The first movie is open from the start; slot n opens once CinematicsSeen reaches n + 1, so a
    // value of 3 opens the first three. A locked slot gets a smaller picture, inset to sit near
    // the middle of its place, and no click function.
    if (n == 0 || seen >= n + 1)
      slots[n] = new UIBitmapButton(nullptr, picture, nullptr, 1, kColumn[n], rowY, 260, 142, PlayCinematic, nullptr);
    else
      slots[n] = new UIBitmapButton("deniedWhite.bmp", "deniedRed.bmp", nullptr, 0, kColumn[n] + 25, rowY + 10, 210,
                                    120, nullptr, nullptr);
    AddChild(slots[n]);
  }
  int backX = 610, backY = 305;
  // Back needs 760 pixels of width at its usual place; on a 640-pixel display it moves to 480,
  // under the right-hand column.
  if (ScreenWidth < backX + 150) backX = ScreenWidth - 160;
  if (shortDisplay) backY = ScreenHeight - 33;
  AddChild(new UITextButton(UITextGet(3), backX, backY, 150, 33, ToOptions, nullptr));
  // The screen's pointer and the button's own flag must agree. Slot 0 is the choice because it is
  // never locked.
  focusedChild = slots[0];
  slots[0]->focused = 1;
  onBack = ToOptionsKey;
}

void CreateMoviesScreen() {
  OpenScreen<MoviesScreen>("viewMoviesBkgrnd.bmp", true, "viewMoviesBkgrnd.bmp", 1);
}

// --- TextColumnsScreen

TextColumnsScreen::TextColumnsScreen(const char* backdrop, int opaqueFlag) : UIScreen(backdrop, opaqueFlag) {
  InitTextFadeColors();
  const int w = ScreenWidth / 2;
  auto* back = new UITextButton(UITextGet(3), w - 103, ScreenHeight - 60, 150, 33, ToOptions, nullptr);
  AddChild(back);
  const uint8_t black = UiColour(0, 0, 0);
  if (ScreenHeight < 600) {
    // The text block (74..510) moves up and Back and the footer line share
    // the bottom row, so that all of it stays on a 480-line display.
    offsetY = -68;
    // On 480 lines the text block runs from 6 to 442 and Back starts at 445. The footer is cut to
    // end four pixels left of Back.
    back->SetRect(ScreenWidth - 154, ScreenHeight - 35, 150, 33);
    Label(this, UITextGet(135), 4, ScreenHeight - 33, ScreenWidth - 162, 13, 2, black, 255);
  } else {
    Label(this, UITextGet(135), 60, 578, 644, 13, 2, black, 255);
  }
  focusedChild = back;
  back->focused = 1;
  onBack = ToOptionsKey;
}

void TextColumnsScreen::Update() {
  if (onBack && Released(kScanEscape)) {
    KeyAck(kScanEscape);
    onBack(this);
  } else {
    UIWidget::Update();
  }
  // The bar moves three pixels per update between 153 and 570. The update that finds it past a
  // limit only flips the direction, so it rests for one step at each end.
  if (barDirection) {
    if (barPosition > 569) barDirection = 0;
    else barPosition += 3;
  } else {
    if (barPosition < 154) barDirection = 1;
    else barPosition -= 3;
  }
}

void TextColumnsScreen::Draw(const Rect* clip) {
  UIScreen::Draw(clip);
  const int top = 74 + offsetY, bottom = 510 + offsetY;
  // Seven stripes of two pixels make the bar. The shade order is mirrored with the direction, so
  // shade 6 is at the leading edge both ways: on the right when moving right, on the left when
  // moving left.
  if (barDirection) {
    for (int i = 0; i <= 6; ++i)
      for (int k = 0; k < 2; ++k) DrawVLine(barPosition + 2 * i + k, top, bottom, TextFadeShades[i]);
  } else {
    for (int i = 1; i <= 7; ++i)
      for (int k = 0; k < 2; ++k) DrawVLine(barPosition + 2 * i + k, top, bottom, TextFadeShades[7 - i]);
  }
  Rect area{153, top, 590, bottom};
  Rect drawn;
  // Without a clip, or with one that misses the text area, no text is drawn. Returning before the
  // lock means the surface is not left locked.
  if (!clip || !IntersectRect(area, *clip, &drawn) || drawn.left >= drawn.right || drawn.top >= drawn.bottom) return;
  if (DrawSurface) LockSurface(DrawSurface);
  for (const TextLine& line : kTextLines)
    DrawFadingText(line.x, line.y + offsetY, UITextGet(line.id), drawn, barPosition, barDirection);
  UnlockSurface();
}

void CreateTextColumnsScreen() {
  OpenScreen<TextColumnsScreen>("monitors.bmp", false, "monitor.bmp", 1);
}

// --- DisplayInfoScreen

std::string InfoPictureName(const char* loadingPicture) {
  if (!loadingPicture) return {};
  const std::string name = loadingPicture;
  // "none" has four characters and would pass the length test, giving a bare "info", so it is
  // tested by itself. A name such as "loadsea.bmp" gives "infosea.bmp".
  if (name.empty() || name == "none" || name.size() < 4) return {};
  return "info" + name.substr(4);
}

DisplayInfoScreen::DisplayInfoScreen(const char* backdrop, int opaqueFlag) : UIScreen(backdrop, opaqueFlag) {
  DisplayInfoOpen = 1;
  const std::string picture = InfoPictureName(GameInfo.LoadingPicture);
  if (!picture.empty()) {
    if (ChangeToDataDir("bitmaps")) bitmap = LoadSpriteFromPath(picture.c_str(), kBitmapNoColourKey);
    ChangeToDataDir("");
    image = bitmap;
  }
  std::string objective, intelligence;
  // Without a mission name both texts stay empty, and their boxes are still built.
  if (MissionInfoName[0]) {
    objective = StringsFile(std::string("obj_") + MissionInfoName + ".txt");
    intelligence = StringsFile(std::string("int_") + MissionInfoName + ".txt");
  }
  // The panel lies at the right edge; on a smaller display it moves left
  // and its boxes shorten so that Back stays on screen.
  const int dx = ScreenWidth - 800;
  const bool shortDisplay = ScreenHeight < 600;
  const int boxH = shortDisplay ? 110 : 150;
  const uint8_t white = UiColour(255, 255, 255), green = UiColour(0, 255, 0);

  // On a 640-pixel display dx is -160, so the panel's left edge moves from 560 to 400.
  auto* shade = new UIShadeRect(560 + dx, 6, 160, 28);
  shade->focusable = 0;
  AddChild(shade);
  shownBox = new UIRadioButton(564 + dx, 11, 180, 20, 11, "Display Info", ToggleShown);
  shownBox->marked = DisplayInfoShown ? 1 : 0;
  static const uint8_t kCaption[4][3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 0}, {255, 255, 0}};
  // Copies all 12 bytes at once, so captionRgb must keep the same layout of four RGB triples.
  std::memcpy(shownBox->captionRgb, kCaption, sizeof kCaption);
  AddChild(shownBox);
  auto* back = new UITextButton(UITextGet(3), 600 + dx, shortDisplay ? ScreenHeight - 33 : 555, 150, 33, InfoBack,
                                nullptr);
  AddChild(back);

  // y walks down the panel; with boxes of 150 the captions stand at 40, 227 and 414.
  int y = 40;
  const char* texts[2] = {objective.c_str(), intelligence.c_str()};
  for (int i = 0; i < 2; ++i) {
    Label(this, UITextGet(82 + i), 560 + dx, y, 200, 20, 3, white, 0);
    auto* bar = new UIVScrollBar(764 + dx, y + 22, 23, boxH, this, nullptr, nullptr, 64, 1);
    AddChild(bar);
    auto* box = new UIFramedTextBox(texts[i], 560 + dx, y + 22, 200, boxH, green);
    AddChild(box);
    // The bar is made before its box, so the link can only be set here.
    bar->textBox = box;
    y += 22 + boxH + 15;
  }
  Label(this, UITextGet(84), 560 + dx, y, 200, 20, 3, white, 0);
  viewer = new UIWeaponViewer(560 + dx, y + 22, 100, 100, this);
  AddChild(viewer);
  auto* bar = new UIVScrollBar(764 + dx, y + 22, 23, 100, this, nullptr, nullptr, 64, 1);
  AddChild(bar);
  auto* typeBox = new UIFramedTextBox("", 660 + dx, y + 22, 100, 100, green);
  AddChild(typeBox);
  bar->textBox = typeBox;
  // The viewer is given the box as well, while the text for its first type is loaded here. A null
  // typeName leaves the box empty.
  viewer->textBox = typeBox;
  if (viewer->typeName) {
    const std::string text = StringsFile(std::string(viewer->typeName) + ".txt");
    typeBox->SetText(text.c_str());
  }
  onBack = InfoBackKey;
}

DisplayInfoScreen::~DisplayInfoScreen() {
  DisplayInfoOpen = 0;
  DisplayInfoShown = 1;
  // The panel lay over the map, so the whole map has to be drawn again.
  MapRedrawAll = 1;
}

void DisplayInfoScreen::Update() {
  if (Released(kScanEscape)) {
    KeyAck(kScanEscape);
    InfoBack(nullptr);
    // Closing the overlay may end this screen, so its widgets are not updated afterwards. F1 is
    // tested last for the same reason: nothing follows it.
    return;
  }
  UIWidget::Update();
  if (Released(kScanF1)) {
    KeyAck(kScanF1);
    InfoBack(nullptr);
  }
}

void CreateDisplayInfoScreen() {
  OpenScreen<DisplayInfoScreen>(nullptr, false, "", 0);
}
