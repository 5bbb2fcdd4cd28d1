/*
 * Holds the per-army state of a game: colour remap tables, colour assignments, the list of forces
 * of each army, and queries on alliances, players and multiplayer options. The remap tables are
 * matched against the palette in use when they are built, so InitArmyTables needs the palette in
 * place first. Armies run from 0 to 3, and colour 4 stands for no army. Whether an army is local
 * or human is decided by the connection data in a network game and by simpler rules otherwise.
 */
#include "shell/army.h"

#include <cstdlib>
#include <cstring>

#include "net/comm.h"
#include "shell/directdraw.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"

// The row is a colour, not an army; colour 4 has no row here.
ColorRemapTable ArmyRemap[4];
ColorRemapTable NeutralRemap;
ColorRemapTable GreyRampRemap;
ColorRemapTable ArmyShadeRemap[4][10];
int32_t ArmyColor[4] = {0, 1, 2, 3};
UidList* ArmyForces[4];

namespace {

// First palette entry of each army colour's ten-entry ramp.
constexpr int kRampBase[4] = {206, 216, 186, 196};
constexpr int kNeutralBase = 176;
// The searches keep clear of the system colours and the low palette.
constexpr int kSearchFirst = 100;

bool ValidArmy(int a) { return a >= 0 && a < 4; }
bool NetworkGame() { return GameInfo.NetworkMode != 0; }

uint8_t NearestTo(int red, int green, int blue) {
  // Before a current palette is set, the installed one is searched.
  const GamePalette* palette = CurrentPalette ? CurrentPalette : &InstalledPalette;
  return NearestPaletteIndex(palette, red, green, blue, kSearchFirst);
}

uint8_t NearestToEntry(int index) {
  // The wanted colour comes from the installed palette, while the match is sought in the current
  // one, so the result can differ from index.
  const PaletteEntry& e = InstalledPalette.entries[index];
  return NearestTo(e.red, e.green, e.blue);
}

// Entries 0 to 9 are left for the caller, which puts the ten-step ramp there.
void FillIdentityAbove9(ColorRemapTable table) {
  for (int i = 10; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
}

}  // namespace

void InitArmyTables() {
  BuildArmyColorTables();
  CreateArmyForces();
}

void BuildArmyColorTables() {
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 10; ++i) ArmyRemap[c][i] = NearestToEntry(kRampBase[c] + i);
    FillIdentityAbove9(ArmyRemap[c]);
  }
  for (int i = 0; i < 10; ++i) NeutralRemap[i] = NearestToEntry(kNeutralBase + i);
  FillIdentityAbove9(NeutralRemap);
  // Runs from (72, 80, 80) at step 0 down to (0, 8, 8) at step 9.
  for (int i = 0; i < 10; ++i) GreyRampRemap[i] = NearestTo(72 - 8 * i, 80 - 8 * i, 80 - 8 * i);
  FillIdentityAbove9(GreyRampRemap);
  // Needs a loop of its own, since every table borrows the first entry of ArmyRemap[3], which the
  // first loop fills last.
  for (int c = 0; c < 4; ++c) {
    for (int k = 0; k < 10; ++k) {
      uint8_t* t = ArmyShadeRemap[c][k];
      std::memcpy(t, ArmyRemap[c], 10);
      t[k] = ArmyRemap[3][0];
      // Marks a second entry half a ramp away: for k = 7 these are entries 7 and 2.
      t[(k + 5) % 10] = ArmyRemap[3][0];
      // Every index from 10 to 255 maps to the number k itself, so these tables have no identity
      // part.
      std::memset(t + 10, k, 246);
    }
  }
}

// Frees earlier lists first, so it can be called again. A failed allocation leaves that army's
// entry null.
void CreateArmyForces() {
  FreeArmyForces();
  for (UidList*& list : ArmyForces) {
    list = static_cast<UidList*>(TrackedAlloc(sizeof(UidList)));
    if (list) UidListInit(list);
  }
}

void FreeArmyForces() {
  for (UidList*& list : ArmyForces) {
    if (!list) continue;
    // The list's contents go before the list record that holds them.
    UidListFree(list);
    TrackedFree(list);
    list = nullptr;
  }
}

int GetArmyAlliance(int a, int b) {
  if (!ValidArmy(a) || !ValidArmy(b)) return 0;
  return GameInfo.Alliance[a][b];
}

void SetArmyAlliance(int a, int b, int value) {
  if (!ValidArmy(a) || !ValidArmy(b)) return;
  // Sets one direction only; the entry for b towards a needs its own call.
  GameInfo.Alliance[a][b] = value;
}

int GetArmyColor(int army) { return ValidArmy(army) ? ArmyColor[army] : 4; }

void SetArmyColor(int army, int colour) {
  if (ValidArmy(army)) ArmyColor[army] = colour;
}

// Undoes GetArmyColor, including 4 for 4. If two armies share a colour the lower one wins, and an
// unassigned colour gives 0, the same answer as army 0.
int FindArmyByColor(int colour) {
  if (colour == 4) return 4;
  for (int a = 0; a < 4; ++a)
    if (ArmyColor[a] == colour) return a;
  return 0;
}

int ArmyIsLocalNet(int army) {
  if (!NetworkGame()) return 0;
  return CommArmyIsLocal(army) ? 1 : 0;
}

// Outside a network game every army counts as local, even one that ArmyIsHuman denies.
int ArmyIsLocal(int army) { return NetworkGame() ? ArmyIsLocalNet(army) : 1; }

// The mode is tested first, so gpComm is read only in a network game.
int IsNetHost() { return NetworkGame() && gpComm->isHost ? 1 : 0; }

// Reads gpComm in any mode, so it must be set before this is called.
int ColorHasPlayer(int colour) {
  for (int a = 0; a < 4; ++a)
    if (ArmyColor[a] == colour) return gpComm->players[a].inUse;
  return 0;
}

namespace {
// Both 0 and -1 mean that no player holds the slot.
bool LiveId(int32_t id) { return id != 0 && id != -1; }
}  // namespace

int ArmyIsHuman(int army) {
  if (!ValidArmy(army)) return 0;
  if (!NetworkGame()) return army == LocalArmy ? 1 : 0;
  return LiveId(gpComm->players[army].dpId) ? 1 : 0;
}

// Gives 0 for a slot not in use, 1 for a human and 2 for any other player. The slot is read from
// gpComm even outside a network game.
int ArmyPlayerKind(int army) {
  if (!ValidArmy(army) || !gpComm->players[army].inUse) return 0;
  bool human = NetworkGame() ? LiveId(gpComm->players[army].dpId) : army == LocalArmy;
  return human ? 1 : 2;
}

int GetArmyTeamScore(int army) { return GetTeamScore(army); }

int GetMpFlags() { return MpOptions.options1; }
int GetMpAllowedItems() { return MpOptions.options2; }
int GetMpOption3() { return MpOptions.options3; }
// The option is kept in seconds: 30 gives 30000.
int GetMpRespawnMs() { return MpOptions.unitRespawnSeconds * 1000; }
int GetMpItemRespawnMs() { return MpOptions.powerUpRespawnSeconds * 1000; }
