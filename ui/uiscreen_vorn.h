#pragma once
#include <string>
#include <vector>

#include "shell/maths.h"
#include "ui/pointer.h"

#include "ui/UIWidget.h"

// The one open screen.
extern UIScreen* CurrentScreen;
void DestroyCurrentScreen();
// Builds the front-end or overlay screen of a MenuState as CurrentScreen;
// false when the state has no screen of this subsystem (ui/menuscreens).
bool CreateScreenForMenuState(int menuState);
// The main menu's button that plays mission 1 on its own: reads the
// campaign list, marks the game standalone and asks for the game mode.
void MainMenuQuickPlay();
// Seam only: building the main menu presses that button once a run, so the
// demo mission is reached; and its reset (with 0 the button is never
// pressed: the menus stay as they are).
void UiScreenSeamReset(int quickPlay = 1);

void RefreshScreen();
void DashCreate();
void DashMessage(const char* text, int colour);
// Seam only: the texts and colours given to DashMessage, oldest first, so
// callers can be checked until the message console exists.
struct DashMessageRecord {
  std::string text;
  int colour;
};
std::vector<DashMessageRecord>& DashMessagesShown();
