#pragma once
// The game's one network context and the calls the main loop and the window
// procedure make on it.
#include <cstdint>

#include "net/flow.h"

// Created with its buffers and receive thread on first use; torn down at
// exit.
NetContext& Net();

void ProcessIncomingMsgs();
void ProcessResendQueue();
void ProcessLatencyQueue();
void NetFatalExit();
int DestroyFlow(int32_t dpId);
