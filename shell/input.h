#pragma once
// Keyboard, mouse and joystick, read once per idle pass of the main loop:
// the double-buffered key state with auto-repeat, the buffered mouse with
// its press records, the joystick, the action bindings, typed characters,
// the pointer clamp used while steering a unit, and the recorded input log.
// Main thread only.
#include <cstdint>

// Key states in scan-code numbering (bit 0x80 = down). KeysNow is this
// poll's buffer, KeysBefore the previous poll's; each poll swaps them.
extern uint8_t* KeysNow;
extern uint8_t* KeysBefore;
extern int KeyRepeat[256];
extern uint32_t KeyRepeatDue[256];

struct MouseStateRecord {
  int32_t pointerX;
  int32_t pointerY;
  uint32_t pointerPacked;  // {s16 x, s16 y}
  uint8_t leftDown, rightDown, middleDown;
  uint8_t leftChanged, rightChanged, middleChanged;
  // Set by the game when it used a left click; cleared when the button
  // goes up. The right one (shared by the middle button) is never set.
  uint8_t leftConsumed;
  uint8_t rightConsumed;
  // The pointer moved or a button changed during the last poll.
  uint8_t moved;
  uint32_t lastActivity;  // GameClockMs of the last poll with mouse activity
  uint32_t leftPressPos, rightPressPos;  // packed pointer at the last press
  uint32_t leftPressTime, rightPressTime;
  int32_t dragWord;
  int32_t wheelDelta;  // the last wheel event of this poll, 0 without one
  int32_t pendingShiftY;  // added to pointerY at the next poll
  int16_t pointerWorldX, pointerWorldY;
};
extern MouseStateRecord MouseState;

struct JoystickStateRecord {
  int32_t axisX, axisY;  // -1024..1024
  uint8_t buttonDown[32];
  uint8_t buttonChanged[32];
};
extern JoystickStateRecord JoystickState;

// One entry per InputAction: scan code (0 none), mouse button (0 none,
// 1 left, 2 right), joystick button (0 none, else 1-based).
struct KeyBinding {
  uint8_t scanCode;
  uint8_t mouseButton;
  uint8_t joyButton;
};
static_assert(sizeof(KeyBinding) == 3);
using InputAction = int;
constexpr int kInputActionCount = 30;
// The live bindings; filled from the options file or its defaults.
extern KeyBinding KeyBindings[kInputActionCount];

// Receives each typed character while a text field or the console types.
using CharHandlerFn = void (*)(int character, int, int);
extern CharHandlerFn CharHandler;

extern int InputLogActive;
extern int InputLogPosition;
// The chunk of the last input log read, and its length (valid while
// InputLogActive).
extern uint8_t* InputLogBuffer;
extern uint32_t InputLogLength;
constexpr uint32_t kInputLogBufferSize = 100000;

// 1, or 0 after the failure was shown in a display error box.
int InitDirectInput();
void ShutdownDirectInput();
void InputPoll();

int KeyDown(int scan);
int KeyChanged(int scan);
int KeyAutoRepeat(int scan);
void KeyAck(int scan);
void KeysAckAll();

int ActionHeld(InputAction action);
int ActionPressed(InputAction action);
int ActionReleased(InputAction action);

// Button index 0 right, 1 left, 2 middle; 3, 6 and 7 read the right button
// again and 4 and 5 the left (the unit controls use them).
int MouseButtonDown(int button);
int MouseButtonChanged(int button);
int MouseButtonPressed(int button);
int MouseButtonReleased(int button);
int MouseButtonDownUnflagged(int button);
int MouseButtonChangedUnflagged(int button);
uint32_t MouseButtonPressPos(int button);
uint32_t MouseButtonPressTime(int button);

// The character of a scan code under the current Shift state; 0 for keys
// that type nothing.
int ScanCodeToChar(int scan);

// Keeps the pointer within a quarter screen width of a packed map point
// (the player's unit), as the steering controls need.
void KeepPointerNearPoint(uint32_t point);

// Reads a recorded input log from the mission folder; the chunk length, or
// 0 when there is none (or the file is shorter than it claims).
uint32_t LoadInputLog(const char* fileName);

// At every level start; returns the calendar time in seconds (the
// single-player game seed).
uint32_t InputReset();

// Frees the input log and puts every input state back to its start (program
// end).
void InputStateReset();

