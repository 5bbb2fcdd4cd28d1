/*
 * Carries foot units through their whole life: creation, changes of type, deployment, hits, death,
 * saving and loading. A Trooper wraps a Unit, which wraps an Item; functions take the Item and get
 * back to the Trooper through AsTrooper. The animation sets, name tables and mottled colour tables
 * are shared by all troopers, and a type's set must be loaded before a display element points at
 * it. Full health comes from the stats row for type, difficulty and grade, so a change of type
 * looks it up again. A hit runs from TrooperHit through Die to TrooperPlayDeath, which picks the
 * death action. LoadTrooper first builds a fresh trooper with CreateTrooper, then lays the saved
 * blocks over it.
 */
#include "units/trooper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/comm.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "ui/dashboard.h"
#include "units/actions.h"
#include "units/troopermsg.h"
#include "units/selection.h"
#include "units/target.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "units/unitdefs.h"
#include "units/unit.h"
#include "world/force.h"
#include "world/grid.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/position.h"
#include "world/wobject.h"
#include "world/weaponslots.h"

namespace {

struct TypeRow {
  const char* file;
  int loadArg;
};
// Indexed by trooper type, the same number that saves and the weapon rules use, so rows must keep
// their places. Types may share a file, as 1 and 21 do, yet each still gets its own set in gSets.
constexpr TypeRow kTypes[kTrooperTypes] = {
    {"rifleman.ani", 10},    {"bazookaman.ani", 10},  {"grenadier.ani", 10},      {"flamer.ani", 10},
    {"mortarman.ani", 10},   {"sweeper.ani", 10},     {"m80.ani", 10},            {"zombie.ani", 60},
    {"scientists.ani", 60},  {"spacewomanp.ani", 10}, {"spacewomanm.ani", 10},    {"spacemang.ani", 10},
    {"spacemanm.ani", 10},   {"alienworm.ani", 10},   {"alienspider.ani", 10},    {"ant.ani", 10},
    {"humanoid.ani", 10},    {"fieldcommander.ani", 10}, {"alienboss.ani", 10},   {"eyeball.ani", 10},
    {"robot.ani", 10},       {"bazookaman.ani", 10},  {"sweeper.ani", 10},        {"sweeper.ani", 10},
    {"sweeper.ani", 10},     {"Brask.ani", 10},
};

// Display elements point straight into this array, so a set must not be freed while an element
// still uses it. Set 0 also serves as the base that the other types are loaded with.
Anim gSets[kTrooperTypes];

// Personal names of the four tables; a name is handed out once until all
// of its table are in use.
const char* const kSoldierNames[] = {"Abel",  "Bram",   "Cato",  "Dorn",  "Eskil", "Falk",  "Gunnar", "Hale",
                                     "Ivo",   "Jory",   "Kell",  "Lund",  "Mace",  "Nils",  "Orrin",  "Pike",
                                     "Quill", "Rusk",   "Stig",  "Tarn",  "Ulf",   "Vance", "Wick"};
const char* const kSpacewomanNames[] = {"Ada",  "Bryn",  "Cleo",  "Dara", "Edda", "Fern",  "Gala",
                                        "Hild", "Iona",  "Juno",  "Kira", "Lyra", "Mira",  "Nell",
                                        "Oona", "Pia",   "Rhea",  "Sela", "Tove", "Vesna", "Wren"};
const char* const kSpacemanNames[] = {"Arlo", "Boris", "Cyril", "Dmitri", "Emrys", "Felix",
                                      "Gideon", "Hugo", "Ilya", "Jasper", "Kasimir", "Leif",
                                      "Milo", "Nestor", "Otto", "Piotr", "Rurik", "Silas"};
const char* const kAlienNames[] = {"Xq'a",  "Zhul",   "Vrek",   "Ith",    "Orrgh",  "Skree", "Thakk", "Ulvo",
                                   "Ngarr", "Phexx",  "Qoth",   "Rillix", "Sszar",  "Tchk",  "Uumek", "Vosk",
                                   "Wyrr",  "Xhal",   "Yggo",   "Zzrit",  "Akkra",  "Brool", "Cthex", "Drax",
                                   "Eelo",  "Fthagg", "Gorrax", "Hssik",  "Irrk",   "Jhool", "Kzzt",  "Lurr"};
// A name is handed out as its index, and used[] marks that index as taken. The alien table fills
// all 32 marks, so a longer table needs a larger array.
struct NameTable {
  const char* const* names;
  int size;
  bool used[32];
};
// The order is the one TrooperNameTableOf returns: 0 soldiers, 1 spacewomen, 2 spacemen, 3 aliens.
// The sizes are written by hand, and the asserts below hold them to the arrays.
NameTable gNames[kTrooperNameTables] = {
    {kSoldierNames, 23, {}}, {kSpacewomanNames, 21, {}}, {kSpacemanNames, 18, {}}, {kAlienNames, 32, {}}};
static_assert(std::size(kSoldierNames) == 23 && std::size(kSpacewomanNames) == 21);
static_assert(std::size(kSpacemanNames) == 18 && std::size(kAlienNames) == 32);

// Mottled colour tables of the zombie looks: the army colour slots of each
// table take shades of the four armies in an order the look picks.
uint8_t gZombieTables[64][256];
bool gZombieBuilt = false;

bool NetworkGame() { return GameInfo.NetworkMode != 0; }
bool ValidType(int type) { return type >= 0 && type < kTrooperTypes; }
uint32_t Clock() { return GameInfo.GameClockMs; }

Trooper* T(Item* item) { return AsTrooper(item); }

// Without a stats row the health is 0, which TrooperHit treats as already dead.
int StatsHealth(int type, int difficulty, int grade) {
  const TroopStatsRow* row = TroopStatsFor(type, difficulty, grade);
  return row ? row->health : 0;
}

void SetPartsRemap(Item* item, const uint8_t* table) { SetItemPartsRemap(&item->Parts, table); }

// Only flags the weapon and frees nothing, so the mark can be taken back, as LoadTrooper does for
// a zombie's saved hands. A uid that finds no item is ignored.
void MarkGone(uint32_t uid) {
  if (Item* weapon = ItemFromUid(uid)) weapon->State |= kStateGone;
}

// Exchanges the set pointer alone; no command of the new set is chosen here.
void SetElementSet(Trooper* t, int type) {
  if (DisplayElement* e = ItemElement(&t->unit.item)) e->anim = &gSets[type];
}

// The flamerman's burst and the m80's bang.
void Explode(Item* at, int army) {
  CreateExplosion(at->X, at->Y, at->Altitude, 149, army, 0, 28, 0, 0, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Fields the common code reads

int32_t TrooperTypeOf(const Item* trooper) {
  const Trooper* t = AsTrooper(trooper);
  return t ? t->TrooperType : 0;
}
// Troopers have no probe points, so the count is 0 and the output array stays untouched.
int TrooperProbePoint(const Item*, uint32_t*) { return 0; }

uint32_t TrooperLastDroppedUid(const Item* trooper) {
  const Trooper* t = AsTrooper(trooper);
  return t ? t->DroppedUid : 0;
}

int TrooperHeroFlag(const Item* trooper) {
  const Trooper* t = AsTrooper(trooper);
  return t ? t->Hero : 0;
}
// The boost counts as running while its end time is non-zero. The clock is not compared here, so
// ending the boost means clearing the field.
int TrooperSpeedBoost(const Item* trooper) {
  const Trooper* t = AsTrooper(trooper);
  return t && t->AdrenalineEnd != 0;
}
// Hands out a reference, so there is no null result to fall back on: the caller must pass an item
// that is a trooper.
int32_t& TrooperCurrentAction(Item* trooper) { return reinterpret_cast<Trooper*>(trooper)->CurrentAction; }
int32_t& TrooperPendingAction(Item* trooper) { return reinterpret_cast<Trooper*>(trooper)->PendingAction; }

uint32_t TrooperVehicleUid(const Item* trooper) {
  const Trooper* t = AsTrooper(trooper);
  return t ? t->RideUid : 0;
}
void TrooperSetVehicleUid(Item* trooper, uint32_t vehicleUid) {
  if (Trooper* t = AsTrooper(trooper)) t->RideUid = vehicleUid;
}
void TrooperForgetBoarding(Item* trooper) {
  if (Trooper* t = AsTrooper(trooper)) t->BoardUid = 0;
}

// ---------------------------------------------------------------------------
// Animations and names

const char* TrooperAnimFile(int type) { return ValidType(type) ? kTypes[type].file : nullptr; }
int TrooperAnimLoadArg(int type) { return ValidType(type) ? kTypes[type].loadArg : 0; }
Anim* TrooperAnimSet(int type) { return ValidType(type) ? &gSets[type] : nullptr; }

// Returns 1 when the set is ready, also when it was loaded before, so callers can use it as a
// gate. Type 0 is loaded first because its set is passed to AnimLoad as the base of the others;
// the recursion therefore goes one level deep at most.
int LoadTrooperAnimations(int type) {
  if (!ValidType(type)) return 0;
  if (AnimIsLoaded(&gSets[type])) return 1;
  if (type != 0 && !LoadTrooperAnimations(0)) return 0;
  if (!ChangeToDataDir("data\\ani")) return 0;
  // Colours 0..9 of the pictures are the army's slots, drawn through the
  // trooper's colour table.
  if (!AnimLoad(kTypes[type].file, &gSets[type], type ? &gSets[0] : nullptr, kTypes[type].loadArg, kBitmapRleArmy))
    return 0;
  // Reached only when a set has just been loaded. Rows 7, 8 and 9 are the numbers TrooperHit and
  // TrooperPlayDeath play for hits and deaths.
  WeaponTypePreload(1);
  for (int row : {7, 8, 9}) PreloadSfxRow(row);
  if (type == 0) {
    Anim& base = gSets[0];
    for (int i = 0; i < base.commandCount; ++i)
      if (base.commands[i].id == 70) base.commands[i].next = -1;
  }
  return 1;
}

void FreeTrooperAnimations() {
  for (Anim& a : gSets) AnimFree(&a);
}

// The result is always a valid index into gNames. Types that are neither listed here nor alien,
// the ant among them, take soldier names.
int TrooperNameTableOf(int type) {
  switch (type) {
    case 9:
    case 10:
      return 1;
    case 11:
    case 12:
    case 20:
      return 2;
    default:
      return TrooperTypeIsAlien(type) ? 3 : 0;
  }
}
int TrooperNameTableSize(int table) { return table >= 0 && table < kTrooperNameTables ? gNames[table].size : 0; }

// Starts at a random index and walks on with wrap-around to the first free name. In the table of
// 18 with start 16 and both 16 and 17 taken, the third try is (16 + 2) % 18 = 0. With the whole
// table in use the start index is returned, so names then repeat.
int PickTrooperName(int type) {
  NameTable& table = gNames[TrooperNameTableOf(type)];
  const int start = GameRand() % table.size;
  for (int i = 0; i < table.size; ++i) {
    const int at = (start + i) % table.size;
    if (!table.used[at]) {
      table.used[at] = true;
      return at;
    }
  }
  return start;
}

// The index is looked up in the table of the current type, so a change of type can change the name
// shown. An index beyond that table gives an empty string.
const char* TrooperDisplayName(const Item* trooper) {
  const Trooper* t = AsTrooper(trooper);
  if (!t) return "";
  const NameTable& table = gNames[TrooperNameTableOf(t->TrooperType)];
  return t->DisplayName >= 0 && t->DisplayName < table.size ? table.names[t->DisplayName] : "";
}

// The only place where marks are cleared: destroying a trooper does not release its name. Living
// troopers keep their index, so a name given out after a reset may match one still on the map.
void TrooperNamesReset() {
  for (NameTable& t : gNames) std::memset(t.used, 0, sizeof t.used);
}

// Built on first use from a fixed seed instead of GameRand, so a look number gives the same
// colours in every run and building draws nothing from the game's random sequence. That is why a
// save needs only the look number. Entries 0 to 9 are mixed; the rest stay neutral.
const uint8_t* ZombieRemapTable(int look) {
  if (!gZombieBuilt) {
    uint32_t seed = 0x2545F491u;
    for (int l = 0; l < 64; ++l) {
      for (int i = 0; i < 256; ++i) gZombieTables[l][i] = NeutralRemap[i];
      for (int i = 0; i < 10; ++i) {
        seed = seed * 1103515245u + 12345u;
        gZombieTables[l][i] = ArmyRemap[(seed >> 16) & 3][i];
      }
    }
    gZombieBuilt = true;
  }
  // Looks count from 1: look 64 reads table 63, while 0 or 65 falls back to look 1.
  return gZombieTables[(look < 1 || look > 64 ? 1 : look) - 1];
}

// ---------------------------------------------------------------------------
// Predicates

int TrooperTypeIsAlien(int type) { return type >= 13 && type <= 19 && type != kTrooperAnt; }
int TrooperTypeIsRegularSoldier(int type) { return type == 0 || type == 1 || type == 2 || type == 4 || type == 5; }
// M80Army holds the army plus 1, so army 0 is stored as 1 and 0 means not active.
int TrooperIsM80Active(const Item* item) {
  const Trooper* t = AsTrooper(item);
  return t && t->M80Army != 0;
}
Item* TrooperFindByUid(uint32_t uid) {
  Item* item = ItemFromUid(uid);
  return IsTrooper(item) ? item : nullptr;
}

// ---------------------------------------------------------------------------
// Blocking

int TrooperBlockWeight(Item* trooper, Item* item, uint32_t point, uint32_t origin) {
  // Weights are summed over a cell by TrooperCellBlocked, and 15 is a full block. A trooper never
  // blocks itself, and items count only at exactly its altitude.
  if (!item || item == trooper) return 0;
  if (trooper && item->Altitude != trooper->Altitude) return 0;
  // Objects add their movement cost only where the tile's own Move value is above 0; weapons lying
  // on the ground never add anything.
  if (item->Type == kItemTypeObject || item->Type == kItemTypeWeapon) {
    const uint16_t tile = PosToTileIndex(point);
    const int8_t* move = MapState.Layers.Move;
    const bool costly = move && tile < MapState.Layers.TileCount && move[tile] > 0;
    return costly && item->Type == kItemTypeObject ? ObjectMovementCost(item) : 0;
  }
  if (!trooper) return 15;
  // Vehicles and creatures block only when the origin is nearer to their centre than the trooper
  // is now. With the trooper 20 away, an origin 12 away gives 15 and one 28 away gives 0.
  if (item->Type == kItemTypeVehicle || item->Type == kItemTypeCreature) {
    const uint32_t at = PackPoint(item->X, item->Y);
    return PointDistance(origin, at) < PointDistance(PackPoint(trooper->X, trooper->Y), at) ? 15 : 0;
  }
  return 15;
}

int TrooperCellBlocked(Item* trooper, uint32_t point, uint32_t origin) {
  // The walk stops once the sum reaches 15, but the last item may carry it past that, as 10 + 15 =
  // 25. Callers should therefore test for 15 or more, not for equality.
  int sum = 0;
  for (Item* it = GridItemsAtPoint(point, &MapWorldGrid); it && sum < 15; it = it->QueryNext)
    sum += TrooperBlockWeight(trooper, it, point, origin);
  const uint16_t tile = PosToTileIndex(point);
  const int8_t* move = MapState.Layers.Move;
  if (move && tile < MapState.Layers.TileCount && move[tile] >= 15) return std::max(sum, 15);
  // A step of 17 or more up or down is a wall. From altitude 40 a standing height of 56 passes and
  // 57 blocks.
  if (trooper && std::abs(StandHeightAt(trooper, point) - trooper->Altitude) >= 17) return std::max(sum, 15);
  return sum;
}

// ---------------------------------------------------------------------------
// Creation

Item* CreateTrooper(const char* name, int x, int y, int colour, int army, uint32_t flags, int loading,
                    uint32_t uid, int findFreeSpot, int facing, int trooperType, int grade, int group,
                    int altitude) {
  // Armies run from 0 to 4, but only 0 to 3 have a force list and a network colour. A new trooper
  // may be made only by the machine that owns its army; the loading flag lifts that rule.
  if (!ValidType(trooperType) || army < 0 || army > 4) return nullptr;
  if (!loading && !ArmyIsLocal(army)) return nullptr;
  if (!LoadTrooperAnimations(trooperType)) return nullptr;
  // Zeroed memory matters: fields not set below, such as M80Army, RideUid and Hero, rely on
  // starting at 0.
  auto* t = static_cast<Trooper*>(TrackedCalloc(1, sizeof(Trooper)));
  if (!t) return nullptr;
  Unit& u = t->unit;
  Item& item = u.item;

  uint32_t point = PackPoint(x, y);
  const int ground = GroundHeightAtTile(PosToTileIndex(point));
  // Height above the ground is added to y: with ground 10 and altitude 50, y 200 becomes 240.
  if (altitude != kGroundAltitude && altitude > ground) point = PackPoint(x, y + (altitude - ground));
  if (findFreeSpot) FindClearCellNear(point, &point);
  // Resolved after the search for a free spot, because the spot found may lie at another height
  // than the point asked for.
  if (altitude == kGroundAltitude) altitude = SurfaceHeightAt(point);

  item.Army = static_cast<int8_t>(army);
  item.Flags = flags | kItemMap;
  UnitInitBlock(&u);
  item.Facing = static_cast<uint8_t>(facing);
  u.AimFacing = u.SpawnFacing = static_cast<uint8_t>(facing);
  t->CurrentAction = 0;
  // -1 stands for no request, since 0 is a real facing.
  t->AskedFacing = -1;
  if (IsFriendlyToLocalSide(&item)) item.Flags |= kItemStratMap;
  if (army == LocalArmy) {
    u.AiMode = kAiStandfire;
    u.Group = group ? group : 1;
  } else {
    u.AiMode = kAiAttack;
    if (group) u.Group = group;
  }
  // On failure the bare record is simply freed. Once this has succeeded, the trooper must go
  // through DestroyTrooper, which also unlinks it.
  if (!ItemInit(&item, name, kItemTypeTrooper, point, Rect{-16, -16, 16, 16}, loading, uid)) {
    TrackedFree(t);
    return nullptr;
  }
  item.HitBox[0] = -16;
  item.HitBox[1] = -16;
  item.HitBox[2] = 6;
  item.HitBox[3] = 16;
  UnitAssignNetSlot(&u);
  u.AiControlled = 1;

  // A single-player game overrides the colour passed in: types 9 to 12 and the robot get 2, and
  // aliens go by grade, 1 to 4, 2 to 3, 3 to 5 and others to 0. A network game uses the colour of
  // the army. Whatever is still out of range becomes neutral.
  int remap = colour;
  const bool single = !NetworkGame();
  if (single && ((trooperType >= 9 && trooperType <= 12) || trooperType == kTrooperRobot)) {
    remap = 2;
  } else {
    if (!single && army < 4) remap = GetArmyColor(army);
    if (single && TrooperTypeIsAlien(trooperType)) remap = grade == 1 ? 4 : grade == 2 ? 3 : grade == 3 ? 5 : 0;
  }
  if (remap < 0 || remap >= kRemapCount) remap = kRemapNeutral;
  u.Remap = u.BaseRemap = remap;

  u.OnGround = 1;
  item.Height = 24;
  GridItemChanged(&item);
  // The random delay of up to a second keeps troopers created together from all searching for
  // targets at the same moment.
  u.NextSearchTime = static_cast<uint32_t>(GameRand() % 1000) + Clock();
  u.HomePoint = point;
  if (!name || !*name || std::strncmp(name, "green", 5) == 0) t->DisplayName = PickTrooperName(trooperType);

  t->TrooperType = trooperType;
  u.StatsType = trooperType;
  u.StatsGrade = static_cast<uint8_t>(grade >= 0 && grade <= 3 ? grade : 0);
  // The local army always uses stats row 3, so the difficulty setting changes only the other
  // armies.
  u.StatsDifficulty = army == LocalArmy ? 3 : Clamp(GameInfo.Difficulty, 0, 2);
  const Rect part{-16, -16, 16, 16};
  InitItemParts(&item.Parts, 1, &part, item.X, item.Y, part, UnitRemapTable(remap), &item);
  if (army < 4 && ArmyForces[army]) UidListAppend(ArmyForces[army], item.Uid);
  SetElementSet(t, trooperType);

  if ((flags & kItemInvisible) || !IsFriendlyToLocalSide(&item)) ItemConceal(&item, 0);
  SetAction(&item, 1);
  item.FullHealth = item.Health = StatsHealth(u.StatsType, u.StatsDifficulty, u.StatsGrade);
  ItemSetAltitude(&item, altitude);
  if (DisplayElement* e = ItemElement(&item)) e->facing = 0;
  ItemSyncElements(&item);

  // Starts the trooper in ignore mode for 3000 ms. The normal mode has to be stored before AiMode
  // is overwritten, or there would be nothing to return to.
  if (flags & 0x40000000u) {
    u.TimedAutonomy = 1;
    u.AiControlled = 1;
    u.SavedAiMode = u.AiMode;
    u.TimedAutonomyEnd = Clock() + 3000;
    u.AiMode = kAiIgnore;
  }
  // Comes after the ordinary stats and set, because TrooperMakeHero replaces both, and before the
  // network message, so the item is announced in its final state.
  if (name && (std::strcmp(name, "brask") == 0 || std::strcmp(name, "Brask") == 0)) TrooperMakeHero(&item);
  // The other machines learn of the trooper before any message names it.
  if (!loading && GameInfo.NetworkMode != 0 && ArmyIsLocal(army)) itemCreateMessageSend(&item);
  return &item;
}

// The hero keeps his TrooperType, which still decides what weapons fit him; only the stats type
// and the animation set change. Health is refilled, so a caller that wants to keep the old value
// must put it back, as LoadTrooper does.
void TrooperMakeHero(Item* item) {
  Trooper* t = T(item);
  if (!t || !LoadTrooperAnimations(kTrooperHeroType)) return;
  t->Hero = 1;
  t->unit.StatsType = kTrooperHeroType;
  item->FullHealth = item->Health =
      StatsHealth(kTrooperHeroType, t->unit.StatsDifficulty, t->unit.StatsGrade);
  SetElementSet(t, kTrooperHeroType);
}

// ---------------------------------------------------------------------------
// Type changes

int TrooperIdleAction(Item* item, Item* weapon) {
  // Chooses by weapon type, then pose, then firing stance. With weapon type 1 in pose 1 the result
  // is 26 in the stance and 4 out of it; pose 2 gives 6 either way. A null weapon counts as type 0
  // and takes the default row, a null item as pose 0.
  const Trooper* t = T(item);
  const int pose = item ? GetActionState(item) : 0;
  const bool stance = t && t->FiringStance;
  const int type = weapon ? WeaponTypeOf(weapon) : 0;
  switch (type) {
    case 1: case 4: case 7: case 8: case 9: case 10: case 29: case 30: case 44: case 45: case 46:
    case 47: case 48: case 51: case 53: case 80: case 116:
      return pose == 1 ? (stance ? 26 : 4) : pose == 2 ? 6 : (stance ? 25 : 1);
    case 24: case 25: case 26: case 39: case 40: case 60: case 61: case 62: case 63: case 64: case 67:
    case 69: case 70:
      return pose == 1 ? (stance ? 31 : 4) : pose == 2 ? 6 : 1;
    case 43: case 54: case 55: case 65:
      return 1;
    default:
      return pose == 1 ? 4 : pose == 2 ? 6 : 1;
  }
}

// Common path for every change of type except the hero's, whom it refuses. It renews FullHealth
// but leaves Health alone, so callers wanting a healed trooper set that themselves.
int TrooperSetType(Item* item, int type) {
  Trooper* t = T(item);
  if (!t || !ValidType(type) || t->Hero) return 0;
  if (!LoadTrooperAnimations(type)) return 0;
  t->TrooperType = type;
  Unit& u = t->unit;
  if (u.StatsType != kTrooperHeroType) {
    u.StatsType = type;
    item->FullHealth = StatsHealth(type, u.StatsDifficulty, u.StatsGrade);
  }
  DisplayElement* e = ItemElement(item);
  const int setType = u.StatsType == kTrooperHeroType ? kTrooperHeroType : type;
  // The animation is restarted only when the set really changes. A dead trooper keeps its current
  // command in the new set; a living one gets the idle command for its weapon and pose.
  if (e && e->anim != &gSets[setType]) {
    e->anim = &gSets[setType];
    if (item->Health == 0) {
      AnimSetCommand(e, e->command, 1, 100);
    } else {
      const int action = TrooperIdleAction(item, UnitCurrentWeapon(&u));
      const int command = ActionCommand(action, t->Hero);
      if (command) AnimSetCommand(e, command, 1, TrooperAnimSpeed(item));
    }
  }
  t->FiringStance = 0;
  // The look runs from 1 to 64 to match ZombieRemapTable. Look and destination are overwritten
  // here, so LoadTrooper restores both afterwards.
  if (type == kTrooperZombie) {
    item->Flags |= kItemNoRespawn;
    t->ZombieLook = 1 + GameRand() % 64;
    u.Destination = 0;
    SetPartsRemap(item, ZombieRemapTable(t->ZombieLook));
  }
  return 1;
}

// Gives the type a trooper turns into to carry a weapon, with type 0 for weapons that have no row.
// The -1 for weapon 0 is turned down by TrooperSetType, which leaves the trooper as it is.
int TrooperReplacementType(int weaponType) {
  switch (weaponType) {
    case 0: return -1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 1;
    case 5: return 4;
    case 20: return 5;
    case 43: return 7;
    case 52: return 4;
    default: return 0;
  }
}

namespace {
// Weapon 0 suits everyone, the general weapons suit type 0 alone, and an unlisted weapon suits
// nobody.
bool Fits(int trooperType, int w) {
  if (w == 0) return true;
  if (w == 1 || (w >= 7 && w <= 19) || (w >= 21 && w <= 41) || (w >= 60 && w <= 64) || (w >= 66 && w <= 70))
    return trooperType == 0;
  switch (w) {
    case 2: return trooperType == 2;
    case 3: return trooperType == 3;
    case 4: return trooperType == 1;
    case 5: return trooperType == 4;
    case 20: return trooperType == 5;
    case 42: return trooperType == 6;
    case 43: return trooperType == 7;
    case 44: case 45: return trooperType == 16;
    case 46: return trooperType == 16 || trooperType == 0;
    case 48: return trooperType == 19;
    case 50: return trooperType == 10;
    case 51: return trooperType == 9;
    case 52: return trooperType == 12 || trooperType == 4;
    case 53: return trooperType == 11;
    case 54: return trooperType == 13;
    case 55: return trooperType == 14 || trooperType == 15;
    case 56: return trooperType == 17;
    case 57: return trooperType == 18;
    case 65: return trooperType == 20;
    case 116: return trooperType == 21;
    default: return false;
  }
}
}  // namespace

int TrooperWeaponFits(const Item* item, int weaponType) {
  const Trooper* t = AsTrooper(item);
  return t && Fits(t->TrooperType, weaponType);
}

// A trooper that already fits keeps its type. With weapon 52 a type 12 stays as it is, while a
// type 0 becomes type 4.
void TrooperTypeForWeapon(Item* item, int weaponType) {
  Trooper* t = T(item);
  if (!t || Fits(t->TrooperType, weaponType)) return;
  TrooperSetType(item, TrooperReplacementType(weaponType));
}

// Takes the trooper out of the player's hands: it is deselected, given to the AI and loses its
// destination. M80Start is set to the present clock, so LoadTrooper has to put the saved start
// back after calling this.
void TrooperSetM80(Item* item, int army) {
  Trooper* t = T(item);
  if (!t || t->TrooperType == kTrooperZombie) return;
  if (item->State & kStateSelected) SelectionRemove(item, 1);
  t->M80Army = army + 1;
  t->M80Start = Clock();
  t->unit.AiControlled = 1;
  t->unit.Destination = 0;
  TrooperSetType(item, kTrooperM80man);
}

// Does nothing for one already a zombie or under the m80. The old weapon is only marked gone, and
// a new weapon of type 43 takes slot 0.
void TrooperSetZombie(Item* item) {
  Trooper* t = T(item);
  if (!t || t->TrooperType == kTrooperM80man || t->TrooperType == kTrooperZombie || t->M80Army) return;
  Unit& u = t->unit;
  MarkGone(u.SlotUids[0]);
  Item* hands = WeaponCreate(nullptr, item->Army, GetObjectTemplate(45, 43, 0), 0, kItemUndeployed, 1, 0);
  // The hands go into the slot before TrooperSetType runs, because that function picks the idle
  // animation from the unit's current weapon. If none could be made, the slot is left empty.
  u.SlotUids[0] = hands ? hands->Uid : 0;
  item->FullHealth = item->Health = StatsHealth(kTrooperZombie, Clamp(GameInfo.Difficulty, 0, 3), 1);
  TrooperSetType(item, kTrooperZombie);
  SendTrooperSetWeapon(item, u.SlotUids[0], 0);
}

// Leaves the trooper unarmed, without a destination and in ignore mode. Current health is kept.
void TrooperSetScientist(Item* item) {
  Trooper* t = T(item);
  if (!t || t->TrooperType == kTrooperM80man || t->TrooperType == kTrooperZombie) return;
  t->unit.Destination = 0;
  t->unit.AiMode = kAiIgnore;
  TrooperSetType(item, kTrooperScientist);
  MarkGone(t->unit.SlotUids[0]);
  t->unit.SlotUids[0] = 0;
}

// Remap holds the disguise while BaseRemap keeps the real colour, which is how it can be brought
// back. Without a disguise this returns at once, so it may be called freely.
void TrooperRestorePalette(Item* item) {
  Unit* u = AsUnit(item);
  if (!u || u->DisguiseColor == kNoDisguise) return;
  u->DisguiseColor = kNoDisguise;
  ItemReveal(item);
  u->Remap = u->BaseRemap;
  SetPartsRemap(item, UnitRemapTable(u->Remap));
}

// ---------------------------------------------------------------------------
// Deploy

void DeployTrooper(Item* item, uint32_t position, int altitude, int reset) {
  // Puts a trooper back on the map. With reset it starts afresh in action, ride, m80 state, slot
  // and AI mode; without it those are kept and only the movement goal, unit state and command are
  // cleared.
  Trooper* t = T(item);
  if (!t) return;
  Unit& u = t->unit;
  u.MoveGoal = 0;
  UnitResetState(&u);
  std::memset(&t->Command, 0, sizeof t->Command);
  if (reset) {
    t->Command.DesiredFacing = t->Command.DesiredFacing2 = item->Facing;
    u.AimFacing = item->Facing;
    SetAction(item, 1);
    t->RideUid = 0;
    t->M80Army = 0;
    t->CurrentAction = 0;
    u.SelectedSlot = 0;
    t->Command.Action = 1;
    u.AiMode = item->Army == LocalArmy ? kAiStandfire : kAiAttack;
  }
  item->Flags &= ~kItemUndeployed;
  GridItemChanged(item);
  const int ground = GroundHeightAtTile(PosToTileIndex(position));
  const int alt = altitude == kGroundAltitude ? SurfaceHeightAt(position) : altitude;
  // The clear cell is sought first and the height shift added afterwards: altitude 60 over ground
  // of 20 adds 40 to y. The ground height is that of the position asked for, not of the cell
  // found.
  FindClearCellNear(position, &position);
  if (altitude != kGroundAltitude && altitude != ground)
    position = PackPoint(PointX(position), PointY(position) + (altitude - ground));
  ItemSetPosition(item, position);
  ItemSetAltitude(item, alt);
  if (DisplayElement* e = ItemElement(item)) DisplayElementShow(e);
  ItemSyncElements(item);
  if (reset) {
    SetAction(item, 1);
    if (!IsFriendlyToLocalSide(item)) ItemConceal(item, 0);
    const Item* weapon = ItemFromUid(u.SlotUids[0]);
    const int w = weapon ? WeaponTypeOf(weapon) : 0;
    if (w == 55) {
      if (t->TrooperType != kTrooperAlienspider && t->TrooperType != kTrooperAnt) TrooperSetType(item, 0);
    } else {
      TrooperTypeForWeapon(item, w);
    }
    // Set a second time because a change of type just above picks an animation command of its own.
    SetAction(item, 1);
    TrooperRestorePalette(item);
  }
  t->BlockedUntil = 0;
  if (t->Hero && item->Army == LocalArmy) {
    int count = 0;
    SelectionGet(&count);
    if (count == 0) {
      // Set down from the player's helicopter, he joins the selection but
      // leaves the controls with the pilot: taking them would ground the
      // helicopter, which takes the controls back only from no one.
      const bool flying = GameInfo.ControlledUnit && IsCopter(GameInfo.ControlledUnit);
      SelectionAdd(item, flying ? 0 : 1);
      UnitSetGroup(&u, 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Damage and death

void TrooperPlayDeath(Item* item, int kind) {
  // Turns the kind of damage into a death action and starts it. An undeployed trooper is skipped,
  // having nothing on the map to show.
  Trooper* t = T(item);
  if (!t || (item->Flags & kItemUndeployed)) return;
  // An m80 man leaves debris instead of a death animation. The flag is cleared here, so anything
  // that depends on it, like the bang in Die, has to come earlier.
  if (t->M80Army) {
    t->M80Army = 0;
    t->Command.Action = 0;
    SpawnDeathDebris(item);
  } else {
    const int pose = GetActionState(item);
    // Poses 0, 1 and 2 give actions 33, 34 and 35; other poses are clamped into that range.
    const int poseDeath = 33 + Clamp(pose, 0, 2);
    int action;
    // Kinds 1 and 4 have actions of their own, 32 and 36, and fall back to 33 when the set lacks
    // them. Kind 3 shows debris and no death action. LoadTrooper recognises a dying trooper by the
    // range 32 to 36, so a new death action must fall within it or widen that test.
    switch (kind) {
      case 1:
        action = ActionAvailable(item, 32) ? 32 : 33;
        break;
      case 2:
        action = poseDeath;
        if (action == 33 && ActionAvailable(item, 33) && t->TrooperType != kTrooperAnt)
          SpawnDirectionalDebris(PackPoint(item->X, item->Y), item->Facing, UnitRemapTable(t->unit.Remap),
                                 item->Altitude);
        break;
      case 3:
        action = 0;
        if (t->TrooperType != kTrooperAnt) SpawnDeathDebris(item);
        break;
      case 4:
        action = ActionAvailable(item, 36) ? 36 : 33;
        break;
      case 5:
        action = ActionAvailable(item, poseDeath) ? poseDeath : 33;
        break;
      default:
        action = poseDeath;
    }
    t->Command.Action = action;
    t->Command.Held = 1;
  }
  if (t->Hero) {
    if (kind != 1) PlayVoice(37, item->Army);
  } else {
    PlaySfx(kind == 1 ? 9 : 8, 0, 0, item->X, item->Y);
  }
  SetAction(item, t->Command.Action);
}

namespace {
// The kill: the m80 bang, the worm's promotion, the death animation.
void Die(Item* item, int kind, uint32_t killerUid) {
  Trooper* t = T(item);
  // Taken off the grid first, so the body no longer blocks cells or turns up in grid queries while
  // its death animation plays.
  WorldGridUnlink(item, &MapWorldGrid);
  // Must run before TrooperPlayDeath, which clears M80Army. If the killer can't be found, the
  // blast belongs to army 4.
  if (t->M80Army) {
    Item* killer = ItemFromUid(killerUid);
    Explode(item, killer ? killer->Army : 4);
  }
  Trooper* killer = T(ItemFromUid(killerUid));
  // A worm that kills becomes a spider. The type changes on every machine that gets here, but only
  // the owner of the killer's army creates the new weapon and tells the others, so the weapon is
  // made once.
  if (killer && killer->TrooperType == kTrooperAlienworm) {
    killer->unit.StatsType = kTrooperAlienspider;
    TrooperSetType(&killer->unit.item, kTrooperAlienspider);
    if (ArmyIsLocal(killer->unit.item.Army)) {
      MarkGone(killer->unit.SlotUids[0]);
      Item* bite = WeaponCreate(nullptr, killer->unit.item.Army, GetObjectTemplate(45, 55, 0), 0, kItemUndeployed, 1, 0);
      killer->unit.SlotUids[0] = bite ? bite->Uid : 0;
      SendTrooperSetWeapon(&killer->unit.item, killer->unit.SlotUids[0], 0);
    }
  }
  TrooperPlayDeath(item, kind);
}
}  // namespace

// Kills without going through the damage steps; Health is left for the caller to set.
void TrooperDie(Item* item, int kind, uint32_t killerUid) {
  if (T(item)) Die(item, kind, killerUid);
}

// The first part, with hit direction, freezing and debris, runs on every machine; the health
// change runs only where the army is local. Hits on a trooper with no health left are dropped, so
// one trooper does not die twice this way.
void TrooperHit(Item* item, int amount, int direction, int kind, uint32_t attackerUid) {
  Trooper* t = T(item);
  if (!t || item->Health == 0) return;
  Unit& u = t->unit;
  // Direction 0 is stored as 1 because 0 reads as no direction, and the flamerman check below
  // tests for that.
  u.HitDirection = static_cast<uint8_t>(direction ? direction : 1);
  u.HitTime = Clock();
  // Kind 6 freezes for 8000 ms, and a further hit starts the time again. The damage itself is
  // still applied below.
  if (kind == 6) {
    u.Frozen = 1;
    u.FrozenUntil = Clock() + 8000;
    if (item->State & kStateSelected) SelectionRemove(item, 1);
  }
  // Values 0 to 64 out of 255 pass, so about a quarter of these hits throw debris.
  if (kind != 1 && kind != 6 && GameRand() % 255 <= 64) {
    const uint8_t* remap = t->TrooperType == kTrooperZombie ? UnitRemapTable(GameRand() & 3)
                           : t->TrooperType == kTrooperAnt  ? nullptr
                                                            : UnitRemapTable(u.Remap);
    SpawnHitDebris(PackPoint(item->X, item->Y), remap, 0, ItemTopAltitude(item));
  }
  if (!ArmyIsLocal(item->Army)) return;
  // The flamerman's own reduction comes before armour, which then halves what is left and loses
  // that same half. A kind 1 hit of 9 on a flamerman with armour 5 becomes 7, then 3, and leaves
  // armour 2.
  if (t->TrooperType == kTrooperFlamerman) amount = std::max(0, amount - (kind == 1 ? 2 : 1));
  if (item->Armour > 0) {
    amount = amount >> 1;
    item->Armour = std::max(0, item->Armour - amount);
  }
  // Capped so that health lands on exactly 0: the death test below and the check at the top
  // compare for equality, and a negative value would slip past both.
  amount = std::min(amount, item->Health);
  if (!NetworkGame() && PlayerInvulnerable && item->Army == LocalArmy) return;
  const int type = t->TrooperType;
  const int flags = (GameRand() & 0xFF) < 64 ? 2 : 0;
  const bool silent = type == 7 || type == 13 || type == 14 || type == 15 || (type >= 21 && type <= 25);
  if (!silent) PlaySfx((type == 9 || type == 10 || (type >= 16 && type <= 20)) ? kind : 7, flags, 0, item->X, item->Y);
  item->Health -= amount;
  if (item->Health == 0) {
    Die(item, kind, attackerUid);
    if (t->Hero && NetworkGame()) {
      static const int kOffsets[5][2] = {{0, 0}, {0, 40}, {40, 0}, {0, -40}, {-40, 0}};
      // In a network game a fallen hero scatters what he carries at his own spot and 40 units to
      // each side. Slot 1 is read anew each round, and the loop ends early once it is empty; slot
      // 0 is not dropped here.
      for (const auto& o : kOffsets) {
        if (u.SlotUids[1] == 0) break;
        TrooperDropItem(item, 1, PackPoint(item->X + o[0], item->Y + o[1]));
      }
    }
  }
  // Tested even after a fatal hit, using the type noted before the damage. Kinds 1 and 3 set the
  // burst off in 10 of 256 cases; other kinds in 1 of 256, and only within 64 direction units of
  // the facing.
  if (type == kTrooperFlamerman && amount > 0 && u.HitDirection != 0) {
    bool burst;
    if (kind == 1 || kind == 3) {
      burst = (GameRand() & 0xFF) < 10;
    } else {
      // The casts wrap the difference round the 256-step circle: hit direction 10 against facing
      // 250 gives 16, not 240.
      const int off = std::abs(static_cast<int8_t>(static_cast<uint8_t>(u.HitDirection - item->Facing)));
      burst = off <= 64 && (GameRand() & 0xFF) < 1;
    }
    if (burst) {
      Item* attacker = ItemFromUid(attackerUid);
      Explode(item, attacker ? attacker->Army : 4);
    }
  }
}

// ---------------------------------------------------------------------------
// Freeing, saving and loading

namespace {

// The running animation's place, so that a resumed trooper fires, turns and
// dies on the frame it would have: command (10 bits), frame (6 bits) and the
// milliseconds into that frame (16 bits). 0 when there is nothing to keep.
uint32_t TrooperAnimPlace(const Item* item) {
  const DisplayElement* e = ItemElement(item);
  // The limits are those of the packed bit fields; a larger command or frame would spill into its
  // neighbour.
  if (!e || !e->sequence || e->command <= 0 || e->command >= 1024 || e->frameIndex >= 64) return 0;
  const uint32_t into = std::min<uint32_t>(GameInfo.GameClockMs - e->frameStart, 0xFFFF);
  // Command 5, frame 3 and 40 ms in pack to 5 + 3 * 1024 + 40 * 65536 = 2624517. The time is
  // capped at 65535 ms above, so it can't overflow its 16 bits.
  return static_cast<uint32_t>(e->command) | uint32_t{e->frameIndex} << 10 | into << 16;
}

// Takes the saved place up again when the saved animation is one the
// trooper's set has; the saved action goes with it, so the next think does
// not restart it.
void RestoreAnimPlace(Item* item, int32_t action, uint32_t place) {
  Trooper* t = T(item);
  DisplayElement* e = ItemElement(item);
  const int command = static_cast<int>(place & 0x3FF);
  // One off the map still plays on: a dying trooper leaves its wreck when
  // its last picture has shown.
  if (!t || !e || command == 0 || !e->anim) return;
  if (command != e->command && !AnimHasCommand(e, command)) return;
  AnimSetCommand(e, command, 0, TrooperAnimSpeed(item));
  // Confirms that the command was really taken before its frames are touched. CurrentAction is set
  // only at the very end, so a place that can't be restored leaves the trooper's action alone.
  if (e->command != command || !e->sequence) return;
  const int frame = static_cast<int>(place >> 10 & 0x3F);
  // The frame must exist in this sequence, and the time into it may not exceed the clock, or the
  // unsigned frame start would wrap round.
  if (frame >= e->sequence->framesPerDir || (place >> 16) > GameInfo.GameClockMs) return;
  e->frameIndex = static_cast<uint8_t>(frame);
  e->frameStart = GameInfo.GameClockMs - (place >> 16);
  t->CurrentAction = action;
}

}  // namespace

void TrooperClearTransient(Item* item) {
  Trooper* t = T(item);
  if (!t) return;
  // Clock times of the last mission part mean nothing in the next one.
  t->BlockedUntil = t->BlockedStart = 0;
  t->LastHealTime = 0;
}

// The weapon and the follower list are reached through the record, so they are dealt with first,
// and the record itself is freed last. The item pointer is dead after this call.
void DestroyTrooper(Item* item, int unlink) {
  Trooper* t = T(item);
  if (!t) return;
  MarkGone(t->unit.SlotUids[0]);
  UidListFree(&t->unit.Followers);
  FreeItemForce(item);
  FreeItemParts(&item->Parts);
  DestroyItemObject(item, &MapWorldGrid, unlink);
  ItemIndexRemove(item);
  TrackedFree(t);
}

int SaveTrooper(SaveStream* stream, Item* item) {
  Trooper* t = T(item);
  if (!t) return 0;
  // Colour tables are held by number, which is their saved form.
  t->AnimPlace = TrooperAnimPlace(item);
  // Stream order is unit block, trooper block, weapon type, followers, and LoadTrooper must read
  // it the same way. The item header is not written here: the loader is handed it by its caller.
  // AnimPlace is filled in first so that the block carries it.
  if (!UnitSaveBlock(stream, &t->unit)) return 0;
  if (!WriteBytes(stream, &t->CurrentAction, kTrooperBlockSize)) return 0;
  const Item* weapon = ItemFromUid(t->unit.SlotUids[0]);
  if (!WriteU32(stream, weapon ? static_cast<uint32_t>(WeaponTypeOf(weapon)) : 1u)) return 0;
  return UnitSaveFollowers(stream, &t->unit);
}

// Checks the numbers that later serve as table indexes or selectors. M80Army may reach 5 because
// it holds the army plus 1, and a ZombieLook of 0 means none was chosen. It runs before anything
// is created, so a refused block leaves no trooper to undo.
int TrooperBlockValid(const Trooper& t) {
  if (!ValidType(t.TrooperType) || (t.Hero != 0 && t.Hero != 1)) return 0;
  if (t.TrooperPose < 0 || t.TrooperPose > 3) return 0;
  if (t.CurrentAction < 0 || t.CurrentAction >= kActionCount) return 0;
  if (t.PendingAction < 0 || t.PendingAction >= kActionCount) return 0;
  if (t.Command.Action < 0 || t.Command.Action >= kActionCount) return 0;
  if (t.M80Army < 0 || t.M80Army > 5) return 0;
  if (t.ZombieLook < 0 || t.ZombieLook > 64) return 0;
  if (t.DisplayName < 0 || t.DisplayName >= TrooperNameTableSize(TrooperNameTableOf(t.TrooperType))) return 0;
  if (t.unit.SelectedSlot >= kTrooperSlots) return 0;
  return 1;
}

Item* LoadTrooper(SaveStream* stream, const Item* header, int carryOver) {
  // Everything is read and checked before the trooper is created. With carryOver the trooper
  // enters a new mission: it gets a new uid and does not take over followers, animation place or
  // orders.
  if (!header) return nullptr;
  Trooper saved;
  std::memset(&saved, 0, sizeof saved);
  saved.unit.item = *header;
  if (!UnitLoadBlock(stream, &saved.unit)) return nullptr;
  uint32_t weaponType = 0;
  if (!ReadBytes(stream, &saved.CurrentAction, kTrooperBlockSize) || !ReadU32(stream, &weaponType)) return nullptr;
  // The weapon type is read to keep the stream in step and is range-checked; the weapon itself is
  // found through the uid in the slot.
  if (!TrooperBlockValid(saved) || weaponType > 120) return nullptr;
  // A throwaway unit that only holds the follower list while it is read. Later returns have to
  // free that list until the trooper takes it over.
  Unit followers{};
  UidListInit(&followers.Followers);
  followers.FollowersSaved[1] = saved.unit.FollowersSaved[1];
  if (!UnitLoadFollowers(stream, &followers)) return nullptr;
  const int army = header->Army;
  if (army < 0 || army > 4) {
    UidListFree(&followers.Followers);
    return nullptr;
  }

  Item* item = CreateTrooper(nullptr, header->X, header->Y, saved.unit.BaseRemap, army, header->Flags, 1,
                             carryOver ? 0 : header->Uid, 0, header->Facing, saved.TrooperType,
                             saved.unit.StatsGrade, saved.unit.Group, kGroundAltitude);
  if (!item) {
    UidListFree(&followers.Followers);
    return nullptr;
  }
  Trooper* t = T(item);
  // Records old uid against new, so that references to the old one can be translated.
  if (carryOver) UidRemapAdd(header->Uid, item->Uid);
  // The saved header and block over the new record; the run-time parts stay.
  const Item live = *item;
  // The saved part of the item comes from the header and the rest from the copy of the live item,
  // whose run-time links belong to this session. Uid and type are set again because the header's
  // may differ.
  std::memcpy(&t->unit.item, header, kItemSavedSize);
  std::memcpy(reinterpret_cast<uint8_t*>(&t->unit.item) + kItemSavedSize,
              reinterpret_cast<const uint8_t*>(&live) + kItemSavedSize, sizeof(Item) - kItemSavedSize);
  t->unit.item.Uid = live.Uid;
  t->unit.item.Type = kItemTypeTrooper;
  GridItemChanged(&t->unit.item);
  // The live list is set aside because the saved unit block would overwrite it with pointers from
  // another session.
  const UidList list = t->unit.Followers;
  std::memcpy(UnitBlockBytes(&t->unit), UnitBlockBytes(&saved.unit), kUnitBlockSize);
  t->unit.Followers = list;
  std::memcpy(&t->CurrentAction, &saved.CurrentAction, kTrooperBlockSize);
  SetPartsRemap(item, UnitRemapTable(t->unit.Remap));

  // The trooper was saved off the map, but CreateTrooper has put it on display. The flags are made
  // to say so until it has been removed, and only then is it marked undeployed.
  if (!(header->Flags & kItemMap)) {
    item->Flags = (item->Flags & ~kItemUndeployed) | kItemMap;
    ItemRemoveFromDisplay(item);
    item->Flags |= kItemUndeployed;
    GridItemChanged(item);
    item->Health = 0;
  }
  if (carryOver) item->State |= kStateRemapSlots;
  t->AskedFacing = -1;
  t->unit.SelectedSlot = 0;
  std::memset(&t->Command, 0, sizeof t->Command);
  UidListFree(&t->unit.Followers);
  // The follower list that was read gets exactly one end: freed on a carry-over, or handed to the
  // trooper, which frees it in DestroyTrooper.
  if (carryOver) {
    UidListFree(&followers.Followers);
  } else {
    t->unit.Followers = followers.Followers;
  }

  // Noted now because the type setters below clear the destination; it is put back after the
  // switch, as is the timer.
  const uint32_t destination = t->unit.Destination;
  const uint32_t timer = header->Timer;
  switch (t->TrooperType) {
    case kTrooperM80man: {
      const int m80 = saved.M80Army;
      const uint32_t start = saved.M80Start;
      t->TrooperType = 0;
      if (m80 > 0) TrooperSetM80(item, m80 - 1);
      t->TrooperType = kTrooperM80man;
      t->M80Army = m80;
      t->M80Start = start;
      break;
    }
    case kTrooperZombie: {
      const int full = header->FullHealth;
      const int health = header->Health;
      // Set to 0 first because TrooperSetZombie turns away a trooper that is already a zombie.
      t->TrooperType = 0;
      TrooperSetZombie(item);
      if (full > 100) {
        item->FullHealth = full;
        item->Health = health;
      }
      // A resumed zombie keeps the hands and the look it was saved with:
      // the hands are a saved record of their own, and new ones each time
      // would make every resume save something else.
      if (const uint32_t hands = saved.unit.SlotUids[0]; hands != 0) {
        Item* made = ItemFromUid(t->unit.SlotUids[0]);
        // The hands just made are dropped in favour of the saved ones. Those were in slot 0 when
        // TrooperSetZombie marked its old weapon gone, so the mark has to come off again.
        if (made && made->Uid != hands) FreeItem(made, 1);
        t->unit.SlotUids[0] = hands;
        if (Item* kept = ItemFromUid(hands)) kept->State &= ~kStateGone;
      }
      if (saved.ZombieLook >= 1) {
        t->ZombieLook = saved.ZombieLook;
        SetPartsRemap(item, ZombieRemapTable(t->ZombieLook));
      }
      break;
    }
    case kTrooperScientist:
      TrooperSetScientist(item);
      break;
    default:
      break;
  }
  item->Timer = timer;
  t->unit.Destination = destination;
  t->CurrentAction = 1;
  // One saved while dying goes on dying, so it still leaves its wreck and
  // the map as in the game that was saved.
  const bool dying = item->Health <= 0 && saved.CurrentAction >= 32 && saved.CurrentAction <= 36;
  if (dying) {
    t->Command.Action = saved.CurrentAction;
    t->Command.Held = 1;
  }
  SetAction(item, t->Command.Action);
  // Setting the (cleared) command action made it the current one; a loaded
  // trooper's is 1 (its height and look are those of the command set).
  if (!dying) t->CurrentAction = 1;
  if (t->Hero) GameInfo.HeroUid = item->Uid;
  UnitResetAfterLoad(&t->unit);
  if (t->Hero) {
    // TrooperMakeHero refills health, so the saved value is kept and put back, held to the full
    // health of the hero's stats row.
    const int health = item->Health;
    TrooperMakeHero(item);
    item->Health = std::min(health, item->FullHealth);
  }
  // A carried-over trooper starts a new mission's clock: nothing to go on
  // from. Taken up after the hero's set, whose change restarts the command.
  if (!carryOver) {
    RestoreAnimPlace(item, saved.CurrentAction, saved.AnimPlace);
    // The pictures face where the trooper did and its height is its pose's,
    // as the last update before the save left them: shots aim from the
    // facing's picture and hit by the height.
    for (int i = 0; i < ItemElementCount(item); ++i) ItemElementAt(item, i)->facing = item->Facing;
    item->Height = header->Height;
    GridItemChanged(item);
    // The orders it was carrying out (their target point among them) go on
    // as they were; the AI rewrites only parts of them at each think.
    t->Command = saved.Command;
    // So does the action a pose change was leading to, which the setter
    // above replaced with its own choice for the cleared command.
    t->PendingAction = saved.PendingAction;
  }
  return item;
}
