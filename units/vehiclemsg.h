#pragma once
// The army messages about vehicles: the compact state batch (27), fire (28),
// want item (29), the received-only kinds 30 and 31, enter (36) and exit
// (37). All fields little-endian.
#include <cstddef>
#include <cstdint>

#include "units/troopermsg.h"

struct Item;

enum : uint16_t {
  kVehicleMsgState = 27,
  kVehicleMsgFire = 28,
  kVehicleMsgWantItem = 29,
  kVehicleMsgItem30 = 30,
  kVehicleMsgItem31 = 31,
  kVehicleMsgEnter = 36,
  kVehicleMsgExit = 37,
};
constexpr size_t kVehicleMsgHeaderSize = 8;
constexpr size_t kVehicleFireSize = 24;
constexpr size_t kVehicleItemSize = 28;
constexpr size_t kVehicleRiderSize = 12;
// A batch is sent once it grows past this.
constexpr size_t kVehicleBatchSplit = 290;
constexpr size_t kVehicleRecordMax = 12;
constexpr size_t kVehicleBatchCapacity = kVehicleBatchSplit + kVehicleRecordMax + 4;

// Record flag bits.
enum : uint8_t {
  kVehRecPosition = 0x80,
  kVehRecFacings = 0x40,
  kVehRecDesired = 0x20,
  kVehRecShortRef = 0x10,
};

// Pick-up request kinds.

// A state batch being built: its first u16 is its length.
struct VehicleBatch {
  uint8_t bytes[kVehicleBatchCapacity];
};

void SendVehicleUpdates();
void SendSideVehicleUpdates(int army);
// Appends the vehicle's record when one is due; 1 when it did.
int vehicleUpdateMessageAppend(VehicleBatch* message, Item* vehicle);
// Applies one record of a batch; the bytes it takes, or 0 when the record
// does not fit in what is left.
size_t VehicleUpdateRecordApply(const uint8_t* record, size_t size, int sendingArmy);

void SendVehicleFire(Item* vehicle);
void SendVehicleEnter(Item* vehicle, Item* trooper);
void SendVehicleExit(Item* vehicle, Item* trooper);
void SendVehicleWantItem(Item* vehicle, Item* item, int requestKind, int slot, int quantity);

// The whole message as received (length word first); a message whose kind,
// length or vehicle does not check out is dropped.
void VehicleMessageReceive(const uint8_t* message, size_t size, int sendingArmy);
void VehicleDropItemReceive(const uint8_t* message, int sendingArmy);
void VehicleEnterReceive(const uint8_t* message, int sendingArmy);
void VehicleExitReceive(const uint8_t* message, int sendingArmy);
