#pragma once
// The menu Escape opens during a mission, the confirmation of leaving or
// restarting, the screen after a failed mission and the scripted message
// box.
#include <cstdint>

#include "shell/input.h"
#include "ui/UICompound.h"

class InGameOptionsScreen : public UIScreen {
 public:
  InGameOptionsScreen(const char* backdrop, int opaque);
  ~InGameOptionsScreen() override;

  CharHandlerFn savedCharHandler = nullptr;
};

class ConfirmQuitScreen : public UIScreen {
 public:
  ConfirmQuitScreen(const char* backdrop, int opaque);
  ~ConfirmQuitScreen() override;
  // Acts on a confirmed leave as its last step: the screen is then gone
  // (CurrentScreen null) and must not be touched again.
  void Update() override;

  int32_t leaveConfirmed = 0;
  int32_t quitForm = 1;
};

class MissionFailedScreen : public UIScreen {
 public:
  MissionFailedScreen(const char* backdrop, int opaque);
};

class MessageBoxScreen : public UIScreen {
 public:
  MessageBoxScreen(const char* backdrop, int opaque);

  UIBitmapButton* okButton = nullptr;
  UITypewriterText* text = nullptr;
  UIBlinkLamp* lamp = nullptr;
};

// 1 builds the quit form of the confirmation, 0 its restart form (set by
// the load list's Restart); every confirmation destroyed sets it back to 1.
extern int32_t ConfirmQuitForm;
