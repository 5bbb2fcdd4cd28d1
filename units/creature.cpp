/*
 * Runs the insect units from creation through thinking, moving, damage and death, and carries them
 * through saved games and army messages. CreatureUpdate is the hub: it lifts the footprint, resets
 * most wishes in flyer.control, and lets one branch for received state, flea, flyer, walker or
 * corpse fill them in. CreatureMove then turns those wishes into turning, stepping, altitude and
 * animation, after which the feelers are probed and the footprint is stamped again. Animations,
 * footprints and boxes sit in one table per insect type, shared by its creatures. The net fields
 * hold the last sent state on the owning machine and the last received state on a copy.
 */
#include "units/creature.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "missions/pad.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "units/CopParse.h"
#include "units/VehParse.h"
#include "units/unitdefs.h"
#include "world/weaponslots.h"
#include "units/flyerkind.h"
#include "units/copter.h"
#include "units/explosions.h"
#include "units/trooper.h"
#include "units/target.h"
#include "units/trooperai.h"
#include "units/vehicle.h"
#include "world/region.h"
#include "units/weapon.h"
#include "net/comm.h"
#include "net/netglobal.h"
#include "world/itemkind.h"
#include "world/itemmsg.h"
#include "world/objdefs.h"
#include "world/wobject.h"
#include "world/mapview.h"
#include "world/itemparts.h"
#include "units/goodies.h"
#include "units/unit.h"
#include "world/force.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/occupancy.h"
#include "world/path.h"
#include "world/position.h"

namespace {

// One entry per insect type. Display elements point straight at body and shadow, so an entry must
// stay loaded while a creature of that type exists.
struct TypeTables {
  Anim body{};
  Anim shadow{};
  // Indexed by the Facing byte, so 256 records cover each value it can take.
  FootprintRecord footprints[256]{};
  Rect box{};
  // While this is 0 the records are zeroed, and the creature is treated as a single contact point
  // that marks no footprint.
  int footprintsBuilt = 0;
};
TypeTables gTypes[kInsectTypeCount];

// Indexed by animation mode. Modes 0, 1 and 4 share command 400, which is also the fallback for a
// mode outside the table.
constexpr int kCommands[kCreatureModeCount] = {400, 400, 402, 403, 400, 404, 408, 405, 406, 407, 411, 410};
constexpr int kSoundRows[kInsectTypeCount][6] = {
    // idle 0..2, attack, hit, death
    {115, 115, 115, 117, 116, 118}, {119, 119, 119, 121, 120, 122}, {149, 149, 149, 151, 150, 152},
    {131, 132, 133, 135, 134, 136}, {137, 138, 139, 141, 140, 142}, {143, 144, 145, 147, 146, 148},
    {127, 127, 127, 129, 128, 130}, {123, 123, 123, 125, 124, 126},
};
// Sum over all contact points of a step at which it counts as blocked. Two points at kCellFull
// reach it: 15 + 15 = 30.
constexpr int kScoreBlocked = 30;
constexpr int kCellFull = 15;
// Altitude units per second, taken off a flea's vertical speed each second.
constexpr int kHopGravity = 440;
// A packed point of zero means there is no goal or destination, which is why points are tested for
// truth elsewhere.
constexpr uint32_t kNoPoint = 0;

bool ValidType(int type) { return type >= 0 && type < kInsectTypeCount; }
uint32_t Now() { return GameInfo.GameClockMs; }
int Rand() { return GameRand(); }
uint32_t Pos(const Item* item) { return PackPoint(item->X, item->Y); }
bool IsWalkingType(int type) { return type == kInsectRoach || type == kInsectSlug || type == kInsectFireAnt; }
int TypeOf(const Creature* c) { return c->flyer.subtype; }
// Compares with the bare ground height, so a creature resting on something above the ground counts
// as airborne here.
bool OnGround(const Item* item) { return item->Altitude <= GroundHeightAtTile(item->Tile); }
int TileGround(uint32_t point) { return GroundHeightAtTile(PosToTileIndex(point)); }
// Gives 0, no mark, when the layer is absent or the tile index is past its end, so callers need no
// check of their own.
uint8_t TileMark(uint16_t tile) {
  return MapState.Layers.Marks && tile < MapState.Layers.TileCount ? MapState.Layers.Marks[tile] : 0;
}
// Null while the item has no display parts, which happens when InitItemParts fails during
// creation; users of the result must test it.
DisplayElement* Body(Creature* c) { return ItemElementCount(&c->unit.item) > 0 ? ItemElement(&c->unit.item) : nullptr; }
DisplayElement* Shadow(Creature* c) {
  return ItemElementCount(&c->unit.item) > 1 ? ItemElement2(&c->unit.item) : nullptr;
}
// Change for one step, at least 1 so that a low rate still makes progress in a short frame: rate
// 20 over 0.016 seconds gives 0.32, which truncates to 0 and is raised to 1.
int Step(float s, int rate) { return std::max(1, static_cast<int>(rate * s)); }

void PlayRow(Creature* c, CreatureSound which, int flags) {
  const int row = CreatureSoundRow(TypeOf(c), c->soundVariant, which);
  if (row > 0) PlaySfx(row, flags, 0, c->unit.item.X, c->unit.item.Y);
}

// Drops timers and wishes that make sense only within the current run of the clock. It zeroes
// bankMode with the rest of the control block, so a caller that wants a given animation must set
// the mode again afterwards.
void ClearTransient(Creature* c) {
  c->feedingUntil = c->feedCooldown = c->holdUntil = c->nextSprayDamage = 0;
  c->hopSpeed = 0;
  c->flyer.stuckCheckTime = 0;
  std::memset(&c->flyer.control, 0, sizeof c->flyer.control);
}

// Measures the footprint for each facing from command 400. On failure it leaves zeroed records and
// a 16 by 16 box centred on the creature, so the type can still be used.
int BuildFootprints(int type) {
  TypeTables& t = gTypes[type];
  if (!AnimBuildFootprint(&t.body, 400, t.footprints, &t.box)) {
    std::memset(t.footprints, 0, sizeof t.footprints);
    t.box = Rect{-8, -8, 8, 8};
    t.footprintsBuilt = 0;
    return 0;
  }
  t.footprintsBuilt = 1;
  return 1;
}

void Preload(int type) {
  const InsectDef* def = FindInsectDef(type);
  if (def) WeaponTypePreload(def->weaponType);
  // Only the idle row depends on the variant, so the attack, hit and death rows are requested
  // three times over.
  for (int v = 0; v < 3; ++v)
    for (int w = kSoundIdle; w <= kSoundDeath; ++w) PreloadSfxRow(CreatureSoundRow(type, v, CreatureSound(w)));
}

// Body and shadow get the same command with the same arguments, which keeps the two animations in
// step.
void SetCommand(Creature* c, int mode) {
  const int command = CreatureModeCommand(mode);
  if (DisplayElement* b = Body(c)) AnimSetCommand(b, command, 1, 100);
  if (DisplayElement* s = Shadow(c)) AnimSetCommand(s, command, 1, 100);
}

void ClearForces(Item* item) {
  ForceClearAccum(item);
}
}  // namespace

uint32_t CreatureFeedingUntil(const Item* creature) {
  const Creature* c = AsCreature(creature);
  return c ? c->feedingUntil : 0;
}

int CreatureModeCommand(int mode) { return mode >= 0 && mode < kCreatureModeCount ? kCommands[mode] : 400; }

// The first three columns are idle sounds picked by variant, and the others sit at column 2 +
// which. Type 3 with variant 1 gives 132 for idle. A variant outside 0 to 2 falls back to 0, and
// an unknown type gives 0, which PlayRow treats as no sound.
int CreatureSoundRow(int type, int variant, CreatureSound which) {
  if (!ValidType(type)) return 0;
  const int v = variant < 0 || variant > 2 ? 0 : variant;
  return which == kSoundIdle ? kSoundRows[type][v] : kSoundRows[type][2 + which];
}

// Relies on each listed kind placing its FlyerPart directly behind its Unit. A kind added to the
// switch must keep that layout, or the cast points into other fields.
FlyerPart* KindFlyerPart(Item* item) {
  if (!item) return nullptr;
  switch (item->Type) {
    case kItemTypeCreature:
    case kItemTypeBalloon:
    case kItemTypePuck:
    case kItemTypeAirmine:
      return reinterpret_cast<FlyerPart*>(reinterpret_cast<Unit*>(item) + 1);
    default:
      return nullptr;
  }
}

// Time used for all creature motion. It is halved once, whether the frame rate is below 15, slow
// mode is on, or both: a frame of 0.1 seconds counts as 0.05, so creatures slow down rather than
// take long steps.
float CreatureStepSeconds() {
  float s = GameInfo.FrameSeconds;
  if (FramesPerSecond < 15 || SlowGameMode) s *= 0.5f;
  return s;
}

// ---------------------------------------------------------------------------
// Type tables

int CreatureLoadAnims(int type) {
  // Returns 1 once the type's body animation is available. The first successful call also builds
  // footprints and preloads weapon and sounds; later calls stop at the loaded body.
  if (!ValidType(type)) return 0;
  const InsectDef* def = FindInsectDef(type);
  if (!def) return 0;
  TypeTables& t = gTypes[type];
  if (AnimIsLoaded(&t.body)) return 1;
  if (!ChangeToDataDir("data\\ani") || !AnimLoad(def->ani, &t.body, nullptr, 0, 16)) return 0;
  // Holds at most 22 characters of the name's stem plus the 9 bytes of the suffix, 31 in all.
  char shadow[40];
  size_t n = 0;
  while (n < 22 && def->ani[n] && def->ani[n] != '.') ++n;
  std::memcpy(shadow, def->ani, n);
  // Nine bytes are the eight characters of the suffix and its terminating zero. A body file
  // ant.ani thus gives ant_sha.ani.
  std::memcpy(shadow + n, "_sha.ani", 9);
  // The result is not checked because a missing shadow is no failure: CreatureCreate then uses the
  // body animation for the shadow element.
  AnimLoad(shadow, &t.shadow, nullptr, 0, 16);
  BuildFootprints(type);
  Preload(type);
  return 1;
}

// Existing creatures hold pointers into these tables, so they have to be gone before this runs.
// The boxes keep their last values.
void CreatureFreeAnims() {
  for (TypeTables& t : gTypes) {
    AnimFree(&t.body);
    AnimFree(&t.shadow);
    std::memset(t.footprints, 0, sizeof t.footprints);
    t.footprintsBuilt = 0;
  }
}

// Points into the shared table, so the contents change when the type is loaded; null for an
// unknown type.
const Rect* CreatureTypeBox(int type) { return ValidType(type) ? &gTypes[type].box : nullptr; }

// ---------------------------------------------------------------------------
// Placement

int CreatureContactPoints(const Item* creature, uint32_t position, uint32_t* points, int capacity) {
  // Writes the places the creature would touch if it stood at position with its present facing,
  // and returns how many. To ask about another facing the caller has to change Facing first, as
  // CreatureStepScore does.
  const Creature* c = AsCreature(creature);
  if (!c || capacity < 1) return 0;
  const int type = TypeOf(c);
  // Without footprints the position itself is the one contact point, so callers still have
  // something to test.
  if (!ValidType(type) || !gTypes[type].footprintsBuilt) {
    points[0] = position;
    return 1;
  }
  const FootprintRecord& f = gTypes[type].footprints[creature->Facing];
  // The count is bounded both by the record's size and by the caller's array, so neither is
  // overrun.
  const int n = std::min<int>(std::clamp<int32_t>(f.count, 0, kMaxFootprintCells), capacity);
  for (int i = 0; i < n; ++i)
    points[i] = PackPoint(PointX(position) + f.cells[i][0], PointY(position) + f.cells[i][1]);
  return n;
}

// Rates how obstructed a place is: each contact point adds the block weights of the items there,
// or kCellFull for a wall. With one point off the map and another on a tile 20 higher, the score
// is 15 + 15 = 30, which is blocked. Scoring is not free of side effects, since it can damage
// landmines.
int CreatureStepScore(Creature* c, int facing, uint32_t point) {
  Item* self = &c->unit.item;
  // Contact points follow the item's Facing, so the trial facing is put in place for that one call
  // and taken back right after.
  const uint8_t saved = self->Facing;
  self->Facing = static_cast<uint8_t>(facing);
  uint32_t cells[kMaxFootprintCells];
  const int n = CreatureContactPoints(self, point, cells, kMaxFootprintCells);
  self->Facing = saved;
  // Height differences are measured from the tile the creature is on now, not from the trial
  // point.
  const int ownGround = GroundHeightAtTile(self->Tile);
  // The contact points lie close together, most in one grid cell.
  Rect area = {PointX(point), PointY(point), PointX(point), PointY(point)};
  for (int i = 0; i < n; ++i) {
    const int32_t x = PointX(cells[i]), y = PointY(cells[i]);
    area = {std::min(area.left, x), std::min(area.top, y), std::max(area.right, x), std::max(area.bottom, y)};
  }
  // One walk is opened over the rectangle around all contact points, and the loop below then asks
  // it for the items at each point.
  GridAreaWalk walk;
  GridAreaWalkBegin(&walk, &MapWorldGrid, area, -100, 10000);
  int total = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t cell = cells[i];
    int sum = 0;
    for (Item* it = GridAreaItemsAtPoint(&walk, cell, self, nullptr, 0); it; it = it->QueryNext) {
      // A creature testing a step damages a mine it would touch, but only on the machine where the
      // mine's army is local, so the damage is not applied once per machine.
      if (IsLandmine(it) && ArmyIsLocal(it->Army)) ItemDamage(it, 1, 4, it->Uid, 128, 0);
      sum += TrooperBlockWeight(self, it, cell, point);
      // A full point needs no further items, and the map test below is skipped for it as well.
      if (sum >= kCellFull) break;
    }
    if (sum < kCellFull) {
      const int x = PointX(cell), y = PointY(cell);
      if (x < 0 || y < 0 || !TileInMap(x >> 4, y >> 4)) {
        sum = kCellFull;  // off the map counts as a wall
      } else {
        const uint16_t tile = PosToTileIndex(cell);
        const int move = MapState.Layers.Move ? MapState.Layers.Move[tile] : 0;
        // Move values below 15 do not count here. A height step of more than 16, up or down, adds
        // a full weight on top of the items already summed.
        if (move >= kCellFull) sum = kCellFull;
        else if (std::abs(GroundHeightAtTile(tile) - ownGround) > 16) sum += kCellFull;
      }
    }
    total += sum;
  }
  return total;
}

// Moves point to the first place on a growing spiral that scores below kScoreBlocked and returns
// 1. Returns 0 and leaves point alone when nothing is found; callers then use the original place.
int CreatureFindFreeSpot(Creature* c, int facing, uint32_t* point) {
  // A square spiral of 16-pixel steps, bounded by the map: once a whole ring
  // lies beyond every edge nothing more can be found.
  int x = PointX(*point), y = PointY(*point);
  // The longest leg tried, in 16-pixel steps. On a map of 100 by 80 tiles this is 204.
  const int limit = std::max(MapState.Header.Width, MapState.Header.Height) * 2 + 4;
  // The two tables together give right, down, left and up, the order in which dir runs through
  // them.
  static const int kDx[4] = {1, 0, -1, 0};
  static const int kDy[4] = {0, 1, 0, -1};
  int dir = 0, leg = 1, legsAtLength = 0;
  if (CreatureStepScore(c, facing, PackPoint(x, y)) < kScoreBlocked) return 1;
  for (int legs = 0; leg <= limit; ++legs) {
    for (int i = 0; i < leg; ++i) {
      x += kDx[dir] * 16;
      y += kDy[dir] * 16;
      if (x >= 0 && y >= 0 && TileInMap(x >> 4, y >> 4) && CreatureStepScore(c, facing, PackPoint(x, y)) < kScoreBlocked) {
        *point = PackPoint(x, y);
        return 1;
      }
    }
    dir = (dir + 1) & 3;
    // Legs: right 1, down 2, left 2, up 3, right 3, ...
    if (legs == 0 || ++legsAtLength == 2) {
      legsAtLength = 0;
      ++leg;
    }
  }
  return 0;
}

// Marks ground only while the creature stands on it, so a flying creature leaves no marks. Returns
// 1 if it marked.
int CreatureMarkFootprint(Item* creature) {
  Creature* c = AsCreature(creature);
  if (!c || !OnGround(creature) || !ValidType(TypeOf(c)) || !gTypes[TypeOf(c)].footprintsBuilt) return 0;
  MarkFootprint(creature, &gTypes[TypeOf(c)].footprints[creature->Facing]);
  return 1;
}

// Has no ground test, unlike marking, so marks made before take-off can still be removed. The
// record is chosen by the present facing, so this must run before Facing changes or other cells
// are cleared than were marked.
void CreatureClearFootprint(Item* creature) {
  Creature* c = AsCreature(creature);
  if (!c || !ValidType(TypeOf(c)) || !gTypes[TypeOf(c)].footprintsBuilt) return;
  ClearFootprint(creature, &gTypes[TypeOf(c)].footprints[creature->Facing]);
}

// ---------------------------------------------------------------------------
// Control and animation modes

void CreatureApplyControl(Creature* c, FlightControl* control) {
  // Facing and speed are taken over on each call, while a new animation mode may be refused. A
  // refusal is not remembered here: the wish has to remain in bankMode and be offered again on a
  // later call.
  Item* item = &c->unit.item;
  item->Facing = control->desiredFacing;
  c->unit.AimFacing = control->desiredFacing;
  item->Speed = control->desiredSpeed;
  const int want = control->bankMode;
  const int current = c->flyer.thrust;
  if (want == current || want < 0 || want >= kCreatureModeCount) return;
  DisplayElement* body = Body(c);
  // Modes 3 to 6 play through to their end, and only burning or death may cut them short.
  const bool oneShot = current >= 3 && current <= 6;
  bool change;
  // A change goes through at once from a mode that is not one-shot, or into burning or death, if
  // the current command has a duration. In other cases it waits for the animation to finish, and a
  // creature without a body need not wait.
  if ((!oneShot || want == kCreatureModeBurning || want == kCreatureModeDead) && body &&
      body->commandDuration != 0)
    change = true;
  else
    change = !body || AnimIsFinished(body);
  if (!change) return;
  c->flyer.thrust = want;
  SetCommand(c, want);
  // Opens a 200 ms window in which CreatureMove lands the bite; it clears Timer once the bite is
  // done.
  if (want == kCreatureModeBite) item->Timer = Now() + 200;
}

// ---------------------------------------------------------------------------
// Creation and lifecycle

Item* CreatureCreate(int type, const char* name, int x, int y, int altitude, int army, uint32_t flags,
                     int loading, uint32_t uid) {
  // Builds a complete creature or returns null. Army 4 is accepted and shares army 0's unit list.
  if (!ValidType(type) || army < 0 || army > 4) return nullptr;
  // Only a loading call may make a creature for an army that is not local.
  if (!loading && !ArmyIsLocal(army)) return nullptr;
  const InsectDef* def = FindInsectDef(type);
  if (!def) return nullptr;
  if (!CreatureLoadAnims(type) && !AnimIsLoaded(&gTypes[type].body)) return nullptr;
  Unit* unit = FlyingKindAlloc(sizeof(Creature), army);
  if (!unit) return nullptr;
  Creature* c = reinterpret_cast<Creature*>(unit);
  Item* item = &c->unit.item;
  item->Facing = 0;
  item->Flags |= flags | 0x31;
  c->flyer.subtype = type;
  item->Height = 16;
  GridItemChanged(item);
  c->soundVariant = static_cast<uint8_t>(Rand() % 3);
  c->unit.StatsType = 0;
  // Clamped to 0 to 3, so a difficulty outside that range is not stored.
  c->unit.StatsDifficulty = std::clamp<int32_t>(GameInfo.Difficulty, 0, 3);
  c->unit.StatsGrade = 1;
  c->flyer.height = 1000;
  item->Health = item->FullHealth = def->health;
  c->cruiseSpeed = def->maxSpeed;
  c->flyer.topSpeed = static_cast<int16_t>(def->maxSpeed);
  c->flyer.brakeRate = static_cast<int16_t>(def->brakeRate);
  c->flyer.climbRate = static_cast<float>(def->climbRate);
  c->flyer.acceleration = static_cast<int16_t>(def->accelRate);
  c->flyer.turnRate = static_cast<int16_t>(def->turnRate);
  c->flyer.ramDamage = c->flyer.ramDamageCopy = static_cast<int16_t>(def->collisionDamage);
  item->Armour = def->armour;
  c->flyer.clearance = def->clearance;
  c->flyer.flightHeights = def->flightHeightsFlag;
  c->wanderInterval = def->wanderInterval;
  c->wanderTurn = static_cast<uint8_t>(def->wanderTurn);
  // The box was measured when the type's animations were loaded, so this has to come after
  // CreatureLoadAnims.
  const Rect box = gTypes[type].box;
  item->HitBox[0] = box.left;
  item->HitBox[1] = box.top;
  item->HitBox[2] = box.right;
  item->HitBox[3] = box.bottom;
  GridItemChanged(item);
  item->SpeedSet = 1;
  // A random delay below 500 ms spreads out the first target searches of creatures made together.
  c->unit.NextSearchTime = Now() + static_cast<uint32_t>(Rand() % 500);

  uint32_t point = PackPoint(x, y);
  // Walkers are moved to a free place before they enter the map. Fleas and flyers keep the
  // requested point.
  if (IsWalkingType(type)) CreatureFindFreeSpot(c, 0, &point);
  if (!ItemInit(item, name, kItemTypeCreature, point, box, 0, uid)) {
    // The item was not set up, so it is freed without the unlink that CreatureFree can ask for.
    CreatureFree(item, 0);
    return nullptr;
  }
  if (UidList* forces = ArmyForces[army == 4 ? 0 : army]) UidListAppend(forces, item->Uid);
  UnitAssignNetSlot(&c->unit);

  const int ground = GroundHeightAtTile(item->Tile);
  int a = altitude;
  // An altitude of -10000 asks for ground level, and lower values than the ground are lifted to
  // it.
  if (a == -10000 || a < ground) a = ground;
  // A climb rate of 0 marks a kind that cannot fly. Flyers placed on the ground start 10 above it,
  // because CreatureUpdate would treat them as walkers there. On ground at 20 with altitude
  // -10000, a walker or flea starts at 20 and a flyer at 30.
  if (c->flyer.climbRate == 0.0f) a = ground;
  else if (a == ground && type != kInsectMutantFlea) a = ground + 10;

  const Rect parts[2] = {{-48, -48, 96, 96}, {-48, -48, 96, 96}};
  // If the parts cannot be made the creature still exists, only without display elements.
  if (InitItemParts(&item->Parts, 2, parts, item->X, item->Y, box, UnitRemapTable(c->unit.Remap), item)) {
    DisplayElement* b = ItemElement(item);
    DisplayElement* s = ItemElement2(item);
    b->flags |= 0x4020;
    s->flags |= 0x2;
    b->anim = &gTypes[type].body;
    s->anim = AnimIsLoaded(&gTypes[type].shadow) ? &gTypes[type].shadow : &gTypes[type].body;
    AnimSetCommand(b, 400, 1, 100);
    AnimSetCommand(s, 400, 1, 100);
  }
  c->flyer.control.bankMode = kCreatureModeStand;
  c->flyer.control.desiredFacing = 0;
  CreatureApplyControl(c, &c->flyer.control);
  ItemSetAltitude(item, a);
  StampItemFootprint(item);
  UpdatePadsForObject(item, 1, 0);

  c->hoverAltitude = item->Altitude;
  // The creature refers to its weapons by uid. A weapon that cannot be made leaves slot 0 empty at
  // 0.
  c->unit.SlotUids[0] = 0;
  // Weapon types, made from their templates.
  if (Item* w = WeaponCreate(nullptr, army, GetObjectTemplate(45, def->weaponType, 0), 0, 0, 1, 1))
    c->unit.SlotUids[0] = w->Uid;
  // The mutant roach carries a second weapon in slot 1, which CreatureFlyThink selects at close
  // range.
  if (type == kInsectMutantRoach)
    if (Item* bite = WeaponCreate(nullptr, army, GetObjectTemplate(45, 49, 0), 0, 0, 1, 1)) c->unit.SlotUids[1] = bite->Uid;
  c->unit.SelectedSlot = 0;
  // Other machines are told only of a new creature of a local army; loading sends nothing from
  // here.
  if (!loading && GameInfo.NetworkMode && ArmyIsLocal(army)) itemCreateMessageSend(item);
  c->netAltitude = item->Altitude;
  // Runs last because CreatureApplyControl above still needed the control block that this wipes.
  ClearTransient(c);
  return item;
}

// Takes the creature out of the lists, grid and index that can lead to it while its fields are
// still valid, then releases the memory. The std::free must stay last.
void CreatureFree(Item* creature, int unlink) {
  if (!creature) return;
  KindRecordUntrack(creature);
  FreeItemParts(&creature->Parts);
  DestroyItemObject(creature, &MapWorldGrid, unlink);
  FreeItemForce(creature);
  if (IsUnit(creature)) UidListFree(&reinterpret_cast<Unit*>(creature)->Followers);
  ItemIndexRemove(creature);
  std::free(creature);
}

void CreatureResetState(Item* creature) {
  if (Creature* c = AsCreature(creature)) ClearTransient(c);
}

void CreatureClearTarget(Item* creature) {
  if (Unit* u = AsUnit(creature)) u->MoveGoal = kNoPoint;
}

// Puts a creature back on the map at a point. With full set it also gets default stats, defend
// orders and a control block aligned with its facing.
void CreatureResurrect(Item* creature, int x, int y, int full) {
  Creature* c = AsCreature(creature);
  if (!c) return;
  Item* item = creature;
  // Health is refilled only from 0, so moving a living creature this way does not heal it.
  if (item->Health == 0) item->Health = item->FullHealth;
  c->unit.MoveGoal = kNoPoint;
  UnitResetState(&c->unit);
  std::memset(&c->flyer.control, 0, sizeof c->flyer.control);
  if (full) {
    c->unit.StatsType = 0;
    c->unit.RestFacing = c->unit.AimFacing = item->Facing;
    c->flyer.control.desiredFacing = c->flyer.control.aimFacing = item->Facing;
    c->unit.StatsDifficulty = 2;
    c->flyer.control.deadFlag = 0;
    c->flyer.control.reverse = 0;
    c->unit.AiMode = kAiDefend;
  }
  uint32_t point = PackPoint(x, y);
  if (IsWalkingType(TypeOf(c))) CreatureFindFreeSpot(c, item->Facing, &point);
  const int ground = TileGround(point);
  int a = std::max<int>(item->Altitude, ground);
  const bool flea = TypeOf(c) == kInsectMutantFlea;
  if (c->flyer.climbRate == 0.0f) a = ground;
  else if (a == ground && !flea) a = ground + 10;
  // CreatureDie returns early while this state bit is set, so a revived creature could not die
  // again without clearing it.
  item->State &= ~kStateKind80;
  item->Flags &= ~kItemUndeployed;
  GridItemChanged(item);
  ItemSetPositionEx(item, point, 1);
  // The item is first placed at the higher of its old altitude and the ground, and the final
  // altitude is set from the surface below.
  item->Altitude = static_cast<int16_t>(a);
  GridItemChanged(item);
  ItemPositionChanged(item, a, 1);
  for (int i = 0; i < ItemElementCount(item) && i < 2; ++i) DisplayElementShow(ItemElementAt(item, i));
  const int surface = SurfaceHeightAt(point);
  // The surface at the point decides the height: on a surface at 32 a flyer ends at 42, and a
  // walker or flea at 32.
  ItemSetAltitude(item, c->flyer.climbRate != 0.0f && !flea ? surface + 10 : surface);
  if (full && !IsFriendlyToLocalSide(item)) ItemConceal(item, 0);
  c->flyer.control.bankMode = kCreatureModeStand;
  ClearTransient(c);
  // ClearTransient has just zeroed the control block, so mode and facing must be written again
  // before they are applied.
  c->flyer.control.bankMode = kCreatureModeStand;
  c->flyer.control.desiredFacing = item->Facing;
  CreatureApplyControl(c, &c->flyer.control);
}

// ---------------------------------------------------------------------------
// Damage

void CreatureDamage(Item* creature, int amount, int direction, int kind, uint32_t attackerUid) {
  // Records the hit, subtracts what armour does not absorb, pushes an airborne victim and either
  // plays the hit sound or passes on to CreatureDie.
  Creature* c = AsCreature(creature);
  if (!c) return;
  Item* item = creature;
  // HitDirection 0 means no hit is waiting, so a hit from direction 0 is stored as 1.
  c->unit.HitDirection = static_cast<uint8_t>(direction == 0 ? 1 : direction);
  c->unit.HitTime = Now();
  const int type = TypeOf(c);
  // A fire ant takes no loss from kind 1, yet the direction and time above are recorded and it can
  // still react.
  if (item->Health == 0 || (type == kInsectFireAnt && kind == 1)) return;
  // Armour and health may come from a saved game: no negative armour, no
  // wrap-around.
  const int absorbed = std::min(std::max(item->Armour, 0), amount);
  const int loss = amount - absorbed;
  const bool airborne = !OnGround(item);
  if (airborne && loss > 0) {
    // Direction points to where the hit came from, and minus 128 turns it half round, so the
    // victim is pushed away by half the loss: 7 pixels for a loss of 15. The remainders keep the
    // push for a later move.
    item->XRemainder += DirectionDX(direction - 128) * static_cast<float>(loss >> 1);
    item->YRemainder += DirectionDYScaled(direction - 128) * static_cast<float>(loss >> 1);
  }
  item->Health = static_cast<int32_t>(std::max<int64_t>(0, int64_t{item->Health} - std::max(0, loss)));
  if (item->Health > 0) {
    Item* attacker = ItemFromUid(attackerUid);
    // A flea's blow carries an airborne victim another 40 pixels along the flea's facing. It goes
    // up 20 when struck from below, and down 20 only if more than 30 above the ground, so the blow
    // does not drive it into the ground.
    if (airborne && attacker && IsCreature(attacker) && TypeOf(AsCreature(attacker)) == kInsectMutantFlea) {
      item->XRemainder += 40 * DirectionDX(attacker->Facing);
      item->YRemainder += 40 * DirectionDYScaled(attacker->Facing);
      if (attacker->Altitude < item->Altitude) item->AltitudeRemainder += 20;
      else if (item->Altitude - GroundHeightAtTile(item->Tile) > 30) item->AltitudeRemainder -= 20;
    }
    PlayRow(c, kSoundHit, 0);
    return;
  }
  CreatureDie(item, kind);
}

// Starts the dying animation that DeadStep carries on. The state bit makes a second call do
// nothing, so pads, sound and removal happen once per death.
void CreatureDie(Item* creature, int kind) {
  Creature* c = AsCreature(creature);
  if (!c || (creature->State & kStateKind80)) return;
  Item* item = creature;
  const int type = TypeOf(c);
  const bool airborne = !OnGround(item);
  item->Health = 0;
  UpdatePadsForObject(item, 0, 1);
  item->State |= kStateKind80;
  item->XRemainder = item->YRemainder = 0;
  // The footprint has to go while position and facing are still those it was stamped with.
  RemoveItemFootprint(item);
  // Only roaches and fire ants have a burning death. For the other types kinds 1 and 3 are turned
  // into 2 and take the ordinary branches.
  if ((kind == 1 || kind == 3) && type != kInsectRoach && type != kInsectFireAnt) kind = 2;
  int mode;
  if (type == kInsectMutantFlea) {
    mode = kCreatureModeDead;
  } else if (kind == 1 || kind == 3) {
    mode = kCreatureModeBurning;
  } else if (type == kInsectFireAnt) {
    // Four equal outcomes: 2 and 1 pick the two special deaths, and 0 and 3 both give the plain
    // one, so that comes up half the time.
    const int r = Rand() & 3;
    mode = r == 2 ? kCreatureModeAntDeath11 : r == 1 ? kCreatureModeAntDeath10 : kCreatureModeDead;
  } else if (type == kInsectSlug) {
    mode = (Rand() & 1) ? kCreatureModeFallStart : kCreatureModeDead;
  } else {
    // Half of the remaining creatures caught in the air go through the falling sequence; on the
    // ground they get the plain death.
    mode = airborne && (Rand() & 1) == 0 ? kCreatureModeFallStart : kCreatureModeDead;
  }
  c->flyer.control.bankMode = mode;
  // If a one-shot animation holds the new mode back, the wish stays in bankMode and DeadStep
  // offers it again.
  CreatureApplyControl(c, &c->flyer.control);
  PlayRow(c, kSoundDeath, 0);
  // The memory is not freed here, because DeadStep still has to play out the death.
  DestroyItemObject(item, &MapWorldGrid, 1);
}

// ---------------------------------------------------------------------------
// Saving and loading

int CreatureSave(SaveStream* stream, Item* creature) {
  Creature* c = AsCreature(creature);
  return c && stream ? FlyingKindSave(stream, &c->unit, kCreatureSavedBlock) : 0;
}

// Checks a saved block on a scratch creature before any live one is touched. The tested values
// serve later as table indices, modes or terms in sums, so one outside its range rejects the whole
// block.
int CreatureBlockValid(const Item* header, const uint8_t* block) {
  Creature probe{};
  probe.unit.item = *header;
  std::memcpy(UnitBlockBytes(&probe.unit), block, kUnitBlockSize);
  if (!UnitBlockValid(&probe.unit)) return 0;
  std::memcpy(&probe.flyer, block + kUnitBlockSize, kCreatureSavedBlock - kUnitBlockSize);
  const int type = probe.flyer.subtype;
  if (!ValidType(type)) return 0;
  if (probe.flyer.thrust < 0 || probe.flyer.thrust >= kCreatureModeCount) return 0;
  if (probe.flyer.control.bankMode < 0 || probe.flyer.control.bankMode >= kCreatureModeCount) return 0;
  if (probe.netAnimMode < 0 || probe.netAnimMode >= kCreatureModeCount) return 0;
  if (probe.soundVariant > 2 || probe.avoidBase < 0 || probe.avoidBase > 7) return 0;
  if (probe.avoidCount < 0 || probe.avoidCount > 8) return 0;
  if (!std::isfinite(probe.flyer.climbRate) || !std::isfinite(probe.flyer.feelerStop)) return 0;
  // Creatures fill weapon slots 0 and 1 only, so a higher selection is refused.
  if (probe.unit.SelectedSlot > 1) return 0;
  // Its speed is a definition's 16-bit value, and hops add half of it again.
  if (probe.cruiseSpeed < INT16_MIN || probe.cruiseSpeed > INT16_MAX) return 0;
  return 1;
}

// Reads and checks the block, builds a fresh creature from the header, then lays the saved fields
// over it. Nothing is created if reading or checking fails.
Item* CreatureLoad(SaveStream* stream, const Item* header) {
  uint8_t block[kCreatureSavedBlock];
  if (!stream || !header || !FlyingKindRead(stream, header, block, sizeof block)) return nullptr;
  if (!CreatureBlockValid(header, block)) return nullptr;
  // Only the subtype is needed ahead of time, to tell CreatureCreate which type to build.
  FlyerPart savedFlyer;
  std::memcpy(&savedFlyer, block + kUnitBlockSize, sizeof savedFlyer);
  Item* item = CreatureCreate(savedFlyer.subtype, "", header->X, header->Y, header->Altitude, header->Army,
                              header->Flags, 1, header->Uid);
  Creature* c = AsCreature(item);
  if (!c) return nullptr;
  // CreatureCreate stamped a footprint at the place and facing it chose. It must come off before
  // the saved values replace them, or the marks could no longer be matched.
  RemoveItemFootprint(item);
  // The saved weapons come back as items of their own, named by the saved
  // slots: the ones just made would be left over, once more at every load.
  for (uint32_t uid : {c->unit.SlotUids[0], c->unit.SlotUids[1]})
    if (Item* made = ItemFromUid(uid)) FreeItem(made, 1);
  FlyingKindRestore(&c->unit, header, block, sizeof block);
  return item;
}

// ---------------------------------------------------------------------------
// Behaviour

namespace {
// The filter in CreaturePickResponse captures nothing, so the centre reaches it through this
// variable, which is set just before the query.
uint32_t gPickCentre;
}  // namespace

// Sets the feeler flags according to the nearest creature within 40 pixels; with none in reach
// they stay as they are.
void CreaturePickResponse(Item* creature) {
  Creature* c = AsCreature(creature);
  if (!c) return;
  const Rect box = {creature->X - 40, creature->Y - 40, creature->X + 40, creature->Y + 40};
  Item* nearest = nullptr;
  int best = 40;
  // Only creatures nearer than 40 can be picked: the others are refused
  // before their lattice test.
  gPickCentre = Pos(creature);
  const ItemFilter creatures = [](Item* it) {
    return IsCreature(it) && PointDistance(Pos(it), gPickCentre) < 40 ? 1 : 0;
  };
  for (Item* it = GridQueryRectHeightFiltered(box, &MapWorldGrid, 0, creature->Altitude + 300, creature, creatures);
       it; it = it->QueryNext) {
    if (!IsCreature(it) || it == creature) continue;
    const int d = PointDistance(Pos(it), Pos(creature));
    if (d < best) {
      best = d;
      nearest = it;
    }
  }
  if (!nearest) return;
  // Closer than 5 pixels no side is worked out and one of three flag values is drawn. Farther off,
  // the cross product with the feeler point tells which side the neighbour is on and picks 5 or 6.
  if (best < 5) {
    const int r = Rand() % 3;
    c->flyer.feelerFlags = r == 0 ? 4 : r == 1 ? 5 : 6;
  } else {
    c->flyer.feelerFlags = PosCross(Pos(nearest), Pos(creature), c->flyer.feelerAhead) > 0 ? 5 : 6;
  }
}

namespace {

// The creature's fire request as the weapons take it.
int CreatureFireWith(Creature* c, uint32_t weaponUid, const FlightControl& k) {
  FireRequest req{};
  req.direction = k.aimFacing;
  req.requested = k.fireRequest != 0;
  req.aimX = k.aimPoint[0];
  req.aimY = k.aimPoint[1];
  req.aimAltitude = k.aimPoint[2];
  req.targetUid = k.aimTargetUid;
  req.aimOnGround = k.aimOnGround;
  req.fireNow = 1;
  return UnitFireWeapon(&c->unit, weaponUid, &req);
}

}  // namespace

// Handles a flea on the ground in stages over several updates: finish the landing, feed if food is
// in reach, draw a waiting time, and when it has passed choose height, distance and heading of the
// next hop.
void CreatureFleaHop(Creature* c, const AiContext* ctx) {
  Item* item = &c->unit.item;
  FlightControl& ctl = c->flyer.control;
  // Lets the next hop strike again; CreatureFleaFlight sets it at the first hit.
  c->fleaHitDone = 0;
  const int ground = GroundHeightAtTile(item->Tile);
  const bool water = (MapTileTrig(item->Tile) & 1) != 0;
  // Speed still set while on the ground means the flea has just come down. Clearing it makes the
  // landing effects run once.
  if (ground >= item->Altitude && item->Speed != 0) {
    if (water) {
      CreateExplosion(item->X, item->Y, 0, 144, 255, 0, 0, -1, 0, 0);
      // A flea that lands in water is hidden and shown again when it takes off.
      for (int i = 0; i < 2 && i < ItemElementCount(item); ++i) DisplayElementHide(ItemElementAt(item, i));
    } else if (Copter* copter = GetArmyCopter(LocalArmy); copter && PointDistance(Pos(&copter->unit.item), Pos(item)) < 800) {
      PlaySfx(50, 0, 0, item->X, item->Y);
      AddScreenShake(Pos(item), 7);
    }
    ctl.targetAltitude = static_cast<int16_t>(ground);
    item->VerticalSpeed = 0;
    item->XRemainder = item->YRemainder = item->AltitudeRemainder = 0;
    item->Speed = 0;
    ItemSetAltitude(item, ground);
  }
  const int feeding = CreatureFeed(c, ctx);
  // A result of 2 means it is at the food and stays there. With 1 it goes on to hop, under the
  // rules for food.
  if (feeding == 2) return;
  const bool toFood = feeding == 1;
  Item* t = ItemFromUid(c->unit.AttackTargetUid);
  if (!t) t = ItemFromUid(c->unit.OrderTargetUid);
  if (c->holdUntil > Now()) return;
  const int mode = c->unit.AiMode;
  // Zero means no wait has been drawn yet, so this update only draws one. A later update finds the
  // time passed, resets it to 0 and jumps.
  if (c->holdUntil == 0) {
    const int accel = std::max<int>(1, c->flyer.acceleration);
    uint32_t at;
    if (toFood) at = Now() + 2000;
    else if (mode != kAiAttack) at = Now() + static_cast<uint32_t>(accel / 2 + Rand() % accel);
    else at = Now() + 500 + static_cast<uint32_t>(Rand() % 1800);
    if (water) at += 2000;
    c->holdUntil = at;
    return;
  }
  c->holdUntil = 0;
  const int tDist = t ? PointDistance(Pos(t), Pos(item)) : 0;
  const bool tOnGround = t && t->Altitude <= GroundHeightAtTile(t->Tile);
  int h;
  // Within 200 of its target the flea jumps at 150 for one on the ground, or 30 more than the
  // target's height above the ground. Otherwise the value is 50 to 109.
  if (t && tDist < 200) h = tOnGround ? 150 : t->Altitude - GroundHeightAtTile(t->Tile) + 30;
  else h = 50 + Rand() % 60;
  item->Timer = Now();
  item->VerticalSpeed = static_cast<float>(2 * h);
  // This is the time until gravity has used up the vertical speed, the rise alone: h of 110 gives
  // a speed of 220 and 0.5 seconds.
  const float flightTime = item->VerticalSpeed / static_cast<float>(kHopGravity);
  const int w = std::max(1, c->cruiseSpeed);
  // An ordered point, while there is no one to jump at: the flea hops
  // toward it, landing on it rather than past it.
  const uint32_t dest = c->unit.Destination;
  const int destDist = dest ? PointDistance(dest, Pos(item)) : 0;
  const bool toDest = !t && !toFood && mode != kAiIgnore && mode != kAiWander && destDist >= 48;
  int d;
  if (toFood && !t) {
    d = 20 + Rand() % 50;
  } else if (!toFood && (mode != kAiAttack || !t)) {
    // With a cruise speed of 100 this gives 51 to 150.
    d = w + w / 2 - Rand() % w;
    if (toDest) d = std::min(d, destDist);
  } else if (tDist >= 200) {
    d = 20 + Rand() % 50;
  } else {
    // A non-food target is taken as at least 50 away. One on the ground gets half the distance,
    // since the speed is worked out from the rise alone: 120 away gives 60, and cruise speed is
    // the upper limit.
    int dd = toFood ? tDist : std::max(50, tDist);
    if (tOnGround) dd /= 2;
    PlayRow(c, kSoundAttack, 1);
    d = std::min(c->cruiseSpeed, dd);
  }
  // A hop straight up has no flight time to share the distance over.
  const int speed = flightTime > 0.0f ? static_cast<int>(static_cast<float>(d) / flightTime) : 0;
  ctl.desiredSpeed = c->hopSpeed = speed;
  int dir;
  if (mode == kAiIgnore) {
    dir = Rand() & 255;
    // In ignore mode the flea hops on the spot.
    ctl.desiredSpeed = c->hopSpeed = 0;
  } else if (t) {
    dir = DirectionBetween(Pos(item), Pos(t));
    // Beyond 800 the aim is off by -45 to 44, and closer than 70 the heading is random.
    if (tDist > 800) dir += Rand() % 90 - 45;
    else if (tDist < 70) dir = Rand() % 255;
  } else if (toDest) {
    dir = DirectionBetween(Pos(item), dest);
  } else {
    dir = Rand() & 255;
  }
  // Within two cruise speeds of the map's border the chosen heading is dropped for one toward the
  // middle of the map.
  const int edge = 2 * c->cruiseSpeed;
  if (item->X < edge || item->Y < edge || item->X > MapPixelWidth() - edge || item->Y > MapPixelHeight() - edge)
    dir = DirectionBetween(Pos(item), PackPoint(MapPixelWidth() / 2, MapPixelHeight() / 2));
  if (water) {
    // In water this heading wins over the ones above and leads back to the last dry place the flea
    // took off from, recorded in the other branch.
    if (c->unit.ApproachPoint) dir = DirectionBetween(Pos(item), c->unit.ApproachPoint);
    CreateExplosion(item->X, item->Y, 0, 144, 255, 0, 0, -1, 0, 0);
    for (int i = 0; i < 2 && i < ItemElementCount(item); ++i) DisplayElementShow(ItemElementAt(item, i));
  } else {
    c->unit.ApproachPoint = Pos(item);
  }
  ctl.desiredFacing = static_cast<uint8_t>(dir);
  // The flea does not steer in the air: the hop keeps this heading.
  ctl.desiredHeading = static_cast<uint8_t>(dir);
  item->Facing = static_cast<uint8_t>(dir);
}

// One step of a flea in the air: gravity acts on its vertical speed, it keeps speed and heading,
// and it strikes what it touches once per hop.
void CreatureFleaFlight(Creature* c) {
  Item* item = &c->unit.item;
  FlightControl& ctl = c->flyer.control;
  const float s = CreatureStepSeconds();
  // Whole units move the flea and the fraction waits for the next step: 300 over 0.05 seconds plus
  // 0.4 left over gives 15.4, so it rises 15 and keeps 0.4. Truncation toward zero makes this work
  // for falling too.
  const float z = item->VerticalSpeed * s + item->AltitudeRemainder;
  ctl.targetAltitude = static_cast<int16_t>(item->Altitude + static_cast<int>(z));
  item->AltitudeRemainder = z - std::trunc(z);
  ctl.desiredSpeed = c->hopSpeed;
  item->VerticalSpeed -= static_cast<float>(Step(s, kHopGravity));
  ctl.desiredFacing = item->Facing;
  // The check sits before the loop, so several items touched in the same step are all hit, but
  // later steps of the hop hit nothing.
  if (c->fleaHitDone) return;
  const Rect box = {item->X + item->HitBox[0], item->Y + item->HitBox[1], item->X + item->HitBox[2],
                    item->Y + item->HitBox[3]};
  bool hit = false;
  for (Item* it = GridQueryRectHeight(box, &MapWorldGrid, item->Altitude, item->Altitude + item->Height, item); it;
       it = it->QueryNext) {
    if (it == item) continue;
    if (IsCreature(it) && TypeOf(AsCreature(it)) == kInsectMutantFlea) continue;
    // Striking something in the air stops the flea and ends its rise, so it drops from there.
    if (it->Altitude > GroundHeightAtTile(it->Tile)) {
      item->Speed = 0;
      ctl.desiredSpeed = 0;
      if (item->VerticalSpeed > 0) item->VerticalSpeed = 0;
    }
    c->fleaHitDone = 1;
    hit = true;
    if (it->Health >= 0) ItemDamage(it, c->flyer.ramDamage, 4, item->Uid, DirectionOfDelta(it->X - item->X, it->Y - item->Y), 0);
  }
  if (hit) PlaySfx(130, 0, 0, item->X, item->Y);
}

namespace {

// A hop, a push or a ground step may carry a creature past the map's edge:
// it stops on the edge instead, as a flyer that meets it does.
void KeepOnMap(Creature* c) {
  // Brings the creature back to at least 1 pixel inside the map, clearing speed, remainders and
  // forces so that they do not carry it out again.
  Item* item = &c->unit.item;
  const int w = MapPixelWidth(), h = MapPixelHeight();
  // On a map this small there is no useful range to clamp to.
  if (w < 3 || h < 3) return;
  const int x = std::clamp<int>(item->X, 1, w - 1), y = std::clamp<int>(item->Y, 1, h - 1);
  if (x == item->X && y == item->Y) return;
  item->Speed = 0;
  c->flyer.control.desiredSpeed = 0;
  if (TypeOf(c) == kInsectMutantFlea) c->hopSpeed = 0;  // other kinds keep a wander time there
  item->XRemainder = item->YRemainder = 0;
  ClearForces(item);
  ItemSetPosition(item, PackPoint(x, y));
}

}  // namespace

// Carries out the wishes in flyer.control: firing or biting, turning, testing the step, altitude,
// animation, the step itself and the check for being stuck. Copies of other armies' creatures fire
// and animate here but are not stepped.
void CreatureMove(Creature* c) {
  Item* item = &c->unit.item;
  FlightControl& ctl = c->flyer.control;
  const bool local = ArmyIsLocal(item->Army) != 0;
  const bool alive = item->Health > 0;
  const int type = TypeOf(c);
  const bool flea = type == kInsectMutantFlea;
  const float s = CreatureStepSeconds();
  // Mark 2 holds a creature on the ground in place; it can still turn and fire.
  if (TileMark(item->Tile) == 2 && OnGround(item)) ctl.desiredSpeed = 0;
  // On a copy the flag means a shot was received and is still to be carried out, with the weapon
  // and target from the message.
  if (alive && !local && c->netFirePending) {
    c->netFirePending = 0;
    ctl.aimTargetUid = c->unit.AttackTargetUid = c->netTargetUid;
    ctl.fireRequest = 1;
    if (Item* t = ItemFromUid(c->netTargetUid)) ctl.aimFacing = DirectionBetween(Pos(item), Pos(t));
    std::memset(ctl.aimPoint, 0, sizeof ctl.aimPoint);
    CreatureFireWith(c, c->netWeaponUid, ctl);
  } else if (alive && local) {
    if (type == kInsectRoach && c->flyer.thrust == kCreatureModeBite && Now() < item->Timer) {
      // Clearing the window makes one animation give one bite, though several updates may fall
      // within the 200 ms.
      item->Timer = 0;
      // The bite covers a 48 by 48 box centred 24 pixels ahead of the creature.
      const int bx = item->X + static_cast<int>(24 * DirectionDX(item->Facing));
      const int by = item->Y + static_cast<int>(24 * DirectionDYScaled(item->Facing));
      const Rect box = {bx - 24, by - 24, bx + 24, by + 24};
      Item* found = GridQueryRectAll(box, &MapWorldGrid);
      if (found) PlayRow(c, kSoundAttack, 0);
      const int slot = std::clamp(c->unit.SelectedSlot, 0, 15);
      const int wtype = WeaponItemType(ItemFromUid(c->unit.SlotUids[slot]));
      // Stays -1 when the slot holds no known weapon type, and then the loop below harms nothing.
      const int bite = wtype >= 0 && wtype < kWeaponTypeCount ? WeaponInfo[wtype].damage : -1;
      for (Item* it = found; it && bite >= 0; it = it->QueryNext)
        if (it != item && !UnitIsFriendlyTo(item, it)) 
          ItemDamage(it, bite, 5, item->Uid, static_cast<uint8_t>(item->Facing + 128), 0);
    } else if (ctl.fireRequest) {
      if (Item* t = ItemFromUid(ctl.aimTargetUid)) ctl.aimFacing = DirectionBetween(Pos(item), Pos(t));
      const int slot = std::clamp(c->unit.SelectedSlot, 0, 15);
      if (CreatureFireWith(c, c->unit.SlotUids[slot], ctl) && GameInfo.NetworkMode) {
        PlayRow(c, kSoundAttack, 1);
        // On the owning machine the flag means a shot is waiting to be reported, and
        // CreatureEncodeState picks it up.
        c->netFirePending = 1;
        c->firedWeaponUid = c->unit.SlotUids[slot];
      }
    }
  }
  DisplayElement* body = Body(c);
  // Without a playing sequence neither turning nor moving is done.
  if (!body || !body->sequence) return;
  if (!alive) {
    item->YRemainder = 0;
  } else {
    if (!flea) {
      // A turn rate of 128 gives at most 6 units of turn in a step of 0.05 seconds.
      const int limit = Step(s, c->flyer.turnRate);
      const int t = std::clamp(DirectionDelta(item->Facing, ctl.desiredFacing), -limit, limit);
      int turn = t;
      const int newFacing = (item->Facing + t) & 255;
      // The facing may cross into another drawn direction once per 100 ms. A turn that would do so
      // sooner is withheld, which keeps the picture from flickering between two directions.
      if (AnimDirIndexOf(body, newFacing) != AnimDirIndexOf(body, item->Facing)) {
        if (Now() - c->unit.LastTurnTime < 100) turn = 0;
        else c->unit.LastTurnTime = Now();
      }
      ctl.desiredFacing = static_cast<uint8_t>(item->Facing + turn);
      // A turn caused by an outside force replaces the creature's own, without the limits above.
      if (item->Force) {
        const int forced = ApplyForce(item);
        if (forced) ctl.desiredFacing = static_cast<uint8_t>(item->Facing + forced);
      }
      ctl.desiredHeading = ctl.desiredFacing;
    }
    uint32_t p = Pos(item);
    if (!local) {
      // copies follow what they receive
    } else if (flea || OnGround(item)) {
      // Works out where the step would lead and leaves the item where it is.
      ItemStepTarget(item, ctl.desiredFacing, 0, ctl.desiredSpeed, 0, 0, &p);
      if (!flea && p != Pos(item)) {
        const int here = CreatureStepScore(c, item->Facing, Pos(item));
        // A step must score below 30, or below the present place if that is worse. A creature
        // standing at 45 may therefore step to 40 and work its way out, where a fixed limit would
        // hold it.
        if (CreatureStepScore(c, ctl.desiredFacing, p) < std::max(kScoreBlocked, here)) {
          c->blockedSince = 0;
          c->unit.StuckCount = 0;
        } else {
          ctl.desiredSpeed = 0;
          ClearForces(item);
          if (c->blockedSince == 0) c->blockedSince = Now();
          // Counted up per blocked step; WalkStep uses the count to raise the speed of the next
          // attempt.
          ++c->unit.StuckCount;
        }
      }
    } else {
      const int wanted = ctl.desiredSpeed;
      FlyerMove(item, &c->flyer, &p);
      // A flyer that wanted to move is stuck if it gained not even a fraction of a pixel, or if
      // all three low feeler bits are set.
      c->unit.StuckCount =
          wanted != 0 && ((p == Pos(item) && item->XRemainder == 0 && item->YRemainder == 0) ||
                          (c->flyer.feelerFlags & 7) == 7)
              ? 1
              : 0;
    }
    if (!flea && !OnGround(item)) {
      // Stands for no higher target nearby. It becomes the distance when the target is within 600
      // and above the wished altitude, and below 200 the hover height is left out so the flyer
      // stays level with its target.
      int m = 2000;
      Item* t = ItemFromUid(c->unit.AttackTargetUid);
      if (t) {
        const int d = PointDistance(Pos(t), Pos(item));
        if (d < 600 && t->Altitude > ctl.targetAltitude) {
          m = d;
          if (t->Height < 1000) ctl.targetAltitude = t->Altitude;
        }
      }
      // While a meal runs the flyer holds 10 above the ground.
      if (Now() < c->feedingUntil) {
        ctl.targetAltitude = static_cast<int16_t>(GroundHeightAtTile(item->Tile) + 10);
      } else if (m >= 200) {
        // On coming within 16 of its hover height the flyer draws a new one, 0 to 199 above the
        // wished altitude, so it keeps drifting up and down.
        if (std::abs(item->Altitude - c->hoverAltitude) <= 16) c->hoverAltitude = Rand() % 200 + ctl.targetAltitude;
        if (ctl.targetAltitude < c->hoverAltitude) ctl.targetAltitude = static_cast<int16_t>(c->hoverAltitude);
      }
    }
  }
  c->flyer.travelHeading = ctl.desiredHeading;
  if (!flea && local && c->flyer.climbRate != 0.0f && !OnGround(item)) FlyerAltitudeStep(item, &c->flyer);
  CreatureApplyControl(c, &ctl);
  ItemSetElementFacings(item);
  // A flea's height comes from the flight step through targetAltitude, while other kinds have
  // theirs changed by FlyerAltitudeStep.
  int altitude = flea ? ctl.targetAltitude : item->Altitude;
  // A creature at rest on the ground passes -10000, the value CreatureCreate also takes for ground
  // level, instead of a fixed height.
  if (flea && item->VerticalSpeed == 0 && ctl.targetAltitude <= GroundHeightAtTile(item->Tile)) altitude = -10000;
  if (!flea && altitude == GroundHeightAtTile(item->Tile) && item->VerticalSpeed == 0) altitude = -10000;
  if (local) {
    ItemMoveStep(item, altitude, 0, 0, c->flyer.travelHeading);
    KeepOnMap(c);
  }
  ItemSyncElements(item);
  if (c->unit.StuckCount) {
    // Being stuck is judged over a second: if the creature is then less than 40 pixels from where
    // the check began, blockingPause is set 3 seconds ahead.
    if (c->flyer.stuckCheckTime == 0) {
      c->flyer.stuckCheckTime = Now() + 1000;
      c->flyer.stuckCheckPoint = Pos(item);
    } else if (Now() > c->flyer.stuckCheckTime) {
      if (PointDistance(c->flyer.stuckCheckPoint, Pos(item)) < 40) c->flyer.blockingPause = Now() + 3000;
      c->flyer.stuckCheckTime = 0;
    }
  }
  if (!OnGround(item)) UpdatePlatformHeight(item, &c->flyer);
}

int IsFoodObject(const Item* item) { return item && IsObjectItem(item) && ObjectDefinitionOf(item) == 909; }

// Returns 0 when the target is not food, 1 when the food is out of reach and 2 while feeding. With
// 2 it has also set altitude and speed, which the caller should leave alone.
int CreatureFeed(Creature* c, const AiContext* ctx) {
  Item* item = &c->unit.item;
  FlightControl& ctl = c->flyer.control;
  Item* food = ctx ? ctx->AttackTarget : ItemFromUid(c->unit.AttackTargetUid);
  if (!IsFoodObject(food)) return 0;
  const int d = PointDistance(Pos(food), Pos(item));
  const bool walking = c->flyer.climbRate == 0.0f;
  // A walker has to stand over the food, while the others reach it from 60 pixels.
  if (walking ? !ItemContainsPoint(Pos(food), item) : d > 60) return 1;
  // Five units above the top of the food. Speed is 50 on the way in and 0 from 31 pixels on.
  ctl.targetAltitude = static_cast<int16_t>(food->Altitude + food->Height + 5);
  ctl.desiredSpeed = d <= 31 ? 0 : 50;
  if (Now() == c->feedingUntil) {
    // A portion is eaten as one meal ends; the food's timer holds its amount.
    food->Timer -= 20;
    if (food->Timer == 0 || food->Timer > 2000) food->State |= kStateGone;
    c->feedCooldown = Now() + 20000;
  }
  if (c->feedingUntil < Now()) c->feedingUntil = Now() + 15000;
  return 2;
}

void CreatureAimAndFire(Creature* c, AiContext* ctx) {
  FlightControl& ctl = c->flyer.control;
  // The aiming code shared with troopers fills a trooper's command, and only its target and aim
  // point are carried over into this creature's control block.
  TrooperCommand command{};
  AiAimAndFire(&c->unit, &command, ctx);
  // Written on each call, so an old request does not linger when there is nothing to shoot at.
  ctl.fireRequest = command.FireRequest ? 1 : 0;
  if (!command.FireRequest) return;
  ctl.aimTargetUid = command.TargetUid;
  ctl.aimPoint[0] = command.TargetX;
  ctl.aimPoint[1] = command.TargetY;
  ctl.aimPoint[2] = command.TargetAltitude;
  // The roach fights with its jaws: a shot opens the bite window instead.
  // A bite in progress plays out first; the next one opens a new window.
  if (TypeOf(c) == kInsectRoach && c->flyer.thrust != kCreatureModeBite) ctl.bankMode = kCreatureModeBite;
}

void CreatureFeedOrFire(Creature* c, AiContext* ctx) {
  // Feeding and firing exclude each other; even food still out of reach suppresses the shot.
  if (CreatureFeed(c, ctx) == 0) CreatureAimAndFire(c, ctx);
  else c->flyer.control.fireRequest = 0;
}

// Turns MoveGoal into a facing for this update: straight at the goal if the way is open, else
// along a planned route, which may first lead to the link into the next region.
void CreatureRouteStep(Creature* c) {
  Item* item = &c->unit.item;
  Unit& u = c->unit;
  FlightControl& ctl = c->flyer.control;
  uint32_t g = u.MoveGoal;
  if (!g) return;
  uint32_t straight = g;
  // The planner gets a copy, so g still holds the real goal if the straight way fails.
  if (!PlanStraightPath(item, &u.Route, &straight)) {
    const int here = RegionOfTile(item->Tile), there = RegionOfTile(PosToTileIndex(g));
    if (here > 0 && there > 0 && here != there) {
      u.GoalRegion = static_cast<int16_t>(there);
      const int next = RegionRouteNext(here, there);
      // Replaces the goal by the tile that links to the next region on the way, so the path search
      // covers the near part of a long journey.
      if (next > 0 && (here != u.RouteRegion || u.StuckCount != 0)) {
        const int slot = RegionLinkSlot(here, next);
        const RegionEntry* entry = RegionAt(here);
        if (slot >= 0 && entry && static_cast<uint32_t>(slot) < entry->LinkCount && entry->Links[slot].ToTile) {
          int x = 0, y = 0;
          TileCentre(entry->Links[slot].ToTile, &x, &y);
          g = PackPoint(x, y);
        }
      }
    }
    // A new route is planned when there is none, when the goal has moved more than 48 pixels, or
    // when the last waypoint is being walked to. Otherwise the costly search is skipped.
    if (u.RouteGoal == 0 || PointDistance(u.RouteGoal, g) > 48 ||
        (u.Route.WaypointCount > 0 && u.Route.WaypointIndex + 1 >= u.Route.WaypointCount)) {
      u.RouteGoal = g;
      uint32_t goal = g;
      // The search budget is small when either end lies in no known region.
      const int budget = (u.Region == 0 || there == 0) ? 48 : 50000;
      if (!PlanUnitPath(item, &u.Route, &goal, budget)) {
        // If planning fails, the route becomes a plain line from here to the goal.
        u.Route.Waypoints[0] = Pos(item);
        u.Route.Waypoints[1] = g;
        u.Route.WaypointIndex = 1;
        u.Route.WaypointCount = 2;
      }
    }
    if (u.RouteGoal == g) {
      if (u.Route.WaypointIndex < u.Route.WaypointCount && u.Route.WaypointCount <= kMaxWaypoints) {
        // Waypoints nearer than 32 are passed over, but the last one is kept as something to head
        // for.
        while (u.Route.WaypointIndex + 1 < u.Route.WaypointCount &&
               PointDistance(u.Route.Waypoints[u.Route.WaypointIndex], Pos(item)) < 32)
          ++u.Route.WaypointIndex;
        g = u.Route.Waypoints[u.Route.WaypointIndex];
      } else {
        u.Route.Waypoints[0] = Pos(item);
        u.Route.Waypoints[1] = g;
        u.Route.WaypointIndex = u.Route.WaypointCount = 0;
      }
    }
  } else {
    u.Route.Waypoints[0] = Pos(item);
    u.Route.Waypoints[1] = g;
    // With index 0 and count 1 the route counts as used up, so the first update that finds the
    // straight way blocked plans a new one.
    u.Route.WaypointIndex = 0;
    u.Route.WaypointCount = 1;
  }
  // Within 24 pixels the goal is reached: it is cleared and the facing stays as it was.
  if (PointDistance(u.MoveGoal, Pos(item)) < 24) u.MoveGoal = 0;
  else ctl.desiredFacing = DirectionBetween(Pos(item), g);
}

// Tries the next step without taking it: one unit of turn toward the wished facing, then the
// distance the new speed allows. The turn goes to turnOut even when no step is tested.
int CreatureTrialStepBlocked(Creature* c, int* turnOut) {
  Item* item = &c->unit.item;
  const FlightControl& ctl = c->flyer.control;
  DisplayElement* body = Body(c);
  *turnOut = 0;
  if (!body || !body->sequence) return 0;
  int speed = 0;
  // Speed stays 0 outside wander mode, so in other modes nothing is tested and the answer is not
  // blocked.
  if (ctl.bankMode != kCreatureModeStand && c->unit.AiMode == kAiWander) {
    const int i = Step(CreatureStepSeconds(), c->flyer.acceleration);
    speed = ctl.reverse ? std::max(item->Speed - i, c->cruiseSpeed - 50) : std::min(item->Speed + i, c->cruiseSpeed);
  }
  int t = Sign(DirectionDelta(item->Facing, ctl.desiredFacing));
  if (t && AnimDirIndexOf(body, item->Facing + t) != AnimDirIndexOf(body, item->Facing) &&
      Now() - c->unit.LastTurnTime < 100)
    t = 0;
  *turnOut = t;
  if (speed == 0) return 0;
  uint32_t p = Pos(item);
  ItemStepTarget(item, item->Facing + t, 0, speed, 0, 0, &p);
  const int here = CreatureStepScore(c, item->Facing, Pos(item));
  // Uses the same rule as CreatureMove, so a step passed here is judged by the same limit there.
  return CreatureStepScore(c, (item->Facing + t) & 255, p) >= std::max(kScoreBlocked, here) ? 1 : 0;
}

// Looks for a way round an obstacle by trying up to seven manoeuvres and keeps the first one whose
// trial step is free.
void CreatureAvoid(Creature* c) {
  Item* item = &c->unit.item;
  FlightControl& ctl = c->flyer.control;
  int t = 0;
  const bool noTurn = ctl.desiredFacing == item->Facing;
  if ((noTurn && ctl.bankMode == kCreatureModeStand) || !CreatureTrialStepBlocked(c, &t)) {
    c->avoidBase = c->avoidCount = 0;
    return;
  }
  c->blockedSince = Now();
  if (c->avoidBase == 0) {
    // The search starts from the table entry closest to what the creature is doing: turning on the
    // spot, backing up or going ahead.
    if (ctl.bankMode == kCreatureModeStand) c->avoidBase = t < 0 ? 7 : 2;
    else c->avoidBase = ctl.reverse ? 4 : 0;
  }
  static const struct {
    int mode, reverse, turn;  // reverse: -1 unchanged
  } kManoeuvres[8] = {{2, -1, 0}, {2, -1, 32}, {1, -1, 32}, {2, 1, 32}, {2, 1, 0}, {2, 1, -32}, {1, -1, -32}, {2, -1, -32}};
  // Kept aside because the loop overwrites ctl.reverse and some entries need the original value.
  const uint16_t reverse = ctl.reverse;
  for (int tries = 0; tries < 7; ++tries) {
    ++c->avoidCount;
    // Fans out to both sides of the base. With base 0 and counts 1 to 7 the entries are 0, 1, 7,
    // 2, 6, 3, 5. The added 8 matters because % keeps the sign: -1 % 8 is -1, and adding 8 gives
    // 7.
    const int k = ((c->avoidCount % 2 == 0 ? c->avoidBase + c->avoidCount / 2 : c->avoidBase - c->avoidCount / 2) % 8 + 8) % 8;
    ctl.bankMode = kManoeuvres[k].mode;
    ctl.reverse = kManoeuvres[k].reverse < 0 ? reverse : static_cast<uint16_t>(kManoeuvres[k].reverse);
    ctl.desiredFacing = static_cast<uint8_t>(item->Facing + kManoeuvres[k].turn);
    if (!CreatureTrialStepBlocked(c, &t)) return;
  }
  // All tries failed, so the creature stands still and drops outside forces too.
  ctl.desiredSpeed = 0;
  ctl.bankMode = kCreatureModeStand;
  ForceClearAccum(item);
}

namespace {

// Gives a wandering creature its heading. Kinds other than the flea use hopSpeed here as the time
// until which the chosen heading is kept.
uint8_t WanderHeading(Creature* c) {
  Item* item = &c->unit.item;
  if (Now() < c->holdUntil) return item->Facing;
  uint8_t heading;
  if (static_cast<uint32_t>(c->hopSpeed) > Now()) {
    heading = c->wanderFacing;
  } else {
    const int g = c->wanderInterval <= 7 ? 1 : c->wanderInterval / 8;
    // With an interval of 800, g is 100 and the heading lasts 700 to 899 ms.
    c->hopSpeed = static_cast<int32_t>(Now() + c->wanderInterval + (Rand() % (2 * g) - g));
    const int m = c->wanderTurn == 0 ? 1 : c->wanderTurn;
    // With wanderTurn 32 the new heading is off by -32 to 31 from the present facing.
    heading = static_cast<uint8_t>(item->Facing + Rand() % (2 * m) - m);
    c->wanderFacing = heading;
  }
  // An obstacle ahead overrides the choice with a heading to the side, after which the creature
  // keeps the facing it has for 2 seconds.
  if (c->flyer.feelerFlags & kFeelerAhead) {
    heading = static_cast<uint8_t>(FeelerSide(item, &c->flyer));
    c->holdUntil = Now() + 2000;
  }
  return heading;
}

}  // namespace

// Picks the heading by rank: a hold still running, food, a target, wandering, then the ordered
// point. With none of these the creature keeps its facing.
uint8_t CreatureChooseHeading(Creature* c, const AiContext* ctx) {
  Item* item = &c->unit.item;
  Item* t = ItemFromUid(c->unit.AttackTargetUid);
  if (!t) t = ItemFromUid(c->unit.OrderTargetUid);
  if (Now() < c->holdUntil) return item->Facing;
  const Item* attack = ctx ? ctx->AttackTarget : ItemFromUid(c->unit.AttackTargetUid);
  if (IsFoodObject(attack)) {
    // Makes CreatureWanderSpeed slow down, so that the creature does not overshoot its food.
    if (PointDistance(Pos(attack), Pos(item)) < 100) c->flyer.feelerStop = 1.0f;
    return DirectionBetween(Pos(item), Pos(attack));
  }
  if (t) {
    // A flyer that outranges its foe keeps away from it.
    if (ctx && !OnGround(item) && ctx->BandHigh >= 80 && ctx->AttackTarget && ctx->AttackDistance >= 1 &&
        ctx->AttackDistance <= 220) {
      c->holdUntil = Now() + 5000;
      // Adding 130 to 179 turns it roughly half round from the foe, where 128 would be straight
      // away, and the hold above lets it fly off for 5 seconds.
      return static_cast<uint8_t>(ctx->AttackDirection + 130 + Rand() % 50);
    }
    return DirectionBetween(Pos(item), Pos(t));
  }
  const uint32_t dest = c->unit.Destination;
  // Within 48 pixels of its ordered point a creature wanders about there instead of steering at
  // the point.
  if (c->unit.AiMode == kAiWander || (dest && PointDistance(dest, Pos(item)) < 48)) return WanderHeading(c);
  if (!dest) return item->Facing;
  return DirectionBetween(Pos(item), dest);
}

// Speeds up to cruise speed step by step. With feelerStop set it slows down instead, but to 15
// rather than 0, so it keeps some way on.
int CreatureWanderSpeed(Creature* c) {
  const float s = CreatureStepSeconds();
  const int i = Step(s, c->flyer.acceleration);
  const int speed = c->unit.item.Speed;
  if (c->flyer.feelerStop != 0.0f) return speed - i > 0 ? speed - i : 15;
  return speed < c->cruiseSpeed ? std::min(speed + i, c->cruiseSpeed) : c->cruiseSpeed;
}

namespace {

// Updates the unit's target and the context together, so the aiming later in the same update works
// on the same target. Without a target both stay unchanged.
void Engage(Creature* c, AiContext* ctx, Item* target, int distance, uint8_t direction) {
  if (!target) return;
  c->unit.AttackTargetUid = target->Uid;
  ctx->AttackTarget = target;
  ctx->AttackDistance = distance;
  ctx->AttackDirection = direction;
}

void EngageFound(Creature* c, AiContext* ctx) { Engage(c, ctx, ctx->Found, ctx->FoundDistance, ctx->FoundDirection); }

void EngageOrder(Creature* c, AiContext* ctx) {
  Engage(c, ctx, ctx->OrderTarget, ctx->OrderDistance, ctx->OrderDirection);
}

// A hit from a direction turns an idle creature toward it, startled at times.
void TakeHitDirection(Creature* c, const AiContext* ctx) {
  // Uses up the hit direction, so one hit causes one reaction. A target already in hand keeps the
  // creature from turning toward the hit.
  Unit& u = c->unit;
  if (!u.HitDirection) return;
  if (ctx->Random > 64) c->flyer.control.bankMode = kCreatureModeStartled;
  if (!ctx->AttackTarget) c->flyer.control.desiredFacing = u.HitDirection;
  u.HitDirection = 0;
}

void ChaseTo(Creature* c, uint32_t point) {
  c->unit.MoveGoal = point;
  CreatureRouteStep(c);
}

}  // namespace

// Think step of a creature in the air: assess the surroundings, pick a target and weapon, steer,
// then feed or fire.
void CreatureFlyThink(Creature* c) {
  FlightControl& ctl = c->flyer.control;
  Unit& u = c->unit;
  if (u.item.Health > 0) ctl.bankMode = kCreatureModeMove;
  AiContext ctx;
  AiAssessVehicle(&u, &ctx);
  EngageFound(c, &ctx);
  if (TypeOf(c) == kInsectMutantRoach && u.AttackTargetUid) {
    // The mutant roach takes slot 1 within 40 of its target, or without one in the context, and
    // slot 0 beyond that.
    const int slot = !ctx.AttackTarget || ctx.AttackDistance < 40 ? 1 : 0;
    if (slot != u.SelectedSlot) {
      u.SelectedSlot = slot;
      // The context was filled for the other weapon, so that part has to be worked out again after
      // a switch.
      AiAssessVehicleWeapon(&u, &ctx);
    }
  }
  // Heading comes before speed because it can set feelerStop, which the speed depends on.
  ctl.desiredFacing = CreatureChooseHeading(c, &ctx);
  ctl.desiredSpeed = CreatureWanderSpeed(c);
  CreatureFeedOrFire(c, &ctx);
}

// Decides where an attacking or wandering walker goes: after its present target if that is out of
// range, else to its destination, else after its ordered or newly found target. The wishes left
// behind are checked by CreatureAvoid in WalkStep.
void CreatureWalkThink(Creature* c, AiContext* ctx) {
  Item* item = &c->unit.item;
  Unit& u = c->unit;
  FlightControl& ctl = c->flyer.control;
  // A fire ant lets go of a target that is off the ground.
  if (TypeOf(c) == kInsectFireAnt && ctx->AttackTarget && !OnGround(ctx->AttackTarget)) {
    u.AttackTargetUid = 0;
    ctx->AttackTarget = nullptr;
    ctx->AttackDistance = 0;
  }
  // A distance below 1 means there is no target in hand.
  if (ctx->AttackDistance < 1) {
    if (ctx->DestinationDistance < 13) {
      u.Destination = kNoPoint;
      if (u.AiMode != kAiWander) ctl.bankMode = kCreatureModeStand;
      Item* order = ctx->OrderTarget;
      if (!order) {
        TakeHitDirection(c, ctx);
        EngageFound(c, ctx);
        if (!ctx->AttackTarget) return;
        ctl.desiredFacing = ctx->AttackDirection;
        // The find becomes a standing order, so the creature goes on pursuing it in later updates.
        u.OrderTargetUid = ctx->AttackTarget->Uid;
        ctl.bankMode = kCreatureModeMove;
      } else if (!CanEngageTarget(&u, order, nullptr, nullptr, nullptr)) {
        // The ordered target cannot be engaged from here, so the creature walks to it but takes on
        // whatever else it has found meanwhile.
        ChaseTo(c, Pos(order));
        ctl.bankMode = kCreatureModeMove;
        EngageFound(c, ctx);
      } else if (ctx->OrderDistance > ctx->BandLow) {
        ChaseTo(c, Pos(order));
        EngageOrder(c, ctx);
        ctl.bankMode = kCreatureModeMove;
      } else {
        EngageOrder(c, ctx);
        TakeHitDirection(c, ctx);
        ctl.desiredFacing = ctx->AttackDirection;
        ctl.bankMode = kCreatureModeMove;
      }
    } else {
      ChaseTo(c, u.Destination);
      EngageFound(c, ctx);
    }
  } else if (ctx->AttackDistance > ctx->BandLow) {
    ChaseTo(c, Pos(ctx->AttackTarget));
    EngageFound(c, ctx);
  } else {
    // Close enough to attack, so it turns to the target and sets no new goal.
    ctl.desiredFacing = ctx->AttackDirection;
  }
  (void)item;
}

namespace {

// The walking creature's think: where to go and what to face, then the
// speed the body may reach, the way around what blocks it, and the bite or
// the shot.
void WalkStep(Creature* c) {
  // Order matters here: the think step sets mode and facing, the speed depends on the mode, and
  // CreatureAvoid may then change all three.
  Item* item = &c->unit.item;
  Unit& u = c->unit;
  FlightControl& ctl = c->flyer.control;
  const float s = CreatureStepSeconds();
  ctl.bankMode = kCreatureModeMove;
  AiContext ctx;
  AiAssessVehicle(&u, &ctx);
  // A weapon among the finds becomes both the ordered and the present target.
  if (ctx.Found && IsWeapon(ctx.Found)) {
    u.OrderTargetUid = ctx.Found->Uid;
    EngageFound(c, &ctx);
  }
  if (u.AiMode == kAiAttack || u.AiMode == kAiWander || (ctx.AttackTarget && IsWeapon(ctx.AttackTarget))) {
    CreatureWalkThink(c, &ctx);
  } else if (ctx.DestinationDistance < 33) {
    u.Destination = kNoPoint;
    ctl.bankMode = kCreatureModeStand;
    if (u.HitDirection) {
      if (!ctx.AttackTarget) ctl.desiredFacing = u.HitDirection;
      u.HitDirection = 0;
    }
    // Waits until 130 ms after the last change of drawn direction before it turns to the target.
    if (ctx.AttackTarget && Now() - u.LastTurnTime >= 130) ctl.desiredFacing = ctx.AttackDirection;
  } else {
    ChaseTo(c, u.Destination);
  }
  if (ctl.bankMode == kCreatureModeStand) {
    ctl.desiredSpeed = 0;
  } else {
    const int limit = ctl.reverse ? c->flyer.brakeRate : c->flyer.topSpeed;
    const int i = Step(s, c->flyer.acceleration);
    // Reversing works with negative speed down to the brake rate, going ahead with positive speed
    // up to top speed.
    int v = ctl.reverse ? std::max(item->Speed - i, -limit) : std::min(item->Speed + i, limit);
    // A loaded stuck count may be anything.
    if (u.StuckCount > 0 && v != 0)
      v = static_cast<int>(std::clamp<int64_t>(int64_t{u.StuckCount} * v, -limit, limit));
    ctl.desiredSpeed = v;
  }
  // Kept up to date for CreatureRouteStep, which reads it to choose its search budget.
  u.Region = static_cast<int16_t>(RegionOfTile(item->Tile));
  CreatureAvoid(c);
  if (u.AiMode == kAiWander) {
    // When wandering, this facing and speed replace those from CreatureAvoid, while the animation
    // mode and reverse flag it chose remain.
    ctl.desiredFacing = CreatureChooseHeading(c, &ctx);
    ctl.desiredSpeed = CreatureWanderSpeed(c);
  }
  CreatureFeedOrFire(c, &ctx);
}

}  // namespace

namespace {

// Plays out a death over several updates: fall to the floor, slide where the map says so, step
// through the death animations and finally leave a wreck decal.
void DeadStep(Creature* c) {
  Item* item = &c->unit.item;
  FlightControl& ctl = c->flyer.control;
  const float s = CreatureStepSeconds();
  item->Speed = 0;
  ctl.desiredSpeed = 0;
  int floor = c->flyer.platformHeight ? c->flyer.platformHeight : GroundHeightAtTile(item->Tile);
  // The corpse comes to rest on the highest of platform or ground and any surface under it.
  floor = std::max(floor, HighestSurfaceUnder(item));
  ctl.targetAltitude = item->Altitude;
  item->VerticalSpeed = 0;
  if (item->Altitude > floor) {
    // In a step of 0.05 seconds a corpse falls 45, but a mosquito in its plain death sinks by only
    // 7 or so.
    const int rate = TypeOf(c) == kInsectMosquito && c->flyer.thrust == kCreatureModeDead ? 150 : 900;
    ItemSetAltitude(item, std::max(floor, static_cast<int>(item->Altitude - rate * s)));
  }
  // On such tiles the corpse is carried along Y at 700 pixels per second, 35 in a step of 0.05
  // seconds, and cannot settle until it has left them.
  const bool slide = (MapTileTrig(item->Tile) & 0x10) != 0;
  if (slide) {
    item->PrevX = item->X;
    item->PrevY = item->Y;
    const float dy = 700 * s + item->YRemainder;
    item->YRemainder = dy - std::trunc(dy);
    item->Y = static_cast<int16_t>(item->Y + static_cast<int>(dy));
    GridItemChanged(item);
    ItemPositionChanged(item, item->Altitude, 1);
  }
  DisplayElement* body = Body(c);
  const bool finished = !body || AnimIsFinished(body);
  const int mode = c->flyer.thrust;
  // Ends the death once the corpse has stopped sliding, lies on the floor and has finished its
  // animation. Undeploying it makes CreatureUpdate return early.
  auto settle = [&] {
    if (!slide && item->Altitude <= floor && finished) {
      if (body) AnimShowLastFrame(body);
      LeaveWreckDecal(ItemElement(item));
      ItemUndeploy(item);
    }
  };
  switch (mode) {
    case kCreatureModeNone:
      ctl.bankMode = kCreatureModeDead;
      // Set directly, because a death from mode None must not wait on CreatureApplyControl, which
      // then sees no change to make.
      c->flyer.thrust = kCreatureModeDead;
      SetCommand(c, kCreatureModeDead);
      break;
    case kCreatureModeBurning:
      if (finished) ctl.bankMode = kCreatureModeDead;
      break;
    case kCreatureModeDead:
    case kCreatureModeFallen:
    case kCreatureModeAntDeath10:
    case kCreatureModeAntDeath11:
      settle();
      break;
    case kCreatureModeFallStart:
      // For a slug this is the last animation; other types go on to falling and, on reaching the
      // floor, to fallen.
      if (TypeOf(c) == kInsectSlug) settle();
      else if (finished) ctl.bankMode = kCreatureModeFalling;
      break;
    case kCreatureModeFalling:
      ctl.targetAltitude = static_cast<int16_t>(floor);
      if (item->Altitude <= floor) ctl.bankMode = kCreatureModeFallen;
      break;
    default:
      break;
  }
  CreatureApplyControl(c, &ctl);
  ClearForces(item);
}

// Steers a copy by the last values received from its owner instead of by its own thinking.
void FollowReceived(Creature* c) {
  Item* item = &c->unit.item;
  FlightControl& ctl = c->flyer.control;
  ctl.desiredHeading = c->netHeading;
  ctl.bankMode = c->netAnimMode;
  ctl.desiredFacing = c->netFacing;
  if (c->netPos) {
    if (c->netPos == Pos(item)) {
      c->netPos = 0;
    } else {
      const int d = PointDistance(c->netPos, Pos(item));
      // A moving copy less than 200 off is drawn toward the received place at up to 300 pixels per
      // second, 15 in a step of 0.05 seconds. Otherwise it is put there at once.
      if (d < 200 && item->Speed != 0) {
        const float step = std::min<float>(static_cast<float>(d), 300 * CreatureStepSeconds());
        const uint8_t dir = DirectionBetween(Pos(item), c->netPos);
        item->XRemainder += DirectionDX(dir) * step;
        item->YRemainder += DirectionDYScaled(dir) * step;
      } else {
        ItemSetPosition(item, c->netPos);
        c->netPos = 0;
      }
    }
  }
  // CreatureDecodeState stores the entry's flags in the top byte, hence the shift. Clearing them
  // afterwards applies a received altitude once.
  if (c->netReceivedFlags & (static_cast<uint32_t>(kCreatureNetAltitude) << 24)) ItemSetAltitude(item, c->netAltitude);
  c->netReceivedFlags = 0;
}
}  // namespace

// One full update. The footprint is off while the creature thinks and moves, so its own marks do
// not hinder it and are cleared with the old facing.
void CreatureUpdate(Item* creature) {
  Creature* c = AsCreature(creature);
  if (!c) return;
  Item* item = creature;
  FlightControl& ctl = c->flyer.control;
  if (TileMark(item->Tile) == 1 && Now() >= c->nextSprayDamage) {
    // Adding the armour makes up for what it absorbs, so the loss is 75, at most once a second.
    CreatureDamage(item, item->Armour + 75, 0, 4, 0);
    c->nextSprayDamage = Now() + 1000;
  }
  RemoveItemFootprint(item);
  const bool onGround = OnGround(item);
  if (!onGround) {
    int top = item->Altitude + item->Height;
    if (c->flyer.flightHeights)
      top = std::max(top, MapTileFlightHeight(item->Tile) * std::max(1, MapFlightHeightFactor()) + item->Height);
    c->flyer.topAltitude = static_cast<int16_t>(top);
  }
  c->flyer.travelHeading = item->Facing;
  ItemReveal(item);
  // Facing, speed and reverse start from neutral on each update, so a branch that sets nothing
  // leaves the creature still. bankMode carries over, and dying relies on that.
  ctl.desiredFacing = item->Facing;
  ctl.desiredSpeed = 0;
  ctl.reverse = 0;
  const int type = TypeOf(c);
  if (item->Health > 0) {
    // A flea's targetAltitude belongs to its flight and must not be overwritten here.
    if (type != kInsectMutantFlea)
      ctl.targetAltitude = static_cast<int16_t>(onGround ? GroundHeightAtTile(item->Tile) : item->Altitude);
    PlayRow(c, kSoundIdle, 1);
    if (!ArmyIsLocal(item->Army)) {
      FollowReceived(c);
    } else if (type == kInsectMutantFlea) {
      ctl.bankMode = onGround ? kCreatureModeStand : kCreatureModeMove;
      AiContext ctx;
      AiAssessVehicle(&c->unit, &ctx);
      if (ctx.Found) {
        c->unit.AttackTargetUid = ctx.Found->Uid;
        ctx.AttackTarget = ctx.Found;
        ctx.AttackDistance = ctx.FoundDistance;
        ctx.AttackDirection = ctx.FoundDirection;
      }
      if (onGround) CreatureFleaHop(c, &ctx);
      else CreatureFleaFlight(c);
    } else if (!onGround) {
      CreatureFlyThink(c);
    } else {
      WalkStep(c);
    }
  } else {
    DeadStep(c);
    // The corpse has settled, so it is neither moved nor given a footprint again.
    if (item->Flags & kItemUndeployed) return;
  }
  CreatureMove(c);
  // Probed from the new position; the next update steers by the result.
  ProbeFeelers(item, &c->flyer);
  StampItemFootprint(item);
}

// ---------------------------------------------------------------------------
// Army messages

namespace {
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Looks at slot 0 of each of the four armies and accepts an item within 500 across and 400 down of
// a deployed unit there.
bool InViewOfCopters(const Item* item) {
  for (int army = 0; army < 4; ++army) {
    const Item* copter = ItemFromUid(GameInfo.NetSlotUnits[army][0]);
    if (!copter || (copter->Flags & kItemUndeployed)) continue;
    if (std::abs(item->X - copter->X) <= 500 && std::abs(item->Y - copter->Y) <= 400) return true;
  }
  return false;
}

// Must agree byte for byte with what CreatureEncodeState writes, as the decoder skips entries by
// this size. A short reference with a position takes 1 + 1 + 4 = 6 bytes, and an entry with
// everything and a long reference takes 19.
int EntrySize(uint8_t flags) {
  int n = 1 + ((flags & kCreatureNetShortRef) ? 1 : 3);
  if (flags & kCreatureNetPos) n += 4;
  if (flags & kCreatureNetFacing) n += 1;
  if (flags & kCreatureNetHeading) n += 1;
  if (flags & kCreatureNetMode) n += 1;
  if (flags & kCreatureNetAltitude) n += 2;
  if ((flags & kCreatureNetFire) && (flags & kCreatureNetNewTarget)) n += 6;
  return n;
}
}  // namespace

// Appends one entry with the fields that differ from those last sent, and returns 0 if there is
// nothing to send. On the owning machine the net fields are that last sent state, so each is
// updated as it is written.
int CreatureEncodeState(uint8_t* message, Creature* c) {
  Item* item = &c->unit.item;
  if (item->Health == 0 || c->netLastSendTick > gpComm->sendTime) return 0;
  const bool inView = InViewOfCopters(item);
  const uint32_t t = Net().GetMySendSeq();
  const uint32_t longI = static_cast<uint32_t>(std::max(gpComm->unitSyncSpan, 0));
  const uint32_t shortI = static_cast<uint32_t>(std::max(gpComm->unitSyncInterval, 0));
  uint8_t flags = 0;
  const uint32_t pos = Pos(item);
  if (pos != c->netPos) flags |= kCreatureNetPos;
  const int turn = std::abs(DirectionDelta(item->Facing, c->netFacing));
  // Any turn is sent after the long interval, while after the short one it has to exceed 8 units.
  if ((t - c->netFacingTime >= longI && turn != 0) || (t - c->netFacingTime >= shortI && turn > 8))
    flags |= kCreatureNetFacing;
  const uint8_t heading = c->flyer.travelHeading;
  if ((t - c->netHeadingTime >= longI || t - c->netHeadingTime >= shortI) && heading != c->netHeading)
    flags |= kCreatureNetHeading;
  if (c->flyer.thrust != c->netAnimMode) flags |= kCreatureNetMode;
  if (item->Altitude != c->netAltitude) flags |= kCreatureNetAltitude;
  if (c->netFirePending) {
    c->netFirePending = 0;
    flags |= kCreatureNetFire;
    // Weapon and target are sent only when they differ from the last shot's; the receiver keeps
    // the previous ones.
    if (c->flyer.control.aimTargetUid != c->netTargetUid || c->firedWeaponUid != c->netWeaponUid)
      flags |= kCreatureNetNewTarget;
  }
  if (!flags) return 0;
  const uint32_t tick = gpComm->sendTime;
  // A creature that no copter is near sends at most one entry per 1000 of send time.
  if (tick - c->netLastSendTick < 1000 && !inView) return 0;
  c->netLastSendTick = tick;
  if (c->unit.NetSlot) flags |= kCreatureNetShortRef;
  // The length at the front of the message doubles as the write position, and the last Put16 moves
  // it past this entry.
  const uint16_t length = Get16(message);
  uint8_t* p = message + length;
  *p++ = flags;
  if (flags & kCreatureNetShortRef) {
    *p++ = c->unit.NetSlot;
  } else {
    // Three bytes, highest first, and without the army, which the receiver knows from the sender.
    const uint32_t ref = item->Uid & kSerialMask;
    *p++ = static_cast<uint8_t>(ref >> 16);
    *p++ = static_cast<uint8_t>(ref >> 8);
    *p++ = static_cast<uint8_t>(ref);
  }
  // Low bytes of X and Y come first, then the high ones: X 300 and Y 40 are sent as 44, 40, 1, 0.
  if (flags & kCreatureNetPos) {
    *p++ = static_cast<uint8_t>(item->X);
    *p++ = static_cast<uint8_t>(item->Y);
    *p++ = static_cast<uint8_t>(static_cast<uint16_t>(item->X) >> 8);
    *p++ = static_cast<uint8_t>(static_cast<uint16_t>(item->Y) >> 8);
    c->netPos = pos;
    c->netPosTime = t;
  }
  if (flags & kCreatureNetFacing) {
    *p++ = item->Facing;
    c->netFacing = item->Facing;
    c->netFacingTime = t;
  }
  if (flags & kCreatureNetHeading) {
    *p++ = heading;
    c->netHeading = heading;
    c->netHeadingTime = t;
  }
  if (flags & kCreatureNetMode) {
    *p++ = static_cast<uint8_t>(c->flyer.thrust);
    c->netAnimMode = c->flyer.thrust;
  }
  // Altitude goes high byte first, the opposite order to the message length.
  if (flags & kCreatureNetAltitude) {
    *p++ = static_cast<uint8_t>(static_cast<uint16_t>(item->Altitude) >> 8);
    *p++ = static_cast<uint8_t>(item->Altitude);
    c->netAltitude = item->Altitude;
  }
  if ((flags & kCreatureNetFire) && (flags & kCreatureNetNewTarget)) {
    const uint32_t w = c->firedWeaponUid, target = c->flyer.control.aimTargetUid;
    *p++ = static_cast<uint8_t>(w >> 16);
    *p++ = static_cast<uint8_t>(w >> 8);
    *p++ = static_cast<uint8_t>(w);
    *p++ = static_cast<uint8_t>(target >> 16);
    *p++ = static_cast<uint8_t>(target >> 8);
    *p++ = static_cast<uint8_t>(target);
    c->netWeaponUid = w;
    c->netTargetUid = target;
  }
  Put16(message, static_cast<uint16_t>(p - message));
  return 1;
}

// Packs the states of one army's deployed creatures into as few messages as the split size allows.
void CreatureSendSideStates(int army) {
  if (army < 0 || army > 4) return;
  uint8_t message[kCreatureMsgCapacity] = {};
  Put16(message, kCreatureMsgHeader);
  Put16(message + 2, kCreatureMsgKind);
  UidList* list = ArmyForces[army == 4 ? 0 : army];
  if (!list) return;
  bool first = true;
  for (int32_t i = 0; i < list->count; ++i) {
    Creature* c = AsCreature(ItemFromUid(list->array[i]));
    // Armies 0 and 4 share a list, so each creature's own army has to be compared.
    if (!c || c->unit.item.Army != army || (c->unit.item.Flags & kItemUndeployed)) continue;
    if (first) {
      Put32(message + 4, c->unit.item.Uid);
      first = false;
    }
    CreatureEncodeState(message, c);
    // Checked after an entry was added, so the capacity must lie above the split size by at least
    // the largest entry, 19 bytes. Setting the length back keeps the header for the next message.
    if (Get16(message) > kCreatureMsgSplit) {
      ArmyMessageSend(message);
      Put16(message, kCreatureMsgHeader);
    }
  }
  if (Get16(message) > kCreatureMsgHeader) ArmyMessageSend(message);
}

void CreatureSendStates() {
  if (!GameInfo.NetworkMode) return;
  for (int army = 0; army <= 4; ++army)
    if (ArmyIsLocalNet(army)) CreatureSendSideStates(army);
}

// Reads one entry into the creature's net fields and returns the start of the next, or null when
// the entry runs past the end. FollowReceived and CreatureMove act on the fields later.
const uint8_t* CreatureDecodeState(const uint8_t* entry, const uint8_t* end, int army) {
  if (entry >= end || army < 0 || army > 4) return nullptr;
  const uint8_t flags = entry[0];
  const int size = EntrySize(flags);
  // The whole size is checked once here, so the reads below need no checks of their own.
  if (end - entry < size) return nullptr;
  const uint8_t* p = entry + 1;
  uint32_t uid;
  if (flags & kCreatureNetShortRef) {
    uid = GameInfo.NetSlotUnits[army][*p++];
  } else {
    // Puts the uid together from the army above bit 20 and a 21-bit serial, whose top five bits
    // are in the first byte. For army 2 the army part is 0x400000.
    uid = (static_cast<uint32_t>(army) << 21) | (static_cast<uint32_t>(p[0] & 0x1F) << 16) | (p[1] << 8) | p[2];
    p += 3;
  }
  Creature* c = AsCreature(ItemFromUid(uid));
  // An entry for a creature unknown here is skipped whole, so the ones after it are still read.
  if (!c) return entry + size;
  c->netReceivedFlags |= static_cast<uint32_t>(flags) << 24;
  if (flags & kCreatureNetPos) {
    const int x = static_cast<int16_t>(p[0] | (p[2] << 8));
    const int y = static_cast<int16_t>(p[1] | (p[3] << 8));
    c->netPos = PackPoint(x, y);
    p += 4;
  }
  if (flags & kCreatureNetFacing) c->netFacing = *p++;
  if (flags & kCreatureNetHeading) c->netHeading = *p++;
  if (flags & kCreatureNetMode) {
    const int mode = *p++;
    // An unknown mode is not one this machine can play.
    if (mode < kCreatureModeCount) c->netAnimMode = mode;
  }
  if (flags & kCreatureNetAltitude) {
    c->netAltitude = static_cast<int16_t>((p[0] << 8) | p[1]);
    p += 2;
  }
  // Without the new-target flag the shot uses the weapon and target kept from an earlier entry.
  if (flags & kCreatureNetFire) c->netFirePending = 1;
  if ((flags & kCreatureNetFire) && (flags & kCreatureNetNewTarget)) {
    c->netWeaponUid = (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
    c->netTargetUid = (static_cast<uint32_t>(p[3]) << 16) | (p[4] << 8) | p[5];
    p += 6;
  }
  // A copy follows what it receives, so a goal of its own is dropped.
  c->unit.MoveGoal = kNoPoint;
  return p;
}

// Returns 0 for a message whose kind or length does not fit the received size, and 1 once its
// entries have been gone through.
int CreatureMessageReceive(const uint8_t* message, size_t size, int army) {
  if (!message || size < kCreatureMsgHeader || army < 0 || army > 4) return 0;
  const uint16_t length = Get16(message);
  if (Get16(message + 2) != kCreatureMsgKind || length < kCreatureMsgHeader || length > size) return 0;
  (void)Get32;
  const uint8_t* end = message + length;
  // Each entry takes at least 2 bytes, so the loop moves forward. A cut-off entry yields null and
  // ends it, with the earlier entries already applied.
  for (const uint8_t* p = message + kCreatureMsgHeader; p && p < end;) p = CreatureDecodeState(p, end, army);
  return 1;
}
