/*
 * Creates, moves, detonates and saves air mines, built on the Unit and FlyerPart records and the
 * helpers shared by flying kinds. An update asks the flight code for the speed and heading the
 * mine already has, so it keeps drifting, with forces turning its facing. Accepted damage of any
 * size sets the health to 0, hurts the surroundings and undeploys the mine; AirmineDeploy restores
 * the health. Loading creates a fresh mine and then lays the saved record over it.
 */
#include "units/airmine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "missions/pad.h"
#include "net/comm.h"
#include "world/map.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "units/creature.h"
#include "units/explosions.h"
#include "units/flyerkind.h"
#include "world/force.h"
#include "world/grid.h"
#include "world/itemparts.h"
#include "world/itemkind.h"
#include "world/itemmsg.h"
#include "world/objdefs.h"
#include "world/wobject.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/occupancy.h"
#include "world/position.h"

namespace {
// One set of animations shared by all mines.
KindAnims gAnims{};
constexpr int kCommand = 412;
uint32_t Pos(const Item* item) { return PackPoint(item->X, item->Y); }
}  // namespace

int AirmineLoadAnims(int type) { return type == 0 ? KindAnimsLoad(&gAnims, "airmine.ani", "airmine_sha.ani") : 0; }
void AirmineFreeAnims() { KindAnimsFree(&gAnims); }

// A limit belongs to the weaker band: 249 gives 500, 250 gives 50 and 500 gives 5.
int AirmineBlastDamage(int distance) { return distance < 250 ? 500 : distance < 500 ? 50 : 5; }

// Returns null when the army is out of range, the animations are missing, or allocation or
// ItemInit fails. A new mine is made only for a local army; loading lifts that, since a save can
// hold mines of other armies.
Item* AirmineCreate(int type, const char* name, int x, int y, int altitude, int colour, int army, uint32_t flags,
                    int loading, uint32_t uid, int facing) {
  if (army < 0 || army > 4) return nullptr;
  if (!loading && !ArmyIsLocal(army)) return nullptr;
  // A failed load is accepted for type 0 if the body animation is already in memory.
  if (!AirmineLoadAnims(type) && (type != 0 || !AnimIsLoaded(&gAnims.body))) {
    DebugPrint("Airminetype %d not loaded", type);
    return nullptr;
  }
  Unit* unit = FlyingKindAlloc(sizeof(Airmine), army);
  if (!unit) return nullptr;
  // The allocation has the size of an Airmine and unit is its first member, so the cast reaches
  // the flyer part behind it.
  Airmine* m = reinterpret_cast<Airmine*>(unit);
  Item* item = &unit->item;
  item->Facing = static_cast<uint8_t>(facing);
  unit->SpawnFacing = static_cast<uint8_t>(facing);
  item->Flags |= flags | 0x4000011;
  item->Height = 100;
  item->SpeedSet = 1;
  item->HitBox[0] = item->HitBox[1] = -25;
  item->HitBox[2] = item->HitBox[3] = 25;
  GridItemChanged(item);
  FlyerPart& f = m->flyer;
  f.topSpeed = f.brakeRate = 220;
  f.climbRate = 20.0f;
  f.acceleration = 20;
  item->FullHealth = item->Health = 20;
  f.clearance = 50;
  f.height = 500;
  unit->AiControlled = 1;
  unit->StatsDifficulty = 2;
  unit->StatsGrade = 1;
  f.subtype = type;
  if (colour >= 0 && colour < kRemapCount) unit->Remap = unit->BaseRemap = colour;
  if (!ItemInit(item, name, kItemTypeAirmine, PackPoint(x, y), Rect{-80, -80, 80, 80}, 0, uid)) {
    // The half-built mine is still owned here and must be freed before giving up.
    CreatureFree(item, 0);
    return nullptr;
  }
  if (IsFriendlyToLocalSide(item)) item->Flags |= kItemStratMap;
  unit->HomePoint = Pos(item);
  FlyingKindParts(item, &gAnims, 0x8020, kCommand);
  // Army 4 is kept out of the force lists.
  if (army != 4 && ArmyForces[army]) UidListAppend(ArmyForces[army], item->Uid);
  if ((item->Flags & kItemInvisible) || !IsFriendlyToLocalSide(item)) ItemConceal(item, 0);
  ItemSetAltitude(item, altitude);
  f.thrust = 1;
  StampItemFootprint(item);
  UpdatePadsForObject(item, 1, 0);
  return item;
}

// Puts the mine on the surface at the point and shows its body and shadow parts. A full deployment
// also resets the facings, the AI mode of another army's mine, concealment and the dead flag.
void AirmineDeploy(Item* mine, int x, int y, int full) {
  Airmine* m = AsAirmine(mine);
  if (!m) return;
  const uint32_t p = PackPoint(x, y);
  mine->Flags &= ~kItemUndeployed;
  ItemSetPositionEx(mine, p, 1);
  ItemSetAltitude(mine, SurfaceHeightAt(p));
  for (int i = 0; i < ItemElementCount(mine) && i < 2; ++i) DisplayElementShow(ItemElementAt(mine, i));
  m->unit.MoveGoal = 0;
  if (full) {
    m->unit.RestFacing = m->unit.AimFacing = mine->Facing;
    ItemPositionChanged(mine, mine->Altitude, 1);
    if (!IsFriendlyToLocalSide(mine)) ItemConceal(mine, 0);
    if (mine->Army != LocalArmy) m->unit.AiMode = kAiAttack;
    m->flyer.control.deadFlag = 0;
  }
  // A detonated mine has health 0, and AirmineDamage ignores such a mine, so it must be refilled
  // to work again.
  if (mine->Health == 0) mine->Health = mine->FullHealth;
  m->flyer.thrust = 1;
  FlyingKindSetCommand(mine, kCommand);
}

// The amount, direction and kind are ignored: one accepted hit sets the mine off. It acts where
// the mine's army is local, and an attacker uid of 0 passes the test for its own side.
void AirmineDamage(Item* mine, int, int, int, uint32_t attackerUid) {
  Airmine* m = AsAirmine(mine);
  if (!m || !ArmyIsLocal(mine->Army) || mine->Health == 0) return;
  if (attackerUid && UidOwnerSide(attackerUid) == mine->Army) return;
  // Set before the blast, so damage that comes back to this mine while it deals its own stops at
  // the health test above.
  mine->Health = 0;
  // A picture only: the mine deals its own damage below.
  CreateExplosion(mine->X, mine->Y, mine->Altitude - GroundHeightAtTile(mine->Tile), 714, mine->Army, mine->Uid, 0, -1, 0,
                  0);
  // The box reaches 512 each way, so victims near its edge fall into the weakest band. At most 256
  // items are gathered.
  const Rect box = {mine->X - 512, mine->Y - 512, mine->X + 512, mine->Y + 512};
  Item* victims[256];
  int n = 0;
  // Gather first: damage may relink items and reuse the query chain.
  for (Item* it = GridQueryRectHeight(box, &MapWorldGrid, mine->Altitude - 464, mine->Altitude + 464, mine);
       it && n < 256; it = it->QueryNext)
    if (it != mine) victims[n++] = it;
  for (int i = 0; i < n; ++i) {
    const int d = OctDistance(victims[i]->X - mine->X, victims[i]->Y - mine->Y);
    ItemDamage(victims[i], AirmineBlastDamage(d), 4, mine->Uid,
               DirectionOfDelta(victims[i]->X - mine->X, victims[i]->Y - mine->Y), 0);
  }
  // Comes last, because the loop above still reads the mine's position and uid.
  ItemUndeploy(mine);
}

// Fills the flight control with the present motion, lets FlyerMove work on it, then copies facing
// and heading back to the mine before stepping it.
void AirmineUpdate(Item* mine) {
  Airmine* m = AsAirmine(mine);
  if (!m) return;
  FlightControl& ctl = m->flyer.control;
  m->flyer.topAltitude = static_cast<int16_t>(mine->Altitude + mine->Height);
  if (!ctl.deadFlag) {
    ctl.desiredFacing = mine->Facing;
    ctl.bankMode = 1;
  }
  if (!ctl.fireRequest) {
    ctl.aimPoint[0] = ctl.aimPoint[1] = ctl.aimPoint[2] = 0;
    ctl.aimTargetUid = 0;
  }
  ctl.desiredSpeed = mine->Speed;
  ctl.desiredHeading = m->flyer.travelHeading;
  ctl.desiredFacing = mine->Facing;
  // The cast wraps the sum to a byte, so a turn past 255 continues from 0.
  if (mine->Force) ctl.desiredFacing = static_cast<uint8_t>(mine->Facing + ApplyForce(mine));
  uint32_t out = Pos(mine);
  FlyerMove(mine, &m->flyer, &out);
  mine->Facing = ctl.desiredFacing;
  ItemSetElementFacings(mine);
  m->flyer.travelHeading = ctl.desiredHeading;
  ItemMoveStep(mine, mine->Altitude, 0, 0, m->flyer.travelHeading);
  ItemSyncElements(mine);
}

int AirmineSave(SaveStream* stream, Item* mine) {
  Airmine* m = AsAirmine(mine);
  return m && stream ? FlyingKindSave(stream, &m->unit, kAirmineSavedBlock) : 0;
}

Item* AirmineLoad(SaveStream* stream, const Item* header) {
  uint8_t block[kAirmineSavedBlock];
  if (!stream || !header || !FlyingKindRead(stream, header, block, sizeof block)) return nullptr;
  FlyerPart flyer;
  std::memcpy(&flyer, block + kUnitBlockSize, sizeof flyer);
  int32_t remap;
  // 1500 counts from the start of the file record, while block begins after the header. The header
  // takes 1680 - 1472 = 208 bytes, so the colour is read at byte 1292.
  std::memcpy(&remap, block + (1500 - kItemFileHeaderSize), 4);
  Item* item = AirmineCreate(flyer.subtype, "", header->X, header->Y, header->Altitude, remap, header->Army,
                             header->Flags, 1, header->Uid, header->Facing);
  Airmine* m = AsAirmine(item);
  if (!m) return nullptr;
  // Takes back the footprint AirmineCreate stamped before the saved record is laid over the item.
  RemoveItemFootprint(item);
  FlyingKindRestore(&m->unit, header, block, sizeof block);
  return item;
}
