#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/present.h"
#include "platform/vkeys.h"

namespace plat {
namespace {

SDL_Window* gWindow = nullptr;
bool gCreated = false;
bool gVideoInit = false;
std::atomic<int> gSignalled{0};
bool gCloseSent = false;
int gTestWidth = 0;
int gTestHeight = 0;
std::vector<std::function<void(const SDL_Event&)>> gObservers;

// The first request closes the game at its next pass; a second one (the
// game is stuck) ends the process at once.
void OnSignal(int sig) {
  gSignalled.store(1);
  std::signal(sig, SIG_DFL);
}

void PostActivation(bool active) {
  PostAppMessage(WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
  PostAppMessage(WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

}  // namespace

bool CreateGameWindow(const char* title, int width, int height) {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!IsTestBackend()) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The game still ends quietly with its usual code, but the user learns
    // why it never appeared.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "skyvane: the video system cannot start: %s\n", SDL_GetError());
      return false;
    }
    gVideoInit = true;
    gWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!gWindow) {
      std::fprintf(stderr, "skyvane: the game window cannot be made: %s\n", SDL_GetError());
      return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_DisableScreenSaver();
  }
  gCreated = true;
  gTestWidth = width;
  gTestHeight = height;
  // A new top-level window starts active, as the activation messages of a
  // freshly shown window would say; headless runs rely on this.
  PostActivation(true);
  return true;
}

void DestroyGameWindow() {
  ReleasePresentation();
  if (gWindow) SDL_DestroyWindow(gWindow);
  gWindow = nullptr;
  if (gVideoInit) {
    SDL_EnableScreenSaver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  gVideoInit = false;
  gCreated = false;
}

bool WindowExists() { return gCreated; }

bool HasRealDisplay() {
  if (IsTestBackend() || !gVideoInit) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

SDL_Window* WindowHandle() { return gWindow; }

bool WindowClientSize(int* width, int* height) {
  if (!gCreated) return false;
  if (gWindow) {
    SDL_GetWindowSize(gWindow, width, height);
  } else {
    *width = gTestWidth;
    *height = gTestHeight;
  }
  return *width > 0 && *height > 0;
}

void TestSetWindowSize(int width, int height) {
  gTestWidth = width;
  gTestHeight = height;
}

void AddEventObserver(std::function<void(const SDL_Event&)> observer) {
  gObservers.push_back(std::move(observer));
}

bool QuitSignalled() { return gSignalled.load() != 0; }

void WaitForInput(uint32_t ms) {
  if (IsTestBackend()) return;
  const uint32_t start = SDL_GetTicks();
  // A posted message pushes an SDL event, so one wait sees input, window
  // events and messages alike; waking every few milliseconds to look would
  // keep an idle game busy.
  for (;;) {
    if (PendingMessageCount() > 0 || gSignalled.load()) return;
    const uint32_t waited = SDL_GetTicks() - start;
    if (waited >= ms) return;
    if (gVideoInit) {
      if (SDL_WaitEventTimeout(nullptr, static_cast<int>(ms - waited)) == 1) return;
    } else {
      SDL_Delay(std::min<uint32_t>(ms - waited, 2));
    }
  }
}

void PumpEvents() {
  if (gSignalled.load() && !gCloseSent) {
    gCloseSent = true;
    PostAppMessage(WM_CLOSE);
  }
  if (!gVideoInit) return;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    for (auto& o : gObservers) o(ev);
    switch (ev.type) {
      case SDL_QUIT:
        PostAppMessage(WM_CLOSE);
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) PostActivation(true);
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) PostActivation(false);
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) PostAppMessage(WM_CLOSE);
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_SHOWN)
          RepaintWindow();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Only the keys the keyboard hook acts on become messages; the game
        // reads the keyboard through the input layer's state array.
        bool down = ev.type == SDL_KEYDOWN;
        SDL_Keycode k = ev.key.keysym.sym;
        if (k == SDLK_LGUI || k == SDLK_RGUI || k == SDLK_APPLICATION) {
          uint32_t vk = k == SDLK_LGUI ? VK_LWIN : k == SDLK_RGUI ? VK_RWIN : VK_APPS;
          PostAppMessage(down ? WM_KEYDOWN : WM_KEYUP, vk, 0);
        } else if (down && (ev.key.keysym.mod & KMOD_ALT)) {
          uint32_t vk = k == SDLK_F4 ? VK_F4 : VK_MENU;
          PostAppMessage(WM_SYSKEYDOWN, vk, 0);
        }
        break;
      }
      case SDL_MOUSEWHEEL:
        if (ev.wheel.y != 0) PostAppMessage(WM_MOUSEWHEEL, static_cast<uintptr_t>(ev.wheel.y * 120) << 16, 0);
        break;
      default:
        break;
    }
  }
}

void WindowReset() {
  gSignalled.store(0);
  gCloseSent = false;
  gObservers.clear();
  gTestWidth = gTestHeight = 0;
}

}  // namespace plat
