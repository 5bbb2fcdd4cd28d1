/*
 * Builds the screen for a menu state and carries out the moves between states.
 * CreateScreenForMenuState picks the factory; a factory has the old screen destroyed, creates its
 * own and can add controls with the helpers here. Button handlers do not build the next screen
 * themselves: MenuGoTo and OverlayGoTo write the wanted state and a flag into GameInfo for a later
 * frame to act on. FitScreenOnDisplay has to run last, because it goes through the children that
 * exist by then.
 */
#include "ui/menuscreens.h"

#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/gameproc.h"
#include "shell/memory.h"
#include "shell/text.h"
#include "ui/UIText.h"
#include "ui/pointer.h"

// Several states share a factory. False means that the state has no screen in this table, as with
// the multiplayer states 6 and 7.
bool CreateScreenForMenuState(int menuState) {
  switch (menuState) {
    case 1: CreateMainMenu(); return true;
    case 2: CreateCampaignLoadScreen(); return true;
    case 3: CreatePilotSelectScreen(); return true;
    case 4: CreateNewPilotScreen(); return true;
    case 5:
    case 34: CreateSavedGamesScreen(); return true;
    case 19: CreateMoviesScreen(); return true;
    case 20: CreateTextColumnsScreen(); return true;
    case 21: CreateOptionsScreen(); return true;
    case 22:
    case 36: CreateControlsScreen(); return true;
    case 23: CreateDifficultyScreen(); return true;
    case 24: CreateGameplayOptionsScreen(); return true;
    case 25:
    case 41: CreateConfirmQuitScreen(); return true;
    case 26: CreateMissionFailedScreen(); return true;
    case 27:
    case 35: CreateSoundScreen(); return true;
    case 28: CreateDeletePilotScreen(); return true;
    case 29:
    case 37:
    case 38: CreateDeleteSaveScreen(); return true;
    case 31: CreateInGameOptionsScreen(); return true;
    case 32: CreateMessageBoxScreen(); return true;
    case 33: CreateSaveGameScreen(); return true;
    case 39: CreateOverwriteSaveScreen(); return true;
    case 40: CreateDisplayInfoScreen(); return true;
    default: return false;
  }
}

bool MenuInGame() { return GameInfo.GameMode == kModeGame; }

void OpenScreenPrepare(const char* paletteFile, bool reloadPointers) {
  ChangeToDataDir("");
  DestroyCurrentScreen();
  if (paletteFile) {
    if (ChangeToDataDir("screens")) LoadPaletteFile(paletteFile, CurrentPalette);
    // Back to the data root even when the folder was missing, so later relative paths start from
    // there.
    ChangeToDataDir("");
    ClearScreen();
    SetGamePalette(CurrentPalette);
    if (reloadPointers) LoadPointers();
  }
}

void MenuClick() { PlaySfx(3, 0, 0, 0, 0); }
void MenuRefuse() { PlaySfx(1, 0, 0, 0, 0); }

void MenuGoTo(int state) {
  MenuClick();
  GameInfo.NextMenuState = state;
  GameInfo.MenuTransition = 1;
}

void OverlayGoTo(int state) {
  MenuClick();
  // MenuState is written directly here, whereas MenuGoTo leaves the number in NextMenuState for
  // the transition.
  GameInfo.MenuState = state;
  GameInfo.ScreenRebuild = 1;
}

void OverlayClose() { GameInfo.MenuTransition = 1; }

void RestoreMissionPalette() {
  ChangeToDataDir(GameInfo.MissionFolder);
  LoadPaletteFile("palette.bmp", CurrentPalette);
  ClearScreen();
  SetGamePalette(CurrentPalette);
  DispDirtyAll();
}

UITextButton* AddMenuButton(UIWidget* parent, int textId, int x, int y, void (*action)(UIWidget*)) {
  auto* button = new (std::nothrow)
      UITextButton(UITextGet(textId), x, y, kMenuButtonWidth, kMenuButtonHeight, action, nullptr);
  parent->AddChild(button);
  return button;
}

UILabel* AddMenuLabel(UIWidget* parent, const char* text, int x, int y, int width, int height) {
  auto* label = new (std::nothrow) UILabel(text, x, y, width, height, 3, UiColour(218, 78, 0), 0);
  if (label) label->focusable = 0;
  parent->AddChild(label);
  return label;
}

UIVScrollBar* AddListScrollBar(UIWidget* parent, int x, int y) {
  auto* bar = new (std::nothrow) UIVScrollBar(x, y, 23, 266, parent, "scrollThumb.bmp", "scrollThumb.bmp", 228, 1);
  parent->AddChild(bar);
  return bar;
}

UIListBox* AddListBox(UIWidget* parent, int x, int y, UIStringList* rows,
                      void (*onSelect)(UIListBox*, UIStringList*, int), void (*onActivateRow)(UIListBox*)) {
  auto* box = new (std::nothrow) UIListBox(x, y, 177, 268, rows, onSelect, nullptr, onActivateRow, 1, 1);
  // The rows belong to this function from the call on: they are deleted when no box can take them,
  // so a caller must not touch them after a null result.
  if (!box) {
    delete rows;
    return nullptr;
  }
  parent->AddChild(box);
  return box;
}

void LinkListAndBar(UIListBox* box, UIVScrollBar* bar) {
  if (!box || !bar) return;
  box->scrollBar = bar;
  bar->listBox = box;
  box->PlaceThumb();
}

void FitScreenOnDisplay(UIScreen* screen) {
  // The far edges are corrected first and the near ones last, so a widget larger than the display
  // ends at 0. On 640 x 480 the main menu's note at (130, 558), 540 x 42, moves to (100, 438).
  for (UIWidget* w = screen->firstChild; w; w = w->nextSibling) {
    int nx = w->x, ny = w->y;
    if (nx + w->width > ScreenWidth) nx = ScreenWidth - w->width;
    if (ny + w->height > ScreenHeight) ny = ScreenHeight - w->height;
    if (nx < 0) nx = 0;
    if (ny < 0) ny = 0;
    if (nx == w->x && ny == w->y) continue;
    DebugPrint("screen %d: a widget at (%d, %d) moved to (%d, %d) to stay on the display\n", GameInfo.MenuState,
               w->x, w->y, nx, ny);
    w->SetRect(nx, ny, w->width, w->height);
  }
}
