/*
 * Runs the multiplayer chain from choosing a service to the set-up room. OpenMpScreen opens the
 * screen for GameInfo.MenuState: the service list (6), then names (9) and map (10) for a host or
 * the session list (7) for a client, and both meet in the set-up room (11). The screens are joined
 * by shared state: gConnection holds the provider, gpComm the session and its players, MpOptions
 * the working choices and MpSavedChoices the remembered ones. Button callbacks are plain functions
 * that find their screen through Root and leave by writing the next state into GameInfo.
 */
#include "ui/mpscreens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "missions/missionlist.h"
#include "net/comm.h"
#include "net/gamemsg.h"
#include "net/lobby.h"
#include "net/mpoptions.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/netsession.h"
#include "platform/system.h"
#include "shell/ExtnText.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/level.h"
#include "shell/memory.h"
#include "shell/sprite.h"
#include "shell/text.h"
#include "ui/UICompound.h"
#include "ui/UIText.h"
#include "ui/menuscreens.h"
#include "ui/options.h"
#include "ui/pointer.h"

// The box that receives chat lines and typed characters. The ChatBox constructor sets it and the
// destructor clears it, so it is null while no box exists and users test it first.
ChatBox* gChatBox = nullptr;

namespace {

// Right and bottom edges lie outside: a range from 10 to 20 holds 10 and 19 but not 20. Empty
// agrees with this, as equal edges hold nothing.
bool Within(const Rect& r, int px, int py) { return px >= r.left && px < r.right && py >= r.top && py < r.bottom; }
Rect ClipTo(const Rect* clip, const Rect& r) {
  // A null clip means no limit. Rectangles that do not overlap give crossed edges, such as left 50
  // and right 40, which Empty reports; callers test that before drawing.
  if (!clip) return r;
  return {std::max(clip->left, r.left), std::max(clip->top, r.top), std::min(clip->right, r.right),
          std::min(clip->bottom, r.bottom)};
}
bool Empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The provider the service screen chose; the session lives on it.
std::unique_ptr<plat::NetConnection> gConnection;
// Both lists are indexed by list box row, so their order must stay that in which the rows were
// appended.
std::vector<CommConnectionEntry> gServices;
std::vector<CommSessionEntry> gSessions;
// The lobby file's map was offered on a map screen of this run.
bool gLobbyMapOffered = false;

// The orange and red the service screen picks from the cockpit palette,
// kept for the whole chain; picked on first use when the chain was entered
// elsewhere (a lobby start, a client that became host).
uint8_t gPickedOrange = 0, gPickedRed = 0;
// Needed beside the two indices because 0 is itself a valid palette index and cannot stand for
// "not picked yet".
bool gColoursPicked = false;
void PickColours() {
  gPickedOrange = NearestPaletteIndex(CurrentPalette, 250, 126, 2, 9);
  gPickedRed = NearestPaletteIndex(CurrentPalette, 255, 0, 0, 9);
  gColoursPicked = true;
}
uint8_t PickedOrange() {
  if (!gColoursPicked) PickColours();
  return gPickedOrange;
}
uint8_t PickedRed() {
  if (!gColoursPicked) PickColours();
  return gPickedRed;
}

// Climbs the parent links to the top and checks its type. Callbacks receive just the pressed
// widget, so this is how they reach their screen. The result is null for a null widget or when the
// top is not a UIScreen.
UIScreen* Root(UIWidget* w) {
  while (w && w->parent) w = w->parent;
  return dynamic_cast<UIScreen*>(w);
}

// Sets both sides of the focus by hand: the screen names the child and the child carries the flag.
// A null child, left by a failed allocation, changes nothing.
void Focus(UIScreen* screen, UIWidget* child) {
  if (!child) return;
  screen->focusedChild = child;
  child->focused = 1;
}

UILabel* Label(UIWidget* parent, const char* text, int x, int y, int w, int h, uint8_t colour) {
  auto* label = new (std::nothrow) UILabel(text, x, y, w, h, 3, colour, 0);
  if (label) label->focusable = 0;
  parent->AddChild(label);
  return label;
}

// The session is left in both cases; a game started by a lobby then quits instead of showing the
// main menu. No click is played here, so a button handler that wants one calls MenuClick first.
void LeaveToMainMenu() {
  LeaveSession();
  if (gpComm->lobbyLaunch) {
    RequestMode(kModeQuit);
  } else {
    GameInfo.NextMenuState = 1;
    GameInfo.MenuTransition = 1;
  }
}

// The desktop gets the game's colours back before the session list: the
// screen cleared and the palette installed anew.
void RefreshDesktopPalette() {
  FlipToGDISurface();
  ClearScreen();
  SetGamePalette(CurrentPalette);
}

// --- Service screen (6)

// The game's number with the second online service.
constexpr const char* kHeatGameId = "4117";

// Fills its list from EnumConnections and turns the chosen row into gConnection when Host or Join
// is pressed. A row with a provider is connected to inside the game. A row with an empty provider
// stands for an outside launcher, and choosing it ends this program once the launcher has started.
class MpServiceScreen : public UIScreen {
 public:
  MpServiceScreen() : UIScreen("cockpit.bmp", 1) {
    Label(this, UITextGet(0), 130, 110, 280, 20, PickedOrange());
    auto* rows = new UIStringList(0);
    gServices.clear();
    EnumConnections(&gServices);
    // An online service is offered only where its launcher lies beside the
    // game: without it the row could do nothing.
    ChangeToDataDir("");
    std::erase_if(gServices, [](const CommConnectionEntry& e) {
      const char* launcher = OnlineLauncher(e.text);
      return e.provider.empty() && (!launcher || !plat::ProgramAvailable(launcher));
    });
    // The filtering comes before the rows are made, so row number and gServices index are equal;
    // SelectService relies on that.
    for (size_t i = 0; i < gServices.size(); ++i) rows->Append(gServices[i].text.c_str(), nullptr, static_cast<int32_t>(i));
    list = new (std::nothrow) UIListBox(130, 132, 330, 162, rows, nullptr, nullptr, nullptr, 1, 1);
    if (!list) {
      delete rows;
    } else {
      AddChild(list);
      const int chosen = MpSavedChoices.serviceIndex;
      // The saved index may come from a run that offered more services, hence the range test.
      if (chosen >= 0 && chosen < rows->count) list->selected = list->cursor = chosen;
    }
    AddMenuButton(this, 1, 500, 132, Host);
    AddMenuButton(this, 2, 500, 182, Join);
    AddMenuButton(this, 3, 500, 262, Leave);
    // Empty and without a ground until a launcher fails.
    status = Label(this, "", 130, 300, 445, 20, PickedOrange());
    if (status) status->background = 255;
    Focus(this, list);
    onBack = [](UIScreen*) { Leave(nullptr); };
  }

  // The program that starts the online service of that row; null for any
  // other row.
  static const char* OnlineLauncher(const std::string& text) {
    if (text == UITextGet(140)) return "mplaynow.exe";
    if (text == UITextGet(141)) return "GoToHEAT.exe";
    return nullptr;
  }
  // An online-service row hands the game over to the service's launcher in
  // the data root; false (the row refused, and why said) when it does not
  // start.
  static bool StartOnlineService(MpServiceScreen* screen, const std::string& text) {
    ChangeToDataDir("");
    const char* launcher = OnlineLauncher(text);
    if (!launcher) return false;
    const bool started = text == UITextGet(141) ? plat::StartProgram(launcher, {kHeatGameId})
                                                : plat::StartProgram(launcher, {});
    // A successful start ends the program here, so the lines below deal with a launcher that
    // failed, and no path returns true.
    if (started) plat::ExitProcess(0);
    MenuRefuse();
    if (screen->status) {
      // The text is kept in a member, not a local, because the label goes on showing it after this
      // function has returned.
      std::snprintf(screen->statusText, sizeof screen->statusText, "%s could not be started.", launcher);
      screen->status->text = screen->statusText;
      screen->status->background = 0;
    }
    return false;
  }
  // The chosen row's provider becomes the connection; false when there is
  // none to choose.
  static bool SelectService(UIWidget* w) {
    auto* screen = dynamic_cast<MpServiceScreen*>(Root(w));
    if (!screen || !screen->list) return false;
    // An explicit selection wins; without one the row under the cursor counts.
    const int row = screen->list->selected >= 0 ? screen->list->selected : screen->list->cursor;
    if (row < 0 || row >= static_cast<int>(gServices.size())) return false;
    if (gServices[row].provider.empty()) return StartOnlineService(screen, gServices[row].text);
    std::unique_ptr<plat::NetConnection> fresh = plat::NetConnect(gServices[row].provider);
    if (!fresh || !InitConnection(fresh.get())) return false;
    // Moved in after InitConnection has accepted the new provider, because the assignment destroys
    // the previous connection object.
    gConnection = std::move(fresh);
    MpSavedChoices.serviceIndex = row;
    return true;
  }
  static void Host(UIWidget* w) {
    if (!SelectService(w)) return;
    MenuClick();
    ApplyMpOptions();
    gpComm->isHost = 1;
    GameInfo.NextMenuState = 9;
    GameInfo.MenuTransition = 1;
  }
  static void Join(UIWidget* w) {
    if (!SelectService(w)) return;
    MenuClick();
    // Changing into the folder serves as the test that it exists; the second call returns to the
    // data root whatever the outcome.
    const bool school = ChangeToDataDir("data\\flightschool");
    ChangeToDataDir("");
    if (!school) {
      plat::MessageBox(UITextGet(145), UITextGet(146), plat::MB_OK | plat::MB_ICONHAND);
      LeaveToMainMenu();
      return;
    }
    gpComm->isHost = 0;
    // The session list starts with nothing selected: it is built afresh.
    std::snprintf(MpOptions.playerName, sizeof MpOptions.playerName, "%s", MpSavedChoices.playerName);
    RefreshDesktopPalette();
    GameInfo.NextMenuState = 7;
    GameInfo.MenuTransition = 1;
  }
  static void Leave(UIWidget*) {
    MenuClick();
    LeaveToMainMenu();
  }
  void Draw(const Rect* clip) override {
    UIScreen::Draw(clip);
    DrawBevelFrame(130, 130, 445, 280);
  }

  UIListBox* list = nullptr;
  UILabel* status = nullptr;
  char statusText[96] = {};
};

// --- Name screen (9, 15)

class MpNameScreen : public UIScreen {
 public:
  MpNameScreen() : UIScreen("cockpit.bmp", 1) {
    Label(this, UITextGet(4), 170, 100, 200, 20, UiColour(250, 126, 2));
    AddChild(Field(MpOptions.playerName, 170, 130));
    Label(this, UITextGet(5), 170, 200, 200, 20, UiColour(250, 126, 2));
    UIEditField* game = Field(MpOptions.gameName, 170, 230);
    AddChild(game);
    AddMenuButton(this, 6, 470, 120, Ok);
    AddMenuButton(this, 3, 470, 220, [](UIWidget*) { MenuGoTo(6); });
    if (game) game->SetFocus(0);
    onBack = [](UIScreen*) { MenuGoTo(6); };
  }
  // The field works on the caller's buffer: Ok and JoinChosen read MpOptions.playerName directly,
  // with no step that copies text out of the control. The buffer therefore has to outlive the
  // field.
  static UIEditField* Field(char* buffer, int x, int y) {
    auto* f = new (std::nothrow) UIEditField(buffer, 45, x, y, 200, 22, 3, UiColour(255, 255, 0),
                                             UiColour(0, 255, 0), UiColour(255, 255, 255), nullptr, nullptr,
                                             nullptr, nullptr);
    if (f) f->allowed = TextCharsName;
    return f;
  }
  static void Ok(UIWidget*) {
    const char* game = MpOptions.gameName;
    // strspn counts the leading spaces, so the character after them is the terminator when the
    // game name is empty or blank: two spaces alone give index 2 and the terminator, while two
    // spaces and "ab" give 'a'. The player name is tested just for being empty.
    if (!MpOptions.playerName[0] || game[std::strspn(game, " ")] == '\0') {
      MenuRefuse();
      return;
    }
    FlipToGDISurface();
    // The order counts: the player is created in the session just made, and a failed CreateSession
    // skips CreatePlayer.
    if (!CreateSession(MpOptions.gameName) || !CreatePlayer(MpOptions.playerName)) {
      MenuRefuse();
      return;
    }
    gpComm->sessionOpen = 1;
    std::memcpy(gpComm->players[0].name, MpOptions.playerName, sizeof gpComm->players[0].name - 1);
    gpComm->players[0].name[sizeof gpComm->players[0].name - 1] = '\0';
    ClearChecksumCache();
    // Remembered for the next visit; SaveOptions is called later, by Ok on the map screen.
    std::snprintf(MpSavedChoices.playerName, sizeof MpSavedChoices.playerName, "%s", MpOptions.playerName);
    std::snprintf(MpSavedChoices.gameName, sizeof MpSavedChoices.gameName, "%s", MpOptions.gameName);
    MenuGoTo(10);
  }
};

// --- Session list screen (7, 17)

class MpSessionListScreen : public UIScreen {
 public:
  MpSessionListScreen() : UIScreen("cockpit.bmp", 1) {
    ApplyMpOptions();
    Label(this, UITextGet(4), 170, 60, 200, 20, UiColour(250, 126, 2));
    AddChild(MpNameScreen::Field(MpOptions.playerName, 170, 82));
    Label(this, UITextGet(25), 170, 132, 200, 20, UiColour(250, 126, 2));
    auto* bar = new (std::nothrow) UIVScrollBar(374, 156, 23, 146, this, "scrollThumb.bmp", "scrollThumb.bmp", 108, 1);
    AddChild(bar);
    auto* rows = new UIStringList(0);
    list = new (std::nothrow) UIListBox(170, 154, 200, 150, rows, nullptr, nullptr, nullptr, 1, 1);
    if (!list) delete rows;
    else AddChild(list);
    LinkListAndBar(list, bar);
    AddMenuButton(this, 6, 480, 82, JoinChosen);
    AddMenuButton(this, 3, 480, 154, [](UIWidget*) { MenuGoTo(6); });
    Focus(this, list);
    onBack = [](UIScreen*) { MenuGoTo(6); };
    // A constructor cannot refuse to build, so it asks for the main menu and returns; OpenMpScreen
    // recognises that request and deletes the screen. Refill is skipped, as there is no connection
    // to list sessions on.
    if (!gpComm->connection) {
      LeaveToMainMenu();
      return;
    }
    Refill();
  }
  void Refill() {
    lastEnum = plat::TickCount();
    EnumSessions(&gSessions);
    if (!list) return;
    list->list->Clear();
    for (size_t i = 0; i < gSessions.size(); ++i)
      list->list->Append(gSessions[i].text.c_str(), nullptr, static_cast<int32_t>(i));
    // The list may have shrunk: with row 4 selected and three sessions left, the selection drops
    // to -1 and the cursor returns to the top.
    if (list->selected >= list->list->count) list->selected = -1;
    if (list->cursor >= list->list->count) list->cursor = 0;
  }
  void Update() override {
    // Sessions come and go while the screen is up, so the list is read again once five seconds
    // have passed.
    if (plat::TickCount() - lastEnum >= 5000) Refill();
    UIScreen::Update();
  }
  static void JoinChosen(UIWidget* w) {
    auto* screen = dynamic_cast<MpSessionListScreen*>(Root(w));
    if (!screen || !screen->list || !MpOptions.playerName[0] || gSessions.empty()) {
      MenuRefuse();
      return;
    }
    int row = screen->list->selected;
    // A single session needs no selection; with several, an unselected list is refused below.
    if (row < 0 && gSessions.size() == 1) row = 0;
    if (row < 0 || row >= static_cast<int>(gSessions.size())) {
      MenuRefuse();
      return;
    }
    // A join that fails says why: the session filled, started or ended
    // since the list was read, or its host would not take the player.
    const CommSessionEntry chosen = gSessions[row];
    // The common way out of a failed join. The reason is fetched before the session is left, and
    // the connection is set up again because the session list leads to the main menu when gpComm
    // has none. The entry is a copy, so a refill of gSessions cannot change it meanwhile.
    const auto refused = [&chosen] {
      MenuRefuse();
      const std::string why = JoinRefusal(chosen.instance, chosen.name);
      LeaveSession();
      if (gConnection) InitConnection(gConnection.get());
      SayJoinRefused(why);
    };
    // A row whose text begins with a caret is refused before a join is tried. The chain stops at
    // its first failure, so the description is read only after the join succeeded.
    if (chosen.text.starts_with("^") || !JoinSession(chosen.instance) || !GetSessionDesc()) return refused();
    gpComm->numPlayers = gpComm->sessionDesc.currentPlayers;
    if (!CreatePlayer(MpOptions.playerName)) return refused();
    ReadSessionInfo();
    gpComm->sessionOpen = 1;
    std::snprintf(MpSavedChoices.playerName, sizeof MpSavedChoices.playerName, "%s", MpOptions.playerName);
    SaveOptions();  // a failure keeps the name for this run
    ClearChecksumCache();
    // 2 is the client's value; the map screen sets 1 for the host and the main menu resets it to
    // 0.
    GameInfo.NetworkMode = 2;
    MenuGoTo(11);
  }

  UIListBox* list = nullptr;
  uint32_t lastEnum = 0;
};

// --- Map screen (10)

void ChooseEntry(int index) {
  const RuleMapEntry* e = RuleMapAt(index);
  if (!e) return;
  MpOptions.ruleMapIndex = index;
  // The mission has to be current before the preview loads, since MapPreview::Load takes its file
  // name from GameInfo.MapName. The pick handlers therefore call this function before Load.
  SetCurrentMission(FindMissionByTitle(e->missionTitle));
  ComputeMpChecksums();
}

// The picture of the current mission's map ("bitmaps", "%s.bmp").
class MapPreview : public UIWidget {
 public:
  MapPreview(int px, int py) {
    // A placeholder size; Load sets the real one, which is not known until the picture has been
    // read.
    SetRect(px, py, 1, 1);
    focusable = 0;
    centreImage = 0;
  }
  ~MapPreview() override { FreeSpritePtr(&picture); }
  void Load() {
    // Load runs again for a new map, so the previous picture is freed first.
    FreeSpritePtr(&picture);
    char name[80];
    std::snprintf(name, sizeof name, "%s.bmp", GameInfo.MapName);
    if (ChangeToDataDir("bitmaps")) picture = LoadSpriteFromPath(name, kBitmapNoColourKey);
    ChangeToDataDir("");
    image = picture;
    if (picture) SetRect(x, y, picture->size.right - picture->size.left, picture->size.bottom - picture->size.top);
  }
  Sprite* picture = nullptr;
};

MapPreview* AddPreview(UIWidget* parent, int x, int y) {
  auto* preview = new (std::nothrow) MapPreview(x, y);
  parent->AddChild(preview);
  if (preview) preview->Load();
  return preview;
}

// Takes a widget out of its parent's children and frees it.
void RemoveWidget(UIWidget* w) {
  if (!w) return;
  if (UIWidget* p = w->parent) {
    if (p->firstChild == w) p->firstChild = w->nextSibling;
    if (p->focusedChild == w) p->focusedChild = nullptr;
  }
  if (w->prevSibling) w->prevSibling->nextSibling = w->nextSibling;
  if (w->nextSibling) w->nextSibling->prevSibling = w->prevSibling;
  // The links are cleared before Destroy, so the dying widget no longer leads to siblings that
  // stay on the screen.
  w->parent = w->prevSibling = w->nextSibling = nullptr;
  w->Destroy(1);
}

// The rule's description from "strings": a framed text box with a scroll
// bar in the frame's gutter, or UI text 8 in a plain box when the rule has
// no description file.
class Description {
 public:
  Description(int x, int y, int width, int height) : x_(x), y_(y), width_(width), height_(height) {}
  void Show(UIWidget* parent, const RuleMapEntry* e) {
    // The arrows are widgets of their own and are reached through the bar, so they have to be
    // removed before it.
    if (bar) {
      RemoveWidget(bar->upArrow);
      RemoveWidget(bar->downArrow);
    }
    RemoveWidget(bar);
    RemoveWidget(box);
    bar = nullptr;
    box = nullptr;
    char name[80];
    std::snprintf(name, sizeof name, "%s.txt", e ? e->secondName : "");
    char* text = e ? ReadTextFile(name, "strings") : nullptr;
    const uint8_t colour = UiColour(0, 255, 0);
    if (!text) {
      box = new (std::nothrow) UITextBox(UITextGet(8), x_, y_, width_, height_, colour);
    } else {
      box = new (std::nothrow) UIFramedTextBox(text, x_, y_, width_, height_, colour);
      TrackedFree(text);
      bar = new (std::nothrow) UIVScrollBar(x_ + width_ + 4, y_, 23, height_, parent, "", "", 0, 1);
      if (bar) bar->textBox = box;
    }
    if (box) box->focusable = 0;
    parent->AddChild(box);
    parent->AddChild(bar);
  }
  UITextBox* box = nullptr;
  UIVScrollBar* bar = nullptr;

 private:
  int x_, y_, width_, height_;
};

// The first entry of the rule and mission title, -1 when none.
int FindEntry(const char* rule, const char* title) {
  for (int i = 0; i < GetRuleMapCount(); ++i) {
    const RuleMapEntry* e = RuleMapAt(i);
    if (!std::strcmp(e->ruleName, rule) && !std::strcmp(e->missionTitle, title)) return i;
  }
  return -1;
}

// Lets the host choose rule, map and goals. The choice is held in entry, an index into the
// rule-map table; both list boxes store such indices as row values. A pick changes entry first and
// then brings mission, description and preview into line with it. Ok copies the result into
// GameInfo, MpOptions and MpSavedChoices.
class MpMapScreen : public UIScreen {
 public:
  MpMapScreen() : UIScreen("mpmapscreen.bmp", 1) {
    WidgetShadeOff = 1;
    ReadMpMapsFile();
    entry = 0;
    for (int i = 0; i < GetRuleMapCount(); ++i) {
      const RuleMapEntry* e = RuleMapAt(i);
      if (!std::strcmp(e->ruleName, MpOptions.ruleName) && !std::strcmp(e->missionTitle, MpOptions.missionTitle)) {
        entry = i;
        break;
      }
    }
    // A lobby file's map is where the first map screen of the run starts,
    // as its goal and time limit are; later ones start from what the host
    // chose since.
    if (!gLobbyMapOffered) {
      gLobbyMapOffered = true;
      if (const int preset = LobbyPresetEntry(); preset >= 0) entry = preset;
    }
    auto* ruleRows = new UIStringList(0);
    for (int i = 0; i < GetRuleMapCount(); ++i) {
      bool seen = false;
      // Looks back through the earlier entries so that a rule is listed once, at its first entry.
      // With the rules A, A, B the rows are A with value 0 and B with value 2.
      for (int j = 0; j < i; ++j) seen = seen || !std::strcmp(RuleMapAt(j)->ruleName, RuleMapAt(i)->ruleName);
      if (!seen) ruleRows->Append(RuleMapAt(i)->ruleName, nullptr, i);
    }
    rules = new (std::nothrow) UIListBox(40, 104, 200, 178, ruleRows, PickRule, nullptr, nullptr, 1, 1);
    if (!rules) delete ruleRows;
    else AddChild(rules);
    maps = new (std::nothrow) UIListBox(280, 104, 250, 178, new UIStringList(0), PickMap, nullptr, nullptr, 1, 1);
    AddChild(maps);
    FillMaps();
    ChooseEntry(entry);
    description.Show(this, RuleMapAt(entry));
    preview = AddPreview(this, 282, 283);
    goalTimeBox = Spin(670, 110, MpOptions.goalTime, 71582, 1);
    goalBox = Spin(670, 140, MpOptions.goalScore, 999999, 5);
    AddMenuButton(this, 6, 600, 190, Ok);
    AddMenuButton(this, 13, 600, 250, [](UIWidget*) { MenuGoTo(6); });
    Focus(this, rules);
    onBack = [](UIScreen*) { MenuGoTo(6); };
  }
  // OpenScreenPrepare destroys the old screen before the next one is constructed, so this 0 comes
  // before the 1 that the set-up screen writes.
  ~MpMapScreen() override { WidgetShadeOff = 0; }
  UISpinBox* Spin(int x, int y, int32_t value, int32_t maximum, int32_t step) {
    auto* box = new (std::nothrow) UISpinBox(x, y, 70, 20, value, 0, maximum, step, this, nullptr,
                                             UiColour(255, 255, 0), UiColour(0, 255, 0), UiColour(255, 255, 255));
    AddChild(box);
    return box;
  }
  void FillMaps() {
    if (!maps) return;
    maps->list->Clear();
    maps->selected = -1;
    maps->cursor = 0;
    const RuleMapEntry* chosen = RuleMapAt(entry);
    if (!chosen) return;
    for (int i = 0; i < GetRuleMapCount(); ++i)
      if (!std::strcmp(RuleMapAt(i)->ruleName, chosen->ruleName)) {
        // The count before Append is the row this entry is about to get: with two maps already
        // listed it becomes row 2.
        if (i == entry) maps->selected = maps->cursor = maps->list->count;
        maps->list->Append(RuleMapAt(i)->missionTitle, nullptr, i);
      }
  }
  static void PickRule(UIListBox* box, UIStringList* rows, int row) {
    auto* screen = dynamic_cast<MpMapScreen*>(Root(box));
    if (!screen || row < 0 || row >= rows->count) return;
    MenuClick();
    // The row's value is the rule's first map. If that map is chosen already, nothing changes; if
    // a later map of the same rule is chosen, picking the rule goes back to the first.
    if (rows->rows[row].value == screen->entry) return;
    screen->entry = rows->rows[row].value;
    screen->FillMaps();
    ChooseEntry(screen->entry);
    screen->description.Show(screen, RuleMapAt(screen->entry));
    if (screen->preview) screen->preview->Load();
  }
  static void PickMap(UIListBox* box, UIStringList* rows, int row) {
    auto* screen = dynamic_cast<MpMapScreen*>(Root(box));
    if (!screen || row < 0 || row >= rows->count) return;
    MenuClick();
    screen->entry = rows->rows[row].value;
    ChooseEntry(screen->entry);
    // Maps of one rule may each have a text of their own; keeping the first
    // map's text would describe a map that is no longer chosen.
    screen->description.Show(screen, RuleMapAt(screen->entry));
    if (screen->preview) screen->preview->Load();
  }
  static void Ok(UIWidget* w) {
    auto* screen = dynamic_cast<MpMapScreen*>(Root(w));
    const RuleMapEntry* e = screen ? RuleMapAt(screen->entry) : nullptr;
    if (!e) {
      MenuRefuse();
      return;
    }
    std::snprintf(GameInfo.MpRuleName, sizeof GameInfo.MpRuleName, "%s", e->ruleName);
    std::snprintf(GameInfo.MpMapName, sizeof GameInfo.MpMapName, "%s", e->secondName);
    std::snprintf(GameInfo.MpScriptName, sizeof GameInfo.MpScriptName, "%s", e->scriptName);
    std::snprintf(MpOptions.ruleName, sizeof MpOptions.ruleName, "%s", e->ruleName);
    std::snprintf(MpOptions.missionTitle, sizeof MpOptions.missionTitle, "%s", e->missionTitle);
    if (screen->goalTimeBox) MpOptions.goalTime = screen->goalTimeBox->Value();
    if (screen->goalBox) MpOptions.goalScore = screen->goalBox->Value();
    std::snprintf(MpSavedChoices.ruleName, sizeof MpSavedChoices.ruleName, "%s", e->ruleName);
    std::snprintf(MpSavedChoices.missionTitle, sizeof MpSavedChoices.missionTitle, "%s", e->missionTitle);
    SaveOptions();
    // Sent after GameInfo and MpOptions have been filled, so that whatever the message takes from
    // them is the new choice.
    SendPlayerMsg(1);
    GameInfo.NetworkMode = 1;
    MenuGoTo(11);
  }

  UIListBox* rules = nullptr;
  UIListBox* maps = nullptr;
  Description description{40, 281, 200, 220};
  MapPreview* preview = nullptr;
  UISpinBox* goalTimeBox = nullptr;
  UISpinBox* goalBox = nullptr;
  int entry = 0;
};

// --- Set-up screen (11)

class MpSetupScreen : public UIScreen {
 public:
  MpSetupScreen() : UIScreen("mpSetupScreen.bmp", 1) {
    WidgetShadeOff = 1;
    ReadMpMapsFile();
    Comm& comm = *gpComm;
    SendTeamMsg(comm.localSlot);
    if (comm.isHost) SendGameReadyToLoadMsg(1);
    // Start ignores presses while this flag is unset for the local player.
    comm.players[comm.localSlot].mapChecked = 1;
    Label(this, GameInfo.MpRuleName, 50, 86, 220, 20, UiColour(250, 126, 2));
    preview = new (std::nothrow) MapPreview(37, 264);
    AddChild(preview);
    Label(this, GameInfo.MissionTitle, 50, 242, 220, 20, UiColour(250, 126, 2));
    // True forces the first pass through, so the description appears even when the map file is
    // absent.
    FollowMap(true);
    for (int i = 0; i < 4; ++i) {
      slots[i] = new (std::nothrow) PlayerSlot(i, 345, 110 + 15 * i, 185, 15, SlotClick);
      AddChild(slots[i]);
    }
    for (int t = 0; t < 4; ++t) {
      // The button's id is the team number, 0 to 3, which PickTeam reads back; UI texts 18 to 21
      // are the captions.
      teams[t] = new (std::nothrow) UIRadioButton(345, 203 + 30 * t, 150, 20, t, UITextGet(18 + t), PickTeam);
      AddChild(teams[t]);
    }
    Label(this, goalTime, 440, 330, 220, 20, UiColour(250, 126, 2));
    Label(this, goal, 440, 360, 220, 20, UiColour(250, 126, 2));
    AddChild(new (std::nothrow) ChatBox(540, 85, 220, 90));
    UITextButton* start = AddMenuButton(this, comm.isHost ? 23 : 24, 575, 205, Start);
    AddMenuButton(this, 3, 575, 255, Back);
    Focus(this, start);
    onBack = [](UIScreen*) { Back(nullptr); };
    Follow();
  }
  ~MpSetupScreen() override { WidgetShadeOff = 0; }
  void Draw(const Rect* clip) override {
    UIScreen::Draw(clip);
    DrawBevelFrame(337, 102, 394, 165);
  }
  void Follow() {
    const int local = gpComm->localSlot;
    // A localSlot outside 0 to 3 counts as team 0, which keeps the read inside the four slots.
    const int team = local >= 0 && local < 4 ? gpComm->players[local].team : 0;
    for (int t = 0; t < 4; ++t)
      if (teams[t]) teams[t]->marked = t == team;
    std::snprintf(goalTime, sizeof goalTime, "%3d", MpOptions.goalTime);
    std::snprintf(goal, sizeof goal, "%3d", MpOptions.goalScore);
  }
  void Update() override {
    Follow();
    FollowMap(false);
    UIScreen::Update();
  }
  // The host's choice of rule and map, shown as it changes.
  void FollowMap(bool first) {
    const int found = FindEntry(GameInfo.MpRuleName, GameInfo.MissionTitle);
    // A rule and title that are not in the table leave the shown map as it is.
    if (found < 0) return;
    MpOptions.ruleMapIndex = found;
    // Update calls this on its every run; the comparison with shown limits the file reading and
    // picture loading to real changes.
    if (!first && found == shown) return;
    shown = found;
    ReadMpMapsFile();
    const RuleMapEntry* e = RuleMapAt(found);
    if (!e) return;
    SetCurrentMission(FindMissionByTitle(e->missionTitle));
    if (preview) preview->Load();
    // The map lies in the mission's own folder, as the loader finds it.
    char map[96];
    std::snprintf(map, sizeof map, "map\\%s.amm", GameInfo.MapName);
    const bool hasMap = ChangeToDataDir(GameInfo.MissionFolder) && FileExists(map);
    ChangeToDataDir("");
    // After the first pass, a map whose file is absent changes the mission and the preview but
    // leaves the description as it was.
    if (hasMap || first) description.Show(this, e);
  }
  static void PickTeam(UIRadioButton* radio) {
    Comm& comm = *gpComm;
    CommPlayer& me = comm.players[comm.localSlot];
    // A client who has reported ready is held to his team, while the host may still change.
    bool refused = !comm.isHost && me.armyReadyToLoad;
    // Under this description teams are exclusive: one that a player in use already has is refused,
    // the local player's own included. The mark set below then keeps the own button marked.
    if (!std::strcmp(GameInfo.MpMapName, "scavenge_desc"))
      for (const CommPlayer& p : comm.players) refused = refused || (p.inUse && p.team == radio->id);
    if (refused) {
      radio->marked = static_cast<uint8_t>(me.team == radio->id);
      MenuRefuse();
      return;
    }
    me.team = radio->id;
    MenuClick();
    SendTeamMsg(radio->id);
    // The host swaps the colour himself and sends the player data; a client sends a colour message
    // and makes no swap here.
    if (comm.isHost) {
      SwapArmyColor(comm.localSlot, radio->id);
      SendPlayerMsg(0);
    } else {
      SendColorMsg(radio->id);
    }
  }
  static void SlotClick(UIWidget* w) {
    auto* slot = static_cast<PlayerSlot*>(w);
    Comm& comm = *gpComm;
    // Slots below numPlayers belong to joined players and cannot be toggled; the others are the
    // host's to fill or empty.
    if (!comm.isHost || slot->slot < comm.numPlayers) return;
    CommPlayer& p = comm.players[slot->slot];
    p.inUse = !p.inUse;
    if (p.inUse) {
      char name[64];
      // The number counts from the first slot after the joined players: with two players, slot 2
      // gets 1 and slot 3 gets 2.
      FormatExtnText(name, sizeof name, UITextGet(137), std::to_string(slot->slot - comm.numPlayers + 1).c_str());
      std::snprintf(p.name, sizeof p.name, "%s", name);
    }
    MenuClick();
  }
  static void Start(UIWidget*) {
    Comm& comm = *gpComm;
    CommPlayer& me = comm.players[comm.localSlot];
    if (!me.mapChecked) return;
    if (comm.isHost) {
      if (!AllClientsReadyToLoad()) {
        MenuRefuse();
        ChatSay(GetExtnText(39));
        return;
      }
      MenuClick();
      MpSavedChoices.goal = MpOptions.goalScore;
      MpSavedChoices.goalTime = MpOptions.goalTime;
      SaveOptions();
      SendPlayerMsg(1);
      SendGameStartMsg();
      return;
    }
    MenuClick();
    // Once the ready flag is set, further presses click but send nothing.
    if (me.armyReadyToLoad) return;
    SendGameReadyToLoadMsg(1);
    char text[256];
    FormatExtnText(text, sizeof text, GetExtnText(34), me.name);
    ChatSay(text);
  }
  static void Back(UIWidget*) {
    // The host keeps the session open and goes back to choosing a map.
    if (gpComm->isHost) {
      MenuGoTo(10);
      return;
    }
    // A client who leaves the room leaves the session: the others see him
    // go, and the session list he returns to can join it again.
    LeaveSession();
    if (gConnection) InitConnection(gConnection.get());
    MenuGoTo(7);
  }

  Description description{50, 111, 220, 100};
  MapPreview* preview = nullptr;
  int shown = -1;
  PlayerSlot* slots[4] = {};
  UIRadioButton* teams[4] = {};
  char goalTime[16] = {}, goal[16] = {};
};

// Chat colour codes 0-4 (a sender's team + 1; 0 for lines of no team) are
// the team colours; anything else is a palette index already.
uint8_t ChatColour(int colour) {
  // Code 1 is team 0 and code 4 is team 3; a code of 200 passes through as palette index 200.
  if (colour >= 0 && colour < 5) return colour == 0 ? UiColour(255, 255, 255) : TeamColourCode(colour - 1);
  return static_cast<uint8_t>(colour);
}

// CharHandler takes a plain function, so the box is reached through gChatBox; a character that
// arrives while no box exists is dropped.
void ChatCharHandler(int character, int, int) {
  if (gChatBox) gChatBox->Type(character);
}

}  // namespace

// A team outside 0 to 3 gives white, which ChatColour also uses for lines of no team.
uint8_t TeamColourCode(int team) {
  switch (team) {
    case 0: return UiColour(0, 255, 0);
    case 1: return UiColour(172, 232, 0);
    case 2: return UiColour(0, 0, 255);
    case 3: return UiColour(192, 192, 192);
    default: return UiColour(255, 255, 255);
  }
}

PlayerSlot::PlayerSlot(int playerSlot, int px, int py, int pw, int ph, void (*onLeft)(UIWidget*))
    : slot(playerSlot), background(UiColour(0, 0, 0)) {
  SetRect(px, py, pw, ph);
  onActivate = onLeft;
}

// Draws the row by the first state that applies: empty slot, silent player, then the name with a
// mark for held, ready or not ready. The mark starts 2 pixels in and the name 62, so names line up
// whatever the mark is.
void PlayerSlot::Draw(const Rect* clip) {
  UpdateScreenRect();
  const Rect area = ClipTo(clip, rect);
  if (Empty(area)) return;
  FillRect(area, background);
  if (DrawSurface) LockSurface(DrawSurface);
  const CommPlayer& p = gpComm->players[slot & 3];
  const int sx = rect.left + 2, nx = rect.left + 62;
  // Either a dpId or inUse makes the slot count as taken; SlotClick sets just inUse for the ones
  // the host fills.
  if (p.dpId == 0 && !p.inUse) {
    DrawTextClipped(nx, rect.top, UITextGet(139), 2, area, UiColour(255, 255, 255));
    return;
  }
  const uint32_t flags = GameInfo.PauseFlags;
  const int s = slot & 3;
  // PauseFlags has one bit per slot in this group, so the base is shifted by the slot number: slot
  // 2 tests the base times 4.
  if (flags & (kPauseSilentBase << s)) {
    const uint8_t red = PickedRed();
    // An unsigned 32-bit difference stays right when the tick counter wraps.
    const uint32_t silent = plat::TickCount() - p.lastHeard;
    // The dots grow with the silence, 6 for one full wait and 15 at most. If the wait is 45000 ms,
    // 15000 ms of silence give 90000 / 45000 = 2 dots. The 64-bit product keeps the multiplication
    // from overflowing, and the max prevents a division by 0.
    const int dots = static_cast<int>(std::min<uint64_t>(15, 6ull * silent / std::max<uint32_t>(1, plat::NetWaitMs(45000))));
    char text[128];
    FormatExtnText(text, sizeof text, UITextGet(136), std::string(dots, '.').c_str());
    DrawTextClipped(sx, rect.top, "xxx", 2, area, red);
    DrawTextClipped(nx, rect.top, text, 2, area, red);
    return;
  }
  DrawTextClipped(nx, rect.top, p.name, 2, area, TeamColourCode(p.team));
  // A player who holds the room, paused or loading, is marked where his
  // readiness shows: nothing else says why nothing moves.
  if (flags & ((kPausePlayerBase | kPauseLoadingBase) << s)) DrawTextClipped(sx, rect.top, "||", 2, area, PickedRed());
  else if (slot == 0 || p.armyReadyToLoad) DrawTextClipped(sx, rect.top, UITextGet(24), 2, area, UiColour(0, 255, 0));
  else DrawTextClipped(sx, rect.top, UITextGet(152), 2, area, UiColour(255, 255, 0));
}

ChatBox::ChatBox(int px, int py, int pw, int ph) {
  SetRect(px, py, pw, ph);
  TextSize k{};
  GetTextExtent("K", 2, &k);
  // The number of lines that fit the height, held between 5 and 16: a height of 90 with 12-pixel
  // text gives 7. Without a usable text height it is 5.
  capacity = k.cy > 0 ? std::clamp(ph / k.cy, 5, 16) : 5;
  gChatBox = this;
}

ChatBox::~ChatBox() {
  // The previous handler is put back first, so typed characters no longer go to the dying box.
  // gChatBox is cleared only if it still names this box, which lets a newer one keep its
  // registration.
  StopTyping();
  if (gChatBox == this) gChatBox = nullptr;
}

void ChatBox::AddLine(const char* text, uint8_t colour) {
  if (!text) return;
  // When the box is full the oldest line drops out. Lines and colours move down together, so an
  // index keeps naming the same line in both arrays, and the last place becomes free.
  if (used == capacity) {
    std::memmove(lines[0], lines[1], sizeof lines[0] * (capacity - 1));
    std::memmove(colours, colours + 1, capacity - 1);
    --used;
  }
  // A line longer than the box holds is cut at its width on purpose.
  const size_t n = strnlen(text, kLineBytes - 1);
  std::memcpy(lines[used], text, n);
  lines[used][n] = '\0';
  colours[used] = colour;
  ++used;
}

void ChatBox::StartTyping() {
  // A second start would save ChatCharHandler itself as the handler to restore, and the original
  // would be lost.
  if (typing) return;
  typing = 1;
  savedHandler = CharHandler;
  CharHandler = ChatCharHandler;
}

void ChatBox::StopTyping() {
  if (!typing) return;
  typing = 0;
  CharHandler = savedHandler;
}

void ChatBox::KillFocus() {
  StopTyping();
  UIWidget::KillFocus();
}

// Handles one character of the line being written: Enter sends it, backspace takes off the last
// character, and printable ASCII is added if it fits. A refused character leaves typed unchanged.
void ChatBox::Type(int c) {
  const size_t n = std::strlen(typed);
  if (c == 13 || c == 10) {
    // Enter also ends typing, so the next message needs another click in the box.
    StopTyping();
    char line[64 + 2 + kLineBytes];
    const int local = gpComm->localSlot & 3;
    std::snprintf(line, sizeof line, "%s: %s", gpComm->players[local].name, typed);
    AddLine(line, TeamColourCode(gpComm->players[local].team));
    SendChat(line, 0);
    typed[0] = '\0';
    return;
  }
  if (c == 8) {
    if (n == 0) return MenuRefuse();
    typed[n - 1] = '\0';
    PlaySfx(0, 0, 0, 0, 0);
    return;
  }
  if (c < 32 || c > 126) return;
  char next[kLineBytes + 4];
  // Measured with the cursor included, because Draw shows it behind the text; a line that fits
  // without it could still stick out.
  std::snprintf(next, sizeof next, "%s%c_", typed, c);
  TextSize size{};
  GetTextExtent(next, 2, &size);
  // The length limit leaves a byte for the terminator. A caret is refused because Draw reads one
  // at the start of a line as a colour mark.
  if (c == '^' || n >= kLineBytes - 1 || size.cx > width) return MenuRefuse();
  typed[n] = static_cast<char>(c);
  typed[n + 1] = '\0';
  PlaySfx(0, 0, 0, 0, 0);
}

void ChatBox::Update() {
  // A click inside takes the focus and starts typing. A click elsewhere stops it but leaves the
  // text in typed, so a later click carries on with the same line.
  if (MouseButtonPressed(1)) {
    UpdateScreenRect();
    if (Within(rect, MouseState.pointerX, MouseState.pointerY)) {
      if (!focused) SetFocus(0);
      StartTyping();
    } else {
      StopTyping();
    }
  }
}

void ChatBox::Draw(const Rect* clip) {
  UpdateScreenRect();
  const Rect area = ClipTo(clip, rect);
  if (Empty(area)) return;
  if (DrawSurface) LockSurface(DrawSurface);
  TextSize k{};
  GetTextExtent("K", 2, &k);
  const int lineHeight = k.cy > 0 ? k.cy : 12;
  // While typing, the entry line takes the fifth row. With 7 lines stored, i runs from 3 to 6
  // while typing and from 2 to 6 otherwise.
  const int shown = std::min(used, typing ? 4 : 5);
  int y = rect.top;
  for (int i = used - shown; i < used; ++i, y += lineHeight) {
    const char* text = lines[i];
    uint8_t colour = colours[i];
    // A stored line may bring its own colour: a caret and one byte used directly as the palette
    // index, both skipped when drawing. A lone caret has no such byte and is drawn as text.
    if (text[0] == '^' && text[1]) {
      colour = static_cast<uint8_t>(text[1]);
      text += 2;
    }
    DrawTextClipped(rect.left, y, text, 2, area, colour);
  }
  if (typing) {
    char line[kLineBytes + 2];
    const size_t n = std::strlen(typed);
    std::memcpy(line, typed, n);
    line[n] = '_';
    line[n + 1] = '\0';
    DrawTextClipped(rect.left, y, line, 2, area, UiColour(255, 255, 0));
  }
}

// Colour goes through ChatColour, so team codes and palette indices both work. The line is dropped
// when no box exists, and the third argument is ignored.
void ChatBoxAddLine(const char* text, int colour, int) {
  if (gChatBox) gChatBox->AddLine(text, ChatColour(colour));
}

// Returns the whole file as one terminated string from TrackedAlloc, which the caller releases
// with TrackedFree, or null when folder, file or memory is lacking. An empty file gives an empty
// string, not null. A null folder means the data root, and that root is current again before the
// reading starts.
char* ReadTextFile(const char* fileName, const char* folder) {
  if (!fileName || !ChangeToDataDir(folder ? folder : "")) return nullptr;
  std::FILE* f = plat::OpenFile(fileName, "rt");
  ChangeToDataDir("");
  if (!f) return nullptr;
  std::string text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  std::fclose(f);
  auto* out = static_cast<char*>(TrackedAlloc(text.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size() + 1);
  return out;
}

// Puts the shared state back to its starting values: the connection is released, a lobby map can
// be offered again, and the colours are picked anew on next use.
void MpScreensReset() {
  gConnection.reset();
  gServices.clear();
  gSessions.clear();
  gLobbyMapOffered = false;
  gColoursPicked = false;
  gPickedOrange = gPickedRed = 0;
}

void OpenMpScreen() {
  switch (GameInfo.MenuState) {
    case 6:
      ReadMpMapsFile();
      // Without a single map the function returns before the current screen or connection is
      // touched.
      if (GetRuleMapCount() < 1) return;
      InitConnection(nullptr);
      OpenScreenPrepare("cockpit.bmp");
      // Has to follow OpenScreenPrepare, which loads the cockpit palette into CurrentPalette, and
      // to precede the constructor, whose labels use the picked orange.
      PickColours();
      CurrentScreen = new (std::nothrow) MpServiceScreen();
      if (CurrentScreen) FitScreenOnDisplay(CurrentScreen);
      return;
    case 7:
    case 17: {
      OpenScreenPrepare("cockpit.bmp");
      auto* screen = new (std::nothrow) MpSessionListScreen();
      // The constructor found no connection and asked for the main menu, so the screen is deleted
      // instead of becoming current.
      if (screen && GameInfo.NextMenuState == 1 && GameInfo.MenuTransition) {
        delete screen;
        return;
      }
      CurrentScreen = screen;
      if (screen) FitScreenOnDisplay(screen);
      return;
    }
    case 9:
    case 15: OpenScreen<MpNameScreen>(nullptr, false); return;
    case 10: OpenScreen<MpMapScreen>("mpmapscreen.bmp", false); return;
    case 11: OpenScreen<MpSetupScreen>("mpsetupscreen.bmp", false); return;
    case 12:
      // State 12 builds no screen but checks progress on each call: it reports the local player
      // ready while his flag is unset, and draws the player bars until all are ready, when
      // MenuState becomes 44.
      if (!gpComm->players[gpComm->localSlot & 3].armyReady) SendGameReadyMsg(1);
      if (AllPlayersReady()) GameInfo.MenuState = 44;
      else DrawPlayerBars();
      return;
    case 13: OpenMpResultScreen(); return;
    default: return;
  }
}
