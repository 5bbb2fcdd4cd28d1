// Network faults across game processes on this machine, each launched as a
// lobby launches it, with its own demo installation, over ENet: a hostile
// client that floods a running game with every message kind, a host killed
// in the middle of a game, a client killed while the level loads. The test
// process only starts the others (the Process test, by role) and reads what
// each reports in a status file of its folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/comm.h"
#include "net/gamemsg.h"
#include "platform/clock.h"
#include "platform/enetsession.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/lobby.h"
#include "platform/messages.h"
#include "shell/ExtnText.h"
#include "platform/msgbox.h"
#include "platform/netsession.h"
#include "shell/endian.h"
#include "shell/gameinfo.h"
#include "shell/winmain.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"
#include "tests/e2e/harness.h"
#include "ui/mpscreens.h"
#include "ui/uiscreen_vorn.h"

namespace {

constexpr char kRoleVariable[] = "SKYVANE_NETFAULTS_ROLE";
constexpr char kRootVariable[] = "SKYVANE_NETFAULTS_ROOT";
constexpr char kPortVariable[] = "SKYVANE_NETFAULTS_PORT";
constexpr char kPlayersVariable[] = "SKYVANE_NETFAULTS_PLAYERS";
constexpr char kPlayVariable[] = "SKYVANE_NETFAULTS_PLAY";
// The raider floods the set-up screens instead of a running game.
constexpr char kSetUpFloodVariable[] = "SKYVANE_NETFAULTS_SETUP_FLOOD";
// The raider floods nothing and says everything to the host only, its flow
// packets too: a minimal client.
constexpr char kHostOnlyVariable[] = "SKYVANE_NETFAULTS_HOST_ONLY";
// The raider poses as the host on the set-up screen (a player list, a
// start and an end of set-up naming itself host, junk and a chat flood, all
// to everybody) and, in the game, asks everybody for every packet again.
constexpr char kUsurpVariable[] = "SKYVANE_NETFAULTS_USURP";
// The host stays on its map screen until everybody has joined.
constexpr char kChooseLateVariable[] = "SKYVANE_NETFAULTS_CHOOSE_LATE";
// The raider, on the set-up screens, sends everybody flow packets carrying
// army messages (the creation of a trooper of every army, the end of the
// game) before it says it is ready to load.
constexpr char kSetUpArmyVariable[] = "SKYVANE_NETFAULTS_SETUP_ARMY";
// How long a slow loader's load takes, in ms.
constexpr char kLoadMsVariable[] = "SKYVANE_NETFAULTS_LOAD_MS";
// The players' waits for one another, shortened by this divisor: 45 s
// become 4.5 s.
constexpr char kClockDivisorVariable[] = "SKYVANE_NETFAULTS_CLOCK_DIVISOR";
const std::map<std::string, std::string> kShortWaits = {{kClockDivisorVariable, "10"}};
// The game's diagnostic lines, which a process then writes to "trace" in
// its folder.
constexpr char kTraceVariable[] = "SKYVANE_TRACE";
// Real time any process, or any wait of the test, takes at most.
constexpr auto kPatience = std::chrono::seconds(120);
using Clock = std::chrono::steady_clock;

// What a process reports of itself, rewritten as it goes.
struct Status {
  int played = 0;      // running frames, unpaused
  int maxGapMs = 0;    // longest time between two passes of the running game
  int sawResults = 0;  // reached the result screen
  int live = 0;        // players it lists
  int state = 0;       // MenuState
  int flooded = 0;     // the raider: messages sent in its flood, once done
  int hostId = 0;      // the player it takes for the host
  int localId = 0;     // its own
  int chatFlood = 0;   // "flood" chat lines it showed
  int toldUnknown = 0;  // chat lines saying this player lacks the rule or map
  // The raider, of its NACK to everybody: packets sent again by the host and
  // by the other client, and any packet sent again twice.
  int resentByHost = -1, resentByClient = -1, resentTwice = -1;
  int owedByClient = 0;  // packets of the other client it left unacknowledged
  int silenced = 0;    // a client: found another client silent
  int playedAfterSilence = 0;  // running frames since then
  int pausedMs = 0;    // time the running game stood paused
  int longestPauseMs = 0;
  int told = 0;        // message boxes shown
};

void WriteStatus(const std::string& path, const Status& s) {
  {
    std::ofstream(path + ".tmp") << s.played << " " << s.maxGapMs << " " << s.sawResults << " " << s.live << " "
                                 << s.state << " " << s.flooded << " " << s.hostId << " " << s.localId << " "
                                 << s.chatFlood << " " << s.toldUnknown << " " << s.resentByHost << " "
                                 << s.resentByClient << " " << s.resentTwice << " " << s.owedByClient << " "
                                 << s.silenced << " " << s.playedAfterSilence << " " << s.pausedMs << " "
                                 << s.longestPauseMs << " " << s.told << "\n";
  }
  std::rename((path + ".tmp").c_str(), path.c_str());
}

Status ReadStatus(const std::string& path) {
  Status s;
  std::istringstream(e2e::ReadText(path)) >> s.played >> s.maxGapMs >> s.sawResults >> s.live >> s.state >> s.flooded >>
      s.hostId >> s.localId >> s.chatFlood >> s.toldUnknown >> s.resentByHost >> s.resentByClient >> s.resentTwice >>
      s.owedByClient >> s.silenced >> s.playedAfterSilence >> s.pausedMs >> s.longestPauseMs >> s.told;
  return s;
}

// Green, tan and blue, each on a team of its own, on the demo's hill rule
// with no goal that could end the game.
std::string LobbyFile() {
  std::string text =
      "rule hill\nmap crossing\ngoal 1000\ngoaltime 0\noptions1 4294967257\noptions2 4294967295\n"
      "options3 4294967295\nunitrespawn 30\npoweruprespawn 10000\nteamsdefined 1\ncolorsdefined 1\n";
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    text += "player " + n + "\nplastic 1000\nteam " + n + "\ncolor " + n + "\n";
  }
  return text;
}

// What the set-up room's chat box shows: the "flood N" lines, and whether
// a line says this player lacks the rule or map.
void ReadChatBox(Status& s) {
  static std::set<int> floodLines;
  if (!gChatBox) return;
  char unknown[256];
  FormatExtnText(unknown, sizeof unknown, GetExtnText(395), gpComm->players[gpComm->localSlot & 3].name);
  for (int i = 0; i < gChatBox->used && i < 16; ++i) {
    const char* line = gChatBox->lines[i];
    if (const char* f = std::strstr(line, "flood ")) floodLines.insert(std::atoi(f + 6));
    if (std::strstr(line, unknown)) s.toldUnknown = 1;
  }
  s.chatFlood = static_cast<int>(floodLines.size());
}

int LivePlayers() {
  int n = 0;
  for (const CommPlayer& p : gpComm->players) n += p.dpId != 0 && p.dpId != -1;
  return n;
}

// Runs the game of a lobby launch until it closes; `act` runs every pass.
// The fake clock follows real time, as machines' clocks do.
void PlayGame(const std::string& root, const std::string& status, const std::function<void(Status&)>& act) {
  testkit::ResetGame();
  CommReset();
  plat::SetCurrentDir(root);
  const std::string runtime = testkit::MakeTempDir("netfaultsrun");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  Status out;
  const auto start = Clock::now();
  auto last = start;
  int passes = 0, afterResults = 0, pauseMs = 0;
  SetIdlePassHook([&] {
    const auto now = Clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
    last = now;
    plat::TestClockAdvance(static_cast<uint32_t>(ms < 1 ? 1 : ms));
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    const bool running = GameInfo.GameMode == kModeGame && GameInfo.MenuState == 44;
    if (running && out.played > 0) out.maxGapMs = std::max(out.maxGapMs, static_cast<int>(ms));
    if (running && GameInfo.PauseFlags == 0 && !GameInfo.ScreenRebuild) {
      ++out.played;
      if (out.silenced) ++out.playedAfterSilence;
    }
    if (running && GameInfo.PauseFlags != 0) {
      out.pausedMs += static_cast<int>(ms);
      pauseMs += static_cast<int>(ms);
      out.longestPauseMs = std::max(out.longestPauseMs, pauseMs);
    } else {
      pauseMs = 0;
    }
    // Another client's silence, here on a client.
    if (!gpComm->isHost)
      for (int slot = 0; slot < 4; ++slot)
        if (slot != gpComm->localSlot && gpComm->players[slot].dpId != gpComm->hostId &&
            (GameInfo.PauseFlags & (0x800u << slot)))
          out.silenced = 1;
    if (GameInfo.MenuState == 13) out.sawResults = 1;
    out.live = LivePlayers();
    out.state = GameInfo.MenuState;
    out.hostId = gpComm->hostId;
    out.localId = gpComm->localId;
    ReadChatBox(out);
    act(out);
    if (++passes % 10 == 0) WriteStatus(status, out);
    if ((out.sawResults && ++afterResults == 20) || now - start > kPatience) plat::PostAppMessage(WM_CLOSE);
  });
  plat::MsgBoxReset();
  WinMain("-nointro -mpconfig:game.cfg");
  SetIdlePassHook(nullptr);
  out.told = static_cast<int>(plat::RecordedBoxes().size());
  WriteStatus(status, out);
  unsetenv("XDG_RUNTIME_DIR");
}

void HostRole(const std::string& root) {
  const int players = std::atoi(std::getenv(kPlayersVariable));
  const char* play = std::getenv(kPlayVariable);
  const int playFrames = play ? std::atoi(play) : 0;
  const bool chooseLate = std::getenv(kChooseLateVariable) != nullptr;
  e2e::Presser press;
  enum { kMapScreen, kRoom, kStarted } stage = kMapScreen;
  PlayGame(root, root + "/status", [&](Status& s) {
    if (GameInfo.GameMode == kModeMenus && CurrentScreen && !GameInfo.ScreenRebuild && !GameInfo.MenuTransition) {
      if (stage == kMapScreen && GameInfo.MenuState == 10 && (!chooseLate || gpComm->numPlayers == players) &&
          press.Press(600, 190))
        stage = kRoom;
      if (stage == kRoom && GameInfo.MenuState == 11 && gpComm->numPlayers == players && AllClientsReadyToLoad() &&
          press.Press(575, 205))
        stage = kStarted;
    }
    if (playFrames && s.played >= playFrames) plat::PostAppMessage(WM_CLOSE);
  });
}

// A doomed client dies once the start arrived: it said it loads and never
// says it is done. Killed, its connection goes with it; hung, the
// connection stays while the game says nothing more. A slow loader takes
// that long once, as a level load does, and plays on.
void ClientRole(const std::string& root, const std::string& role) {
  e2e::Presser ready;
  bool pressed = false, loaded = false;
  PlayGame(root, root + "/status", [&](Status& s) {
    if (!pressed && GameInfo.GameMode == kModeMenus && GameInfo.MenuState == 11 && CurrentScreen &&
        !GameInfo.ScreenRebuild)
      pressed = ready.Press(575, 205);
    if (!(GameInfo.NetStartLoad || GameInfo.GameMode == kModeGame)) return;
    if (role == "slowload" && !loaded) {
      loaded = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(std::getenv(kLoadMsVariable))));
    }
    if (role == "killed") raise(SIGKILL);
    if (role == "hung") {
      WriteStatus(root + "/status", s);
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
}

// A client of the session that plays no game: it says just enough to be
// taken in and to look alive (ready to load, ready, empty flow packets
// acknowledging what it got), then floods the host with every kind of
// message in turn, as fast as the provider takes them.
class Raider {
 public:
  explicit Raider(const std::string& root)
      : status_(root + "/status"),
        setUpFlood_(std::getenv(kSetUpFloodVariable)),
        hostOnly_(std::getenv(kHostOnlyVariable)),
        usurp_(std::getenv(kUsurpVariable)),
        setUpArmy_(std::getenv(kSetUpArmyVariable)) {}

  void Run(uint16_t port) {
    auto connection = plat::EnetConnect(port);
    ASSERT_TRUE(connection);
    for (int tries = 0; tries < 100 && !endpoint_; ++tries) {
      for (const plat::NetSessionDesc& d : connection->EnumSessions())
        if (!endpoint_ && connection->JoinSession(d.instance)) endpoint_ = connection->CreatePlayer("Raider");
      if (!endpoint_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(endpoint_, nullptr);
    const auto start = Clock::now();
    auto lastTick = start;
    Clock::time_point floodFrom{}, floodKindFrom{};
    size_t kind = 0;
    Status out;
    while (!lost_ && Clock::now() - start < kPatience) {
      Receive();
      const auto now = Clock::now();
      if (usurp_) Usurp(now, out);
      if (now - lastTick >= std::chrono::milliseconds(100)) {
        lastTick = now;
        if (setUpArmy_ && SetUpArmyPackets()) {
          out.flooded = static_cast<int>(armySent_);
          WriteStatus(status_, out);
        }
        Tick();
      }
      // In a running game, or on the set-up screens when asked to.
      if (!hostOnly_ && !usurp_ && !setUpArmy_ && (playing_ || (setUpFlood_ && seen_.size())) &&
          floodFrom == Clock::time_point{})
        floodFrom = floodKindFrom = now + std::chrono::seconds(3);
      if (floodFrom != Clock::time_point{} && now >= floodKindFrom && kind < Kinds().size()) {
        for (int burst = 0; burst < 200 && kindSent_ < kMaxOfAKind; ++burst, ++kindSent_) Flood(Kinds()[kind]);
        if (now - floodKindFrom >= std::chrono::milliseconds(400)) {
          kindSent_ = 0;
          ++kind;
          floodKindFrom = now;
          out.flooded = static_cast<int>(floodCount_);
          if (kind == Kinds().size()) WriteStatus(status_, out);
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    connection->Close();
  }

 private:
  static constexpr int kMaxOfAKind = 3000;
  static constexpr uint32_t kLag = 20;
  static const std::vector<int32_t>& Kinds() {
    static const std::vector<int32_t> kinds = {3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 17, 18, 99};
    return kinds;
  }

  void Send(uint32_t to, const std::vector<uint8_t>& wire, bool guaranteed) {
    endpoint_->Send(to, guaranteed ? plat::kNetGuaranteed : 0, wire.data(), static_cast<uint32_t>(wire.size()));
  }
  static std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, size_t size = 0) {
    std::vector<uint8_t> b(std::max(size, words.size() * 4));
    size_t at = 0;
    for (uint32_t w : words) WriteLe32(b.data() + 4 * at++, w);
    return b;
  }

  // Poses as the host once everybody has joined and the host chose its
  // map, then says it is ready; in the game, freezes its acknowledgements
  // for a second and asks everybody at once for every packet they sent.
  void Usurp(Clock::time_point now, Status& out) {
    if (!usurped_ && hostList_.size() == 724 && ReadLe32(hostList_.data() + 4) == 3 && hostList_[156] != 0) {
      if (usurpAt_ == Clock::time_point{}) usurpAt_ = now + std::chrono::seconds(2);
      if (now < usurpAt_) return;
      usurped_ = true;
      const uint32_t me = endpoint_->LocalId();
      // Its own list: itself first and host, the other client second, the
      // real host gone.
      std::vector<uint8_t> list(724, 0);
      WriteLe32(list.data(), 8);
      WriteLe32(list.data() + 4, 2);
      WriteLe32(list.data() + 8, me);
      WriteLe32(list.data() + 16, 1);
      std::memcpy(list.data() + 28, hostList_.data() + 28, 256);  // the names of the host's choice
      std::memcpy(list.data() + 284, hostList_.data() + 284, 12);  // and its checksums
      for (int i = 0; i < 2; ++i) {
        uint8_t* e = list.data() + 296 + 100 * i;
        WriteLe32(e, i == 0 ? me : OtherClient());
        WriteLe32(e + 4, static_cast<uint32_t>(i));
        WriteLe32(e + 84, static_cast<uint32_t>(i));
        WriteLe32(e + 92, 1);
        WriteLe32(e + 96, 1);
        std::memcpy(e + 20, i == 0 ? "Raider" : "Guest", i == 0 ? 7 : 6);
      }
      WriteLe32(list.data() + 716, 1);
      Send(0, list, true);
      Send(0, Words({5, 2, me, 0}, 416), true);
      Send(0, Words({10}), true);
      for (uint32_t n = 1; n <= 300; ++n) Send(0, Words({99, n}), true);
      return;
    }
    // 200 chat lines a second for three seconds, far above a person's pace.
    if (usurped_ && chatSent_ < 600) {
      if (now < usurpAt_ + std::chrono::milliseconds(5 * chatSent_)) return;
      std::vector<uint8_t> chat(260, 0);
      WriteLe32(chat.data(), 3);
      chat[4] = 1;
      std::snprintf(reinterpret_cast<char*>(chat.data() + 5), 255, "flood %u", ++chatSent_);
      Send(0, chat, true);
      return;
    }
    if (!playing_ || nackDone_) return;
    // Once the game runs on both (their streams well under way).
    if (freezeAt_ == Clock::time_point{}) {
      if (seen_.size() < 2 || std::any_of(seen_.begin(), seen_.end(), [](const auto& s) { return s.second < 150; }))
        return;
      freezeAt_ = now;
    }
    if (!frozen_) {
      frozen_ = true;
      frozenSeen_ = seen_;
      return;
    }
    if (!nackSent_ && now >= freezeAt_ + std::chrono::seconds(1)) {
      nackSent_ = true;
      nackAt_ = now;
      for (const auto& [id, seq] : seen_) namedTop_[id] = seq;
      out.owedByClient = static_cast<int>(seen_[OtherClient()] - frozenSeen_[OtherClient()]);
      Send(0, Words({12, 1, 0xFFFFFFFFu}), false);
    }
    if (nackSent_ && now >= nackAt_ + std::chrono::seconds(2)) {
      nackDone_ = true;
      frozen_ = false;
      int byHost = 0, byClient = 0, twice = 0;
      for (const auto& [key, count] : resent_) {
        (key.first == host_ ? byHost : byClient) += count;
        twice += count > 1;
      }
      out.resentByHost = byHost;
      out.resentByClient = byClient;
      out.resentTwice = twice;
      WriteStatus(status_, out);
    }
  }
  // The other client, as the host's list names him.
  uint32_t OtherClient() const {
    for (int i = 0; i < 4; ++i) {
      const uint32_t id = ReadLe32(hostList_.data() + 296 + 100 * i);
      if (id != 0 && id != 0xFFFFFFFFu && id != host_ && id != endpoint_->LocalId()) return id;
    }
    return 0;
  }

  void Receive() {
    uint8_t buffer[plat::kNetMaxMessage];
    uint32_t from = 0, to = 0, size = sizeof buffer;
    while (endpoint_->Receive(&from, &to, buffer, &size)) {
      const uint32_t type = size >= 4 ? ReadLe32(buffer) : 0;
      if (from == 0) {
        lost_ |= type == 0x31;
      } else {
        if (type == 8 && !usurped_) hostList_.assign(buffer, buffer + size);
        // Packets it had already seen, sent again after its NACK.
        if (type == 11 && size >= 12 && nackSent_ && !nackDone_ && ReadLe32(buffer + 4) <= namedTop_[from])
          ++resent_[{from, ReadLe32(buffer + 4)}];
        if (type == 5 || type == 8) host_ = from;
        if (type == 5) started_ = true;
        if (type == 11 && size >= 12) {
          uint32_t& seen = seen_[from];
          seen = std::max(seen, ReadLe32(buffer + 4));
          playing_ = true;
        }
        if (type == 8 || type == 11) seen_.emplace(from, 0);
        // Its packets are all empty: any asked for again is the same.
        if (type == 12 && size >= 12)
          for (uint32_t q = ReadLe32(buffer + 4), last = ReadLe32(buffer + 8); q <= last && q < seq_ && q - ReadLe32(buffer + 4) < 64; ++q)
            Send(from, Words({11, q, seen_[from]}), false);
      }
      size = sizeof buffer;
    }
  }

  // Ten packets of army messages a tick once the host's list came, fifty in
  // all; true when the last went.
  bool SetUpArmyPackets() {
    if (started_ || !host_ || armySent_ >= kSetUpArmyPackets) return false;
    for (int i = 0; i < 10; ++i, ++armySent_) {
      std::vector<uint8_t> wire = Words({11, seq_++, 0}, 12 + 4 * kCreateSize + 8);
      for (uint32_t army = 0; army < 4; ++army) {
        uint8_t* m = wire.data() + 12 + kCreateSize * army;
        WriteLe16(m, kCreateSize);
        WriteLe16(m + 2, 18);
        WriteLe32(m + 4, army << 21 | (1000 + armySent_));
        WriteLe16(m + 72, 2);  // a trooper
        WriteLe16(m + 74, 200);
        WriteLe16(m + 76, 200);
      }
      uint8_t* lost = wire.data() + 12 + 4 * kCreateSize;
      WriteLe16(lost, 8);
      WriteLe16(lost + 2, 4);
      Send(0, wire, false);
    }
    return armySent_ == kSetUpArmyPackets;
  }

  // Ten times a second: what a real player would say.
  void Tick() {
    const uint32_t all = hostOnly_ ? host_ : 0;
    if (hostOnly_ && !host_) return;
    const bool armyDone = !setUpArmy_ || armySent_ == kSetUpArmyPackets;
    if (!started_ && (!usurp_ || chatSent_ == 600) && armyDone) Send(all, Words({18, 1}), true);  // ready to load
    // Ready, once a second: the others take it whenever their load is done.
    if (started_ && ++ticks_ % 10 == 1) Send(all, Words({7, 1}), true);
    if (!playing_) return;
    if (hostOnly_) {
      // It lags as well: it acknowledges the host's stream some packets
      // behind and asks for those again.
      const uint32_t seen = seen_[host_], ack = seen > kLag ? seen - kLag : 0;
      Send(host_, Words({11, seq_, ack}), false);
      if (ack) Send(host_, Words({12, ack + 1, seen}), false);
    } else {
      for (const auto& [id, seen] : seen_) Send(id, Words({11, seq_, frozen_ ? frozenSeen_[id] : seen}), false);
    }
    ++seq_;
  }

  void Flood(int32_t kind) {
    const uint32_t host = host_;
    const uint32_t n = ++floodCount_;
    switch (kind) {
      case 3: Send(host, Words({3, 0x41414101}, 260), true); break;
      case 5: Send(host, Words({5, 3, endpoint_->LocalId()}, 416), true); break;
      case 6: Send(host, Words({6, 0, 8}), true); break;
      case 7: Send(host, Words({7, 1}), true); break;
      case 8: Send(host, Words({8, 4, endpoint_->LocalId()}, 724), true); break;
      case 9: Send(host, Words({9, n % 4}), true); break;
      case 10: Send(host, Words({10}), true); break;
      case 11: Send(host, Words({11, seq_ + 2 + n % 500, n * 7919}), false); break;
      case 12: Send(host, Words({12, 1, 0xFFFFFFFFu}), false); break;
      case 14: Send(host, Words({14, 0xFFFF, 100000, 5}), true); break;
      case 15: Send(host, Words({15, 1 + n % 8}), true); break;
      case 17: Send(host, Words({17, n % 4, n % 101}), true); break;
      case 18: Send(host, Words({18, n % 2}), true); break;
      default: Send(host, Words({static_cast<uint32_t>(kind), n}), true); break;
    }
  }

  static constexpr uint32_t kSetUpArmyPackets = 50;
  static constexpr uint16_t kCreateSize = 108;

  std::string status_;
  bool setUpFlood_, hostOnly_, usurp_, setUpArmy_;
  uint32_t armySent_ = 0;
  std::vector<uint8_t> hostList_;  // the host's latest player list
  bool usurped_ = false, frozen_ = false, nackSent_ = false, nackDone_ = false;
  uint32_t chatSent_ = 0;
  Clock::time_point usurpAt_{}, freezeAt_{}, nackAt_{};
  std::map<uint32_t, uint32_t> frozenSeen_, namedTop_;
  std::map<std::pair<uint32_t, uint32_t>, int> resent_;  // (sender, seq): times it came again
  plat::NetEndpoint* endpoint_ = nullptr;
  std::map<uint32_t, uint32_t> seen_;  // players heard from, and the highest flow packet of each
  uint32_t host_ = 0, seq_ = 1, floodCount_ = 0, ticks_ = 0;
  int kindSent_ = 0;
  bool lost_ = false, started_ = false, playing_ = false;
};

TEST(NetFaults, Process) {
  const char* role = std::getenv(kRoleVariable);
  if (!role) GTEST_SKIP() << "run by the several-process tests";
  const std::string root = std::getenv(kRootVariable);
  if (const char* divisor = std::getenv(kClockDivisorVariable))
    plat::SetNetWaitDivisor(static_cast<uint32_t>(std::atoi(divisor)));
  if (std::strcmp(role, "raider") == 0) {
    Raider(root).Run(static_cast<uint16_t>(std::atoi(std::getenv(kPortVariable))));
  } else if (std::strcmp(role, "host") == 0) {
    HostRole(root);
  } else {
    ClientRole(root, role);
  }
}

// Starts and watches the processes of one test; whatever happens, none
// outlives it.
class Processes {
 public:
  Processes() : port_(std::to_string(40000 + (getpid() % 4000) * 4)) {}
  ~Processes() {
    for (auto& [name, pid] : pids_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // A game process with its own demo installation, or the raider.
  std::string Start(const std::string& name, const std::string& role, const std::map<std::string, std::string>& env) {
    std::string root = testkit::MakeTempDir("netfaults" + name);
    if (role != "raider") {
      EXPECT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root + " >/dev/null").c_str()), 0);
      EXPECT_TRUE(testkit::WriteFileText(root + "/game.cfg", LobbyFile()));
    }
    roots_[name] = root;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv(kRoleVariable, role.c_str(), 1);
      setenv(kRootVariable, root.c_str(), 1);
      setenv(kPortVariable, port_.c_str(), 1);
      const std::string lobby = std::string("host=") + (role == "host" ? "1" : "0") + ";player=" + name +
                                ";session=Faults;port=" + port_;
      setenv(plat::kLobbyVariable, lobby.c_str(), 1);
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      if (env.count(kTraceVariable)) std::freopen((root + "/trace").c_str(), "w", stderr);
      execl("/proc/self/exe", "test_e2e", "--gtest_filter=NetFaults.Process", static_cast<char*>(nullptr));
      _exit(127);
    }
    pids_[name] = pid;
    return root;
  }

  Status StatusOf(const std::string& name) { return ReadStatus(roots_[name] + "/status"); }
  // Every process's status, for a failure's message.
  std::string Describe() {
    std::string out;
    for (const auto& [name, root] : roots_) out += "\n" + name + ": " + e2e::ReadText(root + "/status");
    return out;
  }
  std::string Root(const std::string& name) { return roots_[name]; }

  // Waits until the condition holds; false when time ran out first.
  static bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = kPatience) {
    for (auto until = Clock::now() + limit; Clock::now() < until;) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
  }

  // Waits for the process to end: its exit status, or -1 when it did not.
  int Wait(const std::string& name, std::chrono::seconds limit = kPatience) {
    int status = 0;
    const pid_t pid = pids_[name];
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) return -1;
    pids_.erase(name);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void Kill(const std::string& name) {
    kill(pids_[name], SIGKILL);
    Wait(name);
  }
  void Signal(const std::string& name, int signal) { kill(pids_[name], signal); }

 private:
  std::string port_;
  std::map<std::string, pid_t> pids_;
  std::map<std::string, std::string> roots_;
};

// A client floods the running game with every kind of message; the host
// keeps running its frames and the honest client keeps playing. Then the
// host is killed: the client ends the game with the results and writes
// them to its log.
TEST(NetFaults, FloodedHostKeepsPlayingAndItsDeathEndsTheGameForTheClient) {
  // The client gives up on the host after 60 s / 5.
  const std::map<std::string, std::string> waits = {{kClockDivisorVariable, "5"}};
  Processes p;
  p.Start("Hostess", "host", {{kPlayersVariable, "3"}, {kClockDivisorVariable, "5"}});
  p.Start("Guest", "client", waits);
  p.Start("Raider", "raider", waits);
  ASSERT_TRUE(Processes::WaitFor([&] { return p.StatusOf("Raider").flooded > 0; })) << "the flood was sent"
                                                                                      << p.Describe();
  const Status hostAfterFlood = p.StatusOf("Hostess"), clientAfterFlood = p.StatusOf("Guest");
  ASSERT_TRUE(Processes::WaitFor([&] {
    return p.StatusOf("Hostess").played >= hostAfterFlood.played + 60 &&
           p.StatusOf("Guest").played >= clientAfterFlood.played + 60;
  })) << "both play on after the flood" << p.Describe();
  const Status host = p.StatusOf("Hostess");
  EXPECT_EQ(host.state, 44);
  EXPECT_LT(host.maxGapMs, 3000) << "the host kept running frames";
  EXPECT_LT(p.StatusOf("Guest").maxGapMs, 3000) << "the client kept playing";

  p.Kill("Hostess");
  EXPECT_EQ(p.Wait("Guest"), 0) << "the client ends on its own";
  const Status client = p.StatusOf("Guest");
  EXPECT_EQ(client.sawResults, 1);
  const std::string log = e2e::ReadText(p.Root("Guest") + "/save/mplog.txt");
  EXPECT_NE(log.find("Guest"), std::string::npos) << log;
  EXPECT_NE(log.find("Hostess"), std::string::npos) << log;
}

// A client dies, or hangs, while the level loads: the host removes him (45
// s after his machine stopped answering; five minutes into a load that never
// ends), and the game starts for the others. The one who goes joined first,
// so that the guest's record moves down past his where a slot is given up.
TEST(NetFaults, ClientGoneWhileLoadingIsRemovedAndTheOthersPlay) {
  for (const char* how : {"killed", "hung"}) {
    SCOPED_TRACE(how);
    Processes p;
    p.Start("Hostess", "host", {{kPlayersVariable, "3"}, {kPlayVariable, "100"}, {kClockDivisorVariable, "10"}});
    p.Start("Doomed", how, kShortWaits);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    p.Start("Guest", "client", kShortWaits);
    EXPECT_EQ(p.Wait("Hostess"), 0) << p.Describe();
    const Status host = p.StatusOf("Hostess");
    EXPECT_GE(host.played, 100) << "the host played" << p.Describe();
    EXPECT_EQ(host.live, 2) << "without the one who went";
    EXPECT_EQ(p.Wait("Guest"), 0) << p.Describe();
    EXPECT_GE(p.StatusOf("Guest").played, 50) << "the guest played";
  }
}

// Starts a game of three and waits until each has played a while.
void StartThree(Processes& p, const std::map<std::string, std::string>& env, const char* third = "client") {
  std::map<std::string, std::string> hostEnv = env;
  hostEnv[kPlayersVariable] = "3";
  p.Start("Hostess", "host", hostEnv);
  p.Start("Guest", "client", env);
  p.Start("Stalled", third, env);
  ASSERT_TRUE(Processes::WaitFor([&] {
    return p.StatusOf("Hostess").played >= 30 && p.StatusOf("Guest").played >= 30 && p.StatusOf("Stalled").played >= 30;
  })) << "the three play" << p.Describe();
}

// A machine stopped for 15 s (a hitch on a loaded machine) holds the game
// for everyone with its silence, and everybody plays on once it answers
// again: nobody has been given up on, nobody told the game ended.
TEST(NetFaults, AFifteenSecondStallResumesTheGameForEveryone) {
  Processes p;
  StartThree(p, {});
  p.Signal("Stalled", SIGSTOP);
  std::this_thread::sleep_for(std::chrono::seconds(15));
  p.Signal("Stalled", SIGCONT);
  const Status host = p.StatusOf("Hostess"), guest = p.StatusOf("Guest"), stalled = p.StatusOf("Stalled");
  ASSERT_TRUE(Processes::WaitFor([&] {
    return p.StatusOf("Hostess").played >= host.played + 60 && p.StatusOf("Guest").played >= guest.played + 60 &&
           p.StatusOf("Stalled").played >= stalled.played + 60;
  })) << "the three play on" << p.Describe();
  for (const char* name : {"Hostess", "Guest", "Stalled"}) {
    const Status s = p.StatusOf(name);
    EXPECT_EQ(s.live, 3) << name << p.Describe();
    EXPECT_EQ(s.sawResults, 0) << name << p.Describe();
    EXPECT_EQ(s.state, 44) << name << p.Describe();
  }
}

// A load that takes longer than the others wait for a silent player is
// waited for: the loader's machine answers all the while.
TEST(NetFaults, ALoadLongerThanTheLimitIsWaitedFor) {
  std::map<std::string, std::string> env = kShortWaits;
  env[kLoadMsVariable] = "9000";  // twice the host's 45 s / 10
  Processes p;
  StartThree(p, env, "slowload");
  for (const char* name : {"Hostess", "Guest", "Stalled"}) EXPECT_EQ(p.StatusOf(name).live, 3) << name << p.Describe();
}

// A process stopped for good is given up on at the game's time, 45 s (here
// divided by 15) after it last answered, not sooner (its machine's last
// answer may come up to half a second before it stops), nor as late as the
// connection would end, and the others play on without it.
TEST(NetFaults, AStoppedProcessIsRemovedAtTheGamesTime) {
  Processes p;
  StartThree(p, {{kClockDivisorVariable, "15"}});
  p.Signal("Stalled", SIGSTOP);
  const auto stopped = Clock::now();
  ASSERT_TRUE(Processes::WaitFor([&] { return p.StatusOf("Hostess").live == 2; }, std::chrono::seconds(60)))
      << p.Describe();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped).count();
  EXPECT_GE(ms, 3000 - 600);
  EXPECT_LT(ms, 4800);
  const Status host = p.StatusOf("Hostess"), guest = p.StatusOf("Guest");
  ASSERT_TRUE(Processes::WaitFor([&] {
    return p.StatusOf("Hostess").played >= host.played + 60 && p.StatusOf("Guest").played >= guest.played + 60;
  })) << "the others play on" << p.Describe();
  EXPECT_EQ(p.StatusOf("Guest").live, 2);
  EXPECT_EQ(p.StatusOf("Guest").sawResults, 0);
}

// A lobby client stopped until the host drops him learns it once he runs
// again, before his game ends.
TEST(NetFaults, ADroppedClientIsToldWhyHisGameEnds) {
  // The host drops him after 45 s / 5; he gives up on the host 60 s / 5
  // after he last heard it.
  const std::map<std::string, std::string> waits = {{kClockDivisorVariable, "5"}};
  Processes p;
  p.Start("Hostess", "host", {{kPlayersVariable, "2"}, {kClockDivisorVariable, "5"}});
  p.Start("Stalled", "client", waits);
  ASSERT_TRUE(Processes::WaitFor([&] {
    return p.StatusOf("Hostess").played >= 30 && p.StatusOf("Stalled").played >= 30;
  })) << "the two play" << p.Describe();
  p.Signal("Stalled", SIGSTOP);
  const bool dropped =
      Processes::WaitFor([&] { return p.StatusOf("Hostess").live == 1; }, std::chrono::seconds(60));
  p.Signal("Stalled", SIGCONT);
  ASSERT_TRUE(dropped) << p.Describe();
  EXPECT_EQ(p.Wait("Stalled", std::chrono::seconds(60)), 0) << p.Describe();
  EXPECT_EQ(p.StatusOf("Stalled").told, 1) << "told why" << p.Describe();
}

// A minimal client says everything to the host only, so the other client
// never hears his flow, and asks the host again and again for packets, as a
// player who lags does. The other client finds him silent and waits for him
// only while the host might: the host's stream runs on, so it stops waiting
// well before a silent player would be given up. All the while it says that
// it is there, and each of the host's sends counts only against its
// addressee, so the host never takes the waiting client for silent: the host
// plays on without a pause, nobody is thrown out.
TEST(NetFaults, APlayerSilentToTheOtherClientHoldsNobodyForEver) {
  // Given up on after 45 s / 2.
  std::map<std::string, std::string> env = {{kClockDivisorVariable, "2"}};
  Processes p;
  env[kPlayersVariable] = "3";
  p.Start("Hostess", "host", env);
  env.erase(kPlayersVariable);
  p.Start("Guest", "client", env);
  env[kHostOnlyVariable] = "1";
  p.Start("Raider", "raider", env);
  ASSERT_TRUE(Processes::WaitFor([&] {
    const Status guest = p.StatusOf("Guest");
    return guest.silenced && guest.playedAfterSilence >= 100 && p.StatusOf("Hostess").played >= 100;
  }, std::chrono::seconds(60))) << "the guest found the raider silent and plays on" << p.Describe();
  const Status host = p.StatusOf("Hostess"), guest = p.StatusOf("Guest");
  EXPECT_LT(guest.longestPauseMs, 12000) << "held well short of the 22.5 s a silent player is given up after"
                                         << p.Describe();
  EXPECT_LT(host.pausedMs, 1000) << "the host never waited for the guest" << p.Describe();
  for (const char* name : {"Hostess", "Guest"}) {
    EXPECT_EQ(p.StatusOf(name).live, 3) << name << p.Describe();
    EXPECT_EQ(p.StatusOf(name).sawResults, 0) << name << p.Describe();
  }
}

}  // namespace

namespace {

// A client poses as the host on the set-up screen, saying to everybody a
// player list, a start and an end of set-up that name it host, then junk
// and a chat flood: the other client keeps its host, hears none of it but
// a few chat lines, and plays when the host starts. In the game the same
// client asks everybody at once for every packet again: only the host's
// stream is its to ask, and no packet comes twice.
TEST(NetFaults, NoClientPosesAsTheHostOrHasJunkPassedOn) {
  Processes p;
  std::map<std::string, std::string> env = kShortWaits;
  env[kPlayersVariable] = "3";
  env[kChooseLateVariable] = "1";
  p.Start("Hostess", "host", env);
  env.erase(kPlayersVariable);
  env.erase(kChooseLateVariable);
  env[kTraceVariable] = "1";
  p.Start("Guest", "client", env);
  env.erase(kTraceVariable);
  env[kUsurpVariable] = "1";
  p.Start("Raider", "raider", env);
  ASSERT_TRUE(Processes::WaitFor([&] {
    return p.StatusOf("Hostess").played >= 60 && p.StatusOf("Guest").played >= 60 &&
           p.StatusOf("Raider").resentByHost >= 0;
  })) << "the two play and the raider asked for everything" << p.Describe();
  const Status host = p.StatusOf("Hostess"), guest = p.StatusOf("Guest"), raider = p.StatusOf("Raider");
  EXPECT_EQ(guest.hostId, host.localId) << p.Describe();
  EXPECT_EQ(guest.live, 3) << p.Describe();
  EXPECT_EQ(host.live, 3) << p.Describe();
  EXPECT_GT(guest.chatFlood, 0) << "a player's chat is passed on";
  EXPECT_LE(guest.chatFlood, 30) << "a flood of chat is not";
  const std::string trace = e2e::ReadText(p.Root("Guest") + "/trace");
  for (const char* junk : {"Unknown message type", "Player list refused", "Message type"})
    EXPECT_EQ(trace.find(junk), std::string::npos) << junk;
  EXPECT_GT(raider.resentByHost, 0) << "the host answers for its own packets";
  EXPECT_GT(raider.owedByClient, 5) << "the other client had packets to send again";
  EXPECT_EQ(raider.resentByClient, 0) << "a NACK to everybody was passed on";
  EXPECT_EQ(raider.resentTwice, 0);
}

// A client sends army messages while everybody is still on the set-up
// screens, where there is no world for them: the creation of a trooper of
// each army and the end of the game. The host and the other client drop
// them with a trace line, stay on the set-up screen, and play once the
// host starts.
TEST(NetFaults, ArmyMessagesOnTheSetUpScreensAreDropped) {
  Processes p;
  std::map<std::string, std::string> env = kShortWaits;
  env[kTraceVariable] = "1";
  env[kPlayersVariable] = "3";
  p.Start("Hostess", "host", env);
  env.erase(kPlayersVariable);
  p.Start("Guest", "client", env);
  env.erase(kTraceVariable);
  env[kSetUpArmyVariable] = "1";
  p.Start("Raider", "raider", env);
  ASSERT_TRUE(Processes::WaitFor([&] {
    return p.StatusOf("Hostess").played >= 60 && p.StatusOf("Guest").played >= 60;
  })) << "the two play" << p.Describe();
  EXPECT_GT(p.StatusOf("Raider").flooded, 0) << p.Describe();
  const std::string trace = e2e::ReadText(p.Root("Hostess") + "/trace");
  EXPECT_NE(trace.find("dropped: no game world loaded"), std::string::npos);
  EXPECT_EQ(trace.find("Item cannot be inserted in world grid"), std::string::npos);
  EXPECT_EQ(p.StatusOf("Hostess").sawResults, 0) << "no end of the game before it began";
  EXPECT_EQ(p.StatusOf("Hostess").live, 3) << p.Describe();
}

// A client that joins while the host still chooses on its map screen is
// not told it lacks the rule or map it has: the host's list names none yet.
// Once the host chooses, the client's files are checked and found alike.
TEST(NetFaults, AClientJoiningBeforeTheHostChoseIsNotToldItLacksTheMap) {
  Processes p;
  std::map<std::string, std::string> env = kShortWaits;
  env[kPlayersVariable] = "2";
  env[kChooseLateVariable] = "1";
  p.Start("Hostess", "host", env);
  env.erase(kPlayersVariable);
  env.erase(kChooseLateVariable);
  p.Start("Guest", "client", env);
  ASSERT_TRUE(Processes::WaitFor([&] { return p.StatusOf("Hostess").played >= 30 && p.StatusOf("Guest").played >= 30; }))
      << "the two play" << p.Describe();
  EXPECT_EQ(p.StatusOf("Guest").toldUnknown, 0) << p.Describe();
}

}  // namespace
