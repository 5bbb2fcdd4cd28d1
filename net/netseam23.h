#pragma once
// The session values the unit messages read. (Seam: the multiplayer work
// replaces these.)
#include <cstdint>

// The local flow's current send sequence.
uint32_t GetMySendSeq();
// Flow packets between state records of one unit, adapted to the traffic.
int UnitSyncInterval();
// Seam only: sets both.
void NetSeam23Set(uint32_t sendSeq, int syncInterval);
