#include "net/comm.h"

#include <cstddef>

namespace {
Comm gComm;
std::vector<std::vector<uint8_t>> gSent;
}  // namespace

Comm* gpComm = &gComm;
MpGameOptions MpOptions;
int LocalArmy = 0;

int CommArmyIsLocal(int army) { return army == LocalArmy; }
int GetTeamScore(int) { return 0; }

void IsLobbyStart() { gComm.lobbyStartChecked = 1; }
void ResetMpOptions() {}
void ApplyMpOptions() {}
void CheckPlayerTimeouts() {}
void ArmyMessageFlush(int) {}
void ReceiveGameMsg(uint8_t*, uint32_t, uint32_t, uint32_t) {}
void ReceiveSystemMsg(uint8_t*, uint32_t, uint32_t) {}
void OpenMpScreen() {}
void OpenMpResultScreen() {}
void SendGamePause(int, int) {}
int DropPlayer(int32_t) { return 0; }
int RemovePlayer(int32_t) { return 0; }
void SendPlayerMsg(int) {}
void SendChat(const char*, int) {}
void ChatBoxAddLine(const char*, int, int) {}
bool ReopenSession() { return true; }
void ResetNetStats() {}
void LobbyNotifyStart() {}

void ArmyMessageSend(const void* message) {
  const uint8_t* b = static_cast<const uint8_t*>(message);
  size_t length = static_cast<size_t>(b[0]) | static_cast<size_t>(b[1]) << 8;
  if (gSent.size() >= 256) gSent.erase(gSent.begin());  // bounded in long runs
  gSent.emplace_back(b, b + length);
}
std::vector<std::vector<uint8_t>>& ArmyMessagesSent() { return gSent; }
