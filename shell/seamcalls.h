#pragma once
// A record of the calls made into stand-ins of modules not built yet, so
// tests can check the order in which the game reaches them. Bounded.
#include <string>
#include <vector>

void SeamCalled(const char* name);
const std::vector<std::string>& SeamCallLog();
void SeamCallLogReset();
