/*
 * Exercises the table that ties script names to items, events, variables, pads and macros, from
 * its ten predefined entries through adding, finding and binding to saving and loading. Entries
 * are addressed by index: an item keeps its index in NameIndex, and the entry keeps the item's uid
 * in value, where 0 means the name is free to be taken. The fixture sets the difficulty and
 * machine speed before InitNameTable, because two predefined variables copy them. Messages go to
 * the shared console list, which several tests compare as a whole, so an extra message fails them
 * too.
 */
#include <memory>

#include "missions_fixture.h"
#include "units/copter.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/winmain.h"
#include "testkit/eventsections.h"

namespace {

using V = std::vector<std::string>;

class NameTableTest : public MissionsTest {
 protected:
  void SetUp() override {
    // Has to come first, as it replaces all of GameInfo and would wipe the difficulty set below.
    MissionsTest::SetUp();
    GameInfo.Difficulty = 2;
    FastMachine = 1;
    InitNameTable();
  }
  void TearDown() override {
    // The base fixture does not reset this global, so it is put back here for the tests that
    // follow.
    FastMachine = 0;
    MissionsTest::TearDown();
  }
  // Needs an index inside the table; outside it NameTableAt returns null, which is dereferenced
  // here.
  static std::string NameOf(int32_t index) { return NameTableAt(index)->name; }
  // Returns the loader's own result, 1 when the section was taken and 0 when it was refused.
  static int Load(const testkit::Bytes& bytes) {
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data.data(), bytes.data.size());
    return LoadNameTable(&in);
  }
};

TEST_F(NameTableTest, PredefinedNames) {
  // Rows are in index order, which the kNameIndex constants rely on. Blue comes before grey
  // although its value is the higher one. The 2 and the 1 are the settings made in SetUp.
  struct Row {
    const char* name;
    int32_t kind, value;
  } rows[] = {{"all", kNameItem, 100},    {"green", kNameItem, 100},  {"tan", kNameItem, 200},
              {"blue", kNameItem, 400},   {"grey", kNameItem, 300},   {"me", kNameItem, 0},
              {"lastcreated", kNameItem, 0}, {"difficulty", kNameVariable, 2},
              {"systemspeed", kNameVariable, 1}, {"numgreen", kNameVariable, 0}};
  ASSERT_EQ(NameTable.count, 10);
  for (int i = 0; i < 10; ++i) {
    const NameTableEntry* e = NameTableAt(i);
    EXPECT_STREQ(e->name, rows[i].name);
    EXPECT_EQ(e->kind, rows[i].kind) << i;
    EXPECT_EQ(e->value, rows[i].value) << i;
    EXPECT_EQ(e->useCount, 1);
    EXPECT_EQ(e->listIndex, 0);
  }
  EXPECT_EQ(NameTableAt(10), nullptr);
  EXPECT_EQ(NameTableAt(-1), nullptr);
}

TEST_F(NameTableTest, AddingAndFindingNames) {
  int32_t ev = AddNameTableName("Boom", kNameEvent, 5);
  EXPECT_EQ(NameTableAt(ev)->value, 100000);  // a fresh id, not the value given
  // Finding ignores case but compares the whole name, so "boo" does not match "Boom".
  EXPECT_EQ(FindNameTableName("BOOM"), ev);
  EXPECT_EQ(FindNameTableName("boo"), -1);
  // An unknown type is reported, yet the entry is still added with that type.
  int32_t odd = AddNameTableName("odd", 9, 77);
  EXPECT_EQ(NameTableAt(odd)->kind, 9);
  EXPECT_EQ(Console(), V{"AddNameTableName: invalid type; odd has type 9 and uid 77\n"});
  // While a loop is active, the $ in a name stands for its counter, here 3. Finding replaces it in
  // the same way as adding, so "PAD$" also leads to pad3.
  ScriptState.untilActive = 1;
  ScriptState.loopCounter = 3;
  int32_t pad = AddNameTableName("pad$", kNamePad, 0);
  EXPECT_EQ(NameOf(pad), "pad3");
  EXPECT_EQ(FindNameTableName("PAD$"), pad);
}

TEST_F(NameTableTest, EventIds) {
  int32_t id = GetEventId("alarm");
  // The first id is the NextEventId the fixture sets. Asking again returns the same id and counts
  // one more use.
  EXPECT_EQ(id, 100000);
  EXPECT_EQ(GetEventId("alarm"), id);
  EXPECT_EQ(NameTableAt(FindNameTableName("alarm"))->useCount, 2);
  EXPECT_NE(GetEventId("Alarm"), id);  // exact case
  ScriptState.currentLine = 17;
  // A name that belongs to another kind gives 0 and a message with the current script line, padded
  // to four places.
  EXPECT_EQ(GetEventId("green"), 0);
  EXPECT_EQ(Console(), V{"Line [  17}: Duplicate name 'green' used for different types \n"});
}

TEST_F(NameTableTest, ItemsGetNumberedNamesAndTakeOverUnboundOnes) {
  Item a = MakeItem(1000), b = MakeItem(1001), c = MakeItem(1002), d = MakeItem(1003);
  // Item names are stored in lower case. The first one bare, later ones with _1, _2 and so on,
  // since the plain name is already bound to an item.
  SetItemScriptName(&a, "Tank");
  SetItemScriptName(&b, "tank");
  SetItemScriptName(&c, "TANK");
  EXPECT_EQ(NameOf(a.NameIndex), "tank");
  EXPECT_EQ(NameOf(b.NameIndex), "tank_1");
  EXPECT_EQ(NameOf(c.NameIndex), "tank_2");
  EXPECT_EQ(NameTableAt(c.NameIndex)->value, 1002);
  // Any entry of value 0 is taken over, a variable at 0 included.
  SetItemScriptName(&d, "NumGreen");
  EXPECT_EQ(d.NameIndex, kNameIndexNumGreen);
  EXPECT_EQ(NameTableAt(kNameIndexNumGreen)->value, 1003);

  // A new item's name holds 63 characters; a name read back with an item
  // from a file holds what the reader's 256-byte buffer does.
  EXPECT_EQ(NameOf(BindItemScriptName(std::string(80, 'x').c_str(), 1004)), std::string(63, 'x'));
  Item e = MakeItem(1004);
  SetItemScriptName(&e, std::string(200, 'y').c_str());
  EXPECT_EQ(NameOf(e.NameIndex), std::string(200, 'y'));
  Item e2 = MakeItem(1006);
  SetItemScriptName(&e2, std::string(300, 'y').c_str());
  EXPECT_EQ(NameOf(e2.NameIndex), std::string(255, 'y'));
  Item f = MakeItem(1005);
  // An empty name or a null item changes nothing, so the index keeps the -1 it was made with.
  SetItemScriptName(&f, "");
  SetItemScriptName(nullptr, "x");
  EXPECT_EQ(f.NameIndex, -1);
}

TEST_F(NameTableTest, NamesLetGoOfAreTakenAgainLowestFirst) {
  // Makes roach, roach_1, roach_2 and roach_3, so the next one is roach_4.
  for (uint32_t uid = 1000; uid < 1004; ++uid) BindItemScriptName("roach", uid);
  const int32_t second = FindNameTableName("roach_1"), third = FindNameTableName("roach_2");
  EXPECT_EQ(NameOf(BindItemScriptName("Roach", 1004)), "roach_4");
  // A name given up (a copter leaving with its load, a state at position 0)
  // is the next one taken, ahead of any higher or new one.
  SetItemNameValue(third, 0);
  SetItemNameValue(second, 0);
  EXPECT_EQ(BindItemScriptName("roach", 1005), second);
  EXPECT_EQ(BindItemScriptName("roach", 1006), third);
  EXPECT_EQ(NameOf(BindItemScriptName("roach", 1007)), "roach_5");
  // A variable among the candidates is passed while it holds a value and
  // taken once it is 0.
  const int32_t var = AddNameTableName("roach_6", kNameVariable, 5);
  EXPECT_EQ(NameOf(BindItemScriptName("roach", 1008)), "roach_7");
  SetVarValue("roach_6", 0);
  EXPECT_EQ(BindItemScriptName("roach", 1009), var);

  // A resumed table is found and continued from.
  SaveStream saved;
  ASSERT_EQ(SaveNameTable(&saved), 1);
  // Empties the table of roaches first, so that whatever is found afterwards must come from the
  // saved bytes. Numbering then goes on at roach_8, as 6 and 7 are in use.
  InitNameTable();
  EXPECT_EQ(FindNameTableName("roach_4"), -1);
  ASSERT_EQ(Load(testkit::Bytes{saved.data}), 1);
  EXPECT_EQ(FindNameTableName("ROACH_4"), FindNameTableName("roach_3") + 1);
  EXPECT_EQ(NameOf(BindItemScriptName("roach", 1010)), "roach_8");
}

TEST_F(NameTableTest, CaptainMovesTheCamera) {
  // Another kind with the name does not.
  Item tank = MakeItem(999);
  tank.Type = kItemTypeVehicle;
  tank.X = 700;
  SetItemScriptName(&tank, "captain");
  EXPECT_EQ(MapState.CameraTarget.x, 0);
  // Frees the name again; otherwise the copter would become captain_1 and leave the camera alone.
  InitNameTable();
  // A whole Copter is allocated and its embedded item used, so that code which treats the item as
  // what its Type says finds the full record behind it.
  auto record = std::make_unique<Copter>();
  Item& copter = record->unit.item;
  copter = MakeItem(1000);
  copter.Type = kItemTypeCopter;
  copter.X = 320;
  copter.Y = 480;
  SetItemScriptName(&copter, "Captain");
  EXPECT_EQ(MapState.CameraTarget.x, 320);
  EXPECT_EQ(MapState.CameraCentre.y, 480);
  // A second captain is captain_1, which is not the captain.
  Item other = MakeItem(1001);
  other.X = 5;
  SetItemScriptName(&other, "captain");
  EXPECT_EQ(NameOf(other.NameIndex), "captain_1");
  EXPECT_EQ(MapState.CameraTarget.x, 320);
}

TEST_F(NameTableTest, ResolvingScriptItems) {
  Item made = MakeItem(5000);
  // Enters the item in the index under its uid, which the lookup of the last created item needs.
  AllocItemUid(&made, 5000);
  int32_t tank = AddNameTableName("tank", kNameItem, 4242);
  // Index 0 is a real entry, "all" with value 100, yet it resolves to 0, just like an index
  // outside the table. "me" gives the uid passed in, here 77; an item name gives its stored value
  // even when no such item exists, as 4242 shows; a variable gives 0.
  struct Case {
    int32_t index;
    uint32_t expected;
  } cases[] = {{0, 0},          {-3, 0},      {NameTable.count, 0},   {kNameIndexMe, 77},
               {kNameIndexLastCreated, 0}, {tank, 4242}, {kNameIndexDifficulty, 0},
               {kNameIndexTan, 200}};
  for (const Case& c : cases) EXPECT_EQ(ResolveScriptItem(c.index, 77), c.expected) << c.index;
  LastCreatedItem = 5000;
  EXPECT_EQ(ResolveScriptItem(kNameIndexLastCreated, 77), 5000u);
  made.Flags |= kItemUndeployed;  // left the map
  EXPECT_EQ(ResolveScriptItem(kNameIndexLastCreated, 77), 0u);
  LastCreatedItem = 5001;  // no such item
  EXPECT_EQ(ResolveScriptItem(kNameIndexLastCreated, 77), 0u);
}

TEST_F(NameTableTest, SettingVariablesByName) {
  EXPECT_EQ(SetVarValue("NUMGREEN", 4), 1);
  EXPECT_EQ(NameTableAt(kNameIndexNumGreen)->value, 4);
  // "all" is at index 0 and is reported like an unknown name, while "tan" is found and reported as
  // the wrong kind.
  EXPECT_EQ(SetVarValue("all", 1), 0);
  EXPECT_EQ(SetVarValue("nothing", 1), 0);
  EXPECT_EQ(SetVarValue("tan", 1), 0);
  EXPECT_EQ(Console(), (V{"SetVarValue: bad variable name all\n",
                          "SetVarValue: bad variable name nothing\n",
                          "SetVarValue: name tan is not a variable!\n"}));
}

TEST_F(NameTableTest, SavedSectionRoundTripsAndTakesCurrentSettings) {
  int32_t list = AddNameTableName("squad", kNameItem, 0);
  // The head of a list points to itself and its members point to the head. Ten predefined entries
  // come before it, so squad is at index 10, which the expected rows below repeat.
  NameTableAt(list)->listIndex = list;
  int32_t member = AddNameTableName("Jeep", kNameItem, 1234);
  NameTableAt(member)->listIndex = list;
  GetEventId("go");
  GetEventId("go");
  // An empty name and a negative value have to survive the round trip too.
  AddNameTableName("", kNameVariable, -9);
  SaveStream saved;
  ASSERT_EQ(SaveNameTable(&saved), 1);

  // The same bytes, written from the layout.
  std::vector<testkit::NameEntryFixture> expected = {
      {"all", 2, 100},       {"green", 2, 100},     {"tan", 2, 200},      {"blue", 2, 400},
      {"grey", 2, 300},      {"me", 2, 0},          {"lastcreated", 2, 0}, {"difficulty", 3, 2},
      {"systemspeed", 3, 1}, {"numgreen", 3, 0},    {"squad", 2, 0, 1, 10}, {"Jeep", 2, 1234, 1, 10},
      {"go", 0, 100000, 2, 0}, {"", 3, -9}};
  // Compares with bytes built separately from the saver, so a change of layout made in both saver
  // and loader still shows.
  EXPECT_EQ(testkit::NameTableSection(expected).data, saved.data);

  // The live settings now differ from the saved ones. Loading must take the live ones, so the
  // saved 2 and 1 become 0 and 0. They are set back below to make the second save comparable byte
  // for byte.
  GameInfo.Difficulty = 0;
  FastMachine = 0;
  ClearNameTable();
  ASSERT_EQ(Load(testkit::Bytes{saved.data}), 1);
  EXPECT_EQ(NameTableAt(kNameIndexDifficulty)->value, 0);
  EXPECT_EQ(NameTableAt(kNameIndexSystemSpeed)->value, 0);
  GameInfo.Difficulty = 2;
  FastMachine = 1;
  SetVarValue("difficulty", 2);
  SetVarValue("systemspeed", 1);
  SaveStream again;
  SaveNameTable(&again);
  EXPECT_EQ(again.data, saved.data);
  EXPECT_TRUE(Console().empty());
}

TEST_F(NameTableTest, LoadWithoutTheSettingVariablesSaysSo) {
  // The load succeeds although both settings fail: difficulty is present as an item, not a
  // variable, and systemspeed is absent. The messages come from SetVarValue.
  ASSERT_EQ(Load(testkit::NameTableSection({{"all", 2, 100}, {"difficulty", 2, 0}})), 1);
  EXPECT_EQ(Console(), (V{"SetVarValue: name difficulty is not a variable!\n",
                          "SetVarValue: bad variable name systemspeed\n"}));
}

TEST_F(NameTableTest, LoaderRejectsMismatchesAndKeepsTheLiveTable) {
  using testkit::NameEntryFixture;
  std::vector<NameEntryFixture> good = {{"all", 2, 100}, {"squad", 2, 0, 1, 1}, {"m", 2, 0, 1, 1}};
  // The first four rows start as good sections and are damaged below. In the cycle row, entry 1
  // points to 2 and 2 back to 1; an entry pointing to itself is allowed, as squad does in the good
  // table. The NUL row passes a length, or the string would end at "a".
  struct Case {
    const char* what;
    testkit::Bytes bytes;
  } cases[] = {
      {"tag", testkit::NameTableSection(good)},
      {"count beyond the data", testkit::NameTableSection(good)},
      {"name length beyond the data", testkit::NameTableSection(good)},
      {"truncated", testkit::NameTableSection(good)},
      {"kind", testkit::NameTableSection({{"x", 5}})},
      {"negative kind", testkit::NameTableSection({{"x", -1}})},
      {"macro holding a pointer", testkit::NameTableSection({{"m", kNameMacro, 0x41414141}})},
      {"list index outside", testkit::NameTableSection({{"a", 2, 0, 1, 1}})},
      {"negative list index", testkit::NameTableSection({{"a", 2, 0, 1, -1}})},
      {"list cycle", testkit::NameTableSection({{"x"}, {"a", 2, 0, 1, 2}, {"b", 2, 0, 1, 1}})},
      {"NUL in a name", testkit::NameTableSection({{std::string("a\0b", 3)}})},
  };
  // Changes fixed places in the bytes: the tag at 0, the entry count at 4, here 4 for three
  // entries, and the first name's length at 8. Losing the last byte cuts the final entry short.
  cases[0].bytes.PutU32At(0, 0x06660003);
  cases[1].bytes.PutU32At(4, 4);
  cases[2].bytes.PutU32At(8, 1000);
  cases[3].bytes.data.pop_back();
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.bytes), 0) << c.what;
    // A refused load must leave the ten predefined entries in place, checked by the count and by
    // the last name.
    ASSERT_EQ(NameTable.count, 10) << c.what;
    EXPECT_STREQ(NameTableAt(kNameIndexNumGreen)->name, "numgreen");
  }
  EXPECT_EQ(Load(testkit::NameTableSection(good)), 1);
  EXPECT_EQ(NameTable.count, 3);
}

TEST_F(NameTableTest, MacroRecordsAreFreedWithTheTable) {
  int32_t index = AddNameTableName("mac", kNameMacro, 0);
  // The table frees this record itself, so it comes from the tracked allocator and belongs to the
  // table once assigned. It is filled with a tokenized line first, so that the record released is
  // one in use rather than an empty one.
  auto* macro = static_cast<MacroRecord*>(TrackedCalloc(1, sizeof(MacroRecord)));
  TokenizeLine("pad@1 killed", &macro->copy, 0);
  NameTableAt(index)->macro = macro;
  ClearNameTable();  // the sanitizer's leak check sees the record go
  EXPECT_EQ(NameTable.count, 0);
}

}  // namespace
