#pragma once
// Shell services of the mission scripts. (Seam: the mission-end, saved-game
// and profiling work replaces these.)
#include <string>
#include <vector>

// Records the winner colour and the team flag and asks for the mission end.
void SetMissionResult(int winnerColour, int teamFlag);
// Writes a saved game under the name; 0 when it was not written.
int SaveGame(const char* fileName);
void ProfileResetCounters();

// Seam only: what was asked of these, for checks until the real modules
// exist.
struct ShellSeam26Record {
  int missionResults = 0;
  int winnerColour = -1;
  int teamFlag = -1;
  std::vector<std::string> savedGames;
};
ShellSeam26Record& ShellSeam26();
