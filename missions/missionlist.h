#pragma once
// The mission lists: one record per "map" line of campaign.txt (or of
// mpmaps.txt for multiplayer games), in file order, numbered from 1, and the
// rule/map pairs of mpmaps.txt's "rulemap" lines.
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

struct RuleMapEntry {
  char ruleName[64];
  char secondName[64];
  char missionTitle[64];  // the title of a MissionRecord
  char scriptName[64];    // the mission script of network games
};

// Keyword handlers of "map" and "rulemap" lines; 0 or the number of the bad
// token. Every name the game later opens must stay below its folder and fit
// its field, else the line is refused at that token.
int ParseMapLine(int32_t id, char* line);
int ParseRuleMapLine(int32_t id, char* line);
// Empties the mission list and reads "campaign.txt" of the data root.
void ReadCampaignFile();
// Empties both lists and reads "mpmaps.txt" of the data root.
void ReadMpMapsFile();
// The first mission whose title is the text exactly; an empty mission list
// is first filled from "mpmaps.txt". Null for null or none.
MissionRecord* FindMissionByTitle(const char* title);
int GetRuleMapCount();
const RuleMapEntry* RuleMapAt(int index);
// The record of a mission number, or null.
MissionRecord* FindMission(int32_t number);
int GetMissionCount();
// Copies the record's names and flags into the current-mission fields of
// GameInfo; nothing for null.
void SetCurrentMission(const MissionRecord* record);
// Frees both lists (program end).
void FreeMissionLists();
// Frees the mission list alone (level teardown).
void FreeMissionList();
