/*
 * Keeps the game's state in one global record built in two layers: a base of fixed-width fields
 * that saved games take as raw bytes, and a derived part with pointers, message text and settings
 * that lies outside that copy. The mode fields steer the main loop: a request is noted in
 * ModeChangeRequested and NextGameMode, and the switch moves it into GameMode and sets
 * ModeFirstFrame. PauseFlags gathers the reasons for a pause as bits, and a pause lasts until they
 * are all clear. The checks at the end stop the build as soon as a saved field moves.
 */
#pragma once
#include <cstddef>
#include <cstdint>

struct Sprite;
struct Item;

// The one global record of the game's state. Its first 6556 bytes are
// copied byte for byte into saved games, so that part is a file layout:
// fixed-width fields at fixed offsets and no pointers.
struct GameInfoSaved {
  char PilotName[32];
  char MapName[64];
  char MpLogText[64];
  char MissionTitle[64];
  char TilesetName[64];
  char MissionFolder[64];
  char MovieName[128];
  char LastSaveName[64];
  char NextPartScript[64];
  char MusicName[64];
  char LoadingPicture[64];
  char MpRuleName[64];
  char MpMapName[64];
  char MpScriptName[64];
  int32_t CarryOverWanted;
  int32_t MissionPaletteValue;
  int32_t MpMapChecksum;
  int32_t MpRuleChecksum;
  int32_t MpDefsChecksum;
  // Holds bytes 948 to 955 so that StrategicMap stays at offset 956; taking it out would shift the
  // fields after it.
  uint8_t unused948[8];
  char StrategicMap[64];
  char BriefingSound[64];
  char BriefingVoice[64];
  int32_t MissionNumber;
  int32_t MissionPart;
  int32_t NetworkMode;
  int32_t GameMode;
  // Set by CompleteModeSwitch; the new mode's frame does its entry work while this is set and
  // clears it afterwards.
  int32_t ModeFirstFrame;
  int32_t ModeChangeRequested;
  // Goes back to -1 once the switch is done, so it names a mode only while a request is open.
  int32_t NextGameMode;
  int32_t ModeAfterMovie;
  uint8_t unused1180[4];
  int32_t MenuState;
  int32_t ScreenRebuild;
  int32_t MenuTransition;
  int32_t NextMenuState;
  int32_t NextPartPending;
  int32_t NetStartLoad;
  int32_t reserved1208;
  int32_t ResumeFromSave;
  int32_t FreshStart;
  int32_t NextUidSerial[5];
  // References to unit records are kept as item uids, never as pointers,
  // so the saved bytes mean the same on every build.
  uint32_t NetSlotUnits[5][256];
  // The table before this takes 5 * 256 * 4 = 5120 bytes from offset 1240, which puts this field
  // at 6360.
  int32_t NextNetSlot[5];
  int32_t NextEventId;
  int32_t PadCount;
  int32_t EventSystemOn;
  uint32_t GameClockMs;
  uint32_t FrameStepMs;
  uint32_t LastFrameTimeMs;
  uint32_t FrameCarryMs;
  float FrameSeconds;
  // The shared random sequence's state when the game was saved, so that a
  // resumed game draws the numbers the uninterrupted one would have;
  // RandStateHeld is 0 in files that do not carry it.
  uint32_t SavedRandState;
  int32_t RandStateHeld;
  int32_t reserved6420;
  int32_t CinematicsSeen;
  uint32_t CameraObjectUid;
  uint32_t ControlledUnitUid;
  uint32_t CameraFocusUid;
  uint32_t PrevFocusUid;
  int32_t reserved6444;
  int32_t CameraJump;
  int32_t CameraJumpAll;
  int32_t CameraFollowState;
  int32_t reserved6460;
  int32_t InputLock;
  int32_t AiSuspended;
  uint32_t HeroUid;
  int32_t TrooperCounter;
  uint32_t reserved6480;
  int16_t ScenarioValues[3];
  // The three 16-bit values end at 6490; these two bytes bring Alliance to 6492, the next multiple
  // of four, without relying on compiler padding.
  uint8_t unused6490[2];
  int32_t Alliance[4][4];
};

constexpr size_t kGameInfoSavedSize = 6556;

// Fields added here leave the saved layout alone, because the base keeps its size and offsets.
// Pointers belong in this part.
struct GameInfoRecord : GameInfoSaved {
  char MessageBoxText[1024];
  char MessageBoxBitmap[32];
  Sprite* CentredPicture;
  char CentredText[256];
  Item* ControlledUnit;
  // GameInit clears this pointer together with CameraFocusUid, and PrevFocusItem together with
  // PrevFocusUid, so that pointer and uid agree.
  Item* CameraFocusItem;
  Item* PrevFocusItem;
  int32_t PlayerControlState;
  int32_t PlayerPointerState;
  // Several pauses can overlap: each bit is set and cleared by itself, and a test against zero
  // asks whether any is left.
  uint32_t PauseFlags;
  int32_t ArmyMsgCounter;
  int32_t StandaloneMission;
  uint32_t GameSeed;
  int32_t EffectsVolume;
  int32_t MusicVolume;
  int32_t VoiceVolume;
  int32_t Difficulty;
  int32_t CampaignProgress;
};

extern GameInfoRecord GameInfo;

// Game modes.
enum : int32_t { kModeIntro = 0, kModeMenus = 1, kModeGame = 2, kModeMovie = 3, kModeQuit = 4 };

// PauseFlags bits.
enum : uint32_t {
  kPauseStartWait = 0x8,
  kPausePlayerBase = 0x10,
  kPauseSilentBase = 0x800,
  kPauseLowBuffers = 0x8000,
  kPauseLoadingBase = 0x20000,
};

// The offsets are taken in the base struct, since offsetof is only fully defined for
// standard-layout types and the derived record, with data members in both layers, is not one.
#define GAMEINFO_OFFSET(field, off) \
  static_assert(offsetof(GameInfoSaved, field) == (off), "GameInfo offset of " #field)
GAMEINFO_OFFSET(PilotName, 0);
GAMEINFO_OFFSET(MapName, 32);
GAMEINFO_OFFSET(MpLogText, 96);
GAMEINFO_OFFSET(MissionTitle, 160);
GAMEINFO_OFFSET(TilesetName, 224);
GAMEINFO_OFFSET(MissionFolder, 288);
GAMEINFO_OFFSET(MovieName, 352);
GAMEINFO_OFFSET(LastSaveName, 480);
GAMEINFO_OFFSET(NextPartScript, 544);
GAMEINFO_OFFSET(MusicName, 608);
GAMEINFO_OFFSET(LoadingPicture, 672);
GAMEINFO_OFFSET(MpRuleName, 736);
GAMEINFO_OFFSET(MpMapName, 800);
GAMEINFO_OFFSET(MpScriptName, 864);
GAMEINFO_OFFSET(CarryOverWanted, 928);
GAMEINFO_OFFSET(MissionPaletteValue, 932);
GAMEINFO_OFFSET(MpMapChecksum, 936);
GAMEINFO_OFFSET(MpRuleChecksum, 940);
GAMEINFO_OFFSET(MpDefsChecksum, 944);
GAMEINFO_OFFSET(StrategicMap, 956);
GAMEINFO_OFFSET(BriefingSound, 1020);
GAMEINFO_OFFSET(BriefingVoice, 1084);
GAMEINFO_OFFSET(MissionNumber, 1148);
GAMEINFO_OFFSET(MissionPart, 1152);
GAMEINFO_OFFSET(NetworkMode, 1156);
GAMEINFO_OFFSET(GameMode, 1160);
GAMEINFO_OFFSET(ModeFirstFrame, 1164);
GAMEINFO_OFFSET(ModeChangeRequested, 1168);
GAMEINFO_OFFSET(NextGameMode, 1172);
GAMEINFO_OFFSET(ModeAfterMovie, 1176);
GAMEINFO_OFFSET(MenuState, 1184);
GAMEINFO_OFFSET(ScreenRebuild, 1188);
GAMEINFO_OFFSET(MenuTransition, 1192);
GAMEINFO_OFFSET(NextMenuState, 1196);
GAMEINFO_OFFSET(NextPartPending, 1200);
GAMEINFO_OFFSET(NetStartLoad, 1204);
GAMEINFO_OFFSET(reserved1208, 1208);
GAMEINFO_OFFSET(ResumeFromSave, 1212);
GAMEINFO_OFFSET(FreshStart, 1216);
GAMEINFO_OFFSET(NextUidSerial, 1220);
GAMEINFO_OFFSET(NetSlotUnits, 1240);
GAMEINFO_OFFSET(NextNetSlot, 6360);
GAMEINFO_OFFSET(NextEventId, 6380);
GAMEINFO_OFFSET(PadCount, 6384);
GAMEINFO_OFFSET(EventSystemOn, 6388);
GAMEINFO_OFFSET(GameClockMs, 6392);
GAMEINFO_OFFSET(FrameStepMs, 6396);
GAMEINFO_OFFSET(LastFrameTimeMs, 6400);
GAMEINFO_OFFSET(FrameCarryMs, 6404);
GAMEINFO_OFFSET(FrameSeconds, 6408);
GAMEINFO_OFFSET(SavedRandState, 6412);
GAMEINFO_OFFSET(RandStateHeld, 6416);
GAMEINFO_OFFSET(reserved6420, 6420);
GAMEINFO_OFFSET(CinematicsSeen, 6424);
GAMEINFO_OFFSET(CameraObjectUid, 6428);
GAMEINFO_OFFSET(ControlledUnitUid, 6432);
GAMEINFO_OFFSET(CameraFocusUid, 6436);
GAMEINFO_OFFSET(PrevFocusUid, 6440);
GAMEINFO_OFFSET(reserved6444, 6444);
GAMEINFO_OFFSET(CameraJump, 6448);
GAMEINFO_OFFSET(CameraJumpAll, 6452);
GAMEINFO_OFFSET(CameraFollowState, 6456);
GAMEINFO_OFFSET(reserved6460, 6460);
GAMEINFO_OFFSET(InputLock, 6464);
GAMEINFO_OFFSET(AiSuspended, 6468);
GAMEINFO_OFFSET(HeroUid, 6472);
GAMEINFO_OFFSET(TrooperCounter, 6476);
GAMEINFO_OFFSET(reserved6480, 6480);
GAMEINFO_OFFSET(ScenarioValues, 6484);
GAMEINFO_OFFSET(Alliance, 6492);
// The offset checks cannot notice a field appended after Alliance; this one does, as 6492 + 4 * 4
// * 4 = 6556.
static_assert(sizeof(GameInfoSaved) == kGameInfoSavedSize, "GameInfo saved part size");
#undef GAMEINFO_OFFSET
