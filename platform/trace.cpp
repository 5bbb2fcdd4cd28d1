#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace plat {
namespace {

// Enough for a level load and teardown; older lines fall off the front.
constexpr size_t kKeptLines = 4096;

std::deque<std::string> gLines;

bool EnvWantsTrace() {
  static const bool wanted = std::getenv("SKYVANE_TRACE") != nullptr;
  return wanted;
}

}  // namespace

bool TraceWanted() { return IsTestBackend() || EnvWantsTrace(); }

void Trace(const char* line) {
  if (IsTestBackend()) {
    if (gLines.size() == kKeptLines) gLines.pop_front();
    gLines.emplace_back(line);
  }
  if (EnvWantsTrace()) std::fputs(line, stderr);
}

const std::deque<std::string>& TraceLines() { return gLines; }
void TraceReset() { gLines.clear(); }

}  // namespace plat
