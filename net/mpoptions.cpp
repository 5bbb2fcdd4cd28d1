/*
 * Moves the saved multiplayer choices into the live options and computes the checksums that show
 * whether players have the same game files. ApplyMpOptions sets defaults first and lets a lobby
 * configuration replace them. ComputeMpChecksums stores the local sums in GameInfo, while
 * CheckMpMapFiles compares given sums with the local files and answers with a code. Both mark the
 * local player's mapChecked on success, and both share a small timed cache of file checksums.
 */
#include "net/mpoptions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "missions/missionlist.h"
#include "net/comm.h"
#include "net/lobby.h"
#include "platform/clock.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "ui/options.h"
#include "world/map.h"

namespace {

// File and folder together are the key, because object.aai is summed both from "aai" and from the
// mission folder.
struct ChecksumEntry {
  char file[256];
  char folder[256];
  uint32_t checksum;
  uint32_t tick;
};
ChecksumEntry gCache[kChecksumCacheSize];
int gCacheCount = 0;

void CopyText(char* to, size_t size, const char* from) { std::snprintf(to, size, "%s", from ? from : ""); }

// Looks relative to the current folder, so callers change to the mission folder first.
bool MapFileExists() {
  char name[96];
  std::snprintf(name, sizeof name, "map\\%s.amm", GameInfo.MapName);
  return FileExists(name) != 0;
}

// The map file's own checksum XOR the map folder's object.aai; the map
// folder stays current.
uint32_t MapChecksum() {
  const uint32_t map = ReadMapChecksum(GameInfo.MapName);
  return map ^ CachedFileChecksum("object.aai", GameInfo.MissionFolder);
}

void SetLocalMapChecked(int checked) {
  const int slot = gpComm->localSlot;
  if (slot >= 0 && slot < 4) gpComm->players[slot].mapChecked = checked;
}

}  // namespace

void ResetMpOptions() {
  SavedMpChoices& c = MpSavedChoices;
  c.options1 = -39;
  c.options2 = -1;
  c.options3 = -1;
  c.unitRespawn = 30;
  c.powerUpRespawn = 10000;
  c.goal = 30;
  c.goalTime = 0;
  c.playerName[0] = c.gameName[0] = c.ruleName[0] = c.missionTitle[0] = '\0';
}

void ApplyMpOptions() {
  const SavedMpChoices& c = MpSavedChoices;
  MpOptions.options1 = c.options1;
  MpOptions.options2 = c.options2;
  MpOptions.options3 = c.options3;
  MpOptions.unitRespawnSeconds = c.unitRespawn;
  MpOptions.powerUpRespawnSeconds = c.powerUpRespawn;
  MpOptions.goalScore = c.goal;
  MpOptions.goalTime = c.goalTime;
  CopyText(MpOptions.playerName, sizeof MpOptions.playerName, c.playerName);
  CopyText(MpOptions.gameName, sizeof MpOptions.gameName, c.gameName);
  // Gives each slot its own team and colour before the lobby configuration, which may replace
  // them.
  for (int i = 0; i < 4; ++i) {
    gpComm->players[i].colour = i;
    gpComm->players[i].team = i;
    gpComm->players[i].loadStatus = 0;
  }
  // Tries the file again on each call until one reading succeeds; after that the stored record is
  // applied again.
  if (!LobbyConfigReadOk()) LobbyReadConfigFile();
  if (LobbyConfigReadOk()) ApplyLobbyConfig();
}

// folderName only labels the cache entry; the checksum is taken from fileName alone, so the caller
// must already be in the right folder.
uint32_t CachedFileChecksum(const char* fileName, const char* folderName) {
  const char* file = fileName ? fileName : "";
  const char* folder = folderName ? folderName : "";
  const uint32_t now = plat::TickCount();
  ChecksumEntry* entry = nullptr;
  for (int i = 0; i < gCacheCount && !entry; ++i)
    if (std::strcmp(gCache[i].file, file) == 0 && std::strcmp(gCache[i].folder, folder) == 0) entry = &gCache[i];
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
  // 512. A hit does not renew the tick, so even an entry in constant use is recomputed at 10000.
  if (entry && now - entry->tick < 10000) return entry->checksum;
  if (!entry) {
    if (gCacheCount < kChecksumCacheSize) {
      entry = &gCache[gCacheCount++];
    } else {
      // With the cache full, the entry with the greatest age gives up its place.
      entry = &gCache[0];
      for (int i = 1; i < gCacheCount; ++i)
        if (now - gCache[i].tick > now - entry->tick) entry = &gCache[i];
    }
    CopyText(entry->file, sizeof entry->file, file);
    CopyText(entry->folder, sizeof entry->folder, folder);
  }
  entry->checksum = FileChecksum(file);
  entry->tick = now;
  return entry->checksum;
}

void ClearChecksumCache() { gCacheCount = 0; }
int ChecksumCacheCount() { return gCacheCount; }

// XOR makes the order of the files irrelevant. A folder that cannot be entered adds nothing, and
// the current folder is changed on return.
uint32_t DefinitionFilesChecksum() {
  uint32_t sum = 0;
  if (ChangeToDataDir("aai"))
    for (const char* name : {"game.aai", "object.aai", "troop.aai", "vehicle.aai", "weapon.aai", "copter.aai"})
      sum ^= CachedFileChecksum(name, "aai");
  if (ChangeToDataDir("data\\scripts")) sum ^= CachedFileChecksum("mpcommon.txt", "scripts");
  return sum;
}

void ComputeMpChecksums() {
  GameInfo.MissionPart = 0;
  if (!ChangeToDataDir(GameInfo.MissionFolder) || !MapFileExists()) {
    // A map checksum of 0 marks the missing map; MpDefsChecksum keeps its earlier value.
    GameInfo.MpMapChecksum = 0;
    SetLocalMapChecked(0);
    return;
  }
  GameInfo.MpDefsChecksum = static_cast<int32_t>(DefinitionFilesChecksum());
  ChangeToDataDir("data");
  // Always 0 here, which matches CheckMpMapFiles refusing any other rule checksum.
  GameInfo.MpRuleChecksum = 0;
  GameInfo.MpMapChecksum = static_cast<int32_t>(MapChecksum());
  SetLocalMapChecked(1);
}

// Returns 0 when all agree, otherwise the first failure: 6 for no such entry or mission, 2 for a
// missing map file, 4 for differing definitions, 3 for a nonzero rule checksum, 1 for a differing
// map. Failures leave mapChecked as it was.
int CheckMpMapFiles(uint32_t defs, uint32_t rule, uint32_t map) {
  GameInfo.MissionNumber = 0;
  GameInfo.MissionPart = 0;
  const int count = GetRuleMapCount();
  if (count <= 0) return 6;
  char title[64] = "";
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    const RuleMapEntry* e = RuleMapAt(i);
    // Both names must match, since one mission may be listed under several rules.
    found = e && std::strcmp(e->ruleName, GameInfo.MpRuleName) == 0 &&
            std::strcmp(e->missionTitle, GameInfo.MissionTitle) == 0;
    // Copied so that the later lookup does not depend on the entry once ReadMpMapsFile has run.
    if (found) CopyText(title, sizeof title, e->missionTitle);
  }
  if (!found) return 6;
  ReadMpMapsFile();
  const MissionRecord* mission = FindMissionByTitle(title);
  if (!mission) return 6;
  SetCurrentMission(mission);
  GameInfo.MissionPart = 0;
  if (!ChangeToDataDir(GameInfo.MissionFolder) || !MapFileExists()) return 2;
  if (DefinitionFilesChecksum() != defs) return 4;
  if (rule != 0) return 3;
  if (MapChecksum() != map) return 1;
  SetLocalMapChecked(1);
  return 0;
}
