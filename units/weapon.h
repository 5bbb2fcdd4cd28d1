#pragma once
// Weapon items: a weapon or power-up lying on the map, held in a unit's
// slot or being fired; the weapon-type classes and per-type tables; the
// ready test, range, lead point, decoy, army heal and the fire request.
#include <cstddef>
#include <cstdint>

#include "units/WeapParse.h"
#include "units/unitdefs.h"
#include "world/item.h"
#include "world/object.h"

struct SaveStream;
struct Unit;

constexpr uint32_t kWeaponCountUnlimited = static_cast<uint32_t>(-1);
constexpr int kWeaponRecordSize = 292;

struct Weapon {
  Item item;
  ObjectFields object;  // a world object's part: template and the state saved games hold
  const WeaponInfoRow* info;
  uint32_t lastFireTime;  // 0 never fired
  int32_t reserved;
  int32_t count;  // -1 unlimited, -2 destroyed by any hit
  uint32_t linkedFlame;
  uint32_t spawnPoint;
  uint8_t constructionFailed;
  int32_t weaponType;
};

// Until this time a weapon item cannot be picked up (its last shot's time).
uint32_t WeaponPickupTime(const Item* weapon);
void WeaponSetPickupTime(Item* weapon, uint32_t time);

// Weapon-type classes.
int WeaponTypeIsConsumable(int type);
int WeaponTypeIsDropped(int type);
int WeaponTypeIsDroppedOrTorpedo(int type);
int WeaponTypeIsHoming(int type);
int WeaponTypeIsLobbed(int type);
int WeaponTypeIsFireable(int type);
int WeaponTypeIsBullet(int type);

// Per-type tables (-1: none; availability -1 never offered, 0 always).
int WeaponTypeNameIndex(int type);
int WeaponTypeSoundRow(int type);
int32_t WeaponTypeAvailabilityMask(int type);
const char* WeaponTypeName(int type);
int WeaponTypeAvailable(int weaponType);
void WeaponTypePreload(int weaponType);

Weapon* AsWeapon(Item* item);
int IsWeapon(const Item* item);
Item* WeaponFromUid(uint32_t uid);
int IsLandmine(Item* item);
// The weapon type of a weapon item, 0 for anything else.
int WeaponTypeOf(const Item* weapon);
int WeaponCount(const Item* weapon);
// The most a weapon item's type carries (negative: no limit); 0 for anything
// but a weapon item.
int WeaponMaxCount(const Item* weapon);
// The weapon type, -1 for anything but a weapon item; the count carried.
int32_t WeaponItemType(const Item* weapon);
int32_t WeaponItemCount(const Item* weapon);
void WeaponSetCount(Item* weapon, int count);
// Where a weapon item put on the map belongs; the not-before time of its
// next use, cleared when a mission part starts.
void WeaponSetHome(Item* weapon, uint32_t point);
void WeaponClearNextUse(Item* weapon);
// Gives a weapon item another type (its row follows) and count; 0 when the
// item is not a weapon record of this module.
int WeaponSetTypeAndCount(Item* weapon, int type, int count);

Item* WeaponCreate(const char* name, int army, int templateIndex, uint32_t position, uint32_t flags, int count,
                   int force, uint32_t uid = 0, int altitude = -1);
void WeaponFree(Item* item, int unlink);
int WeaponSave(SaveStream* stream, Item* item);
// The re-created weapon, or null when the saved block is short or names no
// weapon type or no object template.
Item* WeaponLoad(SaveStream* stream, const Item* header, int carryOver);
// Bytes that WeaponSave writes after the header.
constexpr size_t kWeaponSavedSize = 56 + 4 + 4 + 12;

int WeaponIsReady(Unit* unit, Item* weapon);
int WeaponRangeFrom(Item* weapon, Item* shooter);
// What a unit could do to another in one blow, over every weapon it holds
// and its own body (ram, crush, blast): the most damage of one hit (0 when
// it holds no weapon and its body deals none), and the longest range of its
// weapons (0 with none that reaches).
int UnitMostDamagePerHit(Item* unit);
int UnitWeaponReach(Item* unit);
void AimLeadPoint(Item* weapon, Item* target, uint32_t shooterPoint, uint32_t* out);
Item* LaunchEcmDecoy(Item* shooter, Item* unit);
// A hidden decoy weapon fired by the launcher to the decoy point of the
// unit (behind a copter, or around anything else); null when none is made.
Item* FireEcmDecoy(Item* launcher, Item* unit);
int SideHealTroopers(int army, int testOnly, int onlyBelowHalf);
int SideRepairVehicles(int army, int testOnly, int onlyBelowHalf);

// What a unit asks of its weapon: the fire request its control and AI fill.
struct FireRequest {
  uint8_t direction;
  uint8_t requested;
  int16_t aimX, aimY, aimAltitude;
  uint32_t targetUid;
  uint8_t aimOnGround;
  uint16_t fireNow;
};
int UnitFireWeapon(Unit* unit, uint32_t weaponUid, FireRequest* request);
void TrooperDefaultSlot(Item* trooper);

// Tells the other machines of a weapon made here (the item-create message).
void WeaponSendCreate(Item* weapon);

// Copies a saved header over a record re-created from it, keeping what
// the new record owns: its uid and type, and the position, tile and box it
// was linked into the world with.
void CopySavedHeader(Item* item, const Item* header, uint32_t type);
