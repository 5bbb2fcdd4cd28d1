#include "shell/winmain.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "missions/scenario.h"
#include "net/comm.h"
#include "net/scorebox.h"
#include "net/lobby.h"
#include "net/netglobal.h"
#include "platform/msgbox.h"
#include "platform/platform.h"
#include "platform/present.h"
#include "platform/system.h"
#include "platform/vkeys.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shell/ExtnText.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/music.h"
#include "shell/smacker.h"
#include "shell/sprite.h"
#include "shell/text.h"
#include "shell/timer.h"
#include "ui/UIText.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/projectile.h"
#include "ui/uiscreen_vorn.h"
#include "ui/dashboard.h"
#include "ui/mpscreens.h"
#include "ui/pointer.h"
#include "units/VehParse.h"
#include "units/creature.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "units/selection.h"
#include "world/objdefs.h"
#include "world/pathmover.h"
#include "world/position.h"
#include "world/map.h"
#include "world/mapview.h"

int AppActive = 0;
int ActivatedThisPass = 0;
int NoIntro = 0;
char InitialMapName[64];
char MpConfigFileName[168];
int FastMachine = 0;
int LowSpecMachine = 0;

namespace {

bool gHookInstalled = false;
bool gWindowAlive = false;
std::function<void()> gIdleHook;

// Copies the option's value: the characters after the option up to the
// first blank or control character, cut to fit the field.
void ReadOptionValue(const char* commandLine, const char* option, char* out, size_t size) {
  out[0] = '\0';
  const char* at = std::strstr(commandLine, option);
  if (!at) return;
  const char* p = at + std::strlen(option);
  size_t n = 0;
  while (p[n] && static_cast<unsigned char>(p[n]) > 32 && n + 1 < size) {
    out[n] = p[n];
    ++n;
  }
  out[n] = '\0';
}

void SetDisplaySize(int width, int height) {
  ScreenWidth = width;
  ScreenHeight = height;
  FullScreenRect = Rect{0, 0, width, height};
  ScreenRectNoScrollbar = Rect{0, 0, width - 16, height};
}

void DestroyMainWindow() {
  if (!gWindowAlive) return;
  gWindowAlive = false;
  MainWndProc(WM_DESTROY, 0, 0);
  plat::DestroyGameWindow();
}

// The host left: the earliest joiner still here hosts now, as the provider
// chooses it on every machine.
void MoveHost() {
  for (const CommPlayer& p : gpComm->players)
    if (p.inUse && p.dpId > 0) {
      gpComm->hostId = p.dpId;
      return;
    }
}

void OnPlayerLeft(int32_t dpId) {
  if (dpId == 0 || dpId == -1) return;
  int slot = -1;
  for (int i = 0; i < 4; ++i)
    if (gpComm->players[i].dpId == dpId) slot = i;
  if (slot < 0) return;
  const bool hostLeft = dpId == gpComm->hostId;
  GameInfo.PauseFlags &= ~(0x20810u << slot);
  char name[64];
  std::memcpy(name, gpComm->players[slot].name, sizeof name);
  name[63] = '\0';
  if (GameInfo.GameMode == kModeMenus || (GameInfo.GameMode == kModeGame && GameInfo.MenuState == 45)) {
    gpComm->players[slot].name[0] = '\0';
    int removed = RemovePlayer(dpId);
    DestroyFlow(dpId);
    if (hostLeft) MoveHost();
    if (removed && gpComm->isHost) SendPlayerMsg(0);
    if (CurrentScreen) {
      CurrentScreen->Update();
      CurrentScreen->Draw(&CurrentScreen->rect);
    }
    char line[512];
    FormatExtnText(line, sizeof line, GetExtnText(30), name);
    ChatBoxAddLine(line, 4, 1);
    if (gpComm->numPlayers < 4 && gpComm->isHost && !ReopenSession())
      DebugPrint("Set Session Failed to reopen Session\n");
    return;
  }
  // The result screen shows a game that is over: its result and its log
  // stay as they are. The player keeps his slot there (the screen names
  // players by slot) until the room that follows lets the gone ones go.
  if (GameInfo.GameMode == kModeGame && GameInfo.MenuState == 13) {
    DropPlayer(dpId);
    DestroyFlow(dpId);
    if (hostLeft) MoveHost();
    return;
  }
  if (hostLeft) {
    DropPlayer(dpId);
    DestroyFlow(dpId);
    MoveHost();
    EndMissionScreen(3, -1);
    return;
  }
  DropPlayer(dpId);
  DestroyFlow(dpId);
  if (gpComm->isHost) UndeployArmyUnits(slot);
  char line[512];
  FormatExtnText(line, sizeof line, GetExtnText(31), name);
  DashMessage(line, HudNoticeColour());
}

void OnBecameHost() {
  gpComm->isHost = 1;
  GameInfo.NetworkMode = 1;
  if (GameInfo.GameMode == kModeMenus) {
    GameInfo.MenuState = 15;
    GameInfo.ScreenRebuild = 1;
  }
  if (gpComm->numPlayers < 4 && !ReopenSession()) DebugPrint("Set Session Failed to reopen Session\n");
  int slot = gpComm->localSlot;
  const char* name = (slot >= 0 && slot < 4) ? gpComm->players[slot].name : "";
  char line[512];
  FormatExtnText(line, sizeof line, GetExtnText(32), name);
  if (GameInfo.GameMode == kModeGame) DashMessage(line, HudNoticeColour());
  else ChatBoxAddLine(line, 4, 1);
  SendChat(line, 0);
}

void OnNetworkGameStart() {
  GameInfo.FrameCarryMs = 0;
  SetConcealment(GetMpFlags() & 0x2);
  PlaySound("AllRight.wav", 0, 0, 0, 0, 0, 3, 0, 0);
  DashCreate();
  ResetNetStats();
  LobbyNotifyStart();
}

}  // namespace

void ParseCommandLine(const char* commandLine) {
  NoIntro = std::strstr(commandLine, "-nointro") != nullptr;
  bool small = std::strstr(commandLine, "-640") != nullptr;
  SetDisplaySize(small ? 640 : 800, small ? 480 : 600);
  ReadOptionValue(commandLine, "-map:", InitialMapName, sizeof InitialMapName);
  ReadOptionValue(commandLine, "-mpconfig:", MpConfigFileName, sizeof MpConfigFileName);
}

void SetKeyboardLock(int release) { gHookInstalled = release == 0; }

void KeyboardHookProc(plat::AppMsg* msg) {
  if (!gHookInstalled) return;
  if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
      (msg->wParam == VK_LWIN || msg->wParam == VK_RWIN || msg->wParam == VK_APPS)) {
    *msg = plat::AppMsg{};
  }
  if (msg->message == WM_SYSKEYDOWN || msg->message == WM_ACTIVATEAPP) {
    if (!AppActive) plat::ExitProcess(0);
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4) {
      SetKeyboardLock(1);
      plat::ExitProcess(244);
    }
    if (msg->message == WM_SYSKEYDOWN) *msg = plat::AppMsg{};
  }
}

void SetupWindowRect() { ScreenRect = Rect{0, 0, ScreenWidth, ScreenHeight}; }

void UpdateFrameStep() {
  uint32_t now = ReadTimerMs();
  uint32_t delta = now - GameInfo.LastFrameTimeMs;
  GameInfo.LastFrameTimeMs = now;
  if (delta > 2000) {
    GameInfo.FrameCarryMs = 0;
    GameInfo.FrameStepMs = 66;
  } else if (delta > 66) {
    GameInfo.FrameStepMs = 66;
    if (GameInfo.NetworkMode != 0) GameInfo.FrameCarryMs += delta - 66;
  } else if (GameInfo.FrameCarryMs == 0) {
    GameInfo.FrameStepMs = delta;
  } else if (delta + GameInfo.FrameCarryMs <= 66) {
    GameInfo.FrameStepMs = delta + GameInfo.FrameCarryMs;
    GameInfo.FrameCarryMs = 0;
  } else {
    GameInfo.FrameStepMs = 66;
    GameInfo.FrameCarryMs = delta + GameInfo.FrameCarryMs - 66;
  }
}

void NetworkSendUpdate() {
  if (gpComm->connected && GameInfo.PauseFlags == 0) ArmyMessageFlush(0);
  if (gpComm->connected) {
    ProcessLatencyQueue();
    ProcessResendQueue();
    if (ListSize(Net().freelist) < 10) NetFatalExit();
  }
}

void ReleaseAllSubsystems() {
  // The open screen holds sprites and surfaces: it goes before them.
  DestroyCurrentScreen();
  SelectionFree();
  FreeExplosionAnims();
  FreeMissileAnim();
  CreatureFreeAnims();
  VehicleTypesFree();
  FreeTrooperAnimations();
  FreeGoodieAnims();
  FreeAnimFrames();
  // A level left loaded at quit still holds the object registries and the
  // tables behind them.
  FreeObjectRegistries();
  FreeObjectDefs();
  PathMoversReset();
  FreeScoreBox();  // a network level's, left loaded at quit
  PointerReset();  // the menus' pointer keeps a display surface of its own
  FreeAllSprites();
  FreeFonts();
  StopMovie();
  FreeExtnText();
  UITextFree();
  ShutdownAudio();
  FreeMissionLists();
  ShutdownDirectDraw();
  ShutdownDirectInput();
  plat::ReleaseInstanceLock();
}

intptr_t MainWndProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_DESTROY:
      ReleaseAllSubsystems();
      plat::PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      DestroyMainWindow();
      return 0;
    case WM_MOVE:
    case WM_SIZE:
      ScreenRect = Rect{0, 0, ScreenWidth, ScreenHeight};
      return 0;
    case WM_ACTIVATE:
      ActivatedThisPass = 1;
      if ((wParam & 0xFFFF) == WA_INACTIVE && DirectDrawExists()) FlipToGDISurface();
      return 0;
    case WM_ACTIVATEAPP:
      AppActive = static_cast<int>(wParam);
      if (AppActive) RedrawAfterRestore();
      return 0;
    case WM_SETCURSOR:
      return 1;
    case WM_CHAR:
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 1;
      if ((wParam & 0xFFF0) == SC_MONITORPOWER && DirectDrawExists()) FlipToGDISurface();
      return 0;
    case kMovieFinishedMessage:
    case kMovieFailedMessage:
      if (GameInfo.GameMode == kModeIntro) {
        MovieSequenceFinish();
      } else {
        StopMovie();
        RequestMode(GameInfo.ModeAfterMovie);
      }
      return 0;
    case 0x464:
      ProcessIncomingMsgs();
      return 1;
    case 0x46B:
      NetFatalExit();
      return 1;
    case 0x46C:
      OnPlayerLeft(static_cast<int32_t>(wParam));
      return 1;
    case 0x46D:
      OnBecameHost();
      return 1;
    case 0x46E:
      OnNetworkGameStart();
      return 1;
    case kMusicEndedMessage:
      StopMusic(1);
      return 0;
    default:
      (void)lParam;
      return 0;
  }
}

int DispatchMsg(const plat::AppMsg& msg) {
  if (msg.message == WM_QUIT) return 0;
  plat::AppMsg m = msg;
  // The hook watches retrieved (posted) messages only; activation and the
  // window's own notifications are delivered straight to the procedure.
  if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN)
    KeyboardHookProc(&m);
  if (m.message != WM_NULL) MainWndProc(m.message, m.wParam, m.lParam);
  return 1;
}

void SetIdlePassHook(std::function<void()> hook) { gIdleHook = std::move(hook); }

void ApplyProcessorProbe(const plat::CpuProbe& cpu) {
  bool slow = (cpu.family & 0xFFFF) < 5 || (cpu.mhz != 0 && cpu.mhz <= 133);
  LowSpecMachine = cpu.available && slow ? 1 : 0;
  FastMachine = cpu.available && !slow ? 1 : 0;
}

namespace {
// About 60 passes a second: a frame step of the game, a movie frame and the
// screens' animations all fit in it.
constexpr uint32_t kPassPeriodMs = 16;
// A screen that waits for the player and showed nothing new is looked at
// less often: input ends the wait at once, and a pointer frame or a
// blinking lamp (200 ms and more) still shows on time.
constexpr uint32_t kIdlePassPeriodMs = 50;

// Whether a pass may wait the longer period: nothing was shown, and no
// mission runs, no movie plays and no network session needs its messages.
bool WaitsForThePlayer(bool showedNothing) {
  if (!showedNothing || gpComm->connected || GameInfo.ModeChangeRequested) return false;
  if (GameInfo.GameMode == kModeMenus) return true;
  return GameInfo.GameMode == kModeGame &&
         (CurrentScreen || GameInfo.PauseFlags != 0 || GameInfo.MenuState != 44 || GameInfo.ModeFirstFrame);
}
}  // namespace

int WinMain(const char* commandLine) {
  FastMachine = 0;
  ParseCommandLine(commandLine);
  SetKeyboardLock(0);
  InitBasePath();
  // An over-long root has shown its fatal box; nothing else may follow it.
  if (!BasePath[0]) return 0;

  ApplyProcessorProbe(plat::ProbeCpu());

  if (!plat::AcquireInstanceLock("BrenmarkMutex")) return 0;
  if (!plat::CreateGameWindow("Brenmark - Skyvane", ScreenWidth, ScreenHeight)) {
    plat::ReleaseInstanceLock();
    return 0;
  }
  gWindowAlive = true;
  // Once the devices start, a failure releases whatever did start.
  auto failStartUp = [] {
    ReleaseAllSubsystems();
    gWindowAlive = false;
    plat::DestroyGameWindow();
    return 0;
  };

  InitTimer();
  if (!ExtnTextLoad()) {
    plat::DestroyGameWindow();
    plat::ReleaseInstanceLock();
    return 0;
  }
  if (!InitDirectInput()) return failStartUp();
  SetupWindowRect();
  if (int32_t code = InitDirectDraw(); code != 0) {
    DDErrorBox(code, "InitDirectDraw");
    return failStartUp();
  }
  if (!UITextLoad()) return failStartUp();
  InitTrigTables();
  ResetAnimFrames();
  InitAudio();
  ResetMovieState();
  GameInit();
  if (!gpComm->lobbyStartChecked) IsLobbyStart();
  if (gpComm->lobbyLaunch || NoIntro) {
    RequestMode(kModeMenus);
  } else {
    RequestMode(kModeIntro);
    SetMovieState(0);
  }

  int exitCode = 0;
  bool crashed = false;
  for (;;) {
    plat::PumpEvents();
    plat::AppMsg msg;
    if (plat::PeekAppMessage(&msg)) {
      if (!DispatchMsg(msg)) {
        exitCode = static_cast<int>(msg.wParam);
        break;
      }
      continue;
    }
    if (!AppActive) {
      // Nothing runs while inactive; yield instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    const uint32_t passStart = plat::TickCount();
    const uint64_t shownBefore = plat::GetPresentStats().presents;
    try {
      RestoreLostSurfaces();
      UpdateFrameStep();
      InputPoll();
      if (gpComm->connected && GameInfo.PauseFlags == 0) ProcessIncomingMsgs();
      CheckPlayerTimeouts();
      RunModeFrame(ActivatedThisPass);
      NetworkSendUpdate();
      ActivatedThisPass = 0;
      plat::Present();
      if (gIdleHook) gIdleHook();
    } catch (...) {
      DebugPrint("We crashed\n");
      crashed = true;
      break;
    }
    // Every wait of every mode (a menu, the loading prompt, a pause) sleeps
    // until input comes or the next frame step is due, instead of spinning.
    const uint32_t spent = plat::TickCount() - passStart;
    const uint32_t period =
        WaitsForThePlayer(plat::GetPresentStats().presents == shownBefore) ? kIdlePassPeriodMs : kPassPeriodMs;
    if (spent < period) plat::WaitForInput(period - spent);
  }

  if (crashed) {
    // Release the devices too, and say the run failed.
    DestroyMainWindow();
    exitCode = 1;
  }
  CloseDataFiles();
  SetKeyboardLock(1);
  MemRegistryShutdown();
  return exitCode;
}

namespace {

// The run's state outlives WinMain for its caller to read; the process lets
// it go before the platform layer does: the session before the provider
// connection it runs on, then the lobby record, the input log, the music,
// the data files, the display tables and the game record.
void ReleaseRunState() {
  CommReset();
  MpScreensReset();
  LobbyReset();
  InputStateReset();
  MusicReset();
  FileioReset();
  DirectDrawReset();
  GameProcReset();
}

}  // namespace

int SkyvaneMain(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  plat::Init(plat::Backend::Sdl);
  int code = WinMain(line.c_str());
  ReleaseRunState();
  plat::Shutdown();
  return code;
}
