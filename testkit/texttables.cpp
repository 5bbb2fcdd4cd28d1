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
    case 375: return "Brask";
    case 376: return "Tovin";
    case 377: return "Vessik";
    case 378: return "Morvane";
    case 379: return "Captain";
    case 380: return "Trooper";
    case 384: return "Blades";
    case 385: return "Chaff";
    case 386: return "President";
    case 387: return "Lower the winch";
    case 388: return "Drop the cargo";
    case 389: return "Drop the beacon";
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
