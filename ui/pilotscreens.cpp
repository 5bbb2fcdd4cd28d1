// The pilot screens: choosing a pilot, making a new one and starting its
// campaign, and deleting one with its saved games.
#include <cstdio>
#include <cstring>
#include <string>

#include "missions/missionlist.h"
#include <strings.h>

#include "platform/files.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/gameproc.h"
#include "shell/savegame.h"
#include "ui/UIText.h"
#include "ui/menuscreens.h"
#include "ui/options.h"
#include "ui/pilotscreens.h"

namespace {

// The campaign of a pilot starts at the second mission of the list: the
// first is played from the main menu only.
constexpr int kPilotFirstMission = 2;

// Null when the list lacks that mission, so callers test it before StartPilotMission.
const MissionRecord* PilotMission() { return FindMission(kPilotFirstMission); }

// The mission record and the number and part in GameInfo describe the same place in the campaign
// and must be changed together.
void StartPilotMission(const MissionRecord* mission) {
  SetCurrentMission(mission);
  GameInfo.MissionNumber = kPilotFirstMission;
  GameInfo.MissionPart = 1;
}

// Rows hold only names that fit; a longer one is never cut to another
// pilot's name.
void SetPilotName(const char* name) {
  const size_t n = std::strlen(name);
  // A name as long as the buffer would leave no room for its terminator. It is passed over and the
  // previous name stays.
  if (n >= sizeof GameInfo.PilotName) return;
  std::memcpy(GameInfo.PilotName, name, n + 1);
}

void BackToPilots(UIWidget*) { MenuGoTo(3); }
void BackToPilotsFromScreen(UIScreen*) { MenuGoTo(3); }
void BackToMainMenu(UIWidget*) { MenuGoTo(1); }
void BackToMainMenuFromScreen(UIScreen*) { MenuGoTo(1); }

// --- PilotSelectScreen ------------------------------------------------------

void ChoosePilot(UIListBox*, UIStringList* rows, int row) {
  // The row may be no row at all, so it is checked against the list before use. Choosing only sets
  // the name; PilotContinue and PilotDelete act on it later.
  if (!rows || row < 0 || row >= rows->count) return;
  SetPilotName(rows->rows[row].text);
  MenuClick();
}

// Needs both a chosen pilot and a first mission. When either is missing it refuses before anything
// has changed.
void PilotContinue(UIWidget*) {
  const MissionRecord* mission = PilotMission();
  if (!GameInfo.PilotName[0] || !mission) {
    MenuRefuse();
    return;
  }
  StartPilotMission(mission);
  MenuClick();
  LoadOptions();
  MenuGoTo(2);
}

// Lets the list box start the pilot by the same path as the button.
void PilotContinueRow(UIListBox*) { PilotContinue(nullptr); }

void PilotDelete(UIWidget*) {
  if (!GameInfo.PilotName[0]) {
    MenuRefuse();
    return;
  }
  // Nothing is removed yet. The name stays in GameInfo.PilotName, where DeletePilot reads it once
  // the player confirms.
  MenuGoTo(28);
}

void PilotNew(UIWidget*) { MenuGoTo(4); }

class PilotSelectScreen : public UIScreen {
 public:
  PilotSelectScreen() : UIScreen("splash.bmp", 1) {
    ReadCampaignFile();
    // Without the save folder the screen holds just the message and its way back, and list stays
    // null.
    if (!EnsureSaveFolder()) {
      AddSaveFolderFailure(this, BackToMainMenu);
      onBack = BackToMainMenuFromScreen;
      return;
    }
    // A name left from an earlier choice must not survive, or Continue and Delete would act on it
    // when the list is empty.
    GameInfo.PilotName[0] = '\0';
    auto* rows = new (std::nothrow) UIStringList(1);
    // The listing reads the current folder, which EnsureSaveFolder has made the save folder, so
    // the change back to the data folder has to wait until after the loop. Plain files and folders
    // whose names could not be a pilot get no row.
    if (rows)
      for (const plat::FolderEntry& e : plat::ListFolder(""))
        if (e.isFolder && PilotFolderNameUsable(e.name.c_str())) rows->Append(e.name.c_str(), nullptr, 0);
    ChangeToDataDir("");
    UIVScrollBar* bar = AddListScrollBar(this, 361, 214);
    list = rows ? AddListBox(this, 180, 212, rows, ChoosePilot, PilotContinueRow) : nullptr;
    LinkListAndBar(list, bar);
    AddMenuLabel(this, UITextGet(75), 181, 190, 200, 20);
    AddMenuButton(this, 76, 460, 212, PilotContinue);
    AddMenuButton(this, 41, 460, 282, PilotDelete);
    AddMenuButton(this, 45, 460, 352, PilotNew);
    AddMenuButton(this, 3, 460, 448, BackToMainMenu);
    if (list) {
      focusedChild = list;
      list->focused = 1;
      // A list exists only when rows does, so rows needs no test of its own. The first pilot is
      // taken at once, so that Continue works without a click.
      if (rows->count > 0)
        SetPilotName(rows->rows[0].text);
    }
    onBack = BackToMainMenuFromScreen;
  }

  UIListBox* list = nullptr;
};

// --- NewPilotScreen ---------------------------------------------------------

class NewPilotScreen;
// The new-pilot screen now open, or null. CreatePilotFromField passes no widget on, so CreatePilot
// and RefusePilot find the name and the status line through this.
NewPilotScreen* gNewPilot = nullptr;

void CreatePilot(UIWidget*);
void CreatePilotFromField(UIEditField*) { CreatePilot(nullptr); }

class NewPilotScreen : public UIScreen {
 public:
  NewPilotScreen() : UIScreen("splash.bmp", 1) {
    gNewPilot = this;
    // On this path field and status stay null, which is why RefusePilot tests status.
    if (!EnsureSaveFolder()) {
      AddSaveFolderFailure(this, BackToPilots);
      onBack = BackToPilotsFromScreen;
      return;
    }
    name[0] = '\0';
    ChangeToDataDir("");
    const int w = ScreenWidth / 2, h = ScreenHeight / 2;
    AddMenuLabel(this, UITextGet(77), w - 200, h - 50, 200, 20);
    // The field edits the screen's own name buffer in place, so CreatePilot reads the text from
    // there. The limit of 21 counts the terminator and fits well within the 32 bytes.
    field = new (std::nothrow) UIEditField(name, kNewPilotNameField, w - 200, h - 28, 200, 22, 3, UiColour(0, 255, 0),
                                           UiColour(255, 255, 255), UiColour(0, 0, 0), CreatePilotFromField, nullptr,
                                           nullptr, this);
    if (field) field->allowed = TextCharsName;
    AddChild(field);
    AddMenuButton(this, 6, w + 50, h - 28, CreatePilot);
    AddMenuButton(this, 3, w + 50, h + 22, BackToPilots);
    // Empty and without a ground until a name is refused.
    status = AddMenuLabel(this, "", w - 200, h + 70, 400, 20);
    if (status) status->background = 255;
    if (field) field->SetFocus(0);
    onBack = BackToPilotsFromScreen;
  }
  ~NewPilotScreen() override {
    // Cleared only if it still names this screen: a newer one may have registered itself before
    // this one is destroyed.
    if (gNewPilot == this) gNewPilot = nullptr;
  }

  char name[32] = {};
  UIEditField* field = nullptr;
  UILabel* status = nullptr;
};

// A name refused: the alert, and the reason under the buttons.
void RefusePilot(const char* why) {
  MenuRefuse();
  if (!gNewPilot || !gNewPilot->status) return;
  gNewPilot->status->text = why;
  gNewPilot->status->background = 0;
}

// The tests that need no disk come first, and the pilot's folder is made last. Each refusal leaves
// GameInfo.PilotName and the current mission as they were.
void CreatePilot(UIWidget*) {
  if (!gNewPilot) return;
  const char* name = gNewPilot->name;
  const MissionRecord* mission = PilotMission();
  if (!name[0]) return RefusePilot(kPilotNameEmptyText);
  if (!mission) return RefusePilot(kPilotNoCampaignText);
  if (!PilotFolderNameUsable(name)) return RefusePilot(kPilotNameUnusableText);
  // This also makes the save folder current, on which the listing and CurrentDir below rely. Every
  // way out after it must change back to the data folder.
  if (!EnsureSaveFolder()) return RefusePilot(kSaveFolderFailureText);
  // Any entry of that name, folder or file, in any letter case.
  bool taken = false;
  for (const plat::FolderEntry& e : plat::ListFolder(""))
    if (strcasecmp(e.name.c_str(), name) == 0) taken = true;
  // A taken name ends the test before MakeDirectories runs, so an existing pilot's folder is never
  // used for the new one. With "ACE" on disk, "Ace" is refused.
  if (taken || !plat::MakeDirectories(plat::CurrentDir() + "/" + name)) {
    ChangeToDataDir("");
    return RefusePilot(taken ? kPilotNameTakenText : kSaveFolderFailureText);
  }
  ChangeToDataDir("");
  SetPilotName(name);
  MenuClick();
  // The name and mission are set before the game mode is asked for, since the game starts from
  // them.
  StartPilotMission(mission);
  RequestMode(kModeGame);
}

// --- DeletePilotScreen ------------------------------------------------------

void DeletePilot(UIWidget*) {
  MenuClick();
  // The name must still be set here and is cleared right after, so that the removed pilot is no
  // longer the chosen one. The count is not needed: a folder that kept other files simply shows up
  // in the list again.
  DeletePilotFolder(GameInfo.PilotName);
  GameInfo.PilotName[0] = '\0';
  ChangeToDataDir("");
  MenuGoTo(3);
}

class DeletePilotScreen : public UIScreen {
 public:
  DeletePilotScreen() : UIScreen("splash.bmp", 1) {
    const int w = ScreenWidth / 2, h = ScreenHeight / 2, x = (ScreenWidth - 340) / 2;
    AddMenuLabel(this, UITextGet(63), x, h - 100, 340, 22);
    AddMenuLabel(this, UITextGet(64), x, h - 78, 340, 20);
    UITextButton* ok = AddMenuButton(this, 6, w - 75, h - 28, DeletePilot);
    AddMenuButton(this, 3, w - 75, h + 22, BackToPilots);
    if (ok) {
      focusedChild = ok;
      ok->focused = 1;
    }
    onBack = BackToPilotsFromScreen;
  }
};

}  // namespace

// The null test must come first. The length test is strict to leave room for the terminator, and
// refusing a leading dot also rules out "." and "..".
bool PilotFolderNameUsable(const char* name) {
  return name && name[0] != '.' && std::strlen(name) < sizeof GameInfo.PilotName && SaveNameSafe(name);
}

void AddSaveFolderFailure(UIScreen* screen, void (*back)(UIWidget*)) {
  // The failed attempt may have left another folder current, so the data folder is restored before
  // the screen is filled.
  ChangeToDataDir("");
  const int w = ScreenWidth / 2, h = ScreenHeight / 2;
  AddMenuLabel(screen, kSaveFolderFailureText, w - 200, h - 50, 400, 20);
  if (UITextButton* button = AddMenuButton(screen, 3, w - 75, h, back)) {
    screen->focusedChild = button;
    button->focused = 1;
  }
}

int DeletePilotFolder(const char* pilot) {
  // Only a pilot's own folder: never the save folder itself, never a path.
  if (!pilot || !PilotFolderNameUsable(pilot)) return 0;
  if (!EnsureSaveFolder()) return 0;
  const std::string folder = std::string("save\\") + pilot;
  // The name is looked up while the save folder is still current; only then does the current
  // folder move into the pilot's own. If either step fails, nothing has been removed.
  if (!plat::ResolvePath(plat::CurrentDir(), pilot) || !ChangeToDataDir(folder.c_str())) {
    ChangeToDataDir("");
    return 0;
  }
  int removed = 0;
  // Folders, dot names and files that IsSaveFile does not know are left alone. RemoveFile comes
  // last in the test, so it runs only for files that passed the others, and only successful
  // removals are counted.
  for (const plat::FolderEntry& e : plat::ListFolder(""))
    if (!e.isFolder && e.name[0] != '.' && IsSaveFile(e.name.c_str()) && plat::RemoveFile(e.name)) ++removed;
  // The current folder has to leave the pilot's folder before that can be removed, and the bare
  // name is only right from the save folder.
  if (EnsureSaveFolder()) plat::RemoveEmptyFolder(pilot);
  ChangeToDataDir("");
  return removed;
}

void CreatePilotSelectScreen() {
  OpenScreenPrepare("splash.bmp");
  // The constructor runs before CurrentScreen is assigned, so code in it must use its own pointer
  // and not CurrentScreen. A failed allocation leaves CurrentScreen null.
  CurrentScreen = new (std::nothrow) PilotSelectScreen();
  if (CurrentScreen) FitScreenOnDisplay(CurrentScreen);
}

void CreateNewPilotScreen() {
  OpenScreenPrepare("splash.bmp");
  CurrentScreen = new (std::nothrow) NewPilotScreen();
  if (CurrentScreen) FitScreenOnDisplay(CurrentScreen);
}

void CreateDeletePilotScreen() {
  OpenScreenPrepare("splash.bmp");
  CurrentScreen = new (std::nothrow) DeletePilotScreen();
  if (CurrentScreen) FitScreenOnDisplay(CurrentScreen);
}
