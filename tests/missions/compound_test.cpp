/*
 * Compiles short mission scripts, raises events against them and counts how often an IF runs its
 * actions. Most tests call Compile, raise control events by name or send item events with class
 * masks, then count the texts that showmessage put up. Time conditions are driven by setting
 * GameInfo.GameClockMs and calling TimersTick. The save tests take a section as bytes with Saved
 * and feed it back through Load, sometimes altered. Event system, names and clock are global, so a
 * loop over several scripts resets what it uses.
 */
#include <cstring>
#include <sstream>

#include "testkit/messages.h"
#include "script_fixture.h"
#include "shell/memory.h"
#include "shell/savestream.h"

namespace {

class CompoundTest : public ScriptTest {
 protected:
  // Raises the named control events in turn.
  static void RaiseAll(const std::string& names) {
    std::istringstream in(names);
    for (std::string name; in >> name;) Raise(name.c_str());
  }
  static std::vector<uint8_t> Saved(int (*save)(SaveStream*)) {
    SaveStream out;
    EXPECT_EQ(save(&out), 1);
    return out.data;
  }
  static int Load(int (*load)(SaveStream*), const std::vector<uint8_t>& bytes) {
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data(), bytes.size());
    return load(&in);
  }
};

// A row gives the condition, the kind the compiler must choose and the runs expected after the
// events. Count and repeat run once: in a b a b a b a the third event completes repeat 3 and the
// four after it add nothing. A butnot event bars the runs that would follow it: a b c a gives 2,
// for the first a and for b, while the last a is lost.
TEST_F(CompoundTest, CombinationKindsAgainstEventSequences) {
  struct Case {
    const char* events;
    int32_t kind;
    const char* sequence;
    int runs;
  } cases[] = {
      {"a b", kCompoundOneOf, "a b x", 2},
      {"allof a b", kCompoundAllOf, "a a b", 1},
      {"allof a b", kCompoundAllOf, "a a b a b", 2},  // the flags were cleared by the run
      {"inorder a b c", kCompoundInOrder, "a c b c", 1},
      {"inorder a b c", kCompoundInOrder, "b c a", 0},
      {"count 2 of a b c", kCompoundCount, "a a b", 1},
      {"count 2 of a b c", kCompoundCount, "a a b c a b", 1},
      {"repeat 3 of a b", kCompoundRepeat, "a b a", 1},
      {"repeat 3 of a b", kCompoundRepeat, "a b a b a b a", 1},
      {"a after b", kCompoundAllOfCancel, "a", 1},
      {"a after b", kCompoundAllOfCancel, "b a", 1},
      {"a after b", kCompoundAllOfCancel, "a a", 2},
      {"a after b", kCompoundAllOfCancel, "b", 0},
      {"a after b and c after d", kCompoundAllOfCancel, "a c b c a", 2},
      {"allof a b butnot c", kCompoundAllOfButNot, "a b", 1},
      {"allof a b butnot c", kCompoundAllOfButNot, "a b c a b", 1},
      {"allof a b butnot c", kCompoundAllOfButNot, "c a b", 0},
      {"a b butnot c", kCompoundOneOfButNot, "a b c a", 2},
      {"killed x killed y butnot killed z", kCompoundAllOfButNot, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.events) + " / " + c.sequence);
    // Without this reset the last row's compound would still be linked, and the count of exactly 1
    // below would not hold.
    ShutDownEventSystem();
    InitNameTable();
    DashMessagesShown().clear();
    Compile(std::string("IF ") + c.events + " THEN showmessage \"run\"");
    ASSERT_EQ(CompoundsLinked(), 1) << Console().front();
    EXPECT_EQ(CompoundList->kind, c.kind);
    RaiseAll(c.sequence);
    EXPECT_EQ(Shown("run"), c.runs);
  }
}

// Clauses without an item's name are matched against the class mask in the event. Both tank masks
// share 0x80000010, while 0x4000 marks green and 0x20000 blue, so the green tank clause takes the
// first kill and not the second.
TEST_F(CompoundTest, ItemClausesMatchNamesAndClassMasks) {
  Item* tank = NamedItem("tank1", 3000, kItemTypeVehicle);
  Compile(
      "IF killed green tank THEN showmessage \"green tank\"\n"
      "IF killed tank BY green trooper THEN showmessage \"by trooper\"\n"
      "IF hit tank1 THEN showmessage \"named\"\n"
      "IF killed roachcoach THEN showmessage \"any\"\n");
  EXPECT_EQ(tank->State & 0x100u, 0x100u);  // hits on it are reported
  const int32_t greenTank = static_cast<int32_t>(0x80004010u);
  const int32_t blueTank = static_cast<int32_t>(0x80020010u);
  const int32_t greenTrooper = static_cast<int32_t>(0x8000400Cu);
  EventMessageSend(kEventItemDestroyed, -1, 0, greenTank, 0, 0, 0, 0, 0);
  // The seventh argument is the mask of whoever did it. The first kill left it 0, so the BY clause
  // counts just this one.
  EventMessageSend(kEventItemDestroyed, -1, 0, blueTank, 0, 0, greenTrooper, 0, 0);
  EventMessageSend(kEventItemHit, tank->NameIndex, 3000, blueTank, 0, 0, 0, 0, 0);
  EXPECT_EQ(Shown("green tank"), 1);
  EXPECT_EQ(Shown("by trooper"), 1);
  EXPECT_EQ(Shown("named"), 1);
  EXPECT_EQ(Shown("any"), 2);
}

// The script is empty, so the win events need no IF of their own. A later win event overwrites the
// winner of an earlier one.
TEST_F(CompoundTest, WinEventsEndTheMission) {
  Compile("");
  Raise("greywins");
  EXPECT_EQ(MissionWinner, 3);
  EXPECT_EQ(TeamWin, 0);
  EXPECT_EQ(MissionEndRequest, 1);
  Raise("blueteamwins");
  EXPECT_EQ(MissionWinner, 2);
  EXPECT_EQ(TeamWin, 1);
}

TEST_F(CompoundTest, RedeployPutsTheItemBackAndKeepsItsListener) {
  Item* crate = NamedItem("crate", 3100);
  crate->X = 40;
  crate->Y = 50;
  Compile("");
  for (int time = 0; time < 2; ++time) {  // the listener stays for the next time
    crate->Flags |= kItemUndeployed;
    EventTrigger(kEventControl, ItemRedeployId, 3100, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(crate->Flags & kItemUndeployed);
    EXPECT_EQ(crate->X, 40);
  }
  EventTrigger(kEventControl, ItemRedeployId, 4444, 0, 0, 0, 0, 0, 0, 0);  // gone: nothing
}

TEST_F(CompoundTest, TimeAbsoluteCountsFromTheMissionStart) {
  // Compiled and registered while events are off, as a level load does.
  GameInfo.EventSystemOn = 0;
  Compile("IF timeabsolute 500 THEN showmessage \"late\"");
  StartMissionScript();
  GameInfo.GameClockMs = 400;
  TimersTick();
  EXPECT_EQ(Shown("late"), 0);
  GameInfo.GameClockMs = 600;
  TimersTick();
  EXPECT_EQ(Shown("late"), 1);
  GameInfo.GameClockMs = 5000;
  TimersTick();
  EXPECT_EQ(Shown("late"), 1);
}

// A resumed game and a later mission part keep the start the compound
// already had: it fires once, at its first time.
TEST_F(CompoundTest, TimeAbsoluteFiresOnceAcrossAResumeAndALaterPart) {
  // Both passes must end with one message. Saved at 600 it is already out and the load must not
  // bring it again; saved at 300 it is still owed and has to come at the 700 tick.
  for (const bool firedBeforeSave : {false, true}) {
    SCOPED_TRACE(firedBeforeSave ? "saved after it fired" : "saved while it waited");
    ShutDownEventSystem();
    InitNameTable();
    DashMessagesShown().clear();
    GameInfo.GameClockMs = 0;
    TimersClear();
    Write("m.txt", "IF timeabsolute 500 THEN showmessage \"late\"");
    TokenList tokens{};
    LoadScript("m.txt", &tokens);
    GameInfo.EventSystemOn = 0;
    EventSystemStart();
    StartMissionScript();
    GameInfo.GameClockMs = firedBeforeSave ? 600 : 300;
    TimersTick();
    const std::vector<uint8_t> timers = Saved(TimersSave);
    const std::vector<uint8_t> compounds = Saved(SaveCompounds);
    const std::vector<uint8_t> listeners = Saved(SaveListeners);
    // The resume: sections in file order, with the saved events switch on.
    GameInfo.EventSystemOn = 1;
    ASSERT_EQ(Load(TimersLoad, timers), 1);
    ASSERT_EQ(Load(LoadCompounds, compounds), 1);
    ASSERT_EQ(Load(LoadListeners, listeners), 1);
    GameInfo.GameClockMs = 700;
    TimersTick();
    EXPECT_EQ(Shown("late"), 1);
    // A further part compiles and starts again.
    Write("m2.txt", "IF other THEN showmessage \"other\"");
    LoadScript("m2.txt", &tokens);
    EventSystemStart();
    StartMissionScript();
    // Had the further part started the wait again at 700, it would be due at 1200, and this tick
    // at 3000 would show the text twice.
    GameInfo.GameClockMs = 3000;
    TimersTick();
    EXPECT_EQ(Shown("late"), 1);
  }
}

// Just the compound section is loaded, over a live list, and later events still reach the loaded
// compounds. The load replaces the list instead of adding to it, hence 3 linked at the end and not
// 6.
TEST_F(CompoundTest, CompoundSectionRoundTripsWithProgressAndTexts) {
  Compile(
      "IF allof a b THEN showmessage \"both\"\n"
      "IF c THEN sequential showmessage \"one\", showmessage \"two\", showmessage \"three\"\n"
      "IF d TESTVAR 1 < 2 THEN showmessage \"tested\"\n");
  Raise("a");
  Raise("c");
  const std::vector<uint8_t> saved = Saved(SaveCompounds);
  ASSERT_EQ(Load(LoadCompounds, saved), 1);
  EXPECT_EQ(Saved(SaveCompounds), saved);
  Raise("b");  // a was seen before the save
  Raise("c");
  Raise("d");
  EXPECT_EQ(Shown("both"), 1);
  EXPECT_EQ(Shown("one"), 1);
  EXPECT_EQ(Shown("two"), 1);  // the sequence went on across the load
  EXPECT_EQ(Shown("tested"), 1);
  EXPECT_EQ(CompoundsLinked(), 3);
}

TEST_F(CompoundTest, ALongActionTextKeepsTheSectionAligned) {
  Compile("IF a THEN showmessage \"x\"\nIF b THEN showmessage \"after\"");
  Compound* first = CompoundList->next;  // the IF on a
  // The text is memory of the tracked allocator, so the old one goes back through TrackedFree and
  // its replacement comes from TrackedAlloc: 300 letters and the closing zero.
  TrackedFree(first->actions[0].text);
  first->actions[0].text = static_cast<char*>(TrackedAlloc(301));
  std::memset(first->actions[0].text, 'y', 300);
  first->actions[0].text[300] = 0;
  ASSERT_EQ(Load(LoadCompounds, Saved(SaveCompounds)), 1);
  EXPECT_EQ(std::strlen(CompoundList->next->actions[0].text), kActionTextMax);
  Raise("b");
  EXPECT_EQ(Shown("after"), 1);
}

TEST_F(CompoundTest, BadCompoundSectionsAreRefusedAndKeepTheLiveList) {
  Compile("IF a THEN showmessage \"kept\"");
  const std::vector<uint8_t> good = Saved(SaveCompounds);
  // Copies the good section and overwrites four bytes, low byte first: 0x7FFFFFFF at 16 is stored
  // as FF FF FF 7F. Each row thus differs from a loadable section in one field.
  auto with = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
  };
  // Offsets: tag 0, record tag 4, head 8 (kind 8, clause count 16, test
  // count 28, action count 36, order 44), clauses 64.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"tag", with(0, 0x06660004)},
      {"kind", with(8, 9)},
      {"clause count", with(16, 0x7FFFFFFF)},
      {"negative test count", with(28, 0xFFFFFFFF)},
      {"action count", with(36, 1000)},
      {"action order", with(44, 4)},
      {"clause type", with(64, 16)},
      {"end tag", with(good.size() - 4, 0x12345678)},
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(LoadCompounds, c.bytes), 0);
    EXPECT_EQ(CompoundsLinked(), 1);
  }
  Raise("a");
  EXPECT_EQ(Shown("kept"), 1);
}

TEST_F(CompoundTest, ListenerSectionKeepsDelayedEventsAndPadChanges) {
  Compile("IF later THEN showmessage \"fired\"");
  ASSERT_EQ(EventTriggerDelayed(kEventControl, GetEventId("later"), 0, 300, 0, 0) != 0, true);
  PadTable[3].index = 3;
  EventAddListener(kEventControl, 123456, 0, PadActivateLater, &PadTable[3], 0, 0);
  const std::vector<uint8_t> saved = Saved(SaveListeners);
  const std::vector<uint8_t> timers = Saved(TimersSave);
  EventSystemStart();  // drops every listener, as a load starts afresh
  ASSERT_EQ(Load(TimersLoad, timers), 1);
  ASSERT_EQ(Load(LoadListeners, saved), 1);
  EXPECT_EQ(Saved(SaveListeners), saved);
  EXPECT_EQ(PadTable[3].pendingActivationId, 123456);
  GameInfo.GameClockMs = 400;
  TimersTick();
  EXPECT_EQ(Shown("fired"), 1);

  // The search finds the word before the pad index and overwrites the two low bytes of the index.
  // 3 is stored as 03 00 and becomes 58 02, that is 2 * 256 + 88 = 600, which the load must
  // refuse.
  std::vector<uint8_t> badPad = saved;
  // The pad entry: record tag, type, subject, kind, then the pad index.
  for (size_t i = 4; i + 20 <= badPad.size(); i += 4)
    if (badPad[i] == 0x04 && badPad[i + 1] == 0x00 && badPad[i + 2] == 0x67 &&
        badPad[i + 3] == 0x06)
      badPad[i + 4] = 0x58, badPad[i + 5] = 0x02;  // 600
  EXPECT_EQ(Load(LoadListeners, badPad), 0);
  // The closing word is swapped for another of the same length, so the refusal comes from its
  // value and not from running out of bytes.
  std::vector<uint8_t> noEnd(saved.begin(), saved.end() - 4);
  noEnd.insert(noEnd.end(), {0x01, 0x00, 0x66, 0x07});
  EXPECT_EQ(Load(LoadListeners, noEnd), 0);
}

}  // namespace
