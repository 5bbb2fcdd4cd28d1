#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/messages.h"
#include "net/comm.h"
#include "net/gamemsg.h"
#include "net/netglobal.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/netsession.h"
#include "shell/army.h"
#include "shell/directdraw.h"
#include "shell/endian.h"
#include "shell/gameinfo.h"
#include "shell/winmain.h"
#include "testkit/bitmaps.h"
#include "ui/dashboard.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, size_t at, uint32_t v) { WriteLe32(b.data() + at, v); }
void PutText(Bytes& b, size_t at, const char* text) { std::memcpy(b.data() + at, text, std::strlen(text)); }

// Golden layouts, written field by field from the message tables.
TEST(GameMsgLayout, EveryKindToItsBytes) {
  CommReset();
  uint8_t m[kGameMsgPlayersSize];

  ASSERT_EQ(WritePauseMsg(m, 1, 1), 16u);
  EXPECT_EQ(Bytes(m, m + 16), (Bytes{16, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}));
  WritePauseMsg(m, 0, 0);
  EXPECT_EQ(Bytes(m + 8, m + 16), (Bytes{0, 0, 0, 0, 8, 0, 0, 0}));

  Bytes chat(264, 0);
  Put(chat, 0, 264);
  Put(chat, 4, 3);
  chat[8] = 2;
  PutText(chat, 9, "hello");
  ASSERT_EQ(WriteChatMsg(m, "hello", 2), 264u);
  EXPECT_EQ(Bytes(m, m + 264), chat);
  // A long text is cut at 254 characters and keeps its terminator.
  const std::string longText(300, 'x');
  WriteChatMsg(m, longText.c_str(), 1);
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(m + 9)), 254u);

  const struct {
    int32_t type, a, b;
    Bytes want;
  } ints[] = {
      {kGameMsgReady, 1, 0, {12, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0}},
      {kGameMsgColour, 3, 0, {12, 0, 0, 0, 9, 0, 0, 0, 3, 0, 0, 0}},
      {kGameMsgEndSetup, 0, 0, {8, 0, 0, 0, 10, 0, 0, 0}},
      {kGameMsgMapResult, 5, 0, {16, 0, 0, 0, 15, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
      {kGameMsgTeamLoad, 2, 100, {16, 0, 0, 0, 17, 0, 0, 0, 2, 0, 0, 0, 100, 0, 0, 0}},
      {kGameMsgReadyToLoad, 1, 0, {12, 0, 0, 0, 18, 0, 0, 0, 1, 0, 0, 0}},
  };
  for (const auto& c : ints) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(WriteIntMsg(m, c.type, c.a, c.b), c.want.size());
    EXPECT_EQ(Bytes(m, m + c.want.size()), c.want);
  }

  gpComm->numPlayers = 2;
  gpComm->hostId = 0x1234;
  Bytes start(420, 0);
  Put(start, 0, 420);
  Put(start, 4, 5);
  Put(start, 8, 2);
  Put(start, 12, 0x1234);
  Put(start, 416, 0xCAFE);
  ASSERT_EQ(WriteStartMsg(m, 0xCAFE), 420u);
  EXPECT_EQ(Bytes(m, m + 420), start);

  gpComm->players[1].dpId = 0x77;
  std::strcpy(gpComm->players[1].name, "Ann");
  gpComm->players[1].team = 2;
  gpComm->players[1].loadStatus = 50;
  gpComm->players[1].armyReadyToLoad = 1;
  gpComm->players[1].inUse = 1;
  MpOptions.goalScore = 9;
  MpOptions.options1 = 0x24;
  MpOptions.plastic[1] = 6;
  std::strcpy(GameInfo.MpScriptName, "duel");
  Bytes list(728, 0);
  Put(list, 0, 728);
  Put(list, 4, 8);
  Put(list, 8, 2);
  Put(list, 12, 0x1234);
  Put(list, 20, 1);
  Put(list, 24, 9);
  PutText(list, 32, "duel");
  std::strcpy(GameInfo.MissionTitle, "");
  std::strcpy(GameInfo.MpRuleName, "");
  std::strcpy(GameInfo.MpMapName, "");
  GameInfo.MpMapChecksum = GameInfo.MpDefsChecksum = 0;
  for (int i = 0; i < 4; ++i) {
    Put(list, 300 + 100 * i + 4, static_cast<uint32_t>(GetArmyColor(i)));
    Put(list, 300 + 100 * i + 84, static_cast<uint32_t>(gpComm->players[i].team));
  }
  Put(list, 400, 0x77);
  Put(list, 416, 6);
  PutText(list, 420, "Ann");
  Put(list, 484, 2);
  Put(list, 488, 50);
  Put(list, 492, 1);
  Put(list, 496, 1);
  Put(list, 700, 0x24);
  Put(list, 720, 1);
  ASSERT_EQ(WritePlayerMsg(m, 1), 728u);
  EXPECT_EQ(Bytes(m, m + 728), list);
  MpOptions = MpGameOptions{};
  GameInfo.MpScriptName[0] = '\0';
  CommReset();
}

// A client with the host and one other peer, over the loopback.
class GameMsgClient : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::TestClockSet(5000);
    plat::MessagesReset();
    CommReset();
    me_ = loop_.AddPlayer();
    host_ = loop_.AddPlayer();
    peer_ = loop_.AddPlayer();
    CommAttach(me_, 0);
    CommAddPeer(HostId(), "host");
    CommAddPeer(MyId(), "me");
    CommAddPeer(PeerId(), "peer");
    gpComm->hostId = HostId();
  }
  void TearDown() override {
    CommReset();
    plat::MessagesReset();
    GameInfo.PauseFlags = 0;
  }
  int32_t MyId() const { return static_cast<int32_t>(me_->LocalId()); }
  int32_t HostId() const { return static_cast<int32_t>(host_->LocalId()); }
  int32_t PeerId() const { return static_cast<int32_t>(peer_->LocalId()); }
  static void Deliver(Bytes m, int32_t from) {
    ReceiveGameMsg(m.data(), static_cast<uint32_t>(m.size()), static_cast<uint32_t>(from), 0);
  }
  Bytes PlayerList() const {
    uint8_t m[kGameMsgPlayersSize];
    const Comm saved = *gpComm;
    gpComm->hostId = HostId();
    gpComm->numPlayers = 3;
    WritePlayerMsg(m, 0);
    *gpComm = saved;
    Bytes b(m, m + sizeof m);
    Put(b, 8, 3);
    Put(b, 12, static_cast<uint32_t>(HostId()));
    return b;
  }
  static int Posted(uint32_t message) {
    int n = 0;
    plat::AppMsg msg;
    while (plat::PeekAppMessage(&msg)) n += msg.message == message;
    return n;
  }

  plat::LoopbackNet loop_{nullptr};
  plat::NetEndpoint* me_ = nullptr;
  plat::NetEndpoint* host_ = nullptr;
  plat::NetEndpoint* peer_ = nullptr;
};

TEST_F(GameMsgClient, HostilePlayerListsChangeNoRecord) {
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool fromPeer;
  };
  const Case cases[] = {
      {"count 5", 8, 5, false},
      {"count 0", 8, 0, false},
      {"colour 9", 300 + 4, 9, false},
      {"team -1", 300 + 84, 0xFFFFFFFFu, false},
      {"howfar 1000", 300 + 88, 1000, false},
      {"from a peer", 0, 0, true},
      {"from a peer naming himself host", 12, static_cast<uint32_t>(PeerId()), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes list = PlayerList();
    Put(list, 300 + 100 * 3 + 84, 3);
    std::memcpy(list.data() + 300 + 100 * 2 + 20, "renamed", 8);
    if (c.at) Put(list, c.at, c.value);
    Deliver(list, c.fromPeer ? PeerId() : HostId());
    EXPECT_STREQ(gpComm->players[2].name, "peer");
    EXPECT_EQ(gpComm->numPlayers, 3);
    EXPECT_EQ(gpComm->hostId, HostId());
  }
  // A name without its terminator is refused whole.
  Bytes list = PlayerList();
  std::memset(list.data() + 300 + 100 * 2 + 20, 'a', 64);
  Deliver(list, HostId());
  EXPECT_STREQ(gpComm->players[2].name, "peer");
  // A script name that leaves the scripts folder is refused with the list.
  list = PlayerList();
  Put(list, 20, 1);
  PutText(list, 32, "../../etc/passwd");
  std::memcpy(list.data() + 300 + 100 * 2 + 20, "renamed", 8);
  Deliver(list, HostId());
  EXPECT_STREQ(gpComm->players[2].name, "peer");
  EXPECT_STREQ(GameInfo.MpScriptName, "");
  // The sound list is taken.
  list = PlayerList();
  std::memcpy(list.data() + 300 + 100 * 2 + 20, "renamed", 8);
  Deliver(list, HostId());
  EXPECT_STREQ(gpComm->players[2].name, "renamed");
}

// The host's list asks for a file check; while the host still chooses on
// its map screen the list names no rule, and the player is not told he
// lacks one.
TEST_F(GameMsgClient, FileCheckOnlyOfARuleTheHostChose) {
  auto mapResults = [&] {
    std::vector<uint32_t> codes;
    uint8_t buffer[1024];
    uint32_t from = 0, to = 0, size = sizeof buffer;
    while (host_->Receive(&from, &to, buffer, &size)) {
      if (from != 0 && size >= 8 && ReadLe32(buffer) == kGameMsgMapResult) codes.push_back(ReadLe32(buffer + 4));
      size = sizeof buffer;
    }
    return codes;
  };
  mapResults();
  Bytes list = PlayerList();
  Put(list, 20, 1);
  PutText(list, 96, "The Crossing");
  Deliver(list, HostId());
  EXPECT_TRUE(mapResults().empty());
  // A chosen rule this machine has no list of maps for is answered as unknown.
  PutText(list, 160, "hill");
  Deliver(list, HostId());
  EXPECT_EQ(mapResults(), std::vector<uint32_t>{6});
  GameInfo.MissionTitle[0] = GameInfo.MpRuleName[0] = '\0';
}

TEST_F(GameMsgClient, ChatTextsEndInsideTheirField) {
  GameInfo.MenuState = 44;
  DashMessagesShown().clear();
  Bytes chat(264, 'z');
  Put(chat, 0, 264);
  Put(chat, 4, 3);
  chat[8] = 9;  // no such colour code
  Deliver(chat, PeerId());
  ASSERT_EQ(DashMessagesShown().size(), 1u);
  EXPECT_EQ(DashMessagesShown()[0].text.size(), 254u);
  // A short chat ends with its message.
  Bytes shortChat(14, 'y');
  Put(shortChat, 0, 14);
  Put(shortChat, 4, 3);
  Deliver(shortChat, PeerId());
  ASSERT_EQ(DashMessagesShown().size(), 2u);
  EXPECT_EQ(DashMessagesShown()[1].text, "yyyyy");
  DashMessagesShown().clear();
}

// Chat received during the battle and the notice of a player who left are
// written bright on the console's dark ground, whatever the mission's
// palette holds at its low indices (the demo's holds a dark green ramp).
TEST_F(GameMsgClient, ChatAndLeavingNoticesAreReadableOnTheConsole) {
  GamePalette palette{};
  const std::vector<testkit::Rgb> demo = testkit::StandardPalette();
  for (int i = 0; i < 256; ++i) palette.entries[i] = PaletteEntry{demo[i].r, demo[i].g, demo[i].b, 0};
  SetGamePalette(&palette);
  GameInfo.GameMode = kModeGame;
  GameInfo.MenuState = 44;
  DashMessagesShown().clear();
  Bytes chat(kGameMsgChatSize, 0);
  Put(chat, 0, kGameMsgChatSize);
  Put(chat, 4, 3);
  PutText(chat, 9, "peer: hello");
  Deliver(chat, PeerId());
  MainWndProc(0x46C, static_cast<uintptr_t>(PeerId()), 0);
  ASSERT_EQ(DashMessagesShown().size(), 2u);
  for (const DashMessageRecord& m : DashMessagesShown()) {
    ASSERT_GE(m.colour, 0);
    ASSERT_LT(m.colour, 256);
    const PaletteEntry& c = palette.entries[m.colour];
    auto linear = [](int v) {
      const double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
    EXPECT_GE((luminance + 0.05) / 0.05, 7.0) << m.text << " in colour " << m.colour;
  }
  DashMessagesShown().clear();
  GameInfo.GameMode = 0;
}

// What a client sends of its set-up choices, as the host takes it off the
// wire (the in-memory message without its size word).
TEST_F(GameMsgClient, SetUpChoicesGoOutInTheirLayouts) {
  auto next = [](plat::NetEndpoint* e) {
    uint8_t buffer[1024];
    uint32_t from = 0, to = 0, size = sizeof buffer;
    while (e->Receive(&from, &to, buffer, &size))
      if (from != 0) return Bytes(buffer, buffer + size);
      else size = sizeof buffer;
    return Bytes{};
  };
  auto wire = [](std::vector<uint32_t> words) {
    Bytes b(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) Put(b, i * 4, words[i]);
    return b;
  };
  CommPlayer& me = gpComm->players[gpComm->localSlot];
  SendLoadMsg(40);
  EXPECT_EQ(me.loadStatus, 40);
  EXPECT_EQ(next(host_), wire({17, static_cast<uint32_t>(me.team), 40}));
  // The team message repeats the last load sent.
  SendTeamMsg(3);
  EXPECT_EQ(me.team, 3);
  EXPECT_EQ(next(host_), wire({17, 3, 40}));
  SendColorMsg(2);
  EXPECT_EQ(next(host_), wire({9, 2}));
  SendGameReadyToLoadMsg(1);
  EXPECT_EQ(me.armyReadyToLoad, 1);
  EXPECT_EQ(next(host_), wire({18, 1}));
  SendEndSetupIfReady();  // a client has no all-ready test
  EXPECT_TRUE(next(host_).empty());
  while (!next(peer_).empty()) {
  }

  // Chat to one player: his alone, in the local army's remap colour or the
  // HUD colour when it has none.
  const int peerSlot = FindPlayerSlot(PeerId());
  ArmyRemap[GetArmyColor(LocalArmy)][1] = 0;
  SendChatTo("psst", peerSlot);
  Bytes chat = next(peer_);
  ASSERT_EQ(chat.size(), 260u);
  EXPECT_EQ(ReadLe32(chat.data()), 3u);
  EXPECT_EQ(chat[4], 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(chat.data() + 5), "psst");
  EXPECT_TRUE(next(host_).empty());
  ArmyRemap[GetArmyColor(LocalArmy)][1] = 77;
  SendChatTo("again", peerSlot);
  EXPECT_EQ(next(peer_)[4], 77);
  ArmyRemap[GetArmyColor(LocalArmy)][1] = 0;
  SendChatTo("nobody", 3);  // an empty slot
  SendChatTo("nobody", -1);
  EXPECT_TRUE(next(peer_).empty());

  // Without a known host a colour request goes nowhere.
  gpComm->hostId = 0;
  SendColorMsg(1);
  EXPECT_TRUE(next(host_).empty());
}

// A host sends its load as the player list and ends the set-up once every
// player is ready.
TEST(GameMsgHost, LoadGoesOutAsThePlayerListAndAllReadyEndsTheSetUp) {
  plat::TestClockSet(5000);
  plat::MessagesReset();
  CommReset();
  plat::LoopbackNet loop(nullptr);
  plat::NetEndpoint* me = loop.AddPlayer();
  plat::NetEndpoint* peer = loop.AddPlayer();
  CommAttach(me, 1);
  CommAddPeer(static_cast<int32_t>(peer->LocalId()), "ann");
  auto types = [&] {
    std::vector<uint32_t> seen;
    uint8_t buffer[1024];
    uint32_t from = 0, to = 0, size = sizeof buffer;
    while (peer->Receive(&from, &to, buffer, &size)) {
      if (from != 0) seen.push_back(ReadLe32(buffer));
      size = sizeof buffer;
    }
    return seen;
  };
  types();
  SendLoadMsg(70);
  EXPECT_EQ(gpComm->players[0].loadStatus, 70);
  EXPECT_EQ(types(), std::vector<uint32_t>{8});
  SendTeamMsg(2);  // the host's team goes out with its next player list
  SendGameReadyToLoadMsg(1);
  EXPECT_EQ(gpComm->players[0].team, 2);
  EXPECT_EQ(gpComm->players[0].armyReadyToLoad, 1);
  EXPECT_TRUE(types().empty());
  gpComm->players[0].armyReady = 1;
  SendEndSetupIfReady();
  EXPECT_TRUE(types().empty());  // ann is not ready
  gpComm->players[1].armyReady = 1;
  SendEndSetupIfReady();
  EXPECT_EQ(types(), std::vector<uint32_t>{10});
  int allReady = 0;
  plat::AppMsg msg;
  while (plat::PeekAppMessage(&msg)) allReady += msg.message == kNetAllReady;
  EXPECT_EQ(allReady, 1);
  CommReset();
  plat::MessagesReset();
}

TEST_F(GameMsgClient, HostOnlyKindsFromAPeerAreIgnored) {
  Bytes start(kGameMsgStartSize, 0);
  WriteStartMsg(start.data(), 42);
  GameInfo.GameSeed = 7;
  Deliver(start, PeerId());
  EXPECT_EQ(GameInfo.GameSeed, 7u);
  Bytes end(kGameMsgEndSetupSize, 0);
  WriteIntMsg(end.data(), kGameMsgEndSetup, 0, 0);
  Deliver(end, PeerId());
  EXPECT_EQ(Posted(kNetAllReady), 0);
  Deliver(end, HostId());
  EXPECT_EQ(Posted(kNetAllReady), 1);
  // Short messages and unknown senders are dropped.
  Bytes pause(kGameMsgPauseSize, 0);
  WritePauseMsg(pause.data(), 1, 0);
  pause.resize(12);
  Deliver(pause, PeerId());
  EXPECT_EQ(GameInfo.PauseFlags, 0u);
  WritePauseMsg(pause.data(), 1, 0);
  pause.resize(16);
  WritePauseMsg(pause.data(), 1, 0);
  Deliver(pause, 0x5555);
  EXPECT_EQ(GameInfo.PauseFlags, 0u);
  Deliver(pause, PeerId());
  EXPECT_EQ(GameInfo.PauseFlags, 0x10u << 2);
  // A player who has gone has no slot: what names the sender's slot is dropped.
  Bytes ready(kGameMsgReadySize, 0);
  WriteIntMsg(ready.data(), kGameMsgReady, 1, 0);
  const Comm before = *gpComm;
  Deliver(ready, -1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gpComm->players[i].armyReady, before.players[i].armyReady) << i;
}

TEST_F(GameMsgClient, LostSessionStartsTheClientTimeOut) {
  uint8_t lost[4];
  WriteLe32(lost, kSysSessionLost);
  ReceiveSystemMsg(lost, 4, 0);
  EXPECT_EQ(GameInfo.PauseFlags & 0x7800u, 0x800u);  // the host's silence
  GameInfo.NetworkMode = 1;
  GameInfo.GameMode = kModeGame;
  plat::TestClockAdvance(60001);
  CheckPlayerTimeouts();
  EXPECT_EQ(gpComm->connected, 0);
  GameInfo.NetworkMode = 0;
  GameInfo.NextMenuState = 0;
  GameInfo.ModeChangeRequested = 0;
  GameInfo.NextGameMode = 0;
}

// The host's table has four places: a fifth joiner is never written past it.
TEST(GameMsgHost, FifthJoinerFindsNoPlace) {
  plat::TestClockSet(5000);
  CommReset();
  plat::LoopbackNet loop(nullptr);
  plat::NetEndpoint* me = loop.AddPlayer();
  CommAttach(me, 1);
  for (int32_t id = 50; id < 55; ++id) {
    uint8_t join[8 + 64] = {};
    WriteLe32(join, kSysCreatePlayer);
    WriteLe32(join + 4, static_cast<uint32_t>(id));
    std::memset(join + 8, 'n', 64);  // unterminated name
    ReceiveSystemMsg(join, sizeof join, 0);
  }
  EXPECT_EQ(gpComm->numPlayers, 4);
  EXPECT_EQ(gpComm->players[3].dpId, 52);
  EXPECT_STREQ(gpComm->players[3].name, "");
  EXPECT_EQ(gpComm->sessionClosed, 1);
  CommReset();
  plat::MessagesReset();
}

TEST(GameMsgHost, MapResultsMarkThePlayerOrSayWhatDiffers) {
  plat::TestClockSet(5000);
  CommReset();
  plat::LoopbackNet loop(nullptr);
  plat::NetEndpoint* me = loop.AddPlayer();
  plat::NetEndpoint* peer = loop.AddPlayer();
  CommAttach(me, 1);
  uint8_t join[8 + 4] = {};
  WriteLe32(join, kSysCreatePlayer);
  WriteLe32(join + 4, peer->LocalId());
  std::memcpy(join + 8, "ann", 4);
  ReceiveSystemMsg(join, sizeof join, 0);
  ASSERT_EQ(FindPlayerSlot(static_cast<int32_t>(peer->LocalId())), 1);
  auto chats = [&] {
    loop.Pump();
    int n = 0;
    uint8_t buffer[1024];
    uint32_t from = 0, to = 0, size = sizeof buffer;
    while (peer->Receive(&from, &to, buffer, &size)) {
      n += ReadLe32(buffer) == 3;
      size = sizeof buffer;
    }
    return n;
  };
  chats();
  Bytes result(kGameMsgMapResultSize);
  WriteIntMsg(result.data(), kGameMsgMapResult, 0, 0);
  ReceiveGameMsg(result.data(), kGameMsgMapResultSize, peer->LocalId(), 0);
  EXPECT_EQ(gpComm->players[1].mapChecked, 1);
  EXPECT_EQ(chats(), 0);
  WriteIntMsg(result.data(), kGameMsgMapResult, 1, 0);  // his map differs
  ReceiveGameMsg(result.data(), kGameMsgMapResultSize, peer->LocalId(), 0);
  EXPECT_EQ(gpComm->players[1].mapChecked, 0);
  EXPECT_EQ(chats(), 1);
  CommReset();
  plat::MessagesReset();
}

// A host at its set-up with one player joined over the loopback; the
// session is reset when it goes.
struct HostAndPeer {
  HostAndPeer() {
    plat::TestClockSet(5000);
    plat::MessagesReset();
    CommReset();
    me = loop.AddPlayer();
    peer = loop.AddPlayer();
    CommAttach(me, 1);
    CommAddPeer(static_cast<int32_t>(peer->LocalId()), "ann");
    from = peer->LocalId();
  }
  ~HostAndPeer() {
    CommReset();
    plat::MessagesReset();
  }
  plat::LoopbackNet loop{nullptr};
  plat::NetEndpoint* me = nullptr;
  plat::NetEndpoint* peer = nullptr;
  uint32_t from = 0;
};

// Sides are chosen before a player is ready: a colour or a team asked for
// after that, or once the game is loading or running, changes nothing, while
// the load figure still counts.
TEST(GameMsgHost, SidesStayOnceAPlayerIsReadyOrTheGameHasStarted) {
  struct Case {
    const char* what;
    int ready, mode, loading;
    bool changes;
  } cases[] = {
      {"choosing", 0, kModeMenus, 0, true},
      {"ready", 1, kModeMenus, 0, false},
      {"loading", 0, kModeMenus, 1, false},
      {"playing", 0, kModeGame, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostAndPeer session;
    const uint32_t from = session.from;
    const int slot = FindPlayerSlot(static_cast<int32_t>(from));
    ASSERT_GE(slot, 0);
    const int colour = GetArmyColor(slot), team = gpComm->players[slot].team;
    const int wanted = (colour + 1) % 4;
    gpComm->players[slot].armyReady = c.ready;
    GameInfo.GameMode = c.mode;
    GameInfo.NetStartLoad = c.loading;
    Bytes m(kGameMsgColourSize);
    WriteIntMsg(m.data(), kGameMsgColour, wanted, 0);
    ReceiveGameMsg(m.data(), kGameMsgColourSize, from, 0);
    Bytes t(kGameMsgTeamLoadSize);
    WriteIntMsg(t.data(), kGameMsgTeamLoad, (team + 1) % 4, 60);
    ReceiveGameMsg(t.data(), kGameMsgTeamLoadSize, from, 0);
    EXPECT_EQ(GetArmyColor(slot), c.changes ? wanted : colour);
    EXPECT_EQ(gpComm->players[slot].team, c.changes ? (team + 1) % 4 : team);
    EXPECT_EQ(gpComm->players[slot].loadStatus, 60);
    GameInfo.GameMode = kModeIntro;
    GameInfo.NetStartLoad = 0;
  }
}

// A player's set-up messages sent as fast as he can are answered a few times
// a second: what they change is kept, and the player list showing it goes
// out once the pace allows. A repeated ready ends no set-up again.
TEST(GameMsgHost, FloodsAreAnsweredAFewTimesASecond) {
  HostAndPeer session;
  plat::NetEndpoint* peer = session.peer;
  const uint32_t from = session.from;
  Bytes lastList;
  auto count = [&](uint32_t type) {
    int n = 0;
    uint8_t buffer[1024];
    uint32_t sender = 0, to = 0, size = sizeof buffer;
    while (peer->Receive(&sender, &to, buffer, &size)) {
      if (sender != 0 && ReadLe32(buffer) == type) ++n;
      if (sender != 0 && ReadLe32(buffer) == 8) lastList.assign(buffer, buffer + size);
      size = sizeof buffer;
    }
    return n;
  };
  count(0);
  struct Case {
    const char* what;
    int32_t type, a, b;
  } cases[] = {
      {"colour requests", kGameMsgColour, 3, 0},
      {"team and load", kGameMsgTeamLoad, 2, 50},
      {"ready to load", kGameMsgReadyToLoad, 1, 0},
  };
  for (const Case& c : cases) {
    plat::TestClockAdvance(10000);
    Bytes m(GameMsgSize(c.type));
    for (int i = 0; i <= 200; ++i) {
      // Colours swap back and forth; the last request asks for 3.
      WriteIntMsg(m.data(), c.type, c.type == kGameMsgColour && i % 2 ? 1 : c.a, c.b);
      ReceiveGameMsg(m.data(), static_cast<uint32_t>(m.size()), from, 0);
    }
    EXPECT_EQ(count(8), 4) << c.what;
    SendDuePlayerList();
    EXPECT_EQ(count(8), 0) << c.what;
    plat::TestClockAdvance(250);
    SendDuePlayerList();
    SendDuePlayerList();
    EXPECT_EQ(count(8), 1) << c.what;
  }
  // The last list shows the last of every change.
  ASSERT_EQ(lastList.size(), kGameMsgPlayersSize - 4);
  const uint8_t* entry = lastList.data() + 296 + 100;
  EXPECT_EQ(ReadLe32(entry + 4), 3u);
  EXPECT_EQ(ReadLe32(entry + 84), 2u);
  EXPECT_EQ(ReadLe32(entry + 88), 50u);
  EXPECT_EQ(ReadLe32(entry + 92), 1u);

  Bytes result(kGameMsgMapResultSize);
  WriteIntMsg(result.data(), kGameMsgMapResult, 1, 0);
  for (int i = 0; i < 200; ++i) ReceiveGameMsg(result.data(), kGameMsgMapResultSize, from, 0);
  EXPECT_EQ(count(3), 4);
  EXPECT_EQ(gpComm->players[1].mapChecked, 0);
  plat::TestClockAdvance(1000);
  ReceiveGameMsg(result.data(), kGameMsgMapResultSize, from, 0);
  EXPECT_EQ(count(3), 1);

  plat::MessagesReset();
  gpComm->players[0].armyReady = 1;
  Bytes ready(kGameMsgReadySize);
  WriteIntMsg(ready.data(), kGameMsgReady, 1, 0);
  for (int i = 0; i < 50; ++i) ReceiveGameMsg(ready.data(), kGameMsgReadySize, from, 0);
  EXPECT_EQ(count(10), 1);
  int allReady = 0;
  plat::AppMsg msg;
  while (plat::PeekAppMessage(&msg)) allReady += msg.message == kNetAllReady;
  EXPECT_EQ(allReady, 1);
}

}  // namespace

namespace {

// What a host passes on from one client to the others, as it comes off the
// wire (no size word).
TEST(GameMsgRelay, OnlyWholeMessagesAClientSaysToOtherPlayersPass) {
  plat::TestClockSet(1000);
  const plat::NetRelayFilter relay = MakeRelayFilter();
  auto wire = [](std::vector<uint32_t> words, size_t size = 0) {
    Bytes b(std::max(size, words.size() * 4), 0);
    for (size_t i = 0; i < words.size(); ++i) Put(b, i * 4, words[i]);
    return b;
  };
  Bytes chat = wire({3}, 260);
  chat[4] = 1;
  PutText(chat, 5, "Bob: hello");
  Bytes unterminated = chat;
  std::memset(unterminated.data() + 5, 'a', 255);
  // Flow packets: header, then army messages each led by its length.
  Bytes armyMsgs = wire({11, 7, 3, 0, 0, 0, 0});
  armyMsgs[12] = 8;
  armyMsgs[20] = 8;
  Bytes zeroLength = wire({11, 7, 3, 0, 0});
  Bytes overrun = wire({11, 7, 3, 0, 0});
  overrun[12] = 9;
  const struct {
    const char* what;
    Bytes message;
    uint32_t to;
    bool passes;
  } cases[] = {
      {"chat to all", chat, 0, true},
      {"chat to one", chat, 9, true},
      {"chat without its terminator", unterminated, 0, false},
      {"short chat", Bytes(chat.begin(), chat.begin() + 16), 0, false},
      {"pause", wire({6, 1, 8}), 0, true},
      {"short pause", wire({6, 1}), 0, false},
      {"ready", wire({7, 1}), 0, true},
      {"flow packet", wire({11, 7, 3}), 9, true},
      {"flow packet with army messages", armyMsgs, 9, true},
      {"flow packet to all", wire({11, 7, 3}), 0, false},
      {"flow packet with a message of no length", zeroLength, 9, false},
      {"flow packet with a message past its end", overrun, 9, false},
      {"NACK", wire({12, 1, 5}), 9, true},
      {"NACK to all", wire({12, 1, 0xFFFFFFFFu}), 0, false},
      {"start", wire({5, 3, 4}, 416), 0, false},
      {"player list", wire({8, 4, 4}, 724), 0, false},
      {"end setup", wire({10}), 0, false},
      {"colour request", wire({9, 1}), 0, false},
      {"latency settings", wire({14, 0xFFFF, 100000, 5}), 0, false},
      {"map result", wire({15, 6}), 0, false},
      {"team and load", wire({17, 1, 50}), 0, false},
      {"ready to load", wire({18, 1}), 0, false},
      {"unknown kind", wire({99, 1}), 0, false},
      {"no type", Bytes{3, 0}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(relay(4, c.to, c.message.data(), static_cast<uint32_t>(c.message.size())), c.passes);
  }
}

// Chat passes at a person's pace: a burst, then a line a quarter second;
// one player's flood holds back nobody else's.
TEST(GameMsgRelay, ChatPassesAtAPersonsPace) {
  plat::TestClockSet(1000);
  const plat::NetRelayFilter relay = MakeRelayFilter();
  Bytes chat(260, 0);
  Put(chat, 0, 3);
  PutText(chat, 5, "flood");
  auto say = [&](uint32_t from) { return relay(from, 0, chat.data(), static_cast<uint32_t>(chat.size())); };
  int passed = 0;
  for (int i = 0; i < 3000; ++i) passed += say(4);
  EXPECT_EQ(passed, 8);
  EXPECT_TRUE(say(5));
  plat::TestClockAdvance(250);
  EXPECT_TRUE(say(4));
  EXPECT_FALSE(say(4));
  // Other kinds are not paced.
  Bytes ready(8, 0);
  Put(ready, 0, 7);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(relay(4, 0, ready.data(), 8));
}

}  // namespace
