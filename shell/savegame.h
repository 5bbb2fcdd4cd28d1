#pragma once
// Saved games: a header naming the format and the record sizes it was
// written with, the saved part of GameInfo, then one section from each owner
// of live state, always in the same order.
#include <cstddef>
#include <cstdint>

struct SaveStream;

constexpr uint32_t kSaveMagic = 0x06660666;
constexpr uint32_t kCarryOverMagic = 0x06660668;
// Every section holds its whole state (the pad and object-script tables, the
// beacon and the radar markers among them). A save of another version is
// refused at its header, before any section is read.
constexpr uint32_t kSaveVersion = 9;
constexpr uint32_t kSaveRecordSizes[10] = {208, 264, 284, 1688, 2300, 1796, 1696, 1520, 1704, 1680};
constexpr size_t kSaveHeaderSize = 52;

// Why the last OpenSavedGame gave nothing, so that the player can be told.
enum class SaveRefusal { None, NotFound, OtherVersion, Unreadable };
extern SaveRefusal LastSaveRefusal;

// Set by a script action, cleared by the level load: SaveGame refuses.
extern int SavingDisabled;
// 1 while LoadGameSections runs.
extern int SaveLoading;

// Enters the save folder, making it below the data root when missing; an
// empty PilotName becomes "DELK_Team". 1, or 0 when it cannot be made.
int EnsureSaveFolder();
// Writes the game under the name in the pilot's folder, through a temporary
// file renamed over the old one: a failed save leaves any earlier save of
// that name whole. 1 when written.
int SaveGame(const char* name);
// The whole saved game as bytes (written by SaveGame's writer), for tests
// and tools; false when a section writer failed.
bool BuildSaveImage(SaveStream* out);
// Opens LastSaveName of the pilot's folder, checks its header and takes its
// GameInfo (keeping the current pilot and save names); the stream to hand to
// LoadGameSections, or null.
SaveStream* OpenSavedGame();
// Reads the sections of the stream (which it frees); 1 when every section
// was read.
int LoadGameSections(SaveStream* stream);
// The header check and the checked copy of GameInfo's saved part, as both
// readers do it; 1 when sound.
int ReadSaveHeaderAndGameInfo(SaveStream* stream);
// 1 when the file opens and begins with the saved-game or carry-over magic.
int IsSaveFile(const char* path);
// True for a name that may be used as one file or folder name in the save
// folder: no separators, no "." or "..", no control characters.
bool SaveNameSafe(const char* name);
// Enters save\<pilot>, making the pilot's folder when missing; false when
// PilotName cannot name a folder there.
bool EnterPilotFolder();

// LastSaveName = name (cut to the field), zero-padded.
void SetLastSaveName(const char* name);
