/*
 * Moves an item over the height map and keeps its tile, altitude, world grid entry and pictures in
 * step with its position. A move step turns speed and force into whole pixels, asks the ground
 * step for a correction in y where the ground height changes under a flyer, then runs the vertical
 * step and relinks the item in the world grid. Pictures are placed separately: the main image
 * first, since the other parts read its lift, and then shadows and attached parts. Heights come
 * from map tiles, from bridges found in the world grid and from objects found through the display
 * grid. A flyer's unfinished correction lives in its flyer part and in StepOffset, which freezes
 * the picture's lift until the correction is made or dropped.
 */
#include "world/position.h"

#include <cmath>

#include "missions/pad.h"
#include "net/comm.h"
#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "units/copter.h"
#include "units/actions.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/flight.h"
#include "world/force.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemmsg.h"
#include "world/map.h"
#include "world/occupancy.h"
#include "world/object.h"
#include "world/mapview.h"

// While this is 1, ItemConceal without force only touches the strategic map mark and leaves the
// images visible.
int ConcealmentOff = 1;
int LastIsoCorrection = 0;

namespace {

constexpr int kCopterLanding = 1;
constexpr int kCopterLanded = 2;
constexpr int kCopterCrashing = 4;
constexpr int kCopterInFlight = 0;
constexpr uint32_t kRotorSoundIntervalMs = 400;
constexpr float kVerticalRunSpeed = 350.0f;

// The item whose altitude the platform filter compares with.
Item* gPlatformReference = nullptr;
// One time stamp for all copters: several landed at once share a single sound interval.
uint32_t gLastRotorSound = 0;
bool gRotorSoundPlayed = false;

uint32_t PositionOf(const Item* item) { return PackPoint(item->X, item->Y); }
int GroundAt(uint32_t point) { return GroundHeightAtTile(PosToTileIndex(point)); }

// These two types get their altitude through SetObjectElevation and their depth through
// UpdateObjectDepth.
bool IsObjectOrWeapon(const Item* item) {
  return item->Type == kItemTypeObject || item->Type == kItemTypeWeapon;
}

int IsBridge(Item* item) {
  return item->Type == kItemTypeObject && WorldObjectCategory(item) == kCategoryBridge;
}

// The first bridge that the world grid finds at the point, or null. Asked
// for every target candidate: only bridges get the costly point test.
Item* BridgeAt(uint32_t point) { return GridLeadObjectAtPoint(point, &MapWorldGrid, IsBridge); }

// Either value being non-zero means a correction is still owed; items that are not airborne never
// have one.
bool HasPendingIso(Item* item) {
  const FlyerPart* f = UnitIsAirborne(item) ? UnitFlyerPart(item) : nullptr;
  return f && (f->pendingIsoY != 0 || f->pendingIsoHeight != 0);
}

// StepOffset must go with the pending pair, because MainOffset uses it as the lift only while a
// correction is pending.
void ClearPendingIso(Item* item) {
  if (FlyerPart* f = UnitFlyerPart(item)) {
    f->pendingIsoY = 0;
    f->pendingIsoHeight = 0;
  }
  item->StepOffset = 0;
}

// Speeds and remainders read from a saved game can be anything; a step
// never leaves the 16-bit map co-ordinates by more than this.
int Truncate(float v) {
  // The negated test also catches NaN, for which every comparison is false, and keeps values too
  // large for an int away from the cast. NaN gives 0, an infinity gives plus or minus 1000000, and
  // -2.7 gives -2.
  if (!(std::fabs(v) < 1.0e6f)) return std::isnan(v) ? 0 : (v > 0 ? 1000000 : -1000000);
  return static_cast<int>(std::trunc(v));
}

bool IsFlyingCreature(const Item* item) {
  return item->Type == kItemTypeCreature && UnitIsAirborne(item);
}

// A flea counts as airborne only during its hop, and comes down from it onto
// the ground itself: held one above the ground, as fliers are, it would
// never land and would skid on at its hop speed.
bool IsHoppingFlea(const Item* item) { return item->Type == kItemTypeCreature && UnitSubtype(item) == 6; }

// The vertical offset of the main image.
int MainOffset(Item* item) {
  // A load hangs from the copter's picture, so its lift follows the copter's lift and their
  // difference in altitude. A copter with lift 40 at altitude 100 and a load at 80 give 40 - 100 +
  // 80 = 20. The copter's lift is read as it stands, so place the copter before its load.
  if (item->State & kStateCarried) {
    if (Item* copter = PlayerCopterCarrying(item)) {
      const DisplayElement* copterMain = ItemElement(copter);
      return (copterMain ? copterMain->lift : 0) - copter->Altitude + item->Altitude;
    }
  }
  // The ground under the position has already changed, but the picture must not jump, so the lift
  // stored when the wait began is used.
  if (HasPendingIso(item)) return item->StepOffset;
  const int ground = GroundHeightAtTile(item->Tile);
  // An item standing exactly on a bridge top is drawn without lift. Otherwise the lift is the
  // height over the tile: altitude 48 over ground 16 gives 32.
  if (item->Altitude != ground) {
    const Item* bridge = BridgeAt(PositionOf(item));
    if (bridge && bridge->Altitude + bridge->Height == item->Altitude) return 0;
  }
  return item->Altitude - ground;
}

// Needs a main image, so callers check ItemElementCount first.
void PlaceMain(Item* item, bool show) {
  DisplayElement* main = ItemElement(item);
  const int16_t old = main->lift;
  main->position = PositionOf(item);
  main->subDepth = item->Altitude;
  int force = 0;
  // A lift of -1 marks an image not placed yet. It starts at 0 with a forced display update; the
  // real offset follows with the next placement.
  if (old == -1) {
    main->lift = 0;
    main->previousLift = -1;
    force = 1;
  } else {
    main->lift = static_cast<int16_t>(MainOffset(item));
    force = main->lift != old;
  }
  if (show) DisplayElementShow(main);
  DispUpdateElement(main, force, &MapDisplayGrid);
}

// On a vehicle the kPartShadow slot holds the image that turns with AimFacing, so it is placed
// like the body and not as a shadow.
bool IsShadowPart(const Item* item, int i) {
  return i == kPartShadow2 || (i == kPartShadow && item->Type != kItemTypeVehicle);
}

// The offset comes from the first source that fits: the copter's own attach points, none for the
// third part, the graphic set, then the attach points of the main sprite. With no source the part
// sits at the item's position.
void PlacePartPosition(Item* item, DisplayElement* part, int i) {
  if (item->Type == kItemTypeCopter) {
    CopterAttachPoint(item, part, i);
    return;
  }
  int dx = 0, dy = 0;
  const GraphicSet* set = item->Parts.graphicSet;
  const Sprite* sprite = ItemElement(item)->image;
  if (i == kPartThird) {
    // the third part sits at the position itself
  } else if (set && i < set->partCount) {
    // Parts made from a graphic set keep the set's offsets.
    dx = set->parts[i].dx;
    dy = set->parts[i].dy;
  } else if (sprite && i < sprite->attachCount && i < 16) {
    dx = sprite->attachPoints[i][0];
    dy = sprite->attachPoints[i][1];
  }
  part->position = PackPoint(item->X + dx, item->Y + dy);
}

// A flyer's shadow: on its platform, or on the ground (a copter's shadow is
// lowered by nothing: it lies straight under it); hidden while an iso
// correction is pending.
void PlaceAirborneShadow(Item* item, DisplayElement* shadow, int mainLift) {
  // A platform height of 0 means there is no platform under the flyer.
  const int platform = UnitPlatformHeight(item);
  if (platform != 0) {
    shadow->subDepth = static_cast<int16_t>(platform + 16);
    // Puts the shadow as far below the main image as the flyer is above the platform. With main
    // lift 60, altitude 100 and platform 70 the shadow's lift is 30, which is 30 pixels lower.
    shadow->lift = static_cast<int16_t>(mainLift - item->Altitude + platform);
  } else {
    shadow->subDepth = static_cast<int16_t>(GroundHeightAtTile(item->Tile));
    shadow->lift = 0;
  }
  shadow->depth = ElevToDepth(shadow->subDepth) + 5;
  if (HasPendingIso(item)) DisplayElementHide(shadow);
  // A falling wreck has hidden its rotor's shadow for good.
  else if (DisplayElementIsShown(ItemElement(item)) && !(item->Type == kItemTypeCopter && item->Health <= 0))
    DisplayElementShow(shadow);
}

// The parts after the main image. Synced parts of items on the ground lie
// as shadows on their tile; placed parts take the main image's offset.
void PlaceOtherParts(Item* item, bool sync, bool show) {
  // Image 0 is the main one, so the loop starts at 1. Its lift is read here, which is why
  // PlaceMain has to run before this.
  const int count = ItemElementCount(item);
  const int mainLift = ItemElement(item)->lift;
  const bool airborne = UnitIsAirborne(item) != 0;
  for (int i = 1; i < count; ++i) {
    DisplayElement* part = ItemElementAt(item, i);
    const bool shadow = IsShadowPart(item, i);
    // A synced item that is off the map has no ground to cast a shadow on; the loop ends at its
    // first shadow and leaves the later parts as they are.
    if (sync && shadow && (item->Flags & kItemUndeployed)) break;
    PlacePartPosition(item, part, i);
    if (show) DisplayElementShow(part);
    if (shadow && airborne) {
      PlaceAirborneShadow(item, part, mainLift);
    } else if (shadow && sync) {
      part->subDepth = static_cast<int16_t>(GroundHeightAtTile(item->Tile));
      part->lift = 0;
      part->depth = ElevToDepth(part->subDepth) + 5;
    } else {
      part->lift = static_cast<int16_t>(mainLift);
      part->subDepth = item->Altitude;
    }
    DispUpdateElement(part, 0, &MapDisplayGrid);
  }
}

void SetMainDepth(Item* item, int depth) {
  if (DisplayElement* main = ItemElement(item)) main->depth = depth;
}

void SetMainAndSecondDepth(Item* item, int depth) {
  SetMainDepth(item, depth);
  if (DisplayElement* second = ItemElement2(item)) second->depth = depth;
}

// Clears the grid bar on each image and updates its entry, but does not call DisplayElementShow:
// an image hidden for another reason stays hidden.
void RevealParts(Item* item) {
  item->Flags &= ~kItemInvisible;
  for (int i = 0; i < ItemElementCount(item); ++i) {
    DisplayElement* part = ItemElementAt(item, i);
    part->flags &= ~kDispNoGrid;
    DispUpdateElement(part, 0, &MapDisplayGrid);
  }
}

bool CopterOnTheGround(const Item* copter) {
  const int state = CopterFlightState(copter);
  return state == kCopterLanding || state == kCopterLanded;
}

}  // namespace

// ---------------------------------------------------------------------------
// Heights

int GroundHeightAtTile(uint16_t tile) { return MapTileGroundHeight(tile); }

// An altitude of 0 is read as resting on the ground. At altitude 0 on ground 32, an item of height
// 20 has its top at 52.
int ItemTopAltitude(const Item* item) {
  const int altitude = item->Altitude == 0 ? GroundHeightAtTile(item->Tile) : item->Altitude;
  return altitude + item->Height;
}

int SurfaceHeightAt(uint32_t position) {
  // A bridge at the point decides the height by its top; the ground counts only where there is
  // none.
  if (const Item* bridge = BridgeAt(position)) return bridge->Altitude + bridge->Height;
  return GroundAt(position);
}

// Finds what an item would stand on: the ground, or an object top within 16 of the item's
// altitude. The first object in query order that fits is taken, not the closest in height.
int StandHeightAt(const Item* item, uint32_t position) {
  const int ground = GroundAt(position);
  // An item at or below the ground there cannot be on top of an object, so the display query is
  // skipped.
  if (item->Altitude <= ground) return ground;
  uint32_t probe = position;
  // Objects are searched by their pictures, so the point is raised to where a lifted item appears.
  // Altitude 48 over ground 16 moves the probe up 32 pixels, and an object with its top at 56 then
  // fits, being 8 away.
  if (item->Altitude > GroundHeightAtTile(item->Tile))
    probe = PackPoint(PointX(position), PointY(position) - (item->Altitude - ground));
  // Only objects count: the query leaves out the rest before testing their
  // images.
  auto isObject = [](Item* it) { return it->Type == kItemTypeObject ? 1 : 0; };
  for (Item* it = DisplayQueryPointObjects(probe, &MapDisplayGrid, isObject); it; it = it->QueryNext) {
    if (it == item) continue;
    const int top = it->Altitude + it->Height;
    if (std::abs(top - item->Altitude) <= 16) return top;
  }
  return ground;
}

int PlatformTopUnder(Item* item) {
  // Without a reference item nothing passes, so this filter works only inside the query of
  // HighestSurfaceUnder.
  return (item->Flags & (kItemHorizontal | kItemTargetTop)) && gPlatformReference &&
         gPlatformReference->Altitude <= item->Altitude + item->Height;
}

int HighestSurfaceUnder(Item* item) {
  const DisplayElement* main = ItemElement(item);
  // The probe is the point where the item is seen: its position raised by the lift of its main
  // image.
  const uint32_t probe = PackPoint(item->X, item->Y - (main ? main->lift : 0));
  gPlatformReference = item;
  Item* found = DisplayQueryPoint(probe, &MapDisplayGrid, PlatformTopUnder);
  // The reference is needed only while the query runs; clearing it leaves no pointer to an item
  // that may be deleted later.
  gPlatformReference = nullptr;
  if (!found) return GroundHeightAtTile(item->Tile);
  int highest = found->Altitude + found->Height;
  for (Item* it = found->QueryNext; it; it = it->QueryNext)
    if (it->Altitude + it->Height > highest) highest = it->Altitude + it->Height;
  return highest;
}

Item* PlatformAt(uint32_t position, int altitude, const Item* skipped) {
  Item* choice = nullptr;
  for (Item* it = DisplayQueryPointObjects(position, &MapDisplayGrid, OffGroundFilter); it; it = it->QueryNext) {
    if (it == skipped) continue;
    if (it->Altitude > altitude) {
      if (!choice || it->Altitude <= choice->Altitude) choice = it;
    } else if (!choice || it->Altitude >= choice->Altitude) {
      choice = it;
    }
  }
  return choice;
}

// Compares the altitude with the bridge top or the ground below the item and returns one of the
// surface codes.
int ItemSurfaceState(const Item* item) {
  const int surface = SurfaceHeightAt(PositionOf(item));
  if (item->Altitude > surface) {
    if (item->Type == kItemTypeVehicle) {
      const int type = UnitSubtype(item);
      // Vehicles of types 14 to 16 report water even while they are above the surface.
      if (type >= 14 && type <= 16) return kSurfaceWater;
    }
    return kSurfaceAbove;
  }
  if (item->Altitude < surface) return kSurfaceBelow;
  // The second test keeps an item on a bridge over water from counting as in water: its altitude
  // is that of the bridge top, not of the tile's ground.
  if ((MapTileTrig(item->Tile) & kTrigWater) && item->Altitude == GroundHeightAtTile(item->Tile))
    return kSurfaceWater;
  return kSurfaceGround;
}

// Tells whether a flyer may be at a position with its present altitude. The tile must be the one
// that belongs to the position, as the callers in ItemGroundStep derive it.
int CanStandAt(Item* item, uint32_t position, uint16_t tile) {
  const DisplayElement* main = ItemElement(item);
  // The play area is checked against the place of the picture, so a high flyer is stopped when its
  // image would leave the area, not its ground point.
  const int y = PointY(position) - (main ? main->lift : 0);
  const Rect& area = MapPlayArea();
  if (y < area.top || y > area.bottom) return 0;
  if (tile == 0 || TileClosedToFlyers(tile)) return 0;
  if (UnitClimbLimitFlag(item) && MapTileFlightHeight(tile) > UnitClimbLimit(item)) return 0;
  const int ground = GroundHeightAtTile(tile);
  // Ground higher than the flyer blocks it; ground at exactly its altitude does not.
  if (ground > item->Altitude) return 0;
  if (item->Type == kItemTypeCopter && ground >= CopterMinGroundHeight(item)) return 0;
  return FlyerCanEnter(item, UnitFlyerPart(item), position) != 0;
}

uint32_t ItemCentre(const Item* item) {
  const DisplayElement* main = ItemElement(item);
  // Only an object with an image has a centre apart from its position. The sprite's middle is
  // measured from its hot spot: left 0, right 64 and hotX 10 give X + 22.
  if (item->Type != kItemTypeObject || !main || !main->image) return PositionOf(item);
  const Sprite* s = main->image;
  return PackPoint(item->X + (s->size.left + s->size.right) / 2 - s->hotX,
                   item->Y + (s->size.top + s->size.bottom) / 2 - s->hotY);
}

// ---------------------------------------------------------------------------
// Altitude and pictures

void ItemSetAltitude(Item* item, int altitude) {
  // Kept so that the grid is told only when the altitude really changes.
  const int16_t was = item->Altitude;
  if (altitude == kGroundAltitude) altitude = GroundHeightAtTile(item->Tile);
  if (IsObjectOrWeapon(item)) SetObjectElevation(item, altitude);
  else item->Altitude = static_cast<int16_t>(altitude);

  // OffGround is worked out again on each call. An airborne unit is measured against its platform
  // if it has one, else against the tile's ground, and exactly at that height is not above it.
  // Units that are not airborne get 0.
  if (UnitIsAirborne(item)) {
    const int platform = UnitPlatformHeight(item);
    const int ground = GroundHeightAtTile(item->Tile);
    if (platform != 0 && platform < item->Altitude) {
      item->OffGround = 1;
    } else if (platform == 0 && ground < item->Altitude) {
      item->OffGround = 1;
    } else if ((item->Type == kItemTypeCopter && CopterFlightState(item) == kCopterInFlight) ||
               (item->Type == kItemTypeCreature && item->Health > 0 && item->OffGround && !IsHoppingFlea(item))) {
      item->OffGround = 1;
      item->Altitude = static_cast<int16_t>(platform + 1);
    } else {
      item->OffGround = 0;
    }
  } else {
    item->OffGround = 0;
  }
  if (item->Altitude != was) GridItemChanged(item);
  // The depths set next are derived from the new altitude, so this part has to come after the
  // changes above.
  if (DisplayElement* main = ItemElement(item)) main->subDepth = item->Altitude;
  ItemSetElementHeights(item);
}

// Turns the altitude into drawing depth for the images that each type owns. It must run after each
// change of altitude, as ItemSetAltitude does.
void ItemSetElementHeights(Item* item) {
  const int depth = ElevToDepth(item->Altitude);
  switch (item->Type) {
    case kItemTypeObject:
    case kItemTypeWeapon:
      UpdateObjectDepth(item);
      break;
    case kItemTypeTrooper:
      SetMainDepth(item, depth);
      break;
    case kItemTypeVehicle:
    case kItemTypeCreature:
    case kItemTypePuck:
    case kItemTypeAirmine:
    case kItemTypeWinchable:
      SetMainAndSecondDepth(item, depth);
      break;
    case kItemTypeCopter:
      for (int i = 0; i < ItemElementCount(item); ++i) ItemElementAt(item, i)->depth = depth;
      CopterSetExtraDepths(item, depth);
      break;
    case kItemTypeProjectile:
      SetMainDepth(item, depth - 6);
      break;
    case kItemTypeBalloon: {
      // A balloon near the ground is drawn as if higher, above what it floats over.
      const bool low = item->Altitude <= GroundHeightAtTile(item->Tile) + 32;
      // Over ground 16 a balloon at altitude 40 is within the limit of 48 and is sorted as if at
      // 104; from 49 on its real altitude is used.
      SetMainAndSecondDepth(item, ElevToDepth(item->Altitude + (low ? 64 : 0)));
      break;
    }
    default:
      SetMainDepth(item, depth);
      break;
  }
}

// Turns and animates every image by one step. The speed is a percentage, 100 unless a trooper sets
// its own.
void ItemSetElementFacings(Item* item) {
  const int count = ItemElementCount(item);
  if (count == 0) return;
  const int speed = item->Type == kItemTypeTrooper ? TrooperAnimSpeed(item) : 100;
  for (int i = 0; i < count; ++i) {
    DisplayElement* part = ItemElementAt(item, i);
    if (item->Type == kItemTypeVehicle && i == kPartShadow) {
      part->facing = AsUnit(item)->AimFacing;
    } else if (item->Type == kItemTypeCopter && i == kPartThird) {
      const int state = CopterFlightState(item);
      // The third part of a crashing copter is neither turned nor animated: this skips AnimStep as
      // well.
      if (state == kCopterCrashing) continue;
      if (state == kCopterLanded) {
        const uint32_t now = GameInfo.GameClockMs;
        const int type = UnitSubtype(item);
        // Types 0 to 3 have sounds of their own, so type 2 plays 86. The first sound does not wait
        // for the interval, and the unsigned subtraction stays right when the clock wraps.
        if (type >= 0 && type <= 3 &&
            (!gRotorSoundPlayed || now - gLastRotorSound >= kRotorSoundIntervalMs)) {
          PlaySfx(84 + type, 0, 0, item->X, item->Y);
          gLastRotorSound = now;
          gRotorSoundPlayed = true;
        }
      }
      part->facing = item->Facing;
    } else {
      part->facing = item->Facing;
    }
    AnimStep(part, speed);
  }
  // The ground covered keeps up with the pictures, which play at the
  // trooper's own pace (and half again on adrenaline).
  if (item->SpeedSet == 0) item->Speed = AnimMoveSpeed(ItemElement(item)) * speed / 100;
}

// Redraws an item where it is, without moving it or showing hidden images; ground shadows are put
// back on their tile.
void ItemSyncElements(Item* item) {
  if (ItemElementCount(item) == 0) return;
  PlaceMain(item, false);
  PlaceOtherParts(item, true, false);
}

// Where an item is and what it covers do not depend on its pictures: one
// whose picture is missing from the data still moves and is found.
void ItemSetPositionEx(Item* item, uint32_t position, int relink) {
  // The footprint is lifted while X, Y and Tile still hold the old place, and stamped again at the
  // end when position and altitude are final. Changing this order would leave the old tiles
  // covered.
  RemoveItemFootprint(item);
  const bool moved = PointX(position) != item->X || PointY(position) != item->Y;
  item->X = PointX(position);
  item->Y = PointY(position);
  item->PrevTile = item->Tile;
  item->Tile = PosToTileIndex(position);
  UpdatePadsForObject(item, 0, 0);
  // A move relinks, which brings the grid's copies up to date.
  if (moved || item->Tile != item->PrevTile || relink) WorldGridRelink(item, &MapWorldGrid, 1);
  const int ground = GroundHeightAtTile(item->Tile);
  // A placed item is never below the ground: at altitude 10 on a tile of height 32 it is raised to
  // 32.
  const int altitude = item->Altitude > ground ? item->Altitude : ground;
  if (altitude != item->PrevAltitude || relink) ItemSetAltitude(item, altitude);
  // The pictures come after the altitude, because their lift is computed from it.
  if (ItemElementCount(item) != 0) {
    PlaceMain(item, relink != 0);
    PlaceOtherParts(item, false, relink != 0);
  }
  StampItemFootprint(item);
}

void ItemSetPosition(Item* item, uint32_t position) { ItemSetPositionEx(item, position, 0); }

// For callers that have already written X and Y. It brings tile, pads, world grid and altitude up
// to date, but does not move the images or the footprint. The previous position is only compared
// here, not updated.
void ItemPositionChanged(Item* item, int altitude, int force) {
  item->PrevTile = item->Tile;
  item->Tile = PosToTileIndex(PositionOf(item));
  UpdatePadsForObject(item, 0, 0);
  if (item->X != item->PrevX || item->Y != item->PrevY || item->Tile != item->PrevTile || force)
    WorldGridRelink(item, &MapWorldGrid, 1);
  if (altitude != item->PrevAltitude || force) ItemSetAltitude(item, altitude);
}

void ItemRemoveFromDisplay(Item* item) {
  // An item already off the map is left alone, so a second call has no effect.
  if (item->Flags & kItemUndeployed) return;
  for (int i = 0; i < ItemElementCount(item); ++i) {
    DisplayElement* part = ItemElementAt(item, i);
    DisplayElementHide(part);
    DispUpdateElement(part, 0, &MapDisplayGrid);
  }
  // Footprint, grid link and pads are released before Tile is set to 0 below, while the item still
  // holds its place.
  RemoveItemFootprint(item);
  WorldGridUnlink(item, &MapWorldGrid);
  UpdatePadsForObject(item, 0, 1);
  // Set before the children are visited, so a chain that leads back to this item returns at once
  // instead of recursing without end.
  item->Flags |= kItemUndeployed;
  if (item->Type == kItemTypeObject) {
    // A chain read from a file may loop; it cannot be longer than the index.
    int32_t left = WorldItemIndex.count;
    for (uint32_t uid = WorldObjectFirstChild(item); uid != 0 && left-- > 0;) {
      Item* child = ItemFromUid(uid);
      if (!child || !IsObjectOrWeapon(child)) break;
      // Must be read before the call, which sets the flag. Only a child that was on the map, in a
      // network game and of a local army, is announced to the others.
      const bool wasOn = !(child->Flags & kItemUndeployed);
      ItemRemoveFromDisplay(child);
      if (wasOn && GameInfo.NetworkMode != 0 && ArmyIsLocalNet(child->Army))
        itemUnDeployMessageSend(child);
      uid = WorldObjectNextSibling(child);
    }
  }
  item->Tile = 0;
  // No place on the map has these values, so ItemPositionChanged sees a move and relinks when the
  // item is put back.
  item->PrevX = kOffMapCoordinate;
  item->PrevY = kOffMapCoordinate;
  item->PrevTile = 0;
  item->Speed = 0;
  item->VerticalSpeed = 0;
  item->XRemainder = item->YRemainder = item->AltitudeRemainder = 0;
  item->OffGround = 0;
  ForceClearAccum(item);
  if (UnitIsAirborne(item)) ClearPendingIso(item);
}

// ---------------------------------------------------------------------------
// Movement

int ItemStepTarget(Item* item, int heading, int headingOffset, int speed, int, int extra,
                   uint32_t* out) {
  // Predicts where a move step would lead and changes nothing in the item: remainders are read but
  // not stored, and the force step is not used up. Returns 0 with the present position when no
  // time has passed.
  if (GameInfo.FrameStepMs == 0) {
    *out = PositionOf(item);
    return 0;
  }
  const DisplayElement* main = ItemElement(item);
  if ((item->Flags & kItemLockmove) && main && main->anim) heading = AnimSnapDirection(main, heading);
  // Directions run from 0 to 255 and wrap, so 250 + 10 becomes 4.
  const int direction = (heading + headingOffset + extra) & 255;
  int x = item->X, y = item->Y;
  if (speed != 0 || item->XRemainder != 0 || item->YRemainder != 0) {
    const float d = static_cast<float>(speed) * GameInfo.FrameSeconds;
    x += Truncate(DirectionDX(direction) * d + item->XRemainder);
    y += Truncate(DirectionDYScaled(direction) * d + item->YRemainder);
  }
  if (item->Force) {
    x += item->Force->stepX;
    y += item->Force->stepY;
  }
  *out = PackPoint(x, y);
  return 1;
}

// Carries out one frame of movement: horizontal step, correction for the ground, vertical step,
// then tile, pads, grid and altitude. Pictures are not placed here.
void ItemMoveStep(Item* item, int altitude, int, int gravity, int heading) {
  if (GameInfo.FrameStepMs == 0) return;
  const float seconds = GameInfo.FrameSeconds;
  const DisplayElement* main = ItemElement(item);
  // An item without a picture still moves. One with a picture needs an animation, a force or some
  // speed.
  const bool moves = !main || main->anim || item->Force || item->Speed != 0 || item->VerticalSpeed != 0;
  if (moves) {
    // A heading of -1 means the item's own facing.
    int h = heading == -1 ? item->Facing : heading;
    if ((item->Flags & kItemLockmove) && main && main->anim) h = AnimSnapDirection(main, h);
    if (main) h = (h + main->dirOffset) & 255;
    int x = item->X, y = item->Y;
    if (item->Speed != 0 || item->XRemainder != 0 || item->YRemainder != 0) {
      const float d = static_cast<float>(item->Speed) * seconds;
      // Fractions of a pixel are carried over so that slow items do not stand still. A step of 2.5
      // moves 2 and keeps 0.5; the next one reaches 3.0 and moves 3.
      item->XRemainder += DirectionDX(h) * d;
      const int dx = Truncate(item->XRemainder);
      x += dx;
      item->XRemainder -= static_cast<float>(dx);
      item->YRemainder += DirectionDYScaled(h) * d;
      const int dy = Truncate(item->YRemainder);
      y += dy;
      item->YRemainder -= static_cast<float>(dy);
    }
    if (item->Force) {
      x += item->Force->stepX;
      y += item->Force->stepY;
      // The horizontal push is used up once. Its vertical part is left for ItemVerticalStep, which
      // clears it.
      item->Force->stepX = item->Force->stepY = 0;
    }
    // Asked before X, Y and Tile change, because the ground step compares the old tile with the
    // new one.
    const int correction = ItemGroundStep(item, PackPoint(x, y), 1);
    if (correction != 0) {
      y += correction;
      if (IsPlayerCopter(item) && !UnitClimbLimitFlag(item)) LastIsoCorrection = correction;
    }
    // The relink below brings the grid's copies up to date: nothing
    // before it asks the world grid.
    item->X = static_cast<int16_t>(x);
    item->Y = static_cast<int16_t>(y);
    if (UnitIsAirborne(item) && item->Health > 0 &&
        (MapTileTrig(PosToTileIndex(PositionOf(item))) & kTrigVerticalRun)) {
      // The push goes into the remainder and so takes effect in the next step, in the direction
      // the flyer has just moved along y. A frame of 0.05 seconds adds 17.5 pixels.
      if (item->Y < item->PrevY) item->YRemainder -= kVerticalRunSpeed * seconds;
      else item->YRemainder += kVerticalRunSpeed * seconds;
    }
  }
  // Reads the ground at the new X and Y, so it has to follow their assignment.
  const int newAltitude = ItemVerticalStep(item, altitude, gravity);
  item->PrevTile = item->Tile;
  item->Tile = PosToTileIndex(PositionOf(item));
  UpdatePadsForObject(item, 0, 0);
  WorldGridRelink(item, &MapWorldGrid, item->Tile != item->PrevTile);
  if (newAltitude != item->PrevAltitude) ItemSetAltitude(item, newAltitude);
}

// Returns the new altitude without storing it, but does update the vertical speed, its remainder
// and the force.
int ItemVerticalStep(Item* item, int altitude, int gravity) {
  const float seconds = GameInfo.FrameSeconds;
  const uint32_t position = PositionOf(item);
  if (altitude == kGroundAltitude) {
    altitude = (item->Type == kItemTypeTrooper || item->Type == kItemTypeVehicle)
                   ? StandHeightAt(item, position)
                   : GroundAt(position);
  }
  // An item at rest must not keep a fraction from an earlier fall or climb.
  if (item->VerticalSpeed == 0) item->AltitudeRemainder = 0;
  const float v = item->VerticalSpeed * seconds + item->AltitudeRemainder;
  // A speed of 30 over 0.05 seconds is 1.5: the item rises 1 and keeps 0.5 for the next step.
  const int whole = Truncate(v);
  int result = altitude + whole;
  item->AltitudeRemainder = v - static_cast<float>(whole);
  if (item->Force) {
    result += item->Force->stepZ;
    item->Force->stepZ = 0;
  }

  const uint16_t tile = PosToTileIndex(position);
  const int ground = GroundHeightAtTile(tile);
  const int platform = UnitIsAirborne(item) ? UnitPlatformHeight(item) : 0;
  const int base = platform != 0 ? platform : ground;
  // Explosions are held by neither ground nor platform and feel no gravity.
  if (item->Type != kItemTypeExplosion) {
    // Over water the ground does not stop an item, so it can sink below the tile's height.
    if (result < ground && !(MapTileTrig(tile) & kTrigWater)) {
      // Flying creatures are held one above the ground so that they still count as off it.
      result = IsFlyingCreature(item) && !IsHoppingFlea(item) ? ground + 1 : ground;
      item->VerticalSpeed = 0;
    } else if (platform == 0 || result >= platform) {
      if (gravity) {
        // The altitude for this step is already computed, so gravity acts from the next one. At
        // 0.05 seconds a frame it takes 22 from the speed.
        item->VerticalSpeed -= kGravity * seconds;
        // Exactly 0 would read as "resting" on the next step.
        if (item->VerticalSpeed == 0) item->VerticalSpeed = -0.01f;
      }
    } else {
      item->VerticalSpeed = 0;
      result = platform;
    }
  }
  if (item->Type == kItemTypeCopter) {
    // Unless it is landing or landed, a copter stays at least one above the ground, also while it
    // crashes.
    if (!CopterOnTheGround(item) && result < ground + 1) result = ground + 1;
    // Keeps a load from being dragged through the surface. With base 32, copter at 100 and load at
    // 30, the copter is put at 32 + 4 + 70 = 106, which leaves the load 4 above the base.
    if (const Item* carried = ItemFromUid(CopterCarriedUid(item)))
      if (carried->Altitude <= base) return base + 4 + (item->Altitude - carried->Altitude);
  }
  return result;
}

// Returns the shift in y that keeps a flyer's picture in place when the ground height under it
// changes. With apply 0 it only answers; with 1 it also starts, advances or clears the pending
// correction. The caller adds the shift to its own y.
int ItemGroundStep(Item* item, uint32_t newPosition, int apply) {
  if (!UnitIsAirborne(item)) return 0;
  if (item->Type == kItemTypeCreature && UnitSubtype(item) == 6) return 0;
  const uint16_t newTile = PosToTileIndex(newPosition);
  if (newTile == item->Tile) return 0;
  const DisplayElement* main = ItemElement(item);
  const int s = main ? main->lift : 0;
  const int h0 = GroundHeightAtTile(item->Tile);
  const int h1 = GroundHeightAtTile(newTile);
  const int a = item->Altitude;
  const int nx = PointX(newPosition), ny = PointY(newPosition);
  FlyerPart* flyer = UnitFlyerPart(item);
  if (!flyer) return 0;
  int16_t& pendingY = flyer->pendingIsoY;
  int16_t& pendingHeight = flyer->pendingIsoHeight;

  // A flyer level with the ground of its old tile has no lift to balance, so there is nothing to
  // correct.
  if (a == h0) {
    if (apply) ClearPendingIso(item);
    return 0;
  }
  if (pendingY == 0 && pendingHeight == 0) {
    // Over lower ground the probe is the point where the picture appears, otherwise the new
    // position itself.
    const int probeY = h1 < a ? ny - s : ny;
    const int probeHeight = GroundAt(PackPoint(nx, probeY));
    if (probeHeight > h0 && probeHeight < a) {
      // Moves the ground point so that the picture stays where it is. At y 500, altitude 100 and
      // lift 100 the picture is at 400. If the ground there is 60 high, the new y is 440, the move
      // -60, and the new lift of 40 again gives 400.
      const uint32_t q = PackPoint(nx, probeY + (a - probeHeight));
      const uint16_t qTile = PosToTileIndex(q);
      const int move = PointY(q) - ny;
      if (!(MapTileTrig(qTile) & kTrigVerticalRun) && GroundHeightAtTile(qTile) == probeHeight &&
          CanStandAt(item, q, qTile) && move != 0) {
        if (apply) {
          ClearPendingIso(item);
          DebugPrint("JumpOntoHigherGround  %d \n", move);
        }
        return move;
      }
    }
    // Ground rising from 0 to 32 shortens the lift by 32, so y must move by -32 to hold the
    // picture still.
    const int candidate = h0 - h1;
    if (candidate == 0) return 0;
    // The corrected point must itself lie on ground of the new height, or the shift would be wrong
    // as soon as it was made.
    const uint16_t t = PosToTileIndex(PackPoint(nx, ny + candidate));
    const bool climbOk = !UnitClimbLimitFlag(item) || MapTileFlightHeight(t) <= UnitClimbLimit(item);
    if (t != 0 && !TileClosedToFlyers(t) && GroundHeightAtTile(t) == h1 && climbOk && h1 <= a) {
      if (apply) {
        ClearPendingIso(item);
        DebugPrint("Do Std iso  %d \n", candidate);
      }
      return candidate;
    }
    // The shift has no valid place to go yet. The present lift is frozen, also for a copter's
    // load, and later tile changes try again.
    if (apply) {
      pendingY = static_cast<int16_t>(candidate);
      pendingHeight = static_cast<int16_t>(a);
      item->StepOffset = static_cast<int16_t>(s);
      if (item->Type == kItemTypeCopter)
        if (Item* carried = ItemFromUid(CopterCarriedUid(item))) carried->StepOffset = static_cast<int16_t>(s);
      DebugPrint("Await iso  %d \n", candidate);
    }
    return 0;
  }
  // A waiting correction is tried only when the previous tile has the same height as the new one.
  if (GroundHeightAtTile(static_cast<uint16_t>(item->PrevTile)) != h1) return 0;
  // The true lift less the frozen one is the shift still owed. Altitude 100, frozen lift 100 and
  // ground 32 give -32; 0 means the picture is already right and the wait ends.
  const int k = a - item->StepOffset - h1;
  if (k == 0) {
    if (apply) ClearPendingIso(item);
    return 0;
  }
  const uint32_t full = PackPoint(nx, ny + k);
  const uint16_t fullTile = PosToTileIndex(full);
  if (GroundHeightAtTile(fullTile) == h1 && CanStandAt(item, full, fullTile)) {
    if (apply) {
      ClearPendingIso(item);
      DebugPrint("Accept full iso %d\n", k);
    }
    return k;
  }
  // A remainder of 16 or less is not split: it waits until the full shift fits.
  if (std::abs(k) <= 16) return 0;
  const int step = k > 0 ? 16 : -16;
  const uint32_t part = PackPoint(nx, ny + step);
  const uint16_t partTile = PosToTileIndex(part);
  if (!(MapTileTrig(partTile) & kTrigVerticalRun) && GroundHeightAtTile(partTile) == h1 &&
      CanStandAt(item, part, partTile)) {
    if (apply) {
      pendingY = static_cast<int16_t>(pendingY - step);
      // The position and the frozen lift change by the same amount, so the picture does not move.
      // After a step of -16 the lift goes from 100 to 84, and the -32 owed becomes -16.
      item->StepOffset = static_cast<int16_t>(item->StepOffset + step);
      DebugPrint("Accept partial iso %d off %d\n", step, item->StepOffset);
    }
    return step;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Concealment

void ItemConceal(Item* item, int force) {
  if (!item || (item->Flags & kItemInvisible)) return;
  // Strategic items keep their mark on the strategic map when concealed, except a trooper wearing
  // a disguise.
  const bool keepsStratMap = (item->Flags & kItemStrategic) &&
                             (item->Type != kItemTypeTrooper || AsUnit(item)->DisguiseColor == kNoDisguise);
  if (!keepsStratMap) item->Flags &= ~kItemStratMap;
  // The map mark above is dropped even when concealment is off; only the hiding of images stops
  // here.
  if (ConcealmentOff && !force) return;
  item->Flags |= kItemInvisible;
  for (int i = 0; i < ItemElementCount(item); ++i) {
    DisplayElement* part = ItemElementAt(item, i);
    part->flags |= kDispNoGrid;
    DispUpdateElement(part, 0, &MapDisplayGrid);
  }
}

void ItemReveal(Item* item) {
  if (!item) return;
  // The strategic map mark is set even if the item was not concealed.
  item->Flags |= kItemStratMap;
  if (item->Flags & kItemInvisible) RevealParts(item);
}

void ItemShow(Item* item, int flag) {
  if (!item) return;
  if (!flag) {
    ItemConceal(item, 1);
    return;
  }
  // Unlike ItemReveal, this leaves the strategic map mark alone.
  item->Flags &= ~kItemInvisible;
  // An item off the map keeps its images out of the grid until it is placed.
  const bool onMap = !(item->Flags & kItemUndeployed);
  for (int i = 0; i < ItemElementCount(item); ++i) {
    DisplayElement* part = ItemElementAt(item, i);
    part->flags &= ~kDispNoGrid;
    if (!onMap) continue;
    DisplayElementShow(part);
    DispUpdateElement(part, 0, &MapDisplayGrid);
  }
}

// Switching on hides nothing by itself; later calls of ItemConceal do. Switching off reveals the
// concealed units on the map at once, including those hidden by force, while other items and units
// off the map keep their flag.
void SetConcealment(int on) {
  if (on) {
    ConcealmentOff = 0;
    return;
  }
  ConcealmentOff = 1;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    if (IsUnit(item) && !(item->Flags & kItemUndeployed) && (item->Flags & kItemInvisible))
      RevealParts(item);
  }
}

void PositionReset() {
  ConcealmentOff = 1;
  LastIsoCorrection = 0;
  gPlatformReference = nullptr;
  gLastRotorSound = 0;
  // With this cleared the next rotor sound plays at once, whatever the clock reads.
  gRotorSoundPlayed = false;
}
