#pragma once
// Game messages: the in-memory form is a 32-bit size word, a 32-bit type and
// the type's fields; the wire form leaves out the size word.
#include <cstdint>

#include "platform/netsession.h"

enum : int32_t {
  kGameMsgChat = 3,
  kGameMsgStart = 5,
  kGameMsgPause = 6,
  kGameMsgReady = 7,
  kGameMsgPlayers = 8,
  kGameMsgColour = 9,
  kGameMsgEndSetup = 10,
  kGameMsgLatencySettings = 14,
  kGameMsgMapResult = 15,
  kGameMsgTeamLoad = 17,
  kGameMsgReadyToLoad = 18,
};

// In-memory sizes.
constexpr uint32_t kGameMsgChatSize = 264;
constexpr uint32_t kGameMsgStartSize = 420;
constexpr uint32_t kGameMsgPauseSize = 16;
constexpr uint32_t kGameMsgReadySize = 12;
constexpr uint32_t kGameMsgPlayersSize = 728;
constexpr uint32_t kGameMsgColourSize = 12;
constexpr uint32_t kGameMsgEndSetupSize = 8;
constexpr uint32_t kGameMsgMapResultSize = 16;
constexpr uint32_t kGameMsgTeamLoadSize = 16;
constexpr uint32_t kGameMsgReadyToLoadSize = 12;
constexpr uint32_t kChatTextMax = 254;

// Session system messages (type word first).
constexpr uint32_t kSysCreatePlayer = 3;
constexpr uint32_t kSysDestroyPlayer = 5;
constexpr uint32_t kSysSessionLost = 0x31;
constexpr uint32_t kSysHost = 0x101;
constexpr uint32_t kSysSetSessionDesc = 0x104;

// Window messages of the session to the main thread.
constexpr uint32_t kNetPlayerJoined = 0x468;
constexpr uint32_t kNetGameStarting = 0x469;
constexpr uint32_t kNetPlayerLeft = 0x46C;
constexpr uint32_t kNetBecameHost = 0x46D;
constexpr uint32_t kNetAllReady = 0x46E;

// In-memory size of a type, 0 for types nobody acts on.
uint32_t GameMsgSize(int32_t type);

// What a host passes on from one client to the others: whole messages of
// the kinds a client says to other players (chat, pause, ready, and flow
// packets and NACKs each to one player), chat at a person's pace. The rest
// only the host acts on, or nobody.
plat::NetRelayFilter MakeRelayFilter();

// Writers of the messages into a buffer of the type's size; each returns
// the size.
uint32_t WriteChatMsg(uint8_t* m, const char* text, int colourCode);
uint32_t WritePauseMsg(uint8_t* m, int on, int loading);
uint32_t WritePlayerMsg(uint8_t* m, int newCheck);
uint32_t WriteStartMsg(uint8_t* m, uint32_t seed);
// Types whose fields are one or two integers (ready, colour, end setup, map
// result, team and load, ready to load).
uint32_t WriteIntMsg(uint8_t* m, int32_t type, int32_t a, int32_t b);

void SendGameReadyMsg(int ready);
void SendGameStartMsg();
