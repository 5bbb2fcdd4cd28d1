#pragma once
// A scratch data root for tests: a fresh temporary folder, removed again
// when the object goes (or at the latest when the process ends).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class ScratchDataDir {
 public:
  ScratchDataDir();
  ~ScratchDataDir();
  ScratchDataDir(const ScratchDataDir&) = delete;
  ScratchDataDir& operator=(const ScratchDataDir&) = delete;

  const std::string& Path() const { return path_; }
  // path below the root ('/' separated); folders are made as needed.
  std::string Put(std::string_view relative, const std::vector<uint8_t>& bytes) const;
  std::string PutText(std::string_view relative, std::string_view text) const;
  std::string MakeDir(std::string_view relative) const;

 private:
  std::string path_;
};

}  // namespace testkit
