#pragma once
// Keyboard, mouse and joystick. (Seam: the input work replaces these.)
bool InitDirectInput();
void ShutdownDirectInput();
void PollInput();
void InputReset();
// True when the key (scan code) was released since the last poll.
bool KeyReleased(int scanCode);
// Acknowledges the change of one key, or of all keys.
void KeyAckChange(int scanCode);
void KeyAckAllChanges();
bool AnyKeyReleased();
bool MouseLeftReleased();
void MouseAckLeftChange();
bool ActionReleased(int action);

// Scan codes used by the shell itself.
enum : int { kScanEsc = 0x01, kScanEnter = 0x1C, kScanSpace = 0x39, kScanF1 = 0x3B };
