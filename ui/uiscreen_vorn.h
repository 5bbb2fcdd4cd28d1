#pragma once
#include "shell/maths.h"
#include "ui/pointer.h"

// The one open screen. (Seam: the screens work replaces the factory; no
// screen is built yet.)
#include "ui/UIWidget.h"

extern UIScreen* CurrentScreen;
void DestroyCurrentScreen();
// Builds the front-end or overlay screen of a MenuState as CurrentScreen;
// false when the state has no screen of this subsystem.
bool CreateScreenForMenuState(int menuState);
// The main menu's button that plays mission 1 on its own: reads the
// campaign list, marks the game standalone and asks for the game mode.
void MainMenuQuickPlay();
// Seam only: until the screens exist, an in-game screen (states 31 to 41)
// closes as soon as it is asked for, and building the main menu presses that
// button once a run, so the demo mission is reached; and its reset (with 0
// the button is never pressed: the menus stay as they are).
void UiScreenSeamReset(int quickPlay = 1);

void RefreshScreen();
