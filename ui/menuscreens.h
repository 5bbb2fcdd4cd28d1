#pragma once
// What the front-end and overlay screens share: the factory of every menu
// state, how a screen is opened, how its controls move to another state in
// the front end and during a mission, and the common layout pieces.
#include <cstdint>
#include <new>

#include "shell/gameinfo.h"
#include "ui/UICompound.h"
#include "ui/uiscreen_vorn.h"

// The factories, one per screen: each replaces CurrentScreen by a new screen
// of its class (null when it cannot be allocated).
void CreateMainMenu();
void CreateCampaignLoadScreen();     // 2
void CreatePilotSelectScreen();      // 3
void CreateNewPilotScreen();         // 4
void CreateSavedGamesScreen();       // 5, 34
void CreateMoviesScreen();           // 19
void CreateTextColumnsScreen();      // 20
void CreateOptionsScreen();          // 21
void CreateControlsScreen();         // 22, 36
void CreateDifficultyScreen();       // 23
void CreateGameplayOptionsScreen();  // 24
void CreateConfirmQuitScreen();      // 25, 41
void CreateMissionFailedScreen();    // 26
void CreateSoundScreen();            // 27, 35
void CreateDeletePilotScreen();      // 28
void CreateDeleteSaveScreen();       // 29, 37, 38
void CreateInGameOptionsScreen();    // 31
void CreateMessageBoxScreen();       // 32
void CreateSaveGameScreen();         // 33
void CreateOverwriteSaveScreen();    // 39
void CreateDisplayInfoScreen();      // 40

// The options screen's buttons to the movies (19) and text-columns (20)
// screens.
void OptionsToMovies(UIWidget* control);
void OptionsToTextColumns(UIWidget* control);

// 1 when play was started from the main menu's first button without a pilot:
// the game's own StandaloneMission word.
inline int32_t& FirstMissionFromMenu = GameInfo.StandaloneMission;

// True while a mission is loaded: the shared screens then take their
// in-game form and lead back to the in-game menu.
bool MenuInGame();

// Layouts drawn for 800 x 600 keep on a smaller display: every child of the
// screen that runs off its right or bottom edge is moved back onto it.
void FitScreenOnDisplay(UIScreen* screen);

// Opening a screen, steps 1 to 3: the data root, the old screen destroyed,
// the palette of the "screens" file installed when one is named (null:
// the installed palette stays), the pointers reloaded when asked.
void OpenScreenPrepare(const char* paletteFile, bool reloadPointers = false);
// The whole opening: prepares, then builds the screen as CurrentScreen.
template <class Screen, class... Args>
Screen* OpenScreen(const char* paletteFile, bool reloadPointers, Args&&... args) {
  OpenScreenPrepare(paletteFile, reloadPointers);
  Screen* screen = new (std::nothrow) Screen(static_cast<Args&&>(args)...);
  CurrentScreen = screen;
  if (screen) FitScreenOnDisplay(screen);
  return screen;
}

// Front-end navigation: click, then the next menu frame builds the state.
void MenuGoTo(int state);
// In-game navigation: click, then the next game frame builds the state.
void OverlayGoTo(int state);
// Closes the overlay: the next overlay frame destroys the screen and the
// mission runs again.
void OverlayClose();
// The mission's palette back before the overlay closes.
void RestoreMissionPalette();
// A control that cannot act now.
void MenuRefuse();
// The click of an accepted press.
void MenuClick();

// The shared layout pieces, each appended to parent.
constexpr int kMenuButtonWidth = 150;
constexpr int kMenuButtonHeight = 33;
// A 150 x 33 text button with UI text textId in UI white.
UITextButton* AddMenuButton(UIWidget* parent, int textId, int x, int y, void (*action)(UIWidget*));
// A label in font slot 3, UI orange, darkened background, not focusable.
UILabel* AddMenuLabel(UIWidget* parent, const char* text, int x, int y, int width, int height);
// The list screens' scroll bar (23 x 266, "scrollThumb.bmp", travel 228)
// and list box (177 x 268), linked to each other once both exist.
UIVScrollBar* AddListScrollBar(UIWidget* parent, int x, int y);
UIListBox* AddListBox(UIWidget* parent, int x, int y, UIStringList* rows,
                      void (*onSelect)(UIListBox*, UIStringList*, int), void (*onActivateRow)(UIListBox*));
void LinkListAndBar(UIListBox* box, UIVScrollBar* bar);
