#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// True for a name that stays inside the folder it is opened from: not empty,
// not absolute, no drive letter, no "." or ".." component, no NUL. Both '/'
// and '\' separate components.
bool IsSafeName(std::string_view name);

// Resolves a safe name below dir, matching every component without regard
// to letter case (an exact match wins). nullopt when a component is missing
// or the name is unsafe.
std::optional<std::string> ResolvePath(const std::string& dir, std::string_view name);
// As ResolvePath, but the last component need not exist (for files about to
// be written); its spelling is then kept as given.
std::optional<std::string> ResolveForWrite(const std::string& dir, std::string_view name);

// The folder that plain names are opened from; the process's working folder
// at start. Kept by the layer instead of chdir so threads and tests agree.
const std::string& CurrentDir();
void SetCurrentDir(const std::string& absolutePath);
// Enters a subfolder of the current folder (safe name, any letter case).
bool ChangeDir(std::string_view name);
bool IsDirectory(const std::string& path);
bool FileExists(const std::string& path);

// Opens a name relative to the current folder; null for unsafe names or
// missing files. Write modes create the file in an existing folder.
FILE* OpenFile(std::string_view name, const char* mode);
// Reads a whole file (name relative to the current folder). False when it
// is missing, not a regular file, unreadable, larger than maxBytes or when
// memory runs out; out is then empty.
bool ReadWholeFile(std::string_view name, std::vector<uint8_t>* out,
                   size_t maxBytes = 512u * 1024u * 1024u);

// fgets for text files: a CR right before the LF (or at the end of the
// file) is dropped, so CRLF files read like LF files.
char* ReadLine(char* buffer, int size, FILE* file);

// The one way files are written: a fresh temporary beside the target,
// created exclusively without following links, is written, synced and
// renamed over the target, and the folder synced; a crash never leaves a
// half-written file and a planted link is replaced, never followed. On
// failure the temporary is removed and the result is false. The char
// form uses no heap memory.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);
bool WriteFileAtomic(const char* path, const void* data, size_t size);
bool MakeDirectories(const std::string& path);

// One entry of a folder: its name and whether it is a folder itself (a link
// counts as neither, so nothing is followed out of the folder).
struct FolderEntry {
  std::string name;
  bool isFolder = false;
};
// The entries of a folder below the current one (safe name, any letter
// case; "" the current folder itself), in the order the file system gives
// them, "." and ".." left out. Empty when the folder is missing.
std::vector<FolderEntry> ListFolder(std::string_view name);
// Removes one file, or one empty folder, named below the current folder.
bool RemoveFile(std::string_view name);
bool RemoveEmptyFolder(std::string_view name);

// Test hook: the next ReadWholeFile runs out of memory for its buffer, as
// an exhausted machine would (sanitizer builds end the process instead).
void TestNoMemoryForNextRead();

void FilesReset();

}  // namespace plat
