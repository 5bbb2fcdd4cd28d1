/*
 * Holds what is fixed per vehicle type: definition rows, animations and, for each of 256 facings,
 * the footprint cells a vehicle adds to the map's movement costs. VehicleTypeLoad fills a type's
 * entry in gTypes and works the footprints out from the body's stop pictures; the mark and clear
 * functions later add and subtract those cells around an item's position. The mission's fixed
 * headings are read here too, and since they mark tiles, the map has to be loaded before them.
 */
#include "units/VehParse.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "shell/anim.h"
#include "shell/audio.h"
#include "shell/defparse.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/sprite.h"
#include "units/WeapParse.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "units/vehicle.h"
#include "world/item.h"
#include "world/map.h"
#include "world/occupancy.h"

DefRowTable<VehicleDef> VehicleDefs = {nullptr, 0, 0};
VehicleFixTable VehicleFix = {0, {}};

// The vehicle type is the index, and the loading code below names types 1, 9, 10 to 12 and 13 by
// number, so rows cannot be reordered freely. A sound of -1 is skipped, and a null turret name
// means no turret is loaded.
const VehicleTypeInfo VehicleTypes[kVehicleTypeCount] = {
    {"jeep", "jeep.ani", "jeepturret.ani", 24, 7, {101, 67, 78, 61, 89}},
    {"tank", "tank.ani", "tankturret.ani", 32, 6, {100, 66, 77, -1, 88}},
    {"half_track", "halftrack.ani", "halfturret.ani", 24, 8, {102, 68, 79, 61, 90}},
    {"convoy", "truck.ani", nullptr, 24, 0, {103, 69, 80, 61, 91}},
    {"boat", "boat.ani", "jeepturret.ani", 24, 29, {104, 70, 81, -1, 92}},
    {"lighthover", "lighthover.ani", "lighthoverturret.ani", 33, 58, {-1, -1, -1, -1, -1}},
    {"heavyhover", "heavyhover.ani", "heavyhoverturret.ani", 30, 59, {-1, -1, -1, -1, -1}},
    {"roachcoach", "roachcoach.ani", nullptr, 30, 0, {-1, -1, -1, -1, -1}},
    {"destroyer", "boat.ani", "jeepturret.ani", 30, 29, {105, 71, 82, -1, 93}},
    {"submarine", "boat.ani", "jeepturret.ani", 30, 29, {106, 72, 83, -1, 94}},
    {"ackackbase", "aatrailer.ani", "aagunlarge.ani", 30, 72, {102, 67, 78, -1, 90}},
    {"ackackgunsm", "aavehiclesm.ani", nullptr, 24, 7, {102, -1, -1, -1, 89}},
    {"ackackgunlg", "aavehiclelg.ani", nullptr, 30, 8, {102, -1, -1, -1, 89}},
    {"arbalest", "arbalest.ani", "match.ani", 30, 104, {102, -1, -1, -1, 89}},
    {"destgun", "destGun.ani", nullptr, 30, 8, {-1, -1, -1, -1, -1}},
    {"destradar", "destRadar.ani", nullptr, 30, 0, {-1, -1, -1, -1, -1}},
    {"destrockets", "destRocket.ani", nullptr, 30, 80, {-1, -1, -1, -1, -1}},
};

namespace {

constexpr int32_t kFirstVehicleId = 98;
// Keyword ids 98..114 in table order: roachcoach comes before boat, and
// submarine before destroyer.
constexpr int8_t kTypeOfId[kVehicleTypeCount] = {0, 1, 2, 3, 7, 4, 5, 6, 9, 8, 10, 11, 12, 13, 14, 15, 16};
constexpr int kStopCommand = 81;
constexpr int kArbalestStopCommand = 534;
constexpr int kArbalest = 13;
constexpr int kFootprintCost = 15;

// VehicleTypesFree releases the two animations, but the footprints and the rectangle stay until
// VehParseReset clears them.
struct TypeAssets {
  Anim body;
  Anim turret;
  FootprintRecord footprints[256];
  Rect rect;
};
TypeAssets gTypes[kVehicleTypeCount];

bool ValidType(int type) { return type >= 0 && type < kVehicleTypeCount; }

const AnimCommand* FindAnimCommand(const Anim* set, int id) {
  for (int i = 0; i < set->commandCount; ++i)
    if (set->commands[i].id == id) return &set->commands[i];
  return nullptr;
}

// Works from an inverted rectangle (INT_MAX to INT_MIN), which the first point turns into a real
// one.
void Widen(Rect* r, int x, int y) {
  r->left = std::min(r->left, x);
  r->top = std::min(r->top, y);
  r->right = std::max(r->right, x);
  r->bottom = std::max(r->bottom, y);
}

// One facing's cells from its first frame; false past 40 cells.
bool BuildFacing(const Sprite* image, FootprintRecord* out, Rect* rect) {
  out->count = 0;
  const int w = image ? image->size.right : 0, h = image ? image->size.bottom : 0;
  // A picture of 16 pixels or less in either direction has no blocks to test and ends up with the
  // single centre cell below.
  if (w > 16 && h > 16) {
    // Goes through the picture in blocks of 16 by 16 pixels. A block whose far edge reaches or
    // passes the picture's edge is left out: a width of 48 gives blocks ending at 16 and 32.
    for (int bottom = 16; bottom == 16 || bottom < h; bottom += 16) {
      for (int right = 16; right == 16 || right < w; right += 16) {
        int opaque = 0;
        for (int y = bottom - 16; y < bottom; y += 2)
          for (int x = right - 16; x < right; x += 2)
            if (SpriteHitTest(image, PackPoint(x, y))) {
              ++opaque;
              Widen(rect, x, y);
            }
        // Testing every second pixel gives 8 * 8 = 64 samples, so a block needs a quarter of them
        // opaque to become a cell.
        if (opaque < 16) continue;
        if (out->count == kMaxFootprintCells) return false;
        // The cell is the block's centre measured from the hot spot, so it can be added to an
        // item's position: a right edge of 32 and a hotX of 20 give 32 - 8 - 20 = 4.
        const int cx = right - 8 - image->hotX, cy = bottom - 8 - image->hotY;
        out->cells[out->count][0] = static_cast<int16_t>(cx);
        out->cells[out->count][1] = static_cast<int16_t>(cy);
        ++out->count;
        Widen(rect, cx, cy);
      }
    }
  }
  // Each facing gets at least one cell, so even a missing picture occupies the spot the vehicle
  // stands on.
  if (out->count == 0) {
    out->count = 1;
    out->cells[0][0] = out->cells[0][1] = 0;
    Widen(rect, 0, 0);
  }
  return true;
}

// With held given, a cell whose cost would pass the byte's top is left
// alone and remembered, so that the clear takes off exactly what the stamp
// put on: a wrapped byte would open a wall while the vehicle stands there
// and, as vehicles re-stamp every frame, walk the tile's occupancy count
// down until it wrapped and blocked the tile for good.
void StampCells(Item* item, const FootprintRecord* record, int add, uint64_t* held = nullptr) {
  if (!item || !record || !MapLoaded()) return;
  if (held && add) *held = 0;
  const int n = std::clamp(record->count, 0, kMaxFootprintCells);
  for (int i = 0; i < n; ++i) {
    const int x = item->X + record->cells[i][0], y = item->Y + record->cells[i][1];
    if (!TileInMap(x >> 4, y >> 4) || x < 0 || y < 0) continue;
    const uint16_t tile = PosToTileIndex(PackPoint(x, y));
    // Each cell has its own bit in the 64-bit mask, which the limit of 40 cells fits into.
    const uint64_t bit = uint64_t{1} << i;
    // A cost of 112 still takes the 15 and reaches 127; at 113 the cell is left alone and its bit
    // set.
    if (held && add && MapState.Layers.Move[tile] + kFootprintCost > INT8_MAX) {
      *held |= bit;
      continue;
    }
    if (held && !add && (*held & bit)) continue;
    if (add) AddTileMovement(item, tile, 0, kFootprintCost);
    else SubTileMovement(item, tile, 0, kFootprintCost);
  }
  if (held && !add) *held = 0;
}

// For an item that is not a vehicle this is null, and StampCells then neither checks nor remembers
// held cells.
uint64_t* HeldCells(Item* vehicle) {
  Vehicle* v = AsVehicle(vehicle);
  return v ? &v->FootprintHeld : nullptr;
}

const FootprintRecord* OwnFootprint(Item* vehicle) {
  if (!vehicle || vehicle->Type != kItemTypeVehicle) return nullptr;
  const int type = UnitSubtype(vehicle);
  return ValidType(type) ? &gTypes[type].footprints[vehicle->Facing] : nullptr;
}

}  // namespace

// Returns the number of the failing token, counting the keyword as 1. Id 102 is index 4 and so
// type 7. A repeated type is appended here, not replaced.
int DefVehicleParse(int32_t id, char*) {
  if (id < kFirstVehicleId || id >= kFirstVehicleId + kVehicleTypeCount) {
    DebugPrint("Bad Vehicle Type\n");
    return 1;
  }
  VehicleDef row{};
  row.type = kTypeOfId[id - kFirstVehicleId];
  int count = 1;
  int32_t* values[] = {&row.passengers, &row.topSpeed, &row.reverseLimit, &row.acceleration,
                       &row.turnDelay,  &row.health,   &row.crushDamage,  &row.armour};
  for (int32_t* value : values)
    if (!NextTokenInt(value, &count)) return count + 1;
  return DefRowAppend(VehicleDefs, row, 50) ? 0 : 1;
}

void SortVehicleDefs() { DefRowSort(VehicleDefs, CompareDefType); }

const VehicleDef* FindVehicleDef(int type) {
  VehicleDef key{};
  key.type = type;
  return DefRowFind(VehicleDefs, key, CompareDefType);
}

void FreeVehicleDefs() { DefRowFree(VehicleDefs); }

// Fills one record for each of the 256 facings and widens rect over them all. On 0 the records are
// only partly filled, so the caller must discard them. A set without commands still succeeds, with
// one centre cell per facing.
int AnimBuildFootprint(const Anim* set, int commandId, FootprintRecord* records, Rect* rect) {
  *rect = Rect{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  const AnimCommand* command = set && set->commandCount > 0 ? FindAnimCommand(set, commandId) : nullptr;
  if (!command && set && set->commandCount > 0) {
    DebugPrint("Warning- stop action %d not found -- using %d\n", commandId, set->commands[0].id);
    command = &set->commands[0];
  }
  const AnimSequence* s = command ? command->sequence : nullptr;
  for (int d = 0; d < 256; ++d) {
    const Sprite* image = nullptr;
    if (s && s->framesPerDir > 0 && s->dirCount > 0) {
      // Maps the facing to a drawn direction: with 16 directions each spans 16 facings, so facing
      // 40 uses direction 2. With 24 the span rounds down to 10 and facing 245 would give 24,
      // which the next line wraps to 0. More than 256 directions would make the divisor zero,
      // hence the test.
      int dir = s->dirCount <= 256 ? d / (256 / s->dirCount) : 0;
      if (dir >= s->dirCount) dir = 0;
      image = AnimFrameSprite(s->frames[s->framesPerDir * dir][1]);
    }
    if (!BuildFacing(image, &records[d], rect)) return 0;
  }
  return 1;
}

namespace {
// The footprints of a freshly loaded body; 0 (the body freed) when too big.
int BuildTypeFootprints(int type) {
  TypeAssets& a = gTypes[type];
  const int stop = type == kArbalest ? kArbalestStopCommand : kStopCommand;
  if (AnimBuildFootprint(&a.body, stop, a.footprints, &a.rect)) return 1;
  ErrorMessageBox("The footprint of %s covers more than %d cells.", VehicleTypes[type].bodyAni, kMaxFootprintCells);
  AnimFree(&a.body);
  // Clears the facings built before the failure; with a count of zero they stamp nothing. As the
  // body is freed too, a later VehicleTypeLoad tries again.
  std::memset(a.footprints, 0, sizeof a.footprints);
  return 0;
}
}  // namespace

int VehicleTypeLoad(int type) {
  if (!ValidType(type)) return 0;
  TypeAssets& a = gTypes[type];
  const VehicleTypeInfo& info = VehicleTypes[type];
  // The body alone tells whether a type is loaded, so a second call costs nothing and does not try
  // a missing turret again.
  if (AnimIsLoaded(&a.body)) return 1;
  // Colours 0..9 of the pictures are the army's slots, drawn through the
  // vehicle's colour table.
  if (!ChangeToDataDir("data\\ani") || !AnimLoad(info.bodyAni, &a.body, nullptr, 10, kBitmapRleArmy)) return 0;
  if (!BuildTypeFootprints(type)) return 0;
  // A turret that fails to load does not fail the type; VehicleTurretAnim then gives null.
  if (info.turretAni) AnimLoad(info.turretAni, &a.turret, nullptr, 10, kBitmapRleArmy);
  for (int row : info.sounds)
    if (row >= 0) PreloadSfxRow(row);
  WeaponTypePreload(info.weaponType);
  if (type == 1) PreloadSfxRow(64);
  if (type >= 10 && type <= 12) PreloadSfxRow(65);
  if (type == 9) {
    WeaponTypePreload(91);
    WeaponTypePreload(106);
  }
  return 1;
}

void VehicleTypesFree() {
  for (TypeAssets& a : gTypes) {
    AnimFree(&a.body);
    AnimFree(&a.turret);
  }
}

Anim* VehicleBodyAnim(int type) { return ValidType(type) && AnimIsLoaded(&gTypes[type].body) ? &gTypes[type].body : nullptr; }
Anim* VehicleTurretAnim(int type) {
  return ValidType(type) && AnimIsLoaded(&gTypes[type].turret) ? &gTypes[type].turret : nullptr;
}
// The mask wraps the facing into the table: 256 reads entry 0 and -1 reads entry 255.
const FootprintRecord* VehicleFootprint(int type, int facing) {
  return ValidType(type) ? &gTypes[type].footprints[facing & 255] : nullptr;
}
const Rect* VehicleFootprintRect(int type) { return ValidType(type) ? &gTypes[type].rect : nullptr; }

// This pair keeps no record of held cells, so each cell on the map gets the full cost added or
// taken off.
void MarkFootprint(Item* item, const FootprintRecord* record) { StampCells(item, record, 1); }
void ClearFootprint(Item* item, const FootprintRecord* record) { StampCells(item, record, 0); }
void VehicleMarkFootprint(Item* vehicle) { StampCells(vehicle, OwnFootprint(vehicle), 1, HeldCells(vehicle)); }
// Call this before the vehicle moves or turns: the cells are worked out again from its present
// position and facing, so a later call would take the cost off other tiles than the stamp used.
void VehicleClearFootprint(Item* vehicle) { StampCells(vehicle, OwnFootprint(vehicle), 0, HeldCells(vehicle)); }

// Expects a 32-bit entry count followed by that many 32-bit entries, low byte first. Any failure
// returns 0 with an empty table and no tile marked.
int LoadVehicleFixBytes(const uint8_t* data, size_t size) {
  VehicleFix.count = 0;
  auto word = [data](size_t at) {
    return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
           static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
  };
  if (size < 4) {
    ErrorMessageBox("vehicle.fix is too short.");
    return 0;
  }
  const uint32_t n = word(0);
  // This also bounds the index into VehicleFix.entries and keeps the size sum below small.
  if (n > kMaxVehicleFix) {
    ErrorMessageBox("vehicle.fix holds %u entries; at most %d are allowed.", n, kMaxVehicleFix);
    return 0;
  }
  if (size < 4 + 4 * static_cast<size_t>(n)) {
    ErrorMessageBox("vehicle.fix is too short for its %u entries.", n);
    return 0;
  }
  const int tiles = MapState.Layers.TileCount;
  // All entries are checked before the second loop marks any tile, so a bad last entry cannot
  // leave the map half marked.
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t tile = word(4 + 4 * i) & 0xFFFF;
    if (!MapState.Layers.Marks || static_cast<int>(tile) >= tiles) {
      ErrorMessageBox("vehicle.fix entry %u names tile %u, which is not on the map.", i, tile);
      return 0;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t entry = word(4 + 4 * i);
    VehicleFix.entries[i] = entry;
    MapState.Layers.Marks[entry & 0xFFFF] |= kMarkFixedHeading;
  }
  VehicleFix.count = static_cast<int32_t>(n);
  return 1;
}

// A mission without the file is normal: the table stays empty and no message appears.
void LoadVehicleFix() {
  VehicleFix.count = 0;
  if (!GameInfo.MissionFolder[0] || !ChangeToDataDir(GameInfo.MissionFolder)) return;
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile("vehicle.fix", &bytes, 4 + 4 * 1024 * 1024)) return;
  LoadVehicleFixBytes(bytes.data(), bytes.size());
}

// An entry holds the tile in its low 16 bits and the heading in the next 8: 0x00400123 gives
// heading 64 for tile 0x123. If a tile is listed twice the first entry counts, and -1 means it has
// none.
int VehicleFixHeading(uint16_t tile) {
  for (int i = 0; i < VehicleFix.count; ++i)
    if ((VehicleFix.entries[i] & 0xFFFF) == tile) return static_cast<int>(VehicleFix.entries[i] >> 16 & 0xFF);
  return -1;
}

// Marks already set on map tiles are not taken back here; only the table of headings is emptied.
void VehParseReset() {
  VehicleTypesFree();
  FreeVehicleDefs();
  for (TypeAssets& a : gTypes) {
    std::memset(a.footprints, 0, sizeof a.footprints);
    a.rect = Rect{};
  }
  VehicleFix.count = 0;
}
