/*
 * Runs balloons, which lift off, steer to a goal or wander, and can carry one item below them.
 * BalloonUpdate writes its wishes into the flight control, lets FlyerMove and BalloonMove act on
 * them, copies the results back and then hangs the load under the new position. The load is held
 * by uid and looked up again when needed, so one that has vanished is simply absent. Death has two
 * steps: BalloonDie marks the balloon dead and destroys the load, and a later update undeploys it
 * once its animation has finished. The path movers' clocks and rows are also saved here.
 */
#include "units/balloon.h"

#include <algorithm>
#include <cstring>

#include "missions/pad.h"
#include "net/comm.h"
#include "world/map.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/sprite.h"
#include "shell/timer.h"
#include "ui/dashboard.h"
#include "units/creature.h"
#include "units/orders.h"
#include "units/trooperai.h"
#include "units/vehicle.h"
#include "units/flyerkind.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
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
KindAnims gAnims{};
constexpr int kRestCommand = 510, kFlyCommand = 512;
uint32_t Now() { return GameInfo.GameClockMs; }
uint32_t Pos(const Item* item) { return PackPoint(item->X, item->Y); }
int Ground(const Item* item) { return GroundHeightAtTile(item->Tile); }
// Must be above both the ground and any platform; standing level with either counts as landed.
bool Airborne(const Item* item, const FlyerPart& f) {
  return item->Altitude > Ground(item) && item->Altitude > f.platformHeight;
}
// The flyer's thrust field serves as the state: 1 rests, 2 flies. A change is refused while the
// body's current sequence is still playing, so the caller has to ask again later, as BalloonUpdate
// does.
void SetState(Balloon* b, int state) {
  Item* item = &b->unit.item;
  DisplayElement* body = ItemElementCount(item) ? ItemElement(item) : nullptr;
  if (b->flyer.thrust == state || (body && body->sequence && !AnimIsFinished(body))) return;
  b->flyer.thrust = state;
  FlyingKindSetCommand(item, state == 1 ? kRestCommand : kFlyCommand);
}
}  // namespace

// An item that is not a balloon gives 0, the same answer as a balloon with no load.
uint32_t BalloonCarriedUid(const Item* balloon) {
  const Balloon* b = AsBalloon(balloon);
  return b ? b->carriedUid : 0;
}
int32_t BalloonCarryClearance(const Item* balloon) {
  const Balloon* b = AsBalloon(balloon);
  return b ? b->carryClearance : 0;
}

// Type 0 is the sole type with animations; others report failure.
int BalloonLoadAnims(int type) { return type == 0 ? KindAnimsLoad(&gAnims, "balloon.ani", "balloon_sha.ani") : 0; }
void BalloonFreeAnims() { KindAnimsFree(&gAnims); }

// Follows a fixed order: check the army and animations, allocate, fill in the fields, register
// with ItemInit, and only then attach parts, join the army's list and stamp the footprint. Returns
// null if an early step fails. While loading, armies that are not local are accepted too.
Item* BalloonCreate(int type, const char* name, int x, int y, int altitude, int colour, int army, uint32_t flags,
                    int loading, uint32_t uid, int facing) {
  if (army < 0 || army > 4) return nullptr;
  if (!loading && !ArmyIsLocal(army)) return nullptr;
  if (!BalloonLoadAnims(type) && (type != 0 || !AnimIsLoaded(&gAnims.body))) {
    DebugPrint("Balloontype %d not loaded", type);
    return nullptr;
  }
  Unit* unit = FlyingKindAlloc(sizeof(Balloon), army);
  if (!unit) return nullptr;
  // Works because unit is the first member of Balloon and the allocation was made in Balloon's
  // size.
  Balloon* b = reinterpret_cast<Balloon*>(unit);
  Item* item = &unit->item;
  item->Facing = unit->SpawnFacing = static_cast<uint8_t>(facing);
  item->Flags |= flags | 0x4000011;
  item->Height = 15;
  item->SpeedSet = 1;
  item->HitBox[0] = item->HitBox[1] = -100;
  item->HitBox[2] = item->HitBox[3] = 100;
  GridItemChanged(item);
  FlyerPart& f = b->flyer;
  f.topSpeed = f.brakeRate = 20;
  f.climbRate = 20.0f;
  f.acceleration = 20;
  item->FullHealth = item->Health = 20;
  item->Armour = 15;
  f.clearance = 50;
  f.height = 500;
  unit->AiControlled = 1;
  unit->StatsDifficulty = 2;
  unit->StatsGrade = 1;
  f.subtype = type;
  // A colour out of range leaves the remap that the allocation set up.
  if (colour >= 0 && colour < kRemapCount) unit->Remap = unit->BaseRemap = colour;
  if (!ItemInit(item, name, kItemTypeBalloon, PackPoint(x, y), Rect{-100, -100, 100, 100}, 0, uid)) {
    // ItemInit failed, so the unit is still owned here and has to be freed.
    CreatureFree(item, 0);
    return nullptr;
  }
  if (IsFriendlyToLocalSide(item)) item->Flags |= kItemStratMap;
  unit->HomePoint = Pos(item);
  FlyingKindParts(item, &gAnims, 0x8020, kFlyCommand);
  if (army != 4 && ArmyForces[army]) UidListAppend(ArmyForces[army], item->Uid);
  if ((item->Flags & kItemInvisible) || !IsFriendlyToLocalSide(item)) ItemConceal(item, 0);
  const int surface = SurfaceHeightAt(Pos(item));
  // A height below the surface becomes -10000, the value that stands for the ground. With a
  // surface of 40, an altitude of 0 is replaced and 60 is kept.
  ItemSetAltitude(item, altitude < surface ? -10000 : altitude);
  // Zero matches neither state, so the equality test in SetState cannot swallow the first command.
  f.thrust = 0;
  SetState(b, Airborne(item, f) ? 2 : 1);
  StampItemFootprint(item);
  BalloonResetTimers(item);
  UpdatePadsForObject(item, 1, 0);
  return item;
}

// Forgets the load as well as the timers, but does not touch the load's own carried state. Times
// of 0 are due at once.
void BalloonResetTimers(Item* balloon) {
  if (Balloon* b = AsBalloon(balloon)) b->carriedUid = b->swayTime = b->wanderTime = 0;
}

// Brings the balloon back at the point, resting on the surface and without a load. A full
// deployment also resets facings, the AI mode of another army's balloon, the dead flag and
// concealment.
void BalloonDeploy(Item* balloon, int x, int y, int full) {
  Balloon* b = AsBalloon(balloon);
  if (!b) return;
  BalloonResetTimers(balloon);
  b->unit.MoveGoal = 0;
  if (full) {
    b->unit.RestFacing = b->unit.AimFacing = balloon->Facing;
    if (balloon->Army != LocalArmy) b->unit.AiMode = kAiAttack;
    b->flyer.control.deadFlag = 0;
  }
  if (balloon->Health == 0) balloon->Health = balloon->FullHealth;
  const uint32_t p = PackPoint(x, y);
  balloon->Flags &= ~kItemUndeployed;
  GridItemChanged(balloon);
  ItemSetPositionEx(balloon, p, 1);
  // The balloon starts on the surface; BalloonUpdate lifts it off when the body's animation has
  // finished.
  ItemSetAltitude(balloon, SurfaceHeightAt(p));
  for (int i = 0; i < ItemElementCount(balloon) && i < 2; ++i) DisplayElementShow(ItemElementAt(balloon, i));
  if (full) {
    ItemPositionChanged(balloon, balloon->Altitude, 1);
    if (!IsFriendlyToLocalSide(balloon)) ItemConceal(balloon, 0);
  }
  // Sets the state directly, since SetState could refuse it while an old sequence is still
  // playing.
  b->flyer.thrust = 2;
  FlyingKindSetCommand(balloon, kFlyCommand);
}

// Acts where the balloon's army is local. Invulnerability protects the local army outside network
// games. Health stops at 0: with 20 left, a hit of 25 gives 0 and leads to BalloonDie.
void BalloonDamage(Item* balloon, int amount, int direction, int kind, uint32_t attackerUid) {
  Balloon* b = AsBalloon(balloon);
  if (!b || !ArmyIsLocal(balloon->Army)) return;
  if (!GameInfo.NetworkMode && PlayerInvulnerable && balloon->Army == LocalArmy) return;
  if (balloon->Health == 0) return;
  balloon->Health = std::max(0, balloon->Health - amount);
  if (balloon->Health > 0) return;
  BalloonDie(balloon, kind, attackerUid, direction);
}

void BalloonDie(Item* balloon, int kind, uint32_t attackerUid, int direction) {
  Balloon* b = AsBalloon(balloon);
  // The dead flag makes a second call do nothing, so the load is not destroyed twice.
  if (!b || b->flyer.control.deadFlag) return;
  balloon->Health = 0;
  PlaySfx(99, 0, 0, balloon->X, balloon->Y);
  if (Item* load = ItemFromUid(b->carriedUid)) {
    // The load stops counting as carried before it is hit, and 30000 is meant to exceed any health
    // it has left.
    load->State &= ~kStateCarried;
    ItemDamage(load, 30000, kind, attackerUid, direction, 0);
  }
  b->carriedUid = 0;
  // Tells the following updates to stop steering and to undeploy the balloon when its sequence
  // ends.
  b->flyer.control.deadFlag = 1;
  RemoveItemFootprint(balloon);
  DestroyItemObject(balloon, &MapWorldGrid, 1);
}

void BalloonAttachCargo(Item* balloon, Item* item) {
  Balloon* b = AsBalloon(balloon);
  // One load at a time: a second item is ignored while a uid is held.
  if (!b || !item || b->carriedUid) return;
  item->State |= kStateCarried;
  b->carriedUid = item->Uid;
  // A carried item must not block ground, so its footprint goes before it is lifted.
  RemoveItemFootprint(item);
  DestroyItemObject(item, &MapWorldGrid, 1);
  item->Speed = 0;
  item->State |= kStateKind80;
}

// Handles height alone; FlyerMove has already dealt with the horizontal part. A dead balloon is
// stopped where it is.
void BalloonMove(Item* balloon, FlightControl* control, uint32_t* out) {
  Balloon* b = AsBalloon(balloon);
  if (!b) return;
  if (control->deadFlag) {
    balloon->Speed = 0;
    *out = Pos(balloon);
    return;
  }
  const int floor = std::max<int>(Ground(balloon), b->flyer.platformHeight);
  // At or below the floor the balloon is set exactly on it and does not climb in this call.
  if (balloon->Altitude <= floor) {
    balloon->Altitude = static_cast<int16_t>(floor);
    GridItemChanged(balloon);
    return;
  }
  balloon->VerticalSpeed = 0;
  if (b->flyer.thrust != 2) return;
  // At least 1, because 20 units a second over a 0.03 s frame is 0.6 and would be cut to 0. The
  // step is also the tolerance around the target: with target 10 and step 1, heights 9 to 11 snap
  // to 10 instead of swinging around it.
  const int step = std::max(1, static_cast<int>(b->flyer.climbRate * GameInfo.FrameSeconds));
  const int target = control->targetAltitude;
  if (balloon->Altitude < target - step) balloon->VerticalSpeed = b->flyer.climbRate;
  else if (balloon->Altitude > target + step) balloon->VerticalSpeed = -b->flyer.climbRate;
  else ItemSetAltitude(balloon, target);
}

// One step of the balloon's life. The footprint is lifted before the move and stamped after it, so
// the two calls must stay paired around every change of position.
void BalloonUpdate(Item* balloon) {
  Balloon* b = AsBalloon(balloon);
  if (!b) return;
  FlightControl& ctl = b->flyer.control;
  FlyerPart& f = b->flyer;
  int top = balloon->Altitude + balloon->Height;
  // Over tiles with flight heights the top is raised to at least the tile's height plus the
  // balloon's own.
  if (f.flightHeights) top = std::max(top, MapTileFlightHeight(balloon->Tile) + balloon->Height);
  f.topAltitude = static_cast<int16_t>(top);
  int wish = 2;
  if (!ctl.deadFlag) ctl.desiredFacing = balloon->Facing;
  if (!ctl.fireRequest) {
    ctl.aimPoint[0] = ctl.aimPoint[1] = ctl.aimPoint[2] = 0;
    ctl.aimTargetUid = 0;
  }
  const bool alive = !ctl.deadFlag && balloon->Health > 0;
  const bool airborne = Airborne(balloon, f);
  DisplayElement* body = ItemElementCount(balloon) ? ItemElement(balloon) : nullptr;
  // With no body or no sequence there is nothing to wait for, so it counts as finished.
  const bool finished = !body || !body->sequence || AnimIsFinished(body);
  if (!alive) {
    // The balloon stays until its last sequence has played. The dead flag is cleared before
    // undeploying, so the item is not still marked dead when it is deployed again.
    if (finished) {
      if (body) AnimShowLastFrame(body);
      PlaySfx(88, 0, 0, balloon->X, balloon->Y);
      ctl.deadFlag = 0;
      ItemUndeploy(balloon);
      return;
    }
  } else if (!airborne && finished) {
    // One unit up is the lift-off. airborne was taken before this, so steering begins in a later
    // update.
    ItemSetAltitude(balloon, balloon->Altitude + 1);
  }
  Item* load = ItemFromUid(b->carriedUid);
  RemoveItemFootprint(balloon);
  // The height at which the load hangs 10 above the ground: ground 100 and a load 30 high give
  // 140.
  b->carryClearance = Ground(balloon) + 10 + (load ? load->Height : 0);
  ctl.targetAltitude = static_cast<int16_t>(airborne ? 10 : 0);
  ctl.desiredHeading = f.travelHeading;
  ctl.desiredSpeed = 0;
  uint32_t out = Pos(balloon);
  if (alive && airborne) {
    AiContext ctx;
    AiAssessVehicle(&b->unit, &ctx);
    b->unit.MoveGoal = 0;
    if (b->unit.Destination) {
      b->unit.MoveGoal = b->unit.Destination;
      // Closer than 33 counts as arrived, and the destination is dropped so the balloon does not
      // circle it.
      if (PointDistance(b->unit.Destination, Pos(balloon)) < 33) {
        b->unit.Destination = 0;
        b->unit.MoveGoal = 0;
      }
    }
    if (b->unit.AiMode == kAiAttack) {
      // In attack mode a destination 33 or more away comes first, then the ordered target. An item
      // found by the assessment is only made the target here, not steered at.
      if (ctx.DestinationDistance >= 33) b->unit.MoveGoal = b->unit.Destination;
      else if (ctx.OrderTarget) b->unit.MoveGoal = Pos(ctx.OrderTarget);
      else if (Item* seen = ctx.Found ? ctx.Found : ctx.AttackTarget) UnitSetTarget(balloon, seen);
    }
    if (b->unit.MoveGoal) {
      ctl.desiredHeading = DirectionBetween(Pos(balloon), b->unit.MoveGoal);
    } else if (b->unit.AiMode == kAiWander && Now() >= b->wanderTime) {
      // The next turn comes 1000 to 2999 ms from now and changes the heading by 0 to 19.
      b->wanderTime = Now() + 1000 + static_cast<uint32_t>(GameRand() % 2000);
      ctl.desiredHeading = static_cast<uint8_t>(ctl.desiredHeading + GameRand() % 20);
    }
    if (Now() >= b->swayTime) {
      b->swayTime = Now() + 200 + static_cast<uint32_t>(GameRand() % 500);
      // Half of the draws keep the facing; the others swing it 32 to either side, wrapping in a
      // byte, so 16 - 32 gives 240. This turns the picture and leaves the heading alone.
      const int r = GameRand() & 3;
      ctl.desiredFacing = static_cast<uint8_t>(r == 2 ? balloon->Facing - 32 : r == 3 ? balloon->Facing + 32 : balloon->Facing);
    }
    ctl.desiredSpeed = 30;
    // No sideways motion until the load is clear of the ground: with ground 100 and a load 30
    // high, the balloon stands still at 140 and moves from 141.
    if (load && balloon->Altitude - load->Height - 10 <= Ground(balloon)) ctl.desiredSpeed = 0;
    if (balloon->Force) ctl.desiredFacing = static_cast<uint8_t>(ctl.desiredFacing + ApplyForce(balloon));
    FlyerMove(balloon, &f, &out);
    BalloonMove(balloon, &ctl, &out);
  } else {
    ctl.desiredFacing = balloon->Facing;
    if (balloon->Force) ctl.desiredFacing = static_cast<uint8_t>(ctl.desiredFacing + ApplyForce(balloon));
    if (airborne) FlyerMove(balloon, &f, &out);
  }
  // Facing, speed and heading are read back after the movers ran, because they may have changed
  // them in the control.
  balloon->Facing = ctl.desiredFacing;
  balloon->Speed = ctl.desiredSpeed;
  SetState(b, wish);
  ItemSetElementFacings(balloon);
  f.travelHeading = ctl.desiredHeading;
  ItemMoveStep(balloon, balloon->Altitude, 0, 0, f.travelHeading);
  ItemSyncElements(balloon);
  UpdatePlatformHeight(balloon, &f);
  // Asked again rather than reusing airborne, since both the height and the platform may have
  // changed by now.
  if (Airborne(balloon, f)) FlyerAltitudeStep(balloon, &f);
  StampItemFootprint(balloon);
  if (load) {
    // Until there is room for the load plus 10 below the balloon, the load stays where it lies and
    // is not pulled up.
    if (load->Health > 0 && load->Height < balloon->Altitude - Ground(balloon) - 10) {
      const DisplayElement* main = ItemElement(balloon);
      const Sprite* image = main ? main->image : nullptr;
      // The hanging point belongs to the current picture, so the load follows the animation;
      // without a picture it hangs from the balloon's own position.
      const int dx = image ? image->attachX : 0, dy = image ? image->attachY : 0;
      ItemSetPositionEx(load, PackPoint(balloon->X + dx, balloon->Y + dy), 0);
      // Puts the load's top level with the balloon's altitude.
      ItemSetAltitude(load, balloon->Altitude - load->Height);
      // The load hangs from the envelope, so it sorts against it rather than by its own height.
      if (main) {
        if (DisplayElement* hung = ItemElement(load)) hung->depth = main->depth + 2;
        // A vehicle's turret is a second element and must sort one above its hull.
        if (IsVehicle(load))
          if (DisplayElement* turret = ItemElement2(load)) turret->depth = main->depth + 3;
      }
    } else if (load->Health <= 0) {
      // A dead load is let go, which frees the balloon to take another.
      load->State &= ~kStateCarried;
      b->carriedUid = 0;
    }
  }
}

int BalloonSave(SaveStream* stream, Item* balloon) {
  Balloon* b = AsBalloon(balloon);
  return b && stream ? FlyingKindSave(stream, &b->unit, kBalloonSavedBlock) : 0;
}

Item* BalloonLoad(SaveStream* stream, const Item* header) {
  uint8_t block[kBalloonSavedBlock];
  if (!stream || !header || !FlyingKindRead(stream, header, block, sizeof block)) return nullptr;
  FlyerPart flyer;
  std::memcpy(&flyer, block + kUnitBlockSize, sizeof flyer);
  int32_t remap;
  // The colour's offset counts from the start of the file record, so the header, which is not in
  // block, is subtracted. BalloonCreate needs it before the rest is restored.
  std::memcpy(&remap, block + (1500 - kItemFileHeaderSize), 4);
  Item* item = BalloonCreate(flyer.subtype, "", header->X, header->Y, header->Altitude, remap, header->Army,
                             header->Flags, 1, header->Uid, header->Facing);
  Balloon* b = AsBalloon(item);
  if (!b) return nullptr;
  // BalloonCreate has stamped a footprint; it is removed before the saved record replaces the
  // item's state.
  RemoveItemFootprint(item);
  FlyingKindRestore(&b->unit, header, block, sizeof block);
  return item;
}

// Twelve bytes in fixed order: the two step times at 0 and 4, then the two 2-byte rows at 8 and
// 10. BalloonLoadGlobals must read the same layout.
int BalloonSaveGlobals(SaveStream* stream) {
  uint8_t bytes[12];
  std::memcpy(bytes, &PathMovers[kPathMoverBlue].nextStepTime, 4);
  std::memcpy(bytes + 4, &PathMovers[kPathMoverRed].nextStepTime, 4);
  std::memcpy(bytes + 8, &PathMovers[kPathMoverBlue].row, 2);
  std::memcpy(bytes + 10, &PathMovers[kPathMoverRed].row, 2);
  return WriteBytes(stream, bytes, sizeof bytes);
}

int BalloonLoadGlobals(SaveStream* stream) {
  uint8_t bytes[12];
  // The movers are written only after all twelve bytes have arrived, so a failed read leaves them
  // unchanged.
  if (!ReadBytes(stream, bytes, sizeof bytes)) return 0;
  // A row the table does not have restarts the path when the mover steps.
  std::memcpy(&PathMovers[kPathMoverBlue].nextStepTime, bytes, 4);
  std::memcpy(&PathMovers[kPathMoverRed].nextStepTime, bytes + 4, 4);
  std::memcpy(&PathMovers[kPathMoverBlue].row, bytes + 8, 2);
  std::memcpy(&PathMovers[kPathMoverRed].row, bytes + 10, 2);
  return 1;
}
