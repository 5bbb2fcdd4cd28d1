#pragma once
// The session's send clock as the army-message senders read it. (Seam: the
// multiplayer session work replaces these.)
#include <cstdint>

// Tick count of the current send step, in ms.
uint32_t NetSessionSendTick();
// The next sequence number of the local flow queue.
uint32_t FlowNextSendSeq();
// The long and short resend intervals, counted in flow packets.
uint32_t NetLongInterval();
uint32_t NetShortInterval();

// Seam only: sets the values above.
void NetSendSeamSet(uint32_t tick, uint32_t seq, uint32_t longInterval, uint32_t shortInterval);
