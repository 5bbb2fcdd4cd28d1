#pragma once
#include <cstdint>
#include <functional>

#include "platform/messages.h"
#include "platform/system.h"

extern int AppActive;
extern int ActivatedThisPass;
extern int NoIntro;
extern char InitialMapName[64];
extern char MpConfigFileName[168];
extern int FastMachine;
extern int LowSpecMachine;

// Process entry for the real program: SDL backend, argv joined as the
// command line.
int SkyvaneMain(int argc, char** argv);

// The program on whatever platform backend is selected; returns the exit
// code.
int WinMain(const char* commandLine);

// Sets FastMachine and LowSpecMachine from the processor probe: a family
// below 5 or a known speed of at most 133 MHz is a slow machine; without a
// probe both stay 0.
void ApplyProcessorProbe(const plat::CpuProbe& cpu);

// Reads "-nointro", "-640", "-map:" and "-mpconfig:" from a command line.
void ParseCommandLine(const char* commandLine);

// Installs (release 0) or removes the keyboard hook.
void SetKeyboardLock(int release);
// The message hook: sees every message the main loop takes, may blank it
// (message set to WM_NULL) or end the process.
void KeyboardHookProc(plat::AppMsg* msg);

intptr_t MainWndProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
void UpdateFrameStep();
void NetworkSendUpdate();
void SetupWindowRect();
void ReleaseAllSubsystems();
// Handles one message; 0 when it is WM_QUIT.
int DispatchMsg(const plat::AppMsg& msg);

// Tests watch the running program through this, called after every idle
// pass.
void SetIdlePassHook(std::function<void()> hook);
