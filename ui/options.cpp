/*
 * Holds the player's options and key bindings and moves them between the live globals and the
 * options file. Saving runs Gather, Encode and the line-end expansion in OptionsFileBytes; loading
 * undoes the expansion, then runs Decode and Apply. Both directions pass through one
 * OptionsContent, so the globals are written only after the whole file has decoded, and a refused
 * file brings in ApplyDefaults instead. LoadOptions and SaveOptions enter the save folder first
 * and return to the caller's folder when they end.
 */
#include "ui/options.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/savegame.h"

// ApplyDefaults leaves these four alone, so when no file is accepted they keep whatever they hold,
// at program start these values.
int32_t AutoCombatOption = 0;
int32_t WeaponReadyOption = 0;
int32_t HudButtonsOption = 1;
int32_t InfiniteLifeOption = 0;
SavedMpChoices MpSavedChoices{};

// Indexed by action number, which is also the order in the options file, so moving a row changes
// which action a stored binding belongs to. Each row is scan code, mouse button, joystick button;
// action 8, Fire, is scan code 57, the space bar, with joystick value 1. A scan code of 0 means no
// key.
const KeyBinding DefaultKeyBindings[kInputActionCount] = {
    {200, 0, 0},  // Forward: up
    {208, 0, 0},  // Backward: down
    {203, 0, 0},  // Strafe Left: left
    {205, 0, 0},  // Strafe Right: right
    {22, 0, 2},   // Drop Winch: u
    {18, 0, 4},   // Drop Cargo: e
    {32, 0, 3},   // Beacon: d
    {46, 0, 0},   // Auto-Combat: c
    {57, 0, 1},   // Fire: space
    {48, 0, 0},   // HUD Buttons: b
    {28, 0, 0},   // Stop Talk: enter
    {0, 0, 0},    // raise winch
    {0, 0, 0},    {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
    {14, 0, 0},   // console typing: back space
    {0, 0, 0},    // dismiss
    {12, 0, 0},   // Prior Slot: -
    {13, 0, 0},   // Next Slot: =
    {2, 0, 0},    {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {8, 0, 0}, {9, 0, 0}, {10, 0, 0},
    {11, 0, 0},   // Slot-0: 0
};

// Row 0 is the fallback KeyName gives for a code it does not find, so it has to stay first. The
// other rows are searched one by one and need no order.
const KeyNameEntry KeyNameTable[kKeyNameCount] = {
    {0, "???"},      {2, "1"},        {3, "2"},         {4, "3"},        {5, "4"},          {6, "5"},
    {7, "6"},        {8, "7"},        {9, "8"},         {10, "9"},       {11, "0"},         {12, "-"},
    {13, "="},       {14, "back space"}, {15, "tab"},   {16, "q"},       {17, "w"},         {18, "e"},
    {19, "r"},       {20, "t"},       {21, "y"},        {22, "u"},       {23, "i"},         {24, "o"},
    {25, "p"},       {26, "["},       {27, "]"},        {28, "enter"},   {30, "a"},         {31, "s"},
    {32, "d"},       {33, "f"},       {34, "g"},        {35, "h"},       {36, "j"},         {37, "k"},
    {38, "l"},       {39, ";"},       {40, "'"},        {41, "`"},       {43, "\\"},        {44, "z"},
    {45, "x"},       {46, "c"},       {47, "v"},        {48, "b"},       {49, "n"},         {50, "m"},
    {51, ","},       {52, "."},       {53, "/"},        {55, "num *"},   {57, "space"},     {60, "f2"},
    {61, "f3"},      {62, "f4"},      {63, "f5"},       {64, "f6"},      {65, "f7"},        {66, "f8"},
    {67, "f9"},      {68, "f10"},     {71, "num 7"},    {72, "num 8"},   {73, "num 9"},     {74, "num -"},
    {75, "num 4"},   {76, "num 5"},   {77, "num 6"},    {78, "num +"},   {79, "num 1"},     {80, "num 2"},
    {81, "num 3"},   {82, "num 0"},   {83, "num ."},    {87, "f11"},     {88, "f12"},       {100, "f13"},
    {101, "f14"},    {102, "f15"},    {141, "num ="},   {145, "@"},      {146, ":"},        {147, "ul"},
    {149, "stop"},   {156, "num enter"}, {179, "NUM ,"}, {181, "num /"}, {199, "home"},      {200, "up"},
    {201, "pgup"},   {203, "left"},   {205, "right"},   {207, "end"},    {208, "down"},     {209, "pgdn"},
    {210, "ins"},    {211, "del"},
};

const char* KeyName(int scanCode) {
  for (int i = 1; i < kKeyNameCount; ++i)
    if (KeyNameTable[i].scanCode == scanCode) return KeyNameTable[i].name;
  return KeyNameTable[0].name;
}

// The action number picks the default binding too, because rows do not follow action order: the
// fifth row, "Fire", is action 8.
#define ROW(action, name) {action, name, DefaultKeyBindings[action]}
const ActionBinding ActionBindingRows[kActionBindingRows] = {
    ROW(0, "Forward"),      ROW(1, "Backward"),     ROW(2, "Strafe Left"), ROW(3, "Strafe Right"),
    ROW(8, "Fire"),         ROW(4, "Drop Winch"),   ROW(5, "Drop Cargo"),  ROW(7, "Auto-Combat"),
    ROW(9, "HUD Buttons"),  ROW(10, "Stop Talk"),   ROW(6, "Beacon"),      ROW(20, "Slot-1"),
    ROW(21, "Slot-2"),      ROW(22, "Slot-3"),      ROW(23, "Slot-4"),     ROW(24, "Slot-5"),
    ROW(25, "Slot-6"),      ROW(26, "Slot-7"),      ROW(27, "Slot-8"),     ROW(28, "Slot-9"),
    ROW(29, "Slot-0"),      ROW(18, "Prior Slot"),  ROW(19, "Next Slot"),
};
#undef ROW

namespace {

// Every value the file carries, gathered so that a file is taken whole or
// not at all.
struct OptionsContent {
  // A new field has to be added to Gather and Apply, and at the same position in Encode and
  // Decode. The file carries no field tags, so any change of layout also needs a new
  // kOptionsVersion, or older files would be read shifted.
  int32_t volumes[3];
  int32_t campaignProgress;
  char currentSaveFile[64];
  KeyBinding bindings[kInputActionCount];
  int32_t difficulty;
  int32_t cinematicsSeen;
  int32_t hudButtons, autoCombat, weaponReady, infiniteLife;
  int32_t mpGoal, mpGoalTime, mpService;
  // 64 characters and a closing zero.
  char names[4][65];  // player, game, mission title, rule
};

// The same order as OptionsContent::names. Gather and Apply copy 65 bytes through each pointer, so
// every field here must be at least that large.
char* const kNameFields[4] = {MpSavedChoices.playerName, MpSavedChoices.gameName, MpSavedChoices.missionTitle,
                              MpSavedChoices.ruleName};

OptionsContent Gather() {
  OptionsContent c{};
  c.volumes[0] = GameInfo.EffectsVolume;
  c.volumes[1] = GameInfo.MusicVolume;
  c.volumes[2] = GameInfo.VoiceVolume;
  c.campaignProgress = GameInfo.CampaignProgress;
  // The name, then zeros: whatever lay after its end stays out of the file.
  std::memcpy(c.currentSaveFile, GameInfo.LastSaveName, strnlen(GameInfo.LastSaveName, sizeof c.currentSaveFile - 1));
  std::memcpy(c.bindings, KeyBindings, sizeof c.bindings);
  c.difficulty = GameInfo.Difficulty;
  c.cinematicsSeen = GameInfo.CinematicsSeen;
  c.hudButtons = HudButtonsOption;
  c.autoCombat = AutoCombatOption;
  c.weaponReady = WeaponReadyOption;
  c.infiniteLife = InfiniteLifeOption;
  c.mpGoal = MpSavedChoices.goal;
  c.mpGoalTime = MpSavedChoices.goalTime;
  c.mpService = MpSavedChoices.serviceIndex;
  for (int i = 0; i < 4; ++i) std::memcpy(c.names[i], kNameFields[i], 65);
  return c;
}

void Apply(const OptionsContent& c) {
  GameInfo.EffectsVolume = c.volumes[0];
  GameInfo.MusicVolume = c.volumes[1];
  GameInfo.VoiceVolume = c.volumes[2];
  GameInfo.CampaignProgress = c.campaignProgress;
  std::memcpy(GameInfo.LastSaveName, c.currentSaveFile, sizeof GameInfo.LastSaveName);
  std::memcpy(KeyBindings, c.bindings, sizeof KeyBindings);
  GameInfo.Difficulty = c.difficulty;
  GameInfo.CinematicsSeen = c.cinematicsSeen;
  HudButtonsOption = c.hudButtons;
  AutoCombatOption = c.autoCombat;
  WeaponReadyOption = c.weaponReady;
  InfiniteLifeOption = c.infiniteLife;
  MpSavedChoices.goal = c.mpGoal;
  MpSavedChoices.goalTime = c.mpGoalTime;
  MpSavedChoices.serviceIndex = c.mpService;
  for (int i = 0; i < 4; ++i) std::memcpy(kNameFields[i], c.names[i], 65);
}

// Least significant byte first, whatever the machine's own order: -2000 is 0xFFFFF830 and is
// written as 30 F8 FF FF.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Encode(const OptionsContent& c) {
  std::vector<uint8_t> out;
  PutU32(&out, kOptionsVersion);
  PutU32(&out, kInputActionCount);
  for (int32_t v : c.volumes) PutU32(&out, static_cast<uint32_t>(v));
  PutU32(&out, static_cast<uint32_t>(c.campaignProgress));
  // The save name takes a fixed 64 bytes, zeros included, while the four names below are written
  // as a length and then only their characters.
  out.insert(out.end(), c.currentSaveFile, c.currentSaveFile + 64);
  for (const KeyBinding& b : c.bindings) {
    out.push_back(b.scanCode);
    out.push_back(b.mouseButton);
    out.push_back(b.joyButton);
  }
  for (int32_t v : {c.difficulty, c.cinematicsSeen, c.hudButtons, c.autoCombat, c.weaponReady, c.infiniteLife,
                    c.mpGoal, c.mpGoalTime, c.mpService})
    PutU32(&out, static_cast<uint32_t>(v));
  for (const char* name : c.names) {
    size_t n = strnlen(name, 64);
    PutU32(&out, static_cast<uint32_t>(n));
    out.insert(out.end(), name, name + n);
  }
  return out;
}

class Reader {
 public:
  Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool Bytes(void* out, size_t n) {
    // pos_ never passes the end, so the subtraction cannot wrap; comparing pos_ + n with the size
    // could overflow for a huge n read from a file.
    if (bytes_.size() - pos_ < n) return false;
    std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool Skip(size_t n) {
    if (bytes_.size() - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  bool U32(uint32_t* v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    *v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
  bool I32(int32_t* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

// The content of a file in this version: null, or why it was refused
// (another version, or a file that ends before its last field).
const char* Decode(const std::vector<uint8_t>& content, OptionsContent* c) {
  // Static so that the returned text outlives the call; the next version mismatch overwrites it.
  static char why[96];
  Reader r(content);
  uint32_t version, count;
  if (!r.U32(&version) || !r.U32(&count)) return "it is too short to hold its version";
  // The key count is checked as well because the bindings are read kInputActionCount at a time;
  // with another count, every field after them would be read from the wrong place.
  if (version != kOptionsVersion || count != kInputActionCount) {
    std::snprintf(why, sizeof why, "its version is %u with %u keys, not %u with %d", version, count, kOptionsVersion,
                  kInputActionCount);
    return why;
  }
  const char* const cut = "it ends before its last field";
  for (int32_t& v : c->volumes)
    if (!r.I32(&v)) return cut;
  if (!r.I32(&c->campaignProgress) || !r.Bytes(c->currentSaveFile, 64)) return cut;
  // Three bytes straight into the struct: this relies on KeyBinding starting with scanCode,
  // mouseButton and joyButton in the order Encode writes them.
  for (KeyBinding& b : c->bindings)
    if (!r.Bytes(&b, 3)) return cut;
  for (int32_t* v : {&c->difficulty, &c->cinematicsSeen, &c->hudButtons, &c->autoCombat, &c->weaponReady,
                     &c->infiniteLife, &c->mpGoal, &c->mpGoalTime, &c->mpService})
    if (!r.I32(v)) return cut;
  for (char* name : c->names) {
    uint32_t n;
    if (!r.U32(&n)) return cut;
    // A longer name than the field holds keeps its first 64 characters.
    const uint32_t kept = n < 64 ? n : 64;
    // Clearing all 65 bytes leaves a closing zero even when 64 characters are kept. A stored
    // length of 70 keeps 64 and skips 6, so the next length is still read from its right place.
    std::memset(name, 0, 65);
    if (!r.Bytes(name, kept) || !r.Skip(n - kept)) return cut;
  }
  // The saved game named here is opened from the pilot's folder: a name
  // without its end, or one that reaches elsewhere, names no game.
  if (!std::memchr(c->currentSaveFile, 0, sizeof c->currentSaveFile) ||
      (c->currentSaveFile[0] && !SaveNameSafe(c->currentSaveFile)))
    std::memset(c->currentSaveFile, 0, sizeof c->currentSaveFile);
  // Bytes after the name's end are cleared, so Apply does not carry leftovers from the file into
  // GameInfo.
  const size_t used = strnlen(c->currentSaveFile, sizeof c->currentSaveFile);
  std::memset(c->currentSaveFile + used, 0, sizeof c->currentSaveFile - used);
  return nullptr;
}

// Resets only volumes, campaign progress and key bindings; difficulty, the save name and the
// multiplayer choices keep their current values.
void ApplyDefaults() {
  GameInfo.EffectsVolume = GameInfo.MusicVolume = GameInfo.VoiceVolume = 0;
  GameInfo.CampaignProgress = 0;
  std::memcpy(KeyBindings, DefaultKeyBindings, sizeof KeyBindings);
}

// The sound screen stores its lowest slider position as -10000; -2000 is
// what files of older screens held for it.
void MuteOldSilence(int32_t* volume) {
  if (*volume == -2000) *volume = -10000;
}

// Keeps the caller's folder across the save folder's entering.
class FolderKeeper {
 public:
  FolderKeeper() : dir_(plat::CurrentDir()) {}
  ~FolderKeeper() { plat::SetCurrentDir(dir_); }

 private:
  std::string dir_;
};

}  // namespace

// Each LF byte gets a CR before it, even inside a number: a stored 10 becomes 0D 0A. A CR LF pair
// in the content becomes 0D 0D 0A, and LoadOptionsBytes drops only the second CR, so every byte
// comes back.
std::vector<uint8_t> OptionsFileBytes() {
  std::vector<uint8_t> content = Encode(Gather()), disk;
  disk.reserve(content.size() + 16);
  for (uint8_t b : content) {
    if (b == 0x0A) disk.push_back(0x0D);
    disk.push_back(b);
  }
  return disk;
}

int LoadOptionsBytes(const uint8_t* data, size_t size, const char** why) {
  // Text-stream form: CR LF reads as LF. A 0x1A byte is data (a binding, a
  // length or a volume may hold 26), never the end of the file.
  std::vector<uint8_t> content;
  content.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    // Only a CR directly before an LF is dropped; a lone CR, or one as the last byte, is data.
    if (data[i] == 0x0D && i + 1 < size && data[i + 1] == 0x0A) continue;
    content.push_back(data[i]);
  }
  OptionsContent c{};
  // Decode may have filled part of c before refusing, but c is local, so none of it reaches the
  // globals.
  if (const char* refused = Decode(content, &c)) {
    if (why) *why = refused;
    ApplyDefaults();
    return 0;
  }
  Apply(c);
  MuteOldSilence(&GameInfo.EffectsVolume);
  MuteOldSilence(&GameInfo.MusicVolume);
  MuteOldSilence(&GameInfo.VoiceVolume);
  return 1;
}

void LoadOptions() {
  // Must be constructed before EnsureSaveFolder changes the current folder, as it remembers the
  // folder it finds; its destructor restores that on every return.
  FolderKeeper keep;
  std::vector<uint8_t> bytes;
  if (!EnsureSaveFolder() || !plat::ReadWholeFile(kOptionsFileName, &bytes, 1u << 20)) {
    ApplyDefaults();
    return;
  }
  const char* why = nullptr;
  if (!LoadOptionsBytes(bytes.data(), bytes.size(), &why)) {
    // A first run has no file; a file that is there but cannot be taken
    // costs the player settings, so it is said.
    std::fprintf(stderr, "Options.cfg: %s; the default sound, progress and keys are used\n", why);
    DebugPrint("Options.cfg: %s; the default sound, progress and keys are used\n", why);
  }
}

int SaveOptions() {
  FolderKeeper keep;
  if (!EnsureSaveFolder()) return 0;
  // Resolved against the current folder, so this has to come after EnsureSaveFolder.
  const auto path = plat::ResolveForWrite(plat::CurrentDir(), kOptionsFileName);
  if (!path) return 0;
  const std::vector<uint8_t> bytes = OptionsFileBytes();
  return plat::WriteFileAtomic(*path, bytes.data(), bytes.size()) ? 1 : 0;
}
