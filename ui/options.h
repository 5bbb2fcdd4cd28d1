#pragma once
// The player's settings kept between runs in "save\Options.cfg", the action
// binding tables and the key names the controls screen shows.
#include <cstddef>
#include <cstdint>
#include <vector>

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

// The name a key is shown by; entry 0 {0, "???"} stands for no key.
struct KeyNameEntry {
  uint8_t scanCode;
  const char* name;
};
constexpr int kKeyNameCount = 98;
extern const KeyNameEntry KeyNameTable[kKeyNameCount];
// The name of a bindable scan code, "???" for any other.
const char* KeyName(int scanCode);

// One editable row of the controls screen and its working binding.
struct ActionBinding {
  int32_t action;
  const char* name;
  KeyBinding binding;
};
constexpr int kActionBindingRows = 23;
// The rows in screen order, as the controls screen starts them.
extern const ActionBinding ActionBindingRows[kActionBindingRows];

// Gameplay toggles (0 or 1).
extern int32_t AutoCombatOption;
// A weapon of the player's copter is ready again after half its reload.
extern int32_t WeaponReadyOption;
// The dashboard's button bar is shown.
extern int32_t HudButtonsOption;
// The gameplay option that keeps the player's copter alive at 0 health
// outside network games.
extern int32_t InfiniteLifeOption;

// The last multiplayer choices. Names hold at most 64 characters.
struct SavedMpChoices {
  int32_t options1, options2, options3;
  int32_t unitRespawn, powerUpRespawn;  // seconds
  int32_t goal;
  int32_t goalTime;
  int32_t serviceIndex;
  char playerName[65];
  char gameName[65];
  char missionTitle[65];
  char ruleName[65];
};
extern SavedMpChoices MpSavedChoices;

constexpr uint32_t kOptionsVersion = 9;
constexpr const char* kOptionsFileName = "Options.cfg";

// Fills the live bindings and the other carried values from the file, or
// the volumes, progress and bindings from the defaults when there is none.
// The current folder is kept.
void LoadOptions();
// Writes the options file; 0 when the save folder or the file cannot be
// made. The current folder is kept.
int SaveOptions();

// The file's bytes as they lie on disk (a CR before every LF), and the
// taking of such bytes: 1 when they were a readable file of this version
// (its values taken), else 0 (defaults applied as for a missing file, and
// `why` pointed at the reason).
std::vector<uint8_t> OptionsFileBytes();
int LoadOptionsBytes(const uint8_t* data, size_t size, const char** why = nullptr);
