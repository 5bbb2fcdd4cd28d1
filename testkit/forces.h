#pragma once
// Saved force records, written field by field from their layout.
#include <cstdint>
#include <vector>

#include "testkit/corpus.h"

namespace testkit {

struct ForceFields {
  int32_t kind = 0, direction = 0, falloffMode = 0, falloffRadius = 0, range = 0, strength = 0;
  int32_t surfaceState = 1, widthOrHeight = 0, swingPeriod = 0, swingAmplitude = 0, pulseOn = 0;
  int16_t centreX = 0, centreY = 0, stepX = 0, stepY = 0, stepZ = 0;
  uint32_t centreItem = 0, nextPulse = 0;
  float xRemainder = 0, yRemainder = 0, zRemainder = 0;
};

// The 76 bytes of a record.
std::vector<uint8_t> ForceRecordBytes(const ForceFields& f);
// The saved form: flag byte 1 and the record.
std::vector<uint8_t> SavedForce(const ForceFields& f);

// Seeds of the force fuzz target: the item's x / 4, y / 4 and altitude, then
// saved forms one after the other.
std::vector<Seed> ForceFuzzSeeds();

}  // namespace testkit
