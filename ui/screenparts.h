#pragma once
// The steps the screens of this folder share when they open and when their
// controls move to another state.
#include "ui/UIWidget.h"

// Front end: the next menu frame moves to the state and builds its screen.
void ScreenGoFrontEnd(int state);
// During a mission: the next game-mode frame builds the overlay state.
void ScreenGoOverlay(int state);
// Closes the overlay: the mission runs again.
void ScreenCloseOverlay();
// The first steps of every factory: the data root entered, the current
// screen destroyed, and the palette of the named picture in "screens"
// installed when one is named (then the pointers reloaded on request).
void ScreenOpenSteps(const char* paletteFile, bool reloadPointers);
// Installs the screen as CurrentScreen (null stays null).
void ScreenInstall(UIScreen* screen);
// The mission's own palette put back before an overlay closes.
void ScreenMissionPalette();
// 1 while a mission is loaded: shared screens lead back to the in-game menu.
bool ScreenInGame();
void UiSound(int row);
