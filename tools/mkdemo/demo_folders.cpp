#include <filesystem>

#include "tools/mkdemo/demo.h"

bool WriteDemoFolders(const std::string& root) {
  std::error_code ec;
  for (const char* dir : {"bitmaps", "strings", "data", "avi", "save"}) {
    std::filesystem::create_directories(std::filesystem::path(root) / dir, ec);
    if (ec) return false;
  }
  return true;
}
