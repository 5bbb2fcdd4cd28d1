/*
 * Runs the program as a set of modes, with RunModeFrame calling the frame function that belongs to
 * GameInfo.GameMode. A mode change is only noted by RequestMode; the running mode's frame sees the
 * request, tears its own things down and then lets CompleteModeSwitch install the new mode. The
 * new mode does its entry work on its first frame, under ModeFirstFrame. Pause bits in GameInfo
 * hold back updates and the start of a mission, and dismissing the start wait or clearing the last
 * bit picks the menu state that the game mode goes on with.
 */
#include "shell/gameproc.h"

#include <cstdio>
#include <cstring>

#include "net/comm.h"
#include "net/mpoptions.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/input.h"
#include "shell/level.h"
#include "shell/memory.h"
#include "shell/smacker.h"
#include "shell/text.h"
#include "shell/winmain.h"
#include "ui/options.h"
#include "ui/uiscreen_vorn.h"

GameInfoRecord GameInfo;

namespace {

// Tick at which the current movie was opened; MovieSkipTest measures its waiting time from here.
uint32_t gMovieStartTick = 0;

// True for the one poll in which the key came up, unless KeyAck has already taken the change.
bool KeyReleased(int scan) { return !KeyDown(scan) && KeyChanged(scan); }

// Starts at 1 because scan code 0 stands for no key.
bool AnyKeyReleased() {
  for (int scan = 1; scan < 256; ++scan)
    if (KeyReleased(scan)) return true;
  return false;
}

// Every mode frame's first test: tear down and switch when asked.
bool ModeSwitchTest() {
  if (!GameInfo.ModeChangeRequested) return false;
  switch (GameInfo.GameMode) {
    case kModeIntro:
    case kModeMovie:
      StopMovie();
      break;
    case kModeMenus:
      ShowPointer(0);
      FreePointers();
      DestroyCurrentScreen();
      StopMusic(1);
      break;
    case kModeGame:
      FreeLevel();  // performs the switch itself
      return true;
    default:
      break;
  }
  CompleteModeSwitch();
  // True tells the caller to end its frame at once, since its mode's resources are gone; the new
  // mode begins with the next frame.
  return true;
}

void MovieSkipTest() {
  // Input is ignored for the first 4000 ms, so a key let go just as the movie opens does not skip
  // it. The unsigned difference stays right when the tick counter wraps.
  if (plat::TickCount() - gMovieStartTick <= 4000) return;
  if (AnyKeyReleased()) {
    StopCurrentMovie();
    // Takes the release, so that code running later in the same poll does not act on it too.
    KeysAckAll();
  } else if (MouseButtonReleased(1)) {
    StopCurrentMovie();
  }
}

void MovieModeStartFrame() {
  // The palette's name is relative to the data root, and a mission leaves
  // the current folder in its own.
  ChangeToDataDir("");
  LoadPaletteFile("avi\\greyscale.bmp", CurrentPalette);
  ClearScreen();
  SetGamePalette(CurrentPalette);
  ClearScreen();
  ShowPointer(0);
}

// Chooses how a mission begins once the last pause bit is gone: state 12 opens the multiplayer
// screen and state 44 runs the game. It does nothing after ModeFirstFrame has been cleared, so
// unpausing in mid-game leaves MenuState alone.
void AfterPauseCleared() {
  if (GameInfo.ModeFirstFrame && GameInfo.PauseFlags == 0)
    GameInfo.MenuState = GameInfo.NetworkMode != 0 ? 12 : 44;
}

void StopBriefingVoice() {
  if (GameInfo.BriefingVoice[0]) StopSoundByName(GameInfo.BriefingVoice);
}

}  // namespace

void GameInit() {
  // Must come before the other settings. A zero GameMode equals kModeIntro, but ModeFirstFrame is
  // zero as well, so this function alone does not start the intro's entry work.
  std::memset(static_cast<void*>(&GameInfo), 0, sizeof GameInfo);
  std::snprintf(GameInfo.MapName, sizeof GameInfo.MapName, "%s", InitialMapName);
  BuildRgb332Palette(CurrentPalette);
  ClearScreen();
  SetGamePalette(CurrentPalette);
  PendingSaveName[0] = '\0';
  ChangeToDataDir(nullptr);
  OpenDataFile("title");
  OpenDataFile("shared");
  GameInfo.NetworkMode = 0;
  GameInfo.SavedRandState = 0;
  GameInfo.RandStateHeld = 0;
  GameInfo.reserved6420 = 0;
  GameInfo.CinematicsSeen = 0;
  GameInfo.CameraFocusItem = nullptr;
  GameInfo.CameraFocusUid = 0;
  GameInfo.PrevFocusItem = nullptr;
  GameInfo.PrevFocusUid = 0;
  GameInfo.InputLock = 0;
  ResetMpOptions();
  // The defaults are put in place before LoadOptions, so whatever it sets comes on top of them.
  GameInfo.Difficulty = 1;
  LoadOptions();
  ApplyMpOptions();
}

// A second request before the next frame simply replaces the first one's target.
void RequestMode(int32_t mode) {
  GameInfo.ModeChangeRequested = 1;
  GameInfo.NextGameMode = mode;
}

// Call it after the old mode's tear-down, which still needs GameMode to know what to release.
void CompleteModeSwitch() {
  GameInfo.GameMode = GameInfo.NextGameMode;
  GameInfo.NextGameMode = -1;
  GameInfo.ModeChangeRequested = 0;
  GameInfo.ModeFirstFrame = 1;
}

// Bits are merged, not counted: with 0x8 set, PauseGame(0x10) gives 0x18, and a single
// UnPauseGame(0x10) brings back 0x8 however often 0x10 was set.
uint32_t PauseGame(uint32_t bits) {
  DebugPrint("PauseGame: %x (set: %x)\n", bits, GameInfo.PauseFlags | bits);
  GameInfo.PauseFlags |= bits;
  return GameInfo.PauseFlags;
}

void UnPauseGame(uint32_t bits) {
  GameInfo.PauseFlags &= ~bits;
  DebugPrint("UnPauseGame: %x (reset: %x)\n", bits, GameInfo.PauseFlags);
  AfterPauseCleared();
}

uint32_t GetPauseFlags() { return GameInfo.PauseFlags; }

namespace {

// The order matters to StartWaitDismissal, which takes the first released key in this list.
constexpr int kDismissKeys[] = {plat::kScanSpace, plat::kScanF1, plat::kScanEscape, plat::kScanEnter};

// Space, F1, Esc or Enter, the left button or the dismiss action released.
bool DismissRequested() {
  for (int key : kDismissKeys)
    if (KeyReleased(key)) return true;
  return MouseButtonReleased(1) || ActionReleased(kActionDismiss);
}

}  // namespace

// Does not test kPauseStartWait itself, so callers check the bit first.
bool StartWaitDismissal() {
  if (!DismissRequested()) return false;
  // The input that dismissed the wait is taken, so nothing else acts on it.
  int key = 0;
  for (int k : kDismissKeys)
    if (!key && KeyReleased(k)) key = k;
  if (key) KeyAck(key);
  else if (MouseButtonReleased(1)) MouseState.leftChanged = 0;
  else KeysAckAll();
  // The bit has to be cleared before AfterPauseCleared, which acts only when no pause bits are
  // left.
  GameInfo.PauseFlags &= ~kPauseStartWait;
  AfterPauseCleared();
  SendGamePause(0, 0);
  return true;
}

void IntroMovieFrame() {
  if (ModeSwitchTest()) return;
  if (GameInfo.ModeFirstFrame) {
    MovieModeStartFrame();
    MovieSequenceStart();
    GameInfo.ModeFirstFrame = 0;
    gMovieStartTick = plat::TickCount();
  }
  PumpCurrentMovie();
  MovieSkipTest();
}

// Unlike the intro, the entry work comes before the switch test, so a request already open on the
// first frame finds the movie started and ModeSwitchTest then stops it.
void MovieFrame() {
  if (GameInfo.ModeFirstFrame) {
    MovieModeStartFrame();
    char file[160];
    MovieFileName(file, sizeof file, GameInfo.MovieName);
    PlayMovie(file);
    KeysAckAll();
    gMovieStartTick = plat::TickCount();
    GameInfo.ModeFirstFrame = 0;
  }
  if (ModeSwitchTest()) return;
  PumpCurrentMovie();
  MovieSkipTest();
}

void QuitFrame() {
  // The first-frame flag makes sure the close message is posted once, although this frame may run
  // again before the program ends.
  if (GameInfo.ModeFirstFrame) {
    plat::PostAppMessage(WM_CLOSE);
    GameInfo.ModeFirstFrame = 0;
  }
}

void MenuModeEnter() {
  ClearScreen();
  ChangeToDataDir("bitmaps");
  LoadPaletteFile("01_000_00_screen.bmp", CurrentPalette);
  ClearScreen();
  SetGamePalette(CurrentPalette);
  FlipEnabled = 1;
  for (int slot = 0; slot < kFontSlotCount; ++slot) LoadFont(slot);
  LoadPointers();
  GameInfo.ModeFirstFrame = 0;
  PointerScreenRedrawOff = 1;
  ShowPointer(1);
  // A launch from a lobby overrides NextMenuState: the host goes to state 10 and a joining player
  // to 11.
  if (gpComm->lobbyLaunch) {
    if (gpComm->isHost) {
      GameInfo.MenuState = 10;
      GameInfo.NetworkMode = 1;
    } else {
      GameInfo.MenuState = 11;
      GameInfo.NetworkMode = 2;
    }
  } else {
    // The first group is used once: 17 becomes the current state and NextMenuState falls back to
    // 1, so the next entry opens state 1. State 21 is left in NextMenuState and comes up again
    // until something changes it.
    switch (GameInfo.NextMenuState) {
      case 15:
      case 17:
      case 19:
      case 26:
        GameInfo.MenuState = GameInfo.NextMenuState;
        GameInfo.NextMenuState = 1;
        break;
      case 21:
        GameInfo.MenuState = 21;
        break;
      default:
        GameInfo.MenuState = 1;
        break;
    }
  }
  // Makes MenuModeFrame build the screen later in this same frame.
  GameInfo.ScreenRebuild = 1;
  PlayMusic("title.wav", 1);
}

void MenuScreenBuild() {
  DestroyCurrentScreen();
  if (!CreateScreenForMenuState(GameInfo.MenuState)) OpenMpScreen();
  GameInfo.ScreenRebuild = 0;
}

void MenuModeFrame() {
  if (ModeSwitchTest()) return;
  if (GameInfo.ModeFirstFrame) MenuModeEnter();
  if (GameInfo.MenuTransition) {
    GameInfo.MenuTransition = 0;
    GameInfo.MenuState = GameInfo.NextMenuState;
    MenuScreenBuild();
  } else if (GameInfo.ScreenRebuild) {
    MenuScreenBuild();
  }
  // A pause stops the screen's updates but not its drawing below, so the picture and pointer stay
  // alive.
  if (GameInfo.PauseFlags == 0 && CurrentScreen) {
    SetDrawSurface(PrimarySurface);
    CurrentScreen->Update();
  }
  if (GameInfo.PauseFlags & kPauseStartWait) StartWaitDismissal();
  SetDrawSurface(BackBuffer);
  if (CurrentScreen) CurrentScreen->Draw(&CurrentScreen->rect);
  DrawPointer();
  FlipScreen();
}

void GameModeFrame(int activated) {
  if (GameInfo.ModeChangeRequested) {
    FreeLevel();
    return;
  }
  if (GameInfo.ModeFirstFrame) {
    if (GameInfo.NetworkMode != 0) {
      // Cleared before the load, so a network game calls LoadLevel from here once per mode entry.
      GameInfo.ModeFirstFrame = 0;
      LoadLevel(activated);
      return;
    }
    if (GameInfo.PauseFlags & kPauseStartWait) {
      if (DismissRequested()) {
        // While the wait lasts, LoadLevel is called every frame with the activation value; the
        // dismissing frame passes -1 instead. ModeFirstFrame may be cleared only after
        // StartWaitDismissal, because AfterPauseCleared needs it set to choose the menu state.
        LoadLevel(-1);
        StartWaitDismissal();
        StopBriefingVoice();
        GameInfo.ModeFirstFrame = 0;
      } else {
        LoadLevel(activated);
      }
    } else {
      LoadLevel(activated);
    }
    // The mission's frames do not begin while any pause bit is left; later frames come back
    // through this block as long as ModeFirstFrame is set.
    if (GameInfo.PauseFlags != 0) return;
  }
  int state = GameInfo.MenuState;
  switch (state) {
    case 12:
      OpenMpScreen();
      break;
    case 13:
      if (GameInfo.ScreenRebuild) OpenMpResultScreen();
      OverlayFrame();
      break;
    case 30:
      PictureFrame();
      break;
    case 44:
      // An open screen comes first; without one the game runs, or the waiting frame is shown while
      // a pause bit is set.
      if (CurrentScreen) OverlayFrame();
      else if (GameInfo.PauseFlags == 0) GameRunFrame();
      else MapWaitFrame();
      break;
    case 45:
      WaitFrame();
      break;
    default:
      if (state >= 31 && state <= 41) {
        // The overlay frame clears ScreenRebuild: it takes the frozen game
        // image behind the new screen.
        if (GameInfo.ScreenRebuild) {
          OverlayFreezeGame();
          CreateScreenForMenuState(state);
        }
        OverlayFrame();
      }
      break;
  }
  if (GameInfo.PauseFlags & kPauseStartWait) {
    if (StartWaitDismissal()) StopBriefingVoice();
  }
}

// Surfaces are restored before anything is drawn on them. The order then follows the layers: the
// game, the open screen over it, and the centred picture on top.
void RedrawAfterRestore() {
  MapRedrawAll = 1;
  RestoreLostSurfaces();
  if (GameInfo.GameMode == kModeGame) RefreshScreen();
  if (CurrentScreen) {
    SetDrawSurface(PrimarySurface);
    CurrentScreen->Draw(&CurrentScreen->rect);
  }
  if (GameInfo.CentredPicture) {
    SetDrawSurface(PrimarySurface);
    DrawPictureCentred(GameInfo.CentredPicture);
  }
}

void RunModeFrame(int activated) {
  switch (GameInfo.GameMode) {
    case kModeIntro: IntroMovieFrame(); break;
    case kModeMenus: MenuModeFrame(); break;
    case kModeGame: GameModeFrame(activated); break;
    case kModeMovie: MovieFrame(); break;
    case kModeQuit: QuitFrame(); break;
    default: break;
  }
}

// Pointers in the record are only zeroed, not freed, so their owners must have released them
// beforehand.
void GameProcReset() {
  std::memset(static_cast<void*>(&GameInfo), 0, sizeof GameInfo);
  gMovieStartTick = 0;
}
