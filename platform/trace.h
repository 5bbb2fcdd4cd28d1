#pragma once
// Diagnostic lines. The test backend keeps the latest of them so a test can
// see what the game reported and in what order; otherwise they go to
// standard error when SKYVANE_TRACE is set in the environment, and are
// dropped (unformatted) when it is not.
#include <deque>
#include <string>

namespace plat {

bool TraceWanted();
void Trace(const char* line);
// A copy of the kept lines, oldest first.
std::deque<std::string> TraceLines();
void TraceReset();

}  // namespace plat
