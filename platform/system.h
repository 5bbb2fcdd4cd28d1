#pragma once
#include <string>

namespace plat {

// Single instance: an advisory lock on a file named after the mutex in the
// user's runtime folder ($XDG_RUNTIME_DIR, else the temporary folder). The
// lock goes with the process. True when this process now holds it; false
// when another process does.
bool AcquireInstanceLock(const std::string& name);
void ReleaseInstanceLock();

// The processor probe: family and nominal speed in MHz, read from the
// processor. available is false when they cannot be read.
struct CpuProbe {
  bool available = false;
  int family = 0;
  int mhz = 0;
};
CpuProbe ProbeCpu();

// Ends the process at once with the given code, running only the clean-up
// of global objects (the run-time exit).
[[noreturn]] void ExitProcess(int code);

void SystemReset();

}  // namespace plat
