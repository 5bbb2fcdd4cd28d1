// The radar disc: blips, markers, sonar pulses and the gauges around it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "net/comm.h"
#include "shell/ExtnText.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/gameinfo.h"
#include "shell/savestream.h"
#include "shell/sprite.h"
#include "shell/text.h"
#include "ui/dashboard.h"
#include "units/CopParse.h"
#include "units/copter.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/map.h"
#include "world/object.h"
#include "world/position.h"

// Draws the player copter's radar disc with the gauges round it, and keeps the lists and timers
// they show. World offsets from the copter go through RadarPoint, which scales them to pixels and
// tells whether they fall inside the disc. The plain functions fill the marker, buoy and timer
// globals, and RadarPanel::Draw reads them when it paints. Items are listed with their uid so that
// Live can pass over one that has gone. The order inside Draw matters, because the gauges and
// blips set blink states that the markers read.
ObjectiveMarkerList ObjectiveMarkers = {};
SonarList SonarBuoys = {};
uint32_t BladesTimerStart = 0, BladesTimerEnd = 0, ChaffTimerStart = 0, ChaffTimerEnd = 0;
uint32_t RadarTargetUid = 0;

namespace {

// 1200 world units come to 56 pixels, so an item 600 units away lies 28 pixels from the centre.
constexpr double kScale = 56.0 / 1200.0;
// Pixel offsets from the disc's centre, from the west through the north: entry 8 is the top and
// entry 24 the bottom. DrawMarkers turns an angle into an index here, so the order and the count
// of 32 must hold.
constexpr int kRing[32][2] = {
    {-60, -11}, {-57, -22}, {-54, -33}, {-48, -41}, {-41, -48}, {-32, -53}, {-23, -57}, {-12, -60},
    {0, -57},   {12, -53},  {23, -48},  {32, -41},  {41, -33},  {48, -22},  {54, -11},  {57, 0},
    {60, 11},   {57, 22},   {54, 33},   {48, 41},   {41, 48},   {32, 53},   {23, 57},   {12, 60},
    {0, 57},    {-12, 53},  {-23, 48},  {-32, 41},  {-41, 33},  {-48, 22},  {-54, 11},  {-57, 0}};

void Dot3(int x, int y, uint8_t c) {
  for (int dy = -1; dy <= 1; ++dy) DrawHLine(y + dy, x - 1, x + 1, c);
}
void Square(int x, int y, int half, uint8_t c) {
  DrawRectFrame(Rect{x - half, y - half, x + half, y + half}, c);
}
void SmallRing(int x, int y, uint8_t c) { DrawCircle(x, y, 2, c); }

// Truncates towards zero, so an offset of up to 21 units either way gives 0.
int Scaled(int d) { return static_cast<int>(d * kScale); }

// A listed item that has since gone is passed over, never read.
Item* Live(Item* item, uint32_t uid) { return item && ItemFromUid(uid) == item ? item : nullptr; }

}  // namespace

// Fills x and y for a point outside as well, which DrawSonar relies on. A point exactly on the rim
// counts as outside.
bool RadarPoint(int dx, int dy, int* x, int* y) {
  const int sx = Scaled(dx), sy = Scaled(dy);
  *x = kRadarCentreX + sx;
  *y = kRadarCentreY + sy;
  return sx * sx + sy * sy < kRadarRadiusSquared;
}

// The int16_t casts bring back each half's sign: 0xFFFE012C gives x 300 and y -2.
void UnpackPoint(uint32_t packed, int* x, int* y) {
  *x = static_cast<int16_t>(packed & 0xFFFF);
  *y = static_cast<int16_t>(packed >> 16);
}

// An object marker is stored at 0, 0 with its pointer and uid, so it follows the object; a point
// marker has a null object. An x of 0 without an object means no marker.
void RadarAddMarker(int x, int y, Item* object) {
  if (object && IsPlayerCopter(object)) return;
  if (x == 0 && !object) return;
  // Set before the check for a full list: DrawBlips highlights the object by this bit alone.
  if (object) object->State |= kStateRadarMarker;
  ObjectiveMarkerList& m = ObjectiveMarkers;
  if (m.count >= kMaxObjectiveMarkers - 1) return;
  m.entries[m.count] = ObjectiveMarker{object ? 0 : x, object ? 0 : y, object, object ? object->Uid : 0};
  ++m.count;
}

void RadarRemoveMarker(int x, int y, Item* object) {
  if (x == 0 && !object) return;
  if (object) {
    // Object entries are stored with zero coordinates, so the caller's must be zeroed or the
    // comparison below would miss them.
    x = 0;
    y = 0;
  }
  ObjectiveMarkerList& m = ObjectiveMarkers;
  for (int i = 0; i < m.count; ++i) {
    const ObjectiveMarker& e = m.entries[i];
    if (e.x != x || e.y != y || e.object != object) continue;
    // Closes the gap and keeps the order: with 5 entries and a match at 1, the 3 from index 2 on
    // move down.
    std::memmove(&m.entries[i], &m.entries[i + 1], sizeof(ObjectiveMarker) * static_cast<size_t>(m.count - i - 1));
    --m.count;
    break;
  }
  // Cleared even when no entry matched, since RadarAddMarker sets the bit on an object that finds
  // the list full.
  if (object) object->State &= ~kStateRadarMarker;
}

// Rebuilds object entries from their State bits, as RadarSaveMarkers writes only points. It
// neither clears the list nor looks for duplicates, so objects already listed would be added
// again.
void RadarMarkFlaggedObjects() {
  for (int i = 0; i < WorldItemIndex.count; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    if (item && (item->State & kStateRadarMarker) && !IsPlayerCopter(item)) RadarAddMarker(0, 0, item);
  }
}

// Writes the beacon, a count and one packed word per point marker, and returns 0 at the first
// failed write. Object markers sit at x 0, so the x > 0 test leaves them out.
int RadarSaveMarkers(SaveStream* stream) {
  const uint32_t beacon = CopterBeaconPoint();
  int bx = 0, by = 0;
  if (beacon) UnpackPoint(beacon, &bx, &by);
  uint8_t head[10];
  const int32_t x32 = bx, y32 = by;
  std::memcpy(head, &x32, 4);
  std::memcpy(head + 4, &y32, 4);
  uint16_t count = 0;
  // This test must agree with the skip in the loop below, or the count would not match the words
  // that follow.
  for (int i = 0; i < ObjectiveMarkers.count; ++i) count += ObjectiveMarkers.entries[i].x > 0;
  std::memcpy(head + 8, &count, 2);
  if (!WriteBytes(stream, head, sizeof head)) return 0;
  for (int i = 0; i < ObjectiveMarkers.count; ++i) {
    const ObjectiveMarker& e = ObjectiveMarkers.entries[i];
    if (e.x <= 0) continue;
    // x 300 and y -2 pack to 0xFFFE012C, which UnpackPoint reverses.
    if (!WriteU32(stream, (static_cast<uint32_t>(e.x) & 0xFFFF) | (static_cast<uint32_t>(e.y) << 16))) return 0;
  }
  return 1;
}

int RadarLoadMarkers(SaveStream* stream) {
  uint8_t head[10];
  if (!ReadBytes(stream, head, sizeof head)) return 0;
  int32_t bx, by;
  uint16_t count;
  std::memcpy(&bx, head, 4);
  std::memcpy(&by, head + 4, 4);
  std::memcpy(&count, head + 8, 2);
  // A saved beacon x of 0 stands for no beacon.
  CopterSetBeaconPoint(bx ? PackPoint(bx, by) : 0);
  for (int i = 0; i < count; ++i) {
    uint32_t packed;
    if (!ReadU32(stream, &packed)) return 0;
    int x, y;
    UnpackPoint(packed, &x, &y);
    // Points that find the list full are dropped but have still been read, which keeps the stream
    // in step for whatever follows.
    RadarAddMarker(x, y, nullptr);
  }
  return 1;
}

// The pulse starts at 0, the beginning of a ring, and the uid lets Live check the pointer later.
void RadarAddSonarBuoy(Item* buoy) {
  SonarList& s = SonarBuoys;
  if (s.count >= kMaxSonarBuoys) return;
  s.entries[s.count] = SonarEntry{buoy, 0, buoy ? buoy->Uid : 0};
  if (s.count < kMaxSonarBuoys - 1) ++s.count;
}

// The start is kept as well as the end because DrawGauge shows the time left as a share of the
// whole span.
void DashStartBladesTimer(uint32_t end) {
  BladesTimerStart = GameInfo.GameClockMs;
  BladesTimerEnd = end;
}

void DashStartChaffTimer(uint32_t end) {
  ChaffTimerStart = GameInfo.GameClockMs;
  ChaffTimerEnd = end;
}

// ---------------------------------------------------------------------------

RadarPanel::RadarPanel() {
  focusable = 0;
  overlay = GetSprite(10, 100, 0, 0, 0);
  shading = GetSprite(10, 101, 0, 0, 0);
  spare = GetSprite(10, 102, 0, 0, 0);
  for (int i = 0; i < 32; ++i) {
    ring[i][0] = kRadarCentreX + kRing[i][0];
    ring[i][1] = kRadarCentreY + kRing[i][1];
  }
  LoadFont(7);
  for (int k = 0; k < 3; ++k) {
    RadarGauge& g = gauges[k];
    g = RadarGauge{};
    g.kind = k;
    g.centreX = kRadarCentreX;
    g.centreY = kRadarCentreY;
    g.innerRadius = 62;
    g.outerRadius = 68;
    g.blinkPeriod = 300;
    g.labelFont = 7;
    g.label = k == kGaugeBlades ? GetExtnText(384) : k == kGaugeChaff ? GetExtnText(385) : nullptr;
    if (g.label) {
      const int w = GetTextExtent(g.label, 7, nullptr);
      TextSize size{0, 0};
      GetTextExtent("A", 7, &size);
      const int top = kRadarCentreY + g.outerRadius + 2;
      // With a text 40 wide, the blades label runs from 50 to 6 pixels left of the centre and the
      // chaff label starts 6 to the right, so they never overlap. The 4 extra pixels are a margin
      // of 2 on each side of the text.
      const int left = k == kGaugeBlades ? kRadarCentreX - 10 - w : kRadarCentreX + 6;
      g.labelRect = Rect{left, top, left + w + 4, top + size.cy + 4};
    }
  }
  Reset();
}

void RadarPanel::Destroy(int flags) { UIWidget::Destroy(flags); }

// Also zeroes the global blades and chaff timers, so DrawGauge shows neither gauge until a timer
// is started again.
void RadarPanel::Reset() {
  // Indexed by the result of SideOf; entry 4 serves items whose army is outside 0 to 3.
  static const int kSides[5][3] = {{105, 169, 82}, {239, 217, 160}, {146, 184, 223}, {171, 171, 171}, {255, 255, 255}};
  for (int i = 0; i < 5; ++i) sideColours[i] = DashColour(kSides[i][0], kSides[i][1], kSides[i][2]);
  green = DashColour(0, 255, 0);
  markerColour = DashColour(255, 255, 0);
  beaconA = DashColour(105, 169, 82);
  beaconB = DashColour(50, 113, 38);
  lowHealth = DashColour(218, 78, 0);
  outline = DashColour(171, 171, 171);
  for (int i = 0; i < 6; ++i) sonarShades[i] = ArmyRemap[0][i + 1];
  for (RadarGauge& g : gauges) {
    g.frameLight = DashColour(63, 138, 47);
    g.frameDark = DashColour(20, 21, 18);
    g.labelColour = ColorWhite;
    g.blinkOn = 0;
    g.nextBlink = 0;
  }
  blipBlink = markerBlink = 0;
  nextBlipBlink = 0;
  sonarStepTime = 0;
  BladesTimerStart = BladesTimerEnd = ChaffTimerStart = ChaffTimerEnd = 0;
}

// Each kind has its own stretch of arc units: chaff starts at 0, blades at 1024 and health at
// 2048. The arc is filled from start to value and shaded from value to full.
void RadarPanel::DrawGauge(RadarGauge* g, const Copter* copter) {
  const uint32_t now = GameInfo.GameClockMs;
  const Item* self = &copter->unit.item;
  int start, full, value;
  if (g->kind == kGaugeHealth) {
    if (!g->definitionHealth2) {
      // Worked out once and then kept. The fallbacks make it at least 2, so the divisions below
      // are never by zero.
      const CopterDef* def = FindCopterDef(copter->flyer.subtype);
      g->definitionHealth2 = 2 * (def && def->health > 0 ? def->health : std::max(1, self->FullHealth));
    }
    const int d = g->definitionHealth2;
    start = 2048;
    // With a definition health of 100, d is 200: a health of 50 gives 2048 + 512 = 2560, and a
    // full health of 100 ends the arc at 3072.
    value = 2048 + std::max(0, self->Health) * 2048 / d;
    full = 2048 + self->FullHealth * 2048 / d;
    // Percentages are compared by multiplying in 64 bits, which avoids rounding. With a full
    // health of 200, 60 and up is green, 30 to 59 yellow, and below 30 blinks.
    const int64_t h = static_cast<int64_t>(self->Health) * 100;
    if (h >= static_cast<int64_t>(self->FullHealth) * 30) {
      g->fill = DashColour(105, 169, 82);
      g->edge = green;
      g->blinkOn = 0;
    } else if (h < static_cast<int64_t>(self->FullHealth) * 15) {
      g->fill = lowHealth;
      g->edge = DashColour(255, 0, 0);
      if (now >= g->nextBlink) {
        g->blinkOn = !g->blinkOn;
        g->nextBlink = now + g->blinkPeriod;
      }
    } else {
      g->fill = DashColour(200, 200, 0);
      g->edge = markerColour;
      g->blinkOn = 0;
    }
  } else {
    const bool blades = g->kind == kGaugeBlades;
    const uint32_t expiry = blades ? copter->bladesUntil : copter->ecmUntil;
    const uint32_t gs = blades ? BladesTimerStart : ChaffTimerStart;
    const uint32_t ge = blades ? BladesTimerEnd : ChaffTimerEnd;
    // Both the copter's own expiry and the dashboard timer must still be running. The last test
    // also keeps the division below from a zero span.
    if (now >= expiry || now >= ge || ge <= gs) return;
    start = blades ? 1024 : 0;
    full = start + 1024;
    // From 1000 to 5000 with the clock at 2000, 3000 * 1024 / 4000 = 768, so the blades arc
    // reaches 1792.
    value = start + static_cast<int>(static_cast<int64_t>(ge - now) * 1024 / (ge - gs));
    if (value <= start) return;
    g->fill = blades ? DashColour(146, 184, 223) : DashColour(239, 217, 160);
    g->edge = ColorWhite;
  }
  const int cx = g->centreX, cy = g->centreY, r0 = g->innerRadius, r1 = g->outerRadius;
  // Only the low-health fill is left out during the off half of its blink; the shading and frame
  // stay.
  const bool lit = g->kind != kGaugeHealth || g->fill != lowHealth || g->blinkOn;
  if (lit && value > start) {
    DrawArc(cx, cy, start, value, r0, r1, g->fill);
    DrawArc(cx, cy, value, value, r0, r1, g->edge);
  }
  if (full > value) ShadeArc(cx, cy, value, full, r0, r1);
  DrawArc(cx, cy, start, full, 70, 70, g->frameLight);
  DrawArc(cx, cy, start + 8, full - 8, 69, 69, g->frameDark);
  DrawArc(cx, cy, start, start + 8, 62, 69, g->frameLight);
  DrawArc(cx, cy, full - 8, full, 62, 69, g->frameLight);
  DrawArc(cx, cy, start + 16, start + 16, 62, 69, g->frameDark);
  DrawArc(cx, cy, full - 16, full - 16, 62, 69, g->frameDark);
  if (g->label) {
    ShadeRect(g->labelRect);
    DrawTextClipped(g->labelRect.left + 2, g->labelRect.top + 2, g->label, g->labelFont, g->labelRect, g->labelColour);
  }
}

void RadarPanel::DrawOutline(const Item* self) {
  const Rect& v = MapState.ViewRect;
  const int left = Scaled(v.left - self->X), right = Scaled(v.right - self->X);
  const int top = Scaled(v.top - self->Y), bottom = Scaled(v.bottom - self->Y);
  // Half the chord at distance h from the centre, or -1 off the disc. In a disc of radius 50, h 30
  // would give 40, and the edge line is cut to that.
  auto span = [](int h) { return h * h >= kRadarRadiusSquared ? -1 : static_cast<int>(std::sqrt(kRadarRadiusSquared - h * h)); };
  for (int h : {top, bottom}) {
    const int s = span(h);
    if (s < 0) continue;
    const int a = std::max(left, -s), b = std::min(right, s);
    if (a <= b) DrawHLine(kRadarCentreY + h, kRadarCentreX + a, kRadarCentreX + b, outline);
  }
  for (int h : {left, right}) {
    const int s = span(h);
    if (s < 0) continue;
    const int a = std::max(top, -s), b = std::min(bottom, s);
    if (a <= b) DrawVLine(kRadarCentreX + h, kRadarCentreY + a, kRadarCentreY + b, outline);
  }
}

void RadarPanel::DrawSonar(const Item* self) {
  const uint32_t now = GameInfo.GameClockMs;
  // All buoys advance together, at most one step per 35 ms, however often the panel is drawn.
  const bool step = now >= sonarStepTime;
  if (step) sonarStepTime = now + 35;
  for (int i = 0; i < SonarBuoys.count; ++i) {
    SonarEntry& e = SonarBuoys.entries[i];
    if (step) {
      ++e.pulse;
      // The negative half of the count is the pause between rings, when nothing is drawn.
      if (e.pulse > sonarLimit) e.pulse = -sonarLimit;
    }
    Item* buoy = Live(e.buoy, e.uid);
    if (e.pulse < 0 || !buoy) continue;
    int x, y;
    // The result is ignored on purpose: a buoy off the disc can still send its ring into it, and
    // the circle call is given the disc's centre and radius as its bounds.
    RadarPoint(buoy->X - self->X, buoy->Y - self->Y, &x, &y);
    // The shade changes as the ring grows: pulse 4 gives index 0, 5 gives 1, and 25 and above give
    // 5.
    DrawCircleInside(x, y, e.pulse, sonarShades[std::clamp(e.pulse * 6 / 29, 0, 5)], kRadarCentreX, kRadarCentreY,
                     kRadarRadius);
    if (e.pulse == 0) PlaySfx(49, 0, 0, buoy->X, buoy->Y);
  }
}

namespace {

// Gives an index from 0 to 4 into sideColours. Later rules replace earlier ones, so outside
// network play a trooper's DisguiseColor in that range wins over its army's colour.
int SideOf(Item* item) {
  int side = item->Army >= 0 && item->Army < 4 ? item->Army : 4;
  if (GameInfo.NetworkMode != 0 && side < 4) {
    // The player's team where the game has teams, else the army.
    const int team = gpComm->players[side].team;
    if (team >= 0 && team < 4) side = team;
  }
  if (GameInfo.NetworkMode == 0) {
    if (side < 4) side = std::clamp(GetArmyColor(side), 0, 4);
    if (item->Type == kItemTypeWeapon) {
      const int t = WeaponItemType(item);
      if (t >= 16 && t <= 19) side = t - 16;
    } else if (item->Type == kItemTypeObject && WorldObjectCategory(item) == 43) {
      const int s = WorldObjectSubtype(item);
      if (s >= 994 && s <= 997) side = s - 994;
    }
    if (item->Type == kItemTypeTrooper) {
      const int own = AsUnit(item)->DisguiseColor;
      if (own != 5 && own >= 0 && own <= 4) side = own;
    }
  }
  return side;
}

// The limit of 600 world units is 28 pixels on the disc, and exactly 600 still counts.
bool NearSonar(const Item* item) {
  for (int i = 0; i < SonarBuoys.count; ++i) {
    const Item* b = Live(SonarBuoys.entries[i].buoy, SonarBuoys.entries[i].uid);
    if (b && PointDistance(PackPoint(b->X, b->Y), PackPoint(item->X, item->Y)) <= 600) return true;
  }
  return false;
}

}  // namespace

void RadarPanel::DrawBlips(Copter* copter) {
  const Item* self = &copter->unit.item;
  const uint32_t now = GameInfo.GameClockMs;
  // The first draw after Reset toggles at once, as nextBlipBlink is then 0.
  if (now >= nextBlipBlink) {
    blipBlink = !blipBlink;
    nextBlipBlink = now + 600;
  }
  shownBlips.clear();
  // Every item is read, and most lie in no cache: their first fields are
  // asked for a few entries ahead.
  constexpr int kAhead = 8;
  for (int i = 0; i < WorldItemIndex.count; ++i) {
    if (i + kAhead < WorldItemIndex.count) {
      const char* ahead = reinterpret_cast<const char*>(WorldItemIndex.entries[i + kAhead].item);
      // An entry may be null; a prefetch of a bad address does not fault, so no check is needed
      // here.
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + offsetof(Item, Y));
    }
    Item* item = WorldItemIndex.entries[i].item;
    // The null test must come first, since the others read the item.
    if (!item || item == self || item->Uid == copter->carriedUid || !(item->Flags & kItemMap)) continue;
    int x, y;
    if (!RadarPoint(item->X - self->X, item->Y - self->Y, &x, &y)) continue;
    const bool marked = item->State & kStateRadarMarker;
    if (IsUnit(item)) {
      const Copter* other = AsCopter(item);
      // A copter whose blades time is still running does not show, not even when marked.
      if (other && other->bladesUntil > now) continue;
      if ((item->Flags & kItemInvisible) && !(item->Flags & kItemStrategic)) continue;
      if (item->Health <= 0) continue;
      const uint8_t c = sideColours[SideOf(item)];
      shownBlips.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), c});
      switch (ItemSurfaceState(item)) {
        case kSurfaceGround: Dot3(x, y, c); break;
        case kSurfaceWater: Square(x, y, 1, c); break;
        case kSurfaceAbove: DrawCross(PackPoint(x, y), 2, c); break;
        // A unit below the surface gets its square only while a live buoy is in range.
        case kSurfaceBelow:
          if (NearSonar(item)) Square(x, y, 1, c);
          break;
        default: Dot3(x, y, c); break;
      }
      if (marked && blipBlink) Square(x, y, 3, markerColour);
    } else if (marked) {
      Dot3(x, y, markerColour);
      if (blipBlink) Square(x, y, 3, markerColour);
    } else if (item->Flags & kItemLandingPad) {
      DrawCircle(x, y, 5, green);
    }
  }
}

// Rings the point markers on the disc, or hints at the nearest marker when none is inside. It
// copies blipBlink, so it must follow DrawBlips to blink in step.
void RadarPanel::DrawMarkers(const Item* self) {
  markerBlink = blipBlink;
  bool inside = false;
  int bestIndex = -1;
  int64_t best = 0;
  for (int i = 0; i < ObjectiveMarkers.count; ++i) {
    const ObjectiveMarker& m = ObjectiveMarkers.entries[i];
    int mx = m.x, my = m.y;
    if (m.object) {
      const Item* object = Live(m.object, m.objectUid);
      if (!object) continue;
      mx = object->X;
      my = object->Y;
    }
    int x, y;
    if (RadarPoint(mx - self->X, my - self->Y, &x, &y)) {
      inside = true;
      // Marked objects inside the disc were already drawn by DrawBlips through their State bit.
      if (!m.object) {
        SmallRing(x, y, markerColour);
        if (markerBlink) DrawRectFrame(Rect{x - 4, y - 4, x + 3, y + 4}, markerColour);
      }
      continue;
    }
    const int64_t sx = Scaled(mx - self->X), sy = Scaled(my - self->Y);
    const int64_t d = sx * sx + sy * sy;
    // Keeps the nearest marker outside the disc; on a tie the earlier entry stays.
    if (bestIndex < 0 || d < best) {
      best = d;
      bestIndex = i;
    }
  }
  if (!inside && bestIndex >= 0 && markerBlink) {
    const ObjectiveMarker& m = ObjectiveMarkers.entries[bestIndex];
    const Item* object = Live(m.object, m.objectUid);
    const int mx = object ? object->X : m.x, my = object ? object->Y : m.y;
    // 256 steps a turn from the west, through the north: the ring's order.
    const double turn = std::atan2(-(my - self->Y), -(mx - self->X)) / (2 * 3.14159265358979323846);
    // Due north is a quarter turn, 64, so index 8, the top of the ring. Due south gives -64, which
    // the mask wraps to 192, index 24.
    const int angle = static_cast<int>(std::lround(turn * 256)) & 255;
    const int index = angle / 8;
    Square(ring[index][0], ring[index][1], 1, markerColour);
  }
  // A marker inside lights the whole ring, unless Draw has just painted it in the low-health
  // colour.
  if (inside && !gauges[kGaugeHealth].blinkOn)
    for (const auto& p : ring) PutPixel(p[0], p[1], markerColour);
}

void RadarPanel::Draw(const Rect*) {
  Copter* copter = DashPlayerCopter();
  if (!copter) return;
  const Item* self = &copter->unit.item;
  LockSurface(DrawSurface);
  // The gauges go first because they update blinkOn, which the ring below and DrawMarkers read in
  // the same pass.
  for (RadarGauge& g : gauges) DrawGauge(&g, copter);
  DrawSprite(shading, kRadarCentreX, kRadarCentreY, 0);
  DrawOutline(self);
  DrawSonar(self);
  DrawBlips(copter);
  // The marker steps through 3 phases of 256 ms: a clock of 1000 gives phase 0, and 1100 gives
  // phase 1. A beacon off the disc is not drawn.
  if (const uint32_t beacon = CopterBeaconPoint()) {
    int x, y;
    if (RadarPoint(PointX(beacon) - self->X, PointY(beacon) - self->Y, &x, &y))
      DrawMarker(x, y, beaconA, beaconB, static_cast<int>((GameInfo.GameClockMs / 256) % 3));
  }
  DrawCross(PackPoint(kRadarCentreX, kRadarCentreY), 2, green);
  DrawSprite(overlay, kRadarCentreX, kRadarCentreY, 0);
  // Painted after the overlay sprite so that the sprite cannot cover the ring.
  if (gauges[kGaugeHealth].blinkOn)
    for (const auto& p : ring) PutPixel(p[0], p[1], lowHealth);
  DrawMarkers(self);
}
