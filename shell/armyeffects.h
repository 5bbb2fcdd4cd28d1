#pragma once
// Screen-space distortions over the finished game picture: the heat-ray
// shockwave an army's craft carries for a while, with its area damage, and
// the heat wave a mission lays over part of the map from a one-bit mask.
// Both shift runs of back-buffer pixels sideways by a cyclic wobble.
#include <cstdint>

#include "shell/maths.h"

struct Item;

constexpr int kShockSize = 240;      // the shock mask's side in pixels
constexpr int kShockMaskBytes = 30;  // bytes a mask row; one byte per 8 pixels
constexpr int kHeatRayWeapon = 111;
extern const int8_t kWobble[12];

struct ShockwaveSlot {
  int32_t active;
  uint32_t centre;  // packed map point
  uint32_t startTime;
  uint32_t lastDamageTime;
  uint32_t expiry;
  uint32_t carrierUid;  // the craft it follows
  uint32_t attackerUid;
};
extern ShockwaveSlot Shockwaves[4];

// The area being distorted: the screen rectangle and the matching part of
// the mask (rows, and columns in mask pixels).
struct DistortionArea {
  Rect screen;
  Rect mask;
};
extern DistortionArea Distortion;

void ArmyEffectsLoad();
void ArmyEffectsFree();
void ArmyEffectsExpire();
void ArmyEffectsDraw();
void ShockwaveStart(Item* carrier, uint32_t attackerUid, int army);
void ShockwaveDamageTick(int army);
uint32_t SetDistortionArea(Item* item);
void ShockwaveWobbleRows();
void DrawHeatWave();
void StartHeatWave(const char* bitmapName, uint32_t point);
void StopHeatWave();

// The heat wave's mask (rows top first, widthBytes a row), null when none.
const uint8_t* HeatWaveMask(int* widthBytes, int* height);
// Installs a heat-wave mask from memory (the heat wave's start reads it
// from its picture).
void SetHeatWaveMask(const uint8_t* bits, int widthBytes, int height, uint32_t point);
// Frees the effects, stops the heat wave, clears the distortion area and the
// phases (level teardown).
void ArmyEffectsReset();
