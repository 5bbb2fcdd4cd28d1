#pragma once
#include <cstdint>
#include <functional>

struct SDL_Window;
union SDL_Event;

namespace plat {

// Creates the game window (title, client size), hides the system cursor and
// holds the screen saver off. Headless runs (test backend, SDL dummy video)
// create no visible window but behave the same. False on failure.
bool CreateGameWindow(const char* title, int width, int height);
void DestroyGameWindow();
bool WindowExists();

// True when a real display shows the window (not the test backend and not
// SDL's dummy or offscreen video driver).
bool HasRealDisplay();
SDL_Window* WindowHandle();
// The window's client size in the units of its mouse positions; false
// without a window. The test backend's window keeps the size it was made
// with until a test gives it another.
bool WindowClientSize(int* width, int* height);
void TestSetWindowSize(int width, int height);

// Drains the SDL event queue into posted window messages (close, activation,
// system keys) and hands each raw event to the registered observers (the
// input layer builds its device state from them). Also turns SIGINT and
// SIGTERM into WM_CLOSE.
void PumpEvents();
// Sleeps until an input or window event or a posted message arrives, or ms
// milliseconds have passed, so an idle game takes no processor time. The
// test backend, whose clock the test drives, returns at once.
void WaitForInput(uint32_t ms);
void AddEventObserver(std::function<void(const SDL_Event&)> observer);
// SIGINT or SIGTERM asked the game to end (it ends at its next pass).
bool QuitSignalled();

void WindowReset();

}  // namespace plat
