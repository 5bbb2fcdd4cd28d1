/*
 * Brings in multiplayer settings from outside the set-up screens by two routes. One parses a
 * configuration text into LobbyConfigRecord, which ApplyLobbyConfig later copies into GameInfo,
 * MpOptions and the players. The other parses a lobby's settings string and runs the whole
 * connection: open, host or find and join, create the player, apply the options. Both parsers
 * build a local result and write the caller's struct only on success. gReadOk must be set before
 * the record is used, and gLobbyConnection keeps the connection object alive after IsLobbyStart
 * returns.
 */
#include "net/lobby.h"

#include <cctype>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <vector>

#include "missions/missionlist.h"
#include "net/comm.h"
#include "net/mpoptions.h"
#include "net/scorebox.h"
#include "platform/clock.h"
#include "platform/enetsession.h"
#include "platform/files.h"
#include "platform/lobby.h"
#include "platform/netsession.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/winmain.h"

LobbyConfig LobbyConfigRecord{};

namespace {

// 1 only while LobbyConfigRecord holds a fully parsed file; LobbyPresetEntry and ApplyLobbyConfig
// refuse to use the record otherwise.
int gReadOk = 0;

// The limits the set-up screens keep: the goal time in minutes must stay
// inside 32 bits of milliseconds, respawn times likewise.
constexpr uint32_t kMaxGoal = 999999;
// 71582 minutes are 4,294,920,000 ms, just inside unsigned 32 bits; 71583 would pass
// 4,294,967,295.
constexpr uint32_t kMaxGoalTime = 71582;
// 2147483 seconds are 2,147,483,000 ms, which still fits a signed 32-bit integer.
constexpr uint32_t kMaxRespawnSeconds = 2147483;
// Plastic ends up in an int32_t, so this limit keeps it from turning negative there.
constexpr uint32_t kMaxPlastic = 0x7FFFFFFF;
constexpr size_t kMaxConfigBytes = 64 * 1024;

// A scanf-like reader of "keyword value" lines: white space between the
// two and at line ends is free, keywords must match exactly.
class Scanner {
 public:
  Scanner(const char* text, size_t size) : p_(text), end_(text + size) {}

  void SkipSpace() {
    while (p_ < end_ && std::isspace(static_cast<unsigned char>(*p_))) ++p_;
  }
  // Compares only the word's own length and leaves the rest to the next read: on "goaltime 5",
  // Keyword("goal") succeeds but the Number after it stops at the "t" and fails.
  bool Keyword(const char* word) {
    SkipSpace();
    const size_t n = std::strlen(word);
    // The length test comes first so that memcmp stays inside the text, which need not end in a
    // zero byte.
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }
  // One word of at most size - 1 characters; a longer one fails.
  bool Word(char* out, size_t size) {
    SkipSpace();
    size_t n = 0;
    while (p_ < end_ && *p_ != '\0' && !std::isspace(static_cast<unsigned char>(*p_))) {
      // Leaves room for the terminator: with size 64, 63 characters pass and a 64th fails. After a
      // failure out is not terminated, so callers must drop it.
      if (n + 1 >= size) return false;
      out[n++] = *p_++;
    }
    out[n] = '\0';
    return n > 0;
  }
  // A decimal number (an optional sign as scanf takes it) within 32 bits.
  bool Number(int64_t* out) {
    SkipSpace();
    bool negative = false;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) negative = *p_++ == '-';
    int64_t v = 0;
    int digits = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
      v = v * 10 + (*p_++ - '0');
      // Tested after each digit, so v never exceeds ten times the 32-bit limit plus 9 and cannot
      // overflow 64 bits. The limit is on the magnitude; the callers narrow the signed range.
      if (v > 0xFFFFFFFFll) return false;
      ++digits;
    }
    if (!digits) return false;
    *out = negative ? -v : v;
    return true;
  }
  // Leaves *out untouched on failure; the 64-bit v lets negative and too large values be refused
  // before the cast.
  bool Unsigned(const char* keyword, uint32_t* out, uint32_t max) {
    int64_t v = 0;
    if (!Keyword(keyword) || !Number(&v) || v < 0 || v > max) return false;
    *out = static_cast<uint32_t>(v);
    return true;
  }
  bool Signed(const char* keyword, int32_t* out) {
    int64_t v = 0;
    if (!Keyword(keyword) || !Number(&v) || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  // Where the next line starts; the player blocks are optional.
  const char* Position() const { return p_; }
  void Rewind(const char* at) { p_ = at; }

 private:
  const char* p_;
  const char* end_;
};

}  // namespace

bool ParseLobbyConfig(const char* text, size_t size, LobbyConfig* out) {
  LobbyConfig c{};
  Scanner s(text, size);
  // Names that fail IsSafeName are refused here, before they reach GameInfo, where the map name
  // becomes part of a file path.
  if (!s.Keyword("rule") || !s.Word(c.rule, sizeof c.rule) || !plat::IsSafeName(c.rule)) return false;
  if (!s.Keyword("map") || !s.Word(c.map, sizeof c.map) || !plat::IsSafeName(c.map)) return false;
  // The || chain runs left to right, so the lines must come in exactly this order and the first
  // bad one ends the parse.
  if (!s.Unsigned("goal", &c.goal, kMaxGoal) || !s.Unsigned("goaltime", &c.goaltime, kMaxGoalTime) ||
      !s.Unsigned("options1", &c.options1, 0xFFFFFFFFu) || !s.Unsigned("options2", &c.options2, 0xFFFFFFFFu) ||
      !s.Unsigned("options3", &c.options3, 0xFFFFFFFFu) ||
      !s.Unsigned("unitrespawn", &c.unitrespawn, kMaxRespawnSeconds) ||
      !s.Unsigned("poweruprespawn", &c.poweruprespawn, kMaxRespawnSeconds) ||
      !s.Signed("teamsdefined", &c.teamsdefined) || !s.Signed("colorsdefined", &c.colorsdefined))
    return false;
  // Reads up to four blocks; the first place without "player" and a number ends the list without
  // an error.
  for (int i = 0; i < 4; ++i) {
    const char* at = s.Position();
    int32_t number = 0;
    if (!s.Signed("player", &number)) {
      s.Rewind(at);
      break;
    }
    // Blocks must be numbered by position: 0, 1 and then 3 refuses the whole text.
    if (number != i) return false;
    if (!s.Unsigned("plastic", &c.players[i].plastic, kMaxPlastic) || !s.Unsigned("team", &c.players[i].team, 3) ||
        !s.Unsigned("color", &c.players[i].color, 3))
      return false;
  }
  *out = c;
  return true;
}

void LobbyReadConfigFile() {
  // Cleared before anything can fail, so an earlier file's record is not used after a failed
  // reading.
  gReadOk = 0;
  if (!MpConfigFileName[0]) return;
  // The lobby names the file as a path of its own: absolute, or relative
  // to the current folder. It is only read.
  std::string path = MpConfigFileName;
  if (path[0] != '/') path = plat::CurrentDir() + "/" + path;
  FILE* f = std::fopen(path.c_str(), "rt");
  if (!f) {
    DebugPrint("Failed to open %s for reading in Lobby::ReadConfigFile\n", MpConfigFileName);
    return;
  }
  // The size is tested before each append, so text may pass the limit by up to one chunk; that
  // excess is how the check below recognises a file that is too long.
  std::string text;
  char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() <= kMaxConfigBytes) text.append(chunk, got);
  std::fclose(f);
  LobbyConfig c{};
  if (text.size() > kMaxConfigBytes || !ParseLobbyConfig(text.data(), text.size(), &c)) {
    DebugPrint("Lobby configuration file %s refused\n", MpConfigFileName);
    return;
  }
  LobbyConfigRecord = c;
  gReadOk = 1;
}

int LobbyConfigReadOk() { return gReadOk; }

int LobbyPresetEntry() {
  if (!gReadOk) return -1;
  // First entry with the right map but another rule. If entry 2 matches by map and entry 5 by map
  // and rule, 5 is returned; without entry 5, the answer is 2.
  int sameMap = -1;
  for (int i = 0; i < GetRuleMapCount(); ++i) {
    const RuleMapEntry* e = RuleMapAt(i);
    const MissionRecord* m = FindMissionByTitle(e->missionTitle);
    // Names of files: their case does not matter here.
    if (!m || strcasecmp(m->mapName, LobbyConfigRecord.map) != 0) continue;
    if (strcasecmp(e->scriptName, LobbyConfigRecord.rule) == 0) return i;
    if (sameMap < 0) sameMap = i;
  }
  return sameMap;
}

void ApplyLobbyConfig() {
  if (!gReadOk) return;
  const LobbyConfig& c = LobbyConfigRecord;
  std::snprintf(GameInfo.MpScriptName, sizeof GameInfo.MpScriptName, "%s", c.rule);
  std::snprintf(GameInfo.MapName, sizeof GameInfo.MapName, "%s", c.map);
  // The file gives only the script and map names, so names left from an earlier choice are
  // emptied.
  GameInfo.MpRuleName[0] = '\0';
  GameInfo.MpMapName[0] = '\0';
  MpOptions.goalScore = static_cast<int32_t>(c.goal);
  MpOptions.goalTime = static_cast<int32_t>(c.goaltime);
  // The option words keep their bits through the cast: 4294967295 becomes -1.
  MpOptions.options1 = static_cast<int32_t>(c.options1);
  MpOptions.options2 = static_cast<int32_t>(c.options2);
  MpOptions.options3 = static_cast<int32_t>(c.options3);
  MpOptions.unitRespawnSeconds = static_cast<int32_t>(c.unitrespawn);
  MpOptions.powerUpRespawnSeconds = static_cast<int32_t>(c.poweruprespawn);
  // Plastic is copied for all four, zero where the file had no block. Teams and colours change
  // only when their "defined" value is nonzero; otherwise the present ones stay.
  for (int i = 0; i < 4; ++i) {
    MpOptions.plastic[i] = static_cast<int32_t>(c.players[i].plastic);
    if (c.teamsdefined) gpComm->players[i].team = static_cast<int32_t>(c.players[i].team);
    if (c.colorsdefined) SetArmyColor(i, static_cast<int>(c.players[i].color));
  }
}

void LobbyReset() {
  gReadOk = 0;
  LobbyConfigRecord = LobbyConfig{};
}

// Takes "key=value" fields such as "host=1;player=P1", split at the first "=", so a value may
// contain more of them. Unknown keys are ignored, a later duplicate replaces the earlier value,
// and a field without "=" refuses the whole text.
bool ParseLobbySettings(const std::string& text, LobbySettings* out) {
  if (text.empty() || text.size() > kMaxLobbySettings) return false;
  LobbySettings s;
  bool named = false;
  size_t at = 0;
  // The last field sets at to size + 1, which ends the loop; after a closing separator at equals
  // size and gives one empty field, which is skipped.
  while (at <= text.size()) {
    size_t end = text.find_first_of(";\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string field = text.substr(at, end - at);
    at = end + 1;
    if (field.empty()) continue;
    const size_t eq = field.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
    if (key == "host") {
      if (value != "0" && value != "1") return false;
      s.host = value == "1";
    } else if (key == "session" || key == "player") {
      // The names are passed on as C strings, so an embedded zero byte would cut them short.
      if (value.size() >= 64 || value.find('\0') != std::string::npos) return false;
      (key == "session" ? s.session : s.player) = value;
      named |= key == "player" && !value.empty();
    } else if (key == "port") {
      char* stop = nullptr;
      const long port = std::strtol(value.c_str(), &stop, 10);
      // The upper bound keeps the base port plus kEnetPortCount within 65535. Trailing characters
      // fail through *stop.
      if (value.empty() || *stop || port < 1 || port > 65535 - plat::kEnetPortCount) return false;
      s.port = static_cast<uint16_t>(port);
    } else if (key == "provider") {
      s.provider = value;
    }
  }
  if (!named) return false;
  *out = s;
  return true;
}

namespace {
// Owns the connection; InitConnection gets only the raw pointer, so this must outlive its use.
std::unique_ptr<plat::NetConnection> gLobbyConnection;

// Releases the connection while its object still exists and clears the shared pointer before
// destroying it. Returns 0 so that callers can return its result directly.
int LobbyFailed() {
  ReleaseConnection();
  gpComm->connection = nullptr;
  gpComm->directPlay = 0;
  gLobbyConnection.reset();
  return 0;
}

// A player the lobby sent to a game that does not take him is told why
// before the game starts as it would without a lobby.
int LobbyJoinFailed(const std::string& why) {
  SayJoinRefused(why);
  return LobbyFailed();
}
}  // namespace

int IsLobbyStart() {
  gpComm->lobbyStartChecked = 1;
  ReadMpMapsFile();
  std::string text;
  LobbySettings s;
  if (!plat::LobbyConnectionSettings(&text)) return 0;  // an ordinary start
  if (!ParseLobbySettings(text, &s)) {
    DebugPrint("Lobby connection settings refused\n");
    return 0;
  }
  gLobbyConnection = s.provider == "ENet" ? plat::EnetConnect(s.port) : plat::NetConnect(s.provider);
  if (!gLobbyConnection || !InitConnection(gLobbyConnection.get())) return LobbyFailed();
  gpComm->sessionLost = 0;
  uint32_t instance = 0;
  if (s.host) {
    if (!CreateSession(s.session.c_str())) return LobbyFailed();
    GameInfo.NetworkMode = 1;
  } else {
    // The lobby starts the host first; its session may take a moment to
    // be found. One found full or started is not waited for: it will not
    // take this player.
    std::string refusal;
    // At most 50 searches with 100 ms between them, about five seconds plus the time of the
    // searches.
    for (int tries = 0; tries < 50 && !instance && refusal.empty(); ++tries) {
      for (const plat::NetSessionDesc& d : gpComm->connection->EnumSessions()) {
        // An empty session name accepts any session. The loop goes on after a refusal, so an open
        // session later in the same listing is still taken.
        if (instance || (!s.session.empty() && d.name != s.session)) continue;
        if (!(d.flags & plat::kNetSessionJoinDisabled) && d.currentPlayers < d.maxPlayers) instance = d.instance;
        else refusal = JoinRefusal(&d, s.session);
      }
      if (!instance && refusal.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!instance) return LobbyJoinFailed(refusal.empty() ? JoinRefusal(nullptr, s.session) : refusal);
    if (!JoinSession(instance)) return LobbyJoinFailed(JoinRefusal(instance, s.session));
    GameInfo.NetworkMode = 2;
    if (GetSessionDesc()) gpComm->numPlayers = gpComm->sessionDesc.currentPlayers;
  }
  if (!CreatePlayer(s.player.c_str()))
    return s.host ? LobbyFailed() : LobbyJoinFailed(JoinRefusal(instance, s.session));
  // Set only once the local player exists, so a failed start does not leave these marks.
  gpComm->lobbyLaunch = 1;
  gpComm->sessionOpen = 1;
  if (!s.host) ReadSessionInfo();
  // Comes last because it also reads and applies the configuration file, whose values replace the
  // saved choices.
  ApplyMpOptions();
  return 1;
}

void LobbyNotifyStart() {}
void LobbyNotifyEnd() {}
void LobbyNotifyResults() { WriteMpLog(); }
