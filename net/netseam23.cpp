/*
 * Holds two values in plain globals, 0 and 4 until the setter replaces both.
 */
#include "net/netseam23.h"

namespace {
uint32_t gSeq = 0;
int gInterval = 4;
}  // namespace

uint32_t GetMySendSeq() { return gSeq; }
int UnitSyncInterval() { return gInterval; }
void NetSeam23Set(uint32_t sendSeq, int syncInterval) {
  gSeq = sendSeq;
  gInterval = syncInterval;
}
