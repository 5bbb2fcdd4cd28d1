#pragma once
// The options screen and the three it leads to that change settings kept
// in Options.cfg: difficulty, the gameplay toggles and the volumes.
#include <cstdint>

#include "ui/UICompound.h"

class OptionsScreen : public UIScreen {
 public:
  OptionsScreen(const char* backdrop, int opaque);
};

class DifficultyScreen : public UIScreen {
 public:
  DifficultyScreen(const char* backdrop, int opaque);

  UIRadioButton* levels[3] = {};  // easy to hard
};

class GameplayOptionsScreen : public UIScreen {
 public:
  GameplayOptionsScreen(const char* backdrop, int opaque);

  // Auto-combat, weapon readiness, HUD buttons, damage.
  UIRadioButton* toggles[4] = {};
};

class SoundScreen : public UIScreen {
 public:
  SoundScreen(const char* backdrop, int opaque);
  ~SoundScreen() override;
  void Draw(const Rect* clip) override;

  UIHScrollBar* sliders[3] = {};  // effects, music, voice
  Sprite* mutedIcons[3] = {};
  Sprite* plainIcons[3] = {};
  int32_t keptVolumes[3] = {};  // as the screen found them
};

// A slider position (0..20) as a volume in hundredths of a decibel, and
// back; volumes above full give the top position.
int32_t SliderToVolume(int position);
int SliderFromVolume(int32_t volume);

