// Seam only: the pilot and saved-game screens are not built yet; each
// closes as the in-game stand-ins do, or shows its backdrop with Escape to
// the main menu.
#include "ui/menuscreens.h"

namespace {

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

void CreateCampaignLoadScreen() { StandIn("splash.bmp"); }
void CreatePilotSelectScreen() { StandIn("splash.bmp"); }
void CreateNewPilotScreen() { StandIn("splash.bmp"); }
void CreateSavedGamesScreen() { StandIn("cockpit.bmp"); }
void CreateDeletePilotScreen() { StandIn("splash.bmp"); }
void CreateDeleteSaveScreen() { StandIn("splash.bmp"); }
void CreateSaveGameScreen() { StandIn("cockpit.bmp"); }
void CreateOverwriteSaveScreen() { StandIn("cockpit.bmp"); }
