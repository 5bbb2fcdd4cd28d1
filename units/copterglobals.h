#pragma once
// The copter module's globals, shared by its source files.
#include <cstdint>

#include "shell/anim.h"
#include "shell/maths.h"
#include "units/VehParse.h"

struct CopterTypeAssets {
  Anim body, bodyShadow, second, secondShadow;
  FootprintRecord footprints[256];
  Rect footprintRect;
};

struct CopterModuleState {
  CopterTypeAssets types[4];
  Anim forwardGuns[2];  // attack look, scout look
  Anim lights;
  int ropeFrameCount = 0;
  uint8_t lastSteerFacing = 0;
  uint32_t lastPointer = 0;  // packed screen point
  int leadEase = 0;
  uint32_t leadStart = 0;
  uint32_t beaconPoint = 0;
  uint32_t gunEndTime = 0;  // end of the forward gun's firing animation
  // Gun alternation: scout forward gun, scout side gun, attack 77/80 mounts,
  // bigbertha mounts.
  int altScoutForward = 0, altScoutSide = 0, altAttack = 0, altBigbertha = 0;
};
extern CopterModuleState CopterGlobals;
