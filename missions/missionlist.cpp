#include "missions/missionlist.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/defparse.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"

namespace {

std::vector<MissionRecord> gMissions;

void CopyName(char (&out)[64], const char* token) {
  // "none" stands for an empty text.
  if (!token || std::strcmp(token, "none") == 0) token = "";
  std::snprintf(out, sizeof out, "%s", token);
}

// '_' becomes a blank; the first letter and every letter after a blank or
// '.' is upper-cased.
void MakeTitle(char (&out)[64], const char* token) {
  std::snprintf(out, sizeof out, "%s", token);
  bool upper = true;
  for (char* c = out; *c; ++c) {
    if (*c == '_') *c = ' ';
    if (upper && std::isalpha(static_cast<unsigned char>(*c))) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    upper = *c == ' ' || *c == '.';
  }
}

}  // namespace

int ParseMapLine(int32_t, char*) {
  MissionRecord r{};
  const char* token = NextToken();
  if (!token) return 2;
  CopyName(r.mapName, token);
  if (!(token = NextToken())) return 3;
  MakeTitle(r.title, token);
  if (!(token = NextToken())) return 4;
  std::snprintf(r.folder, sizeof r.folder, "data\\%.58s", token);
  if (!(token = NextToken())) return 5;
  CopyName(r.tileset, token);
  int count = 0;
  if (!NextTokenBool(&r.carryOver, &count)) return 6;
  char(*names[])[64] = {&r.winMovie, &r.loadingPicture, &r.music, &r.briefing, &r.briefingVoice,
                        &r.strategicMap};
  for (int i = 0; i < 6; ++i) {
    if (!(token = NextToken())) return 7 + i;
    CopyName(*names[i], token);
  }
  if (!NextTokenBool(&r.paletteCycling, &count)) return 13;
  for (int i = 0; i < 3; ++i) {
    if (!(token = NextToken())) return 14 + i;
    CopyName(r.failMovies[i], token);
  }
  if ((token = NextToken()) && !ParseInt(&r.progress, token)) r.progress = 0;
  r.number = static_cast<int32_t>(gMissions.size()) + 1;
  gMissions.push_back(r);
  return 0;
}

void ReadCampaignFile() {
  gMissions.clear();
  ChangeToDataDir("");
  if (!DefParseInfoFile("campaign.txt")) DebugPrint("Couldn't parse %s!\n", "campaign.txt");
}

MissionRecord* FindMission(int32_t number) {
  size_t lo = 0, hi = gMissions.size();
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

void FreeMissionLists() { gMissions.clear(); gMissions.shrink_to_fit(); }
