// The saved-game screens: the pilot's saved games in the front end, the
// in-game load and save lists, and the delete and overwrite confirmations.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "missions/missionlist.h"
#include "platform/files.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/savegame.h"
#include "ui/UIText.h"
#include "ui/ingamescreens.h"
#include "ui/menuscreens.h"
#include "ui/options.h"
#include "ui/pilotscreens.h"
#include "ui/savescreens.h"

// Lists, loads, writes, deletes and overwrites the pilot's saved games, in the front end and
// during play. Button and list handlers are plain functions, so each larger screen leaves a global
// pointer to itself or its list for them, and its destructor clears it. A save picked for deletion
// or overwriting travels to the confirmation screen in ChosenSaveName. File work happens with the
// pilot's folder as the current one: EnterPilotSaves goes in, and ChangeToDataDir with an empty
// name goes back. New saves and overwrites both end in WriteSaveAndClose.
char ChosenSaveName[64] = {};

namespace {

constexpr int kSaveNameField = 24;
// Must match the literal size of ChosenSaveName, because CopyName zeroes this many bytes in it and
// SavedDelete copies its whole size out of a buffer of this length.
constexpr size_t kSaveNameBytes = 64;
constexpr char kDefaultPilotName[] = "DELK_Team";

// Copies a name into a buffer of kSaveNameBytes; false (buffer emptied) when
// it does not fit whole.
// Every buffer given is kSaveNameBytes long; the tail is zeroed, since the
// last save's name is stored whole in Options.cfg and in saved games.
bool CopyName(char* out, const std::string& name) {
  std::memset(out, 0, kSaveNameBytes);
  // The limit counts the extension: a row of 59 characters plus ".sav" makes 63 and fits with its
  // terminator, one of 60 does not.
  if (name.size() >= kSaveNameBytes) return false;
  std::memcpy(out, name.c_str(), name.size());
  return true;
}

// Needs more than 4 characters, so a file called just ".sav" does not become an empty row.
bool HasSavExtension(const std::string& name) {
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".sav") == 0;
}

}  // namespace

// Checks the pilot's name before it becomes part of a path. On success the current folder has
// changed, and the caller must change it back when done.
bool EnterPilotSaves() {
  if (!PilotFolderNameUsable(GameInfo.PilotName)) return false;
  return ChangeToDataDir((std::string("save\\") + GameInfo.PilotName).c_str()) != 0;
}

UIStringList* BuildSaveRows(int* remembered) {
  *remembered = 0;
  // Null comes back only when this allocation fails; a pilot without a usable folder gets an empty
  // list.
  auto* rows = new (std::nothrow) UIStringList(1);
  if (!rows) return nullptr;
  // Only the current pilot's own folder is ever listed.
  if (EnterPilotSaves()) {
    for (const plat::FolderEntry& e : plat::ListFolder("")) {
      // A name that would not fit CurrentSaveFile is left out: cut, it
      // would name another file.
      if (e.isFolder || !HasSavExtension(e.name) || e.name.size() >= kSaveNameBytes) continue;
      // Compared before the row is appended, so the count is the index the row will get: the third
      // save is found at count 2.
      if (strcasecmp(e.name.c_str(), GameInfo.LastSaveName) == 0) *remembered = rows->count;
      rows->Append(e.name.substr(0, e.name.size() - 4).c_str(), nullptr, 0);
    }
  }
  // Runs whether or not the folder was entered, so callers carry on from the data folder.
  ChangeToDataDir("");
  return rows;
}

namespace {

// A list box over the save rows with the remembered row selected and shown.
UIListBox* AddSaveList(UIWidget* screen, UIVScrollBar* bar, int x, int y,
                       void (*onSelect)(UIListBox*, UIStringList*, int), void (*onActivate)(UIListBox*)) {
  int remembered = 0;
  UIStringList* rows = BuildSaveRows(&remembered);
  if (!rows) return nullptr;
  UIListBox* box = AddListBox(screen, x, y, rows, onSelect, onActivate);
  if (!box) return nullptr;
  if (rows->count > 0) {
    box->selected = box->cursor = remembered;
    // Scrolls just far enough to show the remembered row at the bottom: row 12 in a box of 10
    // makes row 3 the first visible.
    if (remembered >= box->visibleRows) box->firstVisible = remembered - box->visibleRows + 1;
  }
  LinkListAndBar(box, bar);
  return box;
}

// Gives an empty string, never null, for a missing box or no selection, so callers only test the
// first character.
const char* SelectedRow(const UIListBox* box) {
  if (!box || !box->list || box->selected < 0 || box->selected >= box->list->count) return "";
  return box->list->rows[box->selected].text;
}

// Resumes the chosen saved game: the level loader opens it from the
// pilot's folder.
void LoadSelected(const UIListBox* box) {
  const char* row = SelectedRow(box);
  // The rows hold names without their extension, so it is put back here. BuildSaveRows leaves out
  // names that would not fit the buffer.
  if (!row[0] || !CopyName(GameInfo.LastSaveName, std::string(row) + ".sav")) {
    MenuRefuse();
    return;
  }
  SaveOptions();
  // The pilot's folder stays the current one from here, because the level loader opens the save
  // from it.
  EnterPilotSaves();
  GameInfo.ResumeFromSave = 1;
  MenuClick();
  RequestMode(kModeGame);
}

// Empty and without a ground until a save fails.
void AddStatusLabel(UIScreen* screen, UILabel** status, int x, int y, int width) {
  *status = AddMenuLabel(screen, "", x, y, width, 20);
  if (*status) (*status)->background = 255;
}

// A null status label is allowed; the failure is then signalled by the refusal alone.
void ShowSaveFailure(UILabel* status) {
  MenuRefuse();
  if (!status) return;
  status->text = kSaveFailureText;
  status->background = 0;
}

// --- CampaignLoadScreen -----------------------------------------------------

UIListBox* gCampaignList = nullptr;

void CampaignSelect(UIListBox*, UIStringList*, int) { MenuClick(); }
void CampaignLoad(UIWidget*) { LoadSelected(gCampaignList); }
void CampaignLoadRow(UIListBox*) { LoadSelected(gCampaignList); }
// The name must be in ChosenSaveName before the screen changes, as the confirmation works from
// that buffer.
void CampaignDelete(UIWidget*) {
  const char* row = SelectedRow(gCampaignList);
  if (!row[0] || !CopyName(ChosenSaveName, std::string(row) + ".sav")) {
    MenuRefuse();
    return;
  }
  MenuGoTo(29);
}
void CampaignBack(UIWidget*) { MenuGoTo(1); }
void CampaignBackScreen(UIScreen*) { MenuGoTo(1); }

// The pilot's front-end list of saves to load or delete, with the focus on the list from the
// start.
class CampaignLoadScreen : public UIScreen {
 public:
  CampaignLoadScreen() : UIScreen("splash.bmp", 1) {
    // Without a pilot the default name is used. This has to come before AddSaveList, which reads
    // the folder named after the pilot; sizeof copies the terminator too.
    if (!GameInfo.PilotName[0]) std::memcpy(GameInfo.PilotName, kDefaultPilotName, sizeof kDefaultPilotName);
    ReadCampaignFile();
    AddMenuLabel(this, UITextGet(86), 181, 190, 200, 20);
    UIVScrollBar* bar = AddListScrollBar(this, 361, 214);
    list = gCampaignList = AddSaveList(this, bar, 180, 212, CampaignSelect, CampaignLoadRow);
    AddMenuButton(this, 40, 460, 212, CampaignLoad);
    AddMenuButton(this, 41, 460, 282, CampaignDelete);
    AddMenuButton(this, 3, 460, 352, CampaignBack);
    if (list) {
      focusedChild = list;
      list->focused = 1;
    }
    onBack = CampaignBackScreen;
  }
  ~CampaignLoadScreen() override {
    // Clears the pointer only if it is still this screen's own, so a newer screen's list is not
    // lost.
    if (gCampaignList == list) gCampaignList = nullptr;
  }
  UIListBox* list = nullptr;
};

// --- SavedGamesScreen -------------------------------------------------------

class SavedGamesScreen;
SavedGamesScreen* gSavedGames = nullptr;

// Serves both the front end and play, which differ in backdrop and opacity; the handlers ask
// MenuInGame which way to leave.
class SavedGamesScreen : public UIScreen {
 public:
  SavedGamesScreen(const char* backdrop, int opaque);
  ~SavedGamesScreen() override {
    if (gSavedGames == this) gSavedGames = nullptr;
  }
  UIListBox* list = nullptr;
  // The file name, extension included, that SavedDelete hands on. SavedLoad goes by the list's
  // selected row instead.
  char chosen[kSaveNameBytes] = {};
};

void SavedChoose(UIListBox*, UIStringList* rows, int row) {
  if (!gSavedGames || !rows || row < 0 || row >= rows->count) return;
  CopyName(gSavedGames->chosen, std::string(rows->rows[row].text) + ".sav");
  MenuClick();
}
void SavedLoad(UIWidget*) {
  if (gSavedGames) LoadSelected(gSavedGames->list);
}
void SavedLoadRow(UIListBox*) { SavedLoad(nullptr); }
void SavedDelete(UIWidget*) {
  // Empty when there are no saves, since neither the constructor nor SavedChoose has then filled
  // it.
  if (!gSavedGames || !gSavedGames->chosen[0]) {
    MenuRefuse();
    return;
  }
  std::memcpy(ChosenSaveName, gSavedGames->chosen, sizeof ChosenSaveName);
  if (MenuInGame()) OverlayGoTo(37);
  else MenuGoTo(29);
}
void SavedRestart(UIWidget*) {
  ConfirmQuitForm = 0;  // the confirmation asks about restarting the campaign
  if (MenuInGame()) OverlayGoTo(41);
  else MenuGoTo(25);
}
void SavedBack(UIWidget*) {
  if (MenuInGame()) OverlayGoTo(31);
  else MenuGoTo(3);
}
void SavedBackScreen(UIScreen*) { SavedBack(nullptr); }

SavedGamesScreen::SavedGamesScreen(const char* backdrop, int opaque) : UIScreen(backdrop, opaque) {
  gSavedGames = this;
  // Centres a layout 400 wide: on a screen 640 wide, x is 120 and the buttons start at 370.
  const int x = ScreenWidth / 2 - 200;
  UIVScrollBar* bar = AddListScrollBar(this, x + 181, 70);
  list = AddSaveList(this, bar, x, 70, SavedChoose, SavedLoadRow);
  AddMenuButton(this, 40, x + 250, 70, SavedLoad);
  AddMenuButton(this, 41, x + 250, 130, SavedDelete);
  AddMenuButton(this, 78, x + 250, 190, SavedRestart);
  AddMenuButton(this, 3, x + 250, 302, SavedBack);
  if (list) {
    focusedChild = list;
    list->focused = 1;
    const char* row = SelectedRow(list);
    // The preselected row counts as chosen, so Delete works before any row has been clicked.
    if (row[0]) CopyName(chosen, std::string(row) + ".sav");
  }
  onBack = SavedBackScreen;
}

// --- SaveGameScreen ---------------------------------------------------------

class SaveGameScreen;
SaveGameScreen* gSaveGame = nullptr;

// Pairs a name field with the list of existing saves. Typing and picking a row both end up in the
// name buffer, which SaveWrite and SaveDelete read.
class SaveGameScreen : public UIScreen {
 public:
  SaveGameScreen();
  ~SaveGameScreen() override {
    // The field goes first: it gives back the handler it took.
    DestroyChildren();
    // Comes after the children are gone, so the handler from before this screen is the one left in
    // place.
    CharHandler = savedHandler;
    if (gSaveGame == this) gSaveGame = nullptr;
  }
  UIListBox* list = nullptr;
  UIEditField* field = nullptr;
  UILabel* status = nullptr;
  // The name without its extension. The edit field is built on this buffer, so the buffer must
  // last as long as the field.
  char name[kSaveNameBytes] = {};
  CharHandlerFn savedHandler = nullptr;
};

void SaveBack(UIWidget*) { OverlayGoTo(31); }
void SaveBackScreen(UIScreen*) { OverlayGoTo(31); }

void SaveChoose(UIListBox* box, UIStringList* rows, int row) {
  if (!gSaveGame || !rows || row < 0 || row >= rows->count) return;
  box->selected = row;
  // Picking a row puts its name in the edit buffer, cut at the first ".sav", so saving next leads
  // to the overwrite question for that save.
  std::string text = rows->rows[row].text;
  if (size_t at = text.find(".sav"); at != std::string::npos) text.resize(at);
  CopyName(gSaveGame->name, text);
  MenuClick();
}

void SaveWrite(UIWidget*) {
  if (!gSaveGame) return;
  std::string name = gSaveGame->name;
  if (name.empty()) {
    MenuRefuse();
    return;
  }
  MenuClick();
  // "alpha" becomes "alpha.sav", while a name that already has a dot is kept as typed. The length
  // is tested afterwards so that the extension is counted.
  if (name.find('.') == std::string::npos) name += ".sav";
  if (name.size() >= kSaveNameBytes || !EnterPilotSaves()) {
    ChangeToDataDir("");
    ShowSaveFailure(gSaveGame->status);
    return;
  }
  // The name is looked up in the current folder, so this must run after EnterPilotSaves and before
  // the change back.
  const bool exists = plat::ResolvePath(plat::CurrentDir(), name).has_value();
  if (exists) {
    ChangeToDataDir("");
    // The length test above guarantees that the name and its terminator fit.
    std::memcpy(ChosenSaveName, name.c_str(), name.size() + 1);
    OverlayGoTo(39);
    return;
  }
  // The pilot's folder is deliberately still current here, as WriteSaveAndClose expects.
  WriteSaveAndClose(name.c_str(), gSaveGame->status);
}

void SaveWriteFromField(UIEditField*) { SaveWrite(nullptr); }
void SaveWriteRow(UIListBox*) { SaveWrite(nullptr); }

void SaveDelete(UIWidget*) {
  if (!gSaveGame || !gSaveGame->name[0]) {
    MenuRefuse();
    return;
  }
  if (!CopyName(ChosenSaveName, std::string(gSaveGame->name) + ".sav")) {
    MenuRefuse();
    return;
  }
  OverlayGoTo(38);
}

SaveGameScreen::SaveGameScreen() : UIScreen("cockpit.bmp", 0) {
  gSaveGame = this;
  // Taken before the early return below, because the destructor restores it in that case too.
  savedHandler = CharHandler;
  // If the folder cannot be made or entered, the screen shows only the failure and a way back;
  // list, field and status stay null.
  if (!EnsureSaveFolder() || !EnterPilotSaves()) {
    AddSaveFolderFailure(this, SaveBack);
    onBack = SaveBackScreen;
    return;
  }
  ChangeToDataDir("");
  const size_t lastLength = std::strlen(GameInfo.LastSaveName);
  // At least one character plus the 4 of the extension: "alpha.sav" has 9, so 5 are copied as the
  // suggested name.
  if (lastLength >= 5) {
    std::memcpy(name, GameInfo.LastSaveName, lastLength - 4);
    name[lastLength - 4] = '\0';
  }
  const int x = ScreenWidth / 2 - 200;
  AddMenuLabel(this, UITextGet(85), x + 1, 70, 220, 20);
  field = new (std::nothrow) UIEditField(name, kSaveNameField, x, 92, 220, 22, 3, UiColour(255, 255, 255),
                                         UiColour(0, 132, 0), UiColour(0, 0, 0), SaveWriteFromField, nullptr, nullptr,
                                         this);
  if (field) field->allowed = TextCharsName;
  AddChild(field);
  UIVScrollBar* bar = AddListScrollBar(this, x + 181, 122);
  list = AddSaveList(this, bar, x, 120, SaveChoose, SaveWriteRow);
  AddMenuButton(this, 80, x + 250, 120, SaveWrite);
  AddMenuButton(this, 41, x + 250, 210, SaveDelete);
  AddMenuButton(this, 3, x + 250, 355, SaveBack);
  AddStatusLabel(this, &status, x, 400, 400);
  if (field) field->SetFocus(0);
  onBack = SaveBackScreen;
}

// --- DeleteSaveScreen -------------------------------------------------------

void DeleteSaveBack(UIWidget*) {
  ChosenSaveName[0] = '\0';
  // In play the way back depends on where the question came from: state 38, set by SaveDelete,
  // returns to 33, and otherwise the list at 34 opens.
  if (!MenuInGame()) MenuGoTo(2);
  else OverlayGoTo(GameInfo.MenuState == 38 ? 33 : 34);
}
void DeleteSaveBackScreen(UIScreen*) { DeleteSaveBack(nullptr); }

void DeleteSaveConfirm(UIWidget*) {
  // The folder is entered before IsSaveFile and RemoveFile, which get a bare file name. If one
  // test fails, nothing is removed and the screen closes just the same.
  if (GameInfo.PilotName[0] && EnterPilotSaves() && ChosenSaveName[0] && SaveNameSafe(ChosenSaveName) &&
      IsSaveFile(ChosenSaveName))
    plat::RemoveFile(ChosenSaveName);
  ChangeToDataDir("");
  DeleteSaveBack(nullptr);
}

class DeleteSaveScreen : public UIScreen {
 public:
  DeleteSaveScreen(const char* backdrop, int opaque) : UIScreen(backdrop, opaque) {
    const int w = ScreenWidth / 2;
    AddMenuLabel(this, UITextGet(60), w - 110, 150, 220, 22);
    AddMenuLabel(this, UITextGet(61), w - 110, 172, 220, 20);
    UITextButton* ok = AddMenuButton(this, 6, w - 75, 222, DeleteSaveConfirm);
    AddMenuButton(this, 3, w - 75, 272, DeleteSaveBack);
    if (ok) {
      focusedChild = ok;
      ok->focused = 1;
    }
    onBack = DeleteSaveBackScreen;
  }
};

// --- OverwriteSaveScreen ----------------------------------------------------

class OverwriteSaveScreen;
OverwriteSaveScreen* gOverwrite = nullptr;

// Asks before SaveWrite's choice replaces an existing save. No character handler is set while it
// is open, and the destructor puts the earlier one back.
class OverwriteSaveScreen : public UIScreen {
 public:
  OverwriteSaveScreen();
  ~OverwriteSaveScreen() override {
    CharHandler = savedHandler;
    if (gOverwrite == this) gOverwrite = nullptr;
  }
  char message[500] = {};
  UILabel* status = nullptr;
  CharHandlerFn savedHandler = nullptr;
};

void OverwriteBack(UIWidget*) {
  ChosenSaveName[0] = '\0';
  OverlayGoTo(33);
}
void OverwriteBackScreen(UIScreen*) { OverwriteBack(nullptr); }

void OverwriteConfirm(UIWidget*) {
  // Enters the pilot's folder again, since SaveWrite went back to the data folder before opening
  // this screen.
  if (!GameInfo.PilotName[0] || !EnterPilotSaves()) {
    ChangeToDataDir("");
    ShowSaveFailure(gOverwrite ? gOverwrite->status : nullptr);
    return;
  }
  // Clicks only on success, as a failure has already given its refusal. The overlay has been
  // closed by then, so the screen must not be used after this call.
  if (WriteSaveAndClose(ChosenSaveName, gOverwrite ? gOverwrite->status : nullptr)) MenuClick();
}

OverwriteSaveScreen::OverwriteSaveScreen() : UIScreen("cockpit.bmp", 0) {
  gOverwrite = this;
  savedHandler = CharHandler;
  CharHandler = nullptr;
  // The save as the lists name it, and a question: "Overwrite first?".
  std::string shown = ChosenSaveName;
  if (HasSavExtension(shown)) shown.resize(shown.size() - 4);
  std::snprintf(message, sizeof message, "%s%s?", UITextGet(62), shown.c_str());
  const int w = ScreenWidth / 2;
  AddMenuLabel(this, message, w - 200, 150, 400, 20);
  UITextButton* ok = AddMenuButton(this, 6, w - 75, 190, OverwriteConfirm);
  AddMenuButton(this, 3, w - 75, 240, OverwriteBack);
  AddStatusLabel(this, &status, w - 200, 290, 400);
  if (ok) {
    focusedChild = ok;
    ok->focused = 1;
  }
  onBack = OverwriteBackScreen;
}

}  // namespace

// Returns 1 when the save was written and the overlay closed, or 0 with the screen left open so
// that the player can try again.
int WriteSaveAndClose(const char* name, UILabel* status) {
  // The pilot's folder is the current one. A failed save keeps the last
  // save's name and the screen, and says so.
  char previous[sizeof GameInfo.LastSaveName];
  std::memcpy(previous, GameInfo.LastSaveName, sizeof previous);
  // Set before SaveGame because the last save's name is itself stored in the saved game. The copy
  // above puts the old name back if writing fails.
  SetLastSaveName(name);
  const int written = SaveGame(name);
  // Done before the result is looked at, so success and failure both leave the pilot's folder.
  ChangeToDataDir("");
  if (!written) {
    std::memcpy(GameInfo.LastSaveName, previous, sizeof previous);
    ShowSaveFailure(status);
    return 0;
  }
  // A new save and an overwritten one alike: the save's name and the
  // auto-combat setting the copter was saved with go into Options.cfg, so a
  // later run resumes the game as it was.
  SaveOptions();
  RestoreMissionPalette();
  ChangeToDataDir("");
  OverlayClose();
  return 1;
}

void CreateCampaignLoadScreen() {
  OpenScreenPrepare("splash.bmp");
  CurrentScreen = new (std::nothrow) CampaignLoadScreen();
  if (CurrentScreen) FitScreenOnDisplay(CurrentScreen);
}

void CreateSavedGamesScreen() {
  // Read once so that the backdrop prepared and the one given to the screen agree: during play the
  // cockpit, not opaque, otherwise an opaque picture.
  const bool inGame = MenuInGame();
  OpenScreenPrepare(inGame ? "cockpit.bmp" : nullptr);
  CurrentScreen = new (std::nothrow)
      SavedGamesScreen(inGame ? "cockpit.bmp" : "01_000_00_screen.bmp", inGame ? 0 : 1);
  if (CurrentScreen) FitScreenOnDisplay(CurrentScreen);
}

void CreateSaveGameScreen() {
  OpenScreenPrepare("cockpit.bmp");
  // Allocation gives null instead of throwing, so a failure leaves CurrentScreen null and the
  // display is refreshed without a screen.
  CurrentScreen = new (std::nothrow) SaveGameScreen();
  if (CurrentScreen) FitScreenOnDisplay(CurrentScreen);
  else RefreshScreen();
}

void CreateDeleteSaveScreen() {
  const bool inGame = MenuInGame();
  OpenScreenPrepare(inGame ? "cockpit.bmp" : nullptr);
  // The same confirmation serves both places; DeleteSaveBack finds the right screen to return to.
  CurrentScreen = new (std::nothrow) DeleteSaveScreen(inGame ? "cockpit.bmp" : "splash.bmp", inGame ? 0 : 1);
  if (CurrentScreen) FitScreenOnDisplay(CurrentScreen);
}

void CreateOverwriteSaveScreen() {
  OpenScreenPrepare("cockpit.bmp");
  CurrentScreen = new (std::nothrow) OverwriteSaveScreen();
  if (CurrentScreen) FitScreenOnDisplay(CurrentScreen);
}
