#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/platform.h"

namespace plat {
namespace {

// Enough for a level load and teardown; older lines fall off the front.
constexpr size_t kKeptLines = 4096;

// The network's receive thread reports too.
std::mutex gMutex;
std::deque<std::string> gLines;

bool EnvWantsTrace() {
  static const bool wanted = std::getenv("SKYVANE_TRACE") != nullptr;
  return wanted;
}

}  // namespace

bool TraceWanted() { return IsTestBackend() || EnvWantsTrace(); }

void Trace(const char* line) {
  if (IsTestBackend()) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gLines.size() == kKeptLines) gLines.pop_front();
    gLines.emplace_back(line);
  }
  if (EnvWantsTrace()) std::fputs(line, stderr);
}

std::deque<std::string> TraceLines() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLines;
}
void TraceReset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gLines.clear();
}

}  // namespace plat
