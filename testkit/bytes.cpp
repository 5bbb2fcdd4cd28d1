/*
 * Moves whole files between disk and byte vectors. WriteFileText goes through WriteFileBytes, so
 * text is written in binary mode too and its line ends stay as given.
 */
#include "testkit/bytes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace testkit {

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  // A failure here is not checked by itself: the open below then fails and returns false.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

bool WriteFileText(const std::string& path, std::string_view text) {
  return WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // An int keeps the byte 0xFF distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return out;
}

}  // namespace testkit
