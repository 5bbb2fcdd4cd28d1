#pragma once
// The body of weapon items on the map: construction from an object
// template, the pick-up pictures per weapon type, the table of types with
// a picture in play, and the weighted power-up table.
#include <cstdint>

#include "shell/maths.h"

struct Item;
struct Weapon;
struct Anim;

const char* GoodieImageName(int weaponType);
// The weapon type a template makes (the subtype of its object id).
int GoodieTemplateWeaponType(int templateIndex);

int GoodieInit(Weapon* record, int weaponType, const char* name, int x, int y, int templateIndex, int army,
               uint32_t flags, uint32_t uid, int force);
int GoodieSetup(Weapon* record, const char* name, int x, int y, int templateIndex, int army, uint32_t flags,
                uint32_t uid);
void GoodieFree(Weapon* record);
void GoodieUpdate(Item* item);
void GoodieResetAnim(Item* item);
void GoodieShowShadow(Weapon* record, bool shown);
void GoodieHide(Weapon* record);

int LoadGoodieAnims(int weaponType);
// The box a pick-up of the type covers around its position.
Rect GoodieFootprintRect(int weaponType);
void FreeGoodieAnims();
void ClearGoodieTable();
// The weapon item most recently built of a type, or null.
Weapon* GoodieInPlay(int weaponType);
const char* NextPowerupName(int* type);
const char* PrevPowerupName(int* type);

void BuildPowerupTable(uint32_t seed);
void FreePowerupTable();
// A weapon type drawn from the table (0 when it is empty) and its count.
int PickRandomPowerup(int* count);
int PowerupTableLength();
