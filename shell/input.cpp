#include "shell/input.h"

#include "shell/timer.h"

bool InitDirectInput() { return true; }
void ShutdownDirectInput() {}
void PollInput() {}
void InputReset() { GameRandCallCount = 0; }
bool KeyReleased(int) { return false; }
void KeyAckChange(int) {}
void KeyAckAllChanges() {}
bool AnyKeyReleased() { return false; }
bool MouseLeftReleased() { return false; }
void MouseAckLeftChange() {}
bool ActionReleased(int) { return false; }
