#include "testkit/datadir.h"

#include <cstdlib>
#include <filesystem>

#include "testkit/bytes.h"

namespace testkit {

ScratchDataDir::ScratchDataDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "skyvane-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data())) path_ = buf.data();
}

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
