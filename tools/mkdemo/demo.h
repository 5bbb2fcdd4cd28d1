#pragma once
#include <string>

// Writes title.dat, shared.dat and the menu palette into the demo data tree.
void WriteDemoDataFiles(const std::string& root);
