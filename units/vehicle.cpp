/*
 * Carries vehicle records through creation or loading, placement, boarding, damage and release.
 * Passengers are a list of uids whose entry 0 is the driver, and each trooper holds the vehicle's
 * uid in return, so boarding and leaving must change both sides. Health is lowered only where the
 * vehicle's army is local; the Remote functions update the records and send nothing. A fatal hit
 * empties the vehicle before StartDying turns it into a wreck. Saving writes fixed blocks followed
 * by two uid lists, and loading checks them in a scratch record before a newly created vehicle
 * takes them over.
 */
#include "units/vehicle.h"
#include "units/trooper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "missions/pad.h"
#include "net/comm.h"
#include "shell/anim.h"
#include "shell/audio.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "ui/dashboard.h"
#include "units/flyerkind.h"
#include "units/selection.h"
#include "world/weaponslots.h"
#include "units/goodies.h"
#include "units/unit.h"
#include "units/vehiclemsg.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/itemparts.h"
#include "world/force.h"
#include "world/itemkind.h"
#include "world/itemmsg.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/occupancy.h"
#include "world/position.h"
#include "world/wobject.h"

namespace {
bool NetGame() { return GameInfo.NetworkMode != 0; }

bool InSelection(const Item* item) {
  for (int i = 0; i < UnitSelection.count; ++i)
    if (UnitSelection.array[i] == item->Uid) return true;
  return false;
}

// Returns -1 when the uid is not aboard.
int PassengerIndex(const Vehicle* v, uint32_t uid) {
  for (int i = 0; i < v->Passengers.count; ++i)
    if (v->Passengers.array[i] == uid) return i;
  return -1;
}

// What dying and the kill hook share: the death animation takes over, the
// turret goes, and the wreck no longer blocks tiles or takes part in queries.
void StartDying(Vehicle* v) {
  v->Control.Action = kVehicleDying;
  v->Control.CommandHeld = 1;
  if (VehicleHasTurret(&v->unit.item))
    if (DisplayElement* turret = ItemElement2(&v->unit.item)) DisplayElementHide(turret);
  RemoveItemFootprint(&v->unit.item);
  WorldGridUnlink(&v->unit.item, &MapWorldGrid);
}

// Takes the passenger at the index off the list and forgets its ride.
void DropPassenger(Vehicle* v, int index, Item* passenger) {
  // A uid whose item no longer exists is still taken off the list; there is just no trooper to
  // update.
  UidListRemoveAt(&v->Passengers, index);
  if (passenger) TrooperSetVehicleUid(passenger, 0);
}
}  // namespace

Vehicle* VehicleFromUid(uint32_t uid) { return AsVehicle(ItemFromUid(uid)); }

int VehiclePassengerCount(const Item* vehicle) {
  return IsVehicle(vehicle) ? reinterpret_cast<const Vehicle*>(vehicle)->Passengers.count : 0;
}

int VehicleDriverIsHero(const Item* vehicle) {
  // The count is 0 for anything but a vehicle, so the cast and the read of entry 0 below are
  // reached only with a driver aboard.
  if (VehiclePassengerCount(vehicle) == 0) return 0;
  const Vehicle* v = reinterpret_cast<const Vehicle*>(vehicle);
  return TrooperHeroFlag(ItemFromUid(v->Passengers.array[0]));
}

// Null stands for an empty vehicle as well as for no vehicle, so a caller that gets a list may
// read entry 0.
UidList* VehiclePassengers(Item* vehicle) {
  Vehicle* v = AsVehicle(vehicle);
  return v && v->Passengers.count > 0 ? &v->Passengers : nullptr;
}

void VehicleClearAvoidTimer(Item* vehicle) {
  if (Vehicle* v = AsVehicle(vehicle)) v->AvoidStart = 0;
}

// ---------------------------------------------------------------------------
// Animations

namespace {
// Indexed by body action. Actions 0 and 1 share command 81, yet they count as different actions,
// so a change between them starts the command again.
constexpr int kBodyCommands[kMaxVehicleBodyAction + 1] = {81, 81, 80, 82, 83, 85, 4, 5};
constexpr int kAntiAircraftBase = 10;

// A new action waits for the current one to show its last frame, unless
// nothing is playing or the vehicle is on the move.
bool ReadyForAction(const Item* vehicle, const DisplayElement* element) {
  return !element->sequence || vehicle->Speed != 0 || AnimIsFinished(element);
}
}  // namespace

// A request the body is not ready for is dropped without notice. BodyAction then keeps its old
// value, so asking again for the same action later still works.
void VehicleSetAction(Item* vehicle, int action) {
  Vehicle* v = AsVehicle(vehicle);
  if (!v || action < 0 || action > kMaxVehicleBodyAction || action == v->BodyAction) return;
  DisplayElement* body = ItemElement(vehicle);
  if (!body || !ReadyForAction(vehicle, body)) return;
  v->BodyAction = action;
  AnimSetCommand(body, kBodyCommands[action], 0, 100);
  if (!VehicleHasTurret(vehicle)) return;
  DisplayElement* turret = ItemElement2(vehicle);
  if (!turret || !ReadyForAction(vehicle, turret)) return;
  // Turrets get command 80 whatever the body does, except on type 10: there body action 5 (command
  // 85) gives 543 and the others 541.
  int command = 80;
  if (v->VehicleType == kAntiAircraftBase) command = kBodyCommands[action] == 85 ? 543 : 541;
  AnimSetCommand(turret, command, 0, 100);
}

// ---------------------------------------------------------------------------
// Damage and death

void VehicleDamage(Item* vehicle, int amount, int direction, int kind, uint32_t attackerUid) {
  Vehicle* v = AsVehicle(vehicle);
  if (!v) return;
  Unit& u = v->unit;
  const uint32_t now = GameInfo.GameClockMs;
  u.HitDirection = static_cast<uint8_t>(direction ? direction : 1);
  u.HitTime = now;
  // Freezing comes before the armour test, so a hit of kind 6 freezes and deselects the vehicle
  // even when it does no damage.
  if (kind == 6) {
    u.Frozen = 1;
    u.FrozenSince = now;
    if (InSelection(vehicle)) SelectionRemove(vehicle, 1);
  }
  // Armour stops what it matches, but a hit near it sometimes gets through
  // for a single point.
  const int armour = vehicle->Armour;
  // With armour 20 and a hit of 10, 80 of the 256 random values let it through; the amount becomes
  // 21 and one point is applied. From 32 up a stopped hit gets through every time, and at zero or
  // below it never does.
  if (armour >= amount && (GameRand() & 0xFF) < amount * 8) amount = armour + 1;
  if (amount <= armour) return;
  // Capped at the health left, so the subtraction below cannot go under zero.
  const int applied = std::min(amount - armour, std::max(vehicle->Health, 0));
  if (applied > 1 && GameRand() % 255 < 65)
    SpawnHitDebris(PackPoint(vehicle->X, vehicle->Y), UnitRemapTable(u.Remap), 0, vehicle->Altitude);

  // Where the army is not local the hit has been recorded and may have thrown debris, but health
  // stays as it is.
  if (!ArmyIsLocal(vehicle->Army)) return;
  if (!NetGame() && PlayerInvulnerable && vehicle->Army == LocalArmy) return;
  if (vehicle->Health <= 0) return;  // already a wreck
  vehicle->Health = static_cast<int16_t>(vehicle->Health - applied);
  if (vehicle->Health > 0) return;
  vehicle->Health = 0;
  // A vehicle above the ground comes down to it, but one already lower is not raised.
  const int ground = StandHeightAt(vehicle, PackPoint(vehicle->X, vehicle->Y));
  if (ground < vehicle->Altitude) vehicle->Altitude = static_cast<int16_t>(ground);
  GridItemChanged(vehicle);
  // Health is already 0 here, so watercraft unload without searching for a landing cell.
  // Passengers must leave before the wreck gives up its footprint and its place in the grid.
  ExitAllFromVehicle(vehicle, attackerUid);
  StartDying(v);
}

// Neither health nor passengers are touched here; VehicleDamage deals with both before taking the
// same last step.
void VehicleDie(Item* vehicle, uint32_t) {
  if (Vehicle* v = AsVehicle(vehicle)) StartDying(v);
}

// ---------------------------------------------------------------------------
// Passengers

void VehicleBoard(Item* trooper, Item* vehicle) {
  Vehicle* v = AsVehicle(vehicle);
  Unit* t = AsUnit(trooper);
  if (!v || !t) return;
  // The vehicle was wrecked while the trooper was on the way, so the order is cancelled.
  if (vehicle->Health <= 0) {
    t->Destination = 0;
    TrooperForgetBoarding(trooper);
    return;
  }
  // A refusal here, unlike the one for a wreck, leaves the trooper's destination and boarding
  // order standing.
  if (v->Passengers.count >= v->Capacity || TrooperTypeIsAlien(TrooperTypeOf(trooper))) return;
  // The trooper's side is written only after the append worked, so a failure leaves both records
  // unchanged.
  if (!UidListAppend(&v->Passengers, trooper->Uid)) return;
  TrooperSetVehicleUid(trooper, vehicle->Uid);
  // The hero always drives.
  if (TrooperHeroFlag(trooper) && v->Passengers.count > 1)
    std::swap(v->Passengers.array[0], v->Passengers.array[v->Passengers.count - 1]);
  t->Destination = 0;
  TrooperForgetBoarding(trooper);
  // The selection follows the trooper into the vehicle, and so does direct player control below.
  if (InSelection(trooper)) {
    SelectionRemove(trooper, 0);
    SelectionAdd(vehicle, 0);
  }
  if (t->PlayerControlled) UnitSetPlayerControl(&v->unit, 1);
  if (NetGame() && ArmyIsLocal(vehicle->Army)) SendVehicleEnter(vehicle, trooper);
  ItemUndeploy(trooper);
  // The test comes after the hero swap. A new driver passes group and AI mode to the vehicle,
  // while a later passenger takes over the vehicle's group and keeps its own mode.
  if (v->Passengers.array[0] == trooper->Uid) {
    UnitSetGroup(&v->unit, UnitGetGroup(t));
    v->unit.AiMode = t->AiMode;
  } else {
    UnitSetGroup(t, UnitGetGroup(&v->unit));
  }
}

// The uid is listed even if no such item exists here, and a repeated call does not list it twice.
// Capacity, trooper type and hero order are not looked at.
void VehicleBoardRemote(uint32_t trooperUid, Item* vehicle) {
  Vehicle* v = AsVehicle(vehicle);
  if (!v) return;
  if (Item* trooper = ItemFromUid(trooperUid)) TrooperSetVehicleUid(trooper, vehicle->Uid);
  if (PassengerIndex(v, trooperUid) < 0) UidListAppend(&v->Passengers, trooperUid);
}

// Scans the tiles within 72 units of the vehicle, clipped to the map, and returns the centre of
// the nearest one with a move value below 15. At X 200 the columns run from 8 to 17. On equal
// distances the first tile in row order wins.
int FindLandingCell(Item* vehicle, uint32_t* out) {
  const int tilesX = MapState.Header.Width, tilesY = MapState.Header.Height;
  const int8_t* move = MapState.Layers.Move;
  if (!vehicle || !move) return 0;
  constexpr int kReach = 72, kLanding = 90;
  const int x0 = std::max(0, (vehicle->X - kReach) / 16), x1 = std::min(tilesX - 1, (vehicle->X + kReach) / 16);
  const int y0 = std::max(0, (vehicle->Y - kReach) / 16), y1 = std::min(tilesY - 1, (vehicle->Y + kReach) / 16);
  // Only distances under 90 count, which cuts off the corners of the square: 72 across and 72 down
  // measures 108.
  int best = kLanding;
  uint32_t point = 0;
  for (int ty = y0; ty <= y1; ++ty)
    for (int tx = x0; tx <= x1; ++tx) {
      if (move[ty * tilesX + tx] >= 15) continue;
      const int cx = tx * 16 + 8, cy = ty * 16 + 8;
      const int dx = std::abs(cx - vehicle->X), dy = std::abs(cy - vehicle->Y);
      // Approximates the straight distance without a square root: 40 across and 30 down gives 70 -
      // 15 = 55, where the true value is 50.
      const int distance = dx + dy - std::min(dx, dy) / 2;
      if (distance < best) {
        best = distance;
        point = PackPoint(cx, cy);
      }
    }
  // Zero can mean nothing found because a tile centre is at least (8, 8).
  if (!point) return 0;
  if (out) *out = point;
  return 1;
}

// Returns 1 once the entry is off the list, even if its trooper no longer exists, and 0 with
// nothing changed for a bad index, an army that is not local or a boat with no landing cell in
// reach.
int VehicleUnloadPassenger(Item* vehicle, int index, uint32_t* out) {
  Vehicle* v = AsVehicle(vehicle);
  if (!v || !ArmyIsLocal(vehicle->Army) || index < 0 || index >= v->Passengers.count) return 0;
  uint32_t point = 0;
  if (VehicleIsWatercraft(vehicle) && vehicle->Health > 0) {
    if (!FindLandingCell(vehicle, &point)) {
      PlaySfx(1, 0, 0, vehicle->X, vehicle->Y);
      return 0;
    }
  } else {
    // Other vehicles, and wrecked watercraft, let troopers out 48 units up and left of their
    // position.
    point = PackPoint(vehicle->X - 48, vehicle->Y - 48);
  }
  // Read before the entry is removed, since the next passenger then moves into this index.
  const uint32_t uid = v->Passengers.array[index];
  Item* passenger = ItemFromUid(uid);
  DropPassenger(v, index, passenger);
  // When the driver leaves others behind, the vehicle carries on in the AI mode that driver had.
  if (index == 0 && v->Passengers.count > 0)
    if (Unit* p = AsUnit(passenger)) v->unit.AiMode = p->AiMode;
  if (NetGame() && passenger) SendVehicleExit(vehicle, passenger);
  if (passenger) ItemDeploy(passenger, point, 0, 0, -10000, -1);
  // The selection moves to the trooper when the vehicle is left empty or the hero steps out;
  // otherwise the vehicle stays selected.
  if (passenger && InSelection(vehicle) && (v->Passengers.count == 0 || TrooperHeroFlag(passenger))) {
    // Taken before the selection changes, so the trooper inherits the control state the vehicle
    // had until now.
    const int hadControl = v->unit.PlayerControlled;
    SelectionRemove(vehicle, 0);
    SelectionAdd(passenger, 0);
    if (hadControl) UnitSetPlayerControl(AsUnit(passenger), 1);
  }
  if (out) *out = point;
  return 1;
}

void VehicleUnloadRemote(uint32_t trooperUid, Item* vehicle) {
  Vehicle* v = AsVehicle(vehicle);
  if (!v) return;
  const int index = PassengerIndex(v, trooperUid);
  if (index >= 0) UidListRemoveAt(&v->Passengers, index);
  // The ride is cleared even if the uid was not on the list. The trooper starts at the vehicle's
  // height, and the grid is told of the change.
  if (Item* trooper = ItemFromUid(trooperUid)) {
    TrooperSetVehicleUid(trooper, 0);
    trooper->Altitude = vehicle->Altitude;
    GridItemChanged(trooper);
  }
}

void ExitAllFromVehicle(Item* vehicle, uint32_t killerUid) {
  Vehicle* v = AsVehicle(vehicle);
  if (!v) return;
  // Open vehicles throw their passengers clear; the others kill them.
  const int type = v->VehicleType;
  const bool survivable = type == kVehicleHalfTrack || type == kVehicleConvoy || type == kVehicleRoachCoach;
  // Runs from the last entry down, so removing one does not shift those still to come. The check
  // below covers a list that shrank by more than one entry during a pass.
  for (int i = v->Passengers.count - 1; i >= 0; --i) {
    if (i >= v->Passengers.count) continue;
    const uint32_t uid = v->Passengers.array[i];
    Item* passenger = ItemFromUid(uid);
    // With no landing cell for a live boat the passenger is still struck from the list, but is not
    // deployed.
    if (!VehicleUnloadPassenger(vehicle, i, nullptr) && ArmyIsLocal(vehicle->Army)) {
      DropPassenger(v, i, passenger);
      if (NetGame() && passenger) SendVehicleExit(vehicle, passenger);
    }
    if (survivable || !passenger) continue;
    // A killer that no longer exists is counted as army 4 when deciding who deals the damage.
    const Item* killer = ItemFromUid(killerUid);
    if (!ArmyIsLocal(killer ? killer->Army : 4)) {
      // Damage is normally dealt on the attacker's machine; here the
      // vehicle's own machine deals it and tells the others.
      DebugPrint("ExitAllFromVehicle: I was killed in a vehicle, damage owner not me\n");
      itemDamageMessageSend(passenger, killerUid, 10000, 4, PackPoint(passenger->X, passenger->Y), 0);
      ItemDamage(passenger, 10000, 4, killerUid, 0, 1);
    } else {
      DebugPrint("ExitAllFromVehicle: I was killed in a vehicle, damage owner is me\n");
      ItemDamage(passenger, 10000, 4, killerUid, 0, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Saved block

namespace {
bool IsFlag(int32_t value) { return value == 0 || value == 1; }

// Zero means no point and passes. The halves are signed 16-bit values, so 0xFFFF0010 reads as x
// 16, y -1 and is refused.
bool PointOnMap(uint32_t point) {
  if (point == 0) return true;
  const int x = static_cast<int16_t>(point & 0xFFFF), y = static_cast<int16_t>(point >> 16);
  return x >= 0 && y >= 0 && x < MapState.Header.PixelWidth && y < MapState.Header.PixelHeight;
}
}  // namespace

// Checks a block just read from a file before its values are used as indexes, counts or speeds.
// The passenger number comes from PassengersSaved, because the list itself has not been read at
// that time.
int VehicleBlockValid(const Vehicle* v) {
  if (!UnitBlockValid(&v->unit)) return 0;
  if (v->VehicleType < 0 || v->VehicleType >= kVehicleTypeCount) return 0;
  if (v->Capacity < 0 || v->Capacity > kMaxVehiclePassengers) return 0;
  const int32_t passengers = v->PassengersSaved[1];
  if (passengers < 0 || passengers > v->Capacity) return 0;
  if (v->BodyAction < 0 || v->BodyAction > kMaxVehicleBodyAction) return 0;
  if (v->AvoidManoeuvre < 0 || v->AvoidManoeuvre > 7 || v->AvoidAttempts < 0) return 0;
  // Speeds and rates far beyond any vehicle's would overflow the move.
  constexpr int32_t kMaxRate = 100000;
  // Reverse speed is zero or negative. VehicleLoad relies on that when it clamps the speed between
  // ReverseLimit and a top of at least 0.
  if (v->TopSpeed < 0 || v->TopSpeed > kMaxRate || v->ReverseLimit > 0 || v->ReverseLimit < -kMaxRate ||
      v->Acceleration < 0 || v->Acceleration > kMaxRate || v->TurnDelay < 0 || v->CrushDamage < 0 ||
      v->CrushDamage > kMaxRate)
    return 0;
  const VehicleControl& c = v->Control;
  if (c.Action < 0 || c.Action > kVehicleTurnRight) return 0;
  for (int32_t flag : {v->GunAimedByHand, v->Dived, v->QuickTurn, c.Reverse, c.MoveBlocked, c.FireRequest,
                       c.CommandHeld, c.Turning, c.Slowing})
    if (!IsFlag(flag)) return 0;
  if (v->PrevBodyDirection < 0 || v->PrevBodyDirection > 255) return 0;
  // Only bits 4 to 7 may be set.
  if (v->ReceivedFlags & ~0xF0u) return 0;
  if (!PointOnMap(v->FrameWaypoint)) return 0;
  return 1;
}

// The order is unit block, vehicle block, followers, passengers, and VehicleLoadBlock must read
// the same way. The list's numbers are copied into PassengersSaved first because they travel
// inside the vehicle block.
int VehicleSaveBlock(SaveStream* stream, Vehicle* v) {
  v->PassengersSaved[0] = v->Passengers.capacity;
  v->PassengersSaved[1] = v->Passengers.count;
  v->PassengersSaved[2] = 0;
  if (!UnitSaveBlock(stream, &v->unit) || !WriteBytes(stream, VehicleOwnBytes(v), kVehicleOwnSize)) return 0;
  if (!UnitSaveFollowers(stream, &v->unit)) return 0;
  for (int i = 0; i < v->Passengers.count; ++i)
    if (!WriteU32(stream, v->Passengers.array[i])) return 0;
  return 1;
}

int VehicleLoadBlock(SaveStream* stream, Vehicle* v) {
  // Everything is read into a zeroed scratch record, so a failure can rewind the stream and leave
  // the caller's vehicle as it was.
  const size_t start = stream->pos;
  Vehicle* read = static_cast<Vehicle*>(std::calloc(1, sizeof(Vehicle)));
  if (!read) return 0;
  read->unit.item = v->unit.item;
  int ok = ReadBytes(stream, UnitBlockBytes(&read->unit), kUnitBlockSize) &&
           ReadBytes(stream, VehicleOwnBytes(read), kVehicleOwnSize) && VehicleBlockValid(read) &&
           UnitLoadFollowers(stream, &read->unit);
  // The count is used only after the block passed its checks, and the stream must still hold four
  // bytes for each uid before the list is built.
  const int32_t passengers = ok ? read->PassengersSaved[1] : 0;
  ok = ok && SaveStreamRemaining(stream) >= 4u * static_cast<uint32_t>(passengers);
  for (int32_t i = 0; ok && i < passengers; ++i) {
    uint32_t uid = 0;
    ok = ReadU32(stream, &uid) && UidListAppend(&read->Passengers, uid);
  }
  if (!ok) {
    UidListFree(&read->unit.Followers);
    UidListFree(&read->Passengers);
    std::free(read);
    stream->pos = start;
    return 0;
  }
  UidListFree(&v->unit.Followers);
  UidListFree(&v->Passengers);
  const Item header = v->unit.item;
  // The copy hands the lists of the scratch record to the vehicle. That is why the old lists are
  // freed first and only the bare record afterwards.
  std::memcpy(static_cast<void*>(v), read, sizeof(Vehicle));
  v->unit.item = header;
  std::free(read);
  return 1;
}

// ---------------------------------------------------------------------------
// Creation, placement and the item hooks

namespace {
constexpr int kSubmarine = 9;
constexpr int kDestructibleRadar = 15;

bool ValidVehicleType(int type) { return type >= 0 && type < kVehicleTypeCount; }

// The requested point when the footprint fits there, else the first point of
// the search spiral (32 apart) that fits, else the requested point anyway.
uint32_t FreeSpotFor(Vehicle* v, int facing, uint32_t point) {
  if (VehicleBlocking(v, facing, point, 0) == 0) return point;
  for (const auto& step : CellSearchOffsets) {
    // A step of (1, -1) tries the point 32 right and 32 up; points off the map are skipped.
    const int x = PointX(point) + step[0] * 32, y = PointY(point) + step[1] * 32;
    if (x < 0 || y < 0 || x >= MapState.Header.PixelWidth || y >= MapState.Header.PixelHeight) continue;
    const uint32_t p = PackPoint(x, y);
    if (VehicleBlocking(v, facing, p, 0) == 0) return p;
  }
  return point;
}

// If the weapon cannot be created the slot keeps its value.
void ArmWeapon(Vehicle* v, int slot, int weaponType) {
  Item* w = WeaponCreate(nullptr, v->unit.item.Army, GetObjectTemplate(45, weaponType, 0), 0, 0, -1, 0);
  if (w) v->unit.SlotUids[slot] = w->Uid;
}
}  // namespace

Item* VehicleCreate(int type, const char* name, int x, int y, int colour, int army, uint32_t flags,
                    int loading, uint32_t uid, int facing, int altitude) {
  if (!ValidVehicleType(type) || army < 0 || army > 4) return nullptr;
  // Vehicles of other machines' armies can be made only with loading set.
  if (!loading && !ArmyIsLocal(army)) return nullptr;
  const VehicleDef* def = FindVehicleDef(type);
  if (!def) {
    DebugPrint("Vehicle aai entry not found for type %d\n", type);
    return nullptr;
  }
  // A failed load is accepted as long as the type has a body animation.
  if (!VehicleTypeLoad(type) && !VehicleBodyAnim(type)) {
    DebugPrint("Vehicletype %d not loaded\n", type);
    return nullptr;
  }
  Unit* unit = FlyingKindAlloc(sizeof(Vehicle), army);
  if (!unit) return nullptr;
  Vehicle* v = reinterpret_cast<Vehicle*>(unit);
  Item* item = &unit->item;
  const uint8_t face = static_cast<uint8_t>(facing);
  item->Facing = face;
  unit->RestFacing = unit->SpawnFacing = unit->AimFacing = face;
  item->Flags = flags | kItemMap | 0x20;
  unit->SelectedSlot = 0;
  if (IsFriendlyToLocalSide(item)) item->Flags |= kItemStratMap;
  unit->AiControlled = 1;
  v->VehicleType = type;
  item->Type = kItemTypeVehicle;
  item->Height = VehicleTypes[type].height;
  item->SpeedSet = 1;
  const Rect box = *VehicleFootprintRect(type);
  item->HitBox[0] = box.left;
  item->HitBox[1] = box.top;
  item->HitBox[2] = box.right;
  item->HitBox[3] = box.bottom;

  uint32_t point = PackPoint(x, y);
  // The item gets the ground height of the requested tile before FreeSpotFor tests footprints with
  // it.
  item->Altitude = static_cast<int16_t>(GroundHeightAtTile(PosToTileIndex(point)));
  GridItemChanged(item);
  point = FreeSpotFor(v, face, point);
  // A given altitude also moves the point down the map by the same amount: (320, 200) at altitude
  // 40 becomes (320, 240). Ground placement takes the surface height at the spot found, not at the
  // one requested.
  if (altitude == kGroundAltitude) altitude = SurfaceHeightAt(point);
  else point = PackPoint(PointX(point), PointY(point) + altitude);
  if (!ItemInit(item, name, kItemTypeVehicle, point, box, loading, uid)) {
    VehicleFree(item, 0);
    return nullptr;
  }
  UnitAssignNetSlot(unit);
  unit->HomePoint = PackPoint(item->X, item->Y);

  int remap = colour;
  // In a network game armies 0 to 3 take their army's colour over the one passed in; a remap out
  // of range falls back to neutral.
  if (GameInfo.NetworkMode && army < 4) remap = GetArmyColor(army);
  if (remap < 0 || remap >= kRemapCount) remap = kRemapNeutral;
  unit->Remap = unit->BaseRemap = remap;

  // The turret animation decides whether the item has one part or two, and both parts use the
  // body's box.
  const bool turret = VehicleTurretAnim(type) != nullptr;
  const Rect parts[2] = {box, box};
  if (InitItemParts(&item->Parts, turret ? 2 : 1, parts, item->X, item->Y, box, UnitRemapTable(remap), item)) {
    DisplayElement* body = ItemElement(item);
    body->flags |= 0x4020;
    body->anim = VehicleBodyAnim(type);
    if (turret) {
      DisplayElement* top = ItemElement2(item);
      top->flags |= 0x100;
      top->anim = VehicleTurretAnim(type);
    }
  }
  // Army 4 is not entered in a force list.
  if (army < 4 && ArmyForces[army]) UidListAppend(ArmyForces[army], item->Uid);

  v->Capacity = def->passengers;
  v->TopSpeed = def->topSpeed;
  v->ReverseLimit = def->reverseLimit;
  v->Acceleration = def->acceleration;
  v->TurnDelay = def->turnDelay;
  v->CrushDamage = def->crushDamage;
  item->Health = item->FullHealth = def->health;
  item->Armour = def->armour;
  unit->StatsType = 0;
  unit->StatsDifficulty = 2;
  unit->StatsGrade = 1;

  if ((flags & kItemInvisible) || !IsFriendlyToLocalSide(item)) ItemConceal(item, 0);
  v->BodyAction = -1;  // so that action 1 starts its animation
  VehicleSetAction(item, 1);
  ItemSetAltitude(item, altitude);
  if (DisplayElement* body = ItemElement(item)) body->facing = 0;
  ItemSyncElements(item);
  StampItemFootprint(item);
  UpdatePadsForObject(item, 1, 0);

  // Weapons are made only where the army is local. Slot 0 takes the weapon from the type table,
  // and two types get further slots.
  if (ArmyIsLocal(army)) {
    if (VehicleTypes[type].weaponType > 0) ArmWeapon(v, 0, VehicleTypes[type].weaponType);
    if (type == kSubmarine) {
      ArmWeapon(v, 1, 91);
      ArmWeapon(v, 2, 106);
    }
    if (type == kDestructibleRadar) ArmWeapon(v, 15, 110);
  }
  // Sent last, when the vehicle is complete, and not while loading.
  if (!loading && GameInfo.NetworkMode && ArmyIsLocal(army)) itemCreateMessageSend(item);
  return item;
}

// Puts an existing vehicle back on the map. With reset it also drops its old aims and orders;
// without it they stay, apart from the control block and move goal, which are cleared either way,
// and what UnitResetState does.
void VehiclePlace(Item* vehicle, int x, int y, int reset, int altitude, int facing) {
  Vehicle* v = AsVehicle(vehicle);
  if (!v) return;
  Unit& u = v->unit;
  UnitResetState(&u);
  std::memset(&v->Control, 0, sizeof v->Control);
  u.MoveGoal = 0;
  if (reset) {
    v->Control.DesiredFacing = v->Control.DesiredGunFacing = vehicle->Facing;
    u.RestFacing = u.AimFacing = vehicle->Facing;
    v->Control.Action = kVehicleStop;
    u.AiMode = vehicle->Army == LocalArmy ? kAiStandfire : 0;
  }
  if (facing != -1) vehicle->Facing = static_cast<uint8_t>(facing);
  vehicle->Flags &= ~kItemUndeployed;
  // The facing must be settled by now, since the footprint test depends on it.
  const uint32_t point = FreeSpotFor(v, vehicle->Facing, PackPoint(x, y));
  ItemSetPosition(vehicle, point);
  ItemSetAltitude(vehicle, altitude == kGroundAltitude ? SurfaceHeightAt(point) : altitude);
  for (int i = 0; i < ItemElementCount(vehicle); ++i) DisplayElementShow(ItemElementAt(vehicle, i));
  ItemSyncElements(vehicle);
  if (reset && !IsFriendlyToLocalSide(vehicle)) ItemConceal(vehicle, 0);
  VehicleSetAction(vehicle, 1);
}

int VehicleSave(SaveStream* stream, Item* vehicle) {
  Vehicle* v = AsVehicle(vehicle);
  if (!v || !stream) return 0;
  // The saved layers must not carry the vehicle's own footprint.
  const bool stamped = (vehicle->State & kStateFootprint) != 0;
  // The footprint is put back only if it was there before, and also when writing failed.
  RemoveItemFootprint(vehicle);
  const int ok = VehicleSaveBlock(stream, v);
  if (stamped) StampItemFootprint(vehicle);
  return ok;
}

// Reads the block into a temporary record, creates a vehicle of that type the normal way, then
// lays the saved header, blocks and lists over it. Returns null, with the temporary record freed,
// if either step fails.
Item* VehicleLoad(SaveStream* stream, const Item* header) {
  if (!stream || !header || header->Army < 0 || header->Army > 4) return nullptr;
  Vehicle* saved = static_cast<Vehicle*>(std::calloc(1, sizeof(Vehicle)));
  if (!saved) return nullptr;
  saved->unit.item = *header;
  // For use only until the lists pass to the new vehicle; after that the record alone is freed.
  auto drop = [saved] {
    UidListFree(&saved->unit.Followers);
    UidListFree(&saved->Passengers);
    std::free(saved);
  };
  if (!VehicleLoadBlock(stream, saved)) {
    drop();
    return nullptr;
  }
  Item* item = VehicleCreate(saved->VehicleType, nullptr, header->X, header->Y, saved->unit.BaseRemap,
                             header->Army, header->Flags, 1, header->Uid, 0, kGroundAltitude);
  Vehicle* v = AsVehicle(item);
  if (!v) {
    drop();
    return nullptr;
  }
  // Creation may have chosen another spot, so its footprint is lifted while the item still has the
  // position it was stamped at.
  RemoveItemFootprint(item);
  // The saved header and block over the new record; its run-time parts stay.
  const Item live = *item;
  std::memcpy(static_cast<void*>(item), header, kItemSavedSize);
  std::memcpy(reinterpret_cast<uint8_t*>(item) + kItemSavedSize,
              reinterpret_cast<const uint8_t*>(&live) + kItemSavedSize, sizeof(Item) - kItemSavedSize);
  item->Uid = live.Uid;
  item->Type = kItemTypeVehicle;
  GridItemChanged(item);
  // The footprint bit has to describe the map as it is now, so it comes from the live record and
  // not from the header.
  item->State = (item->State & ~kStateFootprint) | (live.State & kStateFootprint);
  UidListFree(&v->unit.Followers);
  UidListFree(&v->Passengers);
  // The saved slots replace the weapons creation gave it; those would be
  // left in the world held by nothing (and saved again).
  for (uint32_t slotUid : v->unit.SlotUids)
    if (Item* made = ItemFromUid(slotUid); made && made->Type == kItemTypeWeapon) FreeItem(made, 1);
  std::memcpy(UnitBlockBytes(&v->unit), UnitBlockBytes(&saved->unit), kUnitBlockSize);
  std::memcpy(VehicleOwnBytes(v), VehicleOwnBytes(saved), kVehicleOwnSize);
  // Ownership of both lists passes to the new vehicle.
  v->unit.Followers = saved->unit.Followers;
  v->Passengers = saved->Passengers;
  std::free(saved);
  // Creation coloured the parts from BaseRemap or the army; the saved block may hold a different
  // current remap.
  SetItemPartsRemap(&item->Parts, UnitRemapTable(v->unit.Remap));
  UnitResetAfterLoad(&v->unit);
  // The header's speed comes from the file too: no faster than the vehicle goes.
  item->Speed = std::clamp(item->Speed, v->ReverseLimit, std::max(v->TopSpeed, 0));
  v->unit.StuckCount = std::clamp(v->unit.StuckCount, 0, 1000);

  // A vehicle saved off the map or without health comes back as an undeployed item with health 0,
  // taken off the display.
  if (!(header->Flags & kItemMap) || item->Health <= 0) {
    item->Flags = (item->Flags & ~kItemUndeployed) | kItemMap;
    ItemRemoveFromDisplay(item);
    item->Flags |= kItemUndeployed;
    GridItemChanged(item);
    item->Health = 0;
  } else if (FindVehicleDef(v->VehicleType)) {
    // The inner maximum keeps the upper bound from falling below 1.
    item->Health = std::clamp(item->Health, 1, std::max(1, item->FullHealth));
  }
  return item;
}

void VehicleFree(Item* vehicle, int unlink) {
  Vehicle* v = AsVehicle(vehicle);
  if (!v) return;
  // The weapons are only marked as gone here, not freed.
  for (uint32_t uid : v->unit.SlotUids)
    if (Item* w = ItemFromUid(uid)) w->State |= kStateGone;
  FreeItemForce(vehicle);
  UidListFree(&v->Passengers);
  UidListFree(&v->unit.Followers);
  FreeItemParts(&vehicle->Parts);
  DestroyItemObject(vehicle, &MapWorldGrid, unlink);
  ItemIndexRemove(vehicle);
  KindRecordUntrack(vehicle);
  // The item is part of this record, so both pointers are dead after this call.
  std::free(v);
}
