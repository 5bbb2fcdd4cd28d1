#include "platform/platform.h"

#include <SDL.h>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/window.h"

namespace plat {
namespace {

Backend gBackend = Backend::Test;

}  // namespace

void Init(Backend backend) {
  gBackend = backend;
  ClockReset();
  MessagesReset();
  MsgBoxReset();
  FilesReset();
  WindowReset();
  InputDevicesReset();
  FontsReset();
  SystemReset();
}

Backend CurrentBackend() { return gBackend; }
bool IsTestBackend() { return gBackend == Backend::Test; }

void Shutdown() {
  CloseInputDevices();
  DestroyGameWindow();
  if (gBackend == Backend::Sdl) SDL_Quit();
}

}  // namespace plat
