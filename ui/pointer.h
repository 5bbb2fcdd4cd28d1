#pragma once
// The game's own mouse pointer: an animated sprite of one of five types,
// drawn at the mouse position every frame, and during play the item under
// it that the player's units act on.
#include <cstdint>

#include "shell/maths.h"

struct Item;
struct Sprite;
namespace plat {
struct Surface;
}

enum : int {
  kPointerNormal = 0,
  kPointerDashboard = 1,
  kPointerTarget = 2,       // a valid target in the weapon's range
  kPointerOutOfRange = 3,   // no target, the point beyond the weapon's reach
  kPointerNotTarget = 4,    // an item that the weapon cannot take
  kPointerTypeCount = 5,
};
constexpr int kPointerFrames = 10;
constexpr uint32_t kPointerFrameMs = 200;

struct PointerState {
  Sprite* sprites[kPointerTypeCount][kPointerFrames];
  int type;
  Sprite* current;
  int frame;  // -1: a single frame that does not animate
  uint32_t nextFrameMs;
  uint32_t typeChangeClock;  // GameClockMs of the last change
  int shown;
  plat::Surface* saveUnder;  // 32 x 32, no colour key
  Rect saveRect;
  int saveValid;
  Rect previousRect;
};
extern PointerState Pointer;

// The item under the pointer that the player's units take as their target
// (0 none); chosen by the dashboard's aim step, cleared each frame.
extern uint32_t PointerItemUid;
// The last unit the pointer aimed at.
extern uint32_t LastPointedUnit;
// Set while a screen is built: the pointer does not redraw the screen.
extern int PointerScreenRedrawOff;

void LoadPointers();
void FreePointers();
void ShowPointer(int on);
// Types outside 0..4 are ignored; unforced, one change per game-clock value.
void SetPointerType(int type, int force);
void DrawPointer();
// Puts back what the pointer last drawn over the game covered, in a
// picture (back-buffer coordinates) that still shows that pointer.
void PointerLiftFrom(plat::Surface* surface);
// The pointer type during play from the player copter's selected weapon;
// 1 when a target became the item under the pointer.
int AimPointer();
// The dashboard input's pointer step: clears the item under the pointer and
// chooses the type for where the pointer lies.
void PointerInputStep(int overDashboard);

// The item under the pointer (null none).
Item* PlayerAimTarget();

// Releases the save-under and forgets the pointer state (program end).
void PointerReset();
