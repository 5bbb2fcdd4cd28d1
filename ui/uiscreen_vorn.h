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
// The main menu's buttons: mission 1 without a pilot, the pilot screens,
// the multiplayer screens, the options, and quitting the program.
void MainMenuQuickPlay(UIWidget* control);
void MainMenuPilots(UIWidget* control);
void MainMenuMultiplayer(UIWidget* control);
void OptionsFromMainMenu(UIWidget* control);
void MainMenuQuit(UIWidget* control);

// Repaints the game view after lost surfaces were restored, while no screen
// is open.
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
