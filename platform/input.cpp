/*
 * Collects keyboard and mouse events from SDL or from tests and hands them to the game as a polled
 * key state and a queue of mouse events; the joystick is polled when it is read. The devices must
 * be opened, then each acquired while the window has the focus, before a read succeeds. Losing the
 * focus drops every acquisition along with the queued events and key states, and the caller has to
 * acquire again. All of it lives in one global without a lock, so event handling and reads must
 * not run at the same time.
 */
#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/platform.h"
#include "platform/present.h"
#include "platform/window.h"

namespace plat {
namespace {

// SDL scancodes (USB usage numbers) to set-1 scan codes, extended keys with
// 0x80 added. Every key a PC keyboard of the era had is here, plus the media
// and browser keys the later keyboards added under their usual codes.
struct ScanMap {
  SDL_Scancode sdl;
  uint8_t scan;
};
// The order of the rows does not matter, and two SDL keys may share a scan code. If one SDL key
// were listed twice, the later row would win.
constexpr ScanMap kScanTable[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},  // the ISO key in the same place
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // the ABNT and Japanese slash key
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // convert
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // no convert
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_STOP, 0x95},
    {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_AUDIOMUTE, 0xA0},
    {SDL_SCANCODE_CALCULATOR, 0xA1},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AC_HOME, 0xB2},
    {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},
    {SDL_SCANCODE_AC_SEARCH, 0xE5},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7},
    {SDL_SCANCODE_AC_STOP, 0xE8},
    {SDL_SCANCODE_AC_FORWARD, 0xE9},
    {SDL_SCANCODE_AC_BACK, 0xEA},
    {SDL_SCANCODE_COMPUTER, 0xEB},
    {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// Turns the pair list into an array indexed by SDL scancode, built at compile time, so that a key
// event costs one array read. Keys not listed stay 0, which SetKey ignores.
struct ScanLookup {
  uint8_t table[SDL_NUM_SCANCODES] = {};
  constexpr ScanLookup() {
    // An SDL code outside the table would be an out-of-range write in a constant expression and so
    // would not compile.
    for (const ScanMap& m : kScanTable) table[m.sdl] = m.scan;
  }
};
constexpr ScanLookup kScanLookup;

struct Devices {
  bool open = false;
  // HasFocus consults this only in the test backend; with a real window SDL is asked directly.
  bool focused = true;
  bool keyboardAcquired = false;
  bool mouseAcquired = false;
  bool joystickAcquired = false;
  // Indexed by set-1 scan code: 0x80 is down, 0 is up.
  uint8_t keys[256] = {};
  // What the last read reported, and the presses and releases since: a tap
  // shorter than the time between two reads still reads as down once.
  uint8_t reported[256] = {};
  bool pressedSinceRead[256] = {};
  bool releasedSinceRead[256] = {};
  // Oldest event first, at most kMouseBufferEvents long.
  std::deque<MouseEvent> mouse;
  // Joystick: SDL handles, or the test backend's injected state.
  SDL_GameController* controller = nullptr;
  // At most one of the two handles is set, since the search for a device stops at the first that
  // opens and fits.
  SDL_Joystick* joystick = nullptr;
  bool testJoystickPresent = false;
  // A copy of the present flag taken when the devices are opened, so a test stick that appears
  // later is not seen until they are opened again.
  bool testJoystickKept = false;
  bool testJoystickFail = false;
  JoystickReading testJoystick;
  // Stays set when the devices are closed, as the observer stays registered; adding it again on
  // reopening would deliver each event twice.
  bool observerAdded = false;
  // Records that the SDL subsystem was started, so that closing balances it even when no stick was
  // found.
  bool sdlJoystickInit = false;
  PointerWarp warps;
};
Devices gDev;

bool HasFocus() {
  if (IsTestBackend()) return gDev.focused;
  SDL_Window* w = WindowHandle();
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// Runs whether or not the keyboard is acquired; only ReadKeyboard checks that. The bounds drop the
// 0 of an unmapped key and keep tests from writing outside the arrays.
void SetKey(int scan, bool down) {
  if (scan <= 0 || scan > 255) return;
  gDev.keys[scan] = down ? 0x80 : 0;
  (down ? gDev.pressedSinceRead : gDev.releasedSinceRead)[scan] = true;
}

// The four arrays go together: an old reported state or change flag would otherwise show up as a
// press or release in the first read afterwards.
void ForgetKeys() {
  std::memset(gDev.keys, 0, sizeof gDev.keys);
  std::memset(gDev.reported, 0, sizeof gDev.reported);
  std::memset(gDev.pressedSinceRead, 0, sizeof gDev.pressedSinceRead);
  std::memset(gDev.releasedSinceRead, 0, sizeof gDev.releasedSinceRead);
}

// Consecutive motion along one axis is merged, as the device merged motion
// that arrived between two samples; only a burst of other events can fill
// the buffer.
void QueueMouse(uint32_t offset, int32_t data) {
  // Whatever happens before the mouse is acquired is dropped, so acquiring it starts with no
  // backlog.
  if (!gDev.open || !gDev.mouseAcquired) return;
  // Only the newest entry is replaced. Position, button, position stays three events, so a click
  // keeps the place it was made at.
  if (offset == kMouseOfsPosition && !gDev.mouse.empty() && gDev.mouse.back().offset == kMouseOfsPosition) {
    gDev.mouse.back().data = data;  // only where the pointer ended matters
    return;
  }
  const bool motion = offset == kMouseOfsX || offset == kMouseOfsY;
  if (motion) {
    // Looks back through the unbroken run of X and Y motion: X 5, Y 2 and then X 3 become X 8, Y
    // 2. Any other event ends the search, so motion after a click is not added to motion before
    // it.
    for (auto it = gDev.mouse.rbegin(); it != gDev.mouse.rend(); ++it) {
      if (it->offset == offset) {
        it->data += data;
        return;
      }
      if (it->offset != kMouseOfsX && it->offset != kMouseOfsY) break;
    }
  }
  // A full buffer loses the newest event and keeps the older ones. Merged motion has returned by
  // now and needs no room.
  if (static_cast<int>(gDev.mouse.size()) >= kMouseBufferEvents) return;
  gDev.mouse.push_back({offset, data});
}

void Unacquire() {
  gDev.keyboardAcquired = false;
  gDev.joystickAcquired = false;
  gDev.mouseAcquired = false;
  gDev.mouse.clear();
  // Keys held when the focus went are not seen going up; start clean.
  ForgetKeys();
}

// Maps SDL's 32767 to the full range. SDL's negative side goes one step further, to -32768, and
// the clamp holds that within the range.
int32_t ScaleAxis(int v) {
  int32_t s = v * kJoystickAxisRange / 32767;
  return std::clamp<int32_t>(s, -kJoystickAxisRange, kJoystickAxisRange);
}

// Takes the first usable device in SDL's order. One that SDL knows as a game controller is opened
// as such, and as a plain joystick if that fails.
void OpenSdlJoystick() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  // Set before the search, because the subsystem has to be shut down again even if no device
  // qualifies.
  gDev.sdlJoystickInit = true;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_IsGameController(i)) {
      gDev.controller = SDL_GameControllerOpen(i);
      if (gDev.controller) return;
    }
    SDL_Joystick* j = SDL_JoystickOpen(i);
    if (!j) continue;
    // ReadJoystick takes axes 0 and 1, so a device with fewer is closed and the search goes on.
    if (SDL_JoystickNumAxes(j) >= 2) {
      gDev.joystick = j;
      return;
    }
    SDL_JoystickClose(j);
  }
}

}  // namespace

// Takes a plain int and answers 0, no key, for anything outside SDL's range.
uint8_t ScanCodeFromSdl(int sdlScancode) {
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
  return kScanLookup.table[sdlScancode];
}

void InputHandleEvent(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // A key that repeats while held sends more key-down events; they change nothing, as the key
      // is down already.
      SetKey(ScanCodeFromSdl(ev.key.keysym.scancode), ev.type == SDL_KEYDOWN);
      break;
    case SDL_MOUSEMOTION:
    {
      // The pointer is where the system pointer is, whatever moved it: a
      // tablet, a touch screen (its touches come as mouse events too) or a
      // remote desktop sends no relative motion.
      int x = 0, y = 0;
      EventPointToPicture(ev.motion.x, ev.motion.y, &x, &y);
      // Both coordinates travel in one event, so a full buffer can never keep one and lose the
      // other.
      QueueMouse(kMouseOfsPosition, PackMousePosition(x, y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      uint32_t ofs;
      switch (ev.button.button) {
        case SDL_BUTTON_LEFT: ofs = kMouseOfsButton0; break;
        case SDL_BUTTON_RIGHT: ofs = kMouseOfsButton1; break;
        case SDL_BUTTON_MIDDLE: ofs = kMouseOfsButton2; break;
        // Further buttons have no offset here and are dropped before anything is queued.
        default: return;
      }
      QueueMouse(ofs, ev.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0);
      break;
    }
    case SDL_MOUSEWHEEL: {
      int notches = ev.wheel.y;
      // SDL reports a flipped wheel with the sign reversed; turning it back makes -1 count as 1
      // notch.
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      // A purely horizontal scroll has y = 0 and queues nothing.
      if (notches) QueueMouse(kMouseOfsZ, notches * kWheelNotch);
      break;
    }
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        gDev.focused = false;
        // The flag alone would not be enough: reads check the acquisitions, and these must end
        // with the focus.
        Unacquire();
      } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        // Regaining the focus restores nothing by itself; the caller has to acquire each device
        // again.
        gDev.focused = true;
      }
      break;
    default:
      break;
  }
}

InputOpenResult OpenInputDevices() {
  // Opening twice succeeds without touching the devices, so acquisitions and queued events
  // survive.
  if (gDev.open) return InputOpenResult::Ok;
  if (!IsTestBackend()) {
    // The devices belong to the window; without one there is no input.
    if (!WindowExists()) return InputOpenResult::NoInput;
    if (!gDev.observerAdded) {
      AddEventObserver([](const SDL_Event& ev) { InputHandleEvent(ev); });
      gDev.observerAdded = true;
    }
    // The result is not checked: a missing joystick does not keep the keyboard and mouse from
    // opening.
    OpenSdlJoystick();
  } else {
    gDev.testJoystickKept = gDev.testJoystickPresent;
  }
  gDev.open = true;
  return InputOpenResult::Ok;
}

void CloseInputDevices() {
  if (!gDev.open) return;
  // The order counts: acquisitions end first, then the handles are closed, and only then does the
  // subsystem that owns them shut down.
  Unacquire();
  if (gDev.controller) SDL_GameControllerClose(gDev.controller);
  if (gDev.joystick) SDL_JoystickClose(gDev.joystick);
  gDev.controller = nullptr;
  gDev.joystick = nullptr;
  if (gDev.sdlJoystickInit) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  gDev.sdlJoystickInit = false;
  gDev.testJoystickKept = false;
  gDev.open = false;
}

bool AcquireKeyboard() {
  // A failed attempt also ends an earlier acquisition, whereas a failed AcquireMouse or
  // AcquireJoystick leaves its flag as it was.
  gDev.keyboardAcquired = gDev.open && HasFocus();
  return gDev.keyboardAcquired;
}

// Fills all 256 entries and uses up the recorded changes, so two callers reading in turn would
// take presses from each other. When not acquired, state is left untouched.
ReadResult ReadKeyboard(uint8_t state[256]) {
  if (!gDev.open || !gDev.keyboardAcquired) return ReadResult::NotAcquired;
  for (int s = 0; s < 256; ++s) {
    // It works the other way round too: a held key let go and pressed again between two reads is
    // up in the first and down in the second.
    uint8_t out = gDev.keys[s];
    // A change since the last read is reported before the present state,
    // so a press and release between two reads is one read down, the next up.
    if (!gDev.reported[s] && gDev.pressedSinceRead[s]) out = 0x80;
    else if (gDev.reported[s] && gDev.releasedSinceRead[s]) out = 0;
    // Both flags are cleared whatever was reported, so several taps between two reads count as
    // one.
    gDev.pressedSinceRead[s] = gDev.releasedSinceRead[s] = false;
    gDev.reported[s] = out;
    state[s] = out;
  }
  return ReadResult::Ok;
}

bool MouseAcquired() { return gDev.mouseAcquired; }

bool AcquireMouse() {
  if (!gDev.open || !HasFocus()) return false;
  // The game draws its own pointer over the system one, which the window
  // hides; the pointer follows the system pointer's place in the window.
  gDev.mouseAcquired = true;
  return true;
}

ReadResult ReadMouseEvent(MouseEvent* out) {
  if (!gDev.open || !gDev.mouseAcquired) return ReadResult::NotAcquired;
  // Empty ends a loop that drains the queue, while NotAcquired tells the caller to acquire the
  // mouse again.
  if (gDev.mouse.empty()) return ReadResult::Empty;
  *out = gDev.mouse.front();
  gDev.mouse.pop_front();
  return ReadResult::Ok;
}

void WarpPointer(int x, int y) {
  // A window in the background keeps its hands off the desktop's pointer.
  if (!gDev.open || !gDev.mouseAcquired || !HasFocus()) return;
  int wx = 0, wy = 0;
  // The point comes in picture coordinates; if it has no place in the window, nothing is moved or
  // counted.
  if (!PictureToWindowPoint(x, y, &wx, &wy)) return;
  // Recorded in window coordinates for both backends, so a test can check a warp that moves no
  // real pointer.
  ++gDev.warps.count;
  gDev.warps.x = wx;
  gDev.warps.y = wy;
  // SDL reports the warp as mouse motion, so the new place comes back through InputHandleEvent as
  // a position.
  if (!IsTestBackend() && WindowHandle()) SDL_WarpMouseInWindow(WindowHandle(), wx, wy);
}

bool JoystickKept() { return gDev.open && (gDev.controller || gDev.joystick || gDev.testJoystickKept); }

bool AcquireJoystick() {
  if (!JoystickKept() || !HasFocus()) return false;
  // A kept device may have been unplugged since it was opened. The test stick has neither handle
  // and passes both checks.
  if (gDev.controller && !SDL_GameControllerGetAttached(gDev.controller)) return false;
  if (gDev.joystick && !SDL_JoystickGetAttached(gDev.joystick)) return false;
  gDev.joystickAcquired = true;
  return true;
}

ReadResult ReadJoystick(JoystickReading* out) {
  if (!JoystickKept() || !gDev.joystickAcquired) return ReadResult::NotAcquired;
  // Filled locally, so the caller's reading stays as it was when the device turns out to be lost.
  JoystickReading r;
  if (IsTestBackend()) {
    // The acquisition stays here, so reads work again once the test clears the failure.
    if (gDev.testJoystickFail) return ReadResult::InputLost;
    r = gDev.testJoystick;
  } else if (gDev.controller) {
    if (!SDL_GameControllerGetAttached(gDev.controller)) {
      // From here on reads answer NotAcquired until AcquireJoystick succeeds again.
      gDev.joystickAcquired = false;
      return ReadResult::InputLost;
    }
    // Brings SDL's state up to date, so the reading does not depend on when events were last
    // pumped.
    SDL_GameControllerUpdate();
    r.x = ScaleAxis(SDL_GameControllerGetAxis(gDev.controller, SDL_CONTROLLER_AXIS_LEFTX));
    r.y = ScaleAxis(SDL_GameControllerGetAxis(gDev.controller, SDL_CONTROLLER_AXIS_LEFTY));
    // Buttons in the controller's own order (A, B, X, Y first, so the
    // default bindings of buttons 1 to 4 land on the face buttons), then
    // the two triggers.
    int b = 0;
    // Stops two short of the array so that the triggers fit at b and b + 1, whichever of the two
    // limits ends the loop.
    for (; b < SDL_CONTROLLER_BUTTON_MAX && b < kJoystickButtons - 2; ++b)
      r.buttons[b] = SDL_GameControllerGetButton(gDev.controller, static_cast<SDL_GameControllerButton>(b)) ? 0x80 : 0;
    // A trigger runs from 0 to 32767, so it counts as pressed from about halfway.
    r.buttons[b] = SDL_GameControllerGetAxis(gDev.controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384 ? 0x80 : 0;
    r.buttons[b + 1] = SDL_GameControllerGetAxis(gDev.controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16384 ? 0x80 : 0;
  } else {
    if (!SDL_JoystickGetAttached(gDev.joystick)) {
      gDev.joystickAcquired = false;
      return ReadResult::InputLost;
    }
    SDL_JoystickUpdate();
    r.x = ScaleAxis(SDL_JoystickGetAxis(gDev.joystick, 0));
    r.y = ScaleAxis(SDL_JoystickGetAxis(gDev.joystick, 1));
    // Buttons beyond the array are ignored, and entries beyond the device's own buttons keep their
    // default.
    int n = std::min(SDL_JoystickNumButtons(gDev.joystick), kJoystickButtons);
    for (int b = 0; b < n; ++b) r.buttons[b] = SDL_JoystickGetButton(gDev.joystick, b) ? 0x80 : 0;
  }
  *out = r;
  return ReadResult::Ok;
}

void TestKeyDown(int scanCode) { SetKey(scanCode, true); }
void TestKeyUp(int scanCode) { SetKey(scanCode, false); }

// Queues relative motion, which the SDL path does not: that one reports positions only. A zero on
// either axis queues nothing.
void TestMouseMove(int dx, int dy) {
  if (dx) QueueMouse(kMouseOfsX, dx);
  if (dy) QueueMouse(kMouseOfsY, dy);
}

// Takes picture coordinates as they are, while TestSystemPointerTo takes window coordinates and
// converts them as a real motion event would.
void TestMousePointAt(int x, int y) { QueueMouse(kMouseOfsPosition, PackMousePosition(x, y)); }

void TestSystemPointerTo(int wx, int wy) {
  int x = 0, y = 0;
  EventPointToPicture(wx, wy, &x, &y);
  QueueMouse(kMouseOfsPosition, PackMousePosition(x, y));
}

PointerWarp TestLastPointerWarp() { return gDev.warps; }

void TestMouseButton(int button, bool down) {
  if (button < 0 || button > 2) return;
  // The sum counts on the three button offsets following one another.
  QueueMouse(kMouseOfsButton0 + static_cast<uint32_t>(button), down ? 0x80 : 0);
}

void TestMouseWheel(int notches) {
  if (notches) QueueMouse(kMouseOfsZ, notches * kWheelNotch);
}

// Takes effect at the next OpenInputDevices that really opens, because only that copies the flag.
void TestSetJoystickPresent(bool present) { gDev.testJoystickPresent = present; }

void TestSetJoystick(int x, int y, uint32_t buttonMask) {
  gDev.testJoystick.x = std::clamp(x, -kJoystickAxisRange, kJoystickAxisRange);
  gDev.testJoystick.y = std::clamp(y, -kJoystickAxisRange, kJoystickAxisRange);
  // Bit 0 is button 0: a mask of 5 presses buttons 0 and 2.
  for (int b = 0; b < kJoystickButtons; ++b) gDev.testJoystick.buttons[b] = (buttonMask >> b) & 1 ? 0x80 : 0;
}

void TestFailJoystickReads(bool fail) { gDev.testJoystickFail = fail; }

// Has the same effect as the window's focus events, including that regaining the focus acquires
// nothing.
void TestSetInputFocus(bool focused) {
  gDev.focused = focused;
  if (!focused) Unacquire();
}

void InputDevicesReset() {
  // Must come before the state is overwritten, or the SDL handles would be lost while still open.
  // The fresh state also clears observerAdded, so the next opening registers the observer again.
  CloseInputDevices();
  // The observer list was cleared by the window reset that precedes this.
  gDev = Devices{};
}

}  // namespace plat
