#include "shell/savegame.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "missions/event.h"
#include "missions/nametable.h"
#include "missions/compound.h"
#include "missions/objscript.h"
#include "missions/pad.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "missions/timers.h"
#include "net/comm.h"
#include "platform/files.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "ui/dashboard.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/aiming.h"
#include "units/air.h"
#include "units/carryover.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/projectile.h"
#include "units/selection.h"
#include "units/target.h"
#include "units/trooperplayer.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/wobject.h"
#include "world/map.h"

int SavingDisabled = 0;
int SaveLoading = 0;
SaveRefusal LastSaveRefusal = SaveRefusal::None;

namespace {

constexpr const char* kDefaultPilot = "DELK_Team";

struct SaveSection {
  int (*write)(SaveStream*);
  int (*read)(SaveStream*);
};

// The sections in file order.
const SaveSection kSections[] = {
    {SaveMapSection, LoadMapSection},     {SavePads, LoadPads},
    {SaveObjScripts, LoadObjScripts},     {SaveNameTable, LoadNameTable},
    {TimersSave, TimersLoad},             {SaveCompounds, LoadCompounds},
    {SaveListeners, LoadListeners},       {SaveItems, LoadItems},
    {AirSave, AirLoad},                   {AudioSave, AudioLoad},
    {SaveSelection, LoadSelection},       {SaveGroupLeaders, LoadGroupLeaders},
    {RadarSaveMarkers, RadarLoadMarkers}, {BalloonSaveGlobals, BalloonLoadGlobals},
};

template <size_t N>
bool Terminated(const char (&text)[N]) {
  return std::memchr(text, '\0', N) != nullptr;
}

// A name read from the file that the game later opens below one of its
// folders: empty, or a relative name that cannot climb out of it.
template <size_t N>
bool ConfinedName(const char (&text)[N]) {
  return Terminated(text) && (text[0] == '\0' || plat::IsSafeName(text));
}

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The saved part of GameInfo comes from a file: every text must end inside
// its field, every name the game opens must stay in its folder, and every
// number later used as an index or a mode must be one the game can take.
bool GameInfoSavedSane(const GameInfoSaved& g) {
  if (!Terminated(g.PilotName) || !Terminated(g.MpLogText) || !Terminated(g.MissionTitle) ||
      !Terminated(g.LastSaveName) || !Terminated(g.MpRuleName) || !Terminated(g.MpMapName))
    return false;
  if (!ConfinedName(g.MapName) || !ConfinedName(g.TilesetName) || !ConfinedName(g.MissionFolder) ||
      !ConfinedName(g.MovieName) || !ConfinedName(g.NextPartScript) || !ConfinedName(g.MusicName) ||
      !ConfinedName(g.LoadingPicture) || !ConfinedName(g.MpScriptName) || !ConfinedName(g.StrategicMap) ||
      !ConfinedName(g.BriefingSound) || !ConfinedName(g.BriefingVoice))
    return false;
  // A game is only ever saved while it runs.
  if (g.GameMode != kModeGame || !InRange(g.ModeAfterMovie, 0, kModeQuit) || !InRange(g.NetworkMode, 0, 2) ||
      !InRange(g.MenuState, 0, 45) || !InRange(g.NextMenuState, 0, 45) || !InRange(g.MissionNumber, 0, 9999) ||
      !InRange(g.MissionPart, 0, 999) || !InRange(g.ModeFirstFrame, 0, 1))
    return false;
  for (int32_t next : g.NextNetSlot)
    if (!InRange(next, 0, 255)) return false;
  return g.PadCount >= 0 && std::isfinite(g.FrameSeconds) && g.FrameSeconds >= 0.0f && g.FrameSeconds <= 10.0f;
}

void WriteHeaderAndGameInfo(SaveStream* s) {
  GameInfo.SavedRandState = GameRandState();
  GameInfo.RandStateHeld = 1;
  WriteU32(s, kSaveMagic);
  WriteU32(s, kSaveVersion);
  for (uint32_t size : kSaveRecordSizes) WriteU32(s, size);
  WriteU32(s, kGameInfoSavedSize);
  WriteBytes(s, static_cast<const GameInfoSaved*>(&GameInfo), kGameInfoSavedSize);
}

// Enters "save", making it below the data root when it is missing.
bool EnterSaveRoot() {
  if (ChangeToDataDir("save")) return true;
  if (!ChangeToDataDir("")) return false;
  plat::MakeDirectories(plat::CurrentDir() + "/save");
  return ChangeToDataDir("save");
}

}  // namespace

bool EnterPilotFolder() {
  if (!SaveNameSafe(GameInfo.PilotName) || !EnterSaveRoot()) return false;
  // An existing folder of any letter case is the pilot's folder.
  if (!plat::ResolvePath(plat::CurrentDir(), GameInfo.PilotName))
    plat::MakeDirectories(plat::CurrentDir() + "/" + GameInfo.PilotName);
  return ChangeToDataDir((std::string("save\\") + GameInfo.PilotName).c_str());
}

bool SaveNameSafe(const char* name) {
  if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* c = name; *c; ++c)
    if (*c == '/' || *c == '\\' || *c == ':' || static_cast<unsigned char>(*c) < 32) return false;
  return plat::IsSafeName(name);
}

int EnsureSaveFolder() {
  if (!EnterSaveRoot()) return 0;
  if (!GameInfo.PilotName[0]) std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "%s", kDefaultPilot);
  return 1;
}

bool BuildSaveImage(SaveStream* out) {
  out->data.clear();
  out->pos = 0;
  WriteHeaderAndGameInfo(out);
  for (const SaveSection& section : kSections)
    if (!section.write(out)) return false;
  return true;
}

int SaveGame(const char* name) {
  if (SavingDisabled) return 0;
  if (!TalkingHeadIdle()) {
    if (Item* copter = CopterItemOrNull(GetArmyCopter(LocalArmy)))
      EventTrigger(kEventTalkingHeadDone, copter->NameIndex, copter->Uid, 0, 0, 0, 0, 5, 0, 0);
  }
  if (!GameInfo.PilotName[0]) std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "%s", kDefaultPilot);
  // The name comes from the player or a script: it names one file in the
  // pilot's folder and nothing else.
  if (!SaveNameSafe(name)) return 0;
  if (!EnterPilotFolder()) {
    DebugPrint("SaveGame: cannot make the save folder for %s\n", GameInfo.PilotName);
    return 0;
  }
  SaveStream image;
  if (!BuildSaveImage(&image)) {
    DebugPrint("SaveGame: a section could not be written, %s left as it was\n", name);
    return 0;
  }
  const auto path = plat::ResolveForWrite(plat::CurrentDir(), name);
  if (!path || !plat::WriteFileAtomic(*path, image.data.data(), image.data.size())) {
    DebugPrint("SaveGame: cannot write %s\n", name);
    return 0;
  }
  SetLastSaveName(name);
  return 1;
}

void SetLastSaveName(const char* name) {
  // The field goes whole into Options.cfg and into saved games: the name,
  // then zeros.
  std::memset(GameInfo.LastSaveName, 0, sizeof GameInfo.LastSaveName);
  std::snprintf(GameInfo.LastSaveName, sizeof GameInfo.LastSaveName, "%s", name ? name : "");
}

int ReadSaveHeaderAndGameInfo(SaveStream* s) {
  LastSaveRefusal = SaveRefusal::Unreadable;
  if (!ReadCheckU32(s, kSaveMagic, __FILE__, __LINE__)) return 0;
  // A saved game of another version or with other record sizes is of
  // another build: refused whole, and said so.
  LastSaveRefusal = SaveRefusal::OtherVersion;
  if (!ReadCheckU32(s, kSaveVersion, __FILE__, __LINE__)) return 0;
  for (uint32_t size : kSaveRecordSizes)
    if (!ReadCheckU32(s, size, __FILE__, __LINE__)) return 0;
  if (!ReadCheckU32(s, kGameInfoSavedSize, __FILE__, __LINE__)) return 0;
  LastSaveRefusal = SaveRefusal::Unreadable;
  GameInfoSaved saved;
  if (!ReadBytes(s, &saved, sizeof saved)) return 0;
  if (!GameInfoSavedSane(saved)) {
    DebugPrint("Save file obsolete, ignoring\n");
    return 0;
  }
  LastSaveRefusal = SaveRefusal::None;
  // The pilot and the save being resumed stay the current ones.
  std::memcpy(saved.PilotName, GameInfo.PilotName, sizeof saved.PilotName);
  std::memcpy(saved.LastSaveName, GameInfo.LastSaveName, sizeof saved.LastSaveName);
  static_cast<GameInfoSaved&>(GameInfo) = saved;
  // A mode change or screen change pending when the game was saved would
  // end the resumed game on its first frame: a resumed game goes on playing.
  GameInfo.ModeChangeRequested = 0;
  GameInfo.NextGameMode = -1;
  GameInfo.MenuTransition = 0;
  return 1;
}

SaveStream* OpenSavedGame() {
  LastSaveRefusal = SaveRefusal::NotFound;
  if (!GameInfo.LastSaveName[0] || !GameInfo.PilotName[0]) return nullptr;
  if (!SaveNameSafe(GameInfo.PilotName) || !SaveNameSafe(GameInfo.LastSaveName)) return nullptr;
  if (!ChangeToDataDir((std::string("save\\") + GameInfo.PilotName).c_str())) return nullptr;
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(GameInfo.LastSaveName, &bytes, 256u * 1024u * 1024u)) return nullptr;
  auto* stream = new SaveStream;
  SaveStreamOpenRead(stream, bytes.data(), bytes.size());
  if (!ReadSaveHeaderAndGameInfo(stream)) {
    delete stream;
    return nullptr;
  }
  GameInfo.FreshStart = 0;
  GameInfo.ResumeFromSave = 1;
  stream->pos = 0;
  return stream;
}

int LoadGameSections(SaveStream* stream) {
  if (!stream) return 0;
  SaveLoading = 1;
  int ok = ReadSaveHeaderAndGameInfo(stream);
  GameInfo.ResumeFromSave = 1;
  GameInfo.FreshStart = 0;
  for (size_t i = 0; ok && i < sizeof kSections / sizeof kSections[0]; ++i) {
    if (!kSections[i].read(stream)) {
      DebugPrint("Save file section %zu could not be read\n", i + 1);
      ok = 0;
    }
  }
  delete stream;
  if (ok) RadarMarkFlaggedObjects();
  // Last, after the loaders' own draws (names, search times), so the next
  // frame draws what it drew in the game that was saved.
  if (ok && GameInfo.RandStateHeld == 1) GameRandSeed(GameInfo.SavedRandState);
  SaveLoading = 0;
  return ok;
}

int IsSaveFile(const char* path) {
  FILE* f = plat::OpenFile(path ? path : "", "rb");
  if (!f) return 0;
  uint8_t b[4];
  const size_t got = std::fread(b, 1, 4, f);
  std::fclose(f);
  if (got != 4) return 0;
  const uint32_t magic = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  return magic == kSaveMagic || magic == kCarryOverMagic;
}
