/*
 * Compiles short mission scripts and checks the actions that change alliances, camera focus,
 * regions, hidden areas, pads and placed objects. Run compiles the text and starts the event
 * system; after that a test either reads the compiled ThingToDo or raises the script's events by
 * name and looks at what the actions wrote to globals such as GameInfo, MapState and PadLists. The
 * two table tests compile many scripts in a row, so they shut the event system down and set up the
 * name table and pads again before every row. Without that, names and IFs of one row would still
 * be there for the next.
 */
#include <string>

#include "testkit/messages.h"
#include "missions/action.h"
#include "missions/nametable.h"
#include "pad_fixture.h"
#include "world/mapview.h"
#include "world/region.h"

namespace {

class MapActionsTest : public PadWorldTest {
 protected:
  // Starts the event system whatever Compile returned, so a test that needs a good script has to
  // check the result itself; 1 means it compiled.
  int Run(const std::string& text) {
    const int r = Compile(text);
    EventSystemStart();
    return r;
  }
  // GetEventId makes a new id for a name it does not know, so a misspelt event here raises
  // something no IF waits for, and the test fails later on unchanged state rather than at this
  // call.
  static void Raise(const char* name) { EventMessageSend(kEventControl, GetEventId(name), 0, 0, 0, 0, 0, 0, 0); }
  // The first action of the first IF (the list holds the newest first).
  static const ThingToDo& FirstAction() {
    // Static because a reference to it is returned; a local would be gone by the time the caller
    // reads it.
    static const ThingToDo none{};
    Compound* first = CompoundList;
    while (first && first->next) first = first->next;
    return first ? first->actions[0] : none;
  }
};

// Army columns count green 0, tan 1, blue 2 and none 4. Opposite actions share a code and differ
// in value: activateregion and inactivateregion are both 53, with 1 and 0. For setdamagepad the
// damage goes to value2 and the period to value, so "5 1000 fire tan" gives value 1000, value2 5,
// kind 1, army 1. Leaving the army out gives 4, the same number as none.
TEST_F(MapActionsTest, ArgumentsGoToTheirFields) {
  const struct {
    const char* action;
    int32_t code, arg1, arg2, value, value2, kind, army;
  } cases[] = {
      {"ally green tan", 29, 0, 1, 0, 0, 0, 0},
      {"unally blue none", 30, 2, 4, 0, 0, 0, 0},
      {"activateregion 3", 53, 3, 0, 1, 0, 0, 0},
      {"inactivateregion 3", 53, 3, 0, 0, 0, 0, 0},
      {"hidearea 7", 54, 7, 0, 1, 0, 0, 0},
      {"unhidearea 7", 54, 7, 0, 0, 0, 0, 0},
      {"setdamagepad \"p\" 5", 77, 0, 0, 0, 5, 0, 4},
      {"setdamagepad \"p\" 5 1000 fire tan", 77, 0, 0, 1000, 5, 1, 1},
      {"setdamagepad \"p\" 5 freeze", 77, 0, 0, 0, 5, 6, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    ShutDownEventSystem();
    InitNameTable();
    ClearPads();
    // The PAD line gives the setdamagepad rows a pad to name. The second IF makes the list two
    // long, so FirstAction has to walk past "later" to reach the action under test.
    ASSERT_EQ(Run(std::string("PAD p 9 trooper\nIF go THEN ") + c.action + "\nIF later THEN trace 0\n"), 1);
    const ThingToDo& a = FirstAction();
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.arg1, c.arg1);
    EXPECT_EQ(a.arg2, c.arg2);
    EXPECT_EQ(a.value, c.value);
    EXPECT_EQ(a.value2, c.value2);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.army, c.army);
  }
}

TEST_F(MapActionsTest, BadArgumentsAreCompileErrors) {
  const struct {
    const char* action;
    const char* message;
  } cases[] = {
      {"ally green red", "Expected Army Color '"},
      {"setdamagepad \"nothing\" 5", "Name required after SetDamagePad"},
      {"setdamagepad \"v\" 5", "SetDamagePad name was not a pad"},
      {"setdamagepad \"p\" lots", "expected token of different type "},
      {"setobjstate \"crate\" 5", "expected token of different type "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    ShutDownEventSystem();
    InitNameTable();
    ClearPads();
    DashMessagesShown().clear();
    // The result is ignored, since the message is what counts. The script declares both a pad and
    // a variable so that two failures can be told apart: "nothing" is no name at all, while "v" is
    // a known name of the wrong kind.
    Run(std::string("PAD p 9 trooper\nVARIABLE v 0\nIF go THEN ") + c.action + "\n");
    EXPECT_TRUE(ShownContaining(c.message));
  }
}

TEST_F(MapActionsTest, AlliancesChangeOneWay) {
  // Both directions start at 0, so the 1 found later in [0][1] comes from the script, and the 0 in
  // [1][0] shows that green's alliance with tan does not give tan one with green.
  SetArmyAlliance(0, 1, 0);
  SetArmyAlliance(1, 0, 0);
  ASSERT_EQ(Run("IF go THEN ally green tan\nIF split THEN unally green tan\n"), 1);
  Raise("go");
  EXPECT_EQ(GameInfo.Alliance[0][1], 1);
  EXPECT_EQ(GameInfo.Alliance[1][0], 0);
  Raise("split");
  EXPECT_EQ(GameInfo.Alliance[0][1], 0);
}

TEST_F(MapActionsTest, TheCameraFocusMovesAndComesBack) {
  Item* a = Trooper(0, 300, 300, 0, 0, "a");
  Item* copter = Copter(0, 500, 500);
  ASSERT_TRUE(a && copter);
  GameInfo.CameraFocusItem = copter;
  GameInfo.CameraFocusUid = copter->Uid;
  GameInfo.CameraFollowState = 1;
  GameInfo.ControlledUnit = copter;
  GameInfo.ControlledUnitUid = copter->Uid;
  ASSERT_EQ(Run("IF look THEN setcamerafocus \"a\"\n"
                "IF back THEN restorecamerafocus\n"
                "IF there THEN setcamerafocus ( 700 , 640 )\n"),
            1);
  Raise("look");
  EXPECT_EQ(GameInfo.CameraFocusItem, a);
  EXPECT_EQ(GameInfo.CameraFocusUid, a->Uid);
  // The earlier focus is remembered by its uid when "look" runs, and "back" depends on that;
  // raising them in the other order would have nothing of this test's to restore.
  EXPECT_EQ(GameInfo.PrevFocusUid, copter->Uid);
  EXPECT_EQ(GameInfo.CameraJump, 1);
  Raise("back");
  EXPECT_EQ(GameInfo.CameraFocusItem, copter);
  EXPECT_EQ(GameInfo.CameraFollowState, 1);
  // A point releases the controlled unit and follows nothing; coming back
  // restores the focus and whether it followed at all.
  GameInfo.CameraFollowState = 0;
  Raise("look");
  Raise("back");
  EXPECT_EQ(GameInfo.CameraFollowState, 0);
  Raise("there");
  EXPECT_EQ(GameInfo.ControlledUnitUid, 0u);
  EXPECT_EQ(GameInfo.CameraFocusItem, nullptr);
  EXPECT_EQ(MapState.CameraTarget.x, 700);
  EXPECT_EQ(MapState.CameraTarget.y, 640);
}

TEST_F(MapActionsTest, RegionsHiddenAreasAndPads) {
  // The remainder is the tile's column, so columns 0 to 31 become region 1 and the others region
  // 2. This has to be in place before BuildRegionLinks runs.
  for (int tile = 0; tile < kTiles * kTiles; ++tile) MapState.Layers.Regn[tile] = tile % kTiles < 32 ? 1 : 2;
  BuildRegionLinks();
  const int count = MapState.Layers.RegionCount;
  ASSERT_GT(count, 2);
  // The script also names the region count itself as a region, and area 256. Nothing is asserted
  // about those two directly, but the actions written after them must still take effect.
  ASSERT_EQ(Run("PAD p 9 trooper\nPAD q 10 trooper\nPAD r 11 trooper\nPAD s 12 trooper\n"
                "IF shut THEN inactivateregion 2, inactivateregion " + std::to_string(count) +
                ", hidearea 7, hidearea 256, setdamagepad \"p\" 5 500 fire, setdamagepad \"q\" 0,\n"
                "  setdamagepad \"r\" 0 700, setdamagepad \"s\" -5\n"
                "IF open THEN activateregion 2, unhidearea 7\n"),
            1);
  PadLists[11].damageFlag = 1;  // a list flagged before stays flagged
  Raise("shut");
  EXPECT_EQ(RegionAt(2)->Active, 0);
  EXPECT_EQ(MapState.Layers.HiddenGroups[7], 1);
  EXPECT_EQ(Pad("p").damage, 5);
  EXPECT_EQ(Pad("p").damagePeriod, 500);
  EXPECT_EQ(Pad("p").damageKind, 1);
  // The flag sits on the list of the pad's number, 9 for p. Damage 5 sets it, and damage 0 on q
  // leaves list 10 at 0.
  EXPECT_EQ(PadLists[9].damageFlag, 1);
  EXPECT_EQ(PadLists[10].damageFlag, 0);
  EXPECT_EQ(PadLists[11].damageFlag, 1);
  EXPECT_EQ(Pad("r").damagePeriod, 700);
  EXPECT_EQ(Pad("s").damage, -5);
  EXPECT_EQ(PadLists[12].damageFlag, 0);  // a healing pad does not turn on the damage step
  Raise("open");
  EXPECT_EQ(RegionAt(2)->Active, 1);
  EXPECT_EQ(MapState.Layers.HiddenGroups[7], 0);
}

TEST_F(MapActionsTest, ObjectsChangeTheirPictureAndState) {
  Item* crate = MakeObject("crate", 4, MakeObjId(43, 3, 0), PackPoint(300, 300), kItemMap, 0, 0);
  Item* a = Trooper(0, 200, 200, 0, 0, "a");
  ASSERT_TRUE(crate && a);
  ASSERT_EQ(Run("OBJECT 43 3\n  STATE open FRAME 500 5\n"
                "IF go THEN setobjbmp \"crate\" 5, setobjbmp \"a\" 5, setobjbmp \"crate\" 9\n"
                "IF shut THEN setobjbmp \"crate\" 0\n"
                "IF opening THEN setobjstate \"crate\" \"open\"\n"),
            1);
  Raise("go");
  // The same event also asks for picture 9 and gives the trooper a picture; the crate still ends
  // with 5.
  EXPECT_EQ(ObjectFieldsOf(crate)->animVariant, 5);
  Raise("shut");
  EXPECT_EQ(ObjectFieldsOf(crate)->animVariant, 0);
  Raise("opening");
  EXPECT_EQ(ObjectFieldsOf(crate)->scriptIndex, 0);
  // Setting the state has so far recorded which state runs, 0 being the first. The picture follows
  // when the items are updated: "shut" left it at 0, so the 5 seen next can come only from the
  // state's frame.
  GameInfo.GameClockMs += 100;
  ItemsUpdateAll();
  EXPECT_EQ(ObjectFieldsOf(crate)->animVariant, 5);
}

}  // namespace
