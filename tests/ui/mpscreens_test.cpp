// The multiplayer front end driven by keys over the in-process provider.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "missions/missionlist.h"
#include "net/comm.h"
#include "net/mpoptions.h"
#include "net/netglobal.h"
#include "platform/msgbox.h"
#include "platform/netsession.h"
#include "platform/surface.h"
#include "testkit/texttables.h"
#include "tests/ui/screens_fixture.h"
#include "shell/ExtnText.h"
#include "shell/memory.h"
#include "shell/endian.h"
#include "shell/text.h"
#include "shell/winmain.h"
#include "ui/UIText.h"
#include "ui/mpscreens.h"

namespace {

class MpScreensTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    MpOptions = MpGameOptions{};
    ResetMpOptions();
    plat::MsgBoxReset();
    // Distinct colours, so that the frames' shades can be told apart.
    BuildRgb332Palette(CurrentPalette);
    SetGamePalette(CurrentPalette);
    root.MakeDir("data/flightschool");
    root.PutText("mpmaps.txt",
                 "map arena the_arena arena tiles 0 none none none none none none 0 none none none\n"
                 "map canyon the_canyon canyon tiles 0 none none none none none none 0 none none none\n"
                 "rulemap capture_the_flag ctf the_arena ctf\n"
                 "rulemap capture_the_flag ctf the_canyon ctf\n"
                 "rulemap scavenge scavenge_desc the_arena scav\n");
  }
  void TearDown() override {
    DestroyCurrentScreen();
    LeaveSession();
    MpScreensReset();
    if (other) other->Close();
    other.reset();
    UITextFree();
    FreeExtnText();
    ScreensTest::TearDown();
  }
  void LoadTexts() {
    ASSERT_TRUE(testkit::WriteTextTables(root.Path(), kExtnTextLines, kUITextLines, false));
    ASSERT_TRUE(ExtnTextLoad());
    ASSERT_TRUE(UITextLoad());
  }
  static UIWidget* At(int x, int y) {
    for (UIWidget* w = CurrentScreen ? CurrentScreen->firstChild : nullptr; w; w = w->nextSibling)
      if (w->x == x && w->y == y) return w;
    return nullptr;
  }
  template <class T>
  static T* AtOf(int x, int y) {
    for (UIWidget* w = CurrentScreen ? CurrentScreen->firstChild : nullptr; w; w = w->nextSibling)
      if (auto* t = dynamic_cast<T*>(w); t && w->x == x && w->y == y) return t;
    return nullptr;
  }
  void Press(int x, int y) {
    UIWidget* w = At(x, y);
    ASSERT_NE(w, nullptr) << x << "," << y;
    w->SetFocus(0);
    Tap(plat::kScanEnter);
  }
  // Main menu, its Multiplayer button, then the service screen.
  // The screens are played over the in-process provider, chosen as a
  // returning player's saved service.
  void ToServices() {
    const std::vector<std::string> names = plat::NetProviderNames();
    MpSavedChoices.serviceIndex =
        static_cast<int32_t>(std::find(names.begin(), names.end(), "Loopback") - names.begin());
    Open(1);
    Press(325, 290);
    ASSERT_EQ(GameInfo.MenuState, 6);
    ASSERT_NE(CurrentScreen, nullptr);
  }
  // One rule on two maps, each map with a text of its own.
  void TwoMapsOfOneRule() {
    root.PutText("mpmaps.txt",
                 "map arena the_arena arena tiles 0 none none none none none none 0 none none none\n"
                 "map canyon the_canyon canyon tiles 0 none none none none none none 0 none none none\n"
                 "rulemap capture_the_flag ctf the_arena ctf\n"
                 "rulemap capture_the_flag ctf_canyon the_canyon ctf\n");
    root.PutText("strings/ctf.txt", "Flags in the arena.\n");
    root.PutText("strings/ctf_canyon.txt", "Flags down the canyon.\n");
  }
  void HostToMapScreen() {
    ToServices();
    Press(500, 132);  // host, on the in-process provider
    ASSERT_EQ(GameInfo.MenuState, 9);
    std::strcpy(MpOptions.playerName, "Ann");
    std::strcpy(MpOptions.gameName, "Room");
    Press(470, 120);
    ASSERT_EQ(GameInfo.MenuState, 10);
  }
  void HostToSetup() {
    HostToMapScreen();
    Press(600, 190);
    ASSERT_EQ(GameInfo.MenuState, 11);
  }
  std::unique_ptr<plat::NetConnection> other;
};

TEST_F(MpScreensTest, NoRuleMapEntryBuildsNoScreen) {
  root.PutText("mpmaps.txt", "map arena the_arena arena tiles 0 none none none none none none 0 none none none\n");
  Open(1);
  Press(325, 290);
  EXPECT_EQ(GameInfo.MenuState, 6);
  EXPECT_EQ(CurrentScreen, nullptr);
}

TEST_F(MpScreensTest, HostReachesTheSetupRoomAndBack) {
  HostToSetup();
  EXPECT_TRUE(gpComm->isHost);
  EXPECT_STREQ(gpComm->players[0].name, "Ann");
  ASSERT_NE(RuleMapAt(0), nullptr);
  EXPECT_STREQ(GameInfo.MpRuleName, RuleMapAt(0)->ruleName);
  EXPECT_EQ(GameInfo.NetworkMode, 1);
  ASSERT_NE(gChatBox, nullptr);
  for (int i = 0; i < 3; ++i) Frame();
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 10);
  EXPECT_EQ(gChatBox, nullptr);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 6);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 1);
}

TEST_F(MpScreensTest, NameScreenRefusesBlankGameName) {
  ToServices();
  Press(500, 132);
  ASSERT_EQ(GameInfo.MenuState, 9);
  std::strcpy(MpOptions.playerName, "Ann");
  std::strcpy(MpOptions.gameName, "   ");
  Press(470, 120);
  EXPECT_EQ(GameInfo.MenuState, 9);
  EXPECT_FALSE(gpComm->endpoint);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 6);
}

TEST_F(MpScreensTest, ClientJoinsTheOnlySessionWithNothingSelected) {
  other = plat::NetConnect("Loopback");
  plat::NetSessionDesc d;
  d.name = "Room";
  ASSERT_TRUE(other->CreateSession(d));
  ASSERT_NE(other->CreatePlayer("Host"), nullptr);
  ToServices();
  Press(500, 182);  // join
  ASSERT_EQ(GameInfo.MenuState, 7);
  std::strcpy(MpOptions.playerName, "Bob");
  Press(480, 82);
  ASSERT_EQ(GameInfo.MenuState, 11);
  EXPECT_FALSE(gpComm->isHost);
  EXPECT_EQ(GameInfo.NetworkMode, 2);
  EXPECT_STREQ(gpComm->players[0].name, "Host");
  EXPECT_STREQ(gpComm->players[1].name, "Bob");
  EXPECT_EQ(gpComm->localSlot, 1);
  Frame();
  Press(575, 205);  // ready
  EXPECT_EQ(GameInfo.MenuState, 11);
  EXPECT_TRUE(gpComm->players[1].armyReadyToLoad);
  ASSERT_NE(gChatBox, nullptr);
  EXPECT_EQ(gChatBox->used, 1);
  EXPECT_EQ(std::strncmp(gChatBox->lines[0], "Bob: ", 5), 0);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 7);
}

TEST_F(MpScreensTest, SessionListWithoutNameRefuses) {
  ToServices();
  Press(500, 182);
  ASSERT_EQ(GameInfo.MenuState, 7);
  MpOptions.playerName[0] = '\0';
  Press(480, 82);
  EXPECT_EQ(GameInfo.MenuState, 7);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 6);
}

TEST_F(MpScreensTest, ChatLineRefusesCaretAndOverlongAndKeepsNewestLines) {
  HostToSetup();
  ChatBox* box = gChatBox;
  ASSERT_NE(box, nullptr);
  box->StartTyping();
  box->Type('^');
  EXPECT_STREQ(box->typed, "");
  box->Type('h');
  box->Type('i');
  box->Type(8);
  EXPECT_STREQ(box->typed, "h");
  box->Type(13);
  EXPECT_FALSE(box->typing);
  EXPECT_EQ(box->used, 1);
  EXPECT_STREQ(box->lines[0], "Ann: h");
  box->StartTyping();
  for (int i = 0; i < 200; ++i) box->Type('i');
  EXPECT_LE(std::strlen(box->typed), 128u);
  box->StopTyping();
  for (int i = 0; i < 40; ++i) ChatBoxAddLine(("line " + std::to_string(i)).c_str(), 4, 1);
  EXPECT_EQ(box->used, box->capacity);
  EXPECT_STREQ(box->lines[box->used - 1], "line 39");
  Frame();
}

TEST_F(MpScreensTest, ReadTextFileReadsWholeFileOrNull) {
  root.PutText("strings/ctf.txt", "Take the flag.\nBring it home.\n");
  char* text = ReadTextFile("ctf.txt", "strings");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Take the flag.\nBring it home.\n");
  TrackedFree(text);
  EXPECT_EQ(ReadTextFile("none.txt", "strings"), nullptr);
}

}  // namespace

namespace {

class MpSetupRoomTest : public MpScreensTest {
 protected:
  // A second player joins the host's session from outside the screens.
  void Joined() {
    HostToSetup();
    gpComm->numPlayers = 2;
    CommPlayer& p = gpComm->players[1];
    p.dpId = 99;
    p.inUse = 1;
    p.team = 1;
    std::strcpy(p.name, "Bob");
  }
  static UIRadioButton* Team(int t) {
    for (UIWidget* w = CurrentScreen->firstChild; w; w = w->nextSibling)
      if (auto* r = dynamic_cast<UIRadioButton*>(w); r && r->id == t) return r;
    return nullptr;
  }
  void PickTeam(int t) {
    UIRadioButton* r = Team(t);
    ASSERT_NE(r, nullptr);
    r->SetFocus(0);
    Tap(plat::kScanEnter);
  }
};

TEST_F(MpSetupRoomTest, RoomShowsTheDescriptionOfTheMapTheHostSwitchesTo) {
  TwoMapsOfOneRule();
  root.PutText("data/canyon/map/canyon.amm", "a map");
  Joined();
  auto* text = dynamic_cast<UITextBox*>(At(50, 111));
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::strstr(text->wrapped, "arena"), nullptr);
  // The host's choice arrives: the room follows it.
  ASSERT_NE(RuleMapAt(1), nullptr);
  std::strcpy(GameInfo.MissionTitle, RuleMapAt(1)->missionTitle);
  Frame();
  ASSERT_STREQ(GameInfo.MapName, "canyon");
  text = dynamic_cast<UITextBox*>(At(50, 111));
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::strstr(text->wrapped, "canyon"), nullptr) << text->wrapped;
}

TEST_F(MpSetupRoomTest, HostChangesTeamAndTheRadioFollows) {
  Joined();
  PickTeam(1);
  EXPECT_EQ(gpComm->players[0].team, 1);  // shared teams are fine outside scavenge
  Frame();
  EXPECT_TRUE(Team(1)->marked);
  EXPECT_FALSE(Team(0)->marked);
}

TEST_F(MpSetupRoomTest, ScavengeRuleRefusesAHeldTeamIncludingOnesOwn) {
  Joined();
  std::strcpy(GameInfo.MpMapName, "scavenge_desc");
  PickTeam(1);
  EXPECT_EQ(gpComm->players[0].team, 0);
  PickTeam(0);
  EXPECT_EQ(gpComm->players[0].team, 0);
  PickTeam(2);
  EXPECT_EQ(gpComm->players[0].team, 2);
}

TEST_F(MpSetupRoomTest, ClientThatIsReadyCannotChangeTeam) {
  Joined();
  gpComm->isHost = 0;
  gpComm->players[0].armyReadyToLoad = 1;
  PickTeam(3);
  EXPECT_EQ(gpComm->players[0].team, 0);
  Frame();
  EXPECT_TRUE(Team(0)->marked);
  EXPECT_FALSE(Team(3)->marked);
}

TEST_F(MpSetupRoomTest, HostStartWithAClientNotReadyChatsAndStays) {
  Joined();
  gpComm->players[1].armyReadyToLoad = 0;
  Press(575, 205);
  EXPECT_EQ(GameInfo.MenuState, 11);
  ASSERT_NE(gChatBox, nullptr);
  ASSERT_EQ(gChatBox->used, 1);
  EXPECT_STREQ(gChatBox->lines[0], (std::string("Ann: ") + GetExtnText(39)).c_str());
}

TEST_F(MpSetupRoomTest, HostSwitchesAnExtraSlotToAnArmyWithoutAPlayer) {
  Joined();
  Press(345, 110 + 15 * 3);
  EXPECT_TRUE(gpComm->players[3].inUse);
  Press(345, 110 + 15 * 1);  // a player's own slot is not the host's to switch
  EXPECT_TRUE(gpComm->players[1].inUse);
  Frame();
}

}  // namespace

namespace {

// A joiner from outside the screens: the host's room fills his slot.
TEST_F(MpScreensTest, HostRoomShowsAPlayerWhoJoins) {
  HostToSetup();
  other = plat::NetConnect("Loopback");
  ASSERT_TRUE(other->JoinSession(gpComm->sessionDesc.instance));
  ASSERT_NE(other->CreatePlayer("Bob"), nullptr);
  // The join comes in on the network's receive thread: under a loaded
  // machine it can take longer than any fixed number of frames.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::strcmp(gpComm->players[1].name, "Bob") != 0 && std::chrono::steady_clock::now() < deadline) {
    ProcessIncomingMsgs();
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_STREQ(gpComm->players[1].name, "Bob");
  EXPECT_TRUE(gpComm->players[1].inUse);
  EXPECT_STREQ(gpComm->players[0].name, "Ann");
}

}  // namespace

namespace {

TEST_F(MpScreensTest, MapScreenPicksRuleAndMapWithDescriptions) {
  root.PutText("strings/ctf.txt", "Take the flag home.\n");
  HostToMapScreen();
  ASSERT_FALSE(HasFatalFailure());
  auto* rules = dynamic_cast<UIListBox*>(At(40, 104));
  auto* maps = dynamic_cast<UIListBox*>(At(280, 104));
  auto* text = dynamic_cast<UITextBox*>(At(40, 281));
  ASSERT_TRUE(rules && maps && text);
  EXPECT_EQ(rules->list->count, 2);  // each rule once
  EXPECT_EQ(maps->list->count, 2);
  EXPECT_NE(std::strstr(text->wrapped, "Take the flag"), nullptr);
  maps->SetFocus(0);
  Tap(plat::kScanDown);
  Tap(plat::kScanEnter);
  EXPECT_STREQ(GameInfo.MissionTitle, RuleMapAt(1)->missionTitle);
  rules->SetFocus(0);
  Tap(plat::kScanDown);
  Tap(plat::kScanEnter);
  EXPECT_EQ(maps->list->count, 1);
  text = dynamic_cast<UITextBox*>(At(40, 281));  // no scavenge description
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->wrapped, UITextGet(8));
  UISpinBox* goal = nullptr;
  for (UIWidget* w = CurrentScreen->firstChild; w; w = w->nextSibling)
    if (auto* b = dynamic_cast<UISpinBox*>(w); b && b->y == 140) goal = b;
  ASSERT_NE(goal, nullptr);
  EXPECT_EQ(goal->Value(), 30);
  goal->upArrow->onActivate(goal->upArrow);
  EXPECT_EQ(goal->Value(), 35);  // the goal steps by 5
  Press(600, 190);
  ASSERT_EQ(GameInfo.MenuState, 11);
  EXPECT_EQ(MpOptions.goalScore, 35);
  EXPECT_STREQ(GameInfo.MpMapName, "scavenge_desc");
  EXPECT_STREQ(MpOptions.ruleName, RuleMapAt(2)->ruleName);
}

// Two maps of one rule, each with its own text: choosing the second map
// shows its text, not the first map's, and choosing the first brings that back.
TEST_F(MpScreensTest, MapScreenDescriptionFollowsTheChosenMap) {
  TwoMapsOfOneRule();
  HostToMapScreen();
  ASSERT_FALSE(HasFatalFailure());
  auto* maps = dynamic_cast<UIListBox*>(At(280, 104));
  ASSERT_NE(maps, nullptr);
  auto shown = [] {
    auto* text = dynamic_cast<UITextBox*>(At(40, 281));
    return std::string(text ? text->wrapped : "");
  };
  EXPECT_NE(shown().find("arena"), std::string::npos) << shown();
  maps->SetFocus(0);
  Tap(plat::kScanDown);
  Tap(plat::kScanEnter);
  EXPECT_STREQ(GameInfo.MissionTitle, RuleMapAt(1)->missionTitle);
  EXPECT_NE(shown().find("canyon"), std::string::npos) << shown();
  Tap(plat::kScanUp);
  Tap(plat::kScanEnter);
  EXPECT_NE(shown().find("arena"), std::string::npos) << shown();
}

}  // namespace

namespace {

// Joining needs the flight school's data folder; without it a box says so
// and the player is back at the main menu, or the game ends after a lobby
// launch.
TEST_F(MpScreensTest, JoinWithoutTheFlightSchoolFolderShowsTheBoxAndLeaves) {
  LoadTexts();
  std::filesystem::remove_all(root.Path() + "/data/flightschool");
  for (int lobby : {0, 1}) {
    SCOPED_TRACE(lobby);
    plat::MsgBoxReset();
    GameInfo.ModeChangeRequested = 0;
    ToServices();
    gpComm->lobbyLaunch = lobby;
    Press(500, 182);
    ASSERT_EQ(plat::RecordedBoxes().size(), 1u);
    const plat::RecordedBox& box = plat::RecordedBoxes()[0];
    EXPECT_EQ(box.text, UITextGet(145));
    EXPECT_EQ(box.caption, UITextGet(146));
    EXPECT_TRUE(box.flags & plat::MB_ICONHAND);
    EXPECT_EQ(gpComm->connection, nullptr);
    EXPECT_FALSE(gpComm->sessionOpen);
    if (lobby) {
      EXPECT_TRUE(GameInfo.ModeChangeRequested);
      EXPECT_EQ(GameInfo.NextGameMode, kModeQuit);
    } else {
      EXPECT_EQ(GameInfo.MenuState, 1);
    }
  }
  gpComm->lobbyLaunch = 0;
}

// The join hands the desktop the game's palette again (a cycled palette
// range is undone), clears the screen and takes the saved player name.
TEST_F(MpScreensTest, JoinRefreshesThePaletteAndTakesTheSavedName) {
  ToServices();
  PaletteEntry cycled[256];
  for (PaletteEntry& e : cycled) e = PaletteEntry{1, 2, 3, 0};
  SetPaletteRange(cycled, 1, 16);
  FillSurface(PrimarySurface, 7);
  std::strcpy(MpSavedChoices.playerName, "Saved");
  MpOptions.playerName[0] = '\0';
  UIWidget* join = At(500, 182);
  ASSERT_NE(join, nullptr);
  join->onActivate(join);
  EXPECT_EQ(GameInfo.NextMenuState, 7);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  EXPECT_STREQ(MpOptions.playerName, "Saved");
  uint8_t hw[1024];
  plat::GetHwPaletteEntries(plat::AttachedPalette(PrimarySurface), 0, 256, hw);
  for (int i = 1; i <= 16; ++i) {
    EXPECT_EQ(hw[4 * i], CurrentPalette->entries[i].red) << i;
    EXPECT_EQ(hw[4 * i + 1], CurrentPalette->entries[i].green) << i;
    EXPECT_EQ(hw[4 * i + 2], CurrentPalette->entries[i].blue) << i;
  }
  EXPECT_EQ(PixelOf(PrimarySurface, 400, 300), 0);
  Frame();
  EXPECT_EQ(GameInfo.MenuState, 7);
}

}  // namespace

namespace {

// A session closed to joiners is listed greyed with its note and cannot be
// joined, even as the only one listed.
TEST_F(MpScreensTest, ClosedSessionIsListedGreyAndRefused) {
  LoadTexts();
  ASSERT_TRUE(LoadFont(3));
  other = plat::NetConnect("Loopback");
  plat::NetSessionDesc d;
  d.name = "Full";
  d.flags = plat::kNetSessionJoinDisabled;
  ASSERT_TRUE(other->CreateSession(d));
  ASSERT_NE(other->CreatePlayer("Host"), nullptr);
  ToServices();
  Press(500, 182);
  ASSERT_EQ(GameInfo.MenuState, 7);
  auto* list = dynamic_cast<UIListBox*>(At(170, 154));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->list->count, 1);
  const std::string row = list->list->rows[0].text;
  EXPECT_EQ(row, std::string("^") + static_cast<char>(ColorGrey) + "Full " + GetExtnText(45));
  EXPECT_STREQ(GetExtnText(45), "(closed)");
  Frame();
  int grey = 0, white = 0;
  for (int y = 158; y < 174; ++y)
    for (int x = 176; x < 370; ++x) {
      const uint8_t p = PixelOf(BackBuffer, x, y);
      grey += p == ColorGrey;
      white += p == UiColour(255, 255, 255);
    }
  EXPECT_GT(grey, 20) << "the name and note drawn grey";
  EXPECT_EQ(white, 0);
  std::strcpy(MpOptions.playerName, "Bob");
  Press(480, 82);
  EXPECT_EQ(GameInfo.MenuState, 7);
  EXPECT_FALSE(gpComm->sessionOpen);
  EXPECT_EQ(other->Players().size(), 1u);
  ASSERT_EQ(plat::RecordedBoxes().size(), 1u) << "the refusal says why";
  EXPECT_EQ(plat::RecordedBoxes()[0].text, "The network game \"Full\" has already started.");
}

// A join that fails on a session the list showed open says why (here it
// filled up meanwhile), and a later join can still be tried.
TEST_F(MpScreensTest, FailedJoinOfAListedSessionSaysWhy) {
  LoadTexts();
  other = plat::NetConnect("Loopback");
  plat::NetSessionDesc d;
  d.name = "Pair";
  d.maxPlayers = 2;
  ASSERT_TRUE(other->CreateSession(d));
  ASSERT_NE(other->CreatePlayer("Host"), nullptr);
  ToServices();
  Press(500, 182);
  ASSERT_EQ(GameInfo.MenuState, 7);
  auto third = plat::NetConnect("Loopback");
  ASSERT_FALSE(third->EnumSessions().empty());
  ASSERT_TRUE(third->JoinSession(third->EnumSessions()[0].instance));
  ASSERT_NE(third->CreatePlayer("Quick"), nullptr);
  std::strcpy(MpOptions.playerName, "Bob");
  Press(480, 82);
  EXPECT_EQ(GameInfo.MenuState, 7);
  ASSERT_EQ(plat::RecordedBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedBoxes()[0].text, "The network game \"Pair\" is full.");
  EXPECT_EQ(plat::RecordedBoxes()[0].caption, UITextGet(146));
  third->Close();
  Press(480, 82);
  EXPECT_EQ(GameInfo.MenuState, 11) << "the next try joins";
}

// A client who goes back from the set-up room leaves the session: the host
// hears he left, the session lists him no more, and he can join it again.
TEST_F(MpScreensTest, ClientWhoLeavesTheRoomLeavesTheSessionAndCanJoinAgain) {
  other = plat::NetConnect("Loopback");
  plat::NetSessionDesc d;
  d.name = "Room";
  ASSERT_TRUE(other->CreateSession(d));
  plat::NetEndpoint* host = other->CreatePlayer("Host");
  ASSERT_NE(host, nullptr);
  ToServices();
  Press(500, 182);
  std::strcpy(MpOptions.playerName, "Bob");
  Press(480, 82);
  ASSERT_EQ(GameInfo.MenuState, 11);
  ASSERT_EQ(other->Players().size(), 2u);
  const uint32_t bob = static_cast<uint32_t>(gpComm->localId);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 7);
  EXPECT_FALSE(gpComm->sessionOpen);
  EXPECT_EQ(other->Players().size(), 1u) << "he left the session";
  bool heard = false;
  uint8_t buffer[1024];
  uint32_t from = 0, to = 0, size = sizeof buffer;
  while (host->Receive(&from, &to, buffer, &size)) {
    heard |= from == 0 && size >= 8 && ReadLe32(buffer) == 5 && ReadLe32(buffer + 4) == bob;
    size = sizeof buffer;
  }
  EXPECT_TRUE(heard) << "the host heard he left";
  Press(480, 82);
  EXPECT_EQ(GameInfo.MenuState, 11) << "he joins again";
  EXPECT_EQ(other->Players().size(), 2u);
}

// The map and rule of a lobby file are where the host's first map screen
// starts, with the file's goal and time limit.
TEST_F(MpScreensTest, MapScreenStartsOnTheLobbyFilesMap) {
  TwoMapsOfOneRule();
  root.PutText("lobby.cfg",
               "rule ctf\nmap canyon\ngoal 45\ngoaltime 12\noptions1 0\noptions2 0\noptions3 0\nunitrespawn 1\n"
               "poweruprespawn 1\nteamsdefined 0\ncolorsdefined 0\n");
  std::snprintf(MpConfigFileName, sizeof MpConfigFileName, "lobby.cfg");
  HostToMapScreen();
  EXPECT_STREQ(GameInfo.MapName, "canyon");
  auto* maps = AtOf<UIListBox>(280, 104);
  ASSERT_NE(maps, nullptr);
  ASSERT_EQ(maps->selected, 1);
  Press(600, 190);
  ASSERT_EQ(GameInfo.MenuState, 11);
  EXPECT_STREQ(GameInfo.MpMapName, "ctf_canyon");
  EXPECT_EQ(MpOptions.goalScore, 45);
  EXPECT_EQ(MpOptions.goalTime, 12);
}

}  // namespace

namespace {

class MpFramesTest : public MpScreensTest {
 protected:
  // The bevelled frame's corners and edges in its four shades.
  static void ExpectBevel(int l, int t, int r, int b) {
    const uint8_t light = UiColour(180, 217, 164), mid = UiColour(63, 138, 47), dark = UiColour(20, 21, 18),
                  deep = UiColour(40, 89, 30);
    ASSERT_EQ(std::set<uint8_t>({light, mid, dark, deep}).size(), 4u);
    const int cx = (l + r) / 2, cy = (t + b) / 2;
    const struct {
      int x, y;
      uint8_t colour;
    } kPixels[] = {
        {cx, t - 1, light}, {l, t, light},  {cx, t, mid},      {r, t, dark},      {cx, t + 1, dark},
        {l - 1, cy, light}, {l, cy, light}, {l + 1, cy, dark}, {r - 1, cy, light}, {r, cy, mid},
        {r + 1, cy, dark},  {l, b, deep},   {cx, b - 1, light}, {cx, b, mid},      {r, b, dark},
        {cx, b + 1, dark},
    };
    for (const auto& p : kPixels) EXPECT_EQ(PixelOf(BackBuffer, p.x, p.y), p.colour) << p.x << "," << p.y;
  }
  // A description longer than its box, so that it scrolls.
  void LongDescription() {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Line " + std::to_string(i) + "\n";
    root.PutText("strings/ctf.txt", text);
  }
  // The framed description at (x, y, w, h) with its scroll bar in the
  // frame's gutter, the arrows stepping the text.
  void ExpectScrollingDescription(int x, int y, int w, int h) {
    auto* box = dynamic_cast<UIFramedTextBox*>(At(x, y));
    ASSERT_NE(box, nullptr);
    auto* bar = AtOf<UIVScrollBar>(x + w + 4, y);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height, h);
    EXPECT_EQ(bar->textBox, box);
    ASSERT_TRUE(bar->upArrow && bar->downArrow);
    EXPECT_EQ(bar->downArrow->y, y + h - 19);
    EXPECT_EQ(box->firstLine, 0);
    bar->downArrow->onActivate(bar->downArrow);
    bar->downArrow->onActivate(bar->downArrow);
    EXPECT_EQ(box->firstLine, 2);
    bar->upArrow->onActivate(bar->upArrow);
    EXPECT_EQ(box->firstLine, 1);
    // The scroll frame's separator and outer edge beside the arrows.
    Frame();
    const int r = x + w, cy = y + h / 2;
    EXPECT_EQ(PixelOf(BackBuffer, r + 3, cy), UiColour(180, 217, 164));
    EXPECT_EQ(PixelOf(BackBuffer, r + 4, cy), UiColour(63, 138, 47));
    EXPECT_EQ(PixelOf(BackBuffer, r + 5, cy), UiColour(20, 21, 18));
    EXPECT_EQ(PixelOf(BackBuffer, r + 26, cy), UiColour(63, 138, 47));
    EXPECT_EQ(PixelOf(BackBuffer, r + 27, cy), UiColour(20, 21, 18));
  }
};

TEST_F(MpFramesTest, ServiceAndSetupScreensDrawTheirBevelledFrames) {
  ToServices();
  Frame();
  ExpectBevel(130, 130, 445, 280);
  HostToSetup();
  Frame();
  ExpectBevel(337, 102, 394, 165);
}

TEST_F(MpFramesTest, MapScreenDescriptionScrollsAndAMissingOneIsPlain) {
  LongDescription();
  HostToMapScreen();
  ASSERT_FALSE(HasFatalFailure());
  ExpectScrollingDescription(40, 281, 200, 220);
  // The scavenge rule has no description: UI text 8 in a plain box, no bar.
  auto* rules = dynamic_cast<UIListBox*>(At(40, 104));
  ASSERT_NE(rules, nullptr);
  rules->SetFocus(0);
  Tap(plat::kScanDown);
  Tap(plat::kScanEnter);
  UIWidget* plain = At(40, 281);
  ASSERT_NE(dynamic_cast<UITextBox*>(plain), nullptr);
  EXPECT_EQ(dynamic_cast<UIFramedTextBox*>(plain), nullptr);
  EXPECT_STREQ(static_cast<UITextBox*>(plain)->wrapped, UITextGet(8));
  EXPECT_EQ(At(244, 281), nullptr);
  EXPECT_EQ(At(244, 281 + 220 - 19), nullptr) << "the arrows went with the bar";
  Tap(plat::kScanUp);
  Tap(plat::kScanEnter);
  ExpectScrollingDescription(40, 281, 200, 220);
}

TEST_F(MpFramesTest, SetupScreenDescriptionScrolls) {
  LongDescription();
  HostToSetup();
  ExpectScrollingDescription(50, 111, 220, 100);
}

}  // namespace

namespace {

// The service screen picks its orange and red from index 9 on, and the
// set-up room's silent players are drawn in that red; a player who holds
// the room with his pause is marked in it where his readiness shows.
TEST_F(MpScreensTest, PickedColoursComeFromIndexNineOn) {
  ASSERT_TRUE(LoadFont(2));
  CurrentPalette->entries[3] = PaletteEntry{250, 126, 2, 0};
  CurrentPalette->entries[4] = PaletteEntry{255, 0, 0, 0};
  SetGamePalette(CurrentPalette);
  ToServices();
  auto* label = dynamic_cast<UILabel*>(At(130, 110));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->colour, NearestPaletteIndex(CurrentPalette, 250, 126, 2, 9));
  EXPECT_NE(label->colour, 3);
  Press(500, 132);
  std::strcpy(MpOptions.playerName, "Ann");
  std::strcpy(MpOptions.gameName, "Room");
  Press(470, 120);
  Press(600, 190);
  ASSERT_EQ(GameInfo.MenuState, 11);
  gpComm->numPlayers = 2;
  gpComm->players[1].dpId = 99;
  gpComm->players[1].inUse = 1;
  gpComm->players[1].lastHeard = plat::TickCount();
  GameInfo.PauseFlags |= 0x800u << 1;
  plat::TestClockAdvance(50000);
  Frame();
  const uint8_t red = NearestPaletteIndex(CurrentPalette, 255, 0, 0, 9);
  auto count = [&](int x0, int x1, uint8_t colour) {
    int n = 0;
    for (int y = 125; y < 140; ++y)
      for (int x = x0; x < x1; ++x) n += PixelOf(BackBuffer, x, y) == colour;
    return n;
  };
  EXPECT_GT(count(345, 530, red), 10) << "the silent player's row in the picked red";
  EXPECT_EQ(count(345, 530, 4), 0);
  GameInfo.PauseFlags = 0x10u << 1;
  Frame();
  EXPECT_GT(count(345, 405, red), 3) << "the pause's holder marked";
  EXPECT_EQ(count(405, 530, red), 0) << "his name in his team's colour";
  GameInfo.PauseFlags = 0;
}

// The chosen service is a saved choice: the screen opens on it and a new
// choice replaces it.
TEST_F(MpScreensTest, ServiceScreenOpensOnTheSavedServiceAndSavesTheChoice) {
  MpSavedChoices.serviceIndex = 1;
  ToServices();
  auto* list = dynamic_cast<UIListBox*>(At(130, 132));
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->list->count, 2);
  EXPECT_EQ(list->selected, 1);
  list->SetFocus(0);
  Tap(plat::kScanUp);
  Tap(plat::kScanEnter);
  EXPECT_EQ(list->selected, 0);
  Press(500, 132);
  ASSERT_EQ(GameInfo.MenuState, 9);
  EXPECT_EQ(MpSavedChoices.serviceIndex, 0);
}

// A click in the chat box gives it the focus and starts typing; one outside
// ends it. Chat codes are the team colours.
TEST_F(MpScreensTest, ChatBoxTakesTheFocusWhenClickedAndShowsTeamColours) {
  HostToSetup();
  ChatBox* box = gChatBox;
  ASSERT_NE(box, nullptr);
  auto click = [&](int px, int py) {
    plat::TestMouseMove(px - MouseState.pointerX, py - MouseState.pointerY);
    Frame();
    plat::TestMouseButton(0, true);
    Frame();
    plat::TestMouseButton(0, false);
    Frame();
  };
  click(600, 120);
  EXPECT_TRUE(box->typing);
  EXPECT_EQ(CurrentScreen->focusedChild, box);
  click(200, 500);
  EXPECT_FALSE(box->typing);
  for (int code = 0; code < 5; ++code) ChatBoxAddLine("line", code, 1);
  EXPECT_EQ(box->colours[0], UiColour(255, 255, 255));
  for (int team = 0; team < 4; ++team) EXPECT_EQ(box->colours[team + 1], TeamColourCode(team)) << team;
}

TEST_F(MpScreensTest, ResultStateBuildsTheResultScreen) {
  Open(13);
  EXPECT_NE(CurrentScreen, nullptr);
}

}  // namespace

namespace {

// An online service is offered only where its launcher lies in the data
// root: without one its row is left out; a launcher that does not start is
// refused with the reason under the list, and the game goes on.
TEST_F(MpScreensTest, OnlineServicesAreOfferedOnlyWithALauncherThatStarts) {
  LoadTexts();
  auto rows = [] {
    std::vector<std::string> out;
    auto* list = dynamic_cast<UIListBox*>(At(130, 132));
    for (int i = 0; list && list->list && i < list->list->count; ++i) out.push_back(list->list->rows[i].text);
    return out;
  };
  auto offered = [&](int text) {
    const std::vector<std::string> r = rows();
    return std::find(r.begin(), r.end(), UITextGet(text)) != r.end();
  };
  ToServices();
  EXPECT_FALSE(offered(140));
  EXPECT_FALSE(offered(141));
  EXPECT_FALSE(rows().empty()) << "the network services stay";
  // A file that may not be run is no launcher; one that may is offered.
  // Launchers are started from the folder the game runs in, its data root.
  root.PutText("mplaynow.exe", "not a program\n");
  root.PutText("GoToHEAT.exe", "not a program either\n");
  ASSERT_EQ(::chmod((root.Path() + "/GoToHEAT.exe").c_str(), 0755), 0);
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(root.Path());
  ToServices();
  EXPECT_FALSE(offered(140));
  ASSERT_TRUE(offered(141));
  auto* list = dynamic_cast<UIListBox*>(At(130, 132));
  ASSERT_NE(list, nullptr);
  list->selected = list->cursor = list->list->count - 1;
  for (int button : {132, 182}) {
    Press(500, button);
    EXPECT_EQ(GameInfo.MenuState, 6);
  }
  auto* status = AtOf<UILabel>(130, 300);
  ASSERT_NE(status, nullptr);
  ASSERT_NE(status->text, nullptr);
  EXPECT_STREQ(status->text, "GoToHEAT.exe could not be started.");
  std::filesystem::current_path(here);
}

}  // namespace
