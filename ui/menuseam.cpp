// Seam only: the options, controls, sound, movies, text-columns, in-game
// menu, message box, display-info, quit and mission-failed screens are not
// built yet. A front-end one shows its backdrop and Escape leads to the main
// menu; an in-game one closes as soon as it is asked for.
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

void CreateMoviesScreen() { StandIn("viewMoviesBkgrnd.bmp"); }
void CreateTextColumnsScreen() { StandIn("monitor.bmp"); }
void CreateOptionsScreen() { StandIn("cockpit.bmp"); }
void CreateControlsScreen() { StandIn("cockpit.bmp"); }
void CreateDifficultyScreen() { StandIn("cockpit.bmp"); }
void CreateGameplayOptionsScreen() { StandIn("cockpit.bmp"); }
void CreateConfirmQuitScreen() { StandIn("cockpit.bmp"); }
void CreateMissionFailedScreen() { StandIn("monitor.bmp"); }
void CreateSoundScreen() { StandIn("cockpit.bmp"); }
void CreateInGameOptionsScreen() { StandIn("cockpit.bmp"); }
void CreateMessageBoxScreen() { StandIn(nullptr); }
void CreateDisplayInfoScreen() { StandIn(nullptr); }
