#pragma once
#include <string>

namespace testkit {

// Writes strings/strings.txt and strings/uiStrngs.txt under root with the
// given numbers of lines (the game needs 398 and 154). Lines are LF or CRLF.
bool WriteTextTables(const std::string& root, int extnLines = 398, int uiLines = 154, bool crlf = false);

// The text of UI line n as the demo tables write it.
std::string DemoUiLine(int n);
// The text of external line n as the demo tables write it.
std::string DemoExtnLine(int n);

}  // namespace testkit
