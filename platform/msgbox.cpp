#include "platform/msgbox.h"

#include <SDL.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/window.h"

namespace plat {
namespace {

std::vector<RecordedBox> gBoxes;

// The box's own process, should the display's box run in one: SDL shows it
// from a child of the calling thread.
void EndChildrenOf(pid_t thread) {
  std::ifstream children("/proc/self/task/" + std::to_string(thread) + "/children");
  for (pid_t child; children >> child;)
    if (child > 0) kill(child, SIGKILL);
}

struct ShownBox {
  std::string text, caption;
  Uint32 kind = 0;
  std::atomic<pid_t> thread{0};
  std::atomic<int> result{-2};
};

// On a thread of SDL's own, which frees what SDL keeps for the thread.
int RunBox(void* data) {
  auto* box = static_cast<ShownBox*>(data);
  box->thread.store(static_cast<pid_t>(syscall(SYS_gettid)));
  box->result.store(SDL_ShowSimpleMessageBox(box->kind, box->caption.c_str(), box->text.c_str(), nullptr));
  return 0;
}

// Shows the box on the display until it is answered or the game is asked to
// end: a signal never waits for a button.
bool ShowOnDisplay(const std::string& text, const std::string& caption, unsigned flags) {
  auto* box = new ShownBox;
  box->text = text;
  box->caption = caption;
  box->kind = (flags & MB_ICONHAND) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  SDL_Thread* thread = SDL_CreateThread(RunBox, "message box", box);
  if (!thread) {
    delete box;
    return false;
  }
  while (box->result.load() == -2 && !QuitSignalled()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int tries = 0; tries < 50 && box->result.load() == -2; ++tries) {
    if (const pid_t shownBy = box->thread.load()) EndChildrenOf(shownBy);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (box->result.load() == -2) {
    // A box shown by the process itself stays up until the process ends.
    SDL_DetachThread(thread);
    return true;
  }
  SDL_WaitThread(thread, nullptr);
  const bool shown = box->result.load() == 0 || QuitSignalled();
  delete box;
  return shown;
}

}  // namespace

void MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  gBoxes.push_back(RecordedBox{caption, text, flags});
  if (!IsTestBackend() && HasRealDisplay() && !QuitSignalled() && ShowOnDisplay(text, caption, flags)) return;
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

const std::vector<RecordedBox>& RecordedBoxes() { return gBoxes; }
void MsgBoxReset() { gBoxes.clear(); }

}  // namespace plat
