#include "platform/system.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/platform.h"

namespace plat {
namespace {

int gLockFd = -1;

// A folder only this user may enter: our own, not a link, closed to others.
bool IsPrivateFolder(const std::string& path, std::string* why) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) *why = path + " is not a folder";
  else if (st.st_uid != ::geteuid()) *why = path + " belongs to another user";
  else if (st.st_mode & 077) *why = path + " is open to other users";
  else return true;
  return false;
}

// The user's runtime folder when it is private, else a private folder of
// our own below the temporary folder (made when missing). A shared folder
// would let another user hold the lock and keep the game from starting.
bool LockFolder(std::string* folder, std::string* why) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string unused;
  if (xdg && *xdg && IsPrivateFolder(xdg, &unused)) {
    *folder = xdg;
    return true;
  }
  const char* tmp = std::getenv("TMPDIR");
  *folder = std::string((tmp && *tmp) ? tmp : "/tmp") + "/skyvane-" + std::to_string(::geteuid());
  if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
    *why = *folder + ": " + std::strerror(errno);
    return false;
  }
  return IsPrivateFolder(*folder, why);
}

// Opens (or makes) our lock file; -1 with the reason when there is none.
int OpenLockFile(const std::string& name, std::string* why) {
  std::string folder;
  if (!LockFolder(&folder, why)) return -1;
  std::string path = folder + "/" + name + "-" + std::to_string(::geteuid()) + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *why = path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    *why = path + " is not a file of this user";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool AcquireInstanceLock(const std::string& name) {
  if (gLockFd >= 0) return true;
  std::string why;
  int fd = OpenLockFile(name, &why);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      ::close(fd);
      return false;
    }
    why = std::string("cannot lock: ") + std::strerror(errno);
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    // Refusing to run would let a stray file stop the game; say why instead.
    std::fprintf(stderr, "skyvane: running without the single-instance lock (%s)\n", why.c_str());
    return true;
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

bool StartProgram(const std::string& file, const std::vector<std::string>& args) {
  if (file.empty() || file.find('/') != std::string::npos) return false;
  const std::string path = "./" + file;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(file.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  return ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

bool ProgramAvailable(const std::string& file) {
  if (file.empty() || file.find('/') != std::string::npos) return false;
  const std::string path = "./" + file;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void SystemReset() {
  ReleaseInstanceLock();
}

}  // namespace plat
