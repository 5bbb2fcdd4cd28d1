#include <filesystem>

#include "tools/mkdemo/demo.h"

bool WriteDemoFolders(const std::string& root) {
  std::error_code ec;
  // A machine without data\flightschool cannot join a network game.
  for (const char* dir : {"bitmaps", "strings", "data", "data/flightschool", "avi", "save"}) {
    std::filesystem::create_directories(std::filesystem::path(root) / dir, ec);
    if (ec) return false;
  }
  return true;
}
