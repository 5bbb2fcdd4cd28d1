#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace plat {
namespace {

std::string gCurrentDir;

std::vector<std::string> SplitName(std::string_view name) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

std::string Join(const std::string& dir, const std::string& part) {
  if (dir.empty()) return part;
  if (dir.back() == '/') return dir + part;
  return dir + "/" + part;
}

// Finds one entry of dir by name, exact spelling first.
std::optional<std::string> FindEntry(const std::string& dir, const std::string& part) {
  std::string exact = Join(dir, part);
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, part.c_str()) == 0) {
      found = Join(dir, e->d_name);
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::optional<std::string> Resolve(const std::string& dir, std::string_view name, bool lastMayBeMissing) {
  if (!IsSafeName(name)) return std::nullopt;
  std::vector<std::string> parts = SplitName(name);
  std::string path = dir;
  for (size_t i = 0; i < parts.size(); ++i) {
    auto next = FindEntry(path, parts[i]);
    if (!next) {
      if (lastMayBeMissing && i + 1 == parts.size()) return Join(path, parts[i]);
      return std::nullopt;
    }
    path = *next;
  }
  return path;
}

bool IsWriteMode(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

}  // namespace

bool IsSafeName(std::string_view name) {
  if (name.empty() || name.size() > 4096) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  if (name.find('\0') != std::string_view::npos) return false;
  std::vector<std::string> parts = SplitName(name);
  if (parts.empty()) return false;
  for (const std::string& p : parts) {
    if (p == "." || p == "..") return false;
  }
  return true;
}

std::optional<std::string> ResolvePath(const std::string& dir, std::string_view name) {
  return Resolve(dir, name, false);
}

std::optional<std::string> ResolveForWrite(const std::string& dir, std::string_view name) {
  return Resolve(dir, name, true);
}

const std::string& CurrentDir() {
  if (gCurrentDir.empty()) {
    std::error_code ec;
    gCurrentDir = std::filesystem::current_path(ec).string();
  }
  return gCurrentDir;
}

void SetCurrentDir(const std::string& absolutePath) { gCurrentDir = absolutePath; }

bool ChangeDir(std::string_view name) {
  auto p = ResolvePath(CurrentDir(), name);
  if (!p || !IsDirectory(*p)) return false;
  gCurrentDir = *p;
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FILE* OpenFile(std::string_view name, const char* mode) {
  auto p = IsWriteMode(mode) ? ResolveForWrite(CurrentDir(), name) : ResolvePath(CurrentDir(), name);
  if (!p) return nullptr;
  if (!IsWriteMode(mode) && !FileExists(*p)) return nullptr;
  return std::fopen(p->c_str(), mode);
}

bool ReadWholeFile(std::string_view name, std::vector<uint8_t>* out, size_t maxBytes) {
  FILE* f = OpenFile(name, "rb");
  if (!f) return false;
  out->clear();
  uint8_t chunk[65536];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, f);
    if (n == 0) break;
    if (out->size() + n > maxBytes) {
      ok = false;
      break;
    }
    out->insert(out->end(), chunk, chunk + n);
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  if (!ok) out->clear();
  return ok;
}

char* ReadLine(char* buffer, int size, FILE* file) {
  if (!std::fgets(buffer, size, file)) return nullptr;
  size_t n = std::strlen(buffer);
  if (n >= 2 && buffer[n - 1] == '\n' && buffer[n - 2] == '\r') {
    buffer[n - 2] = '\n';
    buffer[n - 1] = '\0';
  } else if (n >= 1 && buffer[n - 1] == '\r') {
    // A CR at the end of the read is dropped only when the LF follows (or
    // the file ends), so a long line cut at a CR keeps its text.
    int c = std::fgetc(file);
    if (c == '\n') {
      buffer[n - 1] = '\n';
    } else {
      if (c != EOF) std::ungetc(c, file);
      else buffer[n - 1] = '\0';
    }
  }
  return buffer;
}

bool MakeDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return IsDirectory(path);
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

void FilesReset() { gCurrentDir.clear(); }

}  // namespace plat
