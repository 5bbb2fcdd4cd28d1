// The dashboard's rules driven through its input and drawing steps: radar
// geometry, markers and their saved section, sonar pulses, the item
// selector, the drop-cargo ground test, the button bar, the console's word
// wrap, folding and typed commands, and the talking heads' queue.
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testkit/messages.h"
#include "net/comm.h"
#include "shell/ExtnText.h"
#include "shell/savestream.h"
#include "tests/units/copter_fixture.h"
#include "ui/dashboard.h"
#include "ui/options.h"
#include "world/map.h"

namespace {

// Holds the common ground for the dashboard tests: a reset dashboard, an empty message record, a
// fixed clock and no keys down. Both SetUp and TearDown reset the state because the dashboard,
// console, options and key tables are globals that would carry over into the next test.
class DashboardTest : public CopterTest {
 protected:
  void SetUp() override {
    CopterTest::SetUp();
    DashboardStateReset();
    DashMessagesShown().clear();
    HudButtonsOption = 1;
    GameInfo.EventSystemOn = 1;
    GameInfo.GameClockMs = 1000;
    GameInfo.VoiceVolume = 0;
    std::fill(KeysNow, KeysNow + 256, 0);
    std::fill(KeysBefore, KeysBefore + 256, 0);
  }
  // CharHandler is cleared here because a test that ends while still typing would leave the
  // console's handler installed for the next one. The base TearDown comes last, the reverse of
  // SetUp.
  void TearDown() override {
    DashboardStateReset();
    CharHandler = nullptr;
    CopterTest::TearDown();
  }
  // One input step with the action's key pressed in it.
  static void Press(int action) {
    // With KeysBefore emptied, the key held below counts as newly pressed, even when the same
    // action was pressed in the step before. Letting go after DashInput keeps it out of later
    // steps.
    std::fill(KeysBefore, KeysBefore + 256, 0);
    Hold(action, true);
    DashInput();
    Hold(action, false);
  }
  // Feeds the console handler directly, past the key tables, so it works whether or not
  // CharHandler is set. The cast keeps characters above 127 from arriving as negative numbers.
  static void Type(const std::string& text) {
    for (char ch : text) ConsoleCharHandler(static_cast<uint8_t>(ch), 0, 0);
  }
  // Copies the lines out as strings, oldest first, so that front() is the oldest line kept and
  // back() the latest.
  static std::vector<std::string> ConsoleLines() {
    std::vector<std::string> out;
    for (int i = 0; i < Console->lineCount; ++i) out.push_back(Console->lines[i]);
    return out;
  }
};

// The expected points fit a scale of 56 pixels to 1200 units around the centre (86, 86), cut
// toward zero: 1199 gives 55.95, so 55, and -850 gives -39. A point is on the radar while its
// pixel distance is below 56. The cut offsets decide: (-850, -850) is about 1202 units away but 39
// by 39 pixels, about 55.2, so it still shows, while 42 by 42 is about 59.4 and does not.
TEST(RadarGeometry, ScaleAndReach) {
  const struct {
    int dx, dy, x, y;
    bool on;
  } cases[] = {
      {1199, 0, 86 + 55, 86, true},   {1200, 0, 86 + 56, 86, false}, {0, -1199, 86, 86 - 55, true},
      {-850, -850, 86 - 39, 86 - 39, true}, {900, 900, 86 + 42, 86 + 42, false}, {0, 0, 86, 86, true},
  };
  for (const auto& c : cases) {
    int x = 0, y = 0;
    EXPECT_EQ(RadarPoint(c.dx, c.dy, &x, &y), c.on) << c.dx << "," << c.dy;
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  int x, y;
  // A packed point holds y in the high half and x in the low half, both signed: 0xFFFE is -2 and
  // 0x0010 is 16.
  UnpackPoint(0xFFFE0010u, &x, &y);
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, -2);
}

TEST_F(DashboardTest, MarkersFillToTheirLimitAndLeaveThePlayerAlone) {
  Copter* c = Create();
  ASSERT_NE(c, nullptr);
  RadarAddMarker(0, 0, CopterItem(c));
  RadarAddMarker(0, 40, nullptr);
  EXPECT_EQ(ObjectiveMarkers.count, 0) << "the player copter and no point at all mark nothing";
  // The 160 markers differ in x, 10 to 169, so that entries can be told apart after a removal. The
  // list stops at 149 and the last eleven are dropped.
  for (int i = 0; i < 160; ++i) RadarAddMarker(10 + i, 20, nullptr);
  EXPECT_EQ(ObjectiveMarkers.count, 149);
  Item* w = Weapon(72, 1, 100, 100);
  RadarAddMarker(0, 0, w);
  EXPECT_EQ(ObjectiveMarkers.count, 149) << "not kept";
  EXPECT_TRUE(w->State & kStateRadarMarker) << "flagged all the same";
  RadarRemoveMarker(5000, 5000, nullptr);
  EXPECT_EQ(ObjectiveMarkers.count, 149) << "removing what is not there changes nothing";
  RadarRemoveMarker(10, 20, nullptr);
  EXPECT_EQ(ObjectiveMarkers.count, 148);
  EXPECT_EQ(ObjectiveMarkers.entries[0].x, 11) << "the later ones move up";
  // The weapon never got an entry, since the list was full, yet removing its marker must still
  // clear the flag. Otherwise a later RadarMarkFlaggedObjects would bring the marker back.
  RadarRemoveMarker(0, 0, w);
  EXPECT_FALSE(w->State & kStateRadarMarker);
}

TEST_F(DashboardTest, TheSavedSectionHoldsTheBeaconAndThePositionMarkersOnly) {
  // The object markers are added between the two position markers, so the save has to pick entries
  // out of the middle of the list and close the gap: the position at 700, 650 comes back as entry
  // 1.
  Item* objects[3] = {Weapon(72, 1, 100, 100), Weapon(72, 1, 120, 100), Weapon(72, 1, 140, 100)};
  RadarAddMarker(300, 40, nullptr);
  for (Item* o : objects) RadarAddMarker(0, 0, o);
  RadarAddMarker(700, 650, nullptr);
  CopterSetBeaconPoint(PackPoint(410, 420));
  SaveStream out;
  ASSERT_EQ(RadarSaveMarkers(&out), 1);
  ASSERT_EQ(out.data.size(), 8u + 2u + 8u);
  // Low byte first: the beacon as two 32-bit numbers, 154 + 256 = 410 and 164 + 256 = 420, then a
  // 16-bit count of 2, then each marker as two 16-bit numbers: 300, 40 and 700, 650 (188 + 512 and
  // 138 + 512).
  const uint8_t expected[18] = {154, 1, 0, 0, 164, 1, 0, 0, 2, 0, 44, 1, 40, 0, 188, 2, 138, 2};
  EXPECT_EQ(std::memcmp(out.data.data(), expected, sizeof expected), 0);

  // Setting the count to 0 empties the list without touching the items, so the three weapons keep
  // their marker flags. RadarMarkFlaggedObjects depends on those flags further down, when two
  // loaded markers and three flagged objects make 5.
  ObjectiveMarkers.count = 0;
  CopterSetBeaconPoint(0);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(RadarLoadMarkers(&in), 1);
  EXPECT_EQ(CopterBeaconPoint(), PackPoint(410, 420));
  ASSERT_EQ(ObjectiveMarkers.count, 2);
  EXPECT_EQ(ObjectiveMarkers.entries[1].x, 700);
  EXPECT_EQ(ObjectiveMarkers.entries[1].y, 650);
  // The object markers come back from their items' flags.
  RadarMarkFlaggedObjects();
  EXPECT_EQ(ObjectiveMarkers.count, 5);

  // Cut short: what was read stays, the result is false.
  ObjectiveMarkers.count = 0;
  // Two bytes less cuts off the y of the second marker. The first marker is whole and is kept; the
  // half-read one must not be counted.
  SaveStreamOpenRead(&in, out.data.data(), out.data.size() - 2);
  EXPECT_EQ(RadarLoadMarkers(&in), 0);
  EXPECT_EQ(ObjectiveMarkers.count, 1);
}

TEST_F(DashboardTest, SonarBuoysPulseThenPauseAndFillTo99) {
  Copter* c = Create("captain", 500, 500);
  ASSERT_NE(c, nullptr);
  DashCreate();
  Item* buoy = Weapon(93, 1, 520, 500);
  RadarAddSonarBuoy(buoy);
  std::vector<int> pulses;
  for (int step = 0; step < 60; ++step) {
    // The clock moves 35 ms before each draw, and each such draw moves the pulse by one. A whole
    // cycle is 57 steps: 28 growing rings, 28 steps counting from -28 up to -1, and the 0 that
    // starts the next cycle.
    GameInfo.GameClockMs += 35;
    DashDraw();
    pulses.push_back(SonarBuoys.entries[0].pulse);
  }
  // Rings of radius 1 to 28 (0 came with the add), then 28 steps of pause.
  EXPECT_EQ(pulses[0], 1);
  EXPECT_EQ(pulses[27], 28);
  EXPECT_EQ(pulses[28], -28);
  EXPECT_EQ(pulses[55], -1);
  EXPECT_EQ(pulses[56], 0);
  // The same buoy is added again and again: repeats are not merged, so one item is enough to reach
  // the limit of 99.
  for (int i = 0; i < 120; ++i) RadarAddSonarBuoy(buoy);
  EXPECT_EQ(SonarBuoys.count, 99);
}

TEST_F(DashboardTest, TheSelectorTakesTheHighestSlotKeyAndTheWheelWraps) {
  Copter* c = Create();
  ASSERT_NE(c, nullptr);
  DashCreate();
  // Copying the Uid from slot 0 fills slots 1 and 6 without creating more weapons. The selector
  // only needs a slot that is not empty.
  for (int slot : {1, 6}) c->unit.SlotUids[slot] = c->unit.SlotUids[0];
  // Slot-1 and Slot-7 in one frame: Slot-7 wins.
  std::fill(KeysBefore, KeysBefore + 256, 0);
  // Press holds a single key, so the two keys are set by hand to fall into the same input step.
  // Slot keys count from kActionSlot1, which makes kActionSlot1 + 6 the key for index 6.
  Hold(kActionSlot1, true);
  Hold(kActionSlot1 + 6, true);
  DashInput();
  Hold(kActionSlot1, false);
  Hold(kActionSlot1 + 6, false);
  EXPECT_EQ(c->unit.SelectedSlot, 6);
  // Next from the last filled slot is slot 0, filled or not.
  c->unit.SlotUids[0] = 0;
  Press(kActionNextSlot);
  EXPECT_EQ(c->unit.SelectedSlot, 0);
  // Prior with only one slot filled selects it again.
  c->unit.SlotUids[1] = 0;
  c->unit.SelectedSlot = 6;
  Press(kActionPriorSlot);
  EXPECT_EQ(c->unit.SelectedSlot, 6);
  // A click on a slot selects it, and the pointer over it is the dashboard's.
  c->unit.SlotUids[2] = c->unit.SlotUids[6];
  DashDraw();
  const Rect r = Dashboard->selector->slotRects[2];
  MouseState.pointerX = r.left + 2;
  MouseState.pointerY = r.top + 2;
  // leftDown with leftChanged is the press. Below, leftDown goes to 0 while leftChanged stays 1,
  // which makes the next step the release.
  MouseState.leftDown = MouseState.leftChanged = 1;
  DashInput();
  EXPECT_TRUE(PointerOverDashboard());
  MouseState.leftDown = 0;
  DashInput();
  MouseState.leftChanged = 0;
  EXPECT_EQ(c->unit.SelectedSlot, 2);
}

TEST_F(DashboardTest, DropCargoInTheAirNeedsOpenGround) {
  Copter* c = Create("captain", 400, 400, 100);
  ASSERT_NE(c, nullptr);
  DashCreate();
  // Puts a new crate into slot 3 and selects it, as each drop empties the slot. The Uid is
  // returned so the test can tell whether this very crate is still aboard.
  auto loadCargo = [&] {
    Item* crate = Weapon(72, 1);
    c->unit.SlotUids[3] = crate->Uid;
    c->unit.SelectedSlot = 3;
    return crate->Uid;
  };
  const uint16_t tile = PosToTileIndex(PackPoint(400, 400));
  const struct {
    int flight;
    int move;
    bool drops;
  } cases[] = {
      {kInFlight, 0, true},             // open ground
      {kInFlight, kMoveBlocked, false},  // water or rock below
      {kLanded, kMoveBlocked, true},     // landed: always
  };
  for (const auto& t : cases) {
    c->flightState = t.flight;
    // The ground rule is read from the Move layer at the tile under the copter, so changing that
    // one tile switches between open and blocked ground.
    MapState.Layers.Move[tile] = static_cast<int8_t>(t.move);
    const uint32_t uid = loadCargo();
    Press(kActionDropCargo);
    // The crate's Uid is still in the slot exactly when the drop was refused, hence the comparison
    // with !t.drops. The slot is then emptied so that a refused crate does not stay for the next
    // case.
    EXPECT_EQ(c->unit.SlotUids[3] == uid, !t.drops) << t.flight << " " << t.move;
    c->unit.SlotUids[3] = 0;
  }
  MapState.Layers.Move[tile] = 0;
}

TEST_F(DashboardTest, AutoCombatAndHudButtonsToggleTheirOptions) {
  Copter* c = Create();
  ASSERT_NE(c, nullptr);
  DashCreate();
  const int first = c->autoCombat;
  Press(kActionAutoCombat);
  // The copter's own flag and the global option must change together, since each is checked after
  // both presses.
  EXPECT_EQ(c->autoCombat, !first);
  EXPECT_EQ(AutoCombatOption, !first);
  Press(kActionAutoCombat);
  EXPECT_EQ(c->autoCombat, first);
  EXPECT_EQ(AutoCombatOption, first);

  // With the button bar hidden a click on its place does nothing.
  Press(kActionHudButtons);
  EXPECT_EQ(HudButtonsOption, 0);
  const Rect b = Dashboard->buttonBar->buttons[0].rect;
  MouseState.pointerX = b.left + 4;
  MouseState.pointerY = b.top + 4;
  // The button stays down through the rest of the test. The same held click that is ignored while
  // the bar is hidden puts the button into state 2 once the bar is back, so only HudButtonsOption
  // makes the difference.
  MouseState.leftDown = MouseState.leftChanged = 1;
  DashInput();
  EXPECT_EQ(Dashboard->buttonBar->buttons[0].state, 0);
  EXPECT_FALSE(PointerOverDashboard());
  Press(kActionHudButtons);
  EXPECT_EQ(HudButtonsOption, 1);
  DashInput();
  EXPECT_EQ(Dashboard->buttonBar->buttons[0].state, 2);
  MouseState.leftDown = MouseState.leftChanged = 0;
}

TEST_F(DashboardTest, WhileTypingNeitherKeysNorPanelsRun) {
  Copter* c = Create();
  ASSERT_NE(c, nullptr);
  DashCreate();
  // Slot 2 is filled so that its key would have something to select. Were it empty, SelectedSlot
  // staying 0 would not show that typing held the key back.
  c->unit.SlotUids[2] = c->unit.SlotUids[0];
  Press(kActionConsoleTyping);
  ASSERT_EQ(ConsoleTyping, 1);
  EXPECT_EQ(CharHandler, &ConsoleCharHandler);
  const int combat = c->autoCombat;
  Press(kActionAutoCombat);
  Press(kActionSlot1 + 2);
  EXPECT_EQ(c->autoCombat, combat);
  EXPECT_EQ(c->unit.SelectedSlot, 0);
  // Enter ends typing and takes the handler away again, after which keys act on the game once
  // more.
  Type("\r");
  EXPECT_EQ(ConsoleTyping, 0);
  EXPECT_EQ(CharHandler, nullptr);
}

TEST_F(DashboardTest, TheCopterComingBackSignalsOnce) {
  Copter* c = Create();
  ASSERT_NE(c, nullptr);
  DashCreate();
  DashInput();
  EXPECT_EQ(Dashboard->copterMissing, 0);
  // The copter object stays where it is; Health at 0 is enough for the next DashInput to count it
  // as gone, and restoring Health clears the mark one step later.
  c->unit.item.Health = 0;
  DashInput();
  EXPECT_EQ(Dashboard->copterMissing, 1);
  c->unit.item.Health = c->unit.item.FullHealth;
  DashInput();
  EXPECT_EQ(Dashboard->copterMissing, 0);
}

TEST_F(DashboardTest, TheConsoleKeepsSixteenLinesAndWrapsAtBlanks) {
  DashCreate();
  for (int i = 0; i < 17; ++i) DashMessage(("line " + std::to_string(i)).c_str(), 0);
  ASSERT_EQ(Console->lineCount, 16);
  EXPECT_EQ(ConsoleLines().front(), "line 1");
  EXPECT_EQ(ConsoleLines().back(), "line 16");

  Console->Empty();
  std::string words;
  while (words.size() < 300) words += "abcd ";
  // Sixty words of four letters remain. Twenty-five of them with their blanks make 124 characters
  // and a 26th would make 129, over the 127 a line holds, so the lines take 25, 25 and 10 words.
  words.resize(299);  // no blank at the end
  DashMessage(words.c_str(), 0);
  EXPECT_EQ(Console->lineCount, 3);
  for (const std::string& line : ConsoleLines()) {
    EXPECT_LE(line.size(), 127u);
    EXPECT_NE(line.back(), ' ');
  }
  EXPECT_EQ(Console->minLines, 3);
  DashInput();
  EXPECT_EQ(Console->shown, 3) << "folded, the whole latest message shows";

  // A coloured line carries its escape; a word with no blank to cut at loses
  // its line and the rest of the message.
  Console->Empty();
  DashMessage("ok", 7);
  EXPECT_EQ(ConsoleLines().back(), std::string("^\x07ok"));
  DashMessage(("short " + std::string(200, 'x') + " tail").c_str(), 0);
  EXPECT_EQ(ConsoleLines().back(), "short");
  EXPECT_EQ(Console->lineCount, 2);

  // A first byte of 1 stands for the marked text.
  MarkedTextShown = 0;
  // The byte itself is not shown: the message becomes text 396 and MarkedTextShown is set, which
  // is why the flag is put to 0 just before.
  DashMessage("\x01", 0);
  EXPECT_EQ(MarkedTextShown, 1);
  EXPECT_EQ(DashMessagesShown().back().text, GetExtnText(396));
}

TEST_F(DashboardTest, FoldingStepsDownToTheLatestMessage) {
  DashCreate();
  for (int i = 0; i < 3; ++i) DashMessage(("old " + std::to_string(i)).c_str(), 0);
  Console->fold = kConsoleUnfolded;
  // 120 letters, a blank and 20 more make 141 characters, over the 127 of one line, so this
  // message breaks at its blank into two lines. With the three old ones that gives 5 lines, and
  // minLines is 2.
  std::string two(120, 'a');
  two += " " + std::string(20, 'b');
  DashMessage(two.c_str(), 0);
  ASSERT_EQ(Console->lineCount, 5);
  ASSERT_EQ(Console->minLines, 2);
  std::vector<int> shown;
  for (int i = 0; i < 8; ++i) {
    GameInfo.GameClockMs += 100;
    DashInput();
    shown.push_back(Console->shown);
  }
  EXPECT_EQ(shown.back(), 5) << "unfolded shows every line";
  // A click on the fold button folds it a line every 100 ms.
  MouseState.pointerX = Console->foldRect.left + 2;
  MouseState.pointerY = Console->foldRect.top + 2;
  MouseState.leftDown = MouseState.leftChanged = 1;
  // The clock stands still during the press and the release, so neither step takes a line away.
  // The count therefore starts from 5 in the loop below.
  DashInput();
  MouseState.leftDown = 0;
  DashInput();
  MouseState.leftChanged = 0;
  EXPECT_EQ(Console->fold, kConsoleFolding);
  shown.clear();
  for (int i = 0; i < 5; ++i) {
    GameInfo.GameClockMs += 100;
    DashInput();
    shown.push_back(Console->shown);
  }
  // One line goes per 100 ms until the two lines of the latest message are left. There shown stops
  // at minLines and the state changes from folding to folded.
  EXPECT_EQ(shown, (std::vector<int>{4, 3, 2, 2, 2}));
  EXPECT_EQ(Console->fold, kConsoleFolded);
}

TEST_F(DashboardTest, TypedCommandsWaitForTheirTimeAndAct) {
  Copter* c = Create();
  ASSERT_NE(c, nullptr);
  DashCreate();
  auto typeLine = [](const std::string& line) {
    Press(kActionConsoleTyping);
    Type(line + "\r");
  };
  GameInfo.GameClockMs = 10000;
  typeLine("!quaxle ZUB");
  EXPECT_EQ(ConsoleLines().back(), "!quaxle ZUB") << "too early: the line and nothing more";
  EXPECT_EQ(PlayerInvulnerable, 0);
  GameInfo.GameClockMs = 60000;
  typeLine("!quaxle ZUB");
  EXPECT_EQ(PlayerInvulnerable, 1);
  // The three lines are the early attempt, the second attempt and its reply. The mixed case here
  // and below shows that codes are matched without regard to case.
  EXPECT_EQ(Console->lineCount, 3) << "the line and the reply";
  c->unit.item.Health = 1;
  typeLine("!QUAXLE yent");
  EXPECT_EQ(c->unit.item.Health, c->unit.item.FullHealth);
  const struct {
    const char* code;
    const char* reply;
  } replies[] = {
      {"!QUAXLE vomba", "Onwards!"},
      {"!QUAXLE gandy", "This was a good day to die."},
      {"!zorp", nullptr},
  };
  for (const auto& r : replies) {
    typeLine(r.code);
    if (r.reply) {
      EXPECT_EQ(DashMessagesShown().back().text, r.reply);
    }
  }
  // The "!zorp" entry has no reply in the table because its answer is looked for here, in the
  // console's last line. It has to stay the last entry for that.
  EXPECT_EQ(ConsoleLines().back(), "Insects=0");
  typeLine("!QUAXLE tromp");
  EXPECT_EQ(GameInfo.CampaignProgress, 6);
  EXPECT_EQ(GameInfo.CinematicsSeen, 6);
  // Unknown codes and a lone "!" do nothing more.
  const int lines = Console->lineCount;
  typeLine("!");
  typeLine("!nothing");
  // Each of the two lines adds only itself. The cap of 16 is needed because the console may
  // already be nearly full from the commands above.
  EXPECT_EQ(Console->lineCount, std::min(16, lines + 2));
}

TEST_F(DashboardTest, TheTypedLineRefusesWhatDoesNotFit) {
  DashCreate();
  Press(kActionConsoleTyping);
  // "^" opens a colour escape in a console line, as in "^\x07ok", so the typed line leaves it out.
  // The third backspace below meets an empty line and must not step in front of it.
  Type("a^b");
  EXPECT_STREQ(Console->typed, "ab");
  Type("\b\b\b");
  EXPECT_STREQ(Console->typed, "");
  Type(std::string(300, 'i'));
  EXPECT_LE(std::strlen(Console->typed), 128u);
}

TEST_F(DashboardTest, NetworkLinesAreChatAndTheirCommandsDoNothing) {
  Copter* c = Create();
  ASSERT_NE(c, nullptr);
  // Set before DashCreate, because whether a talking head is made is decided there.
  GameInfo.NetworkMode = 1;
  DashCreate();
  EXPECT_EQ(Dashboard->talkingHead, nullptr) << "no talking heads in a network game";
  gpComm->localSlot = 0;
  std::snprintf(gpComm->players[0].name, sizeof gpComm->players[0].name, "%s", std::string(63, 'n').c_str());
  // Later than the 60000 at which the same command works in a single game, so the time limit is
  // not what holds it back here.
  GameInfo.GameClockMs = 90000;
  Press(kActionConsoleTyping);
  Type("!QUAXLE zub\r");
  EXPECT_EQ(PlayerInvulnerable, 0);
  EXPECT_EQ(ConsoleLines().front(), std::string(63, 'n') + ": !QUAXLE zub");
  // The longest name with the longest line stays within the console's lines.
  Press(kActionConsoleTyping);
  // The name, ": " and 127 letters come to 192 characters, more than the 127 of a console line, so
  // the joined text has to be cut or wrapped.
  Type(std::string(127, 'w') + "\r");
  for (const std::string& line : ConsoleLines()) EXPECT_LE(line.size(), 127u);
  GameInfo.NetworkMode = 0;
  gpComm->players[0].name[0] = '\0';
}

// Adds a mission folder whose COM.txt has four records of speaker, sound and caption, split by
// "|". The order in SetUp matters: the file, the current directory and the base path must be ready
// before DashCreate, after which the panel's records are there without a further call.
class TalkingHeadTest : public DashboardTest {
 protected:
  void SetUp() override {
    DashboardTest::SetUp();
    std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "data\\island");
    // The line ends differ on purpose: CR LF after the first record, LF after the next two and
    // none after the last.
    const std::string com = "Captain|a.wav|First.\r\nBrask|b.wav|Second.\nNobody|c.wav|Third.\nTovin|d.wav|Fourth";
    root.Put("data/island/COM.txt", std::vector<uint8_t>(com.begin(), com.end()));
    plat::SetCurrentDir(root.Path());
    InitBasePath();
    copter = Create();
    DashCreate();
    head = Dashboard->talkingHead;
  }
  // Runs 50 ms steps until the panel is idle again; the states it passed.
  std::vector<int> RunToIdle(int limit = 400) {
    std::vector<int> states;
    for (int i = 0; i < limit; ++i) {
      GameInfo.GameClockMs += 50;
      DashInput();
      // A state is noted only when it differs from the one before, so the result gives the order
      // of states and not how long each lasted. A state entered and left inside one 50 ms step
      // would not appear.
      if (states.empty() || states.back() != head->state) states.push_back(head->state);
      // The idle test starts at the fourth step, and the limit of 400 steps, 20 seconds of game
      // time, ends the run if the panel never comes to rest.
      if (head->state == 0 && head->queueCount == 0 && i > 2) break;
    }
    return states;
  }
  Copter* copter = nullptr;
  TalkingHeadPanel* head = nullptr;
};

TEST_F(TalkingHeadTest, TheFileGivesRecordsWhateverItsLineEnds) {
  ASSERT_NE(head, nullptr);
  ASSERT_EQ(head->records.size(), 4u);
  EXPECT_EQ(head->records[0].speaker, 4);
  EXPECT_STREQ(head->records[0].caption, "First.");
  EXPECT_EQ(head->records[1].speaker, 0);
  // A name that matches no speaker gives -1, and the record is kept so that the numbers of the
  // later ones do not shift.
  EXPECT_EQ(head->records[2].speaker, -1);
  EXPECT_STREQ(head->records[3].caption, "Fourth");
  EXPECT_TRUE(TalkingHeadIdle());
}

TEST_F(TalkingHeadTest, ThreeMessagesPlayInOnePassWithOneDone) {
  for (int n : {0, 1, 3}) TalkingHeadQueue(n);
  const std::vector<int> states = RunToIdle();
  // States 1 and 2 open the panel and 6 and 7 close it, once for the whole queue. Each message
  // passes through 3, 4 and 5, so three messages repeat that part three times.
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 3, 4, 5, 3, 4, 5, 6, 7, 0}));
  ASSERT_EQ(DashMessagesShown().size(), 3u);
  // Speaker names are texts from 375 on: the first record's speaker is 4, and 375 + 4 = 379.
  EXPECT_EQ(DashMessagesShown()[0].text, std::string(GetExtnText(379)) + ":  First.");
  EXPECT_EQ(DashMessagesShown()[2].text, std::string(GetExtnText(376)) + ":  Fourth");
  EXPECT_TRUE(TalkingHeadIdle());
}

TEST_F(TalkingHeadTest, NumbersAndSpeakersTheFileDoesNotHoldAreChecked) {
  // -1 and 99 lie outside the four records and are dropped. Record 2 exists but has no known
  // speaker, so its caption comes without the name and colon.
  for (int n : {-1, 99, 2}) TalkingHeadQueue(n);
  RunToIdle();
  ASSERT_EQ(DashMessagesShown().size(), 1u);
  EXPECT_EQ(DashMessagesShown()[0].text, "Third.") << "no speaker, no name";
}

TEST_F(TalkingHeadTest, StopTalkSkipsToTheEndWithEveryCaption) {
  for (int n : {0, 1, 3}) TalkingHeadQueue(n);
  // Steps until the first message is in state 4, so that the key lands in the middle of it with
  // two more still waiting.
  for (int i = 0; i < 40 && head->state != 4; ++i) {
    GameInfo.GameClockMs += 50;
    DashInput();
  }
  ASSERT_EQ(head->state, 4);
  Press(kActionStopTalk);
  EXPECT_EQ(TalkSkip, 1);
  RunToIdle();
  ASSERT_EQ(DashMessagesShown().size(), 3u);
  EXPECT_EQ(DashMessagesShown()[1].text, std::string(GetExtnText(375)) + ":  Second.");
  // TalkSkip stays set until the queue has run out and is then cleared, so messages queued later
  // are not skipped as well.
  EXPECT_EQ(TalkSkip, 0);
}

TEST_F(TalkingHeadTest, ASilentVoiceGivesCaptionsOnlyAndTheQueueHolds49) {
  for (int i = 0; i < 60; ++i) TalkingHeadQueue(i % 2);
  EXPECT_EQ(head->queueCount, 49);
  // Set after the messages are queued, so the volume has to be looked at when they play. All 49
  // captions must still reach the console.
  GameInfo.VoiceVolume = -10000;
  RunToIdle();
  EXPECT_EQ(DashMessagesShown().size(), 49u);
  EXPECT_EQ(head->visible, 0);
}

// Each frame covers 10922 levels: 10921 / 10922 is 0 and 21844 / 10922 is 2. The top level 32767
// would divide to 3, so the result has to be held at 2, the last frame.
TEST(TalkingHeadMouth, FollowsTheVoiceLevel) {
  const struct {
    int level, frame;
  } cases[] = {{0, 0}, {10921, 0}, {10922, 1}, {21843, 1}, {21844, 2}, {32767, 2}};
  for (const auto& c : cases) EXPECT_EQ(TalkingHeadMouthFrame(c.level), c.frame) << c.level;
}

}  // namespace
