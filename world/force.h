#pragma once
// Forces: a push or pull on one item each frame, toward or away from a
// centre (radial), along a lane, or upward below a height (vertical), with
// swing, falloff, spin and random pulses. The item's next step takes up the
// force step.
#include <cstddef>
#include <cstdint>

struct Item;
struct SaveStream;

enum : int32_t { kForceNone = 0, kForceRadial = 1, kForceLane = 2, kForceVertical = 3 };
enum : int32_t { kForceFalloff = 1, kForceSpin = 3, kForcePulses = 5 };

// One per item at most, owned through the item's force pointer. Its 76 bytes
// (little-endian) are also its saved form.
struct ForceRecord {
  int32_t kind;
  uint32_t centre;      // packed point
  uint32_t centreItem;  // uid whose position is the centre, 0 none
  int32_t direction;    // direction byte in the low 8 bits
  int32_t falloffMode;
  int32_t falloffRadius;  // mode 1; the spin rate a second in mode 3
  int32_t range;          // radial and vertical; the lane's length
  int32_t strength;       // positive pulls toward the centre, back along the lane, or lifts
  int32_t surfaceState;   // the ItemSurfaceState for which the force acts
  int32_t laneWidth;      // lane width, or the height limit above the ground (vertical)
  int32_t swingPeriod;    // seconds; the pulse interval in ms in mode 5
  int32_t swingAmplitude;  // direction steps; the pulse chance in mode 5
  uint32_t nextPulse;
  int32_t pulseOn;
  int16_t stepX;  // the force step that the item's next move consumes
  int16_t stepY;
  int16_t stepZ;
  int16_t reserved;
  float xRemainder;
  float yRemainder;
  float zRemainder;
};
static_assert(offsetof(ForceRecord, centre) == 4 && offsetof(ForceRecord, direction) == 12);
static_assert(offsetof(ForceRecord, falloffMode) == 16 && offsetof(ForceRecord, range) == 24);
static_assert(offsetof(ForceRecord, surfaceState) == 32 && offsetof(ForceRecord, swingPeriod) == 40);
static_assert(offsetof(ForceRecord, nextPulse) == 48 && offsetof(ForceRecord, pulseOn) == 52);
static_assert(offsetof(ForceRecord, stepX) == 56 && offsetof(ForceRecord, stepZ) == 60);
static_assert(offsetof(ForceRecord, xRemainder) == 64 && offsetof(ForceRecord, zRemainder) == 72);
static_assert(sizeof(ForceRecord) == 76);
constexpr size_t kForceRecordSize = 76;

// The script's "setforce": makes the record when needed; a centre of 0 keeps
// the current one; kind 0 only switches the force off. The kind is written
// into the owner byte of the centre's tile.
void SetItemForce(Item* item, int kind, uint32_t centre, uint32_t centreItem, int direction,
                  int falloffMode, int falloffRadius, int strength, int range, int surfaceState,
                  int widthOrHeight, int swingPeriod, int swingAmplitude);
// This frame's force step; returns the turn the caller adds to the facing.
int ApplyForce(Item* item);
// Clears the force step and remainders of the item's force, if it has one.
void ForceClearAccum(Item* item);
// Frees the item's force record (with the item).
void FreeItemForce(Item* item);

// The saved form: a byte 1 and the record, or a byte 0.
int SaveItemForce(SaveStream* stream, Item* item);
// 1, or 0 for a flag other than 0 and 1, too few bytes or a record that no
// running force can hold (the item is then left without a force).
int LoadItemForce(SaveStream* stream, Item* item);
void ForceRecordEncode(const ForceRecord& record, uint8_t out[kForceRecordSize]);
// 0 when the bytes hold no sound record.
int ForceRecordDecode(const uint8_t in[kForceRecordSize], ForceRecord* record);
