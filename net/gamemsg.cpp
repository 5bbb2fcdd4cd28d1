// Game messages outside the unit stream: set-up, start, pause, readiness and
// chat. Everything a peer sends is checked against its size and the sender's
// standing before it touches a record.
#include "net/gamemsg.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "net/comm.h"
#include "net/mpoptions.h"
#include "net/netglobal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "shell/army.h"
#include "shell/ExtnText.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/endian.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/memory.h"
#include "ui/dashboard.h"
#include "ui/UIWidget.h"
#include "ui/uiscreen_vorn.h"

namespace {

constexpr uint32_t kPlayerGoneId = 0xFFFFFFFFu;

// The colour code a chat to one player carries when the local army's
// remap gives none.
constexpr int kChatHudColour = 4;

bool Live(int32_t id) { return id != 0 && id != -1; }

void Header(uint8_t* m, uint32_t size, int32_t type) {
  std::memset(m, 0, size);
  WriteLe32(m, size);
  WriteLe32(m + 4, static_cast<uint32_t>(type));
}

int Send(uint32_t to, uint8_t* m, bool guaranteed) {
  if (!gpComm->connected) return 0;
  return DPlaySend(to, guaranteed ? plat::kNetGuaranteed : 0, m, ReadLe32(m));
}

int32_t I32(const uint8_t* m, uint32_t at) { return static_cast<int32_t>(ReadLe32(m + at)); }

// A name field from a peer: kept only when it ends inside its field.
bool CopyName(char* out, size_t outSize, const uint8_t* field, size_t fieldSize) {
  const void* end = std::memchr(field, 0, fieldSize);
  if (!end) return false;
  const size_t n = static_cast<const uint8_t*>(end) - field;
  if (n >= outSize) return false;
  std::memcpy(out, field, n + 1);
  return true;
}

int SenderSlot(uint32_t from) { return FindPlayerSlot(static_cast<int32_t>(from)); }
bool SenderIsHost(uint32_t from) { return gpComm->hostId != 0 && static_cast<int32_t>(from) == gpComm->hostId; }

void AllReadyTest() {
  if (!gpComm->isHost) return;
  for (int i = 0; i < gpComm->numPlayers && i < 4; ++i) {
    const CommPlayer& p = gpComm->players[i];
    if (p.dpId != -1 && !p.armyReady) return;
  }
  uint8_t m[kGameMsgEndSetupSize];
  Header(m, sizeof m, kGameMsgEndSetup);
  Send(0, m, true);
  plat::PostAppMessage(kNetAllReady, 0);
}

int SendMapResult(int code) {
  uint8_t m[kGameMsgMapResultSize];
  Header(m, sizeof m, kGameMsgMapResult);
  WriteLe32(m + 8, static_cast<uint32_t>(code));
  return Send(0, m, true);
}

// A player's set-up messages are answered a few times a second at most: one
// who sends them as fast as he can gets no more out of the host than that.
// What they change is kept all the same; the player list that shows it goes
// out once the pace allows (SendDuePlayerList).
constexpr uint32_t kAnswerPeriodMs = 250;
constexpr uint32_t kAnswerBurst = 4;
enum AnswerKind { kAnswerPlayerList, kAnswerMapResult, kAnswerKinds };
struct AnswerBudget {
  uint32_t tokens = kAnswerBurst;
  uint32_t since = 0;
  bool started = false;
};
AnswerBudget gAnswers[4][kAnswerKinds];
bool gPlayerListDue = false;
uint32_t gPlayerListSent = 0;

bool TakeAnswer(int slot, AnswerKind kind) {
  AnswerBudget& b = gAnswers[slot & 3][kind];
  const uint32_t now = Net().Now();
  if (!b.started) {
    b = AnswerBudget{};
    b.started = true;
    b.since = now;
  }
  const uint32_t earned = (now - b.since) / kAnswerPeriodMs;
  if (earned) {
    b.tokens = std::min(kAnswerBurst, b.tokens + std::min(earned, kAnswerBurst));
    b.since += earned * kAnswerPeriodMs;
  }
  if (b.tokens == 0) return false;
  --b.tokens;
  return true;
}

void AnswerWithPlayerList(int slot) {
  if (TakeAnswer(slot, kAnswerPlayerList)) {
    SendPlayerMsg(0);
    gPlayerListSent = Net().Now();
    gPlayerListDue = false;
  } else {
    gPlayerListDue = true;
  }
}

const char* LocalName() {
  const int slot = gpComm->localSlot;
  return slot >= 0 && slot < 4 ? gpComm->players[slot].name : "";
}

}  // namespace

void ChatSay(const char* text) {
  char line[64 + 2 + kChatTextMax + 1];
  std::snprintf(line, sizeof line, "%s: %s", LocalName(), text);
  ChatBoxAddLine(line, 0, 1);
  SendChat(line, 0);
}

namespace {

void SayExtn(int number, const char* name) {
  char text[kChatTextMax + 1];
  FormatExtnText(text, sizeof text, GetExtnText(number), name);
  ChatSay(text);
}

void ReceiveChat(const uint8_t* m, uint32_t length) {
  if (length < 10) return;
  // The text ends at its terminator, the field's end or the message's end.
  const uint32_t room = std::min<uint32_t>(length, kGameMsgChatSize) - 9;
  char text[kChatTextMax + 1];
  uint32_t n = 0;
  while (n < room && n < kChatTextMax && m[9 + n] != 0) {
    text[n] = static_cast<char>(m[9 + n]);
    ++n;
  }
  text[n] = '\0';
  if (GameInfo.MenuState == 11) ChatBoxAddLine(text, m[8] <= 4 ? m[8] : 0, 1);
  else DashMessage(text, HudNoticeColour());
}

void RemoteGamePause(const uint8_t* m, int slot) {
  if (slot < 0 || slot > 3) return;
  const uint32_t kind = ReadLe32(m + 12);
  uint32_t bits = 0;
  if (kind & 8) bits |= 0x10u << slot;
  if (kind & 0x10000) bits |= 0x20000u << slot;
  if (!bits) {
    if (kind == 0) CommNoteKeepAlive(gpComm->players[slot].dpId);
    return;
  }
  if (ReadLe32(m + 8)) PauseGame(bits);
  else UnPauseGame(bits);
}

void ReceivePlayerMsg(const uint8_t* m, uint32_t from) {
  if (gpComm->isHost) {
    DebugPrint("Message Error:  Host should not receive PLAYERMSG\n");
    return;
  }
  const int32_t count = I32(m, 8);
  const int32_t hostId = I32(m, 12);
  // Only the machine this one joined (or the one that took over when it
  // left) hosts: a list that names its own sender host comes from anyone.
  if (count < 1 || count > 4 || !SenderIsHost(from) || hostId != gpComm->hostId) {
    DebugPrint("Player list refused\n");
    return;
  }
  // The whole list is checked before any record changes.
  char names[4][64];
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = m + 300 + 100 * i;
    const int32_t colour = I32(e, 4), team = I32(e, 84), howfar = I32(e, 88);
    if (!CopyName(names[i], sizeof names[i], e + 20, 64) || colour < 0 || colour > 3 || team < 0 || team > 3 ||
        howfar < 0 || howfar > 100) {
      DebugPrint("Player list refused: entry %d\n", i);
      return;
    }
  }
  char script[64], title[64], rule[64], desc[64];
  const bool newCheck = I32(m, 20) != 0;
  if (newCheck) {
    if (!CopyName(script, sizeof script, m + 32, 64) || !CopyName(title, sizeof title, m + 96, 64) ||
        !CopyName(rule, sizeof rule, m + 160, 64) || !CopyName(desc, sizeof desc, m + 224, 64) ||
        (script[0] && !plat::IsSafeName(script))) {
      DebugPrint("Player list refused: names\n");
      return;
    }
  }
  gpComm->numPlayers = count;
  MpOptions.goalScore = I32(m, 24);
  MpOptions.goalTime = I32(m, 28);
  MpOptions.options1 = I32(m, 700);
  MpOptions.options2 = I32(m, 704);
  MpOptions.options3 = I32(m, 708);
  MpOptions.unitRespawnSeconds = I32(m, 712);
  MpOptions.powerUpRespawnSeconds = I32(m, 716);
  NetContext& net = Net();
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = m + 300 + 100 * i;
    CommPlayer& p = gpComm->players[i];
    const int32_t id = I32(e, 0);
    if (id == gpComm->localId) {
      gpComm->localSlot = LocalArmy = i;
      p.remote = 0;
    } else {
      p.remote = 1;
    }
    p.dpId = id;
    SetArmyColor(i, I32(e, 4));
    p.colour = I32(e, 4);
    p.team = I32(e, 84);
    p.loadStatus = I32(e, 88);
    p.armyReadyToLoad = I32(e, 92) != 0;
    p.inUse = I32(e, 96) != 0;
    std::memcpy(p.name, names[i], sizeof p.name);
    MpOptions.plastic[i] = I32(e, 16);
    if (Live(id) && id != gpComm->localId && !net.FindFlowQ(static_cast<uint32_t>(id))) p.remote = 1;
  }
  CommPlayer& me = gpComm->players[gpComm->localSlot];
  if (!Live(me.dpId)) me.dpId = gpComm->localId;
  Net().session.host = 0;
  for (int i = 0; i < 4; ++i) Net().session.playerIds[i] = static_cast<uint32_t>(gpComm->players[i].dpId);
  if (newCheck) {
    std::memcpy(GameInfo.MpScriptName, script, sizeof script);
    std::memcpy(GameInfo.MissionTitle, title, sizeof title);
    std::memcpy(GameInfo.MpRuleName, rule, sizeof rule);
    std::memcpy(GameInfo.MpMapName, desc, sizeof desc);
    // A host still on its map screen has chosen no rule yet: there is
    // nothing to check, and nothing this player could lack.
    if (rule[0]) SendMapResult(CheckMpMapFiles(ReadLe32(m + 296), ReadLe32(m + 292), ReadLe32(m + 288)));
  }
  if (I32(m, 720) != 1 || I32(m, 724) != 0) {
    char text[kChatTextMax + 1];
    FormatExtnText(text, sizeof text, GetExtnText(33), LocalName());
    ChatBoxAddLine(text, 4, 1);
    SendChat(text, 0);
    SendMapResult(5);
  }
}

void ReceivedMapMsg(const uint8_t* m, int slot) {
  if (slot < 0) return;
  const int32_t code = I32(m, 8);
  const char* name = gpComm->players[slot].name;
  switch (code) {
    case 0: gpComm->players[slot].mapChecked = 1; return;
    case 7: return;
    default: break;
  }
  gpComm->players[slot].mapChecked = 0;
  if (!TakeAnswer(slot, kAnswerMapResult)) return;
  switch (code) {
    case 1: SayExtn(391, name); break;
    case 2:
    case 8: SayExtn(394, name); break;
    case 3: SayExtn(392, name); break;
    case 4: SayExtn(393, name); break;
    case 6: SayExtn(395, name); break;
    default: break;  // 5: the player said it himself; others are unknown
  }
  PlaySfx(1, 0, 0, 0, 0);
}

void ReceiveStartGameMsg(const uint8_t* m) {
  bool ok = gpComm->hostId != 0;
  for (const CommPlayer& p : gpComm->players) {
    if (!Live(p.dpId) || p.dpId == gpComm->localId) continue;
    if (!SendMapResult(7)) ok = false;
    if (!Net().CreateFlowQ(static_cast<uint32_t>(p.dpId))) ok = false;
  }
  if (!ok) return;  // stays in set-up
  plat::PostAppMessage(kNetGameStarting, 0);
  if (gpComm->connected) SendGamePause(1, 1);
  RequestMode(kModeGame);
  GameInfo.NetStartLoad = 1;
  GameInfo.GameSeed = ReadLe32(m + 416);
}

}  // namespace

uint32_t GameMsgSize(int32_t type) {
  switch (type) {
    case kGameMsgChat: return kGameMsgChatSize;
    case kGameMsgStart: return kGameMsgStartSize;
    case kGameMsgPause: return kGameMsgPauseSize;
    case kGameMsgReady: return kGameMsgReadySize;
    case kGameMsgPlayers: return kGameMsgPlayersSize;
    case kGameMsgColour: return kGameMsgColourSize;
    case kGameMsgEndSetup: return kGameMsgEndSetupSize;
    case kGameMsgLatencySettings: return 20;
    case kGameMsgMapResult: return kGameMsgMapResultSize;
    case kGameMsgTeamLoad: return kGameMsgTeamLoadSize;
    case kGameMsgReadyToLoad: return kGameMsgReadyToLoadSize;
    default: return 0;
  }
}

namespace {

// A person types a few chat lines a second at most, and the game's own
// notices (ready, another version, a new host) come one at a time.
constexpr uint32_t kChatBurst = 8;
constexpr uint32_t kChatPeriodMs = 250;

struct RelayPace {
  std::mutex mutex;
  struct Sender {
    uint32_t id = 0, tokens = 0, since = 0;
  } senders[8];

  bool TakeChat(uint32_t from, uint32_t now) {
    std::lock_guard<std::mutex> lock(mutex);
    Sender* s = nullptr;
    for (Sender& c : senders)
      if (c.id == from) s = &c;
    if (!s) {
      // Players come and go during a session; the longest idle slot makes room.
      s = &senders[0];
      for (Sender& c : senders)
        if (c.id == 0 || now - c.since > now - s->since) s = &c;
      *s = Sender{from, kChatBurst, now};
    }
    const uint32_t earned = (now - s->since) / kChatPeriodMs;
    if (earned) {
      s->tokens = std::min(kChatBurst, s->tokens + std::min(earned, kChatBurst));
      s->since += earned * kChatPeriodMs;
    }
    if (s->tokens == 0) return false;
    --s->tokens;
    return true;
  }
};

// Army messages back to back, each starting with its own length, none
// running past the packet (the receiver reads no further than that).
bool ArmyMessagesHold(const uint8_t* wire, uint32_t size) {
  uint32_t at = kFlowHeaderBytes - 4;
  while (size - at >= 8) {
    const uint32_t n = ReadLe16(wire + at);
    if (n == 0 || n > size - at) return false;
    at += n;
  }
  return true;
}

bool RelayableShape(uint32_t to, const uint8_t* wire, uint32_t size) {
  if (size < 4) return false;
  switch (I32(wire, 0)) {
    case kGameMsgChat: return size == kGameMsgChatSize - 4 && std::memchr(wire + 5, 0, size - 5);
    case kGameMsgPause: return size == kGameMsgPauseSize - 4;
    case kGameMsgReady: return size == kGameMsgReadySize - 4;
    // Both name the addressee's stream: said to everybody they mean nothing.
    case kGameMsgFlow: return to != 0 && size >= kFlowHeaderBytes - 4 && ArmyMessagesHold(wire, size);
    case kGameMsgNack: return to != 0 && size == 12;
    default: return false;
  }
}

}  // namespace

plat::NetRelayFilter MakeRelayFilter() {
  auto pace = std::make_shared<RelayPace>();
  return [pace](uint32_t from, uint32_t to, const uint8_t* wire, uint32_t size) {
    if (!RelayableShape(to, wire, size)) return false;
    return I32(wire, 0) != kGameMsgChat || pace->TakeChat(from, plat::TickCount());
  };
}

uint32_t WriteChatMsg(uint8_t* m, const char* text, int colourCode) {
  Header(m, kGameMsgChatSize, kGameMsgChat);
  m[8] = static_cast<uint8_t>(colourCode);
  const size_t n = text ? strnlen(text, kChatTextMax) : 0;
  if (n) std::memcpy(m + 9, text, n);
  return kGameMsgChatSize;
}

uint32_t WritePauseMsg(uint8_t* m, int on, int loading) {
  Header(m, kGameMsgPauseSize, kGameMsgPause);
  WriteLe32(m + 8, on ? 1 : 0);
  WriteLe32(m + 12, loading ? 0x10000u : 8u);
  return kGameMsgPauseSize;
}

uint32_t WritePlayerMsg(uint8_t* m, int newCheck) {
  Header(m, kGameMsgPlayersSize, kGameMsgPlayers);
  WriteLe32(m + 8, static_cast<uint32_t>(gpComm->numPlayers));
  WriteLe32(m + 12, static_cast<uint32_t>(gpComm->hostId));
  WriteLe32(m + 20, newCheck ? 1 : 0);
  WriteLe32(m + 24, static_cast<uint32_t>(MpOptions.goalScore));
  WriteLe32(m + 28, static_cast<uint32_t>(MpOptions.goalTime));
  std::memcpy(m + 32, GameInfo.MpScriptName, 63);
  std::memcpy(m + 96, GameInfo.MissionTitle, 63);
  std::memcpy(m + 160, GameInfo.MpRuleName, 63);
  std::memcpy(m + 224, GameInfo.MpMapName, 63);
  WriteLe32(m + 288, static_cast<uint32_t>(GameInfo.MpMapChecksum));
  WriteLe32(m + 296, static_cast<uint32_t>(GameInfo.MpDefsChecksum));
  for (int i = 0; i < 4; ++i) {
    uint8_t* e = m + 300 + 100 * i;
    const CommPlayer& p = gpComm->players[i];
    WriteLe32(e, static_cast<uint32_t>(p.dpId));
    WriteLe32(e + 4, static_cast<uint32_t>(GetArmyColor(i)));
    WriteLe32(e + 16, static_cast<uint32_t>(MpOptions.plastic[i]));
    std::memcpy(e + 20, p.name, 63);
    WriteLe32(e + 84, static_cast<uint32_t>(p.team));
    WriteLe32(e + 88, static_cast<uint32_t>(p.loadStatus));
    WriteLe32(e + 92, static_cast<uint32_t>(p.armyReadyToLoad));
    WriteLe32(e + 96, static_cast<uint32_t>(p.inUse));
  }
  WriteLe32(m + 700, static_cast<uint32_t>(MpOptions.options1));
  WriteLe32(m + 704, static_cast<uint32_t>(MpOptions.options2));
  WriteLe32(m + 708, static_cast<uint32_t>(MpOptions.options3));
  WriteLe32(m + 712, static_cast<uint32_t>(MpOptions.unitRespawnSeconds));
  WriteLe32(m + 716, static_cast<uint32_t>(MpOptions.powerUpRespawnSeconds));
  WriteLe32(m + 720, 1);
  return kGameMsgPlayersSize;
}

uint32_t WriteStartMsg(uint8_t* m, uint32_t seed) {
  Header(m, kGameMsgStartSize, kGameMsgStart);
  WriteLe32(m + 8, static_cast<uint32_t>(gpComm->numPlayers));
  WriteLe32(m + 12, static_cast<uint32_t>(gpComm->hostId));
  WriteLe32(m + 416, seed);
  return kGameMsgStartSize;
}

uint32_t WriteIntMsg(uint8_t* m, int32_t type, int32_t a, int32_t b) {
  const uint32_t size = GameMsgSize(type);
  Header(m, size, type);
  if (size >= 12) WriteLe32(m + 8, static_cast<uint32_t>(a));
  if (size >= 16) WriteLe32(m + 12, static_cast<uint32_t>(b));
  return size;
}

void SendChat(const char* text, int) {
  uint8_t m[kGameMsgChatSize];
  const int slot = gpComm->localSlot;
  WriteChatMsg(m, text, (slot >= 0 && slot < 4 ? gpComm->players[slot].team : 0) + 1);
  Send(0, m, false);
}

void SendChatTo(const char* text, int slot) {
  if (slot < 0 || slot > 3 || !Live(gpComm->players[slot].dpId)) return;
  const int army = LocalArmy >= 0 && LocalArmy < 4 ? LocalArmy : 0;
  const int code = ArmyRemap[GetArmyColor(army) & 3][1];
  uint8_t m[kGameMsgChatSize];
  WriteChatMsg(m, text, code != 0 ? code : kChatHudColour);
  Send(static_cast<uint32_t>(gpComm->players[slot].dpId), m, false);
}

namespace {

// The load field of the team message repeats the last load sent.
int32_t gLastLoadSent = 0;

CommPlayer* LocalRecord() {
  const int slot = gpComm->localSlot;
  return slot >= 0 && slot < 4 ? &gpComm->players[slot] : nullptr;
}

void SendTeamAndLoad(int32_t team, int32_t howfar) {
  uint8_t m[kGameMsgTeamLoadSize];
  WriteIntMsg(m, kGameMsgTeamLoad, team, howfar);
  Send(0, m, true);
  gLastLoadSent = howfar;
}

void RedrawCurrentScreen() {
  if (!CurrentScreen) return;
  CurrentScreen->Update();
  CurrentScreen->Draw(&CurrentScreen->rect);
}

}  // namespace

void SendTeamMsg(int team) {
  CommPlayer* me = LocalRecord();
  if (!me) return;
  me->team = team;
  if (!gpComm->isHost) SendTeamAndLoad(team, gLastLoadSent);
}

void SendLoadMsg(int howfar) {
  CommPlayer* me = LocalRecord();
  if (!me) return;
  me->loadStatus = howfar;
  if (gpComm->isHost)
    SendPlayerMsg(0);
  else
    SendTeamAndLoad(me->team, howfar);
}

void SendColorMsg(int colour) {
  if (gpComm->hostId == 0) return;
  uint8_t m[kGameMsgColourSize];
  WriteIntMsg(m, kGameMsgColour, colour, 0);
  Send(0, m, true);
}

void SendGameReadyToLoadMsg(int ready) {
  CommPlayer* me = LocalRecord();
  if (!me) return;
  me->armyReadyToLoad = ready;
  if (gpComm->isHost) return;
  uint8_t m[kGameMsgReadyToLoadSize];
  WriteIntMsg(m, kGameMsgReadyToLoad, ready, 0);
  Send(0, m, true);
  RedrawCurrentScreen();
}

void SendEndSetupIfReady() { AllReadyTest(); }

void SendGamePause(int on, int loading) {
  uint8_t m[kGameMsgPauseSize];
  WritePauseMsg(m, on, loading);
  Send(0, m, true);
}

void SendPlayerMsg(int newCheck) {
  if (!gpComm->isHost) return;
  if (newCheck)
    for (int i = 0; i < 4; ++i)
      if (i != LocalArmy) gpComm->players[i].mapChecked = 0;
  static uint8_t m[kGameMsgPlayersSize];
  WritePlayerMsg(m, newCheck);
  Send(0, m, true);
}

void SendDuePlayerList() {
  if (!gPlayerListDue) return;
  if (!gpComm->isHost || !gpComm->connected) {
    gPlayerListDue = false;
    return;
  }
  const uint32_t now = Net().Now();
  if (now - gPlayerListSent < kAnswerPeriodMs) return;
  gPlayerListSent = now;
  gPlayerListDue = false;
  SendPlayerMsg(0);
}

void SendGameReadyMsg(int ready) {
  const int slot = gpComm->localSlot;
  if (slot >= 0 && slot < 4) gpComm->players[slot].armyReady = ready;
  uint8_t m[kGameMsgReadySize];
  WriteIntMsg(m, kGameMsgReady, ready, 0);
  Send(0, m, true);
  AllReadyTest();
}

void SendGameStartMsg() {
  GameInfo.GameSeed = plat::CalendarSeconds();
  uint8_t m[kGameMsgStartSize];
  WriteStartMsg(m, GameInfo.GameSeed);
  CommCloseSession(1);
  Send(0, m, true);
  if (gpComm->connected) SendGamePause(1, 1);
  RequestMode(kModeGame);
  GameInfo.NetStartLoad = 1;
}

// Teams and colours are chosen on the set-up screen before a player says he
// is ready, as the screen itself allows; asked for later, they would change
// who is whose ally, and which army wears which colour, under a running game.
namespace {
bool ChoosingSides(int slot) {
  return GameInfo.GameMode != kModeGame && !GameInfo.NetStartLoad && !gpComm->players[slot].armyReady;
}
}  // namespace

void ReceiveGameMsg(uint8_t* message, uint32_t length, uint32_t from, uint32_t) {
  if (!gpComm->sessionOpen || !message || length < 8) return;
  const int32_t type = I32(message, 4);
  NetContext& net = Net();
  if (type == kGameMsgFlow) {
    if (length < kFlowHeaderBytes) return;
    UnpackArmyMsgs(message, length, static_cast<int32_t>(from));
    net.ClearRecvSlot(net.FindFlowQ(from), ReadLe32(message + kFlowSeq));
    return;
  }
  const uint32_t size = GameMsgSize(type);
  if (!size) {
    DebugPrint("Unknown message type %d\n", type);
    return;
  }
  // Chat texts may come short; every other kind must come whole.
  if (type == kGameMsgChat ? length < 10 : length < size) {
    DebugPrint("Message type %d of %u bytes refused\n", type, length);
    return;
  }
  const int slot = SenderSlot(from);
  if (slot < 0 && from != kPlayerGoneId) {
    DebugPrint("Message type %d from unknown player %x\n", type, from);
    return;
  }
  // Only chat and the host's own messages make sense from a player who has
  // gone: the rest name the sender's slot.
  const bool slotted = type == kGameMsgPause || type == kGameMsgReady || type == kGameMsgColour ||
                       type == kGameMsgMapResult || type == kGameMsgTeamLoad || type == kGameMsgReadyToLoad;
  if (slotted && slot < 0) {
    DebugPrint("Message type %d from a player who has gone\n", type);
    return;
  }
  switch (type) {
    case kGameMsgChat: ReceiveChat(message, length); break;
    case kGameMsgStart:
      if (!gpComm->isHost && SenderIsHost(from)) ReceiveStartGameMsg(message);
      break;
    case kGameMsgPause: RemoteGamePause(message, slot); break;
    case kGameMsgReady: {
      // Only news runs the all-ready test: a repeated ready must not end
      // the set-up again.
      const bool was = gpComm->players[slot].armyReady != 0;
      gpComm->players[slot].armyReady = I32(message, 8) != 0;
      if (gpComm->isHost && I32(message, 8) == 1 && !was) AllReadyTest();
      break;
    }
    case kGameMsgPlayers: ReceivePlayerMsg(message, from); break;
    case kGameMsgColour:
      if (gpComm->isHost) {
        const int32_t colour = I32(message, 8);
        if (colour >= 0 && colour <= 3 && ChoosingSides(slot)) SwapArmyColor(slot, colour);
        AnswerWithPlayerList(slot);
      }
      break;
    case kGameMsgEndSetup:
      if (!gpComm->isHost && SenderIsHost(from)) {
        // The host saw every player ready: a player whose ready never came
        // here holds no one at the start screen.
        for (CommPlayer& p : gpComm->players)
          if (Live(p.dpId)) p.armyReady = 1;
        plat::PostAppMessage(kNetAllReady, 0);
      }
      break;
    case kGameMsgLatencySettings: break;  // test settings from peers are never applied
    case kGameMsgMapResult:
      if (gpComm->isHost) ReceivedMapMsg(message, slot);
      break;
    case kGameMsgTeamLoad:
      if (gpComm->isHost) {
        const int32_t team = I32(message, 8), howfar = I32(message, 12);
        if (team < 0 || team > 3 || howfar < 0 || howfar > 100) break;
        if (ChoosingSides(slot)) gpComm->players[slot].team = team;
        gpComm->players[slot].loadStatus = howfar;
        AnswerWithPlayerList(slot);
      }
      break;
    case kGameMsgReadyToLoad:
      if (gpComm->isHost) {
        gpComm->players[slot].armyReadyToLoad = I32(message, 8) != 0;
        AnswerWithPlayerList(slot);
      }
      break;
    default: break;
  }
}

void ReceiveSystemMsg(uint8_t* message, uint32_t length, uint32_t) {
  if (!message || length < 4) return;
  const uint32_t type = ReadLe32(message);
  switch (type) {
    case kSysCreatePlayer: {
      if (length < 8) return;
      const int32_t id = I32(message, 4);
      char name[64] = {};
      if (length > 8) CopyName(name, sizeof name, message + 8, std::min<uint32_t>(length - 8, 64));
      if (!Live(id) || FindPlayerSlot(id) >= 0) return;
      if (gpComm->isHost) {
        for (int i = 3; i >= 0; --i)
          if (gpComm->players[i].dpId == -1) RemovePlayer(-1);
        // The table holds four; a fifth joiner is never written past it.
        if (gpComm->numPlayers >= 4) return;
        CommAddPeer(id, name);
        if (gpComm->numPlayers >= 4) CommCloseSession(1);
        ComputeMpChecksums();
        SendPlayerMsg(1);
        plat::PostAppMessage(kNetPlayerJoined, static_cast<uintptr_t>(static_cast<uint32_t>(id)));
      } else {
        Net().CreateFlowQ(static_cast<uint32_t>(id));
      }
      return;
    }
    case kSysDestroyPlayer:
      if (length >= 8) plat::PostAppMessage(kNetPlayerLeft, ReadLe32(message + 4));
      return;
    case kSysSessionLost: {
      gpComm->sessionLost = 1;
      Net().session.sessionLost = 1;
      // Nothing will come from the host again: its silence starts the
      // client's time-out.
      const int hostSlot = FindPlayerSlot(gpComm->hostId);
      if (!gpComm->isHost && hostSlot >= 0) std::atomic_ref<uint32_t>(GameInfo.PauseFlags).fetch_or(0x800u << hostSlot);
      return;
    }
    case kSysHost:
      // The provider chose this machine; the session goes on as it is. While
      // the old host is still listed, its leaving, told next, moves the host
      // here, so that it is still known as the host that left.
      if (FindPlayerSlot(gpComm->hostId) < 0) gpComm->hostId = gpComm->localId;
      plat::PostAppMessage(kNetBecameHost, 0);
      return;
    default: return;
  }
}
