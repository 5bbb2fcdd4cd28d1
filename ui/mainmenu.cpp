// The main menu: the first screen of the front end.
#include "missions/missionlist.h"
#include "net/comm.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "ui/UIText.h"
#include "ui/menuscreens.h"
#include "ui/options.h"
#include "ui/pointer.h"

// CloseSession and the zeroed NetworkMode end whatever multiplayer state an earlier screen left.
// CurrentScreen is set before the null test, so a failed allocation leaves it null instead of
// pointing at the screen just destroyed.
void CreateMainMenu() {
  DestroyCurrentScreen();
  CloseSession();
  GameInfo.NetworkMode = 0;
  // Values changed on a screen and never saved are dropped here.
  LoadOptions();
  OpenScreenPrepare("splash.bmp");
  auto* screen = new (std::nothrow) UIScreen("splash.bmp", 1);
  CurrentScreen = screen;
  LoadPointers();
  if (!screen) return;
  // Half of the 150-wide buttons is taken off the middle, which centres them: on an 800-wide
  // display x is 400 - 75 = 325.
  const int x = ScreenWidth / 2 - 75;
  AddMenuButton(screen, 33, x, 190, MainMenuQuickPlay);
  UITextButton* pilots = AddMenuButton(screen, 34, x, 240, MainMenuPilots);
  AddMenuButton(screen, 35, x, 290, MainMenuMultiplayer);
  AddMenuButton(screen, 36, x, 340, OptionsFromMainMenu);
  AddMenuButton(screen, 37, x, 390, MainMenuQuit);
  if (pilots) pilots->SetFocus(0);
  auto* note = new (std::nothrow) UITextBox(UITextGet(38), 130, 558, 540, 42, UiColour(0, 255, 0));
  if (note) note->focusable = 0;
  screen->AddChild(note);
  FitScreenOnDisplay(screen);
}

void MainMenuQuickPlay(UIWidget*) {
  MenuClick();
  ReadCampaignFile();
  FirstMissionFromMenu = 1;
  const MissionRecord* mission = FindMission(1);
  // If there is no mission 1, no mode is requested and the menu stays up.
  if (!mission) return;
  MenuClick();
  SetCurrentMission(mission);
  GameInfo.MissionNumber = mission->number;
  GameInfo.MissionPart = 1;
  RequestMode(kModeGame);
}

void MainMenuPilots(UIWidget*) {
  // Quick play sets this flag, so going on by another button has to clear it.
  FirstMissionFromMenu = 0;
  InputLogActive = 0;
  MenuGoTo(3);
}

void MainMenuMultiplayer(UIWidget*) {
  FirstMissionFromMenu = 0;
  MenuGoTo(6);
}

void OptionsFromMainMenu(UIWidget*) { MenuGoTo(21); }

void MainMenuQuit(UIWidget*) {
  MenuClick();
  RequestMode(kModeQuit);
}

void OptionsToMovies(UIWidget*) { MenuGoTo(19); }
void OptionsToTextColumns(UIWidget*) { MenuGoTo(20); }
