/*
 * Notes what mission scripts ask for in one shared record made on first use; SaveGame writes
 * nothing and returns 0.
 */
#include "shell/shellseam26.h"

ShellSeam26Record& ShellSeam26() {
  static ShellSeam26Record record;
  return record;
}

void SetMissionResult(int winnerColour, int teamFlag) {
  ShellSeam26Record& r = ShellSeam26();
  ++r.missionResults;
  r.winnerColour = winnerColour;
  r.teamFlag = teamFlag;
}

int SaveGame(const char* fileName) {
  ShellSeam26().savedGames.push_back(fileName ? fileName : "");
  return 0;
}

void ProfileResetCounters() {}
