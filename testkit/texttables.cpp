/*
 * Holds the demo's texts by line number and writes them out as two files. WriteTextTables asks the
 * two lookup functions for each number from 0 upwards, so a text's place in the file is its
 * number. A line without a text of its own gets a numbered filler, which keeps the later ones in
 * place; a line break inside a text would shift them.
 */
#include "testkit/texttables.h"

#include "testkit/bytes.h"

namespace testkit {

// Texts with a % are format strings. Their conversions must keep their number, order and types,
// since the arguments have to match them.
std::string DemoExtnLine(int n) {
  switch (n) {
    case 30: return "%s has left the game";
    case 34: return "%s is ready";
    case 39: return "Not every player is ready to start";
    case 31: return "%s has left the battle";
    case 32: return "%s is now the host";
    case 45: return "(closed)";
    case 218: return "Mission failed";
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
    // Two strings, then three numbers: 1, 2 and 3 print as 1:02:03.
    case 307: return "Rule %s on %s, played for %d:%02d:%02d";
    case 308: return "%s left before the end";
    // The widths line the rows up in columns. A name longer than 16 characters is not cut and
    // pushes the rest to the right.
    case 309: return "%-16s %-6s score %5d  team %5d  place %d  team rank %d";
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

std::string DemoUiLine(int n) {
  // The controls headings, the mission panel, the credits lines and the
  // restart question; the demo's screens table gives the captions.
  static const struct {
    // Counted from 0, as WriteTextTables does.
    int line;
    const char* text;
  } kLines[] = {
      {69, "JoyBtn++"},
      {70, "Flying"},
      {71, "Actions"},
      {72, "Weapon Slots"},
      {73, "Enter: rebind"},
      {82, "Objectives"},
      {83, "Intelligence"},
      {84, "Equipment"},
      {88, "SKYVANE"},
      {89, "A helicopter action game"},
      {90, "rebuilt for Linux"},
      {91, "Design"},
      {92, "Missions and scripts"},
      {93, "Armies and their orders"},
      {94, "Flying"},
      {95, "The craft"},
      {96, "Lift, winch and cargo"},
      {97, "Weapons and pick-ups"},
      {98, "Air support"},
      {99, "The island"},
      {100, "Map and tiles"},
      {101, "Roads and rivers"},
      {102, "Bridges and bunkers"},
      {103, "Sound"},
      {104, "Effects"},
      {105, "Voices"},
      {115, "Music"},
      {106, "Go on the board"},
      {107, "Thanks for flying"},
      {108, "Built with"},
      {109, "SDL2"},
      {110, "ENet"},
      {111, "FFmpeg"},
      {112, "FreeType"},
      {113, "GoogleTest"},
      {114, "Keys"},
      {116, "Arrows: fly"},
      {120, "Space: fire"},
      {123, "U: winch"},
      {117, "E: drop cargo"},
      {125, "D: beacon"},
      {119, "C: auto-combat"},
      {121, "B: HUD buttons"},
      {126, "1 to 0: weapon slots"},
      {122, "- and =: prior, next"},
      {128, "Enter: stop talk"},
      {124, "F1: mission info"},
      {118, "Esc: the menu"},
      {127, "Mouse: aim"},
      {129, "Tips"},
      {134, "Land to take cargo"},
      {133, "Beacons call support"},
      {130, "Save before a fight"},
      {131, "Watch the radar"},
      {132, "Good hunting"},
      {135, "Press Back to return to the options"},
      {153, "Restart the campaign?"},
  };
  // The search goes through the entries one by one, so they need no order: 115 stands between 105
  // and 106. If a number appeared twice, the first entry would win.
  for (const auto& l : kLines)
    if (l.line == n) return l.text;
  return "Label " + std::to_string(n);
}

bool WriteTextTables(const std::string& root, int extnLines, int uiLines, bool crlf) {
  const char* eol = crlf ? "\r\n" : "\n";
  std::string extn;
  for (int i = 0; i < extnLines; ++i) extn += DemoExtnLine(i) + eol;
  std::string ui;
  for (int i = 0; i < uiLines; ++i) ui += DemoUiLine(i) + eol;
  // When the first file fails the second is not tried, and when the second fails the first stays
  // written.
  return WriteFileText(root + "/strings/strings.txt", extn) &&
         WriteFileText(root + "/strings/uiStrngs.txt", ui);
}

}  // namespace testkit
