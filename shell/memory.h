#pragma once
#include <cstddef>
#include <cstdint>

// Every heap block of the game's own records goes through these wrappers
// with the allocating source file and line.
void* MemRegister(const char* sourceFile, int line, void* block);
void* MemRegisterRealloc(void* oldBlock, const char* sourceFile, int line, void* newBlock);
void TrackedFree(void* block);
void MemUnregister(void* block);
void MemRegistryShutdown();
void MemRegistryResetMark();

// malloc/calloc/realloc registered with the caller's position.
#define TrackedAlloc(size) MemRegister(__FILE__, __LINE__, std::malloc(size))
#define TrackedCalloc(count, size) MemRegister(__FILE__, __LINE__, std::calloc((count), (size)))
#define TrackedRealloc(block, size) \
  MemRegisterRealloc((block), __FILE__, __LINE__, std::realloc((block), (size)))

// Where the "Not enough memory" log is written (a file name in the folder
// the program started in, unless a test redirects it).
void SetMemoryLogPath(const char* path);

// The trace sink: accepts printf-style diagnostics and discards them.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The message boxes through which failures reach the user. Texts are
// formatted into 1024-byte buffers and cut to fit.
int FatalMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ErrorMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
int DDErrorBox(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));
