/*
 * Turns a force's settings into a small push on one item each frame. SetItemForce stores the
 * settings in a record owned by the item, and ApplyForce works out the push from the game clock,
 * the frame time and the item's place, then leaves whole pixels in the record's step fields for
 * the item's next move. Fractions stay in the remainders, so a push of less than a pixel a frame
 * still adds up. The save functions write the record byte by byte in a fixed order that the load
 * functions read back.
 */
#include "world/force.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "world/flight.h"
#include "world/item.h"
#include "world/map.h"
#include "world/position.h"

namespace {

// The most that a radial or lane push adds in one frame, however long the frame was. Vertical lift
// is not held to it.
constexpr float kMaxPush = 15.0f;
constexpr int kMaxSpin = 24;

// Sets the force step and the remainders to 0: "clear".
void Clear(ForceRecord* f) {
  f->stepX = f->stepY = f->stepZ = 0;
  f->xRemainder = f->yRemainder = f->zRemainder = 0;
}

// Whole pixels out of a remainder, which keeps the fraction. Outsized values
// are held to what a step can carry.
int16_t Split(float* remainder) {
  // Truncation goes toward zero, so -2.75 gives -2 and keeps -0.75.
  const float whole = std::clamp(std::trunc(*remainder), -32768.0f, 32767.0f);
  *remainder -= whole;
  // Whatever the clamp cut off is dropped, not paid out later: 40000.5 gives 32767, and the 7233.5
  // left over becomes 0.
  if (!(std::fabs(*remainder) < 1.0f)) *remainder = 0;
  return static_cast<int16_t>(whole);
}

// The clamp comes before the cast, so a very long lane ends at the edge of the 16-bit range
// instead of overflowing.
int ClampCoordinate(double v) { return static_cast<int>(std::clamp(std::trunc(v), -32768.0, 32767.0)); }

// Direction swung back and forth once a period: +A at the start, -A half way.
int Swung(const ForceRecord* f, int direction) {
  // Seconds to milliseconds, in 64 bits so that a long period cannot overflow. The period must not
  // be 0, which the caller checks.
  const int64_t period = int64_t{f->swingPeriod} * 1000;
  const int64_t t = GameInfo.GameClockMs;
  // With amplitude 32 and a period of 4 s, 1000 ms gives phase 0.25 and a swing of 32 - 32 = 0. At
  // 2000 ms it is 32 - 64 = -32, and at 3000 ms the folded phase brings it back to 0.
  double phase = static_cast<double>(t - t / period * period) / static_cast<double>(period);
  if (phase > 0.5) phase = 1 - phase;
  const double a = f->swingAmplitude;
  // The mask wraps below zero as well: direction 10 with a swing of -32 is -22, which becomes 234.
  return static_cast<int>(static_cast<int64_t>(a - std::trunc(4 * a * phase)) + direction) & 255;
}

// Inside the lane of direction d from the centre: near its axis and between
// its two end lines.
bool InLane(const ForceRecord* f, uint32_t position, uint32_t centre, int d) {
  const int cx = PointX(centre), cy = PointY(centre);
  const double length = f->range;
  const int ex = ClampCoordinate(cx + std::trunc(DirectionDX(d) * length));
  const int ey = ClampCoordinate(cy + std::trunc(DirectionDYScaled(d) * length));
  const double x = PointX(position), y = PointY(position);
  const int64_t half = f->laneWidth >> 1;
  double distance2;
  if (ex == cx) {
    // An axis straight up or down has no slope: the distance is across x.
    distance2 = (x - cx) * (x - cx);
  } else {
    const double s = static_cast<double>(ey - cy) / (ex - cx);
    // The offset is the vertical gap to the axis. Its square over s * s + 1 is the squared
    // distance straight across: slope 1 and a gap of 10 give 50.
    const double offset = y - s * x - (cy - s * cx);
    distance2 = std::trunc(offset * offset / (s * s + 1));
  }
  if (distance2 > static_cast<double>(half * half)) return false;
  // A quarter turn is 64 of 256 steps. The 16-pixel length keeps the angle of the end lines from
  // being lost when the offsets are cut to whole pixels.
  const int ox = static_cast<int>(std::trunc(16 * DirectionDX((d + 64) & 255)));
  const int oy = static_cast<int>(std::trunc(16 * DirectionDYScaled((d + 64) & 255)));
  const uint32_t end = PackPoint(ex, ey);
  // The width test alone would accept points along an endless line. The two opposite signs keep
  // those between the ends, and a point on either end line counts as inside.
  return PosCross(position, centre, PackPoint(cx + ox, cy + oy)) <= 0 &&
         PosCross(position, end, PackPoint(ex + ox, ey + oy)) >= 0;
}

void PutU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* in) {
  return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}
uint32_t FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}
float BitsFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

}  // namespace

void SetItemForce(Item* item, int kind, uint32_t centre, uint32_t centreItem, int direction,
                  int falloffMode, int falloffRadius, int strength, int range, int surfaceState,
                  int widthOrHeight, int swingPeriod, int swingAmplitude) {
  if (!item) return;
  // A record already there is reused, so its pulse state carries over into the new settings.
  if (!item->Force) {
    item->Force = static_cast<ForceRecord*>(TrackedCalloc(1, sizeof(ForceRecord)));
    if (!item->Force) return;
  }
  ForceRecord* f = item->Force;
  if (centre != 0) f->centre = centre;
  f->kind = kind;
  if (kind != kForceNone) {
    f->centreItem = centreItem;
    f->direction = direction;
    f->falloffMode = falloffMode;
    f->falloffRadius = falloffRadius;
    f->strength = strength;
    f->range = range;
    f->surfaceState = surfaceState;
    f->laneWidth = widthOrHeight;
    f->swingPeriod = swingPeriod;
    f->swingAmplitude = swingAmplitude;
  }
  Clear(f);
  // Off the map there is no tile to mark (tile 0 is a real one).
  const int x = PointX(f->centre), y = PointY(f->centre);
  // The stored centre is used, not the argument, so kind 0 with centre 0 resets the byte at the
  // current centre's tile.
  if (MapState.Layers.Ownr && x >= 0 && y >= 0 && x < MapPixelWidth() && y < MapPixelHeight())
    MapState.Layers.Ownr[PosToTileIndex(f->centre)] = static_cast<uint8_t>(kind);
}

int ApplyForce(Item* item) {
  ForceRecord* f = item ? item->Force : nullptr;
  if (!f || f->kind == kForceNone || item->Health == 0) return 0;
  uint32_t centre = f->centre;
  // When the uid finds no item, the stored centre serves instead.
  if (f->centreItem != 0)
    if (const Item* c = ItemFromUid(f->centreItem)) centre = PackPoint(c->X, c->Y);
  int d = f->direction & 255;
  // In pulse mode the swing fields hold the pulse interval and chance, so there is no swing.
  if (f->swingPeriod != 0 && f->falloffMode != kForcePulses) d = Swung(f, d);
  const uint32_t position = PackPoint(item->X, item->Y);
  const int dist = PointDistance(position, centre);
  const bool ranged = f->kind == kForceRadial || f->kind == kForceVertical;
  // A lane checks its own length in InLane, so the range test leaves it out.
  if (ItemSurfaceState(item) != f->surfaceState || (ranged && dist > f->range)) {
    Clear(f);
    return 0;
  }

  float falloff = 1;
  int turn = 0;
  const float seconds = GameInfo.FrameSeconds;
  if (f->falloffMode == kForceFalloff) {
    // A radius of 0 (or one that cancels the distance) is no falloff.
    const float r = static_cast<float>(f->falloffRadius);
    // Radius 100 at distance 100 gives ratio 2 and falloff 4, a quarter of the strength. At the
    // centre the falloff is 1.
    const float ratio = f->falloffRadius != 0 ? (static_cast<float>(dist) + r) / r : 1.0f;
    falloff = ratio * ratio;
    if (!(falloff > 0) || !std::isfinite(falloff)) falloff = 1;
  } else if (f->falloffMode == kForceSpin) {
    // A rate of 90 over 0.05 s turns 4 steps. A rate of 10 would truncate to 0 but still turns 1.
    if (f->falloffRadius != 0)
      turn = static_cast<int>(std::clamp(std::trunc(static_cast<float>(f->falloffRadius) * seconds), 1.0f,
                                         static_cast<float>(kMaxSpin)));
  } else if (f->falloffMode == kForcePulses) {
    const uint32_t now = GameInfo.GameClockMs;
    if (now > f->nextPulse) {
      f->nextPulse = now + static_cast<uint32_t>(f->swingPeriod);
      // The masked draw is 0 or 128, so an amplitude from 1 to 128 switches the pulse on when that
      // bit is clear. The result holds until the next draw.
      f->pulseOn = (GameRand() & 128) < f->swingAmplitude;
    }
    if (!f->pulseOn) {
      Clear(f);
      return 0;
    }
    turn = GameRand() & 31;
  }

  // Strength is in pixels a second: 100 with falloff 4 over 0.05 s gives 1.25, so 1 pixel goes out
  // and 0.25 waits.
  const float u = static_cast<float>(f->strength) / falloff * seconds;
  float push = 0;
  int m = 0;
  switch (f->kind) {
    case kForceVertical:
      if (item->Altitude - GroundHeightAtTile(item->Tile) > f->laneWidth) {
        Clear(f);
        // Above the height limit the lift stops, but a spin still turns the item.
        return turn;
      }
      // A positive strength lifts.
      f->zRemainder += u;
      break;
    case kForceRadial:
      push = f->strength > 0 ? std::min(u, static_cast<float>(dist)) : u;
      m = DirectionBetween(centre, position);
      break;
    case kForceLane:
      if (!InLane(f, position, centre, d)) {
        Clear(f);
        return 0;
      }
      push = u;
      // The swing moves only the area of the lane; the push keeps the unswung direction.
      m = f->direction & 255;
      break;
    default:
      break;
  }
  if (f->kind == kForceRadial || f->kind == kForceLane) {
    push = std::clamp(push, -kMaxPush, kMaxPush);
    // The direction runs from the centre to the item, so subtracting a positive push draws the
    // item in and a negative one drives it away.
    f->xRemainder -= DirectionDX(m) * push;
    f->yRemainder -= DirectionDYScaled(m) * push;
    if (f->kind == kForceRadial && f->strength > 0) {
      // The octagonal distance exceeds the straight one and directions are
      // coarse: hold a pull to the centre on each axis so it never passes it.
      const float toX = static_cast<float>(PointX(centre) - item->X);
      const float toY = static_cast<float>(PointY(centre) - item->Y);
      // An item 3 pixels left of the centre has its remainder held from 0 to 3, so 4.2 becomes 3.
      f->xRemainder = std::clamp(f->xRemainder, std::min(0.0f, toX), std::max(0.0f, toX));
      f->yRemainder = std::clamp(f->yRemainder, std::min(0.0f, toY), std::max(0.0f, toY));
    }
  }
  if (f->xRemainder != 0 || f->yRemainder != 0 || f->zRemainder != 0) {
    // Each step replaces the last one rather than adding to it.
    f->stepX = Split(&f->xRemainder);
    f->stepY = Split(&f->yRemainder);
    f->stepZ = Split(&f->zRemainder);
  }
  return turn;
}

void ForceClearAccum(Item* item) {
  if (item && item->Force) Clear(item->Force);
}

void FreeItemForce(Item* item) {
  if (!item || !item->Force) return;
  TrackedFree(item->Force);
  // Clearing the pointer makes a second call harmless and lets a later save write the item as
  // having no force.
  item->Force = nullptr;
}

void ForceRecordEncode(const ForceRecord& f, uint8_t out[kForceRecordSize]) {
  const uint32_t words[14] = {static_cast<uint32_t>(f.kind),          f.centre,
                              f.centreItem,                           static_cast<uint32_t>(f.direction),
                              static_cast<uint32_t>(f.falloffMode),   static_cast<uint32_t>(f.falloffRadius),
                              static_cast<uint32_t>(f.range),         static_cast<uint32_t>(f.strength),
                              static_cast<uint32_t>(f.surfaceState),  static_cast<uint32_t>(f.laneWidth),
                              static_cast<uint32_t>(f.swingPeriod),   static_cast<uint32_t>(f.swingAmplitude),
                              f.nextPulse,                            static_cast<uint32_t>(f.pulseOn)};
  // These fill bytes 0 to 55. The order must match ForceRecordDecode and differs from
  // SetItemForce's, where strength comes before range.
  for (int i = 0; i < 14; ++i) PutU32(out + 4 * i, words[i]);
  // The unsigned casts stop a negative step from spilling into its neighbour: steps -1 and 2 pack
  // as 0x0002FFFF.
  PutU32(out + 56, static_cast<uint16_t>(f.stepX) | uint32_t{static_cast<uint16_t>(f.stepY)} << 16);
  PutU32(out + 60, static_cast<uint16_t>(f.stepZ) | uint32_t{static_cast<uint16_t>(f.reserved)} << 16);
  PutU32(out + 64, FloatBits(f.xRemainder));
  PutU32(out + 68, FloatBits(f.yRemainder));
  PutU32(out + 72, FloatBits(f.zRemainder));
}

int ForceRecordDecode(const uint8_t in[kForceRecordSize], ForceRecord* record) {
  // Filled as a local, so the caller's record stays untouched when a remainder is refused. NaN is
  // refused too, as it fails the comparison.
  ForceRecord f{};
  f.kind = static_cast<int32_t>(GetU32(in));
  f.centre = GetU32(in + 4);
  f.centreItem = GetU32(in + 8);
  f.direction = static_cast<int32_t>(GetU32(in + 12));
  f.falloffMode = static_cast<int32_t>(GetU32(in + 16));
  f.falloffRadius = static_cast<int32_t>(GetU32(in + 20));
  f.range = static_cast<int32_t>(GetU32(in + 24));
  f.strength = static_cast<int32_t>(GetU32(in + 28));
  f.surfaceState = static_cast<int32_t>(GetU32(in + 32));
  f.laneWidth = static_cast<int32_t>(GetU32(in + 36));
  f.swingPeriod = static_cast<int32_t>(GetU32(in + 40));
  f.swingAmplitude = static_cast<int32_t>(GetU32(in + 44));
  f.nextPulse = GetU32(in + 48);
  f.pulseOn = static_cast<int32_t>(GetU32(in + 52));
  const uint32_t xy = GetU32(in + 56), z = GetU32(in + 60);
  f.stepX = static_cast<int16_t>(xy & 0xFFFF);
  f.stepY = static_cast<int16_t>(xy >> 16);
  f.stepZ = static_cast<int16_t>(z & 0xFFFF);
  f.reserved = static_cast<int16_t>(z >> 16);
  f.xRemainder = BitsFloat(GetU32(in + 64));
  f.yRemainder = BitsFloat(GetU32(in + 68));
  f.zRemainder = BitsFloat(GetU32(in + 72));
  // A running force keeps only fractions in its remainders. A kind beyond
  // the three pushes nothing but is kept as saved.
  for (float r : {f.xRemainder, f.yRemainder, f.zRemainder})
    if (!(std::fabs(r) < 1.0f)) return 0;
  *record = f;
  return 1;
}

int SaveItemForce(SaveStream* stream, Item* item) {
  if (!item->Force) {
    const uint8_t none = 0;
    return WriteBytes(stream, &none, 1);
  }
  uint8_t bytes[1 + kForceRecordSize];
  bytes[0] = 1;
  ForceRecordEncode(*item->Force, bytes + 1);
  return WriteBytes(stream, bytes, sizeof bytes);
}

int LoadItemForce(SaveStream* stream, Item* item) {
  // The old record goes first, so each failure below leaves the item without a force.
  FreeItemForce(item);
  uint8_t flag = 0;
  if (!ReadBytes(stream, &flag, 1)) return 0;
  if (flag == 0) return 1;
  uint8_t bytes[kForceRecordSize];
  ForceRecord record;
  if (flag != 1 || !ReadBytes(stream, bytes, sizeof bytes) || !ForceRecordDecode(bytes, &record)) {
    DebugPrint("Bad force record in saved game\n");
    return 0;
  }
  // Allocated only once the record has decoded, so a bad one leaves nothing to free.
  item->Force = static_cast<ForceRecord*>(TrackedCalloc(1, sizeof(ForceRecord)));
  if (!item->Force) return 0;
  *item->Force = record;
  return 1;
}
