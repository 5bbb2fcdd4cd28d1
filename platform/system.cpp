#include "platform/system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/platform.h"

namespace plat {
namespace {

int gLockFd = -1;

std::string RuntimeDir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) return xdg;
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? tmp : "/tmp";
}

}  // namespace

bool AcquireInstanceLock(const std::string& name) {
  if (gLockFd >= 0) return true;
  std::string path = RuntimeDir() + "/" + name + "-" + std::to_string(::getuid()) + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // no place for a lock: do not refuse to run
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  gLockFd = fd;
  return true;
}

void ReleaseInstanceLock() {
  if (gLockFd >= 0) ::close(gLockFd);
  gLockFd = -1;
}

CpuProbe ProbeCpu() {
  if (IsTestBackend()) return CpuProbe{};
  CpuProbe p;
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  bool haveFamily = false;
  while (std::getline(in, line)) {
    auto value = [&]() { return line.substr(line.find(':') + 1); };
    if (!haveFamily && line.rfind("cpu family", 0) == 0 && line.find(':') != std::string::npos) {
      p.family = std::atoi(value().c_str());
      haveFamily = true;
    } else if (p.mhz == 0 && line.rfind("cpu MHz", 0) == 0 && line.find(':') != std::string::npos) {
      p.mhz = static_cast<int>(std::atof(value().c_str()));
    }
  }
  // Processors that report no family (not x86) are modern ones: count them
  // as family 6 so only a measured low speed marks a slow machine.
  if (!haveFamily) p.family = 6;
  p.available = true;
  return p;
}


void ExitProcess(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

void SystemReset() {
  ReleaseInstanceLock();
}

}  // namespace plat
