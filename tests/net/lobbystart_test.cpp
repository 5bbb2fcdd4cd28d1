// Two game processes on this machine started by a lobby: each reads the
// lobby's connection settings and its own lobby file; the host's options
// reach the client, the client checks its files against the host's
// checksums, the host starts the game and its events reach the client over
// ENet.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "missions/event.h"
#include "missions/missionlist.h"
#include "net/comm.h"
#include "net/gamemsg.h"
#include "net/lobby.h"
#include "net/mpoptions.h"
#include "net/netglobal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/lobby.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/netsession.h"
#include "shell/army.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/winmain.h"
#include "testkit/datadir.h"
#include "testkit/harness.h"
#include "testkit/maps.h"
#include "testkit/resets.h"

namespace {

// Carries the data directory to the client process and also marks it as one: ClientSide skips
// itself when the variable is not set.
constexpr char kRootVariable[] = "SKYVANE_LOBBY_TEST_ROOT";
// How many events the host sends and the client must hear.
constexpr int kEvents = 60;

int gHeard = 0;
// Counts an event only when its subject is the next number. After 3 only 4 raises the count; a
// repeat or a later number leaves it alone, and a lost event stops it for good. A final count of
// 60 therefore means that 1 to 60 all arrived in order.
void Heard(int32_t, int32_t subject, uint32_t, int32_t, int32_t, uint32_t, int32_t, void*) {
  if (subject == gHeard + 1) ++gHeard;
}

// One turn of the network loop. The test clock moves 50 ms while the thread really sleeps 2 ms,
// which lets the other process run. A loop of 2000 frames thus covers 100 s of game time but takes
// only some 4 s or more of real time.
void Frame() {
  plat::TestClockAdvance(50);
  ProcessIncomingMsgs();
  ArmyMessageFlush(0);
  ProcessResendQueue();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Both players get the same plastic and team 1, so that a team other than the slot's own number
// shows the file was applied for player 0. Colours are given but not marked as defined.
std::string LobbyFile(int goal, int plastic) {
  return "rule ctf\nmap arena\ngoal " + std::to_string(goal) +
         "\ngoaltime 20\noptions1 4294967257\noptions2 4294967295\noptions3 4294967295\nunitrespawn 15\n"
         "poweruprespawn 60\nteamsdefined 1\ncolorsdefined 0\nplayer 0\nplastic " +
         std::to_string(plastic) + "\nteam 1\ncolor 0\nplayer 1\nplastic " + std::to_string(plastic) +
         "\nteam 1\ncolor 1\n";
}

// Both machines' data: one multiplayer map and the files the checksums read.
void WriteMachine(const testkit::ScratchDataDir& root) {
  root.PutText("mpmaps.txt",
               "map arena the_arena arena tiles 0 none none none none none none 0 none none none\n"
               "rulemap capture_the_flag ctf the_arena ctf\n");
  for (const char* name : {"game", "object", "troop", "vehicle", "weapon", "copter"})
    root.PutText(std::string("aai/") + name + ".aai", std::string("definitions of ") + name);
  root.PutText("data/scripts/mpcommon.txt", "common rules\n");
  testkit::MapLayout map;
  // 4 by 4 squares need the 16 tiles assigned below.
  map.width = map.height = 4;
  map.tiles.assign(16, 1);
  map.checksum = true;
  map.checksumValue = 0xC0FFEE;
  root.Put("data/arena/map/arena.amm", testkit::WriteMapFile(map));
  root.PutText("data/arena/map/object.aai", "map objects");
  // The two files differ on purpose: goal 40 and plastic 2500 for the host, 10 and 100 for the
  // client. The values a machine holds tell whose options were applied last.
  root.PutText("host.cfg", LobbyFile(40, 2500));
  root.PutText("client.cfg", LobbyFile(10, 100));
}

// Gives the process the state of a freshly started game. GameInfo is replaced before EventSystemOn
// is set, because the assignment resets that field too, and the lobby file is named before
// IsLobbyStart gets to apply it.
void StartMachine(const std::string& root, const char* lobbyFile) {
  testkit::ResetGame();
  GameInfo = GameInfoRecord{};
  GameInfo.EventSystemOn = 1;
  plat::TestClockSet(100000);
  CommReset();
  EventBusReset();
  plat::MessagesReset();
  plat::SetCurrentDir(root);
  InitBasePath();
  std::snprintf(MpConfigFileName, sizeof MpConfigFileName, "%s", lobbyFile);
  ResetMpOptions();
}

// The client half of the two-process test, run in a child process that the host test starts. It
// joins, waits for the start message, sets up a level and then counts the host's events.
TEST(LobbyStart, ClientSide) {
  const char* root = std::getenv(kRootVariable);
  if (!root) GTEST_SKIP() << "run by the two-process test";
  StartMachine(root, "client.cfg");
  // Registered before joining, so that a listener is in place however early the first event comes.
  EventAddListener(kEventControl, -1, 0, Heard, nullptr, 0, 0);
  ASSERT_EQ(IsLobbyStart(), 1);
  EXPECT_EQ(GameInfo.NetworkMode, 2);
  EXPECT_EQ(gpComm->lobbyLaunch, 1);
  ASSERT_EQ(gpComm->numPlayers, 2);
  EXPECT_STREQ(gpComm->players[0].name, "Hostess");
  EXPECT_EQ(LocalArmy, 1);
  EXPECT_EQ(MpOptions.plastic[1], 100) << "its own lobby file first";
  // Waits for the host's start message, but gives up after 2000 frames so that a silent host fails
  // the test and does not hang it.
  for (int i = 0; i < 2000 && !GameInfo.NetStartLoad; ++i) Frame();
  ASSERT_EQ(GameInfo.NetStartLoad, 1) << "the host started the game";
  EXPECT_EQ(GameInfo.ModeChangeRequested, 1);
  EXPECT_EQ(MpOptions.goalScore, 40) << "the host's options";
  // Was 100 from the client's own file a moment ago; 2500 shows that the host's options replaced
  // it.
  EXPECT_EQ(MpOptions.plastic[1], 2500);
  EXPECT_STREQ(GameInfo.MissionTitle, "The Arena");
  EXPECT_EQ(gpComm->players[1].mapChecked, 1) << "the same files as the host";
  // The level is loaded and running: what arrived during the load is let in.
  ASSERT_TRUE(MapCreateBlank(32, 32));
  CreateArmyForces();
  GameInfo.MenuState = 44;
  GameInfo.NetStartLoad = 0;
  // Comes after the map and the armies exist, since the messages let in here act on a running
  // level.
  ReleaseHeldArmyMsgs();
  // At most 2400 frames, 40 for each event, which leaves time for lost packets to be sent again.
  for (int i = 0; i < 40 * kEvents && gHeard < kEvents; ++i) Frame();
  EXPECT_EQ(gHeard, kEvents);
  // Another second of game time in which the client still answers the host before everything is
  // reset.
  for (int i = 0; i < 20; ++i) Frame();
  CommReset();
  EventBusReset();
  MapReset();
  FreeArmyForces();
}

TEST(LobbyStart, TwoProcessesStartANetworkGameFromLobbyFiles) {
  testkit::ScratchDataDir root;
  WriteMachine(root);
  // Derives the port from the process id so that test runs side by side seldom collide. Ports lie
  // between 40000 and 55996 in steps of four: process 4321 gives 321 * 4 = 1284, so port 41284.
  const std::string port = std::to_string(40000 + (getpid() % 4000) * 4);
  const std::string session = "session=Arena Night;port=" + port;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child replaces itself with the same test program, filtered to ClientSide, and so starts
  // with fresh globals. _exit is reached only if execl fails; 127 then makes the status check
  // below fail, and the child never goes on to run the parent's half of the test.
  if (child == 0) {
    setenv(kRootVariable, root.Path().c_str(), 1);
    setenv(plat::kLobbyVariable, ("host=0;player=Guest;" + session).c_str(), 1);
    execl("/proc/self/exe", "test_net", "--gtest_filter=LobbyStart.ClientSide", static_cast<char*>(nullptr));
    _exit(127);
  }
  StartMachine(root.Path(), "host.cfg");
  EventAddListener(kEventControl, -1, 0, Heard, nullptr, 0, 0);  // events go out only when someone listens
  // Set only for the one call and removed right after it, so that later tests in this process do
  // not take themselves for lobby starts.
  setenv(plat::kLobbyVariable, ("host=1;player=Hostess;" + session).c_str(), 1);
  const int started = IsLobbyStart();
  unsetenv(plat::kLobbyVariable);
  ASSERT_EQ(started, 1);
  EXPECT_EQ(GameInfo.NetworkMode, 1);
  EXPECT_EQ(gpComm->lobbyLaunch, 1);
  EXPECT_EQ(MpOptions.goalScore, 40);
  EXPECT_EQ(MpOptions.plastic[0], 2500);
  EXPECT_EQ(gpComm->players[1].team, 1) << "teams from the file";
  // The host's map choice, as the map screen makes it.
  SetCurrentMission(FindMissionByTitle("The Arena"));
  std::snprintf(GameInfo.MpRuleName, sizeof GameInfo.MpRuleName, "Capture The Flag");

  // The child has to start up and connect first, so this wait is the longer one: 3000 frames, at
  // least 6 s of real time.
  for (int i = 0; i < 3000 && gpComm->numPlayers < 2; ++i) Frame();
  ASSERT_EQ(gpComm->numPlayers, 2);
  EXPECT_STREQ(gpComm->players[1].name, "Guest");
  // The game is started only once the client has reported on its files; the start message below
  // relies on that order.
  for (int i = 0; i < 2000 && !gpComm->players[1].mapChecked; ++i) Frame();
  EXPECT_EQ(gpComm->players[1].mapChecked, 1) << "the client answered that its files match";
  SendGameStartMsg();
  SendGamePause(0, 1);  // loaded: the level load ends the loading pause
  GameInfo.MenuState = 44;
  // Numbering starts at 1 because the listener's count starts at 0 and waits for the next number.
  for (int frame = 1; frame <= kEvents; ++frame) {
    EventMessageSend(kEventControl, frame, 0, 0, 0, 0, 0, 0, 0);
    Frame();
  }
  // Moves the clock on and flushes once more, so that the last events do not wait in a batch.
  plat::TestClockAdvance(200);
  ArmyMessageFlush(0);
  int status = 0;
  bool exited = false;
  // Polls with WNOHANG and keeps running frames, because the client may still need packets sent
  // again. A blocking wait would stop the host's side of the connection.
  for (int i = 0; i < 6000 && !exited; ++i) {
    Frame();
    exited = waitpid(child, &status, WNOHANG) == child;
  }
  // A client that hangs is killed and reaped before the assertion can leave the test, so no
  // process outlives it.
  if (!exited) kill(child, SIGKILL), waitpid(child, &status, 0);
  ASSERT_TRUE(exited);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CommReset();
  EventBusReset();
}

// A lobby that sends a player to a game which cannot take him, full or
// already started, has him told why at once (not after waiting for the
// session to open); the game then starts as an ordinary one.
TEST(LobbyStart, AJoinTheSessionCannotTakeSaysWhyAtOnce) {
  // The limit and flags of a session, and the exact message they must lead to. A limit of 1 is
  // already used up by the host's own player.
  struct Case {
    const char* what;
    int maxPlayers;
    uint32_t flags;
    const char* text;
  } cases[] = {
      {"full", 1, 0, "The network game \"Room\" is full."},
      {"started", 4, plat::kNetSessionJoinDisabled, "The network game \"Room\" has already started."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ResetGame();
    CommReset();
    plat::MsgBoxReset();
    // The session lives in this same process over the loopback provider, so the refusal needs
    // neither a second process nor a real network.
    auto host = plat::NetConnect("Loopback");
    plat::NetSessionDesc d;
    d.name = "Room";
    d.maxPlayers = c.maxPlayers;
    d.flags = c.flags;
    ASSERT_TRUE(host->CreateSession(d));
    ASSERT_NE(host->CreatePlayer("Hostess"), nullptr);
    setenv(plat::kLobbyVariable, "host=0;player=Fifth;session=Room;provider=Loopback", 1);
    // Real time, not the test clock: the point is that the player is not kept waiting.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IsLobbyStart(), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    unsetenv(plat::kLobbyVariable);
    EXPECT_LT(took, std::chrono::seconds(2)) << "not waited for";
    ASSERT_EQ(plat::RecordedBoxes().size(), 1u);
    EXPECT_EQ(plat::RecordedBoxes()[0].text, c.text);
    // The refused join leaves neither the launch flag nor a connection behind, so the game can go
    // on as an ordinary start.
    EXPECT_EQ(gpComm->lobbyLaunch, 0);
    EXPECT_EQ(gpComm->connection, nullptr);
    host->Close();
  }
  CommReset();
}

TEST(LobbyStart, SettingsAreCheckedAndAnOrdinaryStartIsNoLobbyStart) {
  testkit::ResetGame();
  CommReset();
  unsetenv(plat::kLobbyVariable);
  EXPECT_EQ(IsLobbyStart(), 0);
  // The look for lobby settings is marked as done even when there were none.
  EXPECT_EQ(gpComm->lobbyStartChecked, 1);
  LobbySettings s;
  EXPECT_TRUE(ParseLobbySettings("host=1;session=A b;player=Ann;port=30000", &s));
  EXPECT_TRUE(s.host);
  EXPECT_EQ(s.session, "A b");
  EXPECT_EQ(s.port, 30000);
  // In order: nothing at all, no player, a name of 64 characters, port 0, a port above 65535, a
  // host flag other than 0 or 1, a part without an equals sign, and an overlong session name.
  for (const std::string& bad : {std::string(""), std::string("host=1;session=x"), std::string("player=" + std::string(64, 'p')),
                                std::string("player=a;port=0"), std::string("player=a;port=99999"),
                                std::string("player=a;host=2"), std::string("player=a;junk"),
                                std::string("player=a;session=") + std::string(8200, 's')})
    EXPECT_FALSE(ParseLobbySettings(bad, &s)) << bad.substr(0, 40);
  setenv(plat::kLobbyVariable, "host=1;port=0", 1);
  EXPECT_EQ(IsLobbyStart(), 0) << "settings refused: an ordinary start";
  unsetenv(plat::kLobbyVariable);
  EXPECT_EQ(gpComm->lobbyLaunch, 0);
  CommReset();
}

}  // namespace
