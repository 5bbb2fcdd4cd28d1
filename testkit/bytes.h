#pragma once
// Little-endian byte writer shared by every fixture writer.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

struct Bytes {
  std::vector<uint8_t> data;

  void U8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) { U8(v); U8(v >> 8); }
  void U32(uint32_t v) { U16(v); U16(v >> 16); }
  void I16(int32_t v) { U16(static_cast<uint32_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float f) { uint32_t v; std::memcpy(&v, &f, 4); U32(v); }
  void Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
  }
  void Text(std::string_view s) { Raw(s.data(), s.size()); }
  // A fixed-width text field, NUL padded and cut to fit.
  void Field(std::string_view s, size_t width) {
    for (size_t i = 0; i < width; ++i) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  void Zeros(size_t n) { data.insert(data.end(), n, 0); }
  size_t Size() const { return data.size(); }
  void PutU32At(size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[off + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// Writes bytes to a file, creating its folders; returns false on failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteFileText(const std::string& path, std::string_view text);
// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace testkit
