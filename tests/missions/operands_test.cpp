/*
 * Checks the operands of TESTVAR clauses, from the parsed form to the values they read in play,
 * and the ONOBJSTATE blocks that choose an action by an object's state. Compile turns each IF into
 * a compound on CompoundList; after EventSystemStart, Raise sends the control event an IF waits
 * for, and a message shows whether its clauses held. The parse tests look at the stored clauses or
 * the error messages instead and raise no event.
 */
#include <string>

#include "testkit/messages.h"
#include "missions/nametable.h"
#include "missions/objscript.h"
#include "missions/operands.h"
#include "pad_fixture.h"

namespace {

class OperandsTest : public PadWorldTest {
 protected:
  void TearDown() override {
    // The event system goes down first, before the fixture frees the scripts and pads that the
    // compiled IFs refer to.
    ShutDownEventSystem();
    PadWorldTest::TearDown();
  }
  static Item* Crate(int x, const char* name) {
    return MakeObject(name, 4, MakeObjId(43, 3, 0), PackPoint(x, 300), kItemMap, 0, 0);
  }
  static int Shown(const char* text) {
    int n = 0;
    for (const DashMessageRecord& r : DashMessagesShown()) n += r.text == text;
    return n;
  }
  static void Raise(const char* name, uint32_t uid = 0) {
    // The uid picks the item that "me" stands for in the clauses; with 0 there is none.
    EventMessageSend(kEventControl, GetEventId(name), uid, 0, 0, 0, 0, 0, 0);
  }
  static const TestClause& Clause(int compound) {
    // The newest compound heads the list, so index 0 is the last IF in the text and, of four,
    // index 3 is the first. The index must be below the number of compiled IFs, as the walk does
    // not test for the end.
    Compound* c = CompoundList;
    for (int i = 0; i < compound; ++i) c = c->next;
    return c->tests[0];
  }
};

TEST_F(OperandsTest, OperandsParseToKindAndValues) {
  ASSERT_EQ(Compile("VARIABLE v 3\nPAD gate 9\n"
                    "IF a TESTVAR v = -4 THEN trace 0\n"
                    "IF b TESTVAR getpadstatus gate <> itemtopaddistance crate gate THEN trace 0\n"
                    "IF c TESTVAR hasitem me crate >= isally green blue THEN trace 0\n"
                    "IF d TESTVAR getdisguise me < teamscore tan THEN trace 0\n"),
            1);
  EventSystemStart();
  const int32_t pad = NameTableAt(FindNameTableName("gate"))->value;
  // A clause holds the left kind with its two values, the right kind with its two, then the
  // comparison: 0 for =, 1 for <>, 2 for <, 5 for >=. Names are stored as name table indexes, but
  // itemtopaddistance keeps the pad's own table index, already looked up.
  const struct {
    int compound;
    TestClause expected;
  } cases[] = {
      {3, {kOperandVariable, FindNameTableName("v"), 0, kOperandInteger, -4, 0, 0}},
      {2, {kOperandPadStatus, FindNameTableName("gate"), 0, kOperandItemToPad, FindNameTableName("crate"), pad, 1}},
      {1, {kOperandHasItem, kNameIndexMe, FindNameTableName("crate"), kOperandAlly, 0, 2, 5}},
      {0, {kOperandDisguise, kNameIndexMe, 0, kOperandTeamScore, 1, 0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compound);
    const TestClause& t = Clause(c.compound);
    // Comparing the raw bytes covers the whole clause at once, unused values included, which must
    // therefore be 0.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t), sizeof t),
              std::string(reinterpret_cast<const char*>(&c.expected), sizeof t));
  }
}

TEST_F(OperandsTest, BadOperandsFailTheirIf) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"IF a TESTVAR ghost = 1 THEN trace 0\n", "Unrecognized operand in testvar clause."},
      {"IF a TESTVAR trace = 1 THEN trace 0\n", "Unrecognized operand in testvar clause."},
      {"IF a TESTVAR getpadstatus 4 = 1 THEN trace 0\n", "expected token of different type "},
      {"IF a TESTVAR getpadstatus nowhere = 1 THEN trace 0\n", "Name required after PADSTATUS"},
      {"VARIABLE v 1\nIF a TESTVAR getpadstatus v = 1 THEN trace 0\n", "PADSTATUS name was not a pad"},
      {"IF a TESTVAR itemtopaddistance me nowhere = 1 THEN trace 0\n",
       "Pad name required for GetItemToPadDistance"},
      {"VARIABLE w 1\nIF a TESTVAR itemtopaddistance me w = 1 THEN trace 0\n",
       "GetItemToPadDistance name was not a pad"},
      {"IF a TESTVAR gethealth", "Unexpected end of script."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    InitNameTable();
    DashMessagesShown().clear();
    Compile(c.text);
    EXPECT_TRUE(ShownContaining(c.message));
    // A failed IF must leave nothing on the list, or its half-read clause could run later.
    EXPECT_EQ(CompoundList, nullptr);
  }
}

// Operands read the world when the IF's events have come: each clause below
// shows its letter when it holds.
TEST_F(OperandsTest, ClausesReadTheWorldWhenTheirEventComes) {
  Item* crate = Crate(500, "crate");
  Item* box = Crate(530, "box");
  ASSERT_TRUE(crate && box);
  crate->Health = 40;
  crate->Altitude = 12;
  ObjectFieldsOf(crate)->damageVariant = 2;
  // The numbers come from the setup: health 40 equals v, the box is 530 - 500 = 30 away, and the
  // gate, centred at (500, 400), is 100 from the crate at (500, 300).
  ASSERT_EQ(Compile("VARIABLE v 40\nPAD gate 9\n"
                    "IF go TESTVAR gethealth me = v and getx me = 500 and gety me = 300 THEN showmessage \"a\"\n"
                    "IF go TESTVAR getz me = 12 and getelevation me = 12 and getdmglvl me = 2 THEN showmessage \"b\"\n"
                    "IF go TESTVAR getx me > 400 THEN showmessage \"c\"\n"
                    "IF go TESTVAR getdisguise me = 5 and getcrewnum me = 0 THEN showmessage \"d\"\n"
                    "IF go TESTVAR itemtoitemdistance me box = 30 THEN showmessage \"e\"\n"
                    "IF go TESTVAR itemtopaddistance me gate = 100 and getpadstatus gate = 1 THEN showmessage \"f\"\n"
                    "IF go TESTVAR hasitem me box = 0 and getplasticvalue me = 0 THEN showmessage \"g\"\n"),
            1);
  EventSystemStart();
  // No tile is marked for this pad, so its state and centre are set by hand.
  PadRecord& gate = PadTable[NameTableAt(FindNameTableName("gate"))->value];
  gate.active = 1;
  PadLists[9].centreX = 500;
  PadLists[9].centreY = 400;
  Raise("go", crate->Uid);
  for (const char* letter : {"a", "b", "c", "d", "e", "f", "g"}) EXPECT_EQ(Shown(letter), 1) << letter;
  // Without an item the item operands read 0.
  Raise("go");
  EXPECT_EQ(Shown("c"), 1);
  // The disguise operand is an exception: without an item it still gives 5, as it does for a
  // crate, so this clause holds a second time. The x test above fails because 0 is not over 400.
  EXPECT_EQ(Shown("d"), 2);
}

TEST_F(OperandsTest, EachComparisonHoldsOnItsOwnSideOfTheBoundary) {
  ASSERT_EQ(Compile("VARIABLE v 0\n"
                    "IF go TESTVAR v = 5 THEN showmessage \"eq\"\n"
                    "IF go TESTVAR v <> 5 THEN showmessage \"ne\"\n"
                    "IF go TESTVAR v < 5 THEN showmessage \"lt\"\n"
                    "IF go TESTVAR v > 5 THEN showmessage \"gt\"\n"
                    "IF go TESTVAR v <= 5 THEN showmessage \"le\"\n"
                    "IF go TESTVAR v >= 5 THEN showmessage \"ge\"\n"),
            1);
  EventSystemStart();
  const struct {
    int32_t v;
    std::vector<std::string> shown;
  } cases[] = {{4, {"ne", "lt", "le"}}, {5, {"eq", "le", "ge"}}, {6, {"ne", "gt", "ge"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    SetVarValue("v", c.v);
    DashMessagesShown().clear();
    Raise("go");
    std::vector<std::string> shown;
    for (const DashMessageRecord& r : DashMessagesShown()) shown.push_back(r.text);
    // The vectors are compared in order, so the IFs must also fire in the order they were written,
    // although the list holds them newest first.
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(OperandsTest, ObjectStateBlocksRunTheFirstActionOfTheCurrentState) {
  Item* door = Crate(100, "door");
  ASSERT_TRUE(door);
  ASSERT_EQ(Compile("OBJECT door STATE shut FRAME 100 0 STATE open FRAME 100 5 STATE ajar FRAME 100 0\n"
                    "IF look THEN ONOBJSTATE door open showmessage \"o1\", open showmessage \"o2\", "
                    "shut showmessage \"s\"\n"),
            1);
  EventSystemStart();
  // No state has been set yet, so the door is in the first one its script lists.
  Raise("look");
  EXPECT_EQ(Shown("s"), 1);
  ASSERT_TRUE(SetObjScriptState(door->Uid, FindNameTableName("open"), 0));
  Raise("look");
  EXPECT_EQ(Shown("o1"), 1);
  EXPECT_EQ(Shown("o2"), 0);
  ASSERT_TRUE(SetObjScriptState(door->Uid, FindNameTableName("ajar"), 0));
  Raise("look");
  // The total of 2 is the one s and the one o1 from the earlier looks.
  EXPECT_EQ(Shown("o1") + Shown("o2") + Shown("s"), 2);  // no state matches: nothing
}

}  // namespace
