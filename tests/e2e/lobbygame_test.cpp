// Two game processes on this machine launched by a lobby, each with its own
// demo installation and lobby file: the host takes the lobby's map on the
// map screen and starts once the client has said it is ready; both load the
// demo's multiplayer level over ENet, play it, and when the host's hero holds
// the hill long enough the game ends on both with the results, which each
// appends to its own mplog.txt.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "missions/variables.h"
#include "net/comm.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/lobby.h"
#include "platform/messages.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/level.h"
#include "shell/maths.h"
#include "shell/winmain.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"
#include "tests/e2e/harness.h"
#include "ui/uiscreen_vorn.h"
#include "units/orders.h"
#include "units/selection.h"
#include "world/item.h"

namespace {

constexpr char kRootVariable[] = "SKYVANE_LOBBYGAME_ROOT";
// Real time each process plays at most; every wait of the test is bounded by
// it.
constexpr auto kPatience = std::chrono::seconds(150);
using Clock = std::chrono::steady_clock;

using e2e::MakeDemoTree;

// The lobby's preset: the hill rule's script on the crossing, a goal of
// three points, no time limit, green and tan on teams of their own.
std::string LobbyFile(int goal = 3) {
  return "rule hill\nmap crossing\ngoal " + std::to_string(goal) + "\ngoaltime 0\noptions1 4294967257\noptions2 4294967295\n"
         "options3 4294967295\nunitrespawn 30\npoweruprespawn 10000\nteamsdefined 1\ncolorsdefined 1\n"
         "player 0\nplastic 1000\nteam 0\ncolor 0\nplayer 1\nplastic 1000\nteam 1\ncolor 1\n";
}

// What one process saw, written by the client for the host to check.
struct Outcome {
  int played = 0;         // running frames, unpaused
  int sawResults = 0;     // reached the result screen
  int remoteUnits = 0;    // units of the other machine's army seen
  int greenScore = 0;
};

// Sends a unit of this machine's army to a point. Nobody's hands are on the
// controls here: the hero, whom the player would lead, is let go first and
// takes the order as his squad does.
void MoveUnit(Item* unit, uint32_t point) {
  if (unit == GameInfo.ControlledUnit) SelectionClear();
  UnitOrderMoveTo(unit, point);
}


// Runs the game until it has shown the results for a while or time is up;
// `act` runs every pass. The fake clock follows real time, as two machines'
// clocks do.
Outcome Play(const std::string& root, const std::string& lobbyFile, const std::function<void()>& act) {
  testkit::ResetGame();
  CommReset();  // an earlier run in this process left the lobby probed
  plat::SetCurrentDir(root);
  const std::string runtime = testkit::MakeTempDir("lobbyrun");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  Outcome out;
  // Each machine's calendar says the time of day, as a machine's does.
  plat::TestClockSetCalendar(static_cast<uint32_t>(std::time(nullptr)));
  const auto start = Clock::now();
  auto last = start;
  int afterResults = 0;
  SetIdlePassHook([&] {
    const auto now = Clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
    last = now;
    plat::TestClockAdvance(static_cast<uint32_t>(ms < 1 ? 1 : ms));
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    act();
    if (GameInfo.GameMode == kModeGame && GameInfo.MenuState == 44 && GameInfo.PauseFlags == 0 &&
        !GameInfo.ScreenRebuild)
      ++out.played;
    if (GameInfo.GameMode == kModeGame && GameInfo.MenuState == 44) {
      const int other = gpComm->isHost ? 1 : 0;
      int units = 0;
      for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
        const Item* item = WorldItemIndex.entries[i].item;
        units += item->Type == kItemTypeTrooper && item->Army == other;
      }
      out.remoteUnits = std::max(out.remoteUnits, units);
    }
    if (GameInfo.GameMode == kModeGame && (GameInfo.MenuState == 44 || GameInfo.MenuState == 13)) {
      int32_t v = 0;
      GetVarValue(ScoreVariableIndex[0], &v);
      out.greenScore = v;
    }
    if (GameInfo.MenuState == 13) out.sawResults = 1;
    if ((out.sawResults && ++afterResults == 20) || now - start > kPatience) plat::PostAppMessage(WM_CLOSE);
  });
  EXPECT_EQ(WinMain(("-nointro -mpconfig:" + lobbyFile).c_str()), 0);
  SetIdlePassHook(nullptr);
  unsetenv("XDG_RUNTIME_DIR");
  // The lobby launch stays with the session object; the next test starts
  // as an ordinary launch.
  CommReset();
  testkit::ResetGame();
  return out;
}

TEST(LobbyGame, ClientSide) {
  const char* root = std::getenv(kRootVariable);
  if (!root) GTEST_SKIP() << "run by the two-process test";
  e2e::Presser ready;
  bool pressed = false;
  const Outcome out = Play(root, "client.cfg", [&] {
    // In the set-up room, once: the client's ready.
    if (!pressed && GameInfo.GameMode == kModeMenus && GameInfo.MenuState == 11 && CurrentScreen &&
        !GameInfo.ScreenRebuild)
      pressed = ready.Press(575, 205);
  });
  std::ofstream(std::string(root) + "/client.outcome")
      << out.played << " " << out.sawResults << " " << out.remoteUnits << " " << out.greenScore << "\n";
}

TEST(LobbyGame, TwoProcessesPlayADemoLevelFromLobbyFiles) {
  const std::string hostRoot = MakeDemoTree("lobbyhost"), clientRoot = MakeDemoTree("lobbyclient");
  ASSERT_TRUE(testkit::WriteFileText(hostRoot + "/host.cfg", LobbyFile()));
  ASSERT_TRUE(testkit::WriteFileText(clientRoot + "/client.cfg", LobbyFile()));
  const std::string port = std::to_string(36000 + (getpid() % 4000));
  const std::string session = "session=Hill Night;port=" + port;
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv(kRootVariable, clientRoot.c_str(), 1);
    setenv(plat::kLobbyVariable, ("host=0;player=Guest;" + session).c_str(), 1);
    execl("/proc/self/exe", "test_e2e", "--gtest_filter=LobbyGame.ClientSide", static_cast<char*>(nullptr));
    _exit(127);
  }
  setenv(plat::kLobbyVariable, ("host=1;player=Hostess;" + session).c_str(), 1);
  e2e::Presser press;
  enum { kMapScreen, kRoom, kStarted } stage = kMapScreen;
  bool sentHero = false;
  const Outcome host = Play(hostRoot, "host.cfg", [&] {
    if (GameInfo.GameMode == kModeMenus && CurrentScreen && !GameInfo.ScreenRebuild && !GameInfo.MenuTransition) {
      // The lobby leaves the host on the map screen: OK takes the map.
      if (stage == kMapScreen && GameInfo.MenuState == 10 && press.Press(600, 190)) stage = kRoom;
      // Start once the client is ready to load.
      if (stage == kRoom && GameInfo.MenuState == 11 && gpComm->players[1].armyReadyToLoad &&
          press.Press(575, 205))
        stage = kStarted;
    }
    // Playing: the host's hero makes for the hill in the middle.
    if (!sentHero && GameInfo.GameMode == kModeGame && GameInfo.MenuState == 44 && GameInfo.PauseFlags == 0) {
      if (Item* hero = ItemFromUid(GameInfo.HeroUid)) {
        MoveUnit(hero, PackPoint(768, 768));
        sentHero = true;
      }
    }
  });
  unsetenv(plat::kLobbyVariable);
  int status = 0;
  bool exited = false;
  for (auto until = Clock::now() + std::chrono::seconds(60); !exited && Clock::now() < until;) {
    exited = waitpid(child, &status, WNOHANG) == child;
    if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!exited) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(exited) << "the client ends on its own";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(stage, kStarted);
  EXPECT_TRUE(sentHero);
  EXPECT_GE(host.played, 200) << "the host played";
  EXPECT_EQ(host.remoteUnits, 4) << "the client's hero and squad reached the host";
  EXPECT_EQ(host.sawResults, 1) << "the goal ended the game";
  EXPECT_EQ(host.greenScore, 3);
  Outcome client;
  std::istringstream(e2e::ReadText(clientRoot + "/client.outcome")) >> client.played >> client.sawResults >>
      client.remoteUnits >> client.greenScore;
  EXPECT_GE(client.played, 200) << "the client played";
  EXPECT_EQ(client.remoteUnits, 4) << "the host's hero and squad reached the client";
  // Each machine counts the scores with its own run of the rule's script,
  // two seconds a tick from its own start: the end one machine reached may
  // come to the other just before its last tick.
  EXPECT_LE(std::abs(client.greenScore - host.greenScore), 1) << "the scores on the two machines went apart";
  EXPECT_EQ(client.sawResults, 1);
  // Each machine appended the game's results to its own log, both dated
  // and timed alike: the game's start and the host's time.
  std::vector<std::string> heads;
  for (const std::string& root : {hostRoot, clientRoot}) {
    const std::string log = e2e::ReadText(root + "/save/mplog.txt");
    EXPECT_NE(log.find("Hostess"), std::string::npos) << root << ":\n" << log;
    EXPECT_NE(log.find("Guest"), std::string::npos) << root;
    heads.push_back(log.substr(0, log.find("\n\n", 1)));
  }
  EXPECT_NE(heads[0].find("played for"), std::string::npos) << heads[0];
  EXPECT_EQ(heads[0], heads[1]);
}

}  // namespace

namespace {

// Both players lead their armies to the river banks facing each other, and
// each machine records, every tenth of a second of real time (one clock for
// both processes), where every trooper of the two armies stands and how
// healthy it is, and the shots of each army it saw.
constexpr auto kBattle = std::chrono::seconds(25);

struct Sample {
  long long ms;
  uint32_t uid;
  int army, x, y, health;
};

struct Battle {
  std::vector<Sample> samples;
  std::set<uint32_t> shots[2];  // projectiles seen, by army
};

long long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The act of one player in the battle: `start` runs every pass before the
// game (the set-up screens), the rest is the same on both machines.
std::function<void()> Fight(Battle* battle, std::function<void()> start) {
  struct State {
    bool ordered = false;
    Clock::time_point began{};
    long long lastSample = 0;
  };
  auto state = std::make_shared<State>();
  return [battle, start = std::move(start), state] {
    start();
    if (GameInfo.GameMode != kModeGame || GameInfo.MenuState != 44) return;
    const bool running = GameInfo.PauseFlags == 0 && !GameInfo.ScreenRebuild;
    if (!state->ordered && running) {
      // Green makes for the west bank, tan for the east one, in a line.
      const int x = LocalArmy == 0 ? 680 : 856;
      int k = 0;
      for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
        Item* item = WorldItemIndex.entries[i].item;
        if (item->Type == kItemTypeTrooper && item->Army == LocalArmy && !(item->Flags & kItemUndeployed))
          MoveUnit(item, PackPoint(static_cast<int16_t>(x), static_cast<int16_t>(360 + 40 * k++)));
      }
      state->ordered = k > 0;
      state->began = Clock::now();
    }
    if (!state->ordered) return;
    const long long now = SteadyMs();
    if (now - state->lastSample >= 100) {
      state->lastSample = now;
      for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
        const Item* item = WorldItemIndex.entries[i].item;
        if (item->Type == kItemTypeTrooper && item->Army <= 1 && !(item->Flags & kItemUndeployed))
          battle->samples.push_back({now, item->Uid, item->Army, item->X, item->Y, item->Health});
      }
    }
    for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
      const Item* item = WorldItemIndex.entries[i].item;
      if (item->Type == kItemTypeProjectile && item->Army <= 1) battle->shots[item->Army].insert(item->Uid);
    }
    if (Clock::now() - state->began > kBattle) plat::PostAppMessage(WM_CLOSE);
  };
}

void WriteBattle(const std::string& path, const Battle& b) {
  std::ofstream out(path);
  out << b.shots[0].size() << " " << b.shots[1].size() << "\n";
  for (const Sample& s : b.samples)
    out << s.ms << " " << s.uid << " " << s.army << " " << s.x << " " << s.y << " " << s.health << "\n";
}

Battle ReadBattle(const std::string& path) {
  Battle b;
  std::ifstream in(path);
  size_t shots[2] = {0, 0};
  in >> shots[0] >> shots[1];
  for (int a = 0; a < 2; ++a)
    for (size_t i = 0; i < shots[a]; ++i) b.shots[a].insert(static_cast<uint32_t>(i + 1));
  Sample s{};
  while (in >> s.ms >> s.uid >> s.army >> s.x >> s.y >> s.health) b.samples.push_back(s);
  return b;
}

// What `seer` showed of `army`, the army that `owner` runs: each copy stood
// where the unit itself stood shortly before (the state travels one way,
// batched every few frames), and was alive or dead as the unit was; the
// copies moved and fired, and the unit took the hits of the seer's army.
// A copy keeps its own statistics (its machine's difficulty), so its health
// is only compared for life and death, the one thing the messages carry.
void ExpectFollows(const Battle& seer, const Battle& owner, int army, const char* what) {
  SCOPED_TRACE(what);
  constexpr long long kBefore = 3000, kAfter = 500;  // ms
  constexpr int kNear = 48;                           // pixels
  std::map<uint32_t, std::vector<const Sample*>> own;
  long long ownFirst = 0, ownLast = 0;
  for (const Sample& s : owner.samples) {
    ownFirst = ownFirst ? std::min(ownFirst, s.ms) : s.ms;
    ownLast = std::max(ownLast, s.ms);
    if (s.army == army) own[s.uid].push_back(&s);
  }
  int compared = 0, astray = 0, wrongLife = 0, hurt = 0;
  std::ostringstream strays, lives;
  bool moved = false;
  std::map<uint32_t, const Sample*> first;
  for (const Sample& s : seer.samples) {
    if (s.army != army) continue;
    if (!first.count(s.uid)) first[s.uid] = &s;
    moved = moved || std::abs(s.x - first[s.uid]->x) + std::abs(s.y - first[s.uid]->y) > 100;
    // Only while the owner was recording all the window through.
    if (s.ms - kBefore < ownFirst || s.ms + kAfter > ownLast) continue;
    ++compared;
    bool near = false, seen = false, sameLife = false;
    for (const Sample* o : own[s.uid]) {
      if (o->ms < s.ms - kBefore || o->ms > s.ms + kAfter) continue;
      seen = true;
      near = near || (std::abs(o->x - s.x) <= kNear && std::abs(o->y - s.y) <= kNear);
      sameLife = sameLife || (o->health > 0) == (s.health > 0);
    }
    // A unit that died and left its owner's map may linger as a dead copy.
    if (!seen && s.health <= 0) continue;
    if (!near && astray++ < 3) strays << " unit " << s.uid << " at " << s.x << "," << s.y << " at " << s.ms << ";";
    if (!sameLife && wrongLife++ < 3) lives << " unit " << s.uid << " health " << s.health << " at " << s.ms << ";";
  }
  for (const auto& [uid, samples] : own) {
    int highest = 0, lowest = 1 << 30;
    for (const Sample* o : samples) highest = std::max(highest, o->health), lowest = std::min(lowest, o->health);
    hurt += lowest < highest;
  }
  EXPECT_EQ(first.size(), 4u) << "the hero and his squad";
  EXPECT_GE(compared, 200);
  // A copy may walk on where its unit was blocked; it is put back when the
  // unit next moves or does something else, so few samples find it astray.
  EXPECT_LE(astray * 10, compared) << strays.str();
  EXPECT_EQ(wrongLife, 0) << lives.str();
  EXPECT_TRUE(moved);
  EXPECT_GE(hurt, 1) << "the seer's shots told to the owner";
  EXPECT_GE(seer.shots[army].size(), 1u) << "the owner's shots replayed on the seer";
}

TEST(LobbyGame, BattleClientSide) {
  const char* root = std::getenv(kRootVariable);
  if (!root) GTEST_SKIP() << "run by the two-process test";
  e2e::Presser ready;
  bool pressed = false;
  Battle battle;
  Play(root, "client.cfg", Fight(&battle, [&] {
         if (!pressed && GameInfo.GameMode == kModeMenus && GameInfo.MenuState == 11 && CurrentScreen &&
             !GameInfo.ScreenRebuild)
           pressed = ready.Press(575, 205);
       }));
  WriteBattle(std::string(root) + "/client.battle", battle);
}

TEST(LobbyGame, EachMachineSeesTheOtherArmyMoveFireAndTakeDamage) {
  const std::string hostRoot = MakeDemoTree("battlehost"), clientRoot = MakeDemoTree("battleclient");
  // No goal: the game runs until each side has had its battle.
  ASSERT_TRUE(testkit::WriteFileText(hostRoot + "/host.cfg", LobbyFile(0)));
  ASSERT_TRUE(testkit::WriteFileText(clientRoot + "/client.cfg", LobbyFile(0)));
  const std::string port = std::to_string(40000 + (getpid() % 4000));
  const std::string session = "session=Ford;port=" + port;
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv(kRootVariable, clientRoot.c_str(), 1);
    setenv(plat::kLobbyVariable, ("host=0;player=Guest;" + session).c_str(), 1);
    execl("/proc/self/exe", "test_e2e", "--gtest_filter=LobbyGame.BattleClientSide", static_cast<char*>(nullptr));
    _exit(127);
  }
  setenv(plat::kLobbyVariable, ("host=1;player=Hostess;" + session).c_str(), 1);
  e2e::Presser press;
  int stage = 0;
  Battle host;
  Play(hostRoot, "host.cfg", Fight(&host, [&] {
         if (GameInfo.GameMode != kModeMenus || !CurrentScreen || GameInfo.ScreenRebuild || GameInfo.MenuTransition)
           return;
         if (stage == 0 && GameInfo.MenuState == 10 && press.Press(600, 190)) stage = 1;
         if (stage == 1 && GameInfo.MenuState == 11 && gpComm->players[1].armyReadyToLoad && press.Press(575, 205))
           stage = 2;
       }));
  unsetenv(plat::kLobbyVariable);
  int status = 0;
  bool exited = false;
  for (auto until = Clock::now() + std::chrono::seconds(60); !exited && Clock::now() < until;) {
    exited = waitpid(child, &status, WNOHANG) == child;
    if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!exited) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(exited) << "the client ends on its own";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(stage, 2);
  const Battle client = ReadBattle(clientRoot + "/client.battle");
  ExpectFollows(host, client, 1, "the client's army on the host");
  ExpectFollows(client, host, 0, "the host's army on the client");
}

}  // namespace
