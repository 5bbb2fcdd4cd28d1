/*
 * Runs a puck that slides over the map, bounces off a four-sided ring of walls and can be kicked.
 * Its motion is a travel heading, kept apart from the item's facing, plus the item's speed; kicks
 * and bounces rewrite these and the next update moves the puck by them. UpdatePuck fills the
 * flyer's control block and hands it to MovePuck, which slows, bounces, moves and, far enough
 * right, hides the puck. While hiddenPos is non-zero the item stands still with speed 0 and the
 * hidden position, speed and remainders carry the motion on until the puck comes back.
 */
#include "units/puck.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "missions/pad.h"
#include "net/comm.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "units/creature.h"
#include "units/flyerkind.h"
#include "units/orders.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/itemparts.h"
#include "world/map.h"
#include "world/occupancy.h"
#include "world/position.h"

namespace {
KindAnims gAnims{};
constexpr int kCommand = 412;
struct Corner {
  int x, y;
};
constexpr Corner kCorners[5] = {{0, 0}, {2824, 1135}, {3780, 1900}, {3300, 730}, {4280, 1500}};
// The order of p and q matters: PuckBounce treats a non-negative PosCross as beyond the wall, so
// swapping them would turn the wall inside out.
struct Line {
  int p, q;
  int mouthLeft, mouthRight;  // goal mouth x range (exclusive); 0, 0 none
};
// Joined end to end these run 2-1-3-4-2, a closed ring; the last two carry the goal mouths.
constexpr Line kLines[4] = {{2, 1, 0, 0}, {3, 4, 0, 0}, {1, 3, 2960, 3130}, {4, 2, 3950, 4130}};
uint32_t Pos(const Item* item) { return PackPoint(item->X, item->Y); }
uint32_t CornerPoint(int i) { return PackPoint(kCorners[i].x, kCorners[i].y); }
// A new command waits until the running sequence has finished, so an animation is not cut short.
// No body, no sequence or command -2 leaves nothing to wait for.
bool MayChangeImage(Item* puck) {
  DisplayElement* body = ItemElementCount(puck) ? ItemElement(puck) : nullptr;
  return !body || !body->sequence || body->command == -2 || AnimIsFinished(body);
}
}  // namespace

int LoadPuckAnim(int type) { return type == 0 ? KindAnimsLoad(&gAnims, "puck.ani", "puck_sha.ani") : 0; }
void FreePuckAnims() { KindAnimsFree(&gAnims); }

// Army must be 0 to 4, and only a forced call may create a puck for an army that is not local. The
// unnamed parameter is ignored: the starting altitude comes from the ground under the puck.
Item* MakePuck(int type, const char* name, int x, int y, int, int colour, int army, uint32_t flags, int force,
               uint32_t uid, int facing) {
  if (army < 0 || army > 4) return nullptr;
  if (!force && !ArmyIsLocal(army)) return nullptr;
  // A load that returns 0 is still accepted for type 0 when the body animation is already in
  // memory.
  if (!LoadPuckAnim(type) && (type != 0 || !AnimIsLoaded(&gAnims.body))) {
    DebugPrint("Pucktype %d not loaded\n", type);
    return nullptr;
  }
  Unit* unit = FlyingKindAlloc(sizeof(Puck), army);
  if (!unit) return nullptr;
  Puck* p = reinterpret_cast<Puck*>(unit);
  Item* item = &unit->item;
  p->puckType = type;
  item->Facing = unit->SpawnFacing = static_cast<uint8_t>(facing);
  item->Height = 15;
  item->HitBox[0] = item->HitBox[1] = -5;
  item->HitBox[2] = item->HitBox[3] = 5;
  GridItemChanged(item);
  item->SpeedSet = 1;
  item->Flags |= flags | 0x4000011;
  p->flyer.topSpeed = kPuckMaxSpeed;
  p->flyer.climbRate = 20.0f;
  p->flyer.clearance = 16;
  item->Health = item->FullHealth = 20;
  unit->AiControlled = 1;
  // A colour out of range leaves the remap the allocation gave.
  if (colour >= 0 && colour < kRemapCount) unit->Remap = unit->BaseRemap = colour;
  if (!ItemInit(item, name, kItemTypePuck, PackPoint(x, y), Rect{-80, -80, 80, 80}, 0, uid)) {
    CreatureFree(item, 0);
    return nullptr;
  }
  if (IsFriendlyToLocalSide(item)) item->Flags |= kItemStratMap;
  unit->HomePoint = Pos(item);
  if (army != 4 && ArmyForces[army]) UidListAppend(ArmyForces[army], item->Uid);
  FlyingKindParts(item, &gAnims, 0x8020, kCommand);
  if ((flags & kItemInvisible) || !IsFriendlyToLocalSide(item)) ItemConceal(item, 0);
  ItemSetAltitude(item, GroundHeightAtTile(item->Tile) + 10);
  p->flyer.thrust = 1;
  UpdatePadsForObject(item, 1, 0);
  return item;
}

// Adds the kick to the current motion as vectors, pushing half a turn away from the given
// direction. At speed 100, a kick of 5 along the line of travel gives 100 + 50 = 150; straight
// against it, 50. Pucks of armies that are not local and hidden pucks ignore kicks.
void KickPuck(Item* puck, int amount, int direction) {
  Puck* p = AsPuck(puck);
  if (!p || !ArmyIsLocal(puck->Army) || p->hiddenPos) return;
  const uint8_t heading = p->flyer.travelHeading;
  const float mx = DirectionDX(heading) * static_cast<float>(puck->Speed);
  const float my = DirectionDYScaled(heading) * static_cast<float>(puck->Speed);
  const float kx = DirectionDX(direction - 128) * static_cast<float>(amount * 10);
  const float ky = DirectionDYScaled(direction - 128) * static_cast<float>(amount * 10);
  const float tx = mx + kx, ty = my + ky;
  if (tx == 0.0f && ty == 0.0f) {
    puck->Speed = 0;
    return;
  }
  const uint8_t newHeading = DirectionOfDelta(static_cast<int>(std::lround(tx)), static_cast<int>(std::lround(ty)));
  const float hx = DirectionDX(newHeading), hy = DirectionDYScaled(newHeading);
  float speed;
  // The speed is the sum's x part divided by the new heading's x part; a nearly vertical heading
  // has no usable x, so y serves instead.
  if (std::fabs(hx) > 1e-6f) speed = tx / hx;
  else speed = std::fabs(hy) > 1e-6f ? ty / hy : 0.0f;
  p->flyer.travelHeading = newHeading;
  puck->Speed = std::clamp(static_cast<int>(speed), -kPuckMaxSpeed, kPuckMaxSpeed);
}

// Returns the last sound played, or 0 if no line was met. The position is passed in because a
// hidden puck's own coordinates stand still.
int PuckBounce(Puck* p, uint32_t position) {
  Item* puck = &p->unit.item;
  int played = 0;
  for (const Line& line : kLines) {
    // Worked out again for each line, since a bounce on an earlier line changes the heading.
    const uint32_t ahead =
        PackPoint(PointX(position) + static_cast<int>(48 * DirectionDX(p->flyer.travelHeading)),
                  PointY(position) + static_cast<int>(48 * DirectionDYScaled(p->flyer.travelHeading)));
    const uint32_t a = CornerPoint(line.p), b = CornerPoint(line.q);
    // Both the point and the look-ahead must be beyond the line, so a puck already heading back in
    // is not turned round again.
    if (PosCross(a, b, position) < 0 || PosCross(a, b, ahead) < 0) continue;
    const int x = PointX(position);
    if (line.mouthRight && x > line.mouthLeft && x < line.mouthRight) {
      PlaySfx(154, 0, 0, puck->X, puck->Y);
      played = 154;
      continue;
    }
    const int l = DirectionBetween(a, b);
    // Mirrors the heading about the wall, wrapping at 256: wall 64 and heading 200 give 128 - 200
    // = -72, stored as 184.
    p->flyer.travelHeading = static_cast<uint8_t>(2 * l - p->flyer.travelHeading);
    PlaySfx(153, 0, 0, 0, 0);
    played = 153;
  }
  return played;
}

void UpdatePuck(Item* puck) {
  Puck* p = AsPuck(puck);
  if (!p) return;
  FlightControl& ctl = p->flyer.control;
  ctl.targetAltitude = static_cast<int16_t>(puck->Altitude + 500);
  ctl.desiredFacing = puck->Facing;
  ctl.bankMode = p->flyer.thrust;
  ctl.desiredHeading = p->flyer.travelHeading;
  // Without an order target, no old move goal may linger.
  if (!p->unit.OrderTargetUid) p->unit.MoveGoal = 0;
  MovePuck(puck, &ctl);
}

void MovePuck(Item* puck, FlightControl* steering) {
  Puck* p = AsPuck(puck);
  if (!p) return;
  const float s = GameInfo.FrameSeconds;
  if (p->hiddenPos) {
    puck->Speed = 0;
  } else {
    // Slow down before the map's right edge; at most until stopped, so a
    // puck standing at the edge cannot hold the frame.
    const int edge = MapPixelWidth() - 4;
    // Each pass takes off 10, so a frame sheds at most 640; a speed of 15 goes to 5, then to 0.
    for (int guard = 0; guard < 64 && puck->Speed != 0; ++guard) {
      const int nextX = puck->X + static_cast<int>(DirectionDX(p->flyer.travelHeading) * puck->Speed * s);
      if (nextX < edge) break;
      puck->Speed -= 10;
      if (puck->Speed < 0) {
        puck->Speed = 0;
        break;
      }
    }
  }
  PuckBounce(p, p->hiddenPos ? p->hiddenPos : Pos(puck));
  const int goal = GroundHeightAtTile(puck->Tile) + 16;
  const int diff = goal - puck->Altitude;
  // A gap wider than one frame's climb at 20 a second gets the full rate; a smaller one becomes
  // the vertical speed itself, which eases the puck in. At 0.1 s the limit is 2, so a gap of 16
  // climbs at 20 and a gap of 1 at 1.
  const int limit = std::max(1, static_cast<int>(s * 20));
  puck->VerticalSpeed = std::abs(diff) > limit ? (diff > 0 ? 20.0f : -20.0f) : static_cast<float>(diff);
  steering->desiredSpeed = puck->Speed;
  // Set again because the bounce above may have turned the puck since the caller filled this in.
  steering->desiredHeading = p->flyer.travelHeading;
  if (steering->bankMode != p->flyer.thrust && MayChangeImage(puck)) {
    p->flyer.thrust = steering->bankMode;
    FlyingKindSetCommand(puck, kCommand);
  }
  if (!p->hiddenPos) {
    ItemMoveStep(puck, puck->Altitude, 0, 0, p->flyer.travelHeading);
    ItemSyncElements(puck);
    // The speed must be copied now, as the next update zeroes the item's own.
    if (puck->X >= kPuckHiddenX) {
      p->hiddenPos = Pos(puck);
      p->hiddenSpeed = puck->Speed;
      p->hiddenXRemainder = puck->XRemainder;
      p->hiddenYRemainder = puck->YRemainder;
      HideItemParts(&puck->Parts);
    }
    return;
  }
  // Whole units move the position and the fraction is carried over, so slow motion is not lost:
  // 0.6 left plus 0.7 gives one step and 0.3 left.
  const float fx = p->hiddenXRemainder + DirectionDX(p->flyer.travelHeading) * p->hiddenSpeed * s;
  const float fy = p->hiddenYRemainder + DirectionDYScaled(p->flyer.travelHeading) * p->hiddenSpeed * s;
  const int x = PointX(p->hiddenPos) + static_cast<int>(fx);
  const int y = PointY(p->hiddenPos) + static_cast<int>(fy);
  p->hiddenXRemainder = fx - std::trunc(fx);
  p->hiddenYRemainder = fy - std::trunc(fy);
  p->hiddenPos = PackPoint(x, y);
  // Back left of the limit, the motion returns to the item before hiddenPos is cleared, which
  // hands control back to the normal path.
  if (x < kPuckHiddenX && p->hiddenPos != 0) {
    puck->Speed = p->hiddenSpeed;
    puck->XRemainder = p->hiddenXRemainder;
    puck->YRemainder = p->hiddenYRemainder;
    ItemSetPositionEx(puck, p->hiddenPos, 1);
    for (int i = 0; i < ItemElementCount(puck) && i < 2; ++i) DisplayElementShow(ItemElementAt(puck, i));
    p->hiddenPos = 0;
    p->hiddenSpeed = 0;
    p->hiddenXRemainder = p->hiddenYRemainder = 0;
  }
}

// Puts the puck on the surface at a point and shows it. A full placement also resets its aim, goal
// and concealment; either kind restores full health to a puck that had none.
void PlacePuck(Item* puck, int x, int y, int full) {
  Puck* p = AsPuck(puck);
  if (!p) return;
  const uint32_t point = PackPoint(x, y);
  puck->Flags &= ~kItemUndeployed;
  GridItemChanged(puck);
  ItemSetPositionEx(puck, point, 1);
  ItemSetAltitude(puck, SurfaceHeightAt(point));
  for (int i = 0; i < ItemElementCount(puck) && i < 2; ++i) DisplayElementShow(ItemElementAt(puck, i));
  p->unit.Destination = 0;
  if (full) {
    p->unit.RestFacing = p->unit.AimFacing = puck->Facing;
    ItemPositionChanged(puck, puck->Altitude, 1);
    if (!IsFriendlyToLocalSide(puck)) ItemConceal(puck, 0);
    if (puck->Army != LocalArmy) p->unit.AiMode = kAiAttack;
    p->unit.MoveGoal = 0;
  }
  if (puck->Health == 0) puck->Health = puck->FullHealth;
  if (MayChangeImage(puck)) {
    p->flyer.thrust = 1;
    FlyingKindSetCommand(puck, kCommand);
  }
}

int SavePuck(SaveStream* stream, Item* puck) {
  Puck* p = AsPuck(puck);
  return p && stream ? FlyingKindSave(stream, &p->unit, kPuckSavedBlock) : 0;
}

Item* LoadPuck(SaveStream* stream, const Item* header) {
  uint8_t block[kPuckSavedBlock];
  if (!stream || !header || !FlyingKindRead(stream, header, block, sizeof block)) return nullptr;
  int32_t type, remap;
  // The offsets count from the start of the saved item, header included, while the block begins
  // after the header, hence the subtraction.
  std::memcpy(&type, block + (1680 - kItemFileHeaderSize), 4);
  std::memcpy(&remap, block + (1500 - kItemFileHeaderSize), 4);
  // Forced, so that pucks of armies that are not local load too, and given the saved uid.
  Item* item = MakePuck(type, "", header->X, header->Y, header->Altitude, remap, header->Army, header->Flags, 1,
                        header->Uid, header->Facing);
  Puck* p = AsPuck(item);
  if (!p) return nullptr;
  RemoveItemFootprint(item);
  FlyingKindRestore(&p->unit, header, block, sizeof block);
  return item;
}

// Works on any unit, not just pucks; an item that is no unit is left alone.
void UnitClearDestination(Item* unit) {
  if (Unit* u = AsUnit(unit)) {
    u->Destination = 0;
    UnitSetTarget(unit, nullptr);
  }
}
