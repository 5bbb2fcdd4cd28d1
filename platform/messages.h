#pragma once
#include <cstdint>

// Window message numbers, kept at their traditional values because the
// game's own application messages are numbered from WM_USER.
enum : uint32_t {
  WM_NULL = 0x0000,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ACTIVATEAPP = 0x001C,
  WM_SETCURSOR = 0x0020,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSCOMMAND = 0x0112,
  WM_MOUSEWHEEL = 0x020A,
  WM_USER = 0x0400,
};

enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1 };
enum : uint32_t { SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170 };

namespace plat {

struct AppMsg {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Thread-safe FIFO of messages for the main thread; any thread may post.
void PostAppMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Takes the oldest message; false when none is pending.
bool PeekAppMessage(AppMsg* out);
// Posts WM_QUIT with the exit code as wParam.
void PostQuitMessage(int exitCode);
void MessagesReset();
int PendingMessageCount();

}  // namespace plat
