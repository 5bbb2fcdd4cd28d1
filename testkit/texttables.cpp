#include "testkit/texttables.h"

#include "testkit/bytes.h"

namespace testkit {

std::string DemoExtnLine(int n) {
  switch (n) {
    case 30: return "%s has left the game";
    case 31: return "%s has left the battle";
    case 32: return "%s is now the host";
    case 295: return "Cannot open the tileset file %s";
    case 296: return "The tileset file %s is not a tileset";
    case 297: return "Cannot open the map %s";
    case 298: return "Press any key to start";
    case 299: return "Loading...";
    case 300: return "Loaded";
    case 301: return "Green";
    case 302: return "Tan";
    case 303: return "Blue";
    case 304: return "Grey";
    case 305: return "Black";
    case 306: return "Game of %s";
    case 307: return "Rule %s on %s, played for %d:%02d:%02d";
    case 308: return "%s left before the end";
    case 309: return "%-16s %-6s score %5d  team %5d  place %d  team rank %d";
    case 396: return "The game is running slowly: effects are reduced";
    default: return "Text " + std::to_string(n);
  }
}

bool WriteTextTables(const std::string& root, int extnLines, int uiLines, bool crlf) {
  const char* eol = crlf ? "\r\n" : "\n";
  std::string extn;
  for (int i = 0; i < extnLines; ++i) extn += DemoExtnLine(i) + eol;
  std::string ui;
  for (int i = 0; i < uiLines; ++i) ui += "Label " + std::to_string(i) + eol;
  return WriteFileText(root + "/strings/strings.txt", extn) &&
         WriteFileText(root + "/strings/uiStrngs.txt", ui);
}

}  // namespace testkit
