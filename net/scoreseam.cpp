#include "net/scoreseam.h"

#include <string>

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

namespace {
void Called(const char* name, std::initializer_list<long long> args) {
  std::string line = name;
  for (long long a : args) line += " " + std::to_string(a);
  SeamCalled(line.c_str());
}
}  // namespace

void QueueScoreIcon(int army, int symbol) { Called("QueueScoreIcon", {army, symbol}); }
void RemoveScoreIcon(int army, int symbol) { Called("RemoveScoreIcon", {army, symbol}); }
void ClearScoreIcons(int army) { Called("ClearScoreIcons", {army}); }
