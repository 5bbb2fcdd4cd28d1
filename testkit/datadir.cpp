#include "testkit/datadir.h"

#include <cstdlib>
#include <filesystem>

#include "testkit/bytes.h"
#include "testkit/harness.h"

namespace testkit {

// Made through MakeTempDir, so that a root whose owner is never destroyed
// (a fuzz target's rig lives to the end) still goes when the process ends.
ScratchDataDir::ScratchDataDir() : path_(MakeTempDir("data")) {}

ScratchDataDir::~ScratchDataDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string ScratchDataDir::Put(std::string_view relative, const std::vector<uint8_t>& bytes) const {
  std::string full = path_ + "/" + std::string(relative);
  WriteFileBytes(full, bytes);
  return full;
}

std::string ScratchDataDir::PutText(std::string_view relative, std::string_view text) const {
  std::string full = path_ + "/" + std::string(relative);
  WriteFileText(full, text);
  return full;
}

std::string ScratchDataDir::MakeDir(std::string_view relative) const {
  std::string full = path_ + "/" + std::string(relative);
  std::error_code ec;
  std::filesystem::create_directories(full, ec);
  return full;
}

}  // namespace testkit
