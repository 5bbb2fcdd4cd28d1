// The palette cycle of missions that ask for it: colours 1..16 of the
// hardware palette step through "palette%d.bmp" of the mission folder.
#include <cstdio>

#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "world/mapview.h"

namespace {

GamePalette gCyclePalettes[kMaxCyclePalettes];
int gCycleCount = 0;
int gCycleIndex = 1;  // from program start; not reset between levels
uint32_t gCycleLastMs = 0;

}  // namespace

bool PaletteCycling() { return GameInfo.MissionPaletteValue != 0; }

void LoadCyclePalettes() {
  gCycleCount = 0;
  if (!PaletteCycling() || !ChangeToDataDir(GameInfo.MissionFolder)) return;
  for (int i = 0; i < kMaxCyclePalettes; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "palette%d.bmp", i);
    if (!LoadPaletteFile(name, &gCyclePalettes[i])) break;
    gCycleCount = i + 1;
  }
}

void CyclePalette() {
  // With no palette loaded there is nothing to show; an index left from a
  // level with more palettes starts over rather than running past them.
  if (!PaletteCycling() || gCycleCount == 0) return;
  if (GameInfo.GameClockMs - gCycleLastMs <= kPaletteCycleMs) return;
  gCycleLastMs = GameInfo.GameClockMs;
  if (++gCycleIndex >= gCycleCount) gCycleIndex = 0;
  SetPaletteRange(gCyclePalettes[gCycleIndex].entries, 1, 16);
}

int CyclePaletteCount() { return gCycleCount; }
int CyclePaletteIndex() { return gCycleIndex; }

void MapPaletteReset() {
  gCycleCount = 0;
  gCycleIndex = 1;
  gCycleLastMs = 0;
}
