/*
 * Builds the in-game menu, the quit or restart confirmation, the mission-failed screen and the
 * scripted message box. Their buttons move to another overlay by number, close the overlay, or
 * fill in GameInfo and request a new mode. The confirmation takes its form from ConfirmQuitForm,
 * which must be set before the screen is created. Its Leave button only raises a flag, and Update
 * does the leaving.
 */
#include "ui/ingamescreens.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "missions/missionlist.h"
#include "net/comm.h"
#include "shell/ExtnText.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/level.h"
#include "shell/savegame.h"
#include "shell/sprite.h"
#include "ui/UIText.h"
#include "ui/menuscreens.h"
#include "ui/uiscreen_vorn.h"
#include "world/mapview.h"

int32_t ConfirmQuitForm = 1;

namespace {

constexpr int kScanEscape = 1;
bool Released(int scan) { return !KeyDown(scan) && KeyChanged(scan); }

// --- In-game menu

void Resume(UIWidget*) {
  MenuClick();
  // Matches the PauseChannelSounds in the menu's constructor. The buttons that lead on to other
  // overlays do not resume the sounds themselves.
  ResumeChannelSounds();
  RestoreMissionPalette();
  OverlayClose();
}
void ResumeKey(UIScreen*) { Resume(nullptr); }
void ToSave(UIWidget*) { OverlayGoTo(33); }
void ToLoad(UIWidget*) { OverlayGoTo(34); }
void ToControls(UIWidget*) { OverlayGoTo(36); }
void ToSound(UIWidget*) { OverlayGoTo(35); }
void ToQuit(UIWidget*) { OverlayGoTo(41); }

// --- Quit confirmation

ConfirmQuitScreen* ConfirmOf(UIWidget* w) {
  while (w && w->parent) w = w->parent;
  // The loop has climbed to the topmost widget; the cast gives null when that is another kind of
  // screen or when w was null.
  return dynamic_cast<ConfirmQuitScreen*>(w);
}

void Leave(UIWidget* w) {
  MenuClick();
  RestoreMissionPalette();
  // Runs from a button inside the screen, so destroying the screen here would pull it away from
  // under its own update. The flag leaves that to ConfirmQuitScreen::Update.
  if (ConfirmQuitScreen* screen = ConfirmOf(w)) screen->leaveConfirmed = 1;
}

void Restart(UIWidget*) {
  MenuClick();
  ChangeToDataDir("data");
  const MissionRecord* mission = FindMission(2);
  // Without a record the mission fields stay as they were, no mode is requested and the
  // confirmation stays open.
  if (!mission) return;
  MenuClick();
  SetCurrentMission(mission);
  GameInfo.MissionNumber = mission->number;
  GameInfo.MissionPart = 1;
  RequestMode(kModeGame);
}

void ToMenu(UIWidget*) { OverlayGoTo(31); }
void ToMenuKey(UIScreen*) { ToMenu(nullptr); }
void ToLoadList(UIWidget*) { OverlayGoTo(34); }

// --- Mission failed

void ContinueMission(UIWidget*) {
  MenuClick();
  // With a save the game resumes from it and MissionPart is left alone; without one the mission
  // starts again at its first part.
  if (GameInfo.LastSaveName[0]) {
    GameInfo.ResumeFromSave = 1;
    MenuClick();
  } else {
    GameInfo.MissionPart = 1;
  }
  RequestMode(kModeGame);
  MissionRetryFlag = 1;
}

void ToMainMenu(UIWidget*) { MenuGoTo(1); }
void ToMainMenuKey(UIScreen*) { ToMainMenu(nullptr); }

// --- Message box

void MessageOk(UIWidget*) {
  MenuClick();
  OverlayClose();
  UnPauseGame(kPauseStartWait);
}

int PictureSize(const Sprite* s, bool height) {
  // No picture counts as size 0, which puts the message box's origin at the display's centre
  // before it is pulled back.
  if (!s) return 0;
  return height ? s->size.bottom - s->size.top : s->size.right - s->size.left;
}

}  // namespace

// --- InGameOptionsScreen

InGameOptionsScreen::InGameOptionsScreen(const char* backdrop, int opaqueFlag) : UIScreen(backdrop, opaqueFlag) {
  // Kept so that the destructor can hand typing back to whoever had it before the menu opened.
  savedCharHandler = CharHandler;
  CharHandler = nullptr;  // the message console cannot be typed into meanwhile
  const int x = (ScreenWidth - 150) / 2;
  const bool single = GameInfo.NetworkMode == 0;
  UITextButton* resume = AddMenuButton(this, 79, x, 70, Resume);
  // y moves on only for buttons that are added, so the column has no gaps: with both Save and Load
  // the last three stand at 196, 238 and 280, with neither at 112, 154 and 196.
  int y = 112;
  if (single && !GameInfo.StandaloneMission && !SavingDisabled) {
    AddMenuButton(this, 80, x, y, ToSave);
    y += 42;
  }
  if (single && !GameInfo.StandaloneMission) {
    AddMenuButton(this, 40, x, y, ToLoad);
    y += 42;
  }
  AddMenuButton(this, 54, x, y, ToControls);
  AddMenuButton(this, 55, x, y + 42, ToSound);
  AddMenuButton(this, 81, x, y + 84, ToQuit);
  resume->SetFocus(0);
  onBack = ResumeKey;
  PauseChannelSounds();
}

InGameOptionsScreen::~InGameOptionsScreen() {
  CharHandler = savedCharHandler;
  MapRedrawAll = 1;
  // The frame is redrawn only when the game goes on; if another mode has taken over, it would be
  // drawn over that mode's display.
  if (GameInfo.GameMode == kModeGame) DrawMapFrame();
}

void CreateInGameOptionsScreen() {
  OpenScreen<InGameOptionsScreen>("cockpit.bmp", false, "cockpit.bmp", 0);
}

// --- ConfirmQuitScreen

ConfirmQuitScreen::ConfirmQuitScreen(const char* backdrop, int opaqueFlag)
    : UIScreen(backdrop, opaqueFlag), quitForm(ConfirmQuitForm) {
  // quitForm was copied from the global in the initialiser list and alone decides the heading and
  // both buttons, so they cannot come from different forms.
  const int x = ScreenWidth / 2 - 75;
  auto* label = new UILabel(UITextGet(quitForm ? 53 : 153), x, 150, 150, 20, 3, UiColour(218, 78, 0), 0);
  label->focusable = 0;
  AddChild(label);
  UITextButton* ok = AddMenuButton(this, 6, x, 180, quitForm ? Leave : Restart);
  AddMenuButton(this, 3, x, 230, quitForm ? ToMenu : ToLoadList);
  focusedChild = ok;
  ok->focused = 1;
  onBack = ToMenuKey;
}

// Makes quitting the default again, so a restart form has to be asked for anew each time.
ConfirmQuitScreen::~ConfirmQuitScreen() { ConfirmQuitForm = 1; }

void ConfirmQuitScreen::Update() {
  if (Released(kScanEscape)) {
    KeyAck(kScanEscape);
    if (onBack) onBack(this);
  } else {
    UIWidget::Update();
  }
  if (!leaveConfirmed) return;
  leaveConfirmed = 0;
  // A game launched from a lobby quits the program instead of going to the menus. The flag is read
  // before LeaveSession ends the session it belongs to.
  RequestMode(gpComm && gpComm->lobbyLaunch ? kModeQuit : kModeMenus);
  if (GameInfo.NetworkMode != 0) {
    LeaveSession();
    // Must come before ResetNetStats, so that the report still has the session's figures.
    ReportBandwidth();
    ResetNetStats();
  }
  // Destroying the screen is the very last step: nothing of it is read
  // after this, and a screen that is not the current one is left to its
  // owner.
  if (CurrentScreen == this) {
    // Cleared before the destruction so that the global never points at a destroyed screen.
    CurrentScreen = nullptr;
    Destroy(1);
  }
}

void CreateConfirmQuitScreen() {
  OpenScreen<ConfirmQuitScreen>("cockpit.bmp", false, "cockpit.bmp", 0);
}

// --- MissionFailedScreen

MissionFailedScreen::MissionFailedScreen(const char* backdrop, int opaqueFlag) : UIScreen(backdrop, opaqueFlag) {
  const int w = ScreenWidth / 2, h = ScreenHeight / 2;
  auto* label = new UILabel(GetExtnText(218), w - 203, h - 80, 400, 20, 3, UiColour(255, 255, 255), 0);
  label->focusable = 0;
  AddChild(label);
  UITextButton* cont = AddMenuButton(this, 6, w - 103, h - 20, ContinueMission);
  UITextButton* menu = AddMenuButton(this, 37, w - 103, h + 50, ToMainMenu);
  cont->SetFocus(0);
  menu->SetFocus(0);
  onBack = ToMainMenuKey;
}

void CreateMissionFailedScreen() {
  OpenScreen<MissionFailedScreen>("monitor.bmp", true, "monitor.bmp", 1);
}

// --- MessageBoxScreen

MessageBoxScreen::MessageBoxScreen(const char* backdrop, int opaqueFlag) : UIScreen(backdrop, opaqueFlag) {
  // Without a picture the layout starts at the display's centre; it is
  // pulled back so that the OK button and the lamp stay on the display.
  const int ox = std::min((ScreenWidth - PictureSize(bitmap, false)) / 2, ScreenWidth - 410);
  // Example without a picture on 800 by 600: ox is the smaller of 400 and 390, so the OK button
  // ends exactly at 800; oy is the smaller of 300 and 435. The 165 is the lamp's lower edge, 149 +
  // 16.
  const int oy = std::min((ScreenHeight - PictureSize(bitmap, true)) / 2, ScreenHeight - 165);
  okButton = new UIBitmapButton("03_007_00_ok.bmp", "03_007_01_ok.bmp", "03_007_02_ok.bmp", 1, ox + 329, oy + 56, 81,
                                32, MessageOk, nullptr);
  AddChild(okButton);
  // The script's text may fill its whole field without a terminator.
  const std::string message(GameInfo.MessageBoxText,
                            strnlen(GameInfo.MessageBoxText, sizeof GameInfo.MessageBoxText));
  text = new UITypewriterText(ox + 40, oy + 65, 240, 52, message.c_str());
  AddChild(text);
  lamp = new UIBlinkLamp("03_029_00_red.bmp", "03_029_01_red.bmp", 1, ox + 35, oy + 149, 17, 16);
  lamp->focusable = 0;
  AddChild(lamp);
  // The lamp is made after the text, so the two are joined here.
  text->lamp = lamp;
  focusedChild = okButton;
  okButton->focused = 1;
}

void CreateMessageBoxScreen() {
  // The picture name comes from a script: at most its field, kept terminated.
  const std::string picture(GameInfo.MessageBoxBitmap,
                            strnlen(GameInfo.MessageBoxBitmap, sizeof GameInfo.MessageBoxBitmap));
  OpenScreen<MessageBoxScreen>(nullptr, false, picture.c_str(), 0);
}
