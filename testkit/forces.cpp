/*
 * Builds byte images of force records and the fuzz inputs made from them. ForceRecordBytes lays
 * the fields out in a fixed order, SavedForce puts the flag byte in front, and ForceFuzzSeeds
 * strings such saved forms together behind three bytes of item position. The calls share no state.
 * The order of the writes is the format itself, so moving one shifts the offsets of the fields
 * around it.
 */
#include "testkit/forces.h"

#include <limits>

#include "testkit/bytes.h"

namespace testkit {

std::vector<uint8_t> ForceRecordBytes(const ForceFields& f) {
  Bytes b;
  b.I32(f.kind);
  b.I16(f.centreX);
  b.I16(f.centreY);
  b.U32(f.centreItem);
  b.I32(f.direction);
  b.I32(f.falloffMode);
  b.I32(f.falloffRadius);
  b.I32(f.range);
  b.I32(f.strength);
  b.I32(f.surfaceState);
  b.I32(f.widthOrHeight);
  b.I32(f.swingPeriod);
  b.I32(f.swingAmplitude);
  b.U32(f.nextPulse);
  b.I32(f.pulseOn);
  b.I16(f.stepX);
  b.I16(f.stepY);
  b.I16(f.stepZ);
  // Two zero bytes after the three 16-bit steps bring the offset from 62 to 64, so the floats fill
  // bytes 64 to 75 and the record comes to 76.
  b.I16(0);
  b.F32(f.xRemainder);
  b.F32(f.yRemainder);
  b.F32(f.zRemainder);
  return b.data;
}

std::vector<uint8_t> SavedForce(const ForceFields& f) {
  std::vector<uint8_t> out{1};
  const std::vector<uint8_t> record = ForceRecordBytes(f);
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

std::vector<Seed> ForceFuzzSeeds() {
  auto seed = [](uint8_t x, uint8_t y, uint8_t altitude, std::initializer_list<std::vector<uint8_t>> saves) {
    std::vector<uint8_t> bytes{x, y, altitude};
    for (const auto& s : saves) bytes.insert(bytes.end(), s.begin(), s.end());
    return bytes;
  };
  ForceFields radial;
  radial.kind = 1;
  radial.centreX = 200;
  radial.centreY = 180;
  radial.strength = 300;
  radial.range = 400;
  radial.falloffMode = 1;
  radial.falloffRadius = 50;
  radial.xRemainder = 0.5f;
  ForceFields lane;
  lane.kind = 2;
  lane.centreX = 100;
  lane.centreY = 100;
  lane.direction = 0;  // straight north: the axis without a slope
  lane.strength = -80;
  lane.range = 300;
  lane.widthOrHeight = 60;
  lane.swingPeriod = 3;
  lane.swingAmplitude = 12;
  ForceFields vertical;
  vertical.kind = 3;
  vertical.centreX = 120;
  vertical.centreY = 120;
  vertical.strength = 200;
  vertical.range = 500;
  vertical.surfaceState = 4;
  vertical.widthOrHeight = 90;
  vertical.falloffMode = 3;
  vertical.falloffRadius = 360;
  ForceFields pulses = radial;
  pulses.falloffMode = 5;
  pulses.swingPeriod = 100;
  pulses.swingAmplitude = 200;
  ForceFields noRadius = radial;
  noRadius.falloffRadius = 0;
  ForceFields otherKind = radial;  // pushes nothing, loads as saved
  otherKind.kind = 4;
  ForceFields badRemainder = lane;
  badRemainder.yRemainder = std::numeric_limits<float>::quiet_NaN();

  std::vector<Seed> seeds;
  seeds.push_back({"none.bin", seed(10, 10, 0, {{0}})});
  seeds.push_back({"radial.bin", seed(60, 40, 0, {SavedForce(radial)})});
  // The lone 0 behind the record is a second saved form, a flag byte that no record follows.
  seeds.push_back({"lane-north.bin", seed(30, 20, 0, {SavedForce(lane), {0}})});
  seeds.push_back({"vertical-spin.bin", seed(30, 30, 40, {SavedForce(vertical)})});
  seeds.push_back({"pulses-and-radius-0.bin", seed(55, 45, 0, {SavedForce(pulses), SavedForce(noRadius)})});
  seeds.push_back({"other-kind.bin", seed(1, 1, 0, {SavedForce(otherKind)})});
  seeds.push_back({"bad-remainder.bin", seed(1, 1, 0, {SavedForce(badRemainder)})});
  seeds.push_back({"bad-flag.bin", seed(1, 1, 0, {{2}})});
  std::vector<uint8_t> cut = SavedForce(radial);
  // Keeps the flag byte and 39 of the record's 76 bytes, so the data ends one byte before the end
  // of widthOrHeight.
  cut.resize(40);
  seeds.push_back({"bad-short.bin", seed(1, 1, 0, {cut})});
  return seeds;
}

}  // namespace testkit
