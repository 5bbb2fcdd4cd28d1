/*
 * Answers questions about weapon types by number, and creates, saves, loads, frees and fires the
 * weapon items built on them. WeaponCreate enters a record in a set of live addresses and
 * WeaponFree takes it out; AsWeapon casts an item only if it is in that set, so the accessors give
 * 0, -1 or null for anything else. The type picks a row of WeaponInfo, which the record points at
 * for reload, range and damage. UnitFireWeapon checks readiness and settles the aim before it
 * calls WeaponFire. Target lead, decoys and the healing of a side draw on the same rows and
 * records.
 */
#include "units/weapon.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "boardgame/go.h"
#include "missions/pad.h"
#include "net/comm.h"
#include "shell/ExtnText.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "ui/options.h"
#include "units/explosions.h"
#include "units/copter.h"
#include "units/goodies.h"
#include "units/projectile.h"
#include "units/unit.h"
#include "units/trooper.h"
#include "units/weaponfire.h"
#include "units/airmine.h"
#include "units/vehicle.h"
#include "world/flight.h"
#include "world/grid.h"
#include "world/itemkind.h"
#include "world/itemmsg.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/occupancy.h"
#include "world/object.h"
#include "world/objdefs.h"
#include "world/position.h"

namespace {

bool InList(int type, std::initializer_list<int> list) {
  for (int t : list)
    if (t == type) return true;
  return false;
}
bool InRange(int type, int low, int high) { return type >= low && type <= high; }
bool ValidType(int type) { return type >= 0 && type < kWeaponTypeCount; }
bool NetworkGame() { return GameInfo.NetworkMode != 0; }

// The weapon records this module made: an item of the weapon kind that is
// not one of them (a record read from a bad file) is never taken for one.
// The weapon records WeaponCreate made and WeaponFree has not freed yet, by
// address: open addressing with linear probing, at most half full, removal
// by moving later entries of a run back. Every weapon-type question asks it,
// so it answers in a probe or two of one array, where a node-based set cost
// two scattered reads or more.
class LiveWeaponSet {
 public:
  size_t count(const Item* item) const {
    if (slots_.empty()) return 0;
    // The search has no other bound than an empty slot, and relies on insert keeping at least half
    // of the table empty.
    for (size_t i = Home(item);; i = (i + 1) & mask_) {
      if (slots_[i] == item) return 1;
      if (!slots_[i]) return 0;
    }
  }
  void insert(const Item* item) {
    if (!item) return;
    // Grows before the table is more than half full: with 64 slots the 33rd entry gives 66 > 64
    // and doubles it to 128. An empty table also passes here first, so Home is not called before a
    // size is set.
    if ((used_ + 1) * 2 > slots_.size()) Rehash(std::max<size_t>(64, slots_.size() * 2));
    size_t i = Home(item);
    for (; slots_[i]; i = (i + 1) & mask_)
      if (slots_[i] == item) return;
    slots_[i] = item;
    ++used_;
  }
  void erase(const Item* item) {
    if (slots_.empty() || !item) return;
    size_t hole = Home(item);
    for (; slots_[hole] != item; hole = (hole + 1) & mask_)
      if (!slots_[hole]) return;
    // Later entries of the run whose home is not between the hole and
    // themselves move back into it, so no search stops short of them.
    for (size_t j = (hole + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
      const size_t home = Home(slots_[j]);
      // Tells whether the entry can stay, the second form being for a run that wraps past the end.
      // With the hole at 3 and an entry at 5, a home of 4 stays but a home of 3 moves back. With
      // the hole at 62 of 64 and an entry at 1, homes 63, 0 and 1 stay.
      const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (between) continue;
      slots_[hole] = slots_[j];
      hole = j;
    }
    slots_[hole] = nullptr;
    --used_;
  }

 private:
  size_t Home(const Item* item) const {
    // Keeps the top bits of the product: 64 slots give a shift of 58 and so a result of 0 to 63.
    // The low four address bits are dropped first, as alignment makes them say little. Shifting by
    // the initial 64 would be undefined, so callers rule out an empty table.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(item) >> 4) * 0x9E3779B97F4A7C15ull >> shift_);
  }
  // The size must be a power of two, for the mask and for the shift taken from its trailing zeros.
  // `used_` restarts at 0 because insert counts the entries again; the new table is large enough
  // that these inserts do not grow it once more.
  void Rehash(size_t size) {
    std::vector<const Item*> old = std::move(slots_);
    slots_.assign(size, nullptr);
    mask_ = size - 1;
    shift_ = 64 - static_cast<int>(std::countr_zero(size));
    used_ = 0;
    for (const Item* item : old)
      if (item) insert(item);
  }

  std::vector<const Item*> slots_;
  size_t mask_ = 0, used_ = 0;
  int shift_ = 64;
};
LiveWeaponSet gLiveWeapons;

// The placed-mine object (category 29, subtype 11).
constexpr int kMineCategory = 29;
constexpr int kMineSubtype = 11;

}  // namespace

// WeaponCreate keeps a count only for these types and sets -1 for the others, and WeaponLoad
// restores a saved count only for these.
int WeaponTypeIsConsumable(int t) {
  return InRange(t, 2, 6) || t == 11 || t == 12 || InRange(t, 21, 26) || t == 30 || InRange(t, 35, 42) ||
         InRange(t, 44, 48) || t == 50 || t == 52 || InRange(t, 60, 64) || InRange(t, 66, 70) ||
         InRange(t, 77, 84) || InRange(t, 86, 97) || t == 101 || t == 103 || t == 106 || InRange(t, 108, 111);
}
// AimLeadPoint gives these types no lead and aims them at the target's present centre.
int WeaponTypeIsDropped(int t) {
  return InList(t, {81, 82, 83, 86, 87, 88, 89, 90, 92, 93, 94, 95, 99, 100, 110, 111});
}
int WeaponTypeIsDroppedOrTorpedo(int t) { return t == 91 || WeaponTypeIsDropped(t); }
int WeaponTypeIsHoming(int t) { return InList(t, {78, 80, 91, 106, 116}); }
int WeaponTypeIsLobbed(int t) { return InList(t, {2, 5, 50, 52, 57, 58, 59, 104}); }
// Works by exclusion, so a new type number counts as fireable until it is ruled out here.
int WeaponTypeIsFireable(int t) { return ValidType(t) && t != 0 && !InRange(t, 13, 19) && t != 27 && t != 28; }
int WeaponTypeIsBullet(int t) {
  return InList(t, {1, 7, 8, 9, 10, 29, 30, 51, 53, 72, 76, 102, 107, 112, 113, 114}) || InRange(t, 44, 48);
}

// Gives the text number that WeaponTypeName looks up. Within a range the texts follow the types,
// so type 40 gives 262 + 7 = 269. Invalid and unnamed types share 230, and a valid type that no
// test matches ends at 344.
int WeaponTypeNameIndex(int t) {
  if (!ValidType(t)) return 230;
  if (InList(t, {0, 13, 14, 21, 31, 32, 115, 116})) return 230;
  if (t == 1 || t == 9) return 231;
  if (InRange(t, 2, 8)) return 232 + (t - 2);
  if (InRange(t, 10, 12)) return 239 + (t - 10);
  if (InRange(t, 15, 20)) return 242 + (t - 15);
  if (InRange(t, 22, 24)) return 248 + (t - 22);
  if (InRange(t, 25, 30)) return 256 + (t - 25);
  if (InRange(t, 33, 59)) return 262 + (t - 33);
  if (InRange(t, 60, 64)) return 251 + (t - 60);
  if (InRange(t, 65, 70)) return 289 + (t - 65);
  if (InRange(t, 71, 97)) return 311 + (t - 71);
  if (t == 98) return 355;
  if (t == 99 || t == 100) return 340 + (t - 99);
  if (InRange(t, 101, 103)) return 343 + (t - 101);
  if (t == 104) return 360;
  if (InRange(t, 105, 111)) return 352 + (t - 105);
  if (t == 112) return 316;
  return 344;  // 113, 114
}

// Returns -1 for a type without a row, which WeaponTypePreload skips. The type column is an
// int8_t, so it holds numbers up to 127.
int WeaponTypeSoundRow(int t) {
  static const struct {
    int8_t type;
    int16_t row;
  } kRows[] = {{1, 14},   {2, 18},   {3, 20},   {4, 21},   {5, 19},   {6, 62},   {7, 16},   {8, 16},
               {9, 14},   {10, 15},  {23, 10},  {29, 17},  {30, 14},  {44, 155}, {45, 156}, {46, 157},
               {53, 157}, {56, 157}, {72, 14},  {73, 32},  {74, 33},  {75, 31},  {76, 14},  {77, 21},
               {78, 45},  {79, 21},  {80, 44},  {81, 21},  {82, 48},  {83, 47},  {84, 38},  {85, 38},
               {86, 46},  {87, 47},  {88, 39},  {91, 42},  {92, 41},  {93, 35},  {96, 39},  {97, 43},
               {98, 14},  {99, 35},  {100, 43}, {101, 44}, {102, 34}, {104, 37}, {105, 63}, {106, 36},
               {108, 37}, {109, 37}, {110, 38}, {111, 40}, {112, 14}, {113, 34}, {114, 34}};
  for (const auto& r : kRows)
    if (r.type == t) return r.row;
  return -1;
}

// Has three kinds of result: -1 for a type that is not available, 0 for one no setting restricts,
// and otherwise the bit that must be allowed in a network game.
int32_t WeaponTypeAvailabilityMask(int t) {
  if (!ValidType(t)) return -1;
  if (InList(t, {0, 1, 6, 7, 9, 10, 21, 43, 44, 45, 65}) || InRange(t, 31, 34) || InRange(t, 47, 51) ||
      InRange(t, 53, 59))
    return -1;
  // These four types share one bit, so they are allowed or barred together.
  if (InRange(t, 35, 38)) return 0x40;
  static const struct {
    int8_t type;
    uint32_t bit;
  } kBits[] = {{4, 0x4000},       {5, 0x400},        {8, 0x200},        {11, 0x10},        {12, 0x80000},
               {20, 0x20},        {22, 0x10000},     {23, 0x20000},     {24, 0x2},         {25, 0x4},
               {26, 0x8},         {28, 0x40000},     {29, 0x8000},      {30, 0x100},       {39, 0x1000},
               {40, 0x800},       {41, 0x80},        {42, 0x2000},      {46, 0x100000},    {52, 0x200000},
               {60, 0x400000},    {61, 0x800000},    {62, 0x1000000},   {63, 0x40000000},  {64, 0x80000000},
               {66, 0x4000000},   {67, 0x2000000},   {68, 0x8000000},   {69, 0x10000000},  {70, 0x20000000}};
  // The bit of type 64 makes the result negative, so callers must compare with -1 and not test for
  // less than 0.
  for (const auto& b : kBits)
    if (b.type == t) return static_cast<int32_t>(b.bit);
  return 0;
}

const char* WeaponTypeName(int type) { return GetExtnText(WeaponTypeNameIndex(type)); }

int WeaponTypeAvailable(int weaponType) {
  const int32_t mask = WeaponTypeAvailabilityMask(weaponType);
  if (mask == -1) return 0;
  // The allowed items matter only in a network game. Type 24 has bit 2, so it is refused there
  // when only bit 4 is allowed, but is available outside one.
  if (NetworkGame() && mask != 0 && (mask & GetMpAllowedItems()) == 0) return 0;
  return 1;
}

void WeaponTypePreload(int weaponType) {
  const int row = WeaponTypeSoundRow(weaponType);
  if (row >= 0) PreloadSfxRow(row);
  PreloadWeaponImpactSound(weaponType);
  // Type 25 brings in the sounds of type 1 as well; the call for type 1 goes no deeper.
  if (weaponType == 25) WeaponTypePreload(1);
}

Weapon* AsWeapon(Item* item) {
  return item && item->Type == kItemTypeWeapon && gLiveWeapons.count(item) ? reinterpret_cast<Weapon*>(item) : nullptr;
}
// Looks at the item's kind alone, so an item that passes here, or comes from WeaponFromUid, may
// still give null from AsWeapon.
int IsWeapon(const Item* item) { return item && item->Type == kItemTypeWeapon; }

Item* WeaponFromUid(uint32_t uid) {
  Item* item = ItemFromUid(uid);
  return IsWeapon(item) ? item : nullptr;
}

int IsLandmine(Item* item) {
  if (!item || item->Type != kItemTypeObject) return 0;
  // An object id holds the category in 7 bits from bit 19, the subtype in 10 bits from bit 7 and
  // the variant in the low 7. Category 29 with subtype 11 and variant 0 is 15204352 + 1408 =
  // 15205760.
  const uint32_t id = ObjectIdOf(item);
  return static_cast<int>((id >> 19) & 0x7F) == kMineCategory && static_cast<int>((id >> 7) & 0x3FF) == kMineSubtype;
}

// Turns the -1 of a non-weapon into type 0. Use WeaponItemType where the two must be told apart.
int WeaponTypeOf(const Item* weapon) {
  const int32_t type = WeaponItemType(weapon);
  return type < 0 ? 0 : type;
}
int WeaponMaxCount(const Item* weapon) {
  const int type = WeaponTypeOf(weapon);
  return type > 0 && type < kWeaponTypeCount ? WeaponInfo[type].maxCarried : 0;
}

int WeaponCount(const Item* weapon) {
  const Weapon* w = AsWeapon(const_cast<Item*>(weapon));
  return w ? w->count : 0;
}
int32_t WeaponItemType(const Item* weapon) {
  const Weapon* w = AsWeapon(const_cast<Item*>(weapon));
  return w ? w->weaponType : -1;
}
int32_t WeaponItemCount(const Item* weapon) { return WeaponCount(weapon); }
int WeaponSetTypeAndCount(Item* weapon, int type, int count) {
  Weapon* w = AsWeapon(weapon);
  if (!w || type < 0 || type >= kWeaponTypeCount) return 0;
  w->weaponType = type;
  // The row pointer must change with the type, or reload and range would still be those of the old
  // one. The count is stored as given, without the limits WeaponCreate applies.
  w->info = &WeaponInfo[type];
  w->count = count;
  return 1;
}
void WeaponSetCount(Item* weapon, int count) {
  if (Weapon* w = AsWeapon(weapon)) w->count = count;
}

// The pick-up time and the last shot share one field, so setting the first also starts the reload
// wait in WeaponIsReady, and clearing it makes the weapon ready.
uint32_t WeaponPickupTime(const Item* weapon) {
  const Weapon* w = AsWeapon(const_cast<Item*>(weapon));
  return w ? w->lastFireTime : 0;
}
void WeaponSetPickupTime(Item* weapon, uint32_t time) {
  if (Weapon* w = AsWeapon(weapon)) w->lastFireTime = time;
}

void WeaponSetHome(Item* weapon, uint32_t point) {
  if (Weapon* w = AsWeapon(weapon)) w->spawnPoint = point;
}

void WeaponClearNextUse(Item* weapon) {
  if (Weapon* w = AsWeapon(weapon)) w->lastFireTime = 0;
}

void WeaponSendCreate(Item* weapon) { itemCreateMessageSend(weapon); }

// Without `force` only a local army may create a weapon. With it the army test is skipped and no
// create message goes out, which is how WeaponLoad rebuilds a saved one. Returns null when the
// army, the count or GoodieInit refuses.
Item* WeaponCreate(const char* name, int army, int templateIndex, uint32_t position, uint32_t flags, int count,
                   int force, uint32_t uid, int altitude) {
  if (!force && !ArmyIsLocal(army)) return nullptr;
  // -1 and -2 are the only counts below 0; anything lower comes from a bad
  // message or script.
  if (count < -2) return nullptr;
  const int type = GoodieTemplateWeaponType(templateIndex);
  Weapon* w = new Weapon{};
  // Entered before GoodieInit so that AsWeapon already knows the record while it is set up. A
  // failure must take it out again before the delete, or a later item at the same address could
  // pass for a weapon.
  gLiveWeapons.insert(&w->item);
  if (!GoodieInit(w, type, name, PointX(position), PointY(position), templateIndex, army,
                  flags | kItemVariableOrder, uid, force)) {
    gLiveWeapons.erase(&w->item);
    delete w;
    return nullptr;
  }
  Item* item = &w->item;
  w->object.scriptIndex = -1;
  w->info = &WeaponInfo[type];
  item->Type = kItemTypeWeapon;

  const int32_t max = w->info->maxCarried;
  // The order of these steps matters. With a maximum of 5, a count of 0 becomes 3 and 9 is cut to
  // 5; with a maximum of 2, 0 becomes 3 and is then cut to 2. A type that is not consumable ends
  // at -1 whatever was asked.
  if (!WeaponTypeIsConsumable(type)) count = -1;
  if (max < 0 && count == 0) count = -1;
  if (max > 0 && count > max) DebugPrint("Script trying to set weapon ammo above max\n");
  if (count == 0) count = 3;
  if (max > 0 && count > max) count = max;
  w->count = count;

  item->Health = item->FullHealth = NetworkGame() ? 200 : -1;
  // A count of -2 gets this far only for consumable types, since the others were set to -1 above.
  if (count == -2) item->Health = item->FullHealth = 1;

  if (type == 108 || type == 109) GoRegisterSquare(item);
  if (!force && ArmyIsLocalNet(army)) WeaponSendCreate(item);

  // An x of 0 stands for no place on the map, as with the second gun made below, so the surface is
  // not looked up and nothing falls.
  if (PointX(position) == 0) {
    item->Altitude = 0;
  } else {
    const int surface = SurfaceHeightAt(position);
    // The item is never put below the surface. One asked for higher up starts there and falls.
    item->Altitude = static_cast<int16_t>(altitude >= surface ? altitude : surface);
    GridItemChanged(item);
    if (item->Altitude > surface) item->VerticalSpeed = -20.0f;
  }
  GoodieShowShadow(w, item->VerticalSpeed != 0.0f);
  ItemSyncElements(item);
  UpdatePadsForObject(item, 1, 0);
  // The footprint gives the pick-up its hit box, which the winch's hook is
  // tested against.
  StampItemFootprint(item, 0, 0);

  w->info = &WeaponInfo[type];
  WeaponInfo[type].shotCounter = 0;
  w->lastFireTime = 0;
  w->reserved = 0;
  w->spawnPoint = position;
  WeaponTypePreload(type);

  if (type == 76 && uid == 0) {
    // The right-hand gun of the pair comes with the left.
    const int right = TemplateIndexOfId(MakeObjId(45, 112, 0));
    // Position 0 leaves the second gun off the map. Its result is not checked, so the first gun is
    // returned even if the second could not be made.
    WeaponCreate("", army, right, 0, 4, -1, force);
  }
  return item;
}

// The record stays in the live set until the goodie, the map object and the index entry are gone,
// so AsWeapon still finds it during that work. Null and items that are not weapons are ignored.
void WeaponFree(Item* item, int unlink) {
  Weapon* w = AsWeapon(item);
  if (!w) return;
  GoodieFree(w);
  DestroyItemObject(item, &MapWorldGrid, unlink);
  ItemIndexRemove(item);
  gLiveWeapons.erase(item);
  delete w;
}

// WeaponLoad reads these fields in the same order, so the two must change together. The object
// fields go out as raw bytes, which ties the saved form to their layout. The item header is not
// written here; WeaponLoad is handed it by its caller.
int WeaponSave(SaveStream* stream, Item* item) {
  Weapon* w = AsWeapon(item);
  if (!w) return 0;
  return WriteBytes(stream, &w->object, sizeof w->object) && WriteU32(stream, ObjectIdOf(item)) &&
         WriteU32(stream, PackPoint(item->X, item->Y)) && WriteU32(stream, w->lastFireTime) &&
         WriteU32(stream, static_cast<uint32_t>(w->reserved)) && WriteU32(stream, static_cast<uint32_t>(w->count));
}

Item* WeaponLoad(SaveStream* stream, const Item* header, int carryOver) {
  if (!header) return nullptr;
  ObjectFields state{};
  uint32_t objectId = 0, position = 0, lastFire = 0, reserved = 0, count = 0;
  if (!ReadBytes(stream, &state, sizeof state) || !ReadU32(stream, &objectId) || !ReadU32(stream, &position) ||
      !ReadU32(stream, &lastFire) || !ReadU32(stream, &reserved) || !ReadU32(stream, &count))
    return nullptr;
  const int category = static_cast<int>((objectId >> 19) & 0x7F);
  const int subtype = static_cast<int>((objectId >> 7) & 0x3FF);
  const int variant = static_cast<int>(objectId & 0x7F);
  // The subtype serves as the weapon type, so one beyond the table is refused before any template
  // is sought.
  if (subtype >= kWeaponTypeCount) return nullptr;
  const int templ = TemplateIndexOfId(MakeObjId(category, subtype, variant));
  if (templ < 0) return nullptr;
  // The count is stored unsigned; the cast brings a saved 0xFFFFFFFF back as -1.
  const int32_t savedCount = static_cast<int32_t>(count);
  if (savedCount < -2) return nullptr;
  // A fresh uid (carried over) is numbered in the army the weapon belongs
  // to, as every new item's is; the saved header gives the army back after.
  const int uidArmy = carryOver ? header->Army : 4;
  // Forced, so it works for an army that is not local and announces nothing. A uid of 0 asks for a
  // fresh one, while otherwise the saved uid is kept.
  Item* item =
      WeaponCreate("", uidArmy, templ, position, header->Flags, savedCount, 1, carryOver ? 0 : header->Uid);
  if (!item) return nullptr;
  Weapon* w = AsWeapon(item);
  // Pairs the saved uid with the new one, so that references to the old number can be translated.
  if (carryOver) UidRemapAdd(header->Uid, item->Uid);
  CopySavedHeader(item, header, kItemTypeWeapon);
  // The saved state, keeping the template the new record found.
  const int32_t templateIndex = w->object.templateIndex;
  w->object = state;
  w->object.templateIndex = templateIndex;
  w->lastFireTime = lastFire;
  w->reserved = 0;
  // WeaponCreate turns a count of 0 into 3, so a weapon saved empty would come back with charges
  // if the saved count were not put back here.
  if (WeaponTypeIsConsumable(w->weaponType)) w->count = savedCount;
  if (carryOver) item->State |= kStateRemapSlots;
  return item;
}

// A last shot time of 0 means ready at once, and a clock that stands before the last shot means
// not ready. The unit may be null, which only rules out the shorter reload.
int WeaponIsReady(Unit* unit, Item* weapon) {
  Weapon* w = AsWeapon(weapon);
  if (!w || !w->info) return 0;
  int32_t reload = w->info->reload;
  // The option halves the reload of a player's copter, 300 becoming 150, but not for weapons whose
  // minRange is -2.
  if (WeaponReadyOption && unit && IsPlayerCopter(&unit->item) && w->info->minRange != -2) reload >>= 1;
  if (w->lastFireTime == 0) return 1;
  const uint32_t now = GameInfo.GameClockMs;
  if (now < w->lastFireTime) return 0;
  // The wait must be exceeded, not just met: with a reload of 500 and a shot at 1000 the weapon is
  // ready at 1501. Both sides are widened so that a negative reload is not compared as a huge
  // unsigned number.
  return static_cast<int64_t>(reload) < static_cast<int64_t>(now - w->lastFireTime);
}

int WeaponRangeFrom(Item* weapon, Item* shooter) {
  Weapon* w = AsWeapon(weapon);
  const int32_t type = WeaponItemType(weapon);
  if (type < 0 || type >= kWeaponTypeCount) return 0;
  const int range = w && w->info ? w->info->range : WeaponInfo[type].range;
  if (range == 0 || !shooter) return range;
  // Height above the ground adds an eighth of itself, so a shooter 160 up gains 20. A range of 0
  // returned earlier and gains nothing.
  return range + ((shooter->Altitude - MapTileGroundHeight(shooter->Tile)) >> 3);
}

namespace {

// Null for an empty slot or an item that is not a weapon, which lets UnitMostDamagePerHit pass
// over it.
const WeaponInfoRow* HeldWeaponRow(Item* weapon) {
  const int32_t type = WeaponItemType(weapon);
  if (type < 0 || type >= kWeaponTypeCount) return nullptr;
  const Weapon* w = AsWeapon(weapon);
  return w && w->info ? w->info : &WeaponInfo[type];
}

}  // namespace

int UnitMostDamagePerHit(Item* unitItem) {
  Unit* unit = AsUnit(unitItem);
  if (!unit) return 0;
  float most = 0;
  for (uint32_t uid : unit->SlotUids) {
    const WeaponInfoRow* row = HeldWeaponRow(ItemFromUid(uid));
    if (!row) continue;
    // A hit's base times the largest factor a target may draw (from behind
    // a trooper counts twice), and the 10 a blast adds to some vehicles.
    const float base = static_cast<float>(std::max(row->damage, row->explosionDamage));
    // Takes the worst case over the target kinds. A base of 40 with a trooper factor of 1.5 and a
    // behind factor of 2 gives 40 * 3 + 10 = 130.
    const float factor = std::max({1.0f, row->trooperFactor * std::max(1.0f, row->behindFactor), row->vehicleFactor,
                                   row->airFactor});
    if (std::isfinite(factor)) most = std::max(most, base * factor + 10);
  }
  int body = 0;
  if (const FlyerPart* flyer = UnitFlyerPart(unitItem)) body = flyer->ramDamage;
  if (const Vehicle* v = AsVehicle(unitItem)) body = std::max(body, v->CrushDamage);
  if (unitItem->Type == kItemTypeAirmine) body = std::max(body, AirmineBlastDamage(0));
  // The cap keeps the float within what an int can hold, since converting a larger one is
  // undefined.
  return std::max(static_cast<int>(std::min(most, 1e9f)), body);
}

// The longest range among the weapons in the slots, with the height bonus for where the unit is
// now; 0 when it holds none.
int UnitWeaponReach(Item* unitItem) {
  Unit* unit = AsUnit(unitItem);
  if (!unit) return 0;
  int reach = 0;
  for (uint32_t uid : unit->SlotUids)
    if (Item* weapon = ItemFromUid(uid); weapon && weapon->Type == kItemTypeWeapon)
      reach = std::max(reach, WeaponRangeFrom(weapon, unitItem));
  return reach;
}

// Finds the lead in two stages: doubling the flight time until the shot could have arrived, then
// refining the point from its own distance. Without a target `out` is 0, and without a usable
// weapon it is the target's centre.
void AimLeadPoint(Item* weapon, Item* target, uint32_t shooterPoint, uint32_t* out) {
  if (!out) return;
  *out = 0;
  if (!target) return;
  const uint32_t centre = ItemCentre(target);
  *out = centre;
  Weapon* w = AsWeapon(weapon);
  if (!w || !w->info || WeaponTypeIsDropped(w->weaponType)) return;
  double v = target->Speed;
  int heading = target->Facing;
  // A negative speed is backward travel, so the heading is turned about: speed -30 facing 10
  // becomes 30 along 138.
  if (v < 0) {
    v = -v;
    heading = (heading + 128) & 0xFF;
  }
  // A flyer may move in another direction than it faces, so its travel heading replaces the one
  // worked out above.
  if (FlyerPart* flyer = UnitFlyerPart(target)) heading = flyer->travelHeading;
  // Closing speed, never 0: a shot no faster than its target is aimed where
  // the target will be after the first step.
  int m = w->info->speed - 20;
  if (m < 0) m = 10;
  if (m == 0) m = 10;
  const double dx = DirectionDX(heading), dy = DirectionDYScaled(heading);
  const int cx = PointX(centre), cy = PointY(centre);
  auto predict = [&](double seconds) {
    return PackPoint(static_cast<int16_t>(cx + dx * v * seconds), static_cast<int16_t>(cy + dy * v * seconds));
  };
  uint32_t aim = centre;
  double t = 0.05;
  // Doubling ends once the shot outruns the target; a target as fast as the
  // shot is given up on after a minute of flight.
  const Rect map{0, 0, MapPixelWidth() - 1, MapPixelHeight() - 1};
  auto clampToMap = [&](uint32_t p) {
    return PackPoint(Clamp(PointX(p), map.left, map.right), Clamp(PointY(p), map.top, map.bottom));
  };
  for (int round = 0; round < 11; ++round) {
    aim = predict(t);
    // A target predicted off the map ends the search early; the refinement below brings the point
    // back inside the edges.
    if (!PointInRect(map, aim)) break;
    if (static_cast<int>(PointDistance(shooterPoint, aim) - m * t) <= 0) break;
    t *= 2;
  }
  for (int round = 0; round < 10; ++round) {
    const int d = PointDistance(shooterPoint, aim);
    // The distance to the last guess gives a new flight time: 200 away at closing speed 100 is 2
    // seconds. It stops once the distance changes by less than 6, or after ten rounds.
    aim = clampToMap(predict(static_cast<double>(d) / m));
    if (std::abs(PointDistance(shooterPoint, aim) - d) < 6) break;
  }
  *out = clampToMap(aim);
}

// A copter with active chaff launches for itself. Any other unit, or a copter without it, depends
// on its radar guard, which must be alive and have an item in slot 15. Returns null when neither
// can launch.
Item* LaunchEcmDecoy(Item*, Item* unit) {
  if (!unit) return nullptr;
  Item* launcher = nullptr;
  if (IsCopter(unit) && CopterChaffActive(unit)) {
    launcher = unit;
  } else if (Unit* u = AsUnit(unit)) {
    Unit* guard = UnitFromUid(u->RadarGuardUid);
    if (guard && guard->item.Health > 0 && ItemFromUid(guard->SlotUids[15])) launcher = &guard->item;
  }
  return launcher ? FireEcmDecoy(launcher, unit) : nullptr;
}

Item* FireEcmDecoy(Item* launcher, Item* unit) {
  if (!launcher || !unit) return nullptr;
  uint32_t point;
  int altitude;
  // A copter's decoy goes 64 straight behind it at its own altitude; for anything else it goes 128
  // away in a random direction and 100 higher.
  if (IsCopter(unit)) {
    const int back = (unit->Facing + 128) & 0xFF;
    point = PackPoint(unit->X + static_cast<int>(DirectionDX(back) * 64),
                      unit->Y + static_cast<int>(DirectionDYScaled(back) * 64));
    altitude = unit->Altitude;
  } else {
    const int dir = GameRand() & 0xFF;
    point = PackPoint(unit->X + static_cast<int>(DirectionDX(dir) * 128),
                      unit->Y + static_cast<int>(DirectionDYScaled(dir) * 128));
    altitude = unit->Altitude + 100;
  }
  // Not forced, so for an army that is not local this gives null and no decoy is fired.
  Item* decoy = WeaponCreate("", unit->Army, TemplateIndexOfId(MakeObjId(45, 85, 0)), point, 0, -1, 0, 0, altitude);
  if (!decoy) return nullptr;
  GoodieHide(AsWeapon(decoy));
  // WeaponCreate sets an item above the surface falling, which has to be undone here.
  decoy->VerticalSpeed = 0;
  decoy->FullHealth = -2;
  const ProjectilePoint start{launcher->X, launcher->Y, launcher->Altitude};
  const ProjectilePoint end{PointX(point), PointY(point), static_cast<int16_t>(altitude)};
  FireProjectile(decoy, decoy, nullptr, start, DirectionBetween(PackPoint(start.x, start.y), point), end, 0, 0);
  return decoy;
}

namespace {

// With `testOnly` it heals nobody and only reports whether someone could be. `onlyBelowHalf`
// counts only in such a test, so a real pass mends everyone of the kind who is alive and hurt.
int SideMend(int army, int testOnly, int onlyBelowHalf, bool vehicles) {
  Item* leader = SideLeader(army);
  if (!leader || army < 0 || army > 3 || !ArmyForces[army]) return 0;
  UidList* list = ArmyForces[army];
  const int row = vehicles ? 41 : 23;
  int any = 0;
  // The index moves on only past an entry that is kept, because removing one brings the next into
  // its place.
  for (int32_t i = 0; i < list->count;) {
    Item* item = ItemFromUid(list->array[i]);
    if (!item) {
      UidListRemoveAt(list, i);
      continue;
    }
    ++i;
    const bool kind = vehicles ? IsVehicle(item) : IsTrooper(item);
    if (!kind || item->Health <= 0 || item->Health >= item->FullHealth) continue;
    // With a full health of 100, 49 counts and 50 does not.
    if (testOnly && onlyBelowHalf && item->Health >= item->FullHealth / 2) continue;
    any = 1;
    if (testOnly) continue;
    if (!vehicles && army == LocalArmy && TrooperIsHero(item)) PlayVoice(36, leader->Army);
    ItemHeal(item, WeaponInfo[row].damage, leader);
  }
  return any;
}

}  // namespace

int SideHealTroopers(int army, int testOnly, int onlyBelowHalf) { return SideMend(army, testOnly, onlyBelowHalf, false); }
int SideRepairVehicles(int army, int testOnly, int onlyBelowHalf) {
  return SideMend(army, testOnly, onlyBelowHalf, true);
}

// Returns 0 when nothing was tried, -1 when WeaponFire gave 0, and otherwise its result. A weapon
// still reloading leaves the request standing, so a later call can fire it.
int UnitFireWeapon(Unit* unit, uint32_t weaponUid, FireRequest* request) {
  if (!unit || !request || !request->requested) return 0;
  Item* weapon = WeaponFromUid(weaponUid);
  if (!AsWeapon(weapon) || !AsWeapon(weapon)->info || !WeaponIsReady(unit, weapon)) return 0;
  Item* self = &unit->item;
  // Only a unit of a local army draws a new seed; for the others FireSeed keeps the value it had.
  if (ArmyIsLocal(self->Army)) {
    request->fireNow = 0;
    unit->FireSeed = static_cast<uint8_t>(GameRand());
  }
  const int16_t launch = IsCopter(self) ? self->Altitude : static_cast<int16_t>(ItemTopAltitude(self));
  uint32_t aim;
  int16_t aimAltitude;
  Item* target = ItemFromUid(request->targetUid);
  // A given point goes before the target, and an x of 0 counts as no point.
  if (request->aimX != 0) {
    aim = PackPoint(request->aimX, request->aimY);
    aimAltitude = request->aimAltitude;
  } else if (target) {
    aim = PackPoint(target->X, target->Y);
    // Aims at half the target's height, rounded up: a height of 31 at altitude 100 gives 116.
    aimAltitude = static_cast<int16_t>((target->Height + 1) / 2 + target->Altitude);
  } else {
    return 0;
  }
  const int result =
      WeaponFire(weapon, self, launch, request->direction, aim, aimAltitude, target, request->aimOnGround);
  request->requested = 0;
  // Copters, creatures and vehicles keep their aim and target for the next shot; any other shooter
  // must be given them again.
  if (!IsCopter(self) && !IsCreature(self) && !IsVehicle(self)) {
    request->aimX = request->aimY = 0;
    request->targetUid = 0;
  }
  return result ? result : -1;
}

// A selected slot is kept only if it holds type 3, 5 or 30; otherwise the trooper goes back to
// slot 0.
void TrooperDefaultSlot(Item* trooper) {
  Unit* u = AsUnit(trooper);
  if (!u || !IsTrooper(trooper)) return;
  if (u->SelectedSlot != 0) {
    const int type = WeaponTypeOf(UnitCurrentWeapon(u));
    if (type == 3 || type == 5 || type == 30) return;
  }
  u->SelectedSlot = 0;
}

void CopySavedHeader(Item* item, const Item* header, uint32_t type) {
  // A copy is needed because the memcpy overwrites the uid, place and box that are put back
  // afterwards.
  const Item kept = *item;
  std::memcpy(item, header, kItemSavedSize);
  item->Type = type;
  item->Uid = kept.Uid;
  // One in the world grid keeps the box it was linked with there; one held
  // in a slot is in no grid and keeps the saved tile and box, which are not
  // those of the place it was re-created at.
  if (kept.State & kStateLinked) {
    item->X = kept.X;
    item->Y = kept.Y;
    item->BoxLeft = kept.BoxLeft;
    item->BoxTop = kept.BoxTop;
    item->BoxRight = kept.BoxRight;
    item->BoxBottom = kept.BoxBottom;
  }
  // The linked bit tells whether this item is in the grid now, so it comes from the new item and
  // not from the saved state.
  item->State = (header->State & ~kStateLinked) | (kept.State & kStateLinked);
  GridItemChanged(item);
}
