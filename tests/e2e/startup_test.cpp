#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "shell/gameproc.h"
#include "shell/winmain.h"
#include "testkit/harness.h"
#include "tests/e2e/harness.h"
#include "ui/uiscreen_vorn.h"

extern char** environ;

namespace {

// Writes the demo tree with the real generator, as the play command does.
using e2e::MakeDemoTree;

struct Child {
  pid_t pid = -1;
};

// extraEnv comes first, so it wins over the dummy drivers; errFile, when
// given, receives the child's standard error.
Child Spawn(const std::vector<std::string>& args, const std::string& dir, const std::string& runtimeDir,
            const std::vector<std::string>& extraEnv = {}, const std::string& errFile = "") {
  std::vector<std::string> env = extraEnv;
  for (const char* e : {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}) env.push_back(e);
  env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    if (s.rfind("SDL_", 0) != 0 && s.rfind("XDG_RUNTIME_DIR=", 0) != 0 && s.rfind("DISPLAY=", 0) != 0)
      env.push_back(s);
  }
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  if (!errFile.empty())
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Child c;
  EXPECT_EQ(posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  return c;
}

// A child that never started has no pid: kill(-1) would signal every
// process this user may signal, and waitpid(-1) would reap someone else's.
void Signal(const Child& c, int sig) {
  if (c.pid > 0) kill(c.pid, sig);
}

// Waits up to timeoutMs; returns the exit code, or -1 when still running
// (-2 when the child never started).
int WaitExit(const Child& c, int timeoutMs) {
  if (c.pid <= 0) return -2;
  for (int waited = 0; waited <= timeoutMs; waited += 10) {
    int status = 0;
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Waits until the child catches the signal (its handler is in place: a
// loaded machine can take seconds to get there); false when it never does.
bool WaitCatches(const Child& c, int sig, int timeoutMs = 30000) {
  if (c.pid <= 0) return false;
  const std::string path = "/proc/" + std::to_string(c.pid) + "/status";
  for (int waited = 0; waited <= timeoutMs; waited += 10) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Startup, ReachesTheMenusAndClosesInOrder) {
  testkit::ResetGame();
  std::string root = MakeDemoTree("e2e");
  std::string runtime = testkit::MakeTempDir("run");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  plat::SetCurrentDir(root);

  int passes = 0;
  int passesInMenus = 0;
  int secondExit = -2;
  SetIdlePassHook([&] {
    ++passes;
    if (GameInfo.GameMode == kModeMenus && GameInfo.MenuState == 1) ++passesInMenus;
    if (passesInMenus == 5) {
      // A second start while this one runs leaves at once.
      Child second = Spawn({SKYVANE_EXE, "-nointro"}, root, runtime);
      secondExit = WaitExit(second, 10000);
    }
    if (passesInMenus == 50) plat::PostAppMessage(WM_CLOSE);
  });
  int code = WinMain("-nointro");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(passesInMenus, 50) << "the game stays up until it is closed";
  EXPECT_EQ(secondExit, 0);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(Startup, IntroSequenceLeadsToTheMenus) {
  testkit::ResetGame();
  std::string root = MakeDemoTree("intro");
  std::string runtime = testkit::MakeTempDir("run");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  plat::SetCurrentDir(root);
  bool sawIntro = false;
  SetIdlePassHook([&] {
    // The demo's intro movie (cine1) runs on the clock.
    plat::TestClockAdvance(66);
    if (GameInfo.GameMode == kModeIntro) sawIntro = true;
    if (GameInfo.GameMode == kModeMenus && GameInfo.MenuState == 1) plat::PostAppMessage(WM_CLOSE);
  });
  EXPECT_EQ(WinMain(""), 0);
  EXPECT_TRUE(sawIntro);
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(Startup, BrokenInstallationShowsTheBoxAndExits) {
  testkit::ResetGame();
  std::string root = testkit::MakeTempDir("broken");
  plat::SetCurrentDir(root);
  std::string runtime = testkit::MakeTempDir("run");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(WinMain("-nointro"), 0);
  ASSERT_EQ(plat::RecordedBoxes().size(), 1u);
  EXPECT_NE(plat::RecordedBoxes()[0].text.find("cannot be read"), std::string::npos);
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(Startup, RealProgramStopsCleanlyOnSignal) {
  std::string root = MakeDemoTree("proc");
  std::string runtime = testkit::MakeTempDir("run");
  Child game = Spawn({SKYVANE_EXE, "-nointro"}, root, runtime);
  EXPECT_EQ(WaitExit(game, 1500), -1) << "the game stays up";
  EXPECT_TRUE(WaitCatches(game, SIGTERM));
  Signal(game, SIGTERM);
  EXPECT_EQ(WaitExit(game, 10000), 0);
  Child again = Spawn({SKYVANE_EXE, "-nointro"}, root, runtime);
  EXPECT_EQ(WaitExit(again, 1500), -1) << "the lock went with the first process";
  EXPECT_TRUE(WaitCatches(again, SIGINT));
  Signal(again, SIGINT);
  EXPECT_EQ(WaitExit(again, 10000), 0);
}

// The fatal box of an over-long data root ends the start: no second box.
TEST(Startup, OverlongDataRootShowsOnlyItsFatalBox) {
  testkit::ResetGame();
  plat::SetCurrentDir("/" + std::string(300, 'r'));
  EXPECT_EQ(WinMain("-nointro"), 0);
  ASSERT_EQ(plat::RecordedBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedBoxes()[0].text, "The base path is longer than 255 characters!\n");
}

TEST(Startup, VideoThatCannotStartSaysWhy) {
  std::string root = MakeDemoTree("novideo");
  std::string runtime = testkit::MakeTempDir("run");
  std::string err = runtime + "/stderr.txt";
  Child game = Spawn({SKYVANE_EXE, "-nointro"}, root, runtime, {"SDL_VIDEODRIVER=no-such-driver"}, err);
  EXPECT_EQ(WaitExit(game, 10000), 0);
  std::ifstream in(err);
  std::stringstream said;
  said << in.rdbuf();
  EXPECT_NE(said.str().find("video system cannot start"), std::string::npos) << said.str();
}

// A movie name that is a FIFO must not hang the game: it is refused like a
// broken movie, and a termination request is honoured.
TEST(Startup, FifoMovieNeitherHangsNorKeepsTheGameFromStopping) {
  std::string root = MakeDemoTree("fifo");
  std::string runtime = testkit::MakeTempDir("run");
  ASSERT_EQ(::mkfifo((root + "/ostrel.smk").c_str(), 0600), 0);
  Child game = Spawn({SKYVANE_EXE}, root, runtime);
  EXPECT_EQ(WaitExit(game, 1500), -1) << "the game stays up";
  EXPECT_TRUE(WaitCatches(game, SIGTERM));
  Signal(game, SIGTERM);
  int code = WaitExit(game, 10000);
  if (code == -1) {
    Signal(game, SIGKILL);
    if (game.pid > 0) waitpid(game.pid, nullptr, 0);
  }
  EXPECT_EQ(code, 0);
}

}  // namespace

namespace {

// Processor time (user + system, in clock ticks) a process has used so far.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

}  // namespace

// Waiting at the main menu for the player sleeps: over three seconds the
// game takes a small part of one processor, where a spinning loop takes it
// all.
TEST(Startup, TheMainMenuWaitsWithoutSpinning) {
  testkit::ResetGame();
  std::string root = MakeDemoTree("idle");
  std::string runtime = testkit::MakeTempDir("run");
  Child game = Spawn({SKYVANE_EXE, "-nointro"}, root, runtime);
  EXPECT_TRUE(WaitCatches(game, SIGTERM));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const long before = CpuTicks(game.pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  const long after = CpuTicks(game.pid);
  Signal(game, SIGTERM);
  EXPECT_EQ(WaitExit(game, 10000), 0);
  ASSERT_GE(before, 0);
  const long hz = sysconf(_SC_CLK_TCK);
  EXPECT_LT(after - before, hz) << "ticks of " << hz << " a second over 3 s";
}
