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

// Explosions and weapon counts stand in with the copter's and the
// trooper's seams.
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"

struct Item;
struct SaveStream;

// Update hooks.

// Free hooks (unlink: the item leaves a running world).
// Frees what a winchable holds; its record is deleted after it.

// Damage hooks: (item, amount, direction, damage kind, attacker uid).

// Save hooks (0 on failure) and load hooks (the re-created item or null).

// Deploy hooks.

// Undeploy hooks.

// Death of the kinds that act on it.

// Mission-part resets.


// Constructors the create message calls.

// Seam only: what was called, for the tests.
struct KindSeamCall {
  std::string what;
  uint32_t uid;
  int a, b, c;
  uint32_t attacker;  // damage routines
};
std::vector<KindSeamCall>& KindSeamCalls();
// Makes a stand-in record of the kind, as the kinds' constructors do.
Item* KindSeamMake(uint32_t type, const char* name, uint32_t position, int army, uint32_t flags,
                   uint32_t uid);
void KindSeamNote(const char* what, const Item* item, int a = 0, int b = 0, int c = 0);
// Unlinks a stand-in record and deletes it when the seams made it.
void KindSeamFree(Item* item, int unlink);
// Re-creates a record from a saved header (uid, position, army, flags) and
// copies the saved header over it.
Item* KindSeamLoadRecord(const Item* header);
// 0 once after KindSeamFailNextSave.
int KindSeamSaveAllowed();
// A save hook that fails (the next call only).
void KindSeamFailNextSave();
void KindSeamSetWeapon(const Item* weapon, int type, int count);
// Whether calls are noted (benchmarks switch it off); on after a reset.
void KindSeamSetRecording(int on);
// Stand-in records alive.
int KindSeamLiveCount();
// Deletes every stand-in record still alive and forgets the calls.
void KindSeamsReset();
