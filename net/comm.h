#pragma once
// The network session object: the four player records (slot = army), the
// connection to the session provider, the army packet's flush limits and
// the unit state rate. One for the process (gpComm).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/netsession.h"

struct CommPlayer {
  int32_t remote = 0;   // on another machine
  int32_t dpId = 0;     // 0 empty, -1 gone
  char name[64] = {};
  int32_t team = 0;
  int32_t loadStatus = 0;  // howfar
  int32_t inUse = 0;
  int32_t colour = 0;
  int32_t sendsWithoutAnswer = 0;
  uint32_t lastHeard = 0;
  int32_t armyReadyToLoad = 0;  // m_ArmyReadyToLoad
  int32_t armyReady = 0;        // m_ArmyReady
  int32_t mapChecked = 0;
  // A client no longer waits for this player's silence: only the host gives
  // up on a player, so this machine stops letting him hold it instead. His
  // next flow packet ends it.
  int32_t notWaitedFor = 0;
  // Where the host's stream stood when this machine found him silent: the
  // host running on far past it does not wait for him.
  uint32_t hostSeqWhenSilent = 0;
};

struct Comm {
  int connected = 0;
  int isHost = 0;
  int32_t hostId = 0;
  int numPlayers = 1;  // numDPPlayers
  int lobbyLaunch = 0;
  int lobbyStartChecked = 0;
  int localSlot = 0;
  int directPlay = 0;              // the session's endpoint exists
  int sessionOpen = 0;             // game and army messages are taken
  int sessionLost = 0;
  int32_t localId = 0;
  uint32_t lastFlushTime = 0;      // tick count of the last flow-packet flush
  uint32_t sendTick = 0;           // the local flow's next sequence, noted each frame
  uint32_t sendTime = 0;           // tick count of the current frame's unit sends
  int32_t unitSyncInterval = 1;    // in flow packets
  int32_t unitSyncSpan = 2;
  uint32_t syncNotedSeq = 0;       // the sequence at the last rate change
  uint32_t maxMessage = 1024;
  uint32_t flushInterval = 100, flushAgeLimit = 1000, flushSizeLimit = 1000;
  uint32_t providerLatency = 0;    // the provider's nominal latency, ms
  int timeoutsOn = 1;
  int sessionClosed = 0;           // closed to joiners
  // Send statistics (last 30 sends) for the unit state rate, and the
  // receive ring beside them; both threads write them.
  uint32_t sendRingIndex = 0;
  uint32_t sendTimes[30] = {}, sendSizes[30] = {};
  uint32_t receiveRingIndex = 0;
  uint32_t receiveTimes[30] = {}, receiveSizes[30] = {};
  uint64_t sendBytes = 0, sendCount = 0, receiveBytes = 0, receiveCount = 0;
  uint32_t sendMax = 0, receiveMax = 0;
  uint32_t statsStart = 0;  // when the statistics were last cleared
  plat::NetEndpoint* endpoint = nullptr;
  plat::NetConnection* connection = nullptr;  // the chosen provider
  plat::NetSessionDesc sessionDesc;           // as last read or written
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
  int32_t plastic[4] = {};
  int32_t ruleMapIndex = 0;  // the chosen entry of the multiplayer map list
  char playerName[65] = {};  // the local player's name
  char gameName[65] = {};    // the session name the host typed
  char ruleName[65] = {};    // of the chosen rule/map entry
  char missionTitle[65] = {};
};
extern MpGameOptions MpOptions;

// The army slot of the player on this machine.
extern int LocalArmy;

// Session set-up over a provider endpoint: the local player joins the
// records (the host in slot 0); the endpoint must outlive the session.
// Peers already in the session are added with CommAddPeer in join order.
void CommAttach(plat::NetEndpoint* endpoint, int host);
void CommAddPeer(int32_t dpId, const char* name);
// A session in the join list; one closed to joiners is shown but cannot be
// picked.
struct CommSessionEntry {
  std::string text;
  std::string name;  // the session's own
  uint32_t instance = 0;
  int currentPlayers = 0;
  int maxPlayers = 0;
  int selectable = 0;
};

// Session set-up through a provider connection (which must outlive it):
// host: InitConnection, CreateSession, CreatePlayer; client: InitConnection,
// EnumSessions, JoinSession, CreatePlayer, ReadSessionInfo. 1 on success.
struct CommConnectionEntry {
  std::string text;
  std::string provider;  // what NetConnect takes
};
void EnumConnections(std::vector<CommConnectionEntry>* list);
int InitConnection(plat::NetConnection* connection);
int SelectConnection(plat::NetConnection* connection);
int GetCaps();
void EnumSessions(std::vector<CommSessionEntry>* list);
int CreateSession(const char* name);
int JoinSession(uint32_t instance);
// Why a session cannot be joined, as the player is told: none of that name
// (null), full, started, or refused by its host. `name` is the session's
// name as the player asked for it.
std::string JoinRefusal(const plat::NetSessionDesc* session, const std::string& name);
// The same for a listed session whose join failed, asked of the provider
// anew: it may have filled, started or ended meanwhile.
std::string JoinRefusal(uint32_t instance, const std::string& name);
// Tells the player in a message box.
void SayJoinRefused(const std::string& why);
// The local player; a given event (and its index) is signalled when a
// message arrives instead of the flow layer's. The player's data is taken
// for the provider's sake only: no peer reads it, and no provider keeps it.
int CreatePlayer(const char* name, plat::WakeEvents* event = nullptr, int eventIndex = 0, const void* data = nullptr,
                 uint32_t dataSize = 0);
// The session's players into the records, in join order.
void InitJoin();
void ReadSessionInfo();
int GetSessionDesc();
int SetSessionDesc(const plat::NetSessionDesc& desc);
// Leaves the session and drops the connection.
int CloseSession();
// Back to no session: records, flows and player pauses cleared.
void ReleaseConnection();
void LeaveSession();
// Whole object back to its start-up state, the session released (program
// end).
void CommReset();

// Whether this machine runs that army's units.
int CommArmyIsLocal(int army);
// Whether the player in slot `sender` may decide for `army`'s items.
int CommSenderRunsArmy(int sender, int army);
// 1 when the uid's army is neutral or its slot takes part.
int ArmyPresent(uint32_t uid);
// The slot of a live player id, -1 when none.
int FindPlayerSlot(int32_t dpId);
// Slot of the id, 0 when not found.
int GetPlayerIndex(int32_t dpId);
int32_t GetPlayerId(int slot);
int GetPlayerColor(int32_t dpId);
int SwapArmyColor(int slot, int colour);
int AllPlayersReady();
int AllClientsReadyToLoad();
void PurgeDroppedPlayers();
// A level load starts each slot's load status again, so the start screen's
// bars show this game's loading, not the last one's.
void ClearPlayerGameCounters();
// After this machine's load: its ready report is still to go (the start
// screen sends it), whatever a previous game left in the record.
void ClearNetLoadReport();
// The summed score of the inuse slots on the slot's team (net/scorebox).
int GetTeamScore(int slot);
// Bytes handed to the provider in the last 150 ms.
uint32_t RecentSentBytes();
// Sends a whole in-memory message (size word first) with the statistics;
// 1 when the provider took it.
int DPlaySend(uint32_t to, uint32_t flags, const uint8_t* message, uint32_t size);
// The session's traffic accounting, fed by the flow layer: sends pause the
// game for a player who stopped answering, his next flow packet resumes it.
void CommNoteSend(uint32_t to, uint32_t size, int ok);
void CommNoteReceive(uint32_t from, uint32_t size, int flowPacket);
// A paused machine's word that it is still there: an answer like a flow
// packet, so that a machine held by another's silence never looks silent.
void CommNoteKeepAlive(uint32_t from);
// Every running frame of a network game: the unit state rate, then the
// unit state senders.
void NetworkFrameUpdate();
// A player left a running game: the host takes his army's units off the
// map.
void UndeployArmyUnits(int army);

// Every idle pass: gives up on players who stopped answering, and keeps
// this machine heard while a pause holds the game.
void CheckPlayerTimeouts();
// Host: the player list that answers set-up changes goes out at most a few
// times a second per player; what was held back goes out from here, every
// idle pass.
void SendDuePlayerList();
// The dispatchers of incoming game messages (the whole in-memory message,
// size word first) and system messages (without the size word).
void ReceiveGameMsg(uint8_t* message, uint32_t length, uint32_t from, uint32_t to);
void ReceiveSystemMsg(uint8_t* message, uint32_t length, uint32_t to);
void OpenMpScreen();
void OpenMpResultScreen();
void SendGamePause(int on, int loading);
int DropPlayer(int32_t dpId);
int RemovePlayer(int32_t dpId);
void SendPlayerMsg(int newCheck);
void SendChat(const char* text, int local);
// Set-up senders of this machine's choices (net/gamemsg.cpp).
void SendChatTo(const char* text, int slot);
void SendTeamMsg(int team);
void SendLoadMsg(int howfar);
void SendColorMsg(int colour);
void SendGameReadyToLoadMsg(int ready);
void SendEndSetupIfReady();
void ChatBoxAddLine(const char* text, int colour, int scroll);
// Shows a line as the local player's ("%s: %s") in the set-up chat box
// and tells the others.
void ChatSay(const char* text);
// Closes the session to joiners (1) or opens it (0).
void CommCloseSession(int closed);
// Reopens the session to joiners (clears the join-disabled flags); false
// when the session description could not be written.
bool ReopenSession();
void ResetNetStats();
// Writes the session's packet counts, sizes and rates to the debug output.
void ReportBandwidth();
void LobbyNotifyStart();

// Army messages (net/armymsg.cpp).
// Queues one army message (its first u16 is its total length) for the other
// players; the caller's buffer may be reused after the call.
void ArmyMessageSend(const void* message);
// 1 when the packet went out (or nobody is there to take it), 0 when kept.
int ArmyMessageFlush(int minimumSize);
// The outgoing packet (in-memory flow packet, size word first) and its
// size word.
const uint8_t* ArmyPacket();
uint32_t ArmyPacketSize();
// Empties the outgoing packet.
void ArmyPacketReset();
// Splits an in-order flow packet from a player into its army messages;
// while the level is still loading (NetStartLoad) the packet is held.
void UnpackArmyMsgs(const uint8_t* packet, uint32_t length, int32_t from);
// Unpacks the packets held during the load, in arrival order.
void ReleaseHeldArmyMsgs();
// Forgets them (the level is torn down).
void DropHeldArmyMsgs();
// The host's game clock at the game's end (uid 0, the clock in ms at 8).
constexpr uint16_t kMsgGameTime = 6;
constexpr uint32_t kGameTimeMsgSize = 12;
void SendGameTime(uint32_t ms);
// Routes one army message of size bytes from the player in senderSlot.
void ReceiveArmyMsg(const void* message, size_t size, int senderSlot, uint32_t sequence);
