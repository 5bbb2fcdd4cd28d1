#pragma once
// Starting from a lobby, the lobby configuration file ("-mpconfig:") and
// the lobby notifications.
#include <cstddef>
#include <cstdint>
#include <string>

// The configuration file read: rule, map, goal and options, and per player
// plastic, team and colour.
struct LobbyConfig {
  char rule[64];
  char map[64];
  uint32_t goal;
  uint32_t goaltime;
  uint32_t options1, options2, options3;
  uint32_t unitrespawn;     // seconds
  uint32_t poweruprespawn;  // seconds
  int32_t teamsdefined;
  int32_t colorsdefined;
  struct {
    uint32_t plastic, team, color;
  } players[4];
};
extern LobbyConfig LobbyConfigRecord;

// Reads a whole configuration text into *out; false when a line is missing,
// out of order, malformed or out of range. Fewer than four player blocks
// leave the rest zero.
bool ParseLobbyConfig(const char* text, size_t size, LobbyConfig* out);
// Reads the file named on the command line (MpConfigFileName) into
// LobbyConfigRecord; the read-ok flag is set only when the whole file was
// read.
void LobbyReadConfigFile();
int LobbyConfigReadOk();
// The multiplayer map list's entry of the file's map, the one of its rule
// (script) first; -1 when no file was read or no entry plays that map.
int LobbyPresetEntry();
// When read: the record into GameInfo, MpOptions, the teams and colours.
void ApplyLobbyConfig();
// Back to nothing read (program end).
void LobbyReset();

// A lobby program's connection settings: host or client, the session and
// player names (at most 63 characters, a player name required), the ENet
// base port.
struct LobbySettings {
  bool host = false;
  std::string session;
  std::string player;
  std::string provider = "ENet";
  uint16_t port = 28830;
};
constexpr size_t kMaxLobbySettings = 8196;
bool ParseLobbySettings(const std::string& text, LobbySettings* out);

// 1 when the game was launched by a lobby and is now connected (host or
// client, local player made, options applied); 0 otherwise.
int IsLobbyStart();

// Tell the lobby that the game started, ended, and its results; no lobby
// object exists, so only the results log is written.
void LobbyNotifyStart();
void LobbyNotifyEnd();
void LobbyNotifyResults();
