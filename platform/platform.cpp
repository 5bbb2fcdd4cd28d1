/*
 * Starts and stops the platform layer and keeps the chosen backend: Init puts the modules back to
 * their start state, timers and sound first, and Shutdown closes input, timers, sound and the
 * window.
 */
#include "platform/platform.h"

#include <SDL.h>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/mmtimer.h"
#include "platform/msgbox.h"
#include "platform/present.h"
#include "platform/sound.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace plat {
namespace {

Backend gBackend = Backend::Test;

}  // namespace

void Init(Backend backend) {
  // Timers first: their callbacks may use sound buffers.
  TimersReset();
  SoundReset();
  gBackend = backend;
  ClockReset();
  MessagesReset();
  MsgBoxReset();
  TraceReset();
  FilesReset();
  WindowReset();
  InputDevicesReset();
  FontsReset();
  SystemReset();
  PresentReset();
  SurfacesReset();
}

bool IsTestBackend() { return gBackend == Backend::Test; }

void Shutdown() {
  CloseInputDevices();
  TimersReset();
  // Sound and window go before SDL_Quit, which shuts down SDL's subsystems beneath them.
  SoundClose();
  DestroyGameWindow();
  if (gBackend == Backend::Sdl) SDL_Quit();
}

}  // namespace plat
