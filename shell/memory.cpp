/*
 * Passes each new block back unchanged, leaving a log entry when it is null, and shows formatted
 * failures in message boxes. The three boxes format into one shared static buffer, so their calls
 * must not overlap.
 */
#include "shell/memory.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/trace.h"

namespace {

std::string gLogPath = "OstrelDELK.txt";
char gMessageText[1024];
char gDirectXText[1024];

void LogOutOfMemory() {
  // Replaced whole each time: the log says only that memory ran out.
  plat::WriteFileAtomic(gLogPath.c_str(), "Not enough memory\n", 18);
}

}  // namespace

void* MemRegister(const char*, int, void* block) {
  if (!block) LogOutOfMemory();
  return block;
}

// After a failed realloc the old block is still allocated and still the caller's to free.
void* MemRegisterRealloc(void*, const char*, int, void* newBlock) {
  if (!newBlock) LogOutOfMemory();
  return newBlock;
}

void TrackedFree(void* block) {
  if (block) std::free(block);
}

void MemUnregister(void*) {}
void MemRegistryShutdown() {}
void MemRegistryResetMark() {}

void SetMemoryLogPath(const char* path) { gLogPath = path; }

void DebugPrint(const char* format, ...) {
  if (!plat::TraceWanted()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  plat::Trace(line);
}

// Asks the program to close by posting a message and then returns, so the caller must cope with
// running on.
int FatalMessageBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(gMessageText, sizeof gMessageText, format, args);
  va_end(args);
  plat::MessageBox(gMessageText, "Brenmark Gustfall", plat::MB_OK);
  plat::PostAppMessage(WM_CLOSE);
  return 0;
}

int ErrorMessageBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(gMessageText, sizeof gMessageText, format, args);
  va_end(args);
  plat::MessageBox(gMessageText, "ERROR", plat::MB_OK);
  return 0;
}

int DDErrorBox(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(gMessageText, sizeof gMessageText, format, args);
  va_end(args);
  // The cast to 32 bits keeps a negative code at eight digits: -1 prints as ffffffff. The prefix
  // is then 18 characters, leaving 1005 for the text and one byte for the terminator.
  int head = std::snprintf(gDirectXText, sizeof gDirectXText, "DDERROR %08lx: ",
                           static_cast<unsigned long>(static_cast<uint32_t>(code)));
  std::strncat(gDirectXText, gMessageText, sizeof gDirectXText - static_cast<size_t>(head) - 1);
  plat::MessageBox(gDirectXText, "ERROR", plat::MB_OK);
  return 0;
}
