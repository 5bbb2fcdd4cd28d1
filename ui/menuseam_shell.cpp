// Seam only: the pilot and saved-game screens are not built yet; each
// closes as the in-game stand-ins do, or shows its backdrop with Escape to
// the main menu. Building the main menu presses its quick-play button once
// a run (UiScreenSeamReset), so the demo mission is reached.
#include "missions/missionlist.h"
#include "shell/gameproc.h"
#include "ui/menuscreens.h"

namespace {

bool gQuickPlayDone = false;

void StandInBack(UIScreen*) { MenuGoTo(1); }

void StandIn(const char* backdrop) {
  if (MenuInGame()) {
    OpenScreenPrepare(nullptr);
    OverlayClose();
    return;
  }
  UIScreen* screen = OpenScreen<UIScreen>(nullptr, false, backdrop, 1);
  if (screen) screen->onBack = StandInBack;
}

}  // namespace

void CreateMainMenu() {
  UIScreen* screen = OpenScreen<UIScreen>(nullptr, false, "splash.bmp", 1);
  (void)screen;
  if (!gQuickPlayDone) {
    gQuickPlayDone = true;
    MainMenuQuickPlay();
  }
}

void MainMenuQuickPlay() {
  ReadCampaignFile();
  GameInfo.StandaloneMission = 1;
  const MissionRecord* mission = FindMission(1);
  if (!mission) return;
  SetCurrentMission(mission);
  GameInfo.MissionNumber = mission->number;
  GameInfo.MissionPart = 1;
  RequestMode(kModeGame);
}

void OptionsToMovies(UIWidget*) { MenuGoTo(19); }
void OptionsToTextColumns(UIWidget*) { MenuGoTo(20); }

void UiScreenSeamReset(int quickPlay) { gQuickPlayDone = !quickPlay; }

void CreateCampaignLoadScreen() { StandIn("splash.bmp"); }
void CreatePilotSelectScreen() { StandIn("splash.bmp"); }
void CreateNewPilotScreen() { StandIn("splash.bmp"); }
void CreateSavedGamesScreen() { StandIn("cockpit.bmp"); }
void CreateDeletePilotScreen() { StandIn("splash.bmp"); }
void CreateDeleteSaveScreen() { StandIn("splash.bmp"); }
void CreateSaveGameScreen() { StandIn("cockpit.bmp"); }
void CreateOverwriteSaveScreen() { StandIn("cockpit.bmp"); }
