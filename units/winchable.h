#pragma once
// Winchables: plain objects (logs) that copters lift with their winch and
// set down elsewhere. They take no damage and do not update; they only change
// their look between resting and lifted.
#include <cstddef>
#include <cstdint>

#include "world/item.h"

struct SaveStream;

struct Winchable {
  Item item;
  int32_t definitionId;
  int32_t stateWord;
  int32_t definitionValue;
  int32_t winchableType;
};
constexpr size_t kWinchableFileSize = 224;
static_assert(ITEM_RECORD_FILE_OFFSET(Winchable, definitionId) == 208);
static_assert(ITEM_RECORD_FILE_OFFSET(Winchable, winchableType) + 4 == kWinchableFileSize);

constexpr int kWinchableRestCommand = 520;
constexpr int kWinchableLiftedCommand = 521;

int IsWinchable(const Item* item);
inline Winchable* AsWinchable(Item* item) { return IsWinchable(item) ? reinterpret_cast<Winchable*>(item) : nullptr; }

// The record is allocated by the caller (zeroed); 1 when it was set up.
int WinchableCreate(Winchable* record, int type, const char* name, int x, int y, int heightAboveGround, int army,
                    uint32_t flags, int facing, uint32_t uid, int loading);
int WinchableInit(Winchable* record, const char* name, int x, int y, int heightAboveGround, int army, uint32_t flags,
                  int facing, uint32_t uid, int loading);
int WinchableLoad(Winchable* record, SaveStream* stream, const Item* header);
int WinchableSave(Winchable* record, SaveStream* stream);
void WinchablePlace(Winchable* record, int x, int y, int full, int height);
void WinchableFree(Winchable* record);
void WinchableDamage();
// The movement cost a resting winchable stamps under itself: that of its
// object definition (category 43, its definition id); 0 without one.
int WinchableMovementCost(const Item* winchable);
void WinchableSetLifted(Winchable* record);
void WinchableSetGrounded(Winchable* record);
int WinchableTypeLoad(int type);
void WinchableTypesFree();
