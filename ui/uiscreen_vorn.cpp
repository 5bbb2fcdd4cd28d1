#include "ui/uiscreen_vorn.h"

#include "missions/missionlist.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"

UIScreen* CurrentScreen = nullptr;

void DestroyCurrentScreen() {
  if (CurrentScreen) CurrentScreen->Destroy(1);
  CurrentScreen = nullptr;
}

namespace {
bool gQuickPlayDone = false;
}  // namespace

bool CreateScreenForMenuState(int menuState) {
  // No in-game screen exists yet: it closes at once and the game runs on.
  if (menuState >= 31 && menuState <= 41) GameInfo.MenuTransition = 1;
  if (menuState == 1 && !gQuickPlayDone) {
    gQuickPlayDone = true;
    MainMenuQuickPlay();
  }
  return false;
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

void UiScreenSeamReset(int quickPlay) { gQuickPlayDone = !quickPlay; }
void RefreshScreen() {}
