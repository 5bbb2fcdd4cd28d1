#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "itemkind_fixture.h"
#include "net/comm.h"
#include "net/flow.h"
#include "net/netglobal.h"
#include "netgame_fixture.h"
#include "platform/clock.h"
#include "platform/enetsession.h"
#include "platform/messages.h"
#include "net/gamemsg.h"
#include "units/vehiclemsg.h"
#include "shell/winmain.h"
#include "shell/timer.h"

namespace {

// Game processes on this machine over ENet: this test hosts and starts the
// same program again as each joiner (the ClientSide test, which runs only
// when started so). Each builds the same world, raises its own army of every
// unit kind and plays a few hundred frames through the real flow layer; at
// the end each writes what it sees of every army, and the host compares.
constexpr int kFrames = 300;
constexpr char kPortVariable[] = "SKYVANE_ENET_WORLD_PORT";
constexpr char kDirVariable[] = "SKYVANE_ENET_WORLD_DIR";
constexpr char kRoleVariable[] = "SKYVANE_ENET_WORLD_ROLE";
// Real time a process waits at most for its peer at each meeting point; the
// machine may be busy with other work.
constexpr auto kPatience = std::chrono::seconds(90);

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Seen {
  uint32_t uid = 0, type = 0;
  int x = 0, y = 0, army = 0, sx = 0, sy = 0;
  bool alive = false;
};

std::vector<Seen> ReadSummary(const fs::path& path) {
  std::vector<Seen> all;
  std::ifstream in(path);
  Seen s;
  int alive = 0;
  while (in >> s.uid >> s.type >> s.army >> alive >> s.x >> s.y >> s.sx >> s.sy) {
    s.alive = alive != 0;
    all.push_back(s);
  }
  return all;
}

class EnetWorld : public ItemKindTest {
 protected:
  // The flow layer and the session object forget the session before it
  // closes, whatever ended the test.
  void TearDown() override {
    // Whatever failed, no joiner outlives the test.
    for (pid_t child : children_) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    children_.clear();
    if (!dir_.empty()) {
      std::error_code ec;
      fs::remove_all(dir_, ec);
    }
    // The session's flows go before the local one: a flow is destroyed
    // only while the local one exists, and one left behind would meet the
    // same player id in the next session with the old sequence numbers.
    CommReset();
    session_.reset();
    // Nothing of the session is left for the next one.
    for (const FlowQ& f : Net().flows) EXPECT_EQ(f.id.LoadAcquire(), 0u) << "a flow outlived its session";
    EXPECT_EQ(Net().sendqueue.numItems.load(), 0) << "packets of the session still wait for acknowledgement";
    ItemKindTest::TearDown();
  }

  std::unique_ptr<plat::EnetSession> session_;
  std::vector<pid_t> children_;
  fs::path dir_;
  std::vector<uint32_t> posted_;  // window messages the provider's news made
  std::vector<uint32_t> left_;    // the players they said left

  void StartGame() {
    GameRandSeed(1);
    plat::TestClockSet(100000);
    FramesPerSecond = 10;  // frames of 100 ms
    GameInfo.NetworkMode = 1;
    GameInfo.GameMode = kModeGame;
    GameInfo.GameClockMs = 1000;
    // A new level: every machine numbers its units' network slots afresh,
    // in the same order, so that the slots name the same units everywhere.
    std::memset(GameInfo.NetSlotUnits, 0, sizeof GameInfo.NetSlotUnits);
    std::memset(GameInfo.NextNetSlot, 0, sizeof GameInfo.NextNetSlot);
  }

  // One frame as the game runs it: what arrived is taken in, the items
  // move, the units send their states and the frame's packet goes out. Once
  // the world stands still the items no longer move, while the states not
  // sent yet still go out and what arrives is still taken in.
  void Frame() {
    plat::TestClockAdvance(GameInfo.FrameStepMs);
    ProcessIncomingMsgs();
    // The provider's news, as the window procedure gets it (which takes in
    // what arrived since, too).
    plat::AppMsg m;
    while (plat::PeekAppMessage(&m)) {
      posted_.push_back(m.message);
      if (m.message == kNetPlayerLeft) left_.push_back(static_cast<uint32_t>(m.wParam));
      MainWndProc(m.message, m.wParam, m.lParam);
    }
    NoteReceived();
    GameInfo.GameClockMs += GameInfo.FrameStepMs;
    if (!still_) ItemsUpdateAll();
    NetworkFrameUpdate();
    if (!still_) RemoveGoneItems();
    ArmyMessageFlush(0);
    ProcessResendQueue();
    // These frames take no real time, where a machine's take a tenth of a
    // second: one whose peer is slow (a busy machine) would soon hold every
    // buffer in packets waiting for their acknowledgement, and then drop
    // what arrives, the acknowledgements too; the peer would hold as many
    // in packets behind a lost one. It slows down as its buffers fill or a
    // peer falls behind.
    const int32_t free = Net().freelist.numItems.load();
    uint32_t behind = 0;
    if (const FlowQ* l = Net().LocalFlow())
      for (const FlowQ& f : Net().flows)
        if (&f != l && f.id.LoadAcquire() != 0) behind = std::max<uint32_t>(behind, l->nxtSeq - 1 - f.hehas);
    const bool far = free < 100 || behind > 150, near = free < 250 || behind > 50;
    std::this_thread::sleep_for(std::chrono::milliseconds(far ? 100 : near ? 20 : 1));
  }

  // The position a unit's state messages last carried: on its own machine
  // the one it last sent, elsewhere the one it last brought. Copies move on
  // by themselves after a state (a trooper walks on with the action it was
  // sent, a copter flies on), and a unit whose position no longer changes
  // sends none, so this is what the machines keep alike, not the copies'
  // positions.
  static uint32_t SentPoint(const Item* it) {
    if (const ::Trooper* t = AsTrooper(it)) return t->ReceivedPosition;
    if (const ::Vehicle* v = AsVehicle(const_cast<Item*>(it))) return PackPoint(v->SentX, v->SentY);
    if (const ::Copter* c = AsCopter(it)) return PackPoint(c->netPos[0], c->netPos[1]);
    if (const ::Creature* c = AsCreature(it)) return c->netPos;
    return 0;
  }
  // Notes the position each copy was just brought, before its update uses
  // (and, for copters and creatures, forgets) it.
  void NoteReceived() {
    for (int32_t k = 0; k < WorldItemIndex.count; ++k) {
      Item* it = WorldItemIndex.entries[k].item;
      if (!IsUnit(it) || ArmyIsLocal(it->Army)) continue;
      bool got = false;
      if (const ::Trooper* t = AsTrooper(it)) got = t->ReceivedFlags & (1u << 31);
      else if (const ::Vehicle* v = AsVehicle(it)) got = v->ReceivedFlags & kVehRecPosition;
      else if (const ::Copter* c = AsCopter(it)) got = c->receivedBits & kNetPosition;
      else if (const ::Creature* c = AsCreature(it)) got = c->netReceivedFlags & (uint32_t{kCreatureNetPos} << 24);
      if (got) received_[it->Uid] = SentPoint(it);
    }
  }
  std::map<uint32_t, uint32_t> received_;
  bool still_ = false;

  // New orders every six seconds; for the last twelve the armies are at
  // peace and nobody is told anything, so that every unit comes to rest.
  void Play(int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      if (frame % 60 == 0 && frame + 120 < frames) netgame::OrderArmy(LocalArmy, frame / 60);
      if (frame + 120 == frames)
        for (int a = 0; a < 4; ++a)
          for (int b = 0; b < 4; ++b) SetArmyAlliance(a, b, 1);
      Frame();
    }
  }

  // Hosts the session and makes the folder the processes meet in.
  void Host() {
    StartGame();
    session_ = plat::EnetSession::Create(0, "host");
    ASSERT_TRUE(session_);
    CommAttach(session_.get(), 1);
    char pattern[] = "/tmp/skyvane-enetworld-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  // Starts this program again as the joiner `role`; -1 on failure.
  pid_t Spawn(const char* role) {
    const pid_t child = fork();
    if (child == 0) {
      const std::string port = std::to_string(session_->Port());
      setenv(kPortVariable, port.c_str(), 1);
      setenv(kDirVariable, dir_.c_str(), 1);
      setenv(kRoleVariable, role, 1);
      execl("/proc/self/exe", "test_world", "--gtest_filter=EnetWorld.ClientSide", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (child > 0) children_.push_back(child);
    return child;
  }

  // The joiner ends on its own, successfully, in time; this machine plays
  // on meanwhile while it is still in the session.
  void ExpectEnded(pid_t child, const char* role, bool playing) {
    int status = 0;
    bool exited = false;
    const auto until = Clock::now() + kPatience;
    while (!exited && Clock::now() < until) {
      if (playing)
        Frame();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      exited = waitpid(child, &status, WNOHANG) == child;
    }
    ASSERT_TRUE(exited) << role << " did not end in time";
    std::erase(children_, child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << role << " failed: status " << status;
  }

  // The two machines see the same units of their armies (`one` runs the
  // first, `two` the second), every kind among them: a unit alive on either
  // is alive on both, stands where it last sent itself, and its copy was
  // last brought that same position.
  void ExpectAlike(const char* one, const char* two, const std::vector<int>& armies) {
    std::map<uint32_t, Seen> seen[2];
    for (int m = 0; m < 2; ++m)
      for (const Seen& s : ReadSummary(dir_ / (std::string(m ? two : one) + ".summary")))
        if (std::find(armies.begin(), armies.end(), s.army) != armies.end()) seen[m][s.uid] = s;
    std::set<uint32_t> kinds;
    for (int m = 0; m < 2; ++m)
      for (const auto& [uid, s] : seen[m]) {
        kinds.insert(s.type);
        const int owner = s.army == armies[0] ? 0 : 1;
        if (m != owner) continue;
        const auto copy = seen[1 - owner].find(uid);
        SCOPED_TRACE(testing::Message() << "unit " << std::hex << uid << std::dec << " of kind " << s.type
                                        << " at " << s.x << "," << s.y << " sent " << s.sx << "," << s.sy);
        if (copy == seen[1 - owner].end()) {
          EXPECT_FALSE(s.alive) << "a living unit unknown to the other machine";
          continue;
        }
        const Seen& c = copy->second;
        EXPECT_EQ(c.type, s.type);
        EXPECT_EQ(c.army, s.army);
        EXPECT_EQ(c.alive, s.alive);
        if (!s.alive || !c.alive) continue;
        EXPECT_EQ(s.x, s.sx);
        EXPECT_EQ(s.y, s.sy);
        EXPECT_EQ(c.sx, s.sx) << "the copy at " << c.x << "," << c.y << " was last brought " << c.sx << "," << c.sy;
        EXPECT_EQ(c.sy, s.sy);
      }
    // A copy living on where its own machine knows no such unit.
    for (int m = 0; m < 2; ++m) {
      for (const auto& [uid, c] : seen[m]) {
        const int owner = c.army == armies[0] ? 0 : 1;
        if (m != owner && !seen[owner].count(uid)) {
          EXPECT_FALSE(c.alive) << "unit " << std::hex << uid << " unknown to its own machine";
        }
      }
    }
    for (uint32_t kind : {kItemTypeTrooper, kItemTypeCreature, kItemTypeVehicle, kItemTypeCopter})
      EXPECT_TRUE(kinds.count(kind)) << kind;
  }

  bool WaitForPlayers(int count) {
    const auto until = Clock::now() + kPatience;
    while (gpComm->numPlayers < count && Clock::now() < until) Frame();
    return gpComm->numPlayers == count;
  }

  // Plays on until the peer left `mark` in the shared folder; false when it
  // did not in time.
  bool MeetPeer(const fs::path& mark) {
    const auto until = Clock::now() + kPatience;
    while (!fs::exists(mark)) {
      if (Clock::now() > until) return false;
      Frame();
    }
    return true;
  }

  // Plays on until the peer has every packet this machine sent.
  bool Acknowledged(uint32_t peer) {
    const uint32_t last = Net().GetMySendSeq() - 1;
    const auto until = Clock::now() + kPatience;
    for (;;) {
      const FlowQ* flow = Net().FindFlowQ(peer);
      if (flow && static_cast<uint32_t>(flow->hehas) >= last) return true;
      if (Clock::now() > until) return false;
      Frame();
    }
  }

  // Every unit this machine knows, one a line, in uid order: alive,
  // position, and the position its state messages last carried.
  void WriteSummary(const fs::path& path) {
    std::ostringstream out;
    for (int32_t k = 0; k < WorldItemIndex.count; ++k) {
      const Item* it = WorldItemIndex.entries[k].item;
      if (!IsUnit(it)) continue;
      const bool own = ArmyIsLocal(it->Army);
      const auto got = received_.find(it->Uid);
      const uint32_t carried = own ? SentPoint(it) : got == received_.end() ? 0 : got->second;
      out << it->Uid << ' ' << static_cast<int>(it->Type) << ' ' << static_cast<int>(it->Army) << ' '
          << (it->Health > 0 && !(it->Flags & kItemUndeployed)) << ' ' << static_cast<int>(it->X) << ' '
          << static_cast<int>(it->Y) << ' ' << PointX(carried) << ' ' << PointY(carried) << '\n';
    }
    const fs::path part = path.string() + ".part";
    std::ofstream(part) << out.str();
    fs::rename(part, path);  // the peer never reads half a summary
  }

  // Whether every living unit of this machine's armies has sent where it
  // stands.
  bool AllSent() {
    for (int32_t k = 0; k < WorldItemIndex.count; ++k) {
      const Item* it = WorldItemIndex.entries[k].item;
      if (IsUnit(it) && ArmyIsLocal(it->Army) && it->Health > 0 && !(it->Flags & kItemUndeployed) &&
          SentPoint(it) != PackPoint(it->X, it->Y))
        return false;
    }
    return true;
  }

  // Waits, playing on, for the mark `what` of every one of `others`.
  bool MeetAll(const fs::path& dir, const std::vector<std::string>& others, const char* what) {
    for (const std::string& other : others)
      if (!MeetPeer(dir / (other + what))) return false;
    return true;
  }

  // The game starts once every machine knows every player, as it does
  // after the set-up screens: a packet that reaches a machine before it
  // knows its sender finds no flow and is lost, and with it the units the
  // packet announced.
  void StartTogether(const fs::path& dir, const std::string& me, const std::vector<std::string>& others) {
    // Likewise a flow starts from the first packet that reaches it: one
    // lost before it is never asked for again.
    const auto until = Clock::now() + kPatience;
    for (int i = 0; i < 4; ++i) {
      const int32_t id = gpComm->players[i].dpId;
      if (id <= 0 || id == gpComm->localId) continue;
      for (;;) {
        const FlowQ* flow = Net().FindFlowQ(static_cast<uint32_t>(id));
        if (flow && flow->gotseq > 0) break;
        ASSERT_LT(Clock::now(), until) << "nothing came from player " << id << " in time";
        Frame();
      }
    }
    std::ofstream(dir / (me + ".ready")).put('\n');
    ASSERT_TRUE(MeetAll(dir, others, ".ready")) << "a peer did not see every player in time";
  }

  // The machines' common end: played, then the world stands still on all of
  // them while the last states go out and every packet is acknowledged and
  // taken in; then each summarises what it sees, and all leave.
  void Finish(const fs::path& dir, const std::string& me, const std::vector<std::string>& others) {
    std::ofstream(dir / (me + ".played")).put('\n');
    ASSERT_TRUE(MeetAll(dir, others, ".played")) << "a peer did not finish its frames in time";
    still_ = true;
    const auto until = Clock::now() + kPatience;
    while (!AllSent()) {
      ASSERT_LT(Clock::now(), until) << "the units did not send where they stand in time";
      Frame();
    }
    // The packet being filled goes out within two frames.
    for (int i = 0; i < 3; ++i) Frame();
    for (int i = 0; i < 4; ++i) {
      const int32_t id = gpComm->players[i].dpId;
      if (id > 0 && id != gpComm->localId) {
        ASSERT_TRUE(Acknowledged(static_cast<uint32_t>(id))) << "player " << id << " did not acknowledge every packet in time";
      }
    }
    std::ofstream(dir / (me + ".acked")).put('\n');
    ASSERT_TRUE(MeetAll(dir, others, ".acked")) << "a peer did not hear everything in time";
    Frame();  // what this machine acknowledged is taken in
    WriteSummary(dir / (me + ".summary"));
    ASSERT_TRUE(MeetAll(dir, others, ".summary")) << "a peer wrote no summary in time";
  }
};

TEST_F(EnetWorld, ClientSide) {
  const char* port = std::getenv(kPortVariable);
  const char* dir = std::getenv(kDirVariable);
  const char* role = std::getenv(kRoleVariable);
  if (!port || !dir || !role) GTEST_SKIP() << "run by the multi-process tests";
  const std::string me = role;
  // "client" plays with the host alone; "a" and "b" play with the host, which
  // leaves halfway, and then with each other; "j1" to "j3" play with the host
  // and each other.
  const bool four = me.size() == 2 && me[0] == 'j';  // j1, j2, j3: three joiners of a host that stays
  const bool three = me == "a" || me == "b";
  StartGame();
  session_ = plat::EnetSession::Join("127.0.0.1", static_cast<uint16_t>(std::atoi(port)), me, 20000);
  ASSERT_TRUE(session_) << me << " could not join the host on port " << port;
  CommAttach(session_.get(), 0);
  const std::vector<uint32_t> ids = session_->Players();
  for (uint32_t id : ids) CommAddPeer(static_cast<int32_t>(id), "");
  gpComm->hostId = static_cast<int32_t>(ids.front());
  ASSERT_TRUE(WaitForPlayers(four ? 4 : three ? 3 : 2)) << me << " did not see every player join in time";
  if (!four) {
    ASSERT_EQ(LocalArmy, me == "b" ? 2 : 1);
  }
  std::vector<std::string> others{"host"};
  if (three) others.push_back(me == "a" ? "b" : "a");
  if (four)
    for (const char* j : {"j1", "j2", "j3"})
      if (me != j) others.push_back(j);
  StartTogether(dir, me, others);
  ASSERT_FALSE(HasFatalFailure());
  netgame::RaiseArmy(LocalArmy);
  ASSERT_FALSE(HasFatalFailure());
  if (me == "client") {
    Play(kFrames);
    Finish(dir, "client", {"host"});
    return;
  }
  if (four) {
    ASSERT_EQ(LocalArmy, me[1] - '0');
    Play(kFrames);
    Finish(dir, me, others);
    return;
  }
  const std::vector<uint32_t> all = session_->Players();
  ASSERT_EQ(all.size(), 3u);
  const uint32_t hostId = all[0], peer = me == "a" ? all[2] : all[1];
  // The host plays on until both joiners play, then leaves halfway.
  std::ofstream(fs::path(dir) / (me + ".playing")).put('\n');
  Play(kFrames + 100);
  // The host left while the game ran: this machine heard it once, the
  // earliest joiner hosts now, and the mission ended as a host's leaving
  // ends it.
  const auto until = Clock::now() + kPatience;
  while (std::count(posted_.begin(), posted_.end(), kNetPlayerLeft) == 0 && Clock::now() < until) Frame();
  EXPECT_GE(std::count(left_.begin(), left_.end(), hostId), 1) << "the host's leaving was never told";
  EXPECT_EQ(std::count(left_.begin(), left_.end(), peer), 0);
  EXPECT_EQ(std::count(posted_.begin(), posted_.end(), kNetBecameHost), me == "a" ? 1 : 0);
  EXPECT_EQ(gpComm->isHost, me == "a");
  EXPECT_EQ(gpComm->hostId, static_cast<int32_t>(me == "a" ? gpComm->localId : peer));
  EXPECT_EQ(FindPlayerSlot(static_cast<int32_t>(hostId)), -1);
  EXPECT_EQ(GameInfo.MenuState, 13);
  Finish(dir, me, {me == "a" ? "b" : "a"});
}

// Every unit kind sends its states through the frame's update: after a few
// hundred frames both processes know both armies' units alike, and each
// copy was last brought where its unit stands.
TEST_F(EnetWorld, TwoProcessesKeepEveryUnitKindInStep) {
  Host();
  ASSERT_FALSE(HasFatalFailure());
  const pid_t client = Spawn("client");
  ASSERT_GT(client, 0);
  ASSERT_TRUE(WaitForPlayers(2)) << "the client did not join in time";
  ASSERT_EQ(LocalArmy, 0);
  StartTogether(dir_, "host", {"client"});
  ASSERT_FALSE(HasFatalFailure());
  netgame::RaiseArmy(LocalArmy);
  ASSERT_FALSE(HasFatalFailure());
  Play(kFrames);
  Finish(dir_, "host", {"client"});
  ASSERT_FALSE(HasFatalFailure());
  // The client leaves on its own once both summaries are written.
  ExpectEnded(client, "client", true);
  ExpectAlike("host", "client", {0, 1});
}

// The host leaves mid-game: the earliest joiner takes over, the other joiner
// reconnects to it, and the two play on in step.
TEST_F(EnetWorld, ThreeProcessesPlayOnAfterTheHostLeaves) {
  Host();
  ASSERT_FALSE(HasFatalFailure());
  const pid_t a = Spawn("a");
  ASSERT_GT(a, 0);
  ASSERT_TRUE(WaitForPlayers(2)) << "the first joiner did not join in time";
  const pid_t b = Spawn("b");
  ASSERT_GT(b, 0);
  ASSERT_TRUE(WaitForPlayers(3)) << "the second joiner did not join in time";
  StartTogether(dir_, "host", {"a", "b"});
  ASSERT_FALSE(HasFatalFailure());
  netgame::RaiseArmy(LocalArmy);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(MeetPeer(dir_ / "a.playing")) << "the first joiner did not start playing in time";
  ASSERT_TRUE(MeetPeer(dir_ / "b.playing")) << "the second joiner did not start playing in time";
  for (int frame = 0; frame < kFrames / 2; ++frame) {
    if (frame % 60 == 0) netgame::OrderArmy(LocalArmy, frame / 60);
    Frame();
  }
  CommReset();
  session_.reset();
  ExpectEnded(a, "a", false);
  ExpectEnded(b, "b", false);
  ExpectAlike("a", "b", {1, 2});
}

// Four machines, each running its own army of every unit kind, play in
// step: every machine knows every army's units alike.
TEST_F(EnetWorld, FourProcessesKeepEveryUnitKindInStep) {
  Host();
  ASSERT_FALSE(HasFatalFailure());
  for (int joiner = 1; joiner <= 3; ++joiner) {
    const std::string role = "j" + std::to_string(joiner);
    ASSERT_GT(Spawn(role.c_str()), 0);
    ASSERT_TRUE(WaitForPlayers(joiner + 1)) << role << " did not join in time";
  }
  const std::vector<pid_t> joiners = children_;
  StartTogether(dir_, "host", {"j1", "j2", "j3"});
  ASSERT_FALSE(HasFatalFailure());
  netgame::RaiseArmy(LocalArmy);
  ASSERT_FALSE(HasFatalFailure());
  Play(kFrames);
  Finish(dir_, "host", {"j1", "j2", "j3"});
  ASSERT_FALSE(HasFatalFailure());
  for (size_t j = 0; j < joiners.size(); ++j) ExpectEnded(joiners[j], ("j" + std::to_string(j + 1)).c_str(), true);
  const char* names[] = {"host", "j1", "j2", "j3"};
  for (int one = 0; one < 4; ++one)
    for (int two = one + 1; two < 4; ++two) {
      SCOPED_TRACE(testing::Message() << names[one] << " and " << names[two]);
      ExpectAlike(names[one], names[two], {one, two});
    }
}

}  // namespace
