/*
 * Exercises the event bus: which listeners an event reaches, in what order, and what happens when
 * a callback changes the listener lists while they are being walked. Listeners are Probes;
 * ProbeCallback appends a Delivery to gLog and then runs the probe's own action, which may raise,
 * add, remove or clear. Send goes straight to EventMessageSend, while EventTrigger first checks
 * the network role, the events switch and the menu state. Tests read gLog as a transcript and
 * clear it between stages.
 */
#include <functional>

#include "testkit/armycapture.h"
#include "missions_fixture.h"

namespace {

struct Delivery {
  std::string who;
  int32_t type, subject;
  uint32_t uid;
  int32_t subjectMask, secondId;
  uint32_t secondUid;
  int32_t secondMask;
};

std::vector<Delivery> gLog;

// A listener that records what it receives and may then act.
struct Probe {
  // The listener is given a pointer to the probe, so a probe has to stay in place for as long as
  // events may reach it.
  explicit Probe(std::string n) : name(std::move(n)) {}
  std::string name;
  std::function<void()> then;
};

void ProbeCallback(int32_t type, int32_t subject, uint32_t uid, int32_t mask, int32_t secondId,
                   uint32_t secondUid, int32_t secondMask, void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  // Logged before the action runs, so a delivery nested inside it appears after the one that
  // caused it.
  gLog.push_back({probe->name, type, subject, uid, mask, secondId, secondUid, secondMask});
  if (probe->then) probe->then();
}

std::vector<std::string> Who() {
  std::vector<std::string> names;
  for (const Delivery& d : gLog) names.push_back(d.who);
  return names;
}

class EventBusTest : public MissionsTest {
 protected:
  void SetUp() override {
    MissionsTest::SetUp();
    gLog.clear();
  }
  EventCallback* Listen(int32_t type, int32_t subject, int32_t subId, Probe* probe) {
    return EventAddListener(type, subject, subId, ProbeCallback, probe, 0, 0);
  }
  static void Send(int32_t type, int32_t subject, uint32_t uid = 0, int32_t remove = 0,
                   int32_t mask = 0, int32_t secondId = 0, int32_t secondMask = 0) {
    EventMessageSend(type, subject, uid, mask, secondId, 0, secondMask, remove, 0);
  }
  // A node can be marked removed and still be linked, so a marked one counts as gone. The subject
  // is compared exactly: a listener for -1 does not make 7 registered. The type is used as an
  // index and has to be a valid one.
  static bool IsRegistered(int32_t type, int32_t subject) {
    for (EventListener* n = EventListenerLists[type]; n; n = n->next)
      if (!n->removed && n->subject == subject) return true;
    return false;
  }
};

// Apart from -1, an id with the top bit set is a class mask and matches by its bits. Green,
// 0x80004000, lies wholly within 0x8000400C and matches; 0x80009020 lacks 0x4000 and does not. A
// sub id of 0 sets no condition on the second party.
TEST(EventMatching, RuleForSubjectsMasksAndSecondIds) {
  const int32_t green = static_cast<int32_t>(0x80004000u);
  const int32_t anyTrooper = static_cast<int32_t>(0x8000000Cu);
  const int32_t greenTrooperMask = static_cast<int32_t>(0x8000400Cu);
  const int32_t tanVehicleMask = static_cast<int32_t>(0x80009020u);
  struct Case {
    int32_t subject, subId, eventSubject, mask, secondId, secondMask;
    bool matches;
  } cases[] = {
      {-1, 77, 5, 0, 3, 0, true},                          // any subject ignores the sub id
      {5, 0, 5, 0, 9, 0, true},                            // exact subject, any second
      {5, 0, 6, 0, 0, 0, false},                           //
      {green, 0, -1, greenTrooperMask, 0, 0, true},        // every green item
      {green, 0, -1, tanVehicleMask, 0, 0, false},         //
      {anyTrooper, 0, 12, greenTrooperMask, 0, 0, true},   // troopers of any colour
      {5, 9, 5, 0, 9, 0, true},                            // exact second id
      {5, 9, 5, 0, 8, 0, false},                           //
      {5, anyTrooper, 5, 0, 0, greenTrooperMask, true},    // second by class mask
      {5, anyTrooper, 5, 0, 0, tanVehicleMask, false},     //
  };
  for (const Case& c : cases)
    EXPECT_EQ(EventMatches(c.subject, c.subId, c.eventSubject, c.mask, c.secondId, c.secondMask),
              c.matches)
        << c.subject << " " << c.subId;
}

// The list ends up as the nodes 8, -1, 7. The event for 7 passes over 8, reaches any, and then
// runs the callbacks of the node for 7 from the newest back: c, b, a.
TEST_F(EventBusTest, NewestNodeFirstAndNewestCallbackFirst) {
  Probe a{"a"}, b{"b"}, c{"c"}, any{"any"}, other{"other"};
  Listen(kEventItemHit, 7, 0, &a);
  Listen(kEventItemHit, -1, 0, &any);
  Listen(kEventItemHit, 7, 0, &b);  // joins a's node, which keeps its place
  Listen(kEventItemHit, 7, 0, &c);
  Listen(kEventItemHit, 8, 0, &other);
  Send(kEventItemHit, 7);
  EXPECT_EQ(Who(), (std::vector<std::string>{"any", "c", "b", "a"}));
}

TEST_F(EventBusTest, RefusesSubjectMinusTwoAndTypesOutsideTheLists) {
  Probe p{"p"};
  EXPECT_EQ(Listen(kEventControl, -2, 0, &p), nullptr);
  EXPECT_EQ(Listen(16, 1, 0, &p), nullptr);
  EXPECT_EQ(Listen(-1, 1, 0, &p), nullptr);
}

// squad is a LIST with member tank; the item also carries event group squad2.
class EventListTest : public EventBusTest {
 protected:
  void SetUp() override {
    EventBusTest::SetUp();
    InitNameTable();
    squad = AddNameTableName("squad", kNameItem, 0);
    // A name whose listIndex is its own index heads a list; tank points at squad instead and so is
    // a member of it.
    NameTableAt(squad)->listIndex = squad;
    tank = AddNameTableName("tank", kNameItem, 0);
    NameTableAt(tank)->listIndex = squad;
    group = AddNameTableName("squad2", kNameItem, 0);
    NameTableAt(group)->listIndex = group;
    item = MakeItem(2000, static_cast<int16_t>(group));
    AllocItemUid(&item, 2000);
    Listen(kEventItemDestroyed, tank, 0, &onTank);
    Listen(kEventItemDestroyed, squad, 0, &onSquad);
    Listen(kEventItemDestroyed, group, 0, &onGroup);
    Listen(kEventControl, tank, 0, &onTank);
    Listen(kEventControl, squad, 0, &onSquad);
    Listen(kEventControl, group, 0, &onGroup);
  }
  int32_t squad = 0, tank = 0, group = 0;
  Item item{};
  Probe onTank{"tank"}, onSquad{"squad"}, onGroup{"group"};
};

TEST_F(EventListTest, ItemEventsReachListThenGroupThenSubject) {
  Send(kEventItemDestroyed, tank, 2000);
  EXPECT_EQ(Who(), (std::vector<std::string>{"squad", "group", "tank"}));
  ASSERT_EQ(gLog.size(), 3u);
  // Each level is delivered under its own subject, not under the tank that the event was sent for.
  EXPECT_EQ(gLog[0].subject, squad);
  EXPECT_EQ(gLog[1].subject, group);
}

TEST_F(EventListTest, ControlEventsSkipTheListButReachTheGroup) {
  Send(kEventControl, tank, 2000);
  EXPECT_EQ(Who(), (std::vector<std::string>{"group", "tank"}));
}

TEST_F(EventListTest, RemoveFlagRemovesMatchesAtEveryLevel) {
  Send(kEventItemDestroyed, tank, 2000, 1);
  EXPECT_FALSE(IsRegistered(kEventItemDestroyed, tank));
  EXPECT_FALSE(IsRegistered(kEventItemDestroyed, squad));
  EXPECT_FALSE(IsRegistered(kEventItemDestroyed, group));
  EXPECT_TRUE(IsRegistered(kEventControl, tank));
  gLog.clear();
  Send(kEventItemDestroyed, tank, 2000);
  EXPECT_TRUE(gLog.empty());
}

TEST_F(EventListTest, HostSendsEachLevelOnceAndClientDeliversEachOnce) {
  GameInfo.NetworkMode = 1;
  gpComm->isHost = 1;
  // The numbers differ from one another, and the masks are negative, so that a field read from the
  // wrong place or without its sign shows up.
  Send(kEventItemDestroyed, tank, 2000, 0, -5, 3, -9);
  auto sent = ArmyMessagesSent();
  ASSERT_EQ(sent.size(), 3u);  // squad, group, tank
  EventNetMessage m{};
  ASSERT_TRUE(EventNetMessageRead(sent[2].data(), sent[2].size(), &m));
  EXPECT_EQ(m.length, 40);
  EXPECT_EQ(m.kind, 32);
  EXPECT_EQ(m.uid, 0u);
  EXPECT_EQ(m.type, kEventItemDestroyed);
  EXPECT_EQ(m.subject, tank);
  EXPECT_EQ(m.objectUid, 2000u);
  EXPECT_EQ(m.subjectMask, -5);
  EXPECT_EQ(m.secondId, 3);
  EXPECT_EQ(m.secondMask, -9);
  EXPECT_EQ(sent[2][8 + 1], 0);  // padding sent as 0

  // On a client, each received level reaches its own listeners once.
  GameInfo.NetworkMode = 2;
  gpComm->isHost = 0;
  gLog.clear();
  ArmyMessagesSent().clear();
  // The client must not work out list and group again from a received message, or three messages
  // would leave more than three entries in the log. It must not send them on either.
  for (const auto& message : sent) EXPECT_EQ(EventReceived(message.data(), message.size()), 1);
  EXPECT_EQ(Who(), (std::vector<std::string>{"squad", "group", "tank"}));
  EXPECT_TRUE(ArmyMessagesSent().empty());
}

TEST_F(EventBusTest, NothingIsSentInSinglePlayerOrWithoutAMatch) {
  Probe p{"p"};
  Listen(kEventItemHit, 5, 0, &p);
  Send(kEventItemHit, 5);
  EXPECT_TRUE(ArmyMessagesSent().empty());
  GameInfo.NetworkMode = 1;
  gpComm->isHost = 1;
  Send(kEventItemHit, 6);
  EXPECT_TRUE(ArmyMessagesSent().empty());
  Send(kEventItemHit, 5);
  EXPECT_EQ(ArmyMessagesSent().size(), 1u);
}

TEST_F(EventBusTest, ReceivedTypesOutsideTheListsAreDropped) {
  Probe p{"p"};
  // With a listener for any subject on every valid type, a message wrongly let through would leave
  // an entry in the log.
  for (int t = 0; t < kEventTypeCount; ++t) Listen(t, -1, 0, &p);
  for (int type : {16, 17, 31, 127, -1, -128}) {
    uint8_t message[kEventNetMessageSize];
    EventNetMessageWrite(message, type, 1, 0, 0, 0, 0, 0, 0);
    EventReceived(message, sizeof message);
  }
  EXPECT_TRUE(gLog.empty());
  uint8_t shortMessage[39] = {};
  EXPECT_EQ(EventReceived(shortMessage, sizeof shortMessage), 0);
}

TEST_F(EventBusTest, TriggerIsGatedOnClientsWhenOffAndWhileWaiting) {
  Probe p{"p"};
  Listen(kEventControl, 100, 0, &p);
  struct Gate {
    int32_t networkMode, isHost, on, menuState;
    bool delivered;
  } gates[] = {
      {0, 0, 1, 44, true}, {1, 1, 1, 44, true},  {2, 0, 1, 44, false},
      {0, 0, 0, 44, false}, {0, 0, 1, 45, false},
  };
  // The second gate is a host, which delivers as in single player; the third is a client, which is
  // refused. The last two differ from the first in one setting each: the events switch, then the
  // menu state.
  for (const Gate& g : gates) {
    gLog.clear();
    GameInfo.NetworkMode = g.networkMode;
    gpComm->isHost = g.isHost;
    GameInfo.EventSystemOn = g.on;
    GameInfo.MenuState = g.menuState;
    EXPECT_EQ(EventTrigger(kEventControl, 100, 0, 0, 0, 0, 0, 0, 0, 0), g.delivered ? 1 : 0);
    EXPECT_EQ(gLog.size(), g.delivered ? 1u : 0u) << g.networkMode << g.on << g.menuState;
  }
}

TEST_F(EventBusTest, NodeRemovedByANestedDeliveryIsNeverTouchedAgain) {
  Probe older{"older"}, newer{"newer"};
  Listen(kEventControl, 2, 0, &older);
  // newer is walked first; its nested event removes older, the walk's
  // remembered successor.
  newer.then = [] { Send(kEventControl, 2, 0, 1); };
  // Registered last, so its node stands before that of older, which is therefore the next node of
  // the walk when the nested event removes it.
  Listen(kEventControl, 1, 0, &newer);
  Probe any{"any"};
  Send(kEventControl, 1);
  EXPECT_EQ(Who(), (std::vector<std::string>{"newer", "older"}));
  EXPECT_FALSE(IsRegistered(kEventControl, 2));
  gLog.clear();
  Send(kEventControl, 2);
  Send(kEventControl, 1, 0, 0);
  EXPECT_EQ(Who(), (std::vector<std::string>{"newer"}));
}

TEST_F(EventBusTest, NodeRemovingItselfMidCallbacksStopsAndIsFreed) {
  Probe first{"first"}, second{"second"};
  Listen(kEventTimer, 9, 0, &first);
  bool fired = false;
  second.then = [&] {
    // The nested event calls second again too; without the flag it would send another one each
    // time.
    if (fired) return;
    fired = true;
    Send(kEventTimer, 9, 0, 1);
  };
  Listen(kEventTimer, 9, 0, &second);  // runs first: newest callback
  Send(kEventTimer, 9);
  // The nested removal ran first's callback once; the outer walk does not
  // call into the removed node again.
  EXPECT_EQ(Who(), (std::vector<std::string>{"second", "second", "first"}));
  EXPECT_FALSE(IsRegistered(kEventTimer, 9));
}

TEST_F(EventBusTest, NodeAddedAtTheHeadDuringARemovalIsKept) {
  Probe head{"head"}, added{"added"};
  // The new node goes in at the head of the list while 40 is being taken out. Unlinking has to
  // work from the list as it then stands; putting back a head remembered from before the callback
  // would lose 50.
  head.then = [&] { Listen(kEventControl, 50, 0, &added); };
  Listen(kEventControl, 40, 0, &head);
  Send(kEventControl, 40, 0, 1);
  EXPECT_FALSE(IsRegistered(kEventControl, 40));
  ASSERT_TRUE(IsRegistered(kEventControl, 50));
  gLog.clear();
  Send(kEventControl, 50);
  EXPECT_EQ(Who(), (std::vector<std::string>{"added"}));
}

TEST_F(EventBusTest, ListenersAddedDuringAWalkWaitForTheNextEvent) {
  Probe late{"late"}, adder{"adder"};
  // Same type and subject as adder, so late joins the very node whose callbacks are being run,
  // ahead of adder.
  adder.then = [&] { Listen(kEventControl, -1, 0, &late); };
  Listen(kEventControl, -1, 0, &adder);
  Send(kEventControl, 3);
  EXPECT_EQ(Who(), (std::vector<std::string>{"adder"}));
  adder.then = nullptr;
  gLog.clear();
  Send(kEventControl, 3);
  EXPECT_EQ(Who(), (std::vector<std::string>{"late", "adder"}));
}

TEST_F(EventBusTest, ClearingListenersInsideACallbackIsSafe) {
  Probe clearer{"clearer"}, rest{"rest"};
  // Registered first, so it would run second; the clear made by clearer takes it away before its
  // turn comes.
  Listen(kEventControl, 1, 0, &rest);
  clearer.then = [] { EventClearListeners(); };
  Listen(kEventControl, 1, 0, &clearer);
  Send(kEventControl, 1);
  EXPECT_EQ(Who(), (std::vector<std::string>{"clearer"}));
  for (EventListener* head : EventListenerLists) EXPECT_EQ(head, nullptr);
}

TEST_F(EventBusTest, SelfTriggeringScriptIsCutOffWithOneMessage) {
  int calls = 0;
  Probe loop{"loop"};
  // Each delivery raises the event twice: unbounded depth and breadth.
  loop.then = [&] {
    ++calls;
    EventTrigger(kEventControl, 123, 0, 0, 0, 0, 0, 0, 0, 0);
    EventTrigger(kEventControl, 123, 0, 0, 0, 0, 0, 0, 0, 0);
  };
  Listen(kEventControl, 123, 0, &loop);
  EventTrigger(kEventControl, 123, 0, 0, 0, 0, 0, 0, 0, 0);
  // The cut-off ends the whole chain, not just one branch. With a limit of 3, two raises in each
  // call would make 1 + 2 + 4 = 7 deliveries if the other branches went on; the count expected
  // here would be 3.
  EXPECT_EQ(calls, kEventMaxDepth);
  ASSERT_EQ(Console().size(), 1u);
  EXPECT_NE(Console()[0].find("nested too deeply"), std::string::npos);
  // The next event from game code is delivered again.
  loop.then = nullptr;
  gLog.clear();
  EventTrigger(kEventControl, 123, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(gLog.size(), 1u);
}

}  // namespace
