/*
 * Queues application messages in one mutex-guarded deque: posts go to the back, reads take from
 * the front. PostQuitMessage goes through the same queue, so messages posted before it are read
 * first.
 */
#include "platform/messages.h"

#include <SDL.h>

#include <deque>
#include <mutex>

namespace plat {
namespace {

std::mutex gLock;
std::deque<AppMsg> gQueue;

}  // namespace

void PostAppMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  {
    // The lock ends with this block, so SDL runs its event watchers without it held.
    std::lock_guard<std::mutex> hold(gLock);
    gQueue.push_back(AppMsg{message, wParam, lParam});
  }
  // Wakes the main loop's wait for input, which may be on another thread.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
  }
}

bool PeekAppMessage(AppMsg* out) {
  std::lock_guard<std::mutex> hold(gLock);
  if (gQueue.empty()) return false;
  *out = gQueue.front();
  gQueue.pop_front();
  return true;
}

void PostQuitMessage(int exitCode) {
  // An exit code of -1 arrives as 0xFFFFFFFF, without sign extension.
  PostAppMessage(WM_QUIT, static_cast<uintptr_t>(static_cast<uint32_t>(exitCode)), 0);
}

void MessagesReset() {
  std::lock_guard<std::mutex> hold(gLock);
  gQueue.clear();
}

int PendingMessageCount() {
  std::lock_guard<std::mutex> hold(gLock);
  return static_cast<int>(gQueue.size());
}

}  // namespace plat
