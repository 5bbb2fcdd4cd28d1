/*
 * Packs saved-game values into a growing byte vector and takes them back through a cursor. Words
 * pass through the byte routines, so ReadBytes makes the bounds check for both kinds of read.
 * Nothing in the stream marks where a value ends, so reads must follow the order and sizes of the
 * writes.
 */
#include "shell/savestream.h"

#include <cstring>

#include "shell/memory.h"

void SaveStreamOpenRead(SaveStream* stream, const void* bytes, size_t size) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  stream->data.assign(b, b + size);
  stream->pos = 0;
}

size_t SaveStreamRemaining(const SaveStream* stream) {
  // Without the comparison, a pos beyond the end would wrap to a huge unsigned count.
  return stream->pos < stream->data.size() ? stream->data.size() - stream->pos : 0;
}

int WriteU32(SaveStream* stream, uint32_t value) {
  // Low byte first: 0x06660666 is stored as 66 06 66 06.
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return WriteBytes(stream, b, 4);
}

int WriteBytes(SaveStream* stream, const void* bytes, size_t size) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  stream->data.insert(stream->data.end(), b, b + size);
  return 1;
}

int ReadBytes(SaveStream* stream, void* bytes, size_t size) {
  if (SaveStreamRemaining(stream) < size) return 0;
  if (size) std::memcpy(bytes, stream->data.data() + stream->pos, size);
  stream->pos += size;
  return 1;
}

int ReadU32(SaveStream* stream, uint32_t* value) {
  uint8_t b[4];
  if (!ReadBytes(stream, b, 4)) return 0;
  *value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  return 1;
}

int ReadCheckU32(SaveStream* stream, uint32_t expected, const char* sourceFile, int line) {
  uint32_t value = 0;
  // A word that differs has still been consumed.
  if (!ReadU32(stream, &value) || value != expected) {
    DebugPrint("Save file obsolete, ignoring\n");
    DebugPrint("(%s line %d: expected %08x)\n", sourceFile, line, expected);
    return 0;
  }
  return 1;
}
