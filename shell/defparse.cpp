/*
 * Turns text definition files into calls to the handlers of other modules: the first word of each
 * line is looked up in one keyword table, and the row's handler reads the remaining values.
 * DefParseInfoFile opens a file and passes it to DefParseStream, which copies and lower-cases each
 * line and points the shared gCursor at the copy. NextToken and the readers built on it move that
 * cursor and cut the line in place, so tokens must be read from left to right, once each. The
 * Parse functions take a ready token and hold no state. A nested parse puts the outer cursor back
 * when it ends.
 */
#include "shell/defparse.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "missions/scenario.h"
#include "net/placement.h"
#include "platform/files.h"
#include "shell/level.h"
#include "shell/memory.h"
#include "units/CopParse.h"
#include "units/TrpParse.h"
#include "units/VehParse.h"
#include "units/WeapParse.h"
#include "world/objdefs.h"

// The row order is part of the format: lookups report the row index.
DefKeyword DefKeywordTable[kDefKeywordCount + 1] = {
    {"#", 0, nullptr},
    {"rifleman", 72, ParseTroopLine},
    {"bazookaman", 73, ParseTroopLine},
    {"stingerguy", 74, ParseTroopLine},
    {"grenadier", 75, ParseTroopLine},
    {"flamerman", 76, ParseTroopLine},
    {"mortarman", 77, ParseTroopLine},
    {"sweeperman", 78, ParseTroopLine},
    {"m80man", 79, ParseTroopLine},
    {"zombie", 80, ParseTroopLine},
    {"scientist", 81, ParseTroopLine},
    {"extra1", 82, ParseTroopLine},
    {"extra2", 83, ParseTroopLine},
    {"extra3", 84, ParseTroopLine},
    {"spacewomanp", 85, ParseTroopLine},
    {"spacewomanm", 86, ParseTroopLine},
    {"spacemang", 87, ParseTroopLine},
    {"spacemanm", 88, ParseTroopLine},
    {"alienworm", 89, ParseTroopLine},
    {"alienspider", 90, ParseTroopLine},
    {"ant", 91, ParseTroopLine},
    {"humanoid", 92, ParseTroopLine},
    {"fieldcommander", 93, ParseTroopLine},
    {"alienboss", 94, ParseTroopLine},
    {"eyeball", 95, ParseTroopLine},
    {"robot", 96, ParseTroopLine},
    {"brask", 97, ParseTroopLine},
    {"noweapon", 1, DefWeaponParse},
    {"trooperrifle", 2, DefWeaponParse},
    {"grenade", 3, DefWeaponParse},
    {"flamer", 4, DefWeaponParse},
    {"bazooka", 5, DefWeaponParse},
    {"mortar", 6, DefWeaponParse},
    {"largecannon", 7, DefWeaponParse},
    {"mediummg", 8, DefWeaponParse},
    {"heavymg", 9, DefWeaponParse},
    {"rifle", 10, DefWeaponParse},
    {"autorifle", 11, DefWeaponParse},
    {"mine", 12, DefWeaponParse},
    {"explosive", 13, DefWeaponParse},
    {"detonator", 14, DefWeaponParse},
    {"hottarget", 15, DefWeaponParse},
    {"flag", 16, DefWeaponParse},
    {"greenflag", 17, DefWeaponParse},
    {"tanflag", 18, DefWeaponParse},
    {"blueflag", 19, DefWeaponParse},
    {"greyflag", 20, DefWeaponParse},
    {"sweeper", 21, DefWeaponParse},
    {"guardtowerrifle", 22, DefWeaponParse},
    {"medkit", 23, DefWeaponParse},
    {"medpack", 24, DefWeaponParse},
    {"airstrike", 25, DefWeaponParse},
    {"glue", 26, DefWeaponParse},
    {"baseball", 27, DefWeaponParse},
    {"flyswatter", 28, DefWeaponParse},
    {"spacebeamers", 29, DefWeaponParse},
    {"napalmairstrike", 30, DefWeaponParse},
    {"paratrooper", 31, DefWeaponParse},
    {"recon", 32, DefWeaponParse},
    {"note", 33, DefWeaponParse},
    {"flakjacket", 34, DefWeaponParse},
    {"vulcan", 35, DefWeaponParse},
    {"sniper", 36, DefWeaponParse},
    {"vehicleammo", 37, DefWeaponParse},
    {"vehiclearmor", 38, DefWeaponParse},
    {"vehiclenitro", 39, DefWeaponParse},
    {"camouflage", 40, DefWeaponParse},
    {"disguisegreen", 41, DefWeaponParse},
    {"disguisetan", 42, DefWeaponParse},
    {"disguiseblue", 43, DefWeaponParse},
    {"disguisegrey", 44, DefWeaponParse},
    {"magnifying", 45, DefWeaponParse},
    {"aerosol", 46, DefWeaponParse},
    {"wrench", 47, DefWeaponParse},
    {"m80", 48, DefWeaponParse},
    {"zombiehands", 49, DefWeaponParse},
    {"lightlaser", 50, DefWeaponParse},
    {"mediumlaser", 51, DefWeaponParse},
    {"heavylaser", 52, DefWeaponParse},
    {"plasmacannon", 53, DefWeaponParse},
    {"deathray", 54, DefWeaponParse},
    {"roachbite", 55, DefWeaponParse},
    {"freezemortar", 56, DefWeaponParse},
    {"freezelaser", 57, DefWeaponParse},
    {"napalmmortar", 58, DefWeaponParse},
    {"lasergatling", 59, DefWeaponParse},
    {"wormspit", 60, DefWeaponParse},
    {"spiderbite", 61, DefWeaponParse},
    {"superlaser", 62, DefWeaponParse},
    {"bossmortar", 63, DefWeaponParse},
    {"napalmgrenade", 64, DefWeaponParse},
    {"longfreezemortar", 65, DefWeaponParse},
    {"electricshock", 66, DefWeaponParse},
    {"adrenaline", 67, DefWeaponParse},
    {"raid", 68, DefWeaponParse},
    {"forcefield", 69, DefWeaponParse},
    {"hammermine", 70, DefWeaponParse},
    {"gustfall", 71, DefWeaponParse},
    {"jeep", 98, DefVehicleParse},
    {"tank", 99, DefVehicleParse},
    {"half_track", 100, DefVehicleParse},
    {"convoy", 101, DefVehicleParse},
    {"roachcoach", 102, DefVehicleParse},
    {"boat", 103, DefVehicleParse},
    {"lighthover", 104, DefVehicleParse},
    {"heavyhover", 105, DefVehicleParse},
    {"submarine", 106, DefVehicleParse},
    {"destroyer", 107, DefVehicleParse},
    {"ackackbase", 108, DefVehicleParse},
    {"ackackgunsm", 109, DefVehicleParse},
    {"ackackgunlg", 110, DefVehicleParse},
    {"arbalest", 111, DefVehicleParse},
    {"destgun", 112, DefVehicleParse},
    {"destradar", 113, DefVehicleParse},
    {"destrockets", 114, DefVehicleParse},
    {"vehicle_danger", 115, DefGameParse},
    {"vehicle_standoff", 116, DefGameParse},
    {"trooper_turn_rate", 117, DefGameParse},
    {"trooper_pose_rate", 118, DefGameParse},
    {"trooper_slide_rate", 119, DefGameParse},
    {"defense_radius", 120, DefGameParse},
    {"attack_radius", 121, DefGameParse},
    {"attack_hunt", 122, DefGameParse},
    {"follow_radius", 123, DefGameParse},
    {"follow_engaged_radius", 124, DefGameParse},
    {"gravity", 125, DefGameParse},
    {"scroll_speed", 126, DefGameParse},
    {"rocks", 127, DefObjParse},
    {"bush", 128, DefObjParse},
    {"trees", 129, DefObjParse},
    {"ground", 130, DefObjParse},
    {"fence", 131, DefObjParse},
    {"wall", 132, DefObjParse},
    {"bridge", 133, DefObjParse},
    {"barrel", 134, DefObjParse},
    {"building", 135, DefObjParse},
    {"pillbox", 136, DefObjParse},
    {"aagun", 137, DefObjParse},
    {"tent", 138, DefObjParse},
    {"garage", 139, DefObjParse},
    {"radar", 140, DefObjParse},
    {"miscellaneous", 141, DefObjParse},
    {"powerups", 142, DefObjParse},
    {"link", 143, DefLinkParse},
    {"map", 144, ParseMapLine},
    {"rulemap", 146, ParseRuleMapLine},
    {"place", 147, DefPlaceParse},
    {"scout", 148, DefCopterParse},
    {"utility", 149, DefCopterParse},
    {"attack", 150, DefCopterParse},
    {"bigbertha", 151, DefCopterParse},
    {"roach", 152, DefInsectParse},
    {"mutantroach", 153, DefInsectParse},
    {"slug", 154, DefInsectParse},
    {"mutantfly", 155, DefInsectParse},
    {"mosquito", 156, DefInsectParse},
    {"mutantwasp", 157, DefInsectParse},
    {"mutantflea", 158, DefInsectParse},
    {"mutantfireant", 159, DefInsectParse},
    {"fleabash", 160, DefWeaponParse},
    {"forwardgun", 161, DefWeaponParse},
    {"fullarmor", 162, DefWeaponParse},
    {"partialarmor", 163, DefWeaponParse},
    {"armorboost", 164, DefWeaponParse},
    {"weaponupgrade1", 165, DefWeaponParse},
    {"sidegun", 168, DefWeaponParse},
    {"sidegunright", 206, DefWeaponParse},
    {"ackackgun", 169, DefWeaponParse},
    {"airmissile", 170, DefWeaponParse},
    {"swarmmissile", 171, DefWeaponParse},
    {"mirvmissile", 172, DefWeaponParse},
    {"radarmissile", 173, DefWeaponParse},
    {"airblastmissile", 174, DefWeaponParse},
    {"bomb", 175, DefWeaponParse},
    {"beacon", 208, DefWeaponParse},
    {"clusterbomb", 176, DefWeaponParse},
    {"airmine", 181, DefWeaponParse},
    {"napalmbomb", 177, DefWeaponParse},
    {"ecmchaff", 178, DefWeaponParse},
    {"ecm2", 179, DefWeaponParse},
    {"sonarbuoy2", 180, DefWeaponParse},
    {"thrownfirecracker", 182, DefWeaponParse},
    {"food", 183, DefWeaponParse},
    {"greenpaintbomb", 184, DefWeaponParse},
    {"whisperblades", 185, DefWeaponParse},
    {"gumwad", 186, DefWeaponParse},
    {"flyspit", 187, DefWeaponParse},
    {"smokecloud", 188, DefWeaponParse},
    {"torpedo", 189, DefWeaponParse},
    {"depthcharge", 190, DefWeaponParse},
    {"sonarbuoy", 191, DefWeaponParse},
    {"wingmen", 192, DefWeaponParse},
    {"plasticexplosive", 193, DefWeaponParse},
    {"insecticide", 194, DefWeaponParse},
    {"groundmissile", 195, DefWeaponParse},
    {"elevation_factor", 198, DefGameParse},
    {"respawnpowerupdelay", 207, DefGameParse},
    {"flightheight_factor", 197, DefGameParse},
    {"submissile", 196, DefWeaponParse},
    {"extra", 199, DefExtraParse},
    {"blackgostone", 200, DefWeaponParse},
    {"whitegostone", 201, DefWeaponParse},
    {"heatray", 202, DefWeaponParse},
    {"matches", 203, DefWeaponParse},
    {"weaponupgrade2", 166, DefWeaponParse},
    {"weaponupgrade3", 167, DefWeaponParse},
    {"wextra03", 204, DefWeaponParse},
    {"stingerm", 205, DefWeaponParse},
    {"", 0, nullptr},
};

namespace {

// A run of these counts as one gap, so "a,,b" gives the two tokens "a" and "b" and an empty field
// can't be expressed.
constexpr const char* kSeparators = " \t\n;,";

// Where the tokenising of the current line goes on.
char* gCursor = nullptr;

// strchr also finds the terminating zero of its string. Without the first test the end of a line
// would count as a separator and the skipping loop in NextToken would run past the buffer.
bool IsSeparator(char c) { return c != '\0' && std::strchr(kSeparators, c) != nullptr; }

}  // namespace

// Returns the next token of the current line, or null at its end. The token is not copied: it
// points into the line buffer, where the separator behind it becomes a zero, so it lives as long
// as that buffer. From "jeep, 5;" the calls give "jeep", "5", then null.
char* NextToken() {
  if (!gCursor) return nullptr;
  while (IsSeparator(*gCursor)) ++gCursor;
  // The cursor stays on the terminator, so further calls on a finished line keep returning null.
  if (*gCursor == '\0') return nullptr;
  char* token = gCursor;
  while (*gCursor != '\0' && !IsSeparator(*gCursor)) ++gCursor;
  // Steps over the separator just cut, but not over the line's own terminator, which the next call
  // must still find.
  if (*gCursor != '\0') *gCursor++ = '\0';
  return token;
}

// Reads one integer and raises *count on success alone, so a handler that starts the count at the
// keyword can work out which token failed. At the end of the line *out keeps its old value; a
// token that is no number sets it to 0.
int NextTokenInt(int32_t* out, int* count) {
  char* token = NextToken();
  if (!token || !ParseInt(out, token)) return 0;
  ++*count;
  return 1;
}

// Same contract as NextTokenInt, with the words ParseBool accepts.
int NextTokenBool(int32_t* out, int* count) {
  char* token = NextToken();
  if (!token || !ParseBool(out, token)) return 0;
  ++*count;
  return 1;
}

// Converts the leading number of a token and ignores what follows the digits, so "12abc" gives 12.
// A null token returns 0 and leaves *out alone; other failures store 0 as well.
int ParseInt(int32_t* out, const char* token) {
  if (!token) return 0;
  // Just the lower-case "0x" is recognised, which is enough for lines from DefParseStream since
  // they are lower-cased first. "0X10" from another caller reads as decimal 0.
  bool hex = token[0] == '0' && token[1] == 'x';
  const char* start = hex ? token + 2 : token;
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would make a good number
  // fail below.
  errno = 0;
  long long value = std::strtoll(start, &end, hex ? 16 : 10);
  // No digit was consumed. A bare "0x" ends here too, because the prefix was skipped before the
  // conversion.
  if (end == start) {
    *out = 0;
    DebugPrint("Bad or missing number\n");
    return 0;
  }
  // Hexadecimal values are bit patterns, so they may fill all 32 bits.
  long long high = hex ? static_cast<long long>(UINT32_MAX) : INT32_MAX;
  // The upper limit depends on the notation: "0xffffffff" passes and is stored as -1, while
  // decimal "4294967295" is refused because it exceeds INT32_MAX.
  if (errno == ERANGE || value < INT32_MIN || value > high) {
    *out = 0;
    DebugPrint("Number out of range\n");
    return 0;
  }
  *out = static_cast<int32_t>(static_cast<uint32_t>(value));
  return 1;
}

// Works like ParseInt: the leading number counts, trailing characters are ignored, null leaves
// *out alone and other failures store 0.
int ParseFloat(float* out, const char* token) {
  if (!token) return 0;
  char* end = nullptr;
  double value = std::strtod(token, &end);
  if (end == token) {
    *out = 0.0f;
    DebugPrint("Bad or missing number\n");
    return 0;
  }
  // strtod accepts words such as "inf" and "nan" and returns infinity on overflow, so the value
  // must be tested as well as the end pointer. The FLT_MAX test stops finite doubles such as 1e39,
  // whose conversion to float would be undefined.
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) {
    *out = 0.0f;
    DebugPrint("Number out of range\n");
    return 0;
  }
  *out = static_cast<float>(value);
  return 1;
}

// Accepts exactly the listed spellings; others, such as "yes" or "tRUE", are traced, store 0 and
// return 0. The result must be checked, since a stored 0 alone can mean false or failure.
int ParseBool(int32_t* out, const char* token) {
  if (!token) return 0;
  // The capitalised forms matter to callers with tokens of their own; lines read by DefParseStream
  // arrive in lower case.
  static const char* const kTrue[] = {"TRUE", "true", "True", "T", "t", "1"};
  static const char* const kFalse[] = {"FALSE", "false", "False", "F", "f", "0"};
  for (const char* word : kTrue) {
    if (std::strcmp(token, word) == 0) {
      *out = 1;
      return 1;
    }
  }
  for (const char* word : kFalse) {
    if (std::strcmp(token, word) == 0) {
      *out = 0;
      return 1;
    }
  }
  DebugPrint("Bad or missing Boolean\n");
  *out = 0;
  return 0;
}

// Takes the first character and ignores the rest. An empty token stores a zero character and still
// returns 1.
int ParseChar(char* out, const char* token) {
  if (!token) return 0;
  *out = token[0];
  return 1;
}

// Linear search that ends at the row with the empty keyword, so that row must stay last and an
// empty word gives -1. The result is a row, not an id: "rifleman" is row 1 and carries id 72.
int DefLookupKeyword(const char* word) {
  if (!word) return -1;
  for (int row = 0; DefKeywordTable[row].keyword[0] != '\0'; ++row) {
    if (std::strcmp(DefKeywordTable[row].keyword, word) == 0) return row;
  }
  return -1;
}

// Runs the read loop and stops at the first line it can't accept. Records already handed to
// handlers are not undone. A null stream returns 0 at once.
int DefParseStream(FILE* stream) {
  if (!stream) return 0;
  char raw[kDefMaxLine + 1];
  // Tokenising writes zeros into work, so raw keeps the line whole and in its own case for the
  // messages.
  char work[kDefMaxLine + 1];
  // A handler may read another file; its line must not lose its place.
  char* outerCursor = gCursor;
  int result = 1;
  int lineNumber = 0;
  while (plat::ReadLine(raw, sizeof raw, stream)) {
    std::strcpy(work, raw);
    // tolower is undefined for negative values other than EOF, so characters above 127 must pass
    // through unsigned char.
    for (char* p = work; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    // Counts reads, blank lines and comments included. A line longer than kDefMaxLine comes in
    // several pieces and raises the number once for each.
    ++lineNumber;
    gCursor = work;
    char* first = NextToken();
    // Skips blank lines and any line whose first word begins with '#', with or without a space
    // behind it, before the table is searched.
    if (!first || first[0] == '#') continue;
    int row = DefLookupKeyword(first);
    if (row < 0) {
      DebugPrint("Invalid Command: line %d token %s \n%s\n", lineNumber, first, raw);
      result = 0;
      break;
    }
    DefHandler handler = DefKeywordTable[row].handler;
    // A known keyword without a handler is accepted and its values are ignored.
    if (!handler) continue;
    // gCursor now stands just behind the keyword, so a handler can work on its line argument or
    // call NextToken and begins at the same place either way.
    int bad = handler(DefKeywordTable[row].id, gCursor);
    if (bad != 0) {
      DebugPrint("Invalid table entry: line %d, token #%d\n%s\n", lineNumber, bad, raw);
      result = 0;
      break;
    }
  }
  // The loop ends the same way at the end of the file and on a read error; ferror tells them
  // apart, so a partly read file isn't reported as complete.
  if (result && std::ferror(stream)) result = 0;
  std::fclose(stream);
  // Gives an outer handler its place back. For the outermost call this restores the value from
  // before the parse, so the cursor doesn't keep pointing into work, which dies on return.
  gCursor = outerCursor;
  return result;
}

// Traces a missing name and a failed open separately, then hands the open stream to
// DefParseStream, which also closes it.
int DefParseInfoFile(const char* path) {
  if (!path || !*path) {
    DebugPrint("Missing Filename (filename NULL or empty)\n");
    return 0;
  }
  FILE* stream = plat::OpenFile(path, "r");
  if (!stream) {
    DebugPrint("Failed to open %s for reading in DefParseInfoFile\n", path);
    return 0;
  }
  return DefParseStream(stream);
}

void SortDefinitionTables() {
  SortTroopTable();
  SortWeaponDefs();
  SortObjectDefs();
  CountObjectLinks();
  SortVehicleDefs();
  SortCopterDefs();
  SortInsectDefs();
}
