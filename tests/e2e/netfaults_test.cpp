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
#include "shell/endian.h"
#include "shell/gameinfo.h"
#include "shell/winmain.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"
#include "tests/e2e/harness.h"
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
// How long a slow loader's load takes, in ms.
constexpr char kLoadMsVariable[] = "SKYVANE_NETFAULTS_LOAD_MS";
// The players' waits for one another, shortened by this divisor (the game
// reads it for tests only): 45 s become 4.5 s.
constexpr char kClockDivisorVariable[] = "SKYVANE_TEST_NET_CLOCK_DIVISOR";
const std::map<std::string, std::string> kShortWaits = {{kClockDivisorVariable, "10"}};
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
};

void WriteStatus(const std::string& path, const Status& s) {
  {
    std::ofstream(path + ".tmp") << s.played << " " << s.maxGapMs << " " << s.sawResults << " " << s.live << " "
                                 << s.state << " " << s.flooded << "\n";
  }
  std::rename((path + ".tmp").c_str(), path.c_str());
}

Status ReadStatus(const std::string& path) {
  Status s;
  std::istringstream(e2e::ReadText(path)) >> s.played >> s.maxGapMs >> s.sawResults >> s.live >> s.state >> s.flooded;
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
  int passes = 0, afterResults = 0;
  SetIdlePassHook([&] {
    const auto now = Clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
    last = now;
    plat::TestClockAdvance(static_cast<uint32_t>(ms < 1 ? 1 : ms));
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    const bool running = GameInfo.GameMode == kModeGame && GameInfo.MenuState == 44;
    if (running && out.played > 0) out.maxGapMs = std::max(out.maxGapMs, static_cast<int>(ms));
    if (running && GameInfo.PauseFlags == 0 && !GameInfo.ScreenRebuild) ++out.played;
    if (GameInfo.MenuState == 13) out.sawResults = 1;
    out.live = LivePlayers();
    out.state = GameInfo.MenuState;
    act(out);
    if (++passes % 10 == 0) WriteStatus(status, out);
    if ((out.sawResults && ++afterResults == 20) || now - start > kPatience) plat::PostAppMessage(WM_CLOSE);
  });
  WinMain("-nointro -mpconfig:game.cfg");
  SetIdlePassHook(nullptr);
  WriteStatus(status, out);
  unsetenv("XDG_RUNTIME_DIR");
}

void HostRole(const std::string& root) {
  const int players = std::atoi(std::getenv(kPlayersVariable));
  const char* play = std::getenv(kPlayVariable);
  const int playFrames = play ? std::atoi(play) : 0;
  e2e::Presser press;
  enum { kMapScreen, kRoom, kStarted } stage = kMapScreen;
  PlayGame(root, root + "/status", [&](Status& s) {
    if (GameInfo.GameMode == kModeMenus && CurrentScreen && !GameInfo.ScreenRebuild && !GameInfo.MenuTransition) {
      if (stage == kMapScreen && GameInfo.MenuState == 10 && press.Press(600, 190)) stage = kRoom;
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
      : status_(root + "/status"), setUpFlood_(std::getenv(kSetUpFloodVariable)), hostOnly_(std::getenv(kHostOnlyVariable)) {}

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
      if (now - lastTick >= std::chrono::milliseconds(100)) {
        lastTick = now;
        Tick();
      }
      // In a running game, or on the set-up screens when asked to.
      if (!hostOnly_ && (playing_ || (setUpFlood_ && seen_.size())) && floodFrom == Clock::time_point{})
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

  void Receive() {
    uint8_t buffer[plat::kNetMaxMessage];
    uint32_t from = 0, to = 0, size = sizeof buffer;
    while (endpoint_->Receive(&from, &to, buffer, &size)) {
      const uint32_t type = size >= 4 ? ReadLe32(buffer) : 0;
      if (from == 0) {
        lost_ |= type == 0x31;
      } else {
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

  // Ten times a second: what a real player would say.
  void Tick() {
    const uint32_t all = hostOnly_ ? host_ : 0;
    if (hostOnly_ && !host_) return;
    if (!started_) Send(all, Words({18, 1}), true);  // ready to load
    // Ready, once a second: the others take it whenever their load is done.
    if (started_ && ++ticks_ % 10 == 1) Send(all, Words({7, 1}), true);
    if (!playing_) return;
    for (const auto& [id, seen] : seen_)
      if (!hostOnly_ || id == host_) Send(id, Words({11, seq_, seen}), false);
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

  std::string status_;
  bool setUpFlood_, hostOnly_;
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

// A minimal client says everything to the host only, so the other client
// never hears his flow: that client stops waiting for him once the host
// would have given up on a silent player, says all along that it is there,
// and the game starts and runs for all; nobody holds the others for ever
// and nobody is thrown out.
TEST(NetFaults, APlayerSilentToTheOtherClientHoldsNobodyForEver) {
  std::map<std::string, std::string> env = kShortWaits;
  Processes p;
  env[kPlayersVariable] = "3";
  p.Start("Hostess", "host", env);
  env.erase(kPlayersVariable);
  p.Start("Guest", "client", env);
  env[kHostOnlyVariable] = "1";
  p.Start("Raider", "raider", env);
  ASSERT_TRUE(Processes::WaitFor([&] {
    return p.StatusOf("Hostess").played >= 60 && p.StatusOf("Guest").played >= 60;
  })) << "the two play" << p.Describe();
  for (const char* name : {"Hostess", "Guest"}) {
    EXPECT_EQ(p.StatusOf(name).live, 3) << name << p.Describe();
    EXPECT_EQ(p.StatusOf(name).sawResults, 0) << name << p.Describe();
  }
}

}  // namespace
