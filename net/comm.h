#pragma once
#include <cstdint>
#include <vector>

// The network session. (Seam: the multiplayer work replaces these; with it
// the game is never connected.)
struct CommPlayer {
  int32_t dpId = 0;  // 0 empty, -1 gone
  char name[64] = {};
  int32_t team = 0;
  int32_t loadStatus = 0;
  int32_t inUse = 0;
  int32_t colour = 0;
};

struct Comm {
  int connected = 0;
  int isHost = 0;
  int32_t hostId = 0;
  int numPlayers = 0;
  int lobbyLaunch = 0;
  int lobbyStartChecked = 0;
  int localSlot = 0;
  CommPlayer players[4];
};
extern Comm* gpComm;

// The multiplayer game options; read through the accessors of the army
// module.
struct MpGameOptions {
  int32_t options1 = 0;  // flags: 0x2 concealment, 0x4 unit respawn, 0x8 item respawn, 0x20 trooper respawn
  int32_t options2 = 0;  // allowed items
  int32_t options3 = 0;
  int32_t unitRespawnSeconds = 0;
  int32_t powerUpRespawnSeconds = 0;
  int32_t goalScore = 0;
  int32_t goalTime = 0;
};
extern MpGameOptions MpOptions;

// The army slot of the player on this machine.
extern int LocalArmy;
// Whether this machine runs that army's units.
int CommArmyIsLocal(int army);
// The summed score of the army's team.
int GetTeamScore(int army);

void IsLobbyStart();
void ResetMpOptions();
void ApplyMpOptions();
void CheckPlayerTimeouts();
void ArmyMessageFlush(int minimumSize);
// The dispatchers of incoming game messages (the whole in-memory message,
// size word first) and system messages (without the size word).
void ReceiveGameMsg(uint8_t* message, uint32_t length, uint32_t from, uint32_t to);
void ReceiveSystemMsg(uint8_t* message, uint32_t length, uint32_t to);
void OpenMpScreen();
void OpenMpResultScreen();
void SendGamePause(int on, int loading);
int DropPlayer(int32_t dpId);
int RemovePlayer(int32_t dpId);
void SendPlayerMsg(int kind);
void SendChat(const char* text, int local);
void ChatBoxAddLine(const char* text, int colour, int scroll);
// Reopens the session to joiners (clears the join-disabled flags); false
// when the session description could not be written.
bool ReopenSession();
void ResetNetStats();
void LobbyNotifyStart();

// Queues one army message (its first u16 is its total length) for the other
// players; the caller's buffer may be reused after the call.
void ArmyMessageSend(const void* message);
// Seam only: copies of the messages handed to ArmyMessageSend, oldest first,
// so callers can be checked until the flow layer exists.
std::vector<std::vector<uint8_t>>& ArmyMessagesSent();
