#pragma once
// Air mines: floating mines that drift with what they were given and with
// forces, and explode when anything of another army damages them.
#include <cstddef>
#include <cstdint>

#include "units/unit.h"
#include "world/flight.h"

struct SaveStream;

struct Airmine {
  Unit unit;
  FlyerPart flyer;
};
constexpr size_t kAirmineFileSize = 1680;
constexpr size_t kAirmineSavedBlock = kAirmineFileSize - kItemFileHeaderSize;  // 1472
static_assert(UNIT_RECORD_FILE_OFFSET(Airmine, flyer) == kFlyerPartOffset);
static_assert(sizeof(Airmine) - sizeof(Unit) + kUnitFileSize == kAirmineFileSize);

inline Airmine* AsAirmine(Item* item) { return IsAirMine(item) ? reinterpret_cast<Airmine*>(item) : nullptr; }

int AirmineLoadAnims(int type);
void AirmineFreeAnims();
Item* AirmineCreate(int type, const char* name, int x, int y, int altitude, int colour, int army, uint32_t flags,
                    int loading, uint32_t uid, int facing);
void AirmineDeploy(Item* mine, int x, int y, int full);
void AirmineDamage(Item* mine, int amount, int direction, int kind, uint32_t attackerUid);
void AirmineUpdate(Item* mine);
int AirmineSave(SaveStream* stream, Item* mine);
Item* AirmineLoad(SaveStream* stream, const Item* header);
// The blast's damage to an item at the octagonal distance.
int AirmineBlastDamage(int distance);
