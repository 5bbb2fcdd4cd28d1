#pragma once
// The options file. (Seam: the options work replaces this; until then no
// file is read and the bindings are always the defaults.)
#include <cstdint>

#include "shell/input.h"

// The actions the game reads by number.
enum : int {
  kActionForward = 0,
  kActionBackward = 1,
  kActionStrafeLeft = 2,
  kActionStrafeRight = 3,
  kActionDropWinch = 4,
  kActionDropCargo = 5,
  kActionBeacon = 6,
  kActionAutoCombat = 7,
  kActionFire = 8,
  kActionHudButtons = 9,
  kActionStopTalk = 10,
  kActionRaiseWinch = 11,
  kActionConsoleTyping = 16,
  kActionDismiss = 17,
  kActionPriorSlot = 18,
  kActionNextSlot = 19,
  kActionSlot1 = 20,  // to Slot-9 at 28
  kActionSlot0 = 29,
};

// The default binding of every action.
extern const KeyBinding DefaultKeyBindings[kInputActionCount];

// The gameplay option that keeps the player's copter alive at 0 health
// outside network games.
extern int32_t InfiniteLifeOption;

// Fills the live bindings (and the other carried values) from the file, or
// from the defaults when there is none.
void LoadOptions();
// Writes the options file; 1 when written.
int SaveOptions();
