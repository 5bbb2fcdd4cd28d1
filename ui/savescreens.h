#pragma once
// What the saved-game screens share with each other and with the tests.
#include "ui/UIControls.h"

// The saved game (with ".sav") a delete or overwrite confirmation is about;
// emptied when the confirmation ends.
extern char ChosenSaveName[64];

// Shown on the save and overwrite screens when the game could not be saved.
constexpr const char kSaveFailureText[] = "The game could not be saved.";

// Enters the current pilot's own folder below "save"; false (nothing
// entered) when PilotName cannot name one or it is missing.
bool EnterPilotSaves();
// One row per "*.sav" file of the pilot's folder, the text less its
// extension; remembered is the row of CurrentSaveFile (any letter case), or
// 0. Returns to the data root.
UIStringList* BuildSaveRows(int* remembered);
// Writes the game under name into the current (pilot's) folder and closes
// the overlay; on failure the last save's name stays, status shows the
// failure and the screen stays open. 1 when written.
int WriteSaveAndClose(const char* name, UILabel* status);
