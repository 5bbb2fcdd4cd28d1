/*
 * Drives the timer table and the delayed events by setting the game clock by hand and ticking. The
 * fixture hangs one catch-all listener on the timer event, and what it hears is appended to the
 * global gFired, which the tests read back by type. SetUp must empty that list, as it outlives a
 * single test. Checks look both at what was heard and at the table itself: due times, repeats left
 * and the active count. Later tests save and load the table as a byte section, and a last one
 * formats a game time.
 */
#include <algorithm>
#include <cstring>

#include "missions_fixture.h"
#include "shell/savestream.h"
#include "testkit/eventsections.h"

namespace {

struct Fired {
  int32_t type, subject;
  uint32_t uid;
  int32_t mask, secondId;
  uint32_t secondUid;
  int32_t secondMask;
};
std::vector<Fired> gFired;

// Has the signature of an event listener. The braces fill Fired by position, so its fields must
// stay in the order of these parameters.
void Record(int32_t type, int32_t subject, uint32_t uid, int32_t mask, int32_t secondId,
            uint32_t secondUid, int32_t secondMask, void*) {
  gFired.push_back({type, subject, uid, mask, secondId, secondUid, secondMask});
}

class TimersTest : public MissionsTest {
 protected:
  void SetUp() override {
    MissionsTest::SetUp();
    gFired.clear();
    EventAddListener(kEventTimer, -1, 0, Record, nullptr, 0, 0);
  }
  static void TickAt(uint32_t clock) {
    GameInfo.GameClockMs = clock;
    TimersTick();
  }
  // Filters by type because timer firings and other events land in the same list; the order of
  // firing is kept.
  static std::vector<int32_t> FiredSubjects(int32_t type) {
    std::vector<int32_t> subjects;
    for (const Fired& f : gFired)
      if (f.type == type) subjects.push_back(f.subject);
    return subjects;
  }
  // Fills the table with n one-shot timers far in the future.
  static void Occupy(int n) {
    // A failing ASSERT_GT leaves only this helper, not the calling test, which would go on with
    // fewer timers than it counts on.
    for (int i = 0; i < n; ++i) ASSERT_GT(CreateTimer(1000000, 0, 0, 1, kTimerNewId, 0), 0);
  }
};

TEST_F(TimersTest, IdsComeFromTheSharedCounter) {
  EXPECT_EQ(NextEventId(), 100000);
  EXPECT_EQ(CreateTimer(500, 0, 0, 1, kTimerNewId, 0), 100001);
  // A timer with an id of its own draws nothing from the counter, so after 100001 the next id is
  // 100002.
  EXPECT_EQ(CreateTimer(500, 0, 0, 1, 42, 0), 42);
  EXPECT_EQ(NextEventId(), 100002);
  EXPECT_EQ(Timers.activeCount, 2);
  // Id 0 marks a free slot: such a timer is refused, also when the counter
  // hands it out.
  EXPECT_EQ(CreateTimer(500, 0, 0, 1, 0, 0), kTimerFailed);
  GameInfo.NextEventId = 0;
  // The refused timer still uses up the 0, which is why the next one gets 1.
  EXPECT_EQ(CreateTimer(500, 0, 0, 1, kTimerNewId, 0), kTimerFailed);
  EXPECT_EQ(CreateTimer(500, 0, 0, 1, kTimerNewId, 0), 1);
  EXPECT_EQ(Timers.activeCount, 3);
}

TEST_F(TimersTest, StartTimesInThePast) {
  GameInfo.GameClockMs = 10000;
  // A one-shot timer must start in the future.
  EXPECT_EQ(CreateTimer(0, 0, 0, 1, 7, 0), kTimerFailed);
  // With 1 as second argument the time is an absolute clock value, with 0 it counts from now. Both
  // calls ask for exactly 10000, and a start equal to the clock is already too late.
  EXPECT_EQ(CreateTimer(10000, 1, 0, 1, 7, 0), kTimerFailed);
  // Firings at 9000, 9500 ... 11000: only 10500 and 11000 are still to come.
  ASSERT_EQ(CreateTimer(9000, 1, 500, 5, 8, 0), 8);
  // 9000, 9500 and 10000 are skipped, the last because it equals the clock, so 5 - 3 = 2 firings
  // remain.
  EXPECT_EQ(Timers.slots[0].due, 10500u);
  EXPECT_EQ(Timers.slots[0].repeatsLeft, 2);
  // All firings past.
  EXPECT_EQ(CreateTimer(8000, 1, 500, 4, 9, 0), kTimerFailed);
}

TEST_F(TimersTest, RefusalsByPriorityIntervalAndSpace) {
  Occupy(901);
  // With 901 timers active, a last argument of 1 is refused while 0 still gets in.
  EXPECT_EQ(CreateTimer(100, 0, 0, 1, kTimerNewId, 1), kTimerRefused);
  EXPECT_GT(CreateTimer(100, 0, 20000, 1, kTimerNewId, 0), 0);  // 902 active
  Occupy(49);                                                   // 951 active
  // At 951 a repeating timer with this long interval is refused too, but a plain one-shot is still
  // taken and makes 952.
  EXPECT_EQ(CreateTimer(100, 0, 20000, 2, kTimerNewId, 0), kTimerRefused);
  EXPECT_GT(CreateTimer(100, 0, 0, 1, kTimerNewId, 0), 0);
  Occupy(kTimerSlotCount - 952);
  EXPECT_EQ(Timers.activeCount, kTimerSlotCount);
  EXPECT_EQ(CreateTimer(100, 0, 0, 1, kTimerNewId, 0), kTimerFailed);
}

TEST_F(TimersTest, TicksAreAtLeast100MsApart) {
  GameInfo.GameClockMs = 0;
  int32_t id = CreateTimer(1, 0, 0, 1, kTimerNewId, 0);
  // The timer is due at 1, but a tick only 99 ms after clock 0 does nothing.
  TickAt(99);
  EXPECT_TRUE(gFired.empty());
  TickAt(100);
  ASSERT_EQ(FiredSubjects(kEventTimer), std::vector<int32_t>{id});
  EXPECT_EQ(Timers.activeCount, 0);
  EXPECT_EQ(Timers.slots[0].id, 0);
}

TEST_F(TimersTest, RepeatsFollowTheTickTimeAndTheLastRemovesItsListeners) {
  GameInfo.GameClockMs = 0;
  int32_t id = CreateTimer(200, 0, 300, 3, kTimerNewId, 0);
  TickAt(250);  // late: the next firing moves to 550
  EXPECT_EQ(Timers.slots[0].due, 550u);
  // Nothing fires at 500, as the timer is due at 550. The tick at 600 fires it, and the next due
  // time is 600 + 300 = 900, not 550 + 300.
  TickAt(500);
  TickAt(600);
  EXPECT_EQ(Timers.slots[0].due, 900u);
  TickAt(1000);
  EXPECT_EQ(FiredSubjects(kEventTimer), (std::vector<int32_t>{id, id, id}));
  // Only the last firing carries the remove flag: the catch-all listener is gone.
  for (EventListener* n = EventListenerLists[kEventTimer]; n; n = n->next) EXPECT_TRUE(n->removed);
  EXPECT_EQ(EventListenerLists[kEventTimer], nullptr);
}

TEST_F(TimersTest, GatedFiringsAreConsumed) {
  GameInfo.NetworkMode = 2;  // a client
  CreateTimer(50, 0, 0, 1, 5, 0);
  TickAt(100);
  EXPECT_TRUE(gFired.empty());
  // The slot is freed although no listener heard the event, so the firing is not kept for later.
  EXPECT_EQ(Timers.activeCount, 0);
}

TEST_F(TimersTest, DelayedEventKeepsTypeSubjectUidAndRemoveFlagOnly) {
  Item item = MakeItem(3000);
  AllocItemUid(&item, 3000);
  EventAddListener(kEventItemHit, -1, 0, Record, nullptr, 0, 0);
  // Returns 1 for an accepted event, yet nothing is heard before the tick. The masks -5 and -7,
  // the second id 6 and the second uid 3001 are lost on the way and arrive as 0.
  EXPECT_EQ(EventTrigger(kEventItemHit, 4, 3000, -5, 6, 3001, -7, 1, 1, 0), 1);
  EXPECT_TRUE(FiredSubjects(kEventItemHit).empty());
  TickAt(100);
  ASSERT_EQ(FiredSubjects(kEventItemHit), std::vector<int32_t>{4});
  const Fired& hit = *std::find_if(gFired.begin(), gFired.end(),
                                   [](const Fired& f) { return f.type == kEventItemHit; });
  EXPECT_EQ(hit.uid, 3000u);
  EXPECT_EQ(hit.mask, 0);
  EXPECT_EQ(hit.secondId, 0);
  EXPECT_EQ(hit.secondUid, 0u);
  EXPECT_EQ(hit.secondMask, 0);
  // The delayed event's remove flag took the catch-all ItemHit listener.
  EXPECT_EQ(EventListenerLists[kEventItemHit], nullptr);
}

TEST_F(TimersTest, RefusedLowPriorityDelayIsDropped) {
  Occupy(901);
  EXPECT_EQ(EventTriggerDelayed(kEventControl, 77, 0, 10, 0, 1), 0);
  EXPECT_EQ(EventTriggerDelayed(kEventControl, 78, 0, 10, 0, 0), 1);
  // Added after both events were delayed: listeners are looked up when the event fires, not when
  // it is queued.
  EventAddListener(kEventControl, -1, 0, Record, nullptr, 0, 0);
  TickAt(100);
  EXPECT_EQ(FiredSubjects(kEventControl), std::vector<int32_t>{78});
}

TEST_F(TimersTest, SavedSectionRoundTripsByteForByte) {
  GameInfo.GameClockMs = 1000;
  // The three timers are due at 1500, 1700 and 1900 and sit in slots 0 to 2.
  CreateTimer(500, 0, 0, 1, kTimerNewId, 0);
  CreateTimer(700, 0, 250, 4, 12345, 0);
  CreateTimer(900, 0, 0, 1, kTimerNewId, 1);
  TickAt(1600);  // fires the first one: slot 0 becomes free
  SaveStream saved;
  ASSERT_EQ(TimersSave(&saved), 1);
  ASSERT_EQ(saved.data.size(), 8u + 48008u);

  // Empties the table, so that what is checked below can only come from the stream.
  TimersClear();
  SaveStream in;
  SaveStreamOpenRead(&in, saved.data.data(), saved.data.size());
  ASSERT_EQ(TimersLoad(&in), 1);
  EXPECT_EQ(SaveStreamRemaining(&in), 0u);
  SaveStream again;
  TimersSave(&again);
  EXPECT_EQ(again.data, saved.data);
  EXPECT_EQ(Timers.activeCount, 2);
  EXPECT_EQ(Timers.slots[1].id, 12345);
  EXPECT_EQ(Timers.slots[1].due, 1700u);

  // The same section written independently.
  testkit::Bytes expected = testkit::TimerSection(
      1600, 2, {{1, 1700, 250, 4, 12345}, {2, 1900, 0, 1, 100001}});
  // The save writes free slots as well, and slot 0 keeps its old due time. Offset 16 is where the
  // slots begin, after the 8 bytes of tag and size and 8 more.
  expected.PutU32At(8 + 8 + 8, 0);  // slot 0, fired: due 1500, repeats 0
  expected.PutU32At(8 + 8, 1500);
  EXPECT_EQ(expected.data, saved.data);
}

TEST_F(TimersTest, LoaderRejectsMismatchesAndKeepsTheLiveTable) {
  CreateTimer(5000, 0, 0, 1, 55, 0);
  const TimerTable before = Timers;
  testkit::Bytes good = testkit::TimerSection(0, 1, {{7, 300, 0, 1, 99}});
  struct Case {
    const char* what;
    testkit::Bytes bytes;
  } cases[] = {
      {"tag", good},
      {"size", good},
      {"count", testkit::TimerSection(0, 2, {{7, 300, 0, 1, 99}})},
      {"negative count", testkit::TimerSection(0, -1, {})},
      {"truncated", good},
      {"empty", {}},
  };
  // These edits go by position, so the order of the cases above must not change.
  cases[0].bytes.PutU32At(0, 0x06660007);
  cases[1].bytes.PutU32At(4, 48000);
  cases[4].bytes.data.resize(good.data.size() - 1);
  for (const Case& c : cases) {
    SaveStream in;
    SaveStreamOpenRead(&in, c.bytes.data.data(), c.bytes.data.size());
    EXPECT_EQ(TimersLoad(&in), 0) << c.what;
    EXPECT_EQ(std::memcmp(&Timers, &before, sizeof before), 0) << c.what;
  }
  SaveStream in;
  // The undamaged section loads, which shows that the refusals came from the damage.
  SaveStreamOpenRead(&in, good.data.data(), good.data.size());
  EXPECT_EQ(TimersLoad(&in), 1);
  EXPECT_EQ(Timers.slots[7].id, 99);
}

TEST(GameTime, FormatsHoursMinutesSecondsAndMilliseconds) {
  // 3600000 + 2 * 60000 + 3 * 1000 + 4: the milliseconds are written without leading zeros.
  EXPECT_STREQ(GameTimeText(3723004), "1:02:03.4");
}

}  // namespace
