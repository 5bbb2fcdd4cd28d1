/*
 * Keeps call names in order; at 4096 entries the oldest 2048 are dropped before the next is added.
 */
#include "shell/seamcalls.h"

namespace {
std::vector<std::string> gCalls;
constexpr size_t kMaxCalls = 4096;
}  // namespace

void SeamCalled(const char* name) {
  if (gCalls.size() >= kMaxCalls) gCalls.erase(gCalls.begin(), gCalls.begin() + kMaxCalls / 2);
  gCalls.emplace_back(name);
}

const std::vector<std::string>& SeamCallLog() { return gCalls; }
void SeamCallLogReset() { gCalls.clear(); }
