/*
 * Feeds script texts to the compiler and checks what comes out: error lines, table entries, linked
 * compounds and the actions that run when events are raised. The fixture's Compile() writes the
 * text to a file, loads it and starts the event system, after which the tests read the name table,
 * the compound list or the console. Tests that compile several scripts in a loop shut the event
 * system down, rebuild the name table and clear the messages each time, so that one case cannot
 * affect the next. A good part of the inputs is broken or runaway on purpose, to hold the compiler
 * to finishing and reporting.
 */
#include <chrono>

#include "testkit/messages.h"
#include "script_fixture.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(ScriptTest, CompileErrorsNameTheirLines) {
  struct Case {
    const char* script;
    Lines console;
  } cases[] = {
      {"bogus words\nVARIABLE v 1", {"Line [   0]:  Unknown Initial Word: \n"}},
      // The rest of the failed statement's line is reported once.
      {"VARIABLE v 1\nVARIABLE v 2",
       {"Line [   1]:  Duplicate variable name.\n", "Line [   1]:  Unknown Initial Word: \n"}},
      // The rest of a failed line is reported once; compiling resumes at the
      // next statement keyword.
      {"\nIF a THEN bogus x y\nz\nVARIABLE w 1",
       {"Line [   1]:  Not generatedthingtodofromtokens\n",
        "Line [   1]:  Unknown Initial Word: \n", "Line [   2]:  Unknown Initial Word: \n"}},
      {"VARIABLE v 1 include x.txt", {"Line [   0]:  Unknown Initial Word: \n"}},
      {"UNTIL 4 REPEAT 5 BY 1 { }",
       {"Line [   0]:  start greater than limit during Until \n",
        "Line [   0]:  Unknown Initial Word: \n"}},
      {"UNTIL 5 REPEAT 1 BY 0 { }",
       {"Line [   0]:  increment will not terminate during Until \n",
        "Line [   0]:  Unknown Initial Word: \n"}},
      {"UNTIL 100000 REPEAT 1 BY 1 { }",
       {"Line [   0]:  too many repeats during Until \n",
        "Line [   0]:  Unknown Initial Word: \n"}},
      {"UNTIL 2 REPEAT 1 BY 1 { VARIABLE v$ 1 bogus }",
       {"Line [   0]:  Unknown Initial Word: \n  $=1", "Line [   0]:  Unknown Initial Word: \n"}},
      {"IF count 2 of killed a killed b butnot killed c THEN trigger x",
       {"Line [   0]:  BUTNOT event MUST become ALL_OF_BUT_NOT, Cant use COUNT, INORDER, etc.\n"}},
      {"IF killed tank green THEN trigger x",
       {"Line [   0]:  Unexpected reserved word in if statement.\n",
        "Line [   0]:  No multipleevents from tokens?\n",
        "Line [   0]:  Unknown Initial Word: \n"}},
      {"VARIABLE v 1\nIF padon v THEN trigger x",
       {"Line [   1]:  PADON name was not a pad\n",
        "Line [   1]:  No multipleevents from tokens?\n",
        "Line [   1]:  Unknown Initial Word: \n"}},
      {"IF a THEN triggerdelay -5 b",
       {"Line [   0]:  Negative time set for a TRIGGERDELAY.",
        "Line [   0]:  Not generatedthingtodofromtokens\n",
        "Line [   0]:  Unknown Initial Word: \n"}},
      {"MACRO m 2 { VARIABLE v@1 @2 }\nEXPAND m ( 1 2 3 )",
       {"Line [   1]:  expected ')' during Macro expansion \n",
        "Line [   1]:  Unknown Initial Word: \n"}},
      {"MACRO r 0 { EXPAND r ( ) }\nEXPAND r ( )", {"Line [   0]:  recursive macro expansion\n"}},
      {"LIST l { a }\nLIST k { a }",
       {"Line [   1]:  Can only belong to one list\n", "Line [   1]:  Unknown Initial Word: \n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ShutDownEventSystem();
    InitNameTable();
    // Without this the console would still hold the messages of the previous case and the exact
    // comparison would fail.
    DashMessagesShown().clear();
    Compile(c.script);
    Lines console = Console();
    // Statements after the error compile.
    EXPECT_EQ(console, c.console);
  }
}

TEST_F(ScriptTest, AStatementKeywordAtTheEndNeverHangs) {
  // Each text breaks off where the parser still expects more tokens, some of them inside an open
  // list, loop or macro body.
  for (const char* last :
       {"if", "variable", "list", "until", "macro", "expand", "pad", "object", "preloadsprite",
        "IF a THEN", "IF a THEN trigger", "IF a after", "LIST l {", "UNTIL 2 REPEAT 1 BY 1 { IF",
        "MACRO m 0 { IF a", "IF a TESTVAR"}) {
    SCOPED_TRACE(last);
    ShutDownEventSystem();
    InitNameTable();
    DashMessagesShown().clear();
    Compile(std::string("VARIABLE v 1\n") + last);
    // Reaching this line shows that compiling ended; finding v shows that the statement before the
    // broken one was kept.
    EXPECT_GE(Index("v"), 0);
  }
}

TEST_F(ScriptTest, UntilCompilesItsBodyPerCounterValue) {
  // UNTIL gives the last value, REPEAT the first and BY the step, with the last one included: 1 to
  // 3 makes three bodies and 5 to 5 makes one. The counter replaces $ inside names and also inside
  // quoted text.
  Compile(
      "UNTIL 3 REPEAT 1 BY 1 { LIST l$ { m$ } IF go$ THEN showmessage \"n$\" }\n"
      "UNTIL 5 REPEAT 5 BY 1 { VARIABLE once 7 }");
  for (const char* name : {"l1", "l2", "l3", "m3", "go2", "once"})
    EXPECT_GE(Index(name), 0) << name;
  // Membership of a list is stored as the name table index of that list, so m2 made by the second
  // pass must point to l2.
  EXPECT_EQ(NameTable.entries[Index("m2")].listIndex, Index("l2"));
  EXPECT_EQ(Id("once"), 7);
  Raise("go2");
  EXPECT_EQ(Shown("n2"), 1);
  // Raising go2 runs the body made for 2 alone; the bodies for 1 and 3 listen to go1 and go3.
  EXPECT_TRUE(Console().size() == 1) << Console().front();
}

TEST_F(ScriptTest, MacrosSubstituteTheirArguments) {
  // @1 and @2 stand for the arguments, also within names and quotes. The closing @ in "got @2@"
  // ends the parameter and is not printed, so 12 gives "got 12". The last expansion passes a
  // reserved word, which must stay plain text inside the quotes.
  Compile(
      "MACRO def 2 { VARIABLE v@1 @2 }\nEXPAND def ( 7 12 )\nEXPAND def ( x 3 )\n"
      "MACRO msg 2 { IF pad@1 THEN showmessage \"got @2@\" }\n"
      "EXPAND msg ( 7 12 )\nEXPAND msg ( x showmessage )");
  EXPECT_EQ(Id("v7"), 12);
  EXPECT_GE(Index("vx"), 0);
  Raise("pad7");
  Raise("padx");
  EXPECT_EQ(Shown("got 12"), 1);
  EXPECT_EQ(Shown("got showmessage"), 1);
  EXPECT_EQ(NameTable.entries[Index("def")].macro, nullptr);  // freed after compiling
}

TEST_F(ScriptTest, ExpansionsThatMultiplyAreCutOff) {
  // Each macro expands the one before twice: 2^20 bodies unless bounded.
  std::string script = "MACRO m0 0 { VARIABLE x 1 }\n";
  // Each level calls the one below twice, so m1 would expand two bodies, m2 four, and m20 about a
  // million.
  for (int i = 1; i <= 20; ++i)
    script += "MACRO m" + std::to_string(i) + " 0 { EXPAND m" + std::to_string(i - 1) +
              " ( ) EXPAND m" + std::to_string(i - 1) + " ( ) }\n";
  script += "EXPAND m20 ( )\nVARIABLE done 1";
  const auto start = std::chrono::steady_clock::now();
  Compile(script);
  // A generous limit: it separates a bounded expansion from a runaway one and does not measure
  // speed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // This variable comes after the expansion, so finding it shows that compiling went on once the
  // limit was hit.
  EXPECT_GE(Index("done"), 0);
  // Either limit, on depth or on the number of bodies, may be reached first, so either message
  // will do.
  EXPECT_TRUE(ShownContaining("macro expansions nested too deeply") ||
              ShownContaining("too many loop and macro bodies"));
}

TEST_F(ScriptTest, IncludesReadFilesOfTheMissionFolderOnly) {
  Write("other.txt", "VARIABLE fromother 3\n");
  // The include comes before the variable, so selfvar is declared just when a refused nested
  // include lets the rest of its file be read.
  Write("self.txt", "include self.txt\nVARIABLE selfvar 1\n");
  Compile("include other.txt\ninclude ../m.txt\ninclude self.txt\nVARIABLE v 1\n");
  EXPECT_EQ(Id("fromother"), 3);
  EXPECT_GE(Index("selfvar"), 0);
  EXPECT_TRUE(ShownContaining("include name refused: ../m.txt"));
  EXPECT_TRUE(ShownContaining("include nested too deeply: self.txt"));
  // A file that includes itself twice would be read 2^8 times.
  DashMessagesShown().clear();
  Write("twice.txt", "include twice.txt\ninclude twice.txt\n");
  Compile("include twice.txt\n");
  EXPECT_TRUE(ShownContaining("too many included files: twice.txt"));
  TokenList tokens{};
  // A file that cannot be found gives 0, where a successful load gives 1.
  EXPECT_EQ(LoadScript("missing.txt", &tokens), 0);
}

TEST_F(ScriptTest, MissionStartRaisesItsStartupEventAndSaves) {
  Compile("IF startup2 THEN showmessage \"started\"");
  // Switched off so that the check below shows the mission start turning events on by itself.
  GameInfo.EventSystemOn = 0;
  GameInfo.MissionNumber = 2;
  GameInfo.MissionPart = 2;
  std::snprintf(GameInfo.MissionTitle, sizeof GameInfo.MissionTitle, "Harbour");
  StartMissionScript();
  EXPECT_EQ(GameInfo.EventSystemOn, 1);
  EXPECT_EQ(Shown("started"), 1);
  EXPECT_STREQ(GameInfo.LastSaveName, "Harbour_2.sav");
  EXPECT_STREQ(GameInfo.PilotName, "DELK_Team");
  // The save goes to a folder named after the pilot, under save in the current folder.
  EXPECT_TRUE(plat::FileExists(dir + "/save/DELK_Team/Harbour_2.sav"));

  // Emptied first, so that a name found afterwards could come just from the second start. With
  // mission number 1 no save is made, although the part is still 2.
  GameInfo.LastSaveName[0] = '\0';
  GameInfo.MissionNumber = 1;
  StartMissionScript();
  EXPECT_STREQ(GameInfo.LastSaveName, "");
}

TEST_F(ScriptTest, AStartupNameOfAnotherKindStopsTheEvents) {
  // The name exists but belongs to a variable, so it cannot be raised as an event. The fixture had
  // events switched on, so the 0 below comes from the mission start.
  Compile("VARIABLE startup1 0");
  StartMissionScript();
  EXPECT_EQ(GameInfo.EventSystemOn, 0);
}

TEST_F(ScriptTest, ConsoleLinesRunAtOnce) {
  // Starts at a value the event does not carry, so the 0 seen later shows that the listener was
  // called, and called before RunScriptLine returned.
  uint32_t seen = 99;
  EventAddListener(
      kEventControl, GetEventId("boom"), 0,
      [](int32_t, int32_t, uint32_t uid, int32_t, int32_t, uint32_t, int32_t, void* out) {
        *static_cast<uint32_t*>(out) = uid;
      },
      &seen, 0, 0);
  RunScriptLine("trigger boom");
  EXPECT_EQ(seen, 0u);
  RunScriptLine("showmessage \"typed\"");
  EXPECT_EQ(Shown("typed"), 1);
}

}  // namespace

namespace {

TEST_F(ScriptTest, IfStatementsCompileIntoCompounds) {
  Compile(
      "VARIABLE v 1\n"
      "IF x THEN ONOBJSTATE door open trigger a, closed trigger b, IF y TESTVAR v >= 2 and 3 <> v "
      "THEN random trigger c\n"
      "\n"
      "IF z THEN sequential trigger d\n");
  ASSERT_EQ(CompoundsLinked(), 3);
  // New compounds go to the head of the list, so walking it meets the statements in reverse: z,
  // then y, then x.
  const Compound* z = CompoundList;
  const Compound* y = z->next;
  const Compound* x = y->next;
  EXPECT_EQ(x->actionOrder, kActionOrderObjState);
  EXPECT_EQ(x->stateItem, Index("door"));
  ASSERT_EQ(x->actionCount, 2);
  // Under ONOBJSTATE an action's kind holds the name table index of the state word in front of it.
  EXPECT_EQ(x->actions[0].kind, Index("open"));
  EXPECT_EQ(x->actions[1].kind, Index("closed"));
  EXPECT_EQ(y->actionOrder, kActionOrderRandom);
  ASSERT_EQ(y->testCount, 2);
  // For "v >= 2" the left side is a variable, kind 1, and >= is comparison 5. In "3 <> v" the
  // literal comes first, so firstA holds 3 itself, and <> is comparison 1.
  EXPECT_EQ(y->tests[0].kindA, 1);
  EXPECT_EQ(y->tests[0].comparison, 5);
  EXPECT_EQ(y->tests[1].firstA, 3);
  EXPECT_EQ(y->tests[1].comparison, 1);
  EXPECT_EQ(z->actionOrder, kActionOrderSequential);
  EXPECT_EQ(x->sourceLine, 1);
  EXPECT_EQ(z->sourceLine, 3);
  EXPECT_EQ(x->number, 1);
  EXPECT_EQ(z->number, 3);
  EXPECT_TRUE(Console().empty());
}

}  // namespace
