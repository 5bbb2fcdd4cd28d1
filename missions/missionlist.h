#pragma once
// The campaign's mission list: one record per "map" line of campaign.txt,
// in file order, numbered from 1.
#include <cstdint>

struct MissionRecord {
  int32_t number;
  char mapName[64];
  char title[64];
  char folder[64];  // "data\<folder>"
  char tileset[64];
  int32_t carryOver;
  char winMovie[64];  // the movie of a won mission
  char failMovies[3][64];
  char music[64];
  char loadingPicture[64];
  int32_t paletteCycling;
  char briefing[64];
  char briefingVoice[64];
  char strategicMap[64];
  int32_t progress;
};

// Keyword handler of a "map" line; 0 or the number of the bad token.
int ParseMapLine(int32_t id, char* line);
// Empties the mission list and reads "campaign.txt" of the data root.
void ReadCampaignFile();
// The record of a mission number, or null.
MissionRecord* FindMission(int32_t number);
int GetMissionCount();
// Copies the record's names and flags into the current-mission fields of
// GameInfo; nothing for null.
void SetCurrentMission(const MissionRecord* record);
// Frees the mission lists (program end).
void FreeMissionLists();
