#pragma once
#include <string>

namespace testkit {

// Puts every module with global state back to its start and selects the
// test backend.
void ResetGame();

// A fresh empty folder under the system's temporary folder.
std::string MakeTempDir(const std::string& tag);

}  // namespace testkit
