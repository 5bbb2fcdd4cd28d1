/*
 * Checks script actions from text to effect: how a statement is compiled into a ThingToDo record,
 * how the record is saved and read back, and what it does when an event runs it. Parser tests feed
 * one token list straight to the compiling functions and inspect the record. Run-time tests
 * compile IF ... THEN scripts, raise the event by name and then look at listeners, items or shown
 * messages. Others press on the limits for sequential blocks, self-raising events and fanning
 * triggers, and a final walk over the action codes checks that their families neither overlap nor
 * leave gaps.
 */
#include <cstring>

#include "testkit/messages.h"
#include "missions/cargoactions.h"
#include "missions/creation.h"
#include "missions/descriptor.h"
#include "missions/mapactions.h"
#include "missions/moveactions.h"
#include "missions/presentation.h"
#include "missions/unitactions.h"
#include "missions/variables.h"
#include "script_fixture.h"
#include "shell/memory.h"

namespace {

// ScriptState keeps a pointer to the token list, so the list is a member and not a local: it has
// to outlive the call that fills it. It holds one text at a time.
class ActionTest : public ScriptTest {
 protected:
  // Tests that never call Tokens pass through here too, so freeing the list must also work while
  // it is still empty.
  void TearDown() override {
    FreeTokenList(&tokens);
    ScriptTest::TearDown();
  }
  // Makes the text the list being compiled, cursor on its first token.
  TokenList* Tokens(const char* text) {
    FreeTokenList(&tokens);
    TokenizeLine(text, &tokens, 0);
    ScriptState.tokens = &tokens;
    // The cursor goes back together with the list: a position left over from the previous text
    // would point into the middle of the new one or past its end.
    ScriptState.cursor = 0;
    return &tokens;
  }
  // The record is returned even when compiling fails and *ok is 0, so a test can also look at what
  // a refused statement left in it.
  ThingToDo Parse(const char* text, int* ok) {
    ThingToDo a;
    *ok = ThingToDoFromTokens(Tokens(text), &a);
    return a;
  }
  TokenList tokens{};
};

// Fixes the 100-byte saved form, which must not shift or older saves would be misread. Numbers are
// little-endian: delayMs 1500 is 0x05DC and so DC 05 00 00 at offset 8, arg1 -7 is F9 FF FF FF at
// offset 24, and the 16-bit y 300 is 2C 01 at offset 34. Giving nearly every field its own value
// makes swapped fields show up.
TEST_F(ActionTest, RecordHasItsSavedLayout) {
  ThingToDo a{};
  a.eventId = 0x01020304;
  a.eventType = 5;
  a.delayMs = 1500;
  a.code = 78;
  a.arg1 = -7;
  a.arg2 = 9;
  a.x = -2;
  a.y = 300;
  a.z = 40;
  a.relative = 1;
  a.varX = 11;
  a.varY = 12;
  a.varZ = 13;
  a.varType = 14;
  // The pointer itself is not saved. The four bytes at offset 60 just hold 1 to say that there is
  // a text.
  a.text = const_cast<char*>("t");
  a.objectType = 15;
  a.value = 16;
  a.value2 = 17;
  a.army = 4;
  a.kind = 19;
  a.facing = -1;
  a.decayMode = 21;
  a.decayRate = 22;
  a.maxDistance = 23;
  a.other = 24;
  a.period = 25;
  a.angle = 0xAB;
  uint8_t out[kThingToDoSize];
  ThingToDoWrite(a, out);
  const uint8_t golden[kThingToDoSize] = {
      0x04, 0x03, 0x02, 0x01, 5,  0,  0, 0,    0xDC, 0x05, 0,    0,    0,  0,  0,  0,    0,
      0,    0,    0,    78,   0,  0,  0, 0xF9, 0xFF, 0xFF, 0xFF, 9,    0,  0,  0,  0xFE, 0xFF,
      0x2C, 0x01, 40,   0,    0,  0,  1, 0,    0,    0,    11,   0,    0,  0,  12, 0,    0,
      0,    13,   0,    0,    0,  14, 0, 0,    0,    1,    0,    0,    0,  15, 0,  0,    0,
      16,   0,    0,    0,    17, 0,  0, 0,    4,    0,    0,    0,    19, 0,  0,  0,    0xFF,
      0xFF, 21,   0,    22,   0,  23, 0, 24,   0,    25,   0,    0xAB, 0,  0,  0};
  EXPECT_EQ(0, std::memcmp(out, golden, kThingToDoSize));
  ThingToDo back;
  int hasText = 0;
  // Reading reports the text through hasText and leaves the pointer null, so the caller has to
  // supply the string itself.
  ThingToDoRead(out, &back, &hasText);
  EXPECT_EQ(hasText, 1);
  EXPECT_EQ(back.text, nullptr);
  // Without the text put back, the second write would store 0 in the flag and differ from the
  // first.
  back.text = a.text;
  uint8_t again[kThingToDoSize];
  ThingToDoWrite(back, again);
  EXPECT_EQ(0, std::memcmp(again, golden, kThingToDoSize));
}

TEST_F(ActionTest, LocationsParseAsTheyAreWritten) {
  AddNameTableName("a", kNameVariable, 0);
  // Expected fields for each way to write a location. A leading + sets relative, a variable goes
  // to varX and leaves x at 0, and a bare name goes to arg2 as a name index. Refused texts keep
  // what was read before the error: "( 5 7 )" leaves x at 5, and the unclosed "( 5 , 7 , 30"
  // leaves all three numbers.
  struct Case {
    const char* text;
    int ok;
    int16_t x, y, z;
    int32_t relative;
    bool xVariable;
    const char* item;
    const char* message;
  } cases[] = {
      {"( 5 , 7 )", 1, 5, 7, 0, 0, false, nullptr, nullptr},
      {"+ ( 5 , -7 )", 1, 5, -7, 0, 1, false, nullptr, nullptr},
      {"( 5 , 7 , 30 )", 1, 5, 7, 30, 0, false, nullptr, nullptr},
      {"( refvar a , 7 )", 1, 0, 7, 0, 0, true, nullptr, nullptr},
      {"tower", 1, 0, 0, 0, 0, false, "tower", nullptr},
      {"( 5 7 )", 0, 5, 0, 0, 0, false, nullptr, "Line [   0]:  Comma expected in coordinates"},
      {"( refvar b , 7 )", 0, 0, 0, 0, 0, false, nullptr,
       "Line [   0]:  expected variable name but variable not declared"},
      {"( 5 , 7 , 30", 0, 5, 7, 30, 0, false, nullptr, "Line [   0]:  Unexpected end of script."},
      {"( x , 7 )", 0, 0, 0, 0, 0, false, nullptr,
       "Line [   0]:  expected token of type Integer or keyword 'RefVar'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case compares the whole console, so messages from the case before must be gone.
    DashMessagesShown().clear();
    ThingToDo a{};
    EXPECT_EQ(LocationFromTokens(Tokens(c.text), &a, 0), c.ok);
    EXPECT_EQ(a.x, c.x);
    EXPECT_EQ(a.y, c.y);
    EXPECT_EQ(a.z, c.z);
    EXPECT_EQ(a.relative, c.relative);
    EXPECT_EQ(a.varX, c.xVariable ? Index("a") : 0);
    if (c.item) {
      EXPECT_EQ(a.arg2, Index(c.item));
    }
    EXPECT_EQ(Console(),
              c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
}

TEST_F(ActionTest, TriggersCompileTheirEventAndItem) {
  AddNameTableName("wait", kNameVariable, 0);
  int ok = 0;
  ThingToDo a = Parse("trigger boom", &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(a.eventId, Id("boom"));
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.arg2, 0);
  // A delay given as a variable is stored as its name index in varX, to be looked up when the
  // action runs; a literal such as 1500 below goes to delayMs.
  a = Parse("triggerdelay refvar wait boom crate", &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(a.varX, Index("wait"));
  EXPECT_EQ(a.arg2, Index("crate"));
  a = Parse("triggerdelay 1500 boom lastcreated", &ok);
  EXPECT_EQ(a.delayMs, 1500);
  EXPECT_EQ(a.arg2, kNameIndexLastCreated);
  a = Parse("trigger boom green lastcreated", &ok);  // accepted, without effect
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(a.army, 0);
  a = Parse("trigger boom me", &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(a.arg1, kNameIndexMe);
  EXPECT_EQ(a.army, 4);  // no colour given: none
  // A number cannot stand for the item, so the statement fails although its delay and event were
  // read.
  a = Parse("triggerdelay 5 boom 7", &ok);
  EXPECT_EQ(ok, 0);
  // The console is not cleared between these parses, hence back(): the newest message is the one
  // that counts.
  EXPECT_EQ(Console().back(), "Line [   0]:  bad item name for Me on trigger");
  a = Parse("heal", &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Console().back(), "Line [   0]:  Unexpected end of script.");
  // This action takes no arguments, so ending right after the keyword is fine, unlike heal above.
  a = Parse("restorecamerafocus", &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(a.code, 39);
  EXPECT_EQ(Parse("then", &ok).code, 0);
  EXPECT_EQ(ok, 0);
}

// Record is a plain function used as a listener, so what it sees goes into these globals. They
// survive from test to test; a test that counts calls resets gCalls first.
uint32_t gLastUid;
int gCalls;
void Record(int32_t, int32_t, uint32_t uid, int32_t, int32_t, uint32_t, int32_t, void*) {
  gLastUid = uid;
  ++gCalls;
}

// Covers the immediate trigger, the trigger with an item and the delayed one, counting calls as it
// goes: go, named and the first later make 3, and the timer makes the fourth.
TEST_F(ActionTest, TriggersRaiseTheirEventWithTheRightItem) {
  NamedItem("crate", 3200);
  const int32_t wait = AddNameTableName("wait", kNameVariable, 0);
  Compile(
      "IF go THEN trigger boom\n"
      "IF named THEN trigger boom crate\n"
      "IF later THEN triggerdelay refvar wait boom\n");
  EventAddListener(kEventControl, Id("boom"), 0, Record, nullptr, 0, 0);
  gCalls = 0;
  Raise("go", 3300);
  EXPECT_EQ(gLastUid, 3300u);  // the uid of the event being handled
  Raise("named", 3300);
  EXPECT_EQ(gLastUid, 3200u);
  Raise("later", 3400);  // the variable holds 0: at once
  EXPECT_EQ(gCalls, 3);
  // From here on the same compiled action waits 1500 ms, which shows that the variable is read at
  // each run and not fixed when compiling.
  NameTable.entries[wait].value = 1500;
  Raise("later", 3400);
  EXPECT_EQ(gCalls, 3);
  GameInfo.GameClockMs = 1000;
  TimersTick();
  EXPECT_EQ(gCalls, 3);
  // The tick at 1000 came before the 1500 ms were over; this one comes after. The listener then
  // still gets 3400, the uid the event carried when the delay began.
  GameInfo.GameClockMs = 1600;
  TimersTick();
  EXPECT_EQ(gCalls, 4);
  EXPECT_EQ(gLastUid, 3400u);

  // Each condition is tried alone: the event system is switched on again before the network mode
  // changes, so the count staying at 4 speaks for both.
  GameInfo.EventSystemOn = 0;
  RunScriptLine("trigger boom");
  GameInfo.EventSystemOn = 1;
  GameInfo.NetworkMode = 2;
  RunScriptLine("trigger boom");
  EXPECT_EQ(gCalls, 4);
}

// Checks which source wins when a record names several. Variables beat the item's position, giving
// (70, 80) and not (40, 60), and an explicit z of 30 beats the tower's altitude of 25.
TEST_F(ActionTest, LocationsAndAltitudesResolveAtRunTime) {
  Item* tower = NamedItem("tower", 3500);
  tower->X = 40;
  tower->Y = 60;
  tower->Altitude = 25;
  const int32_t vx = AddNameTableName("vx", kNameVariable, 70);
  const int32_t vy = AddNameTableName("vy", kNameVariable, 80);
  ThingToDo a{};
  a.arg2 = tower->NameIndex;
  EXPECT_EQ(ResolveActionPoint(a, 0), PackPoint(40, 60));
  EXPECT_EQ(ResolveActionAltitude(a, 0), 25);
  a.z = 30;
  EXPECT_EQ(ResolveActionAltitude(a, 0), 30);
  a.varX = vx;
  a.varY = vy;
  EXPECT_EQ(ResolveActionPoint(a, 0), PackPoint(70, 80));
  a = ThingToDo{};
  a.y = 50;  // written ( 0 , 50 ): an item location without an item
  EXPECT_EQ(ResolveActionPoint(a, 0), PackPoint(0, 50));
  // With no z and no item to take a height from, the result is -10000.
  EXPECT_EQ(ResolveActionAltitude(a, 0), -10000);
  // Me stands for the item of the event, passed here as uid 3500, which is the tower. Its position
  // now replaces the written ( 0 , 50 ).
  a.arg2 = kNameIndexMe;
  EXPECT_EQ(ResolveActionPoint(a, 3500), PackPoint(40, 60));
  EXPECT_EQ(ResolveActionItem(kNameIndexGreen, 0), nullptr);  // 100 is no uid
}

TEST_F(ActionTest, OrdersSendUnitsToPlacesAndAfterLeaders) {
  VehicleWorld();
  Compile(
      "IF go THEN createvehicle \"lead\" jeep ( 300 , 300 ) green,\n"
      "  createvehicle \"tail\" jeep ( 300 , 500 ) green,\n"
      "  order lead goto ( 600 , 296 ) inmode ignore,\n"
      "  order tail follow lead\n"
      "IF nowhere THEN order lead goto ( 100 , 100 ) inmode sideways\n");
  Raise("go");
  // An item created by a script is found under the id of its script name, used directly as its
  // uid.
  Item* lead = ItemFromUid(static_cast<uint32_t>(Id("lead")));
  Item* tail = ItemFromUid(static_cast<uint32_t>(Id("tail")));
  ASSERT_NE(lead, nullptr);
  ASSERT_NE(tail, nullptr);
  // Destinations are compared within 16 pixels, so the unit may settle on a point near the written
  // one.
  EXPECT_NEAR(PointX(AsUnit(lead)->Destination), 600, 16);
  EXPECT_NEAR(PointY(AsUnit(lead)->Destination), 296, 16);
  EXPECT_EQ(AsUnit(lead)->AiMode, kAiIgnore);
  EXPECT_EQ(AsUnit(tail)->OrderTargetUid, lead->Uid);
  // An unknown mode fails the statement: the lead keeps its orders.
  Raise("nowhere");
  EXPECT_NEAR(PointX(AsUnit(lead)->Destination), 600, 16);
}

TEST_F(ActionTest, ReinforcementsAreCreatedAtTheirLocation) {
  VehicleWorld();
  Item* landing = NamedItem("landing", 3600);
  landing->X = 90;
  landing->Y = 300;
  Compile(
      "IF go THEN createvehicle \"relief\" tank landing green\n"
      "IF gone THEN createvehicle \"lost\" jeep nowhere green\n");
  Raise("go");
  Raise("gone");
  // LastCreatedItem must still be the tank: the creation at the unknown place came later but made
  // nothing that could replace it.
  Vehicle* relief = AsVehicle(ItemFromUid(LastCreatedItem));
  ASSERT_NE(relief, nullptr);
  EXPECT_EQ(relief->VehicleType, 1);
  EXPECT_EQ(relief->unit.item.X, 90);
  EXPECT_EQ(WorldItemIndex.count, 2);  // the landing and the tank: nothing made nowhere
}

TEST_F(ActionTest, ActionBlocksStayInsideTheirActions) {
  Compound* c = NewCompound();
  c->actionOrder = kActionOrderRandom;
  // A random choice among zero actions would divide by the count, so the empty block has to return
  // first.
  RunActionBlock(c, 0);  // no actions: nothing, no division
  c->actionOrder = kActionOrderSequential;
  // More actions than the index byte holds, as only a damaged saved game
  // could bring: the index wraps to the block's start, never past its end.
  for (int i = 0; i < 200; ++i) {
    ThingToDo a{};
    a.eventId = kNoTriggerEvent;
    a.code = kActionShowMessage;
    const std::string text = "m" + std::to_string(i);
    // The text is allocated anew for each record and goes with it into the compound; this test
    // never frees it itself.
    a.text = static_cast<char*>(TrackedAlloc(text.size() + 1));
    std::memcpy(a.text, text.c_str(), text.size() + 1);
    ASSERT_TRUE(CompoundAddAction(c, a));
  }
  // One run carries out one action. Runs 1 to 128 show m0 to m127, then the index wraps and run
  // 129 shows m0 again, leaving nextIndex at 1. m128 and beyond are never reached.
  for (int i = 0; i < 129; ++i) RunActionBlock(c, 0);
  EXPECT_EQ(Shown("m127"), 1);
  EXPECT_EQ(Shown("m128"), 0);
  EXPECT_EQ(Shown("m0"), 2);
  EXPECT_EQ(c->nextIndex, 1);
  c->nextIndex = -5;  // from a damaged saved game
  RunActionBlock(c, 0);
  EXPECT_EQ(Shown("m0"), 3);
  FreeCompound(c);
}

TEST_F(ActionTest, SequentialBlocksHoldAtMost127Actions) {
  std::string ok = "IF go THEN SEQUENTIAL showmessage \"a\"";
  // The first action is already in the string, so counting from 1 gives exactly 127, the largest
  // block accepted. The second script adds one more and is refused.
  for (int i = 1; i < 127; ++i) ok += ", showmessage \"a\"";
  Compile(ok + "\n");
  EXPECT_EQ(CompoundsLinked(), 1);
  EXPECT_FALSE(ShownContaining("at most 127"));
  Compile(ok + ", showmessage \"a\"\n", "n.txt");
  EXPECT_TRUE(ShownContaining("A SEQUENTIAL block holds at most 127 actions."));
}

// An event that raises itself nests until the depth limit stops it. The message stands after the
// trigger, so it also shows that the rest of each block still runs once the inner raise returns.
TEST_F(ActionTest, SelfTriggeringScriptsEnd) {
  Compile("IF ping THEN trigger ping, showmessage \"p\"");
  Raise("ping");
  EXPECT_GT(Shown("p"), 0);
  EXPECT_LE(Shown("p"), kEventMaxDepth);
  ThingToDo odd{};
  odd.eventId = kNoTriggerEvent;
  // Codes that no action answers to: 33 and 108 are gaps in the numbering, and 0 and -4 lie below
  // the first code. The test is that ExecuteAction returns.
  for (int32_t code : {0, 33, 108, 118, -4}) {
    odd.code = code;
    ExecuteAction(&odd, 0);
  }
}

TEST_F(ActionTest, FanningTriggersStopWithinTheirBudget) {
  // Two triggers per action double the work at every level: without a budget
  // for the whole chain this would run about 2^32 actions.
  Compile("IF ping THEN trigger ping, trigger ping, showmessage \"p\"");
  Raise("ping");
  EXPECT_GT(Shown("p"), 0);
  EXPECT_LE(Shown("p"), 10000);
}

TEST_F(ActionTest, ClausesParseToTypeSubjectAndSecond) {
  const int32_t tank1 = AddNameTableName("tank1", kNameItem, 0);
  // A declared name such as tank1 yields its name index, while a description yields a value with
  // the top bit set. Adding green to tank turns 0x80000010 into 0x80004010. The closing x gives
  // the parser a word after the description, since "killed tank" at the end of the text is
  // refused; "killed me" needs none.
  struct Case {
    const char* text;
    int ok;
    int32_t type, subject, second;
  } cases[] = {
      {"killed green tank x", 1, kEventItemDestroyed, static_cast<int32_t>(0x80004010u), 0},
      {"killed tank by green trooper x", 1, kEventItemDestroyed, static_cast<int32_t>(0x80000010u),
       static_cast<int32_t>(0x8000400Cu)},
      {"hit tank1 by .brask. x", 1, kEventItemHit, tank1, static_cast<int32_t>(0x8000000Eu)},
      {"landed roachcoach x", 1, kEventCopterLand, static_cast<int32_t>(0x80000000u), 0},
      {"pickedup grey npc weapon x", 1, kEventItemPickedup, static_cast<int32_t>(0x81012000u), 0},
      {"killed me", 1, kEventItemDestroyed, static_cast<int32_t>(0x80000000u), 0},
      {"killed", 0, 0, 0, 0},
      {"killed tank", 0, 0, 0, 0},  // ends after a word
      {"then", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting at -1 proves that an expected 0 was really written. After a refusal the three
    // values are not compared.
    int32_t type = -1, subject = -1, second = -1;
    EXPECT_EQ(EventFromTokens(Tokens(c.text), &type, &subject, &second), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(subject, c.subject);
    EXPECT_EQ(second, c.second);
  }
}

TEST_F(ActionTest, WeaponKeywordsGiveTheirTypes) {
  // Pins keywords to the type numbers that scripts rely on. The last two rows, a vehicle word and
  // a bracket, are no weapons and share the result 117.
  struct Case {
    const char* word;
    int32_t type;
  } cases[] = {{"grenade", 2},
               {"airstrike", 24},
               {"paratroopers", 25},
               {"vehiclearmor", 31},
               {"vehicleammo", 32},
               {"vehiclenitro", 33},
               {"longfreezemortar", 59},
               {"glue", 60},
               {"gustfall", 70},
               {"forwardgun", 72},
               {"ecmchaff", 84},
               {"thrownfirecracker", 86},
               {"groundmissile", 97},
               {"airblastmissile", 101},
               {"matches", 104},
               {"submissile", 106},
               {"heatray", 111},
               {"wextra03", 115},
               {"stingermissile", 116},
               {"tank", 117},
               {"(", 117}};
  for (const Case& c : cases) EXPECT_EQ(KeywordToObjectType(FindKeyword(c.word)), c.type) << c.word;
}

}  // namespace

// Every assigned action code is carried out by exactly one family.
TEST(ActionFamilies, EveryCodeHasOneFamily) {
  for (int32_t code = 1; code <= kActionLast; ++code) {
    const bool unassigned = code == 33 || code == 35 || code == 93 || code == 101 || code == 108;
    // Adding the answers catches both mistakes: a code no family claims gives 0, and one claimed
    // twice gives 2. A new code has to be added to exactly one family, or to the gaps above.
    const int families = IsVariableAction(code) + IsPresentationAction(code) + IsCreationAction(code) +
                         IsUnitAction(code) + IsCargoAction(code) + IsMapAction(code) + IsMoveAction(code);
    EXPECT_EQ(families, unassigned ? 0 : 1) << code;
  }
}
