#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes of a saved game in memory. Section writers append to it; the
// whole file is then written in one go (so a failed save never leaves a
// half-written file), and section readers take their values from it with
// every read checked against what is left.
struct SaveStream {
  std::vector<uint8_t> data;
  size_t pos = 0;
};

// Starts reading the given bytes (copied) from their beginning.
void SaveStreamOpenRead(SaveStream* stream, const void* bytes, size_t size);
size_t SaveStreamRemaining(const SaveStream* stream);

// Little-endian writes; 1 on success.
int WriteU32(SaveStream* stream, uint32_t value);
int WriteBytes(SaveStream* stream, const void* bytes, size_t size);

// 0 (and nothing consumed) when fewer bytes are left than asked for.
int ReadU32(SaveStream* stream, uint32_t* value);
int ReadBytes(SaveStream* stream, void* bytes, size_t size);

// Reads one word and compares it; a different value (or none) is logged as
// an obsolete save and gives 0.
int ReadCheckU32(SaveStream* stream, uint32_t expected, const char* sourceFile, int line);
