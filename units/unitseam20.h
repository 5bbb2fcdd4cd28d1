#pragma once
// (Seam: the weapon item, trooper, vehicle and copter records replace
// these.) What target search, orders, selection, the aiming marker and
// carry-over files read and ask of kinds not built yet. Until the records
// exist the values live beside the items; tests set them.
#include <cstdint>

struct Item;

// Weapon items: the weapon type (-1 for anything else), the count carried,
// and the reach of a unit's weapon (its range plus an eighth of the unit's
// height above the ground).
int32_t WeaponItemType(const Item* weapon);
int32_t WeaponItemCount(const Item* weapon);
int32_t WeaponRangeFrom(const Item* unit, const Item* weapon);
// Weapon slot rules.
int IsSlotlessWeaponType(int type);
int IsExclusiveWeaponType(int type);
int WeaponTypeReplaces(int newType, int oldType);
// 1 when a trooper of the army needs healing (a vehicle repair); test mode
// only asks.
int SideHealTroopers(int army, int testOnly);
int SideRepairVehicles(int army, int testOnly);
void TrooperDropItem(Item* trooper, int slot);

// World objects: the object definition number and its armour.
int32_t ObjectDefinitionOf(const Item* object);
int32_t ObjectDefinitionArmour(const Item* object);

// Copters: the stealth end time and radius, the carry-over preparation (speed and two flight fields cleared) and the
// flight height step a carried-over flyer loses.
uint32_t CopterStealthEnd(const Item* copter);
int32_t CopterStealthRadius(const Item* copter);
void CopterClearForCarryover(Item* copter);
void UnitClearFlightStep(Item* flyer);

// Troopers: the vehicle carrying it (0 none), the vehicle it means to board,
// the end of its temporary colours.
uint32_t TrooperVehicleUid(const Item* trooper);
void TrooperSetVehicleUid(Item* trooper, uint32_t vehicleUid);
void TrooperForgetBoarding(Item* trooper);
void TrooperRestorePalette(Item* trooper);

// Vehicles: the obstacle-avoidance timer.
void VehicleClearAvoidTimer(Item* vehicle);

// The player's control: the item the controlled unit aims at, the pointer.
Item* PlayerAimTarget();
void SetPointerType(int type);

// Seam only: setters for tests and forgetting them.
void UnitSeam20SetWeapon(const Item* weapon, int32_t type, int32_t count);
void UnitSeam20SetObjectDefinition(const Item* object, int32_t definition, int32_t armour);
void UnitSeam20SetStealth(const Item* copter, uint32_t end, int32_t radius);
void UnitSeam20SetAimTarget(uint32_t uid);
void UnitSeam20SetPassengers(Item* vehicle, int count);
int UnitSeam20PointerType();
void UnitSeam20Reset();
