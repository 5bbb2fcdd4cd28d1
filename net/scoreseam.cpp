#include "net/scoreseam.h"

#include "shell/seamcalls.h"

void LoadScoreBox() { SeamCalled("LoadScoreBox"); }
void FreeScoreBox() { SeamCalled("FreeScoreBox"); }
void DrawScoreBox() {}
int GetArmyScore(int) { return 0; }
void ClearNetLoadReport() {}
void ClearPlayerGameCounters() {}
void LobbyNotifyResults() {}
void LobbyNotifyEnd() {}
