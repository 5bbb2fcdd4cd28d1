#pragma once
// Screens that show things: the cinematics already seen, the credits-like
// text columns behind a sweeping bar, and the mission information panel
// over the frozen game.
#include <cstdint>
#include <string>

#include "ui/UICompound.h"

class MoviesScreen : public UIScreen {
 public:
  MoviesScreen(const char* backdrop, int opaque);

  UIBitmapButton* slots[6] = {};  // cine1 to cine6, locked slots included
};

class TextColumnsScreen : public UIScreen {
 public:
  TextColumnsScreen(const char* backdrop, int opaque);
  void Update() override;
  void Draw(const Rect* clip) override;

  int32_t barPosition = 153;
  int32_t barDirection = 1;  // 1 moving right
  int32_t offsetY = 0;       // the whole text block moved up on short displays
};

class DisplayInfoScreen : public UIScreen {
 public:
  DisplayInfoScreen(const char* backdrop, int opaque);
  ~DisplayInfoScreen() override;
  void Update() override;

  UIWeaponViewer* viewer = nullptr;
  UIRadioButton* shownBox = nullptr;
};

extern const char* const CinematicNames[6];

// The info picture of a loading picture: its first four characters become
// "info"; empty for "none", an empty name, or a name too short to hold them.
std::string InfoPictureName(const char* loadingPicture);

