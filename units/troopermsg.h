#pragma once
// The army messages about troopers: the compact state batch, fire, item
// granted, want item, drop and set weapon. Little-endian throughout.
#include <cstddef>
#include <cstdint>

#include "world/itemmsg.h"

struct Item;

enum : uint16_t {
  kTroopMsgState = 22,
  kTroopMsgFire = 23,
  kTroopMsgItemGranted = 24,
  kTroopMsgWantItem = 25,
  kTroopMsgDrop = 33,        // eTROOPER_DROP_ITEM_MESSAGE
  kTroopMsgSetWeapon = 34,   // eTROOPER_SET_WEAPON_MESSAGE
};
// Item requests and the host's answers (troopers and vehicles).
enum : int32_t { kWantPickup = 0, kWantDrop = 1, kDoPickup = 2, kDoDrop = 3 };

constexpr size_t kTroopMsgSize = 28;
// A batch is sent once it grows past this.
constexpr size_t kTroopBatchSplit = 290;
constexpr size_t kTroopBatchMax = kTroopBatchSplit + 9;
constexpr int kSyncMaxCoordinate = 4095;

// State record flag bits.
enum : uint8_t {
  kSyncPosition = 0x80,
  kSyncFacing = 0x40,
  kSyncAction = 0x20,
  kSyncShortRef = 0x10,
};

struct TrooperBatch {
  uint8_t bytes[kTroopBatchMax];
  size_t length;
};

void SendTrooperUpdates();
void SendSideTrooperUpdates(int army);
// Appends the trooper's record when it has one to send; 1 when it did.
int WriteTrooperSync(TrooperBatch* message, Item* trooper);
// Reads one record of [record, end); the position after it, or null when
// the record runs past the end or its flags are bad.
const uint8_t* ReadTrooperSync(const uint8_t* record, const uint8_t* end, int sendingArmy);

void SendTrooperFire(Item* trooper, Item* weapon);
void SendTrooperDropItem(Item* trooper, Item* item, int slot, int quantity, uint32_t dropPoint);
void SendTrooperWantItem(Item* trooper, Item* item, int requestKind, int slot, int quantity);
void SendTrooperSetWeapon(Item* trooper, uint32_t weaponUid, int slot);

// The receiver of every army message whose header uid names a trooper. The
// buffer holds size bytes; a message whose length word disagrees, or of a
// kind or size it does not know, is dropped. 1 when it was taken.
int troopMessageReceive(const uint8_t* message, size_t size, int sendingArmy);
void ReceiveTrooperWantItem(const uint8_t* message);
void ReceiveTrooperSetWeapon(const uint8_t* message);
