/*
 * Opens, reads, lists, removes and replaces files by names taken below a remembered current
 * folder. A name is checked, split at either slash and matched against the real folder entries one
 * component at a time; only the path found that way goes to the C library or the system.
 * Whole-file writing, SetCurrentDir and MakeDirectories instead take a path as given. The current
 * folder and the test flag are plain globals without a lock, so changing them while another thread
 * resolves names is a race.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>

namespace plat {
namespace {

// Empty means not asked yet: CurrentDir fills it on first use, and FilesReset puts it back to that
// state.
std::string gCurrentDir;
bool gNoMemoryForNextRead = false;

// Empty components vanish, so "a//b\c/" gives a, b and c. A name made only of separators gives an
// empty list, which IsSafeName refuses.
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

// An empty dir gives the bare part, which keeps the path relative, and a dir of "/" gets no second
// slash.
std::string Join(const std::string& dir, const std::string& part) {
  if (dir.empty()) return part;
  if (dir.back() == '/') return dir + part;
  return dir + "/" + part;
}

// Finds one entry of dir by name, exact spelling first.
std::optional<std::string> FindEntry(const std::string& dir, const std::string& part) {
  std::string exact = Join(dir, part);
  struct stat st;
  // lstat lets a link count as an entry even when its target is missing.
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    // When several entries differ only in case and none is exact, the first that readdir returns
    // wins.
    if (::strcasecmp(e->d_name, part.c_str()) == 0) {
      found = Join(dir, e->d_name);
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Builds the path from the spelling on disk: with a folder Data holding Maps, the name "DATA\maps"
// ends in Data/Maps. Each component is looked up in the folder found for the one before it.
std::optional<std::string> Resolve(const std::string& dir, std::string_view name, bool lastMayBeMissing) {
  if (!IsSafeName(name)) return std::nullopt;
  std::vector<std::string> parts = SplitName(name);
  std::string path = dir;
  for (size_t i = 0; i < parts.size(); ++i) {
    auto next = FindEntry(path, parts[i]);
    if (!next) {
      // Only the last component may be missing; a missing folder on the way still fails, so a
      // write never creates folders.
      if (lastMayBeMissing && i + 1 == parts.size()) return Join(path, parts[i]);
      return std::nullopt;
    }
    path = *next;
  }
  return path;
}

// "r+" counts as writing too; on a missing file it passes the resolver and then fopen itself
// fails.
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
    // Components are compared whole, so a name such as "..a" is still allowed.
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
    // The error_code form does not throw; on failure the string stays empty and the next call asks
    // again.
    gCurrentDir = std::filesystem::current_path(ec).string();
  }
  return gCurrentDir;
}

void SetCurrentDir(const std::string& absolutePath) { gCurrentDir = absolutePath; }

// Since ".." is refused, this can only go down; going back up takes SetCurrentDir. On failure the
// current folder is unchanged.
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
  // Without this check fopen could open a folder for reading, or wait on a pipe with no writer.
  if (!IsWriteMode(mode) && !FileExists(*p)) return nullptr;
  return std::fopen(p->c_str(), mode);
}

namespace {

// Reads an open file into bytes, sized once from the file so that a large
// file never needs a second copy while it grows.
bool ReadOpenFile(FILE* f, std::vector<uint8_t>* bytes, size_t maxBytes) {
  struct stat st;
  // Measuring the open handle, not the name, ties the size to the very file that is read below.
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > maxBytes)
    return false;
  if (gNoMemoryForNextRead) {
    gNoMemoryForNextRead = false;
    throw std::bad_alloc();
  }
  bytes->resize(static_cast<size_t>(st.st_size));
  // The second resize trims the buffer if the file turned out shorter than measured.
  bytes->resize(std::fread(bytes->data(), 1, bytes->size(), f));
  // A file that grew since it was measured is read on, within the cap.
  uint8_t chunk[65536];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, f)) {
    // The size never exceeds maxBytes here, so the subtraction cannot wrap: with a cap of 100 and
    // 90 bytes held, a chunk of 11 is refused.
    if (n > maxBytes - bytes->size()) return false;
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  return !std::ferror(f);
}

}  // namespace

bool ReadWholeFile(std::string_view name, std::vector<uint8_t>* out, size_t maxBytes) {
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<uint8_t>().swap(*out);
  FILE* f = OpenFile(name, "rb");
  if (!f) return false;
  bool ok = false;
  try {
    ok = ReadOpenFile(f, out, maxBytes);
  } catch (const std::exception&) {
    // Out of memory: the reader fails like any other unreadable file.
    ok = false;
  }
  std::fclose(f);
  if (!ok) std::vector<uint8_t>().swap(*out);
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
    // With size 4 and the text "ab\r\n", fgets stops at "ab\r"; the LF taken here replaces the CR,
    // so the line still fits the buffer.
    if (c == '\n') {
      buffer[n - 1] = '\n';
    } else {
      if (c != EOF) std::ungetc(c, file);
      else buffer[n - 1] = '\0';
    }
  }
  return buffer;
}

std::vector<FolderEntry> ListFolder(std::string_view name) {
  std::vector<FolderEntry> out;
  std::optional<std::string> dir = name.empty() ? std::optional<std::string>(CurrentDir()) : ResolvePath(CurrentDir(), name);
  if (!dir) return out;
  DIR* d = ::opendir(dir->c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    // An entry that vanished since readdir fails lstat and is listed as not a folder.
    const bool folder = ::lstat(Join(*dir, e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    out.push_back(FolderEntry{e->d_name, folder});
  }
  ::closedir(d);
  return out;
}

// unlink acts on the last component itself, so removing a link leaves its target alone.
bool RemoveFile(std::string_view name) {
  std::optional<std::string> path = ResolvePath(CurrentDir(), name);
  return path && ::unlink(path->c_str()) == 0;
}

bool RemoveEmptyFolder(std::string_view name) {
  std::optional<std::string> path = ResolvePath(CurrentDir(), name);
  return path && ::rmdir(path->c_str()) == 0;
}

bool MakeDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // create_directories reports false for a folder that already existed, so the outcome is tested
  // directly.
  return IsDirectory(path);
}

namespace {

// write may take fewer bytes than asked, so the loop continues from where it stopped; an
// interrupted call is repeated.
bool WriteAll(int fd, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A fresh temporary beside the target, made exclusively: a name someone
// planted (a link or a file) is passed over, never opened.
int CreateTemporary(int dirFd, const char* base, char* temp, size_t tempSize) {
  static std::atomic<uint32_t> serial{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The base is cut to 160 characters so that the whole name stays under 200, within the 255
    // Linux allows. The serial keeps threads writing the same target apart.
    std::snprintf(temp, tempSize, ".%.160s.%d.%lx%x.tmp", base, static_cast<int>(::getpid()),
                  static_cast<unsigned long>(now.tv_nsec), serial.fetch_add(1));
    int fd = ::openat(dirFd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool WriteFileAtomic(const char* path, const void* data, size_t size) {
  // Works on fixed buffers: the memory log is written when allocation fails.
  if (!path || !*path || (!data && size)) return false;
  char dir[PATH_MAX];
  const char* slash = std::strrchr(path, '/');
  const char* base = slash ? slash + 1 : path;
  // For "/x" the slash is at 0 and the length is raised to 1, giving "/"; for "a/b" it is 1,
  // giving "a".
  size_t dirLength = slash ? std::max<size_t>(static_cast<size_t>(slash - path), 1) : 1;
  if (!*base || dirLength >= sizeof dir) return false;
  std::memcpy(dir, slash ? path : ".", dirLength);
  dir[dirLength] = '\0';
  int dirFd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  char temp[NAME_MAX + 1];
  int fd = CreateTemporary(dirFd, base, temp, sizeof temp);
  if (fd < 0) {
    ::close(dirFd);
    return false;
  }
  // The data must be on disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  bool ok = WriteAll(fd, data, size) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::renameat(dirFd, temp, dirFd, base) == 0;
  // If only the folder's sync fails, the target already holds the new contents although the result
  // is false.
  if (!ok) ::unlinkat(dirFd, temp, 0);
  // The rename reaches the disk only with its folder.
  else if (::fsync(dirFd) != 0) ok = false;
  ::close(dirFd);
  return ok;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  return WriteFileAtomic(path.c_str(), data, size);
}

void TestNoMemoryForNextRead() { gNoMemoryForNextRead = true; }

void FilesReset() {
  gCurrentDir.clear();
  gNoMemoryForNextRead = false;
}

}  // namespace plat
