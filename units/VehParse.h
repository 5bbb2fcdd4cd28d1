#pragma once
// Vehicle definitions, the fixed table of vehicle types, their assets and
// footprints, and the mission's vehicle.fix cells of fixed heading.
#include <cstddef>
#include <cstdint>

#include "shell/maths.h"
#include "units/deftable.h"

struct Anim;
struct Item;

constexpr int kVehicleTypeCount = 17;

struct VehicleDef {
  int32_t type;  // VehicleType
  int32_t passengers;
  int32_t topSpeed;
  int32_t reverseLimit;  // zero or negative
  int32_t acceleration;  // speed units per second
  int32_t turnDelay;     // ms between changes of the body's image direction
  int32_t health;
  int32_t crushDamage;
  int32_t armour;
};
static_assert(sizeof(VehicleDef) == 36);

extern DefRowTable<VehicleDef> VehicleDefs;

// What is fixed per vehicle type.
struct VehicleTypeInfo {
  const char* keyword;
  const char* bodyAni;
  const char* turretAni;  // null: none
  int32_t height;
  int32_t weaponType;  // default weapon
  int32_t sounds[5];   // crash, drive, idle, start, death; -1 none
};
extern const VehicleTypeInfo VehicleTypes[kVehicleTypeCount];

// The cells a unit covers at one facing: centres of 16 x 16 cells relative
// to its position.
constexpr int kMaxFootprintCells = 40;
struct FootprintRecord {
  int32_t count;  // 1..40
  int16_t cells[kMaxFootprintCells][2];
};

// Keyword handler of the vehicle keywords: 0 when a row was added, 1 for a
// keyword that is not a vehicle's, 2..9 for the first bad number.
int DefVehicleParse(int32_t id, char* line);
void SortVehicleDefs();
const VehicleDef* FindVehicleDef(int type);
void FreeVehicleDefs();

// Loads the type's animations, footprints and sounds; non-zero when the body
// animation is loaded.
int VehicleTypeLoad(int type);
void VehicleTypesFree();
// The loaded animation sets of a type (null when not loaded) and its
// footprint at a facing.
Anim* VehicleBodyAnim(int type);
Anim* VehicleTurretAnim(int type);
const FootprintRecord* VehicleFootprint(int type, int facing);
const Rect* VehicleFootprintRect(int type);

// Builds the 256 facings' footprints of an animation command into records
// and their bounding rectangle. 0 when a facing's image covers more than 40
// cells (records and rectangle are then not to be used).
int AnimBuildFootprint(const Anim* set, int commandId, FootprintRecord* records, Rect* rect);

// Add or take away 15 of movement cost under each cell of a footprint
// around the item's position (cells off the map are skipped).
void MarkFootprint(Item* item, const FootprintRecord* record);
void ClearFootprint(Item* item, const FootprintRecord* record);
void VehicleMarkFootprint(Item* vehicle);
void VehicleClearFootprint(Item* vehicle);

// vehicle.fix: tiles on which vehicles keep a fixed heading.
constexpr int kMaxVehicleFix = 500;
constexpr uint8_t kMarkFixedHeading = 8;
struct VehicleFixTable {
  int32_t count;
  uint32_t entries[kMaxVehicleFix];  // bits 0..15 tile, 16..23 heading
};
extern VehicleFixTable VehicleFix;
// Reads the current mission's vehicle.fix after the map.
void LoadVehicleFix();
// The same from the file's bytes: 1, or 0 with an error box and no fixed
// cells for a file that is short, holds more than 500 entries or names a
// tile beyond the map.
int LoadVehicleFixBytes(const uint8_t* data, size_t size);
// The fixed heading of a tile, or -1.
int VehicleFixHeading(uint16_t tile);

// Frees the vehicle types and definitions and forgets the footprints and fix
// rows built for them (level teardown).
void VehParseReset();
