// Typing and clicking reach the running game through a real X display, and
// the X pointer follows the game's own moves of its pointer: starts its own
// Xvfb, runs the main loop on SDL's X11 driver and presses keys and buttons
// through the XTEST extension. Skipped when Xvfb or the X
// client libraries are not installed.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/lobby.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/winmain.h"
#include "testkit/harness.h"
#include "ui/uiscreen_vorn.h"

extern char** environ;

namespace {

// The few Xlib and XTEST entry points used, looked up at run time so the
// build needs no X development files.
struct XApi {
  void* x11 = nullptr;
  void* xtst = nullptr;
  void* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(void*) = nullptr;
  unsigned char (*KeysymToKeycode)(void*, unsigned long) = nullptr;
  int (*Flush)(void*) = nullptr;
  int (*FakeKey)(void*, unsigned, int, unsigned long) = nullptr;
  int (*FakeButton)(void*, unsigned, int, unsigned long) = nullptr;
  int (*FakeMotion)(void*, int, int, int, unsigned long) = nullptr;
  int (*FakeRelativeMotion)(void*, int, int, unsigned long) = nullptr;
  unsigned long (*DefaultRootWindow)(void*) = nullptr;
  int (*QueryPointer)(void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*,
                      unsigned*) = nullptr;

  bool Load() {
    x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || !xtst) return false;
    OpenDisplay = reinterpret_cast<decltype(OpenDisplay)>(dlsym(x11, "XOpenDisplay"));
    CloseDisplay = reinterpret_cast<decltype(CloseDisplay)>(dlsym(x11, "XCloseDisplay"));
    KeysymToKeycode = reinterpret_cast<decltype(KeysymToKeycode)>(dlsym(x11, "XKeysymToKeycode"));
    Flush = reinterpret_cast<decltype(Flush)>(dlsym(x11, "XFlush"));
    FakeKey = reinterpret_cast<decltype(FakeKey)>(dlsym(xtst, "XTestFakeKeyEvent"));
    FakeButton = reinterpret_cast<decltype(FakeButton)>(dlsym(xtst, "XTestFakeButtonEvent"));
    FakeMotion = reinterpret_cast<decltype(FakeMotion)>(dlsym(xtst, "XTestFakeMotionEvent"));
    FakeRelativeMotion = reinterpret_cast<decltype(FakeRelativeMotion)>(dlsym(xtst, "XTestFakeRelativeMotionEvent"));
    DefaultRootWindow = reinterpret_cast<decltype(DefaultRootWindow)>(dlsym(x11, "XDefaultRootWindow"));
    QueryPointer = reinterpret_cast<decltype(QueryPointer)>(dlsym(x11, "XQueryPointer"));
    return OpenDisplay && CloseDisplay && KeysymToKeycode && Flush && FakeKey && FakeButton && FakeMotion &&
           FakeRelativeMotion && DefaultRootWindow && QueryPointer;
  }
  // The libraries stay loaded: SDL's X11 driver shares libX11 with us.
};

std::string FindXvfb() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Starts Xvfb on a free display; it writes the display number to a pipe
// once it accepts clients.
struct Xvfb {
  pid_t pid = -1;
  std::string display;

  bool Start(const std::string& exe) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The read end may well be descriptor 3 itself: close it first.
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {exe, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid = -1;
      return false;
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display = ":" + number;
    return true;
  }
  ~Xvfb() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      int status;
      waitpid(pid, &status, 0);
    }
  }
};

std::vector<int> gTyped;
void RecordTyped(int c, int, int) { gTyped.push_back(c); }

TEST(XvfbInput, TypingAndClickingReachTheGame) {
  std::string exe = FindXvfb();
  if (exe.empty()) GTEST_SKIP() << "Xvfb is not installed";
  XApi x;
  if (!x.Load()) GTEST_SKIP() << "the X client libraries are not installed";
  Xvfb server;
  if (!server.Start(exe)) GTEST_SKIP() << "Xvfb did not start";
  void* dpy = x.OpenDisplay(server.display.c_str());
  ASSERT_NE(dpy, nullptr);

  std::string oldDriver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
  const char* oldDisplay = std::getenv("DISPLAY");
  std::string savedDisplay = oldDisplay ? oldDisplay : "";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("DISPLAY", server.display.c_str(), 1);
  // Software drawing all the way: no GL driver is loaded to show the
  // window (its JIT-compiled code also hides its allocations from the leak
  // checker).
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);

  testkit::ResetGame();
  plat::Init(plat::Backend::Sdl);
  std::string root = testkit::MakeTempDir("xvfb");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root).c_str()), 0);
  std::string runtime = testkit::MakeTempDir("run");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  plat::SetCurrentDir(root);

  auto key = [&](unsigned long sym, bool down) {
    x.FakeKey(dpy, x.KeysymToKeycode(dpy, sym), down ? 1 : 0, 0);
  };
  const std::vector<std::pair<unsigned long, bool>> typing = {
      {0xffe1, true}, {'h', true}, {'h', false}, {0xffe1, false}, {'i', true}, {'i', false},
      {0xff0d, true}, {0xff0d, false},  // Shift_L, h, i, Return
  };
  size_t typedStep = 0;
  enum Stage {
    Settle, Focus, Type, WaitTyped, Press, WaitPress, Release, WaitRelease, Move, WaitMove, MoveTo, WaitMoveTo, Tap,
    WaitTap, Warp, WaitWarp, Done
  };
  Stage stage = Settle;
  int menuPasses = 0;
  bool sawHeldKey = false, sawPress = false, sawRelease = false, moved = false, placed = false, tapped = false;
  bool followed = false;
  int placedX = -1, placedY = -1, systemX = -1, systemY = -1, wantX = -1, wantY = -1;
  std::vector<int> typed;
  int pointerBefore = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto stageStart = std::chrono::steady_clock::now();
  int passesInStage = 0;
  auto next = [&](Stage s) {
    stage = s;
    passesInStage = 0;
    stageStart = std::chrono::steady_clock::now();
  };
  auto stageAge = [&] { return std::chrono::steady_clock::now() - stageStart; };

  SetIdlePassHook([&] {
    if (std::chrono::steady_clock::now() > deadline) {
      plat::PostAppMessage(WM_CLOSE);
      return;
    }
    if (KeyDown(0x23)) sawHeldKey = true;  // h
    switch (stage) {
      case Settle:
        if (GameInfo.GameMode == kModeMenus && ++menuPasses > 5) next(Focus);
        break;
      case Focus: {
        // No window manager gives the focus: take it, and put the X pointer
        // over the window so clicks land there.
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(plat::WindowHandle(), &wx, &wy);
        x.FakeMotion(dpy, -1, wx + 100, wy + 100, 0);
        x.Flush(dpy);
        SDL_SetWindowInputFocus(plat::WindowHandle());
        if (SDL_GetWindowFlags(plat::WindowHandle()) & SDL_WINDOW_INPUT_FOCUS) next(Type);
        break;
      }
      case Type:
        gTyped.clear();
        CharHandler = RecordTyped;
        next(WaitTyped);
        break;
      case WaitTyped:
        // One key change at a time, a few passes apart, so that the Shift
        // key is seen held while h goes down.
        ++passesInStage;
        if (typedStep < typing.size() && stageAge() > std::chrono::milliseconds(40) && passesInStage > 3) {
          key(typing[typedStep].first, typing[typedStep].second);
          x.Flush(dpy);
          ++typedStep;
          next(WaitTyped);
        }
        if (typedStep == typing.size() && gTyped.size() >= 3) {
          typed = gTyped;
          CharHandler = nullptr;
          next(Press);
        }
        break;
      case Press:
        x.FakeButton(dpy, 1, 1, 0);
        x.Flush(dpy);
        next(WaitPress);
        break;
      case WaitPress:
        if (MouseButtonPressed(1)) {
          sawPress = true;
          next(Release);
        }
        break;
      case Release:
        x.FakeButton(dpy, 1, 0, 0);
        x.Flush(dpy);
        next(WaitRelease);
        break;
      case WaitRelease:
        if (MouseButtonReleased(1)) {
          sawRelease = true;
          pointerBefore = MouseState.pointerX;
          next(Move);
        }
        break;
      case Move:
        x.FakeRelativeMotion(dpy, -40, 0, 0);
        x.Flush(dpy);
        next(WaitMove);
        break;
      case WaitMove:
        if (MouseState.pointerX != pointerBefore) moved = true;
        if (moved || stageAge() > std::chrono::seconds(2)) next(MoveTo);
        break;
      case MoveTo: {
        // The X pointer put at a place of the window, as a tablet or a
        // remote desktop does: the game's pointer goes to that place.
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(plat::WindowHandle(), &wx, &wy);
        x.FakeMotion(dpy, -1, wx + 300, wy + 200, 0);
        x.Flush(dpy);
        next(WaitMoveTo);
        break;
      }
      case WaitMoveTo:
        placedX = MouseState.pointerX;
        placedY = MouseState.pointerY;
        placed = placedX == 300 && placedY == 200;
        if (placed || stageAge() > std::chrono::seconds(2)) next(Tap);
        break;
      case Tap:
        // Pressed and let go with no pass between.
        gTyped.clear();
        CharHandler = RecordTyped;
        key('j', true);
        key('j', false);
        x.Flush(dpy);
        next(WaitTap);
        break;
      case WaitTap:
        tapped = gTyped == std::vector<int>{'j'};
        if (tapped || stageAge() > std::chrono::seconds(2)) {
          CharHandler = nullptr;
          next(Warp);
        }
        break;
      case Warp: {
        // The game moves its own pointer (a level's start centres it): the
        // X pointer, still where the last motion left it, follows.
        InputReset();
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(plat::WindowHandle(), &wx, &wy);
        wantX = wx + MouseState.pointerX;
        wantY = wy + MouseState.pointerY;
        next(WaitWarp);
        break;
      }
      case WaitWarp: {
        unsigned long root = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned mask = 0;
        x.QueryPointer(dpy, x.DefaultRootWindow(dpy), &root, &child, &systemX, &systemY, &wx, &wy, &mask);
        followed = systemX == wantX && systemY == wantY;
        if (followed || stageAge() > std::chrono::seconds(2)) {
          next(Done);
          plat::PostAppMessage(WM_CLOSE);
        }
        break;
      }
      case Done:
        break;
    }
  });
  // The idle passes stop while the window is inactive: a watchdog ends the
  // run whatever happens.
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    while (!finished.load() && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!finished.load()) plat::PostAppMessage(WM_CLOSE);
  });
  int code = WinMain("-nointro");
  finished.store(true);
  watchdog.join();
  SetIdlePassHook(nullptr);
  CharHandler = nullptr;
  plat::Shutdown();
  x.CloseDisplay(dpy);

  setenv("SDL_VIDEODRIVER", oldDriver.c_str(), 1);
  if (oldDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
  else unsetenv("DISPLAY");
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("SDL_RENDER_DRIVER");
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  std::filesystem::remove_all(root);
  std::filesystem::remove_all(runtime);
  testkit::ResetGame();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(stage, Done) << "stopped at stage " << stage;
  EXPECT_TRUE(sawHeldKey);
  EXPECT_TRUE(sawPress);
  EXPECT_TRUE(sawRelease);
  EXPECT_EQ(typed, (std::vector<int>{'H', 'i', 13}));
  EXPECT_TRUE(moved) << "relative motion moved the pointer";
  EXPECT_TRUE(placed) << "the pointer at " << placedX << "," << placedY;
  EXPECT_TRUE(tapped) << "a tap between two passes";
  EXPECT_TRUE(followed) << "the X pointer at " << systemX << "," << systemY << ", the game's at " << wantX << ","
                        << wantY;
}

// The processes that the threads of a process started.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child; in >> child;) out.push_back(child);
  }
  return out;
}

// Its children that run its own program without a new one: the message
// box SDL shows from a copy of the process (the desktop bus it may start
// runs a program of its own).
std::vector<pid_t> CopiesOf(pid_t pid) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  std::vector<pid_t> out;
  for (pid_t child : ChildrenOf(pid))
    if (!ec && std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) == exe) out.push_back(child);
  return out;
}

// A player the lobby sends to a game that is not there is told so in a
// message box; while it is up, one SIGTERM still ends the game, and the
// box goes with it.
TEST(XvfbInput, ASignalEndsTheGameUnderTheJoinRefusedBox) {
  std::string exe = FindXvfb();
  if (exe.empty()) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb server;
  if (!server.Start(exe)) GTEST_SKIP() << "Xvfb did not start";
  const std::string root = testkit::MakeTempDir("xvfbbox"), runtime = testkit::MakeTempDir("xvfbboxrun");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root + " >/dev/null").c_str()), 0);
  // Nobody hosts on this port.
  const std::string port = std::to_string(45000 + getpid() % 2000 * 4);
  std::fflush(nullptr);
  const pid_t game = fork();
  if (game == 0) {
    if (chdir(root.c_str()) != 0) _exit(126);
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv(plat::kLobbyVariable, ("host=0;player=Bravo;session=Nowhere;port=" + port).c_str(), 1);
    if (!freopen((runtime + "/stderr").c_str(), "w", stderr)) _exit(126);
    execl(SKYVANE_EXE, "skyvane", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(game, 0);
  auto ended = [&](int* status) { return waitpid(game, status, WNOHANG) == game; };
  int status = 0;
  bool gone = false;
  // The box is up once the game has started its copy.
  std::vector<pid_t> box;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       box.empty() && !gone && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gone = ended(&status);
    if (!gone) box = CopiesOf(game);
  }
  ASSERT_FALSE(gone) << "the game ended before its box showed";
  ASSERT_FALSE(box.empty()) << "no box";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(game, SIGTERM);
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !gone && std::chrono::steady_clock::now() < until;)
    if (!(gone = ended(&status))) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!gone) {
    for (pid_t child : ChildrenOf(game)) kill(child, SIGKILL);
    kill(game, SIGKILL);
    waitpid(game, &status, 0);
  }
  for (pid_t child : box) kill(child, SIGKILL);  // gone already, when all went well
  std::ifstream said(runtime + "/stderr");
  const std::string stderrText((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(root);
  std::filesystem::remove_all(runtime);
  EXPECT_TRUE(gone) << "the game outlived the signal by 10 s";
  EXPECT_TRUE(gone && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended as on any screen: " << status << "\n"
                                                                     << stderrText;
}

}  // namespace
