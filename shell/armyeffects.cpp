/*
 * Distorts the finished picture in the back buffer by shifting short runs of pixels sideways, and
 * deals the area damage that belongs to one of the two effects. ShockwaveStart fills an army's
 * slot; ArmyEffectsDraw then follows the carrier, repeats the damage and wobbles the area until
 * ArmyEffectsExpire clears the slot. SetDistortionArea leaves its result in the shared Distortion,
 * which ShockwaveWobbleRows reads, so it has to run first for each carrier. The heat wave has its
 * own mask, map point and phase, and is clipped afresh on each draw.
 */
#include "shell/armyeffects.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/anim.h"
#include "shell/army.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/sprite.h"
#include "units/unitdefs.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/mapview.h"

// An offset of +3 shows the pixels 3 columns to the right, so the picture in that row moves left.
const int8_t kWobble[12] = {0, 1, 2, 3, 2, 1, 0, -1, -2, -3, -2, -1};
ShockwaveSlot Shockwaves[4];
DistortionArea Distortion;

namespace {

constexpr int kHalf = kShockSize / 2;
// One more than the widest wobble, so a moved pixel still has its source inside the area: with
// offset -3 the first column written, left + 4, reads left + 1.
constexpr int kNarrow = 4;  // pixels taken off each side of a distorted area

uint8_t gShockMask[kShockSize][kShockMaskBytes];
bool gShockMaskBuilt = false;

std::vector<uint8_t> gHeatBits;
int gHeatWidthBytes = 0;
int gHeatHeight = 0;
uint32_t gHeatPoint = 0;
int gShockPhase = 0;
int gHeatPhase = 0;

// The effect sprites, taken at level load.
std::vector<Sprite*> gSprites;

// A filled disc of diameter 240: a byte is set when its 8-pixel cell's
// centre lies inside.
void BuildShockMask() {
  if (gShockMaskBuilt) return;
  for (int row = 0; row < kShockSize; ++row)
    for (int b = 0; b < kShockMaskBytes; ++b) {
      // In row 0 dy is -119.5, so cell 14 (dx -4) gives 14296.25, within 120 * 120 = 14400, and
      // cell 13 (dx -12) gives 14424.25, outside. That row therefore has just cells 14 and 15 set.
      const double dx = b * 8 + 4 - kHalf, dy = row + 0.5 - kHalf;
      gShockMask[row][b] = dx * dx + dy * dy <= double{kHalf} * kHalf ? 1 : 0;
    }
  gShockMaskBuilt = true;
}

const WeaponInfoRow& HeatRay() { return WeaponInfo[kHeatRayWeapon]; }

// Heat-ray damage to everything whose box meets the square of half-size 120
// around the point; the army's own copters take a share.
void DamageAround(uint32_t centre, uint32_t attackerUid, int army) {
  const int cx = PointX(centre), cy = PointY(centre);
  const Rect square{cx - kHalf, cy - kHalf, cx + kHalf, cy + kHalf};
  // The copters' share is the row's word 17.
  const int32_t damage = HeatRay().damage, share = HeatRay().value8;
  // The query chain runs through the items themselves, so the uids are copied out before the first
  // damage can disturb it.
  std::vector<uint32_t> hit;
  for (Item* item = GridQueryRectAll(square, &MapWorldGrid); item; item = item->QueryNext) hit.push_back(item->Uid);
  // Damage can free or move items, so each is looked up again.
  for (uint32_t uid : hit) {
    Item* item = ItemFromUid(uid);
    if (!item) continue;
    int32_t amount = damage;
    // A share of 0 would divide by zero: the copter then takes it all.
    if (item->Type == kItemTypeCopter && item->Army == army && share != 0) amount = damage / share;
    ItemDamage(item, amount, 1, attackerUid, 0, 0);
  }
}

// Shifts the pixels [a, b) of one locked row by the offset, keeping both
// the run and its source inside [lo, hi) and the row.
void ShiftRun(int y, int a, int b, int lo, int hi, int offset) {
  if (offset == 0 || y < 0 || y >= LockedHeight) return;
  hi = std::min(hi, LockedWidth);
  lo = std::max(lo, 0);
  // Pixel x is read from x + offset: with offset -3 the run may not start before column 3, and
  // with +3 it must end 3 columns before the row does.
  a = std::max({a, lo, -offset});
  b = std::min({b, hi, LockedWidth - offset});
  if (b <= a) return;
  uint8_t* row = LockedBits + static_cast<ptrdiff_t>(y) * LockedPitch;
  // Source and destination usually overlap, the shift being 3 at most, so this has to be memmove.
  std::memmove(row + a, row + a + offset, static_cast<size_t>(b - a));
}

bool LockBackBuffer() {
  SetDrawSurface(BackBuffer);
  return BackBuffer && LockSurface(BackBuffer) && LockedBits;
}

}  // namespace

void ArmyEffectsLoad() {
  // Gives back the sprites of an earlier load, so a repeated load does not hold them twice.
  ArmyEffectsFree();
  BuildShockMask();
  const int sets[3][2] = {{4, 6}, {5, 9}, {11, 4}};
  for (const auto& set : sets)
    for (int frame = 0; frame < set[1]; ++frame)
      if (Sprite* s = GetSprite(19, set[0], frame, 0, 1)) gSprites.push_back(s);
  Distortion.mask = Rect{0, 0, kShockSize, kShockSize};
  Distortion.screen = Rect{0, 0, kShockSize, kShockSize};
  gHeatPhase = 0;
  gHeatBits.clear();
  gHeatWidthBytes = gHeatHeight = 0;
}

void ArmyEffectsFree() {
  for (Sprite* s : gSprites) ReleaseSprite(s);
  gSprites.clear();
  for (ShockwaveSlot& slot : Shockwaves) slot = ShockwaveSlot{};
}

void ArmyEffectsExpire() {
  const uint32_t now = GameInfo.GameClockMs;
  for (ShockwaveSlot& slot : Shockwaves)
    if (slot.active && now >= slot.expiry) slot = ShockwaveSlot{};
}

uint32_t SetDistortionArea(Item* item) {
  // Raises the centre by half the height of the item's first image: an image 60 high puts it 30
  // above the item's Y. With no display element the item's own point is the centre.
  int lift = 0;
  if (const DisplayElement* main = ItemElementCount(item) > 0 ? ItemElement(item) : nullptr)
    lift = (main->imageRect.bottom - main->imageRect.top) / 2;
  const int cx = item->X, cy = item->Y - lift;
  const Rect square{cx - kHalf, cy - kHalf, cx + kHalf, cy + kHalf};
  Rect visible;
  if (!IntersectRect(square, MapState.ViewRect, &visible)) {
    // An empty area leaves ShockwaveWobbleRows no rows to move. The centre is still returned,
    // since damage does not depend on the view.
    Distortion = DistortionArea{};
    return PackPoint(cx, cy);
  }
  // Counted from the square's corner: when the view cuts off the left 70 pixels, mask.left is 70
  // and the wobble starts at mask byte 8.
  Distortion.mask = Rect{visible.left - square.left, visible.top - square.top, visible.right - square.left,
                         visible.bottom - square.top};
  Distortion.screen = Rect{visible.left - MapState.ScreenRect.left, visible.top - MapState.ScreenRect.top,
                           visible.right - MapState.ScreenRect.left, visible.bottom - MapState.ScreenRect.top};
  return PackPoint(cx, cy);
}

void ShockwaveStart(Item* carrier, uint32_t attackerUid, int army) {
  if (!carrier || army < 0 || army > 3) return;
  const uint32_t now = GameInfo.GameClockMs;
  // One slot per army, so a new start replaces a shockwave that is still running.
  ShockwaveSlot& slot = Shockwaves[army];
  slot.carrierUid = carrier->Uid;
  slot.attackerUid = attackerUid;
  slot.centre = SetDistortionArea(carrier);
  slot.active = 1;
  slot.startTime = slot.lastDamageTime = now;
  // For an army that is not local there is no first damage and one second of life. The repeat in
  // ArmyEffectsDraw needs more than a second, so it stays harmless as long as ArmyEffectsExpire
  // runs before the drawing.
  if (!ArmyIsLocal(army)) {
    slot.expiry = now + 1000;
    return;
  }
  slot.expiry = now + static_cast<uint32_t>(HeatRay().reload);
  DamageAround(slot.centre, attackerUid, army);
}

void ShockwaveDamageTick(int army) {
  if (army < 0 || army > 3) return;
  Item* carrier = ItemFromUid(Shockwaves[army].carrierUid);
  if (!carrier) return;
  // Takes the carrier's own point, without the lift used for the first burst, and names the
  // carrier as the attacker.
  DamageAround(PackPoint(carrier->X, carrier->Y), carrier->Uid, army);
}

void ShockwaveWobbleRows() {
  BuildShockMask();
  const Rect& s = Distortion.screen;
  const Rect& m = Distortion.mask;
  const int left = s.left + kNarrow, right = s.right - kNarrow;
  const int firstByte = std::max(0, m.left / 8), lastByte = std::min(kShockMaskBytes - 1, (m.right - 1) / 8);
  int index = gShockPhase;
  // The index also advances on skipped rows, so the wave runs unbroken down the area.
  for (int y = s.top; y < s.bottom; ++y, index = (index + 1) % 12) {
    const int maskRow = m.top + (y - s.top);
    if (maskRow < 0 || maskRow >= kShockSize) continue;
    const uint8_t* row = gShockMask[maskRow];
    int b = firstByte;
    while (b <= lastByte && !row[b]) ++b;
    if (b > lastByte) continue;
    // A row of the disc has a single run of set bytes, so the search can end at the first gap.
    int n = 0;
    while (b + n <= lastByte && row[b + n]) ++n;
    const int offset = kWobble[index];
    const int x = s.left + 8 * (b - firstByte) - 8;
    ShiftRun(y, x, x + 8 * n, left, right, offset);
  }
  // All armies share this phase; two shockwaves in one frame move it two steps.
  gShockPhase = (gShockPhase + 1) % 12;
}

void DrawHeatWave() {
  if (gHeatBits.empty()) return;
  const int px = PointX(gHeatPoint), py = PointY(gHeatPoint);
  const Rect placed{px, py, px + gHeatWidthBytes * 8, py + gHeatHeight};
  Rect visible;
  // Leaves before the phase moves, so the wave stands still while it is out of view.
  if (!IntersectRect(placed, MapState.ViewRect, &visible)) return;
  const int sx = visible.left - MapState.ScreenRect.left, sy = visible.top - MapState.ScreenRect.top;
  const int width = visible.right - visible.left;
  const int left = sx + kNarrow, right = sx + width - kNarrow;
  const int firstByte = (visible.left - placed.left) / 8;
  const int lastByte = std::min(gHeatWidthBytes - 1, (visible.right - placed.left - 1) / 8);
  int index = gHeatPhase;
  for (int r = visible.top - placed.top; r < visible.bottom - placed.top; ++r) {
    const uint8_t* row = gHeatBits.data() + static_cast<size_t>(r) * gHeatWidthBytes;
    int b = firstByte;
    while (b <= lastByte && !row[b]) ++b;
    if (b > lastByte) continue;
    // One set bit moves all 8 pixels of its byte, and just the first run of non-zero bytes in a
    // row is moved.
    int n = 0;
    while (b + n <= lastByte && row[b + n]) ++n;
    const int offset = kWobble[index];
    if (offset != 0) {
      const int x = std::max(2, sx + 8 * (b - firstByte - 1));
      ShiftRun(sy + r - (visible.top - placed.top), x, x + 8 * n, left, right, offset);
      index = (index + 1) % 12;
    }
  }
  gHeatPhase = (gHeatPhase + 1) % 12;
}

void ArmyEffectsDraw() {
  for (int army = 0; army < 4; ++army) {
    ShockwaveSlot& slot = Shockwaves[army];
    if (slot.active) {
      Item* carrier = ItemFromUid(slot.carrierUid);
      if (carrier && carrier->Health > 0) {
        // The time is set to now, not advanced by 1000, so a long gap brings one round of damage
        // and not several.
        if (GameInfo.GameClockMs - slot.lastDamageTime > 1000) {
          ShockwaveDamageTick(army);
          slot.lastDamageTime = GameInfo.GameClockMs;
        }
        carrier = ItemFromUid(slot.carrierUid);  // the damage may have ended it
        if (carrier) {
          if (!LockBackBuffer()) return;
          SetDistortionArea(carrier);
          ShockwaveWobbleRows();
        }
      }
    }
    // This stands inside the army loop: a full pass draws the heat wave four times, each over
    // pixels already shifted, and moves its phase 4 of 12 steps.
    if (!gHeatBits.empty()) {
      if (!LockBackBuffer()) return;
      DrawHeatWave();
    }
  }
}

void StartHeatWave(const char* bitmapName, uint32_t point) {
  if (!bitmapName || !ChangeToDataDir("")) return;
  BitmapInfo info{};
  uint32_t size = 0;
  uint8_t* rows = ReadBitmapTopDown(bitmapName, &info, &size);
  if (!rows) return;
  const int height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
  const int widthBytes = static_cast<int>(BitmapRowBytes(info.biWidth, info.biBitCount));
  // Takes one-bit pictures alone, and checks that the rows really fill the buffer before
  // SetHeatWaveMask copies them. On failure an earlier mask stays in place.
  if (info.biBitCount == 1 && widthBytes > 0 && height > 0 &&
      static_cast<uint64_t>(widthBytes) * static_cast<uint64_t>(height) <= size)
    SetHeatWaveMask(rows, widthBytes, height, point);
  TrackedFree(rows);
}

void SetHeatWaveMask(const uint8_t* bits, int widthBytes, int height, uint32_t point) {
  if (!bits || widthBytes <= 0 || height <= 0) return;
  // Makes its own copy, so the caller may free the bits; they must not point into the current
  // mask.
  gHeatBits.assign(bits, bits + static_cast<size_t>(widthBytes) * static_cast<size_t>(height));
  gHeatWidthBytes = widthBytes;
  gHeatHeight = height;
  gHeatPoint = point;
}

void StopHeatWave() {
  gHeatBits.clear();
  gHeatBits.shrink_to_fit();
  gHeatWidthBytes = gHeatHeight = 0;
}

// The pointer is good until the mask is next set, stopped or cleared by a level load.
const uint8_t* HeatWaveMask(int* widthBytes, int* height) {
  if (widthBytes) *widthBytes = gHeatWidthBytes;
  if (height) *height = gHeatHeight;
  return gHeatBits.empty() ? nullptr : gHeatBits.data();
}

void ArmyEffectsReset() {
  ArmyEffectsFree();
  StopHeatWave();
  Distortion = DistortionArea{};
  gShockPhase = gHeatPhase = 0;
}
