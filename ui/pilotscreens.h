#pragma once
// Pieces of the pilot screens that the saved-game screens share.
#include "ui/UIWidget.h"

// The new-pilot name field's buffer size: a name of at most 20 characters.
constexpr int kNewPilotNameField = 21;
// Shown by a screen that cannot make the save folder, above its way back.
constexpr const char kSaveFolderFailureText[] = "The save folder cannot be made.";
// Why the new-pilot screen did not make the pilot, shown under its buttons.
constexpr const char kPilotNameEmptyText[] = "Type a name for the new pilot.";
constexpr const char kPilotNameTakenText[] = "That name is taken. Choose another.";
constexpr const char kPilotNameUnusableText[] = "That name cannot name a pilot.";
constexpr const char kPilotNoCampaignText[] = "The campaign has no mission for a new pilot.";

// A name that may be a pilot: it fits PilotName, names one folder inside
// the save folder and does not begin with ".".
bool PilotFolderNameUsable(const char* name);
// The message and a Back button (focused) of a screen without its save
// folder.
void AddSaveFolderFailure(UIScreen* screen, void (*back)(UIWidget*));
// Removes the pilot's saved games and carry-over files (known by their
// first bytes, whatever their names), then its folder when nothing else is
// left in it; nothing outside that one folder. The number of files removed.
int DeletePilotFolder(const char* pilot);
