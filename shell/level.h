#pragma once
// Level load and teardown: the loading screen, the mission's files, the
// armies, the script or the saved sections, and the release of it all in a
// fixed order.
#include <cstdint>

#include "shell/maths.h"

// arg: ActivatedThisPass (0 or 1) on the game mode's first frame, -1 once
// the start wait was dismissed.
void LoadLevel(int arg);
// Releases the level, then completes the pending mode switch.
void FreeLevel();
void DrawLoadProgress(int percent);
void DrawBarFrame(const Rect& rect);
void DrawPlayerBars();
void ReadMissionScript();
// Keyword handler of the game constants: 0 accepted, 2 the value is not a
// number, 3 not a game constant.
int DefGameParse(int32_t id, char* line);

// Set when a failed mission is continued; the next load counts the retry
// in MissionRetries and clears it.
extern int32_t MissionRetryFlag;
extern int32_t MissionRetries;
// What the player must be told once the loaded mission runs (the console is
// emptied as it starts): a saved game that was asked for and not loaded.
// Empty when there is nothing to tell.
extern char LevelLoadNotice[160];

// Set by elevation_factor 0: the map is flat.
extern int32_t FlatMap;
// Name-table indices of the four army score variables ("greenscore"...).
extern int32_t ScoreVariableIndex[4];

// Loading-screen layout.
constexpr Rect kLoadLabelRect = {160, 430, 310, 450};
constexpr Rect kLoadBarRect = {160, 450, 388, 463};
constexpr Rect kPromptRect = {160, 465, 380, 485};
constexpr int kLoadSegments = 56;
inline Rect LoadSegmentRect(int k) { return Rect{162 + 4 * k, 452, 165 + 4 * k, 461}; }

// What the loading screen draws with, found in the current palette.
uint8_t LoadFillColour();
uint8_t LoadBarColour();
uint8_t LoadTextColour();
