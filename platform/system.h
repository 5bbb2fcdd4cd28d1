#pragma once
#include <string>
#include <vector>

namespace plat {

// Single instance: an advisory lock on a file named after the mutex in a
// folder private to the user ($XDG_RUNTIME_DIR, else "skyvane-<uid>" made
// with mode 0700 in the temporary folder). The lock goes with the process.
// False only when another process holds it; when no lock can be taken (the
// folder is shared or not ours, the file is another user's) the reason goes
// to standard error and the result is true.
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

// Starts a program of the current folder with the given arguments, without
// a shell and without searching the path, and does not wait for it. False
// when the name is empty or holds a '/', or the program cannot be started.
bool StartProgram(const std::string& file, const std::vector<std::string>& args);
// Whether StartProgram could start that program of the current folder: a
// file there that may be run.
bool ProgramAvailable(const std::string& file);

void SystemReset();

}  // namespace plat
