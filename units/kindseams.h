#pragma once
// The unit and weapon kinds' own routines that the item dispatch calls.
// (Seam: the unit, weapon, projectile and explosion work replaces these.)
//
// Until the kinds' records exist, a stand-in record is a Unit made with
// new, whatever the kind; its free hook unlinks it and deletes it, so a use after free
// shows under the sanitizers. Calls are counted for the tests.
#include <cstdint>
#include <string>
#include <vector>

struct Item;
struct SaveStream;

// Update hooks.
void TrooperUpdate(Item* item);
void VehicleUpdate(Item* item);
void CopterUpdate(Item* item);
void GoodieUpdate(Item* item);
void UpdateProjectile(Item* item);
void ExplosionItemUpdate(Item* item);
void CreatureUpdate(Item* item);
void BalloonUpdate(Item* item);
void UpdatePuck(Item* item);
void AirmineUpdate(Item* item);

// Free hooks (unlink: the item leaves a running world).
void DestroyTrooper(Item* item, int unlink);
void VehicleFree(Item* item, int unlink);
void CopterFree(Item* item, int unlink);
void WeaponFree(Item* item, int unlink);
void DestroyProjectile(Item* item, int unlink);
void FreeExplosion(Item* item, int unlink);
void CreatureFree(Item* item, int unlink);
// Frees what a winchable holds; its record is deleted after it.
void WinchableFree(Item* item, int unlink);
void WinchableDelete(Item* item);

// Damage hooks: (item, amount, direction, damage kind, attacker uid).
void TrooperHit(Item* item, int amount, int direction, int kind, uint32_t attackerUid);
void VehicleDamage(Item* item, int amount, int direction, int kind, uint32_t attackerUid);
void CopterDamage(Item* item, int amount, int direction, int kind, uint32_t attackerUid);
void CreatureDamage(Item* item, int amount, int direction, int kind, uint32_t attackerUid);
void BalloonDamage(Item* item, int amount, int direction, int kind, uint32_t attackerUid);
void KickPuck(Item* item, int amount, int direction, int kind, uint32_t attackerUid);
void WinchableDamage(Item* item, int amount, int direction, int kind, uint32_t attackerUid);
void AirmineDamage(Item* item, int amount, int direction, int kind, uint32_t attackerUid);

// Save hooks (0 on failure) and load hooks (the re-created item or null).
int SaveTrooper(SaveStream* stream, Item* item);
int VehicleSave(SaveStream* stream, Item* item);
int CopterSave(SaveStream* stream, Item* item);
int WeaponSave(SaveStream* stream, Item* item);
int SaveProjectile(SaveStream* stream, Item* item);
int SaveExplosion(SaveStream* stream, Item* item);
int CreatureSave(SaveStream* stream, Item* item);
int BalloonSave(SaveStream* stream, Item* item);
int SavePuck(SaveStream* stream, Item* item);
int WinchableSave(SaveStream* stream, Item* item);
int AirmineSave(SaveStream* stream, Item* item);
Item* LoadTrooper(SaveStream* stream, const Item* header, int carryOver);
Item* VehicleLoad(SaveStream* stream, const Item* header);
Item* CopterLoad(SaveStream* stream, const Item* header, int carryOver);
Item* WeaponLoad(SaveStream* stream, const Item* header, int carryOver);
Item* LoadProjectile(SaveStream* stream, const Item* header);
Item* LoadExplosion(SaveStream* stream, const Item* header);
Item* CreatureLoad(SaveStream* stream, const Item* header);
Item* BalloonLoad(SaveStream* stream, const Item* header);
Item* LoadPuck(SaveStream* stream, const Item* header);
Item* WinchableLoad(SaveStream* stream, const Item* header);
Item* AirmineLoad(SaveStream* stream, const Item* header);

// Deploy hooks.
void DeployTrooper(Item* item, uint32_t position, int altitude, int fullHealth);
void VehiclePlace(Item* item, int x, int y, int fullHealth, int altitude, int facing);
void CopterDeploy(Item* item, int x, int y, int fullHealth);
void CreatureResurrect(Item* item, int x, int y, int fullHealth);
void BalloonDeploy(Item* item, int x, int y, int fullHealth);
void PlacePuck(Item* item, int x, int y, int fullHealth);
void AirmineDeploy(Item* item, int x, int y, int fullHealth);
void WinchablePlace(Item* item, uint32_t point, int fullHealth, int altitude);

// Undeploy hooks.
void UnitClearDestination(Item* item);
void CopterClearTarget(Item* item);
void CreatureClearTarget(Item* item);

// Death of the kinds that act on it.
void TrooperDie(Item* item, int kind, uint32_t killerUid);
void VehicleDie(Item* item, uint32_t killerUid);

// Mission-part resets.
void CopterResetGlobals();
void CopterClearOrders(Item* copter);
void CreatureResetState(Item* creature);
void BalloonResetTimers(Item* balloon);
// The five transient fields of a unit, the trooper's own, a weapon's next
// use.
void UnitClearTransients(Item* unit);
void TrooperClearTransient(Item* trooper);
void WeaponClearNextUse(Item* weapon);

// Weapon item fields.
int WeaponTypeOf(const Item* weapon);
int WeaponCount(const Item* weapon);
void WeaponSetCount(Item* weapon, int count);
void WeaponSetHome(Item* weapon, uint32_t point);

// Unit selection (the local army's).
void SelectionRemove(Item* unit, int rechoose);
int SelectionAdd(Item* unit, int rechoose);
void SelectionPrune();
// The pruned selection's uids.
const uint32_t* SelectionGet(int* count);

// Constructors the create message calls.
Item* CreateTrooper(const char* name, int x, int y, int colour, int army, uint32_t flags, int loading,
                    uint32_t uid, int findFreeSpot, int facing, int type, int grade, int group,
                    int altitude);
void TrooperMakeHero(Item* trooper);
Item* VehicleCreate(int type, const char* name, int x, int y, int colour, int army, uint32_t flags,
                    int loading, uint32_t uid, int facing, int altitude);
Item* CopterCreate(int type, const char* name, int x, int y, int altitude, int colour, int army,
                   uint32_t flags, int loading, uint32_t uid, int facing);
Item* CreatureCreate(int type, const char* name, int x, int y, int altitude, int army, uint32_t flags,
                     int loading, uint32_t uid);
Item* CreateExplosion(int x, int y, int height, int explosionType, int army, uint32_t ownerUid,
                      int cause, int damage, int delayMs, uint32_t uid);

// Seam only: what was called, for the tests.
struct KindSeamCall {
  std::string what;
  uint32_t uid;
  int a, b, c;
};
std::vector<KindSeamCall>& KindSeamCalls();
// Makes a stand-in record of the kind, as the kinds' constructors do.
Item* KindSeamMake(uint32_t type, const char* name, uint32_t position, int army, uint32_t flags,
                   uint32_t uid);
// A weapon item's stand-in with the look of an object template.
Item* KindSeamMakeWeapon(const char* name, int army, int templateIndex, uint32_t position, uint32_t flags,
                         uint32_t uid);
void KindSeamNote(const char* what, const Item* item, int a = 0, int b = 0, int c = 0);
// Unlinks a stand-in record and deletes it when the seams made it.
void KindSeamFree(Item* item, int unlink);
// Re-creates a record from a saved header (uid, position, army, flags) and
// copies the saved header over it.
Item* KindSeamLoadRecord(const Item* header);
// 0 once after KindSeamFailNextSave.
int KindSeamSaveAllowed();
// A save hook that fails (the next call only) or a load hook that gives
// null (the next call only).
void KindSeamFailNextSave();
void KindSeamFailNextLoad();
void KindSeamSetWeapon(const Item* weapon, int type, int count);
// Called by every kind's update and damage stand-in after it noted the
// call (null: none).
void KindSeamSetUpdateHook(void (*hook)(Item* item));
void KindSeamSetDamageHook(void (*hook)(Item* item, int amount));
// Whether calls are noted (benchmarks switch it off); on after a reset.
void KindSeamSetRecording(int on);
// Stand-in records alive.
int KindSeamLiveCount();
// Deletes every stand-in record still alive and forgets the calls.
void KindSeamsReset();
