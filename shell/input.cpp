/*
 * Reads keyboard, mouse and joystick once per InputPoll into shared state that the rest of the
 * program queries. Two key buffers are swapped at each poll, and presses and releases are found by
 * comparing them, so a change is visible until the next poll or until it is acknowledged. Mouse
 * and joystick keep explicit changed flags instead. The action queries join all three devices
 * through KeyBindings, and typed characters go to CharHandler at the end of the poll. The file
 * also loads input logs and resets the input state.
 */
#include "shell/input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/timer.h"
#include "world/map.h"
#include "world/mapview.h"

namespace {

// KeysNow and KeysBefore point into these two halves and trade places at each poll, so a pointer
// kept across polls would refer to the wrong one.
uint8_t gKeyBuffers[2][256];

// Both halves of each modifier pair read as down when either is.
constexpr int kMergedPairs[3][2] = {{42, 54}, {29, 157}, {56, 184}};

// The generic failure code shown when a device cannot be opened.
constexpr int32_t kInputFailed = static_cast<int32_t>(0x80004005u);

// A press counts at once, again after 250 ms and then every 150 ms. Pressed at 1000, the key is
// due at 1250; a poll at 1251 marks it and sets the next time to 1401.
constexpr uint32_t kRepeatFirstMs = 250;
constexpr uint32_t kRepeatNextMs = 150;

// The US main block; letters upper-case, folded by the Shift state.
constexpr char kBaseChars[256] = {
    /*0x00*/ 0, 0, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8, 0,
    /*0x10*/ 'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '[', ']', 13, 0, 'A', 'S',
    /*0x20*/ 'D', 'F', 'G', 'H', 'J', 'K', 'L', ';', '\'', '~', 0, '\\', 'Z', 'X', 'C', 'V',
    /*0x30*/ 'B', 'N', 'M', ',', '.', '/', 0, 0, 0, ' ', 0, 0, 0, 0, 0, 0,
    /*0x40*/ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /*0x50*/ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /*0x60*/ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /*0x70*/ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /*0x80*/ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /*0x90*/ 0, 0, 0, '_', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Digits index the string directly, so '2' gives '@'. Characters without a shifted form,
// upper-case letters among them, come back unchanged.
int ShiftedChar(int c) {
  static constexpr char kDigits[] = ")!@#$%^&*(";
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  switch (c) {
    case '\'': return '"';
    case ',': return '<';
    case '-': return '_';
    case '.': return '>';
    case '/': return '?';
    case ';': return ':';
    case '=': return '+';
    case '[': return '{';
    case '\\': return '|';
    case ']': return '}';
    case '`': return '~';
    default: return c;
  }
}

bool ScanInRange(int scan) { return scan >= 0 && scan < 256; }

// The right and bottom edges are exclusive: a clip from 0 to 800 keeps x within 0 to 799.
void ClampPointer() {
  MouseState.pointerX = Clamp(MouseState.pointerX, ClipRect.left, ClipRect.right - 1);
  MouseState.pointerY = Clamp(MouseState.pointerY, ClipRect.top, ClipRect.bottom - 1);
}

// Must follow a change of pointerX or pointerY, because press positions are copied from the packed
// value.
void UpdatePacked() { MouseState.pointerPacked = PackPoint(MouseState.pointerX, MouseState.pointerY); }

void CentrePointer() {
  MouseState.pointerX = ScreenWidth / 2;
  MouseState.pointerY = ScreenHeight / 2;
  UpdatePacked();
}

// The game moved its pointer itself: the system pointer goes with it, or
// its next motion would report the old place and take the pointer back.
void SystemPointerFollows() { plat::WarpPointer(MouseState.pointerX, MouseState.pointerY); }

void KeyboardPoll() {
  if (plat::ReadKeyboard(KeysNow) != plat::ReadResult::Ok) {
    plat::AcquireKeyboard();
    // A device that cannot be read keeps the previous poll's state, so a
    // lost keyboard shows no changes.
    if (plat::ReadKeyboard(KeysNow) != plat::ReadResult::Ok) std::memcpy(KeysNow, KeysBefore, 256);
  }
  // Has to run before the comparison with the last poll, so that both codes of a pair change
  // together. Code that tests one of them, such as ScanCodeToChar with 42, then covers both keys.
  for (const auto& pair : kMergedPairs) {
    if ((KeysNow[pair[0]] | KeysNow[pair[1]]) & 0x80) KeysNow[pair[0]] = KeysNow[pair[1]] = 0x80;
  }
  // Due times are compared by signed difference, which holds when the tick counter wraps: with a
  // due time of 0xFFFFFF00 and now at 0x10 the difference is 272, so the repeat is due. A repeat
  // flag once set stays set until KeyAck takes it or the key comes up.
  const uint32_t now = plat::TickCount();
  for (int s = 0; s < 256; ++s) {
    if (!(KeysNow[s] & 0x80)) {
      KeyRepeat[s] = 0;
    } else if ((KeysNow[s] ^ KeysBefore[s]) & 0x80) {
      KeyRepeat[s] = 1;
      KeyRepeatDue[s] = now + kRepeatFirstMs;
    } else if (static_cast<int32_t>(now - KeyRepeatDue[s]) > 0) {
      KeyRepeat[s] = 1;
      KeyRepeatDue[s] = now + kRepeatNextMs;
    }
  }
}

void SetButton(uint8_t* down, uint8_t* changed, int32_t data) {
  // Bit 0x80 means down. The changed flag reflects the last event: a press and release within one
  // poll end as down 0 and changed 1, which reads as a release.
  uint8_t state = (data & 0x80) ? 1 : 0;
  *changed = state != *down;
  *down = state;
}

void MousePoll() {
  if (!plat::MouseAcquired()) plat::AcquireMouse();
  // These flags describe a single poll, so they are cleared before the events are read; the down
  // states carry over.
  MouseState.leftChanged = MouseState.rightChanged = MouseState.middleChanged = 0;
  MouseState.moved = 0;
  MouseState.wheelDelta = 0;
  // Drains all waiting events. A lost device is acquired again and read once more, and any other
  // result ends the loop.
  for (;;) {
    plat::MouseEvent ev;
    plat::ReadResult r = plat::ReadMouseEvent(&ev);
    if (r == plat::ReadResult::InputLost || r == plat::ReadResult::NotAcquired) {
      plat::AcquireMouse();
      r = plat::ReadMouseEvent(&ev);
    }
    if (r != plat::ReadResult::Ok) break;
    switch (ev.offset) {
      case plat::kMouseOfsX:
        MouseState.pointerX += ev.data;
        MouseState.moved = 1;
        break;
      case plat::kMouseOfsY:
        MouseState.pointerY += ev.data;
        MouseState.moved = 1;
        break;
      case plat::kMouseOfsPosition:
        // Compared before the new place is stored, so a report of the same position does not count
        // as movement.
        if (plat::MousePositionX(ev.data) != MouseState.pointerX || plat::MousePositionY(ev.data) != MouseState.pointerY)
          MouseState.moved = 1;
        MouseState.pointerX = plat::MousePositionX(ev.data);
        MouseState.pointerY = plat::MousePositionY(ev.data);
        break;
      case plat::kMouseOfsZ:
        // Assigned, not added up: the last wheel event of the poll is the one kept.
        MouseState.wheelDelta = ev.data;
        break;
      case plat::kMouseOfsButton0:
        SetButton(&MouseState.leftDown, &MouseState.leftChanged, ev.data);
        // The consumed mark lasts for as long as the button is held; letting go frees it for the
        // next press.
        if (!MouseState.leftDown) MouseState.leftConsumed = 0;
        break;
      case plat::kMouseOfsButton1:
        SetButton(&MouseState.rightDown, &MouseState.rightChanged, ev.data);
        break;
      case plat::kMouseOfsButton2:
        SetButton(&MouseState.middleDown, &MouseState.middleChanged, ev.data);
        break;
      default:
        break;
    }
    // Clamping after each event keeps overshoot from piling up. With the last column at 799, a
    // pointer at 790 moved by 50 and then by -10 ends at 789, not 830.
    ClampPointer();
  }
  // A shift asked for elsewhere is applied once, after the device's own motion, and the system
  // pointer is moved along with it.
  if (MouseState.pendingShiftY != 0) {
    MouseState.pointerY += MouseState.pendingShiftY;
    MouseState.pendingShiftY = 0;
    MouseState.moved = 1;
    ClampPointer();
    SystemPointerFollows();
  }
  UpdatePacked();
  if ((MouseState.leftDown && MouseState.leftChanged) || (MouseState.rightDown && MouseState.rightChanged))
    MouseState.dragWord = 0;
  // A click counts as activity even without motion, so InputPoll refreshes lastActivity for it.
  if (MouseState.leftChanged || MouseState.rightChanged) MouseState.moved = 1;
}

void JoystickPoll() {
  if (!plat::JoystickKept()) return;
  // Cleared before the read, so a failed read leaves centred axes and no button changes, while the
  // buttons' down states keep their last values.
  JoystickState.axisX = JoystickState.axisY = 0;
  std::memset(JoystickState.buttonChanged, 0, sizeof JoystickState.buttonChanged);
  plat::JoystickReading reading;
  if (plat::ReadJoystick(&reading) != plat::ReadResult::Ok) {
    plat::AcquireJoystick();
    if (plat::ReadJoystick(&reading) != plat::ReadResult::Ok) return;
  }
  JoystickState.axisX = reading.x;
  JoystickState.axisY = reading.y;
  for (int b = 0; b < 32; ++b) SetButton(&JoystickState.buttonDown[b], &JoystickState.buttonChanged[b], reading.buttons[b]);
}

void TypedCharacters() {
  // CharHandler is tested on every pass because the handler may remove itself while the loop runs.
  for (int s = 0; s < 256 && CharHandler; ++s) {
    if (s == 29 || s == 42 || s == 54 || s == 157) continue;
    // Works on changes only, so a held key is typed once; repeating is left to KeyAutoRepeat.
    if (!((KeysNow[s] ^ KeysBefore[s]) & 0x80)) continue;
    const bool down = KeysNow[s] & 0x80;
    // Enter is typed when it comes up, so the key that ends a line is not
    // also seen going down by whatever takes over.
    if (s == 28 ? down : !down) continue;
    int c = ScanCodeToChar(s);
    if (c != 0) CharHandler(c, 0, 0);
  }
}

// The live binding of an action; null outside the table (the unit controls
// ask for actions the table does not hold).
const KeyBinding* Binding(InputAction action) {
  if (action < 0 || action >= kInputActionCount) return nullptr;
  return &KeyBindings[action];
}

// Mouse button of a binding: 1 left, 2 right; state read as down/changed.
bool BoundMouse(const KeyBinding& b, bool wantDown, bool needChange) {
  // The two flags select the query: (true, false) is held, (true, true) is pressed in this poll
  // and (false, true) is released in this poll.
  uint8_t down, changed;
  if (b.mouseButton == 1) {
    down = MouseState.leftDown;
    changed = MouseState.leftChanged;
  } else if (b.mouseButton == 2) {
    down = MouseState.rightDown;
    changed = MouseState.rightChanged;
  } else {
    return false;
  }
  return (down != 0) == wantDown && (!needChange || changed);
}

bool BoundJoy(const KeyBinding& b, bool wantDown, bool needChange) {
  // Joystick buttons are numbered from 1 in a binding, with 0 for none: button 1 reads array
  // element 0 and button 32 element 31.
  if (b.joyButton == 0 || b.joyButton > 32) return false;
  int i = b.joyButton - 1;
  return (JoystickState.buttonDown[i] != 0) == wantDown && (!needChange || JoystickState.buttonChanged[i]);
}

enum class Btn { Left, Right, Middle, None };
// Several indexes lead to the same button, for example 1, 4 and 5 to the left one. This numbering
// differs from the one in KeyBinding, where 2 is the right button rather than the middle.
Btn ButtonOf(int index) {
  switch (index) {
    case 0: case 3: case 6: case 7: return Btn::Right;
    case 1: case 4: case 5: return Btn::Left;
    case 2: return Btn::Middle;
    default: return Btn::None;
  }
}

uint8_t BtnDown(Btn b) {
  switch (b) {
    case Btn::Left: return MouseState.leftDown;
    case Btn::Right: return MouseState.rightDown;
    case Btn::Middle: return MouseState.middleDown;
    default: return 0;
  }
}

uint8_t BtnChanged(Btn b) {
  switch (b) {
    case Btn::Left: return MouseState.leftChanged;
    case Btn::Right: return MouseState.rightChanged;
    case Btn::Middle: return MouseState.middleChanged;
    default: return 0;
  }
}

// The middle button has no mark of its own and shares the right button's.
uint8_t BtnConsumed(Btn b) {
  switch (b) {
    case Btn::Left: return MouseState.leftConsumed;
    case Btn::Right:
    case Btn::Middle: return MouseState.rightConsumed;
    default: return 0;
  }
}

// Leaves the log inactive with no buffer, so it can be called again or when nothing was loaded.
void FreeInputLog() {
  if (InputLogBuffer) TrackedFree(InputLogBuffer);
  InputLogBuffer = nullptr;
  InputLogLength = 0;
  InputLogActive = 0;
  InputLogPosition = 0;
}

}  // namespace

uint8_t* KeysNow = gKeyBuffers[0];
uint8_t* KeysBefore = gKeyBuffers[1];
int KeyRepeat[256];
uint32_t KeyRepeatDue[256];
// The pointer starts at the centre of the default screen.
MouseStateRecord MouseState = [] {
  MouseStateRecord m{};
  m.pointerX = 400;
  m.pointerY = 300;
  m.pointerPacked = PackPoint(400, 300);
  return m;
}();
JoystickStateRecord JoystickState;
KeyBinding KeyBindings[kInputActionCount];
CharHandlerFn CharHandler = nullptr;
int InputLogActive = 0;
int InputLogPosition = 0;
uint8_t* InputLogBuffer = nullptr;
uint32_t InputLogLength = 0;

// Returns 1 on success; otherwise it shows an error box naming the device that failed and returns
// 0.
int InitDirectInput() {
  switch (plat::OpenInputDevices()) {
    case plat::InputOpenResult::Ok:
      break;
    case plat::InputOpenResult::NoInput:
      DDErrorBox(kInputFailed, "DirectInputCreate()");
      return 0;
    case plat::InputOpenResult::MouseFailed:
      DDErrorBox(kInputFailed, "CreateDevice (mouse)");
      return 0;
    case plat::InputOpenResult::KeyboardFailed:
      DDErrorBox(kInputFailed, "CreateDevice (keyboard)");
      return 0;
  }
  KeysNow = gKeyBuffers[0];
  KeysBefore = gKeyBuffers[1];
  return 1;
}

void ShutdownDirectInput() { plat::CloseInputDevices(); }

void InputPoll() {
  // The swap comes first: the last poll's state becomes KeysBefore, and KeyboardPoll then
  // overwrites the older buffer.
  std::swap(KeysNow, KeysBefore);
  KeyboardPoll();
  MousePoll();
  JoystickPoll();
  TypedCharacters();
  // World position is the screen position plus the map view's origin, cut to 16 bits.
  MouseState.pointerWorldX = static_cast<int16_t>(MouseState.pointerX + MapState.ScreenRect.left);
  MouseState.pointerWorldY = static_cast<int16_t>(MouseState.pointerY + MapState.ScreenRect.top);
  // Activity is stamped with the game clock, while the press times below use the system tick, so
  // the two must not be compared.
  if (MouseState.moved) MouseState.lastActivity = GameInfo.GameClockMs;
  // Needs the packed position that MousePoll has just refreshed.
  if (MouseState.leftDown && MouseState.leftChanged) {
    MouseState.leftPressPos = MouseState.pointerPacked;
    MouseState.leftPressTime = plat::TickCount();
  }
  if (MouseState.rightDown && MouseState.rightChanged) {
    MouseState.rightPressPos = MouseState.pointerPacked;
    MouseState.rightPressTime = plat::TickCount();
  }
}

int KeyDown(int scan) { return ScanInRange(scan) && (KeysNow[scan] & 0x80) ? 1 : 0; }

// True for a press as well as a release; combine it with KeyDown to tell them apart.
int KeyChanged(int scan) { return ScanInRange(scan) && ((KeysNow[scan] ^ KeysBefore[scan]) & 0x80) ? 1 : 0; }

int KeyAutoRepeat(int scan) { return ScanInRange(scan) ? KeyRepeat[scan] : 0; }

// Hides the key's change and repeat from later tests in this poll. KeyDown still reports a held
// key, and its eventual release shows up as a new change.
void KeyAck(int scan) {
  if (!ScanInRange(scan)) return;
  KeysBefore[scan] = KeysNow[scan];
  KeyRepeat[scan] = 0;
}

// Takes the key changes only: the repeat flags and the mouse and joystick changes remain.
void KeysAckAll() { std::memcpy(KeysBefore, KeysNow, 256); }

int ActionHeld(InputAction action) {
  const KeyBinding* b = Binding(action);
  if (!b) return 0;
  return KeyDown(b->scanCode) || BoundMouse(*b, true, false) || BoundJoy(*b, true, false);
}

int ActionPressed(InputAction action) {
  const KeyBinding* b = Binding(action);
  if (!b) return 0;
  return (KeyDown(b->scanCode) && KeyChanged(b->scanCode)) || BoundMouse(*b, true, true) || BoundJoy(*b, true, true);
}

int ActionReleased(InputAction action) {
  const KeyBinding* b = Binding(action);
  if (!b) return 0;
  // Scan code 0 is no key: never down, so never released either.
  return (b->scanCode != 0 && !KeyDown(b->scanCode) && KeyChanged(b->scanCode)) || BoundMouse(*b, false, true) ||
         BoundJoy(*b, false, true);
}

int MouseButtonDown(int button) { return BtnDown(ButtonOf(button)); }
int MouseButtonChanged(int button) { return BtnChanged(ButtonOf(button)); }
int MouseButtonPressed(int button) {
  Btn b = ButtonOf(button);
  return BtnDown(b) && BtnChanged(b);
}
int MouseButtonReleased(int button) {
  Btn b = ButtonOf(button);
  return b != Btn::None && !BtnDown(b) && BtnChanged(b);
}
// For callers that must leave alone a button whose current press something else has already
// claimed.
int MouseButtonDownUnflagged(int button) {
  Btn b = ButtonOf(button);
  return BtnDown(b) && !BtnConsumed(b);
}
int MouseButtonChangedUnflagged(int button) {
  Btn b = ButtonOf(button);
  return BtnChanged(b) && !BtnConsumed(b);
}
// The middle button reports the right button's press position, since its own is not recorded; the
// press time works the same way.
uint32_t MouseButtonPressPos(int button) {
  switch (ButtonOf(button)) {
    case Btn::Left: return MouseState.leftPressPos;
    case Btn::Right:
    case Btn::Middle: return MouseState.rightPressPos;
    default: return 0;
  }
}
uint32_t MouseButtonPressTime(int button) {
  switch (ButtonOf(button)) {
    case Btn::Left: return MouseState.leftPressTime;
    case Btn::Right:
    case Btn::Middle: return MouseState.rightPressTime;
    default: return 0;
  }
}

// Turns a scan code into a character using the current Shift state: code 16 gives 'q', or 'Q' with
// Shift, and code 3 gives '2' or '@'. Zero means the key types nothing.
int ScanCodeToChar(int scan) {
  if (!ScanInRange(scan)) return 0;
  int c = static_cast<unsigned char>(kBaseChars[scan]);
  if (c == 0) return 0;
  if (KeysNow[42] & 0x80) return ShiftedChar(c);
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  return c;
}

void KeepPointerNearPoint(uint32_t point) {
  const int beforeX = MouseState.pointerX, beforeY = MouseState.pointerY;
  const int r = ScreenWidth / 4;
  const int px = PointX(point), py = PointY(point);
  // The pointer's offset from the point in map pixels, so both have to be in map coordinates
  // before they are compared.
  int dx = MouseState.pointerX + MapState.ScreenRect.left - px;
  int dy = MouseState.pointerY + MapState.ScreenRect.top - py;
  const int ax = std::abs(dx), ay = std::abs(dy);
  // Limits the offset to a quarter of the screen's width along its longer axis and scales the
  // other axis to keep the direction. With a width of 800 the limit is 200, so an offset of (400,
  // 100) becomes (200, 50).
  if (ax > ay && ax > r) {
    dy = dy * r / ax;
    dx = dx > 0 ? r : -r;
  } else if (ay >= ax && ay > r) {
    dx = dx * r / ay;
    dy = dy > 0 ? r : -r;
  }
  const int w = MapViewRect.right - MapViewRect.left;
  const int h = MapViewRect.bottom - MapViewRect.top;
  // The view's centre when it is aimed at the point but kept inside the map. With a view 600 wide,
  // a point at x 100 gives a centre of 300, so the point appears 200 pixels left of the middle.
  const int cx = Clamp(px, w / 2, MapPixelWidth() - w / 2 - 1);
  const int cy = Clamp(py, h / 2, MapPixelHeight() - h / 2 - 1);
  MouseState.pointerX = dx + px + (MapViewRect.left + MapViewRect.right) / 2 - cx;
  MouseState.pointerY = dy + py + (MapViewRect.top + MapViewRect.bottom) / 2 - cy;
  // A unit near the map's edge sits off the view's centre, and its quarter
  // screen can reach past the screen: the pointer stays on it.
  ClampPointer();
  UpdatePacked();
  // The system pointer is moved only when the position really changed.
  if (MouseState.pointerX != beforeX || MouseState.pointerY != beforeY) SystemPointerFollows();
}

uint32_t LoadInputLog(const char* fileName) {
  if (!InputLogBuffer) {
    // The buffer is allocated on the first load and reused by later ones; the key state is cleared
    // along with that allocation.
    InputLogBuffer = static_cast<uint8_t*>(TrackedAlloc(kInputLogBufferSize));
    std::memset(gKeyBuffers, 0, sizeof gKeyBuffers);
  }
  uint32_t length = 0;
  size_t got = 0;
  FILE* f = nullptr;
  if (InputLogBuffer && fileName && ChangeToDataDir(GameInfo.MissionFolder)) f = plat::OpenFile(fileName, "rb");
  if (f) {
    uint8_t header[8];
    if (std::fread(header, 1, sizeof header, f) == sizeof header) {
      // The length is stored low byte first in header bytes 4 to 7: 10 27 00 00 in hexadecimal
      // means 10000.
      length = static_cast<uint32_t>(header[4]) | static_cast<uint32_t>(header[5]) << 8 |
               static_cast<uint32_t>(header[6]) << 16 | static_cast<uint32_t>(header[7]) << 24;
      // The read is capped at the buffer's size. A longer log then yields fewer bytes than its
      // length and is refused below.
      size_t want = length < kInputLogBufferSize ? length : kInputLogBufferSize;
      got = std::fread(InputLogBuffer, 1, want, f);
    }
    std::fclose(f);
  }
  // A log must hold every byte it claims, so its reader never runs past
  // what was read.
  if (length == 0 || got != length) {
    // A failed load also discards a log loaded earlier, so no log stays active after a return of
    // 0.
    FreeInputLog();
    return 0;
  }
  InputLogLength = length;
  InputLogPosition = 0;
  InputLogActive = 1;
  return length;
}

// Puts the pointer back in the centre and restarts the random call count, then returns the
// calendar time in seconds. The key buffers keep their contents; only the pointers to them go back
// to their starting order.
uint32_t InputReset() {
  GameRandCallCount = 0;
  KeysNow = gKeyBuffers[0];
  KeysBefore = gKeyBuffers[1];
  CentrePointer();
  SystemPointerFollows();
  return plat::CalendarSeconds();
}

void InputStateReset() {
  FreeInputLog();
  std::memset(gKeyBuffers, 0, sizeof gKeyBuffers);
  KeysNow = gKeyBuffers[0];
  KeysBefore = gKeyBuffers[1];
  std::memset(KeyRepeat, 0, sizeof KeyRepeat);
  std::memset(KeyRepeatDue, 0, sizeof KeyRepeatDue);
  // The cleared record would leave the pointer in the corner, so it is centred again; unlike
  // InputReset, this does not move the system pointer.
  MouseState = MouseStateRecord{};
  CentrePointer();
  JoystickState = JoystickStateRecord{};
  // An all-zero binding names no key, mouse button or joystick button, so actions stay silent
  // until the bindings are filled again.
  std::memset(KeyBindings, 0, sizeof KeyBindings);
  CharHandler = nullptr;
}
