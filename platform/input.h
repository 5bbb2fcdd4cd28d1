#pragma once
// Keyboard, mouse and joystick devices under the game's input module.
//
// The keyboard is a 256-byte state array (bit 0x80 = down) indexed by the
// classic PC set-1 scan codes, extended keys having 0x80 added, because the
// options file stores key bindings in that numbering; a key pressed since
// the last read reads as down once, however short the press. The mouse
// delivers buffered events in the layout of the original mouse data format;
// the system pointer's place in the window comes as a position event.
// The joystick is the first game controller or joystick, axes scaled to
// -1024..1024, 32 buttons. Devices are "foreground": they read only while
// the window has the focus and must be acquired again after losing it.
//
// The SDL backend builds all of this from SDL events (through the window's
// event observers); the test backend lets tests inject the same input.
#include <cstdint>

union SDL_Event;

namespace plat {

// Scan codes the game and its tests name.
enum : uint8_t {
  kScanEscape = 0x01,
  kScanBackspace = 0x0E,
  kScanEnter = 0x1C,
  kScanLeftCtrl = 0x1D,
  kScanLeftShift = 0x2A,
  kScanRightShift = 0x36,
  kScanLeftAlt = 0x38,
  kScanSpace = 0x39,
  kScanF1 = 0x3B,
  kScanRightCtrl = 0x9D,
  kScanRightAlt = 0xB8,
  kScanUp = 0xC8,
  kScanLeft = 0xCB,
  kScanRight = 0xCD,
  kScanDown = 0xD0,
};

// Buffered mouse data: the offset says what changed, as the original mouse
// data format numbered its fields.
enum : uint32_t {
  kMouseOfsX = 0,
  kMouseOfsY = 4,
  kMouseOfsZ = 8,  // the wheel, 120 a notch
  kMouseOfsButton0 = 12,  // left
  kMouseOfsButton1 = 13,  // right
  kMouseOfsButton2 = 14,  // middle
  // Where the system pointer now is on the picture (not a field of the
  // original format: pointers that report positions, tablets and remote
  // desktops among them, are followed this way).
  kMouseOfsPosition = 0x100,
};
struct MouseEvent {
  uint32_t offset = 0;
  int32_t data = 0;  // relative motion, wheel delta, 0x80 for a button down, or a position
};
// A position's data: x in the low 16 bits, y in the high 16 (both signed).
constexpr int32_t PackMousePosition(int x, int y) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}
constexpr int MousePositionX(int32_t data) { return static_cast<int16_t>(static_cast<uint32_t>(data) & 0xFFFF); }
constexpr int MousePositionY(int32_t data) { return static_cast<int16_t>(static_cast<uint32_t>(data) >> 16); }
// Events the mouse buffer holds between reads; more are dropped, as the
// buffered device did on overflow (motion is merged first, so only a burst
// of clicks can overflow).
constexpr int kMouseBufferEvents = 32;
constexpr int kWheelNotch = 120;

constexpr int kJoystickButtons = 32;
constexpr int kJoystickAxisRange = 1024;
struct JoystickReading {
  int32_t x = 0, y = 0;  // -1024..1024
  uint8_t buttons[kJoystickButtons] = {};  // bit 0x80 = down
};

// Failure stages of OpenInputDevices, for the caller's error box.
enum class InputOpenResult { Ok, NoInput, MouseFailed, KeyboardFailed };

// Opens the keyboard and mouse and keeps the first joystick that gives its
// X and Y axes. No joystick is not a failure.
InputOpenResult OpenInputDevices();
void CloseInputDevices();
// Result of a device read.
enum class ReadResult { Ok, Empty, NotAcquired, InputLost };

// Acquiring succeeds while the window has the focus.
bool AcquireKeyboard();
ReadResult ReadKeyboard(uint8_t state[256]);

bool MouseAcquired();
bool AcquireMouse();
// Takes the oldest buffered event.
ReadResult ReadMouseEvent(MouseEvent* out);

bool JoystickKept();
bool AcquireJoystick();
ReadResult ReadJoystick(JoystickReading* out);

// The game moved its own pointer to (x, y) of the picture: the system
// pointer is put over it, so that the next motion goes on from there
// instead of taking the game's pointer back. Only while the mouse is
// acquired (the window has the focus).
void WarpPointer(int x, int y);

// The scan code of an SDL scancode; 0 for keys outside the table.
uint8_t ScanCodeFromSdl(int sdlScancode);

// Feeds one SDL event into the device state (the SDL backend's event
// observer calls it; tests may call it to drive the SDL path).
void InputHandleEvent(const SDL_Event& ev);

// Test backend controls. Injected input goes through the same state as SDL
// events; scan codes outside 1..255 are ignored.
void TestKeyDown(int scanCode);
void TestKeyUp(int scanCode);
void TestMouseMove(int dx, int dy);
// The system pointer moved to (x, y) of the picture.
void TestMousePointAt(int x, int y);
// The system pointer moved to window point (wx, wy), as SDL reports it: the
// position reaches the game through the window's scaling onto the picture.
void TestSystemPointerTo(int wx, int wy);
// The warps asked for (WarpPointer), and the last one's window point.
struct PointerWarp {
  int count = 0;
  int x = 0;
  int y = 0;
};
PointerWarp TestLastPointerWarp();
void TestMouseButton(int button, bool down);  // 0 left, 1 right, 2 middle
void TestMouseWheel(int notches);
// A joystick present at the next OpenInputDevices, and its state.
void TestSetJoystickPresent(bool present);
void TestSetJoystick(int x, int y, uint32_t buttonMask);
// The next reads of the joystick fail (until cleared).
void TestFailJoystickReads(bool fail);
// The window loses or regains the focus: devices are unacquired on loss.
void TestSetInputFocus(bool focused);

void InputDevicesReset();

}  // namespace plat
