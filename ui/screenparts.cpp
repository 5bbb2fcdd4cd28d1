/*
 * Gathers the steps that menu and overlay screens share. A change of screen is only noted in
 * GameInfo, for a later frame to act on, while opening a screen works at once: it enters the data
 * root, destroys the current screen and, when a picture is named, loads its palette.
 */
#include "ui/screenparts.h"

#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "ui/pointer.h"
#include "ui/uiscreen_vorn.h"

void UiSound(int row) { PlaySfx(row, 0, 0, 0, 0); }

void ScreenGoFrontEnd(int state) {
  UiSound(3);
  GameInfo.NextMenuState = state;
  GameInfo.MenuTransition = 1;
}

void ScreenGoOverlay(int state) {
  UiSound(3);
  GameInfo.MenuState = state;
  GameInfo.ScreenRebuild = 1;
}

void ScreenCloseOverlay() { GameInfo.MenuTransition = 1; }

bool ScreenInGame() { return GameInfo.GameMode == kModeGame; }

void ScreenOpenSteps(const char* paletteFile, bool reloadPointers) {
  ChangeToDataDir("");
  DestroyCurrentScreen();
  // Without a palette name the old screen is gone and the data root entered, but display and
  // palette stay untouched.
  if (!paletteFile) return;
  if (ChangeToDataDir("screens")) LoadPaletteFile(paletteFile, CurrentPalette);
  ChangeToDataDir("");
  ClearScreen();
  SetGamePalette(CurrentPalette);
  if (reloadPointers) LoadPointers();
}

void ScreenInstall(UIScreen* screen) { CurrentScreen = screen; }

void ScreenMissionPalette() {
  ChangeToDataDir(GameInfo.MissionFolder);
  LoadPaletteFile("palette.bmp", CurrentPalette);
  ClearScreen();
  SetGamePalette(CurrentPalette);
  DispDirtyAll();
}
