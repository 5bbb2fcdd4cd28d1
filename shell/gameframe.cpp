/*
 * Runs one frame of a game in progress, and the frames of the screens shown over it or while
 * waiting. GameRunFrame settles pending requests, advances the clock, takes input, updates the
 * world and draws; a mission result set meanwhile is acted on at the end of the frame. The
 * functions steer each other through GameInfo: MenuState names the screen, ScreenRebuild asks for
 * it to be set up, and MenuTransition asks a later call to leave it. The overlay functions share
 * one saved game image, which must be forgotten before a new overlay can take a fresh one.
 */
#include "shell/gameframe.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "missions/missionlist.h"
#include "missions/compound.h"
#include "missions/objscript.h"
#include "missions/pad.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "missions/timers.h"
#include "net/comm.h"
#include "net/lobby.h"
#include "net/scorebox.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "shell/armyeffects.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/savegame.h"
#include "shell/sprite.h"
#include "shell/text.h"
#include "shell/timer.h"
#include "shell/level.h"
#include "ui/dashboard.h"
#include "ui/options.h"
#include "ui/pointer.h"
#include "ui/uiscreen_vorn.h"
#include "units/aiming.h"
#include "units/air.h"
#include "units/carryover.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/projectile.h"
#include "units/selection.h"
#include "units/target.h"
#include "units/trooperplayer.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/wobject.h"
#include "world/map.h"
#include "world/mapview.h"

// Stays set until GameRunFrame finds the talking head idle, so the ending is tried again each
// frame.
int MissionEndRequest = 0;
int MissionWinner = 0;
int TeamWin = 0;
// A non-empty name makes DrawGameFrame save the game once, after the frame is shown.
char PendingSaveName[64] = {};
// CountFrame stores at least 1 here, since it counts the current frame before storing.
int FramesPerSecond = 1;
int SlowGameMode = 0;
// 0: the local team alone has the best score; 2: it shares it; 1: another team is ahead.
int MpResult = 0;
int MpWinnerSlot = -1;

namespace {

// Contains all of kPlayerLoadingBits, so clearing this mask ends the loading waits too.
constexpr uint32_t kPlayerPauseBits = 0x1E78F0;
constexpr uint32_t kPlayerLoadingBits = 0x1E0000;

int gFrameCount = 0;
bool gSecondStarted = false;
uint32_t gSecondStart = 0;
uint32_t gSlowSince = 0;  // game clock when the slow period began, 0 none

// The moment of letting go: a key that has simply stayed up is not marked as changed.
bool KeyReleased(int scan) { return !KeyDown(scan) && KeyChanged(scan); }

// Space, F1, Esc or Enter, the left button or the dismiss action released;
// the input that did it is taken so nothing else acts on it.
bool DismissReleased() {
  // The first match ends the search, so only that key is taken and the others keep their state.
  for (int key : {plat::kScanSpace, plat::kScanF1, plat::kScanEscape, plat::kScanEnter}) {
    if (KeyReleased(key)) {
      KeyAck(key);
      return true;
    }
  }
  if (MouseButtonReleased(1)) {
    MouseState.leftChanged = 0;
    return true;
  }
  // The action does not tell which key triggered it, so all keys are taken.
  if (ActionReleased(kActionDismiss)) {
    KeysAckAll();
    return true;
  }
  return false;
}

void StopBriefingVoice() {
  if (GameInfo.BriefingVoice[0]) StopSoundByName(GameInfo.BriefingVoice);
}

void FreeCentredPicture() {
  if (GameInfo.CentredPicture) ReleaseSprite(GameInfo.CentredPicture);
  // Null means no picture: the drawing and input code test this pointer, and a second call does
  // nothing.
  GameInfo.CentredPicture = nullptr;
}

// Call after changing PauseFlags. It acts only before the mode's first frame and once no pause bit
// is left; otherwise MenuState stays as it is.
void AfterPauseCleared() {
  if (GameInfo.ModeFirstFrame && GameInfo.PauseFlags == 0)
    GameInfo.MenuState = GameInfo.NetworkMode != 0 ? 12 : 44;
}

// The script of the mission's next part, when it exists: the next frame
// starts it in the same level.
bool StartNextPartIfAny() {
  // As large as NextPartScript, so a name that fits here is copied there whole. MapName "abc" in
  // part 1 gives "abc2.txt".
  char name[sizeof GameInfo.NextPartScript];
  const int n = std::snprintf(name, sizeof name, "%s%d.txt", GameInfo.MapName, GameInfo.MissionPart + 1);
  // The folder must be entered before the test, because FileExists looks in the current folder.
  // Any failure returns before GameInfo is changed, so the part number only moves on when the
  // script is there.
  if (n < 0 || n >= static_cast<int>(sizeof name) || !ChangeToDataDir(GameInfo.MissionFolder) || !FileExists(name))
    return false;
  GameInfo.NextPartPending = 1;
  std::snprintf(GameInfo.NextPartScript, sizeof GameInfo.NextPartScript, "%s", name);
  GameInfo.MissionPart += 1;
  return true;
}

// The won mission's movie (true when it has one) and the campaign progress.
bool TakeWinMovieAndProgress(const MissionRecord* record) {
  if (!record) return false;
  // Progress only rises: winning an earlier mission again neither lowers it nor writes the
  // options.
  if (record->progress > GameInfo.CampaignProgress) {
    GameInfo.CampaignProgress = record->progress;
    SaveOptions();
  }
  if (!record->winMovie[0]) return false;
  std::snprintf(GameInfo.MovieName, sizeof GameInfo.MovieName, "%s", record->winMovie);
  return true;
}

// Picks what follows the mission: its next part in the same level, the next mission, a movie or
// the menus. A next part returns without a mode change, so the level stays loaded and GameRunFrame
// starts the new script.
void EndSinglePlayerMission() {
  GameInfo.InputLock = 0;
  const int winner = MissionWinner;
  if (GameInfo.StandaloneMission) {
    if (StartNextPartIfAny()) return;
    const bool movie = TakeWinMovieAndProgress(FindMission(GameInfo.MissionNumber));
    GameInfo.NextGameMode = movie ? kModeMovie : kModeMenus;
    if (movie) GameInfo.ModeAfterMovie = kModeMenus;
    GameInfo.ModeChangeRequested = 1;
    return;
  }
  if (winner == 0 && GameInfo.MissionNumber > 1) {
    if (StartNextPartIfAny()) return;
    const bool movie = TakeWinMovieAndProgress(FindMission(GameInfo.MissionNumber));
    MissionRecord* next = FindMission(GameInfo.MissionNumber + 1);
    // Must run before the mission number and current mission change below, while the finished
    // mission is still the current one.
    if (next && next->carryOver) CarryoverSave();
    GameInfo.MissionPart = 1;
    GameInfo.MissionNumber += 1;
    // After the last mission next is null; the mode chosen below is then the menus instead of a
    // game.
    SetCurrentMission(next);
    if (movie) {
      GameInfo.NextGameMode = kModeMovie;
      GameInfo.ModeAfterMovie = next ? kModeGame : kModeMenus;
    } else {
      GameInfo.NextGameMode = next ? kModeGame : kModeMenus;
    }
    GameInfo.ModeChangeRequested = 1;
    return;
  }
  // Emptied first, since the test further down takes an empty name to mean that no failure movie
  // was found.
  GameInfo.MovieName[0] = '\0';
  if (const MissionRecord* record = FindMission(GameInfo.MissionNumber); record && record->failMovies[0][0]) {
    // The clock picks one of the three; an empty pick falls back to the first.
    const char* pick = record->failMovies[GameInfo.GameClockMs % 3];
    if (!pick[0]) pick = record->failMovies[0];
    std::snprintf(GameInfo.MovieName, sizeof GameInfo.MovieName, "%s", pick);
  }
  // The movie mode is requested in any case, so there has to be a name.
  if (!GameInfo.MovieName[0]) std::snprintf(GameInfo.MovieName, sizeof GameInfo.MovieName, "grave");
  GameInfo.NextGameMode = kModeMovie;
  GameInfo.ModeAfterMovie = kModeMenus;
  GameInfo.NextMenuState = 26;
  GameInfo.ModeChangeRequested = 1;
}

// Looks the items up again by uid each frame, so a pointer to an item removed since is not used.
// An unknown controlled or previous uid is also zeroed; the camera focus keeps its uid.
void ResolveItemPointers() {
  GameInfo.ControlledUnit = ItemFromUid(GameInfo.ControlledUnitUid);
  if (!GameInfo.ControlledUnit) GameInfo.ControlledUnitUid = 0;
  GameInfo.CameraFocusItem = ItemFromUid(GameInfo.CameraFocusUid);
  GameInfo.PrevFocusItem = ItemFromUid(GameInfo.PrevFocusUid);
  if (!GameInfo.PrevFocusItem) GameInfo.PrevFocusUid = 0;
}

// Counts frames over a window of at least 1000 ms and stores the plain count: 30 frames in 1010 ms
// give 30. The unsigned difference stays right when the tick counter wraps.
void CountFrame() {
  const uint32_t now = plat::TickCount();
  if (!gSecondStarted) {
    gSecondStarted = true;
    gSecondStart = now;
  }
  ++gFrameCount;
  if (now - gSecondStart >= 1000) {
    FramesPerSecond = gFrameCount;
    gFrameCount = 0;
    gSecondStart = now;
  }
}

void SlowNetworkGameCheck() {
  // SlowGameMode latches, so the notice goes out once until GameFrameReset. The first ten seconds
  // of game time are not judged.
  if (GameInfo.NetworkMode == 0 || GameInfo.GameClockMs <= 10000 || SlowGameMode) return;
  // One good count forgets the slow period, so only an unbroken one leads to the notice.
  if (FramesPerSecond >= 15) {
    gSlowSince = 0;
    return;
  }
  if (gSlowSince == 0) gSlowSince = GameInfo.GameClockMs;
  // Slow since 12000 ms, the mode switches at 32001 ms or later, not yet at 32000.
  if (GameInfo.GameClockMs - gSlowSince > 20000) {
    const char notice[2] = {1, 0};
    SendChat(notice, 0);
    DashMessage(notice, HudNoticeColour());
    SlowGameMode = 1;
  }
}

}  // namespace

void DrawPictureCentred(Sprite* picture) {
  if (!picture) return;
  const Rect& size = picture->size;
  // A 320 pixel wide picture on a 640 pixel screen starts at x 160; one wider than the screen gets
  // a negative x.
  const int x = (ScreenWidth - (size.right - size.left)) / 2, y = (ScreenHeight - (size.bottom - size.top)) / 2;
  const bool runLength = picture->format != kSpriteSurface;
  // Run-length pictures are written into locked surface memory; surface pictures are blitted
  // without this lock.
  if (runLength) LockSurface(DrawSurface);
  BlitSprite(picture, x, y, size, 0);
  if (runLength) UnlockSurface();
}

void GameStartReset() {
  GameInfo.CameraJump = 1;
  GameInfo.CameraFollowState = 1;
  GameInfo.reserved6444 = 1;
  GameInfo.NextEventId = 100000;
  GameInfo.PadCount = 0;
  GameInfo.GameClockMs = 0;
  GameInfo.FrameStepMs = 0;
  GameInfo.LastFrameTimeMs = 0;
  GameInfo.CameraObjectUid = 0;
  GameInfo.ControlledUnitUid = 0;
  GameInfo.CameraFocusUid = 0;
  GameInfo.PrevFocusUid = 0;
  GameInfo.AiSuspended = 0;
  GameInfo.HeroUid = 0;
  GameInfo.TrooperCounter = 0;
  GameInfo.reserved6480 = 0;
  GameInfo.InputLock = 0;
  SelectionClear();
  ClearGroupLeaders();
  // Each army starts allied with itself alone; the player teams are added afterwards, so alliances
  // of an earlier game do not linger.
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) SetArmyAlliance(a, b, a == b);
  for (int i = 0; i < 4; ++i) {
    const CommPlayer& pi = gpComm->players[i];
    // Team -1 means no team: such players stay alone rather than being allied with each other.
    // Slots 0 and 2 both in team 1 become allied in both directions.
    if (!pi.inUse || pi.team == -1) continue;
    for (int j = 0; j < 4; ++j) {
      const CommPlayer& pj = gpComm->players[j];
      if (pj.inUse && pj.team == pi.team) {
        SetArmyAlliance(i, j, 1);
        SetArmyAlliance(j, i, 1);
      }
    }
  }
  PlayerInvulnerable = 0;
  TrooperClearDoubleClickGuard();
}

// Only records the result. GameRunFrame acts on it later, and a further call before then replaces
// the winner.
void SetMissionResult(int winner, int teamWin) {
  MissionWinner = winner;
  TeamWin = teamWin;
  MissionEndRequest = 1;
  NoteGameTime();
}

// A menu transition or a pending next part uses up the whole call; a screen rebuild does its start
// work and then goes on through a normal frame.
void GameRunFrame() {
  if (GameInfo.MenuTransition) {
    GameInfo.MenuState = GameInfo.NextMenuState;
    GameInfo.NextMenuState = 0;
    GameInfo.MenuTransition = 0;
    GameInfo.ModeChangeRequested = 1;
    return;
  }
  if (GameInfo.ScreenRebuild) {
    const int32_t stateBefore = GameInfo.MenuState;
    // A resumed save keeps its clock, and its script is not started a second time.
    if (!GameInfo.ResumeFromSave) {
      GameInfo.FrameStepMs = 0;
      GameInfo.GameClockMs = 0;
      StartMissionScript();
    }
    // On the console the start has emptied.
    if (LevelLoadNotice[0]) {
      DashMessage(LevelLoadNotice, HudNoticeColour());
      LevelLoadNotice[0] = '\0';
    }
    // Read after the script start, so the time that took lies before the new reference point.
    GameInfo.LastFrameTimeMs = ReadTimerMs();
    GameInfo.NextPartPending = 0;
    // A start-up action that opened a screen (a message box, a picture)
    // keeps its request to build it; clearing it would leave the state
    // without its screen and the game stuck.
    GameInfo.ScreenRebuild = GameInfo.MenuState != stateBefore ? 1 : 0;
    GameInfo.ResumeFromSave = 0;
  } else if (GameInfo.NextPartPending) {
    // The script name is relative to the mission folder, so that comes first. The old tokens are
    // freed before the list is filled again, and the event system, stopped when the last part
    // ended, must run before the new script starts.
    ChangeToDataDir(GameInfo.MissionFolder);
    FreeTokenList(&MainTokenList);
    LoadScript(GameInfo.NextPartScript, &MainTokenList);
    EventSystemStart();
    ReloadSfxRows();
    StartMissionScript();
    GameInfo.NextPartPending = 0;
    return;
  }
  // The game runs with no screen open: a screen opened later keeps the
  // picture of that moment, never one of before.
  OverlayForgetGame();
  // Comes before input and updates, which then work with this frame's items.
  ResolveItemPointers();
  GameInfo.FrameSeconds = static_cast<float>(GameInfo.FrameStepMs) * 0.001f;
  // The clock advances before the timers run, so they see the new time. A step of 50 ms makes
  // FrameSeconds 0.05.
  GameInfo.GameClockMs += GameInfo.FrameStepMs;
  TimersTick();
  GameInput();
  // GameInput has already tested the handler, so one left over still holds back this frame's input
  // there.
  if (!ConsoleTyping) CharHandler = nullptr;
  DashInput();
  ArmyEffectsExpire();
  DashPeriodicEffect();
  ItemsUpdateAll();
  if (GameInfo.NetworkMode != 0) NetworkFrameUpdate();
  UpdatePadTimers();
  EffectsUpdate();
  // Removal waits until the items, network and effects are updated, so the list is not thinned out
  // in between; the camera then follows what is left.
  RemoveGoneItems();
  CameraFollow();
  UpdateSoundOrigins();
  // While this is set only the dashboard is drawn, without map or frame counting.
  if (GameInfo.NetStartLoad) {
    SetDrawSurface(BackBuffer);
    DashDraw();
    FlipScreen();
  } else {
    DrawGameFrame();
  }
  if (MissionEndRequest) {
    // Events stop at once, but the mission ends only when the talking head is finished; until then
    // the request stays and frames go on.
    EventSystemStop();
    if (TalkingHeadIdle()) {
      MissionEndRequest = 0;
      if (GameInfo.NetworkMode != 0) MultiplayerGameOver();
      else EndSinglePlayerMission();
    }
  }
}

// Adds up army scores by team and compares the local team with the best. With teams 0, 1 and 2 at
// 50, 80 and 80, a player in team 2 gets result 2; one in team 0 gets 1, with a slot of team 1 as
// winner.
void MultiplayerGameOver() {
  const Comm& comm = *gpComm;
  auto active = [&](int s) { return comm.players[s].inUse && comm.players[s].dpId != -1; };
  auto teamOf = [&](int s) { return comm.players[s].team; };
  auto validTeam = [](int t) { return t >= 0 && t < 4; };
  int teamScore[4] = {0, 0, 0, 0};
  bool present[4] = {false, false, false, false};
  for (int s = 0; s < 4; ++s) {
    // Empty slots and teams outside 0 to 3 are left out, which also keeps the array indexes in
    // range.
    if (!active(s) || !validTeam(teamOf(s))) continue;
    teamScore[teamOf(s)] += GetArmyScore(s);
    present[teamOf(s)] = true;
  }
  // Starts far below zero so that a team with a negative total can still be best.
  int best = -10000, count = 0, first = 4;
  for (int t = 0; t < 4; ++t)
    if (present[t] && teamScore[t] > best) best = teamScore[t];
  for (int t = 0; t < 4; ++t) {
    // The present flag tells a team with 0 points from one nobody plays in.
    if (!present[t] || teamScore[t] != best) continue;
    if (first == 4) first = t;
    ++count;
  }
  const int localSlot = comm.localSlot;
  const int localTeam = localSlot >= 0 && localSlot < 4 ? teamOf(localSlot) : -1;
  int result, winnerSlot = -1;
  if (validTeam(localTeam) && present[localTeam] && teamScore[localTeam] == best) {
    result = count == 1 ? 0 : 2;
  } else {
    result = 1;
    // 4 means no slot found; the loop stops at the first active player of the lowest-numbered best
    // team.
    winnerSlot = 4;
    for (int s = 0; s < 4 && winnerSlot == 4; ++s)
      if (active(s) && teamOf(s) == first) winnerSlot = s;
  }
  SetDrawSurface(PrimarySurface);
  DrawScoreBox();
  ReportBandwidth();
  ResetNetStats();
  LobbyNotifyResults();
  LobbyNotifyEnd();
  GameInfo.MenuState = 13;
  GameInfo.ScreenRebuild = 1;
  MpResult = result;
  MpWinnerSlot = winnerSlot;
}

// Ends a network game with a result the caller has already decided, without comparing scores.
void EndMissionScreen(int result, int winnerSlot) {
  GameInfo.PauseFlags &= ~kPlayerPauseBits;
  // May set MenuState itself; the 13 assigned below must come later to win.
  AfterPauseCleared();
  SetDrawSurface(PrimarySurface);
  DrawScoreBox();
  ReportBandwidth();
  ResetNetStats();
  LobbyNotifyResults();
  LobbyNotifyEnd();
  GameInfo.MenuState = 13;
  GameInfo.ScreenRebuild = 1;
  MpResult = result;
  MpWinnerSlot = winnerSlot;
}

// Draws from back to front on the back buffer: map, effects, aiming, dashboard, centred picture or
// text, pointer. Then it flips, so a half-drawn frame is not seen.
void DrawGameFrame() {
  CountFrame();
  SlowNetworkGameCheck();
  SetDrawSurface(BackBuffer);
  CyclePalette();
  DrawMapFrame();
  AirSupportUpdate();
  ArmyEffectsDraw();
  UnlockSurface();
  if (GameInfo.NetworkMode != 0) DrawScoreBox();
  AimingDraw();
  UnlockSurface();
  DrawHiddenCover();
  DashDraw();
  // A picture takes precedence, and the text is dropped for good, so it does not appear once the
  // picture goes.
  if (GameInfo.CentredPicture) GameInfo.CentredText[0] = '\0';
  if (GameInfo.NextMenuState != 30 && GameInfo.NextMenuState != 45 && !GameInfo.ScreenRebuild) {
    SetDrawSurface(BackBuffer);
    if (GameInfo.CentredPicture) {
      DrawPictureCentred(GameInfo.CentredPicture);
    } else if (GameInfo.CentredText[0]) {
      DrawText(200, 200, GameInfo.CentredText, 3, ColorWhite);
      UnlockSurface();
    }
  }
  DrawPointer();
  UnlockSurface();
  FlipScreen();
  if (PendingSaveName[0]) {
    char name[64];
    // Copied and cleared before saving, so a failed save is reported once and not repeated every
    // frame.
    std::memcpy(name, PendingSaveName, sizeof name);
    PendingSaveName[0] = '\0';
    // A save that failed is said so, not passed over.
    if (!SaveGame(name)) DashMessage("The game could not be saved", HudNoticeColour());
  }
}

void GameInput() {
  // Tested before the input lock and character handler, so the player can open this screen even
  // while they block the rest.
  if (KeyReleased(plat::kScanEscape)) {
    GameInfo.MenuState = 31;
    GameInfo.ScreenRebuild = 1;
    return;
  }
  if (GameInfo.NetworkMode == 0 && KeyReleased(plat::kScanF1)) {
    GameInfo.MenuState = 40;
    GameInfo.ScreenRebuild = 1;
    return;
  }
  if (CharHandler || GameInfo.InputLock) return;
  if (GameInfo.CentredPicture || GameInfo.CentredText[0]) {
    // Here a press is enough, not only a release. The click is marked as consumed so that it does
    // not also act on the game.
    if (DismissReleased() || MouseButtonPressed(1)) {
      MouseState.leftConsumed = 1;
      GameInfo.CentredText[0] = '\0';
      FreeCentredPicture();
      StopBriefingVoice();
    }
  }
  const int x = MouseState.pointerX, y = MouseState.pointerY;
  MapStateRecord& m = MapState;
  // Within about three pixels of an edge the target on that axis is set to the present centre,
  // which drops a camera move still under way. At width 640 this means x 0 to 2 and 638 to 639.
  if (x > ScreenWidth - 3 || x < 3) m.CameraTarget.x = m.CameraCentre.x;
  if (y > ScreenHeight - 3 || y < 3) m.CameraTarget.y = m.CameraCentre.y;
}

namespace {

// The game image an overlay screen is drawn over, taken when the first
// screen of an overlay opens; empty while no overlay is open. Each frame
// starts from it, so a screen that darkens what lies behind its widgets
// darkens the game once, not once a frame.
std::vector<uint8_t> gFrozenGame;

// Copies the screen between back buffer and gFrozenGame at one byte per pixel. The kept rows are
// packed without gaps, while surface rows lie pitch bytes apart.
void CopyBackBuffer(bool toBuffer) {
  if (!BackBuffer) return;
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (plat::Lock(BackBuffer, &bits, &pitch) != plat::kDisplayOk || !bits) return;
  const size_t rowBytes = static_cast<size_t>(ScreenWidth);
  // Sized only after the lock succeeded: a failed lock leaves the image empty, and a later freeze
  // can try again.
  if (toBuffer) gFrozenGame.resize(rowBytes * static_cast<size_t>(ScreenHeight));
  // When restoring, an empty image or one of another screen size is not copied.
  if (gFrozenGame.size() == rowBytes * static_cast<size_t>(ScreenHeight))
    for (int row = 0; row < ScreenHeight; ++row) {
      uint8_t* line = bits + static_cast<ptrdiff_t>(row) * pitch;
      uint8_t* kept = gFrozenGame.data() + static_cast<size_t>(row) * rowBytes;
      if (toBuffer) std::memcpy(kept, line, rowBytes);
      else std::memcpy(line, kept, rowBytes);
    }
  plat::Unlock(BackBuffer);
}

}  // namespace

void OverlayFreezeGame() {
  // A screen that follows another keeps the game image the first one found.
  if (!gFrozenGame.empty()) return;
  const plat::SurfRect whole{ScreenRect.left, ScreenRect.top, ScreenRect.right, ScreenRect.bottom};
  UnlockSurface();
  // The visible picture is on the primary surface; after a flip the back buffer may hold an older
  // one.
  if (BackBuffer && PrimarySurface) plat::BltFast(BackBuffer, 0, 0, PrimarySurface, whole, false);
  // The screens draw their own pointer: the game's must not stay behind.
  PointerLiftFrom(BackBuffer);
  CopyBackBuffer(true);
}

void OverlayForgetGame() { gFrozenGame.clear(); }

// Runs one frame of an open screen: restore the frozen game, update and draw the screen over it,
// then copy the result to the primary surface. Leaving takes a call of its own, which draws
// nothing.
void OverlayFrame() {
  if (GameInfo.MenuTransition) {
    DestroyCurrentScreen();
    GameInfo.MenuState = 44;
    GameInfo.MenuTransition = 0;
    GameInfo.ScreenRebuild = 0;
    PointerScreenRedrawOff = 1;
    // The screen has covered the map, so all of it has to be drawn again.
    MapRedrawAll = 1;
    gFrozenGame.clear();
    return;
  }
  if (GameInfo.ScreenRebuild) {
    PointerScreenRedrawOff = 0;
    OverlayFreezeGame();
    GameInfo.ScreenRebuild = 0;
  }
  UnlockSurface();
  CopyBackBuffer(false);
  SetDrawSurface(BackBuffer);
  if (CurrentScreen) CurrentScreen->Update();
  // Set again in case Update drew elsewhere.
  SetDrawSurface(BackBuffer);
  // Update may have closed the screen (the quit confirmation does).
  if (CurrentScreen) CurrentScreen->Draw(&CurrentScreen->rect);
  SetPointerType(0, 0);
  DrawPointer();
  UnlockSurface();
  if (BackBuffer && PrimarySurface)
    plat::BltFast(PrimarySurface, ScreenRect.left, ScreenRect.top, BackBuffer,
                  plat::SurfRect{0, 0, ScreenWidth, ScreenHeight}, false);
}

// Draws the picture once, when asked to rebuild, then only waits. Dismissal sets MenuTransition,
// and the following call frees the picture and returns to MenuState 44.
void PictureFrame() {
  if (GameInfo.MenuTransition) {
    GameInfo.CentredText[0] = '\0';
    FreeCentredPicture();
    GameInfo.MenuState = 44;
    GameInfo.MenuTransition = 0;
    GameInfo.ScreenRebuild = 0;
    return;
  }
  if (GameInfo.ScreenRebuild) {
    GameInfo.ScreenRebuild = 0;
    SetDrawSurface(PrimarySurface);
    DrawPictureCentred(GameInfo.CentredPicture);
  }
  if (DismissReleased()) {
    SendGamePause(0, 0);
    GameInfo.MenuTransition = 1;
    StopBriefingVoice();
  }
}

void MapWaitFrame() {
  if (KeyReleased(plat::kScanEscape)) {
    KeyAck(plat::kScanEscape);
    GameInfo.NextGameMode = kModeMenus;
    GameInfo.ModeChangeRequested = 1;
    // Must be zero before the call below, which does nothing while a pause bit is left.
    GameInfo.PauseFlags = 0;
    AfterPauseCleared();
    return;
  }
  SetDrawSurface(PrimarySurface);
  DrawScoreBox();
  UnlockSurface();
  // Shown only while a loading bit is set and no other picture is up. It is loaded and released on
  // each call, so nothing is left to free when the wait ends.
  if ((GameInfo.PauseFlags & kPlayerLoadingBits) && !GameInfo.CentredPicture) {
    ChangeToDataDir("bitmaps");
    if (Sprite* wait = LoadSpriteFile("mapwait.bmp", 0, 1)) {
      SetDrawSurface(PrimarySurface);
      DrawPictureCentred(wait);
      ReleaseSprite(wait);
    }
  }
}

// Escape only marks the wait as over; the next call frees the picture and asks for the menus.
void WaitFrame() {
  if (GameInfo.MenuTransition) {
    GameInfo.CentredText[0] = '\0';
    FreeCentredPicture();
    GameInfo.NextGameMode = kModeMenus;
    GameInfo.ModeChangeRequested = 1;
    GameInfo.MenuTransition = 0;
    // The host and the other players return to different menus.
    GameInfo.NextMenuState = gpComm->isHost ? 15 : 17;
    return;
  }
  if (GameInfo.ScreenRebuild) {
    GameInfo.ScreenRebuild = 0;
    if (GameInfo.CentredPicture) {
      SetDrawSurface(PrimarySurface);
      DrawPictureCentred(GameInfo.CentredPicture);
    }
  }
  if (KeyReleased(plat::kScanEscape)) {
    GameInfo.NextMenuState = 0;
    GameInfo.MenuTransition = 1;
  }
}

// The next CountFrame opens a new window; FramesPerSecond keeps its last value meanwhile.
void ProfileResetCounters() {
  gFrameCount = 0;
  gSecondStarted = false;
}

// Clears what one level must not hand to the next: a pending ending or save, the result, the
// slow-game latch and the frozen image.
void GameFrameReset() {
  MissionEndRequest = 0;
  MissionWinner = 0;
  TeamWin = 0;
  PendingSaveName[0] = '\0';
  // The frame rate is the machine's, measured across levels: a level that
  // started at 1 would run its first second as a crawling game.
  SlowGameMode = 0;
  MpResult = 0;
  MpWinnerSlot = -1;
  gFrameCount = 0;
  gSecondStarted = false;
  gFrozenGame.clear();
  gSecondStart = 0;
  gSlowSince = 0;
}
