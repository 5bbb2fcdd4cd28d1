#include "net/scoreseam.h"

#include "shell/seamcalls.h"

void LoadScoreBox() { SeamCalled("LoadScoreBox"); }
void FreeScoreBox() { SeamCalled("FreeScoreBox"); }
void DrawScoreBox() {}
int GetArmyScore(int) { return 0; }
void SendLoadMsg(int) { SeamCalled("SendLoadMsg"); }
void ClearNetLoadReport() {}
void ClearPlayerGameCounters() {}
void ReportBandwidth() {}
void LobbyNotifyResults() {}
void LobbyNotifyEnd() {}
