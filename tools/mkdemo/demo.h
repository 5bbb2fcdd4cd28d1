#pragma once
#include <string>

// The folders the start-up chain enters.
bool WriteDemoFolders(const std::string& root);
