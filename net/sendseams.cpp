/*
 * Answers four getters from plain globals that NetSendSeamSet replaces together; until then tick
 * and sequence are 0, the intervals 16 and 4.
 */
#include "net/sendseams.h"

namespace {
uint32_t gTick = 0, gSeq = 0, gLong = 16, gShort = 4;
}

uint32_t NetSessionSendTick() { return gTick; }
uint32_t FlowNextSendSeq() { return gSeq; }
uint32_t NetLongInterval() { return gLong; }
uint32_t NetShortInterval() { return gShort; }
void NetSendSeamSet(uint32_t tick, uint32_t seq, uint32_t longInterval, uint32_t shortInterval) {
  gTick = tick;
  gSeq = seq;
  gLong = longInterval;
  gShort = shortInterval;
}
