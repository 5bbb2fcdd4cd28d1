/*
 * Turns the text lines of a campaign or multiplayer list into records and hands them out by title,
 * number or position. The read functions empty a list and run the definition parser, whose keyword
 * handlers take their line apart with NextToken and append a record once the required tokens have
 * passed. The records live in two vectors, so a returned pointer is dead as soon as its list is
 * read again or freed. SetCurrentMission copies names and flags into GameInfo, which therefore
 * does not depend on the list afterwards.
 */
#include "missions/missionlist.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/defparse.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "platform/files.h"

namespace {

// A record's number is its index plus 1. FindMission searches on that ascending order, so nothing
// may be removed from the middle, inserted or sorted.
std::vector<MissionRecord> gMissions;
std::vector<RuleMapEntry> gRuleMaps;

// A text token into a 64-character field; false when it does not fit.
bool CopyText(char (&out)[64], const char* token) {
  // At most 63 characters pass, which leaves room for the terminator; a refused token leaves the
  // field untouched.
  if (std::strlen(token) >= sizeof out) return false;
  std::snprintf(out, sizeof out, "%s", token);
  return true;
}

// A file or folder name the game opens below a data folder: it must fit
// and must not climb out of that folder.
bool CopyFileName(char (&out)[64], const char* token) {
  return plat::IsSafeName(token) && CopyText(out, token);
}

// The same where the word "none" stands for an empty text.
bool CopyOptionalName(char (&out)[64], const char* token) {
  if (std::strcmp(token, "none") == 0) {
    out[0] = '\0';
    return true;
  }
  return CopyFileName(out, token);
}

// '_' becomes a blank; the first letter and every letter after a blank or
// '.' is upper-cased.
bool MakeTitle(char (&out)[64], const char* token) {
  if (!CopyText(out, token)) return false;
  bool upper = true;
  // "the_st._mark" becomes "The St. Mark". The underscore is replaced before upper is worked out,
  // so the letter after it counts as one after a blank. In "2nd" the digit uses up the flag and
  // the n stays small.
  for (char* c = out; *c; ++c) {
    if (*c == '_') *c = ' ';
    if (upper && std::isalpha(static_cast<unsigned char>(*c))) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    upper = *c == ' ' || *c == '.';
  }
  return true;
}

void ReadListFile(const char* name) {
  ChangeToDataDir("");
  if (!DefParseInfoFile(name)) DebugPrint("Couldn't parse %s!\n", name);
}

}  // namespace

// The result counts the keyword as token 1, so the map name is token 2. The record is pushed last:
// a refused line adds nothing and uses up no mission number.
int ParseMapLine(int32_t, char*) {
  MissionRecord r{};
  const char* token = NextToken();
  if (!token || !CopyFileName(r.mapName, token)) return 2;
  if (!(token = NextToken()) || !MakeTitle(r.title, token)) return 3;
  // The prefix takes 5 characters and the terminator 1, so a folder name of 58 characters just
  // fills the 64.
  if (!(token = NextToken()) || !plat::IsSafeName(token) || std::strlen(token) > sizeof r.folder - 6) return 4;
  std::snprintf(r.folder, sizeof r.folder, "data\\%s", token);
  if (!(token = NextToken()) || !CopyFileName(r.tileset, token)) return 5;
  int count = 0;
  if (!NextTokenBool(&r.carryOver, &count)) return 6;
  // This is the order of the tokens, not of the fields: the win movie is token 7, the strategic
  // map token 12.
  char(*names[])[64] = {&r.winMovie, &r.loadingPicture, &r.music, &r.briefing, &r.briefingVoice,
                        &r.strategicMap};
  for (int i = 0; i < 6; ++i)
    if (!(token = NextToken()) || !CopyOptionalName(*names[i], token)) return 7 + i;
  if (!NextTokenBool(&r.paletteCycling, &count)) return 13;
  for (int i = 0; i < 3; ++i)
    if (!(token = NextToken()) || !CopyOptionalName(r.failMovies[i], token)) return 14 + i;
  // The last token is optional; when it is missing or not a number, progress is 0.
  if ((token = NextToken()) && !ParseInt(&r.progress, token)) r.progress = 0;
  r.number = static_cast<int32_t>(gMissions.size()) + 1;
  gMissions.push_back(r);
  return 0;
}

int ParseRuleMapLine(int32_t, char*) {
  RuleMapEntry e{};
  const char* token = NextToken();
  if (!token || !CopyText(e.ruleName, token)) return 2;
  CapitalizeWords(e.ruleName);
  if (!(token = NextToken()) || !CopyText(e.secondName, token)) return 3;
  // The title goes through the same conversion as in a map line, so that FindMissionByTitle can
  // match the two exactly.
  if (!(token = NextToken()) || !MakeTitle(e.missionTitle, token)) return 4;
  if (!(token = NextToken()) || !CopyFileName(e.scriptName, token)) return 5;
  gRuleMaps.push_back(e);
  return 0;
}

void ReadCampaignFile() {
  gMissions.clear();
  ReadListFile("campaign.txt");
}

void ReadMpMapsFile() {
  gMissions.clear();
  gRuleMaps.clear();
  ReadListFile("mpmaps.txt");
}

MissionRecord* FindMissionByTitle(const char* title) {
  if (!title) return nullptr;
  if (gMissions.empty()) ReadMpMapsFile();
  for (MissionRecord& r : gMissions)
    if (std::strcmp(r.title, title) == 0) return &r;
  return nullptr;
}

int GetRuleMapCount() { return static_cast<int>(gRuleMaps.size()); }

const RuleMapEntry* RuleMapAt(int index) {
  return index >= 0 && index < GetRuleMapCount() ? &gRuleMaps[static_cast<size_t>(index)] : nullptr;
}

MissionRecord* FindMission(int32_t number) {
  size_t lo = 0, hi = gMissions.size();
  // Halves the range [lo, hi). With five records and number 4, mid is 2 (number 3), then 4 (number
  // 5), then 3, which matches. Zero and numbers past the end close the range and give null.
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (gMissions[mid].number == number) return &gMissions[mid];
    if (gMissions[mid].number < number) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

int GetMissionCount() { return static_cast<int>(gMissions.size()); }

void SetCurrentMission(const MissionRecord* r) {
  if (!r) return;
  auto copy = [](char* out, size_t size, const char* in) { std::snprintf(out, size, "%s", in); };
  copy(GameInfo.MapName, sizeof GameInfo.MapName, r->mapName);
  copy(GameInfo.MissionTitle, sizeof GameInfo.MissionTitle, r->title);
  copy(GameInfo.TilesetName, sizeof GameInfo.TilesetName, r->tileset);
  copy(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, r->folder);
  copy(GameInfo.LoadingPicture, sizeof GameInfo.LoadingPicture, r->loadingPicture);
  copy(GameInfo.MusicName, sizeof GameInfo.MusicName, r->music);
  copy(GameInfo.BriefingSound, sizeof GameInfo.BriefingSound, r->briefing);
  copy(GameInfo.BriefingVoice, sizeof GameInfo.BriefingVoice, r->briefingVoice);
  copy(GameInfo.StrategicMap, sizeof GameInfo.StrategicMap, r->strategicMap);
  GameInfo.CarryOverWanted = r->carryOver;
  GameInfo.MissionPaletteValue = r->paletteCycling;
}

void FreeMissionList() {
  gMissions.clear();
  gMissions.shrink_to_fit();
}

void FreeMissionLists() {
  FreeMissionList();
  gRuleMaps.clear();
  gRuleMaps.shrink_to_fit();
}
