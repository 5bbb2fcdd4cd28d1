/*
 * Checks how OBJECT statements are compiled, run, switched between states and saved. Script text
 * goes through the fixture's Compile into ObjScripts; RunAt then sets the clock and updates the
 * items, and the results are read back from the crates' variants and from the messages their
 * frames show. Messages add up until they are cleared, so the expected counts depend on the order
 * of the steps. The save test feeds the written bytes back to the loader, whole and then damaged
 * in one place at a time.
 */
#include <cstring>

#include "testkit/messages.h"
#include "missions/nametable.h"
#include "pad_fixture.h"

namespace {

class ObjScriptTest : public PadWorldTest {
 protected:
  // A crate (category 43, subtype 3: variants 0 and 5) at a point.
  static Item* Crate(int x, const char* name = "") {
    return MakeObject(name, 4, MakeObjId(43, 3, 0), PackPoint(x, 300), kItemMap, 0, 0);
  }
  static int Variant(Item* object) { return ObjectFieldsOf(object)->animVariant; }
  static int Shown(const char* text) {
    int n = 0;
    for (const DashMessageRecord& r : DashMessagesShown()) n += r.text == text;
    return n;
  }
  // Runs the objects' updates at a game time.
  static void RunAt(uint32_t ms) {
    GameInfo.GameClockMs = ms;
    ItemsUpdateAll();
  }
};

TEST_F(ObjScriptTest, GenericScriptRunsItsFramesOnEveryObjectAndStaysOnTheLast) {
  Item* a = Crate(100);
  Item* b = Crate(200);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(Compile("OBJECT 43 3\n"
                    "  STATE open FRAME 500 5 showmessage \"opening\", FRAME 500 0 showmessage \"open\"\n"
                    "  STATE shut FRAME 100 5\n"
                    "IF go THEN showmessage \"x\"\n"),
            1);
  ASSERT_EQ(ObjScripts.size(), 1u);
  EXPECT_EQ(ObjScripts[0].states.size(), 2u);
  DashMessagesShown().clear();
  RunAt(10);
  EXPECT_EQ(Variant(a), 5);
  EXPECT_EQ(Variant(b), 5);
  EXPECT_EQ(Shown("opening"), 2);
  RunAt(400);
  EXPECT_EQ(Shown("open"), 0);
  // The first frame lasts 500 ms: at 400 it still holds, and at 600 both crates have gone on to
  // the second, which sets variant 0 and shows its message once per crate.
  RunAt(600);
  EXPECT_EQ(Variant(a), 0);
  EXPECT_EQ(Shown("open"), 2);
  RunAt(5000);  // states do not loop
  EXPECT_EQ(Shown("opening"), 2);

  // setobjstate: the state by its name, from a frame on; a bad state or a
  // negative frame leaves the object as it was.
  const int32_t shut = FindNameTableName("shut"), open = FindNameTableName("open");
  // The crate stood at variant 0, so reading 5 proves that the call itself applied the first frame
  // of shut, with no update pass between.
  EXPECT_EQ(SetObjScriptState(a->Uid, shut, 0), 1);
  EXPECT_EQ(Variant(a), 5);
  EXPECT_EQ(SetObjScriptState(b->Uid, open, 1), 1);  // starts at its second frame
  EXPECT_EQ(Shown("open"), 3);
  EXPECT_EQ(SetObjScriptState(b->Uid, open, -1), 0);
  // The state is found through the value in its name's entry: with 7 there, in a script of two
  // states, the same name is refused.
  NameTable.entries[shut].value = 7;
  EXPECT_EQ(SetObjScriptState(b->Uid, shut, 0), 0);
  EXPECT_EQ(SetObjScriptState(123456, open, 0), 0);
  // An object made after the compilation takes the generic script.
  Item* late = Crate(300);
  // -1 means no script yet; the first state change binds the crate to script 0.
  EXPECT_EQ(ObjectFieldsOf(late)->scriptIndex, -1);
  EXPECT_EQ(SetObjScriptState(late->Uid, open, 0), 1);
  EXPECT_EQ(ObjectFieldsOf(late)->scriptIndex, 0);
}

TEST_F(ObjScriptTest, BadStatementsFail) {
  Crate(100, "door");
  Trooper(0, 300, 300, 0, 0, "guard");
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"OBJECT 43 3 STATE a FRAME 1 0\nOBJECT 43 3 STATE b FRAME 1 0\n", "already have generic name"},
      {"OBJECT guard STATE a FRAME 1 0\n", "OBJECT names no map object"},
      {"OBJECT door STATE 5\n", "expected token of different type"},
      {"OBJECT door STATE a FRAME x 1\n", "expected token of different type"},
      {"OBJECT door STATE a FRAME 100\n", "Unexpected end of script"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FreeObjScripts();
    // Three cases expect the same message, so one left from an earlier case would hide a failure.
    DashMessagesShown().clear();
    Compile(c.text);
    EXPECT_TRUE(ShownContaining(c.message));
  }
  FreeObjScripts();
  ASSERT_EQ(Compile("OBJECT door STATE a FRAME 100 5 FRAME 100 0\n"), 1);
  EXPECT_EQ(ObjScripts.size(), 1u);
  EXPECT_EQ(ObjScripts[0].states[0].frames.size(), 2u);
}

TEST_F(ObjScriptTest, SectionRoundTripsWithActionTextsAndRefusesDamage) {
  Crate(100);
  ASSERT_EQ(Compile("OBJECT 43 3 STATE open FRAME 500 5 showmessage \"hello\", showmessage \"there\"\n"
                    "  FRAME 20 0\nSTATE empty\n"),
            1);
  SaveStream out;
  ASSERT_EQ(SaveObjScripts(&out), 1);
  // Tag, count, script 24, state 16, frame 20, two actions of 100 and their
  // texts, frame 20, state 16.
  EXPECT_EQ(out.data.size(), 8u + 24 + 16 + 20 + 105 + 105 + 20 + 16);
  FreeObjScripts();
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(LoadObjScripts(&in), 1);
  ASSERT_EQ(ObjScripts.size(), 1u);
  EXPECT_EQ(ObjScripts[0].category, 43);
  EXPECT_EQ(ObjScripts[0].subtype, 3);
  ASSERT_EQ(ObjScripts[0].states.size(), 2u);
  ASSERT_EQ(ObjScripts[0].states[0].frames[0].actions.size(), 2u);
  EXPECT_STREQ(ObjScripts[0].states[0].frames[0].actions[1].text, "there");
  SaveStream again;
  SaveObjScripts(&again);
  EXPECT_EQ(again.data, out.data);
  CheckSeed("objscriptsection", "generic_script", out.data, LoadObjScripts);

  auto with = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = out.data;
    std::memcpy(&bytes[offset], &value, 4);
    return bytes;
  };
  // The offsets follow the layout: the script starts at 8, its first state at 32, that state's
  // first frame at 48 and the first action at 68, so the text length lies at 68 + 60 = 128.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"tag", with(0, 0x06660009)},
      {"script count", with(4, 0x7FFFFFFF)},
      {"state count", with(8 + 12, 1000)},
      {"frame count", with(8 + 24 + 8, 0xFFFFFFFF)},
      {"action count", with(8 + 24 + 16 + 12, 50)},
      {"text length", with(8 + 24 + 16 + 20 + 60, 100000)},
      {"truncated", std::vector<uint8_t>(out.data.begin(), out.data.end() - 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SaveStreamOpenRead(&in, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(LoadObjScripts(&in), 0);
    // The good script loaded above is still there when the first case runs, so a refused load must
    // also drop what was held before.
    EXPECT_TRUE(ObjScripts.empty());
  }
}

}  // namespace
