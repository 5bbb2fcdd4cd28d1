/*
 * Compiles small scripts of variable actions, raises their events and compares the variables that
 * result. Values live in the global NameTable next to the item names, so a variable is reached by
 * its index there, and an index may also belong to something that is not a variable. The tests
 * cover the arithmetic at its limits, the fields the parser fills, the messages for bad names and
 * the direct accessors with indexes outside the table.
 */
#include <climits>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "missions/nametable.h"
#include "missions/variables.h"
#include "shell/maths.h"
#include "script_fixture.h"

namespace {

using VariablesTest = ScriptTest;

// Reads the entry itself instead of calling GetVarValue, so the checks do not depend on the
// accessor. The name must already be in the table.
int32_t Value(const char* name) { return NameTable.entries[FindNameTableName(name)].value; }

// Each action on v (w a second variable), run once through the event that
// its IF waits for.
TEST_F(VariablesTest, ActionsChangeTheirVariable) {
  // Sums and products wrap at 32 bits, so 65536 * 65536 gives 0. Division drops the fraction, and
  // dividing by zero leaves the variable as it was. Angles have 256 steps to the circle, with
  // results scaled by 1000 and cut towards zero. An angle of 300 wraps to 44, about 61.9 degrees,
  // which gives -881 and -471; -1 counts as 255.
  const struct {
    const char* action;
    int32_t v, w, expected;
  } cases[] = {
      {"addvar v 1", INT32_MAX, 0, INT32_MIN},
      {"addvar v 5", INT32_MAX, 0, INT32_MIN + 4},
      {"addvar v w", 10, -3, 7},
      {"mulvar v 3", 7, 0, 21},
      {"mulvar v w", 65536, 65536, 0},
      {"divvar v 4", -7, 0, -1},
      {"divvar v w", 7, -2, -3},
      {"divvar v 0", 9, 0, 9},
      {"divvar v w", 9, 0, 9},
      {"divvar v w", INT32_MIN, -1, INT32_MIN},
      {"absvar v", -5, 0, 5},
      {"absvar v", INT32_MIN, 0, INT32_MIN},
      {"sqrtvar v", 99, 0, 9},
      {"sqrtvar v", 16, 0, 4},
      {"sqrtvar v", -5, 0, 0},
      {"cosvar v", 0, 0, 0},       {"sinvar v", 0, 0, -1000},
      {"cosvar v", 32, 0, -707},   {"sinvar v", 32, 0, -707},
      {"cosvar v", 64, 0, -1000},  {"sinvar v", 64, 0, 0},
      {"cosvar v", 96, 0, -707},   {"sinvar v", 96, 0, 707},
      {"cosvar v", 128, 0, 0},     {"sinvar v", 128, 0, 1000},
      {"cosvar v", 192, 0, 1000},  {"sinvar v", 192, 0, 0},
      {"cosvar v", 300, 0, -881},  {"sinvar v", 300, 0, -471},
      {"cosvar v", -1, 0, 24},     {"sinvar v", -1, 0, -999},
      {"setvar v 42", 1, 0, 42},
      {"setvar v w", 1, -8, -8},
  };
  // The sine and cosine rows read tables that have to be filled first.
  InitTrigTables();
  // One script for all: case i works on vi and wi when gi is raised.
  std::string script;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string n = std::to_string(i);
    std::string action;
    std::istringstream words(cases[i].action);
    // Only a whole word v or w gets the case number, so in case 2 "addvar v w" becomes "addvar v2
    // w2" and the v inside addvar stays.
    for (std::string word; words >> word;) action += (word == "v" || word == "w" ? word + n : word) + " ";
    script += "VARIABLE v" + n + " 0\nVARIABLE w" + n + " 0\nIF g" + n + " THEN " + action + "\n";
  }
  Compile(script);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].action);
    const std::string n = std::to_string(i);
    ASSERT_TRUE(SetVarValue(("v" + n).c_str(), cases[i].v));
    ASSERT_TRUE(SetVarValue(("w" + n).c_str(), cases[i].w));
    Raise(("g" + n).c_str());
    EXPECT_EQ(Value(("v" + n).c_str()), cases[i].expected);
  }
}

TEST_F(VariablesTest, ArgumentsGoToTheirFields) {
  Compile(
      "VARIABLE v 0\nVARIABLE w 0\n"
      "IF go THEN addvar v 7, divvar v w, absvar v, setvar v w, setvar v gethealth depot, setvar v -3\n");
  ASSERT_NE(CompoundList, nullptr);
  const ThingToDo* a = CompoundList->actions;
  ASSERT_EQ(CompoundList->actionCount, 6);
  EXPECT_EQ(a[0].code, kActionAddVar);
  EXPECT_EQ(a[0].arg1, Index("v"));
  EXPECT_EQ(a[0].value, 7);
  // The arithmetic actions keep a literal in value and leave varX at 0; a variable operand goes to
  // varX as its index.
  EXPECT_EQ(a[0].varX, 0);
  EXPECT_EQ(a[1].code, kActionDivVar);
  EXPECT_EQ(a[1].varX, Index("w"));
  EXPECT_EQ(a[2].code, kActionAbsVar);
  EXPECT_EQ(a[3].code, kActionSetVar);
  // setvar works differently: kind tells whether value is a number, a variable's index or an
  // item's index.
  EXPECT_EQ(a[3].kind, kOperandVariable);
  EXPECT_EQ(a[3].value, Index("w"));
  EXPECT_EQ(a[4].kind, kOperandHealth);
  EXPECT_EQ(a[4].value, Index("depot"));  // an item name, made by the parser
  EXPECT_EQ(a[5].kind, kOperandInteger);
  EXPECT_EQ(a[5].value, -3);
}

TEST_F(VariablesTest, BadNamesAreReportedAtCompileOrEveryRun) {
  Compile("VARIABLE v 0\nIF a THEN addvar v nothing\nIF b THEN mulvar v (\n", "e.txt");
  EXPECT_TRUE(ShownContaining("expected variable name in AddVar but variable  not declared"));
  EXPECT_TRUE(ShownContaining("expected token of different type "));
  ShutDownEventSystem();
  InitNameTable();
  Compile("IF go THEN setvar ghost 3, addvar ghost 1, sqrtvar all\n");
  Raise("go");
  // Raised twice to show that the messages come on every run, not just the first.
  Raise("go");
  EXPECT_EQ(Shown("SetVarValue: name ghost is not a variable!\n"), 2);
  EXPECT_EQ(Shown("GetVarValue: name ghost is not a variable!\n"), 2);
  // Merely using the name in an action has put it in the table, though never as a variable.
  EXPECT_EQ(FindNameTableName("ghost") > 0, true);
}

TEST_F(VariablesTest, ReadsStayInsideTheTable) {
  Compile("VARIABLE v 5\n");
  int32_t value = 77;
  EXPECT_EQ(GetVarValue(Index("v"), &value), 1);
  EXPECT_EQ(value, 5);
  // Reset to 77 so that the 0 written for an index past the end can be told from an untouched
  // value.
  value = 77;
  EXPECT_EQ(GetVarValue(NameTable.count, &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(GetVarValue(INT32_MAX, &value), 0);
  EXPECT_EQ(GetVarValue(-1, &value), 0);
  value = 77;
  EXPECT_EQ(GetVarValue(kNameIndexGreen, &value), 0);  // an item name: untouched
  EXPECT_EQ(value, 77);
  // Index 0 lies inside the table but is no variable, so writing to it is refused like the others.
  for (int32_t index : {-1, 0, NameTable.count, INT32_MAX}) {
    EXPECT_EQ(SetVarValueByIndex(index, 1), 0);
    EXPECT_EQ(AddVarValue(index, 1), 0);
    EXPECT_EQ(DivVarValue(index, 0), 0);
    if (index != 0) {
      EXPECT_EQ(EvalOperand(kOperandVariable, index, 0, 0), 0);
    }
  }
}

}  // namespace
