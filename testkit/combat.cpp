/*
 * Builds a battlefield in the game's global state, advances it frame by frame and takes it down
 * again, and also makes seed inputs for the fuzzers. CombatWorldSetUp has to run before units are
 * added or frames stepped, since both rely on the item index and the grids. Units belong to gUnits
 * and live until CombatWorldTearDown, while weapons, shots, blasts and notices are freed through
 * their own routines, either by CombatStep once gone or by FreeCombatItems.
 */
#include "testkit/resets.h"
#include "testkit/maps.h"
#include "testkit/combat.h"

#include <cstring>
#include <memory>
#include <vector>

#include "net/comm.h"
#include "shell/army.h"
#include "shell/disp.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/savestream.h"
#include "units/air.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/projectile.h"
#include "units/unit.h"
#include "units/unitdefs.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "testkit/items.h"
#include "testkit/objects.h"
#include "world/objdefs.h"

#include "units/creature.h"
#include "units/copter.h"
#include "units/trooper.h"
#include "units/vehicle.h"
#include "testkit/damage.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace testkit {

namespace {

// Room for the largest unit kind: the kinds' routines read their own fields.
constexpr size_t kUnitRoom =
    std::max({sizeof(Unit), sizeof(Trooper), sizeof(Vehicle), sizeof(Copter), sizeof(Creature)});
// Pairs with the calloc in CombatUnit. It frees the memory without running a destructor, so
// whatever the unit holds must be released first, as CombatWorldTearDown does.
struct FreeUnitRoom {
  void operator()(Unit* u) const { std::free(u); }
};
// Holding pointers keeps each unit at a fixed address when the vector grows, which the world's
// index and grids depend on.
std::vector<std::unique_ptr<Unit, FreeUnitRoom>> gUnits;


// Gives each type its own but repeatable numbers: type 4 gets speed 150 + 148 = 298, range 200 +
// 212 = 412 and damage 14. Clearing the row first stops values from an earlier test leaking in.
void TuneWeaponRows() {
  for (int t = 0; t < kWeaponTypeCount; ++t) {
    WeaponInfoRow& r = WeaponInfo[t];
    r = WeaponInfoRow{};
    r.type = t;
    r.reload = 200;
    r.speed = 150 + (t * 37) % 400;
    r.climb = 120;
    r.range = 200 + (t * 53) % 500;
    r.minRange = 30;
    r.maxCarried = 20;
    r.damage = 10 + t % 30;
    r.explosionDamage = 20;
    r.trooperFactor = r.vehicleFactor = r.behindFactor = r.airFactor = 1.0f;
    r.powerupWeight = 1;
    r.powerupCount = 2;
    r.value8 = 3 + t % 3;  // fall times, swarm sizes
    r.value6 = 64;
  }
}

}  // namespace

// Old items, registries and map go before the new ones are made, so a fixture may start whatever
// state the last one left. The clock starts at 1000 rather than 0.
void CombatWorldSetUp(int tiles) {
  InitTrigTables();
  GameInfo = GameInfoRecord{};
  GameInfo.GameClockMs = 1000;
  GameInfo.FrameStepMs = 33;
  GameInfo.FrameSeconds = 0.033f;
  FramesPerSecond = 30;
  LocalArmy = 0;
  ItemIndexReset();
  FreeObjectRegistries();
  testkit::ResetObjects();
  testkit::RecordDamage(true);
  MapReset();
  MapCreateBlank(tiles, tiles);
  const int pixels = tiles * 16;
  MapState.PlayArea = Rect{0, 0, pixels, pixels};
  MapState.VisibleRect = MapState.PlayArea;
  // The grids are sized in pixels, not tiles: 64 tiles make 1024.
  WorldGridInit(&MapWorldGrid, pixels, pixels);
  DisplayGridInit(&MapDisplayGrid, pixels, pixels);
  ArmyReset();
  CreateArmyForces();
  // Sets each army's alliance with itself only; no pair of different armies is allied here.
  for (int a = 0; a < 4; ++a) SetArmyAlliance(a, a, 1);
  AddWeaponTemplates();
  TuneWeaponRows();
  AirFreeSprites();
  ClearGoodieTable();
}

// Starts at 1, so type 0 has no template.
void AddWeaponTemplates() {
  for (int t = 1; t < kWeaponTypeCount; ++t) testkit::AddObjectTemplate(MakeObjId(45, t, 0), 10, 8);
}

// The template lookup needs AddWeaponTemplates to have run first.
Item* MakeWeapon(int type, int count, int army, int x, int y, uint32_t flags) {
  return WeaponCreate(nullptr, army, GetObjectTemplate(45, type, 0), PackPoint(x, y), flags, count, 1);
}

namespace {
// Blasts that sound leave a noise for the AI to hear.
void FreeNotice(Item* notice) {
  // The index entry goes first, so the index never points at a destroyed notice.
  ItemIndexRemove(notice);
  DestroyNoticeItem(notice, 1);
}
}  // namespace

void FreeCombatItems() {
  // Walks backwards because freeing an item shrinks the index. The bound is checked again in case
  // one free takes several entries: with i at 4 and the count down to 3, the loop moves on to 2.
  for (int32_t i = WorldItemIndex.count - 1; i >= 0; --i) {
    if (i >= WorldItemIndex.count) continue;
    Item* item = WorldItemIndex.entries[i].item;
    // Units match none of these kinds and stay in the world; CombatWorldTearDown removes them.
    if (AsWeapon(item)) WeaponFree(item, 1);
    else if (AsProjectile(item)) DestroyProjectile(item, 1);
    else if (AsExplosion(item)) FreeExplosion(item, 1);
    else if (IsNoticeItem(item)) FreeNotice(item);
  }
}

void CombatWorldTearDown() {
  FreeCombatItems();
  for (auto& u : gUnits) {
    // The followers, the object in the grid and the index entry must all go before gUnits.clear()
    // frees the memory, and while MapWorldGrid still exists.
    UidListFree(&u->Followers);
    DestroyItemObject(&u->item, &MapWorldGrid, 1);
    ItemIndexRemove(&u->item);
  }
  gUnits.clear();
  AirFreeSprites();
  ClearGoodieTable();
  FreePowerupTable();
  WorldGridFree(&MapWorldGrid);
  DisplayGridFree(&MapDisplayGrid);
  FreeArmyForces();
  ArmyReset();
  ItemIndexReset();
  FreeObjectRegistries();
  testkit::ResetObjects();
  testkit::RecordDamage(false);
  MapReset();
}

Item* CombatUnit(uint32_t type, int army, int x, int y, int altitude) {
  // Zeroed room for the largest kind, though only a plain Unit is constructed in it, so fields of
  // a trooper or vehicle beyond the Unit read as zero.
  void* room = std::calloc(1, kUnitRoom);
  if (!room) return nullptr;
  // gUnits takes ownership before ItemInit can fail, so a null return leaks nothing: the room is
  // kept until the tear-down.
  gUnits.emplace_back(new (room) Unit());
  Unit* u = gUnits.back().get();
  Item* item = &u->item;
  item->Type = type;
  item->Army = static_cast<int8_t>(army);
  item->Flags = kItemMap;
  if (!ItemInit(item, nullptr, type, PackPoint(x, y), Rect{-8, -8, 8, 8}, 0, 0)) return nullptr;
  UnitInitBlock(u);
  const int32_t box[4] = {-8, -8, 8, 8};
  std::memcpy(item->HitBox, box, sizeof box);
  std::memcpy(item->Parts.collisionBox, box, sizeof box);
  item->Health = item->FullHealth = 100;
  item->Height = 24;
  item->Altitude = static_cast<int16_t>(altitude);
  // Comes after the boxes, height and altitude are set, so the grid sees their final values.
  GridItemChanged(item);
  // An army outside 0..3, or one without forces, leaves the unit in the world but in no army's
  // list.
  if (army >= 0 && army < 4 && ArmyForces[army]) UidListAppend(ArmyForces[army], item->Uid);
  return item;
}

// Updates first and frees afterwards, so an item that goes during the frame can still be looked up
// by the updates that follow. Units are not updated here; only weapons, shots, blasts, notices and
// air support are.
void CombatStep(uint32_t dtMs) {
  GameInfo.GameClockMs += dtMs;
  GameInfo.FrameStepMs = dtMs;
  GameInfo.FrameSeconds = static_cast<float>(dtMs) / 1000.0f;
  // Updates may add or remove items, which would upset a walk over the index itself. A uid taken
  // now can be looked up again later, and gives null if its item has been freed meanwhile.
  std::vector<uint32_t> uids;
  uids.reserve(static_cast<size_t>(WorldItemIndex.count));
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) uids.push_back(WorldItemIndex.entries[i].uid);
  for (uint32_t uid : uids) {
    Item* item = ItemFromUid(uid);
    if (!item || (item->State & kStateGone)) continue;
    if (item->Type == kItemTypeProjectile) UpdateProjectile(item);
    else if (item->Type == kItemTypeExplosion) ExplosionItemUpdate(item);
    else if (item->Type == kItemTypeWeapon) GoodieUpdate(item);
    else if (IsNoticeItem(item)) UpdateNoticeItem(item);
  }
  AirSupportUpdate();
  // Air support has run by now, so anything from the snapshot that it marked gone is freed in this
  // pass as well.
  for (uint32_t uid : uids) {
    Item* item = ItemFromUid(uid);
    if (!item || !(item->State & kStateGone)) continue;
    if (item->Type == kItemTypeProjectile) DestroyProjectile(item, 1);
    else if (item->Type == kItemTypeExplosion) FreeExplosion(item, 1);
    else if (item->Type == kItemTypeWeapon) WeaponFree(item, 1);
    else if (IsNoticeItem(item)) FreeNotice(item);
  }
  // What the steps made this frame and gone already waits for the next.
}

// Counts by type alone, so an item marked gone but not yet freed is included.
int CombatCount(uint32_t itemType) {
  int n = 0;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i)
    if (WorldItemIndex.entries[i].item->Type == itemType) ++n;
  return n;
}

namespace {

// Low byte first: 300 is stored as 0x2C, 0x01.
void Put16(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A saved header of 152 bytes at (x, y) with the uid.
std::vector<uint8_t> Header(uint32_t type, uint32_t uid, int x, int y) {
  // The header is the first kItemSavedSize bytes of a real Item, so seeds follow its layout when
  // that changes. Fields not set here are zero, and the army is 1 in each seed.
  Item h{};
  h.Type = type;
  h.Uid = uid;
  h.Army = 1;
  h.X = static_cast<int16_t>(x);
  h.Y = static_cast<int16_t>(y);
  std::vector<uint8_t> b(kItemSavedSize);
  std::memcpy(b.data(), &h, kItemSavedSize);
  return b;
}

}  // namespace

// A seed for "weaponsection" opens with a byte for its kind: 0 weapon, 1 projectile, 2 explosion,
// 3 air support. An unknown target gives an empty list.
std::vector<Seed> CombatFuzzSeeds(std::string_view target) {
  std::vector<Seed> seeds;
  if (target == "weaponsection") {
    {
      std::vector<uint8_t> b{0};
      auto h = Header(kItemTypeWeapon, 0x201000, 300, 300);
      b.insert(b.end(), h.begin(), h.end());
      b.insert(b.end(), 56, 0);
      Put32(b, MakeObjId(45, 4, 0));
      Put32(b, PackPoint(300, 300));
      Put32(b, 0);
      Put32(b, 0);
      Put32(b, 5);
      seeds.push_back({"weapon.bin", b});
      std::vector<uint8_t> bad = b;
      // Skips the kind byte, the header and the 56 zeros to reach the object id, then overwrites
      // its second-lowest byte.
      bad[1 + kItemSavedSize + 56 + 1] = 0xFF;  // weapon type beyond the rows
      seeds.push_back({"bad-weapon-type.bin", bad});
    }
    {
      std::vector<uint8_t> b{1};
      auto h = Header(kItemTypeProjectile, 0x201001, 200, 400);
      b.insert(b.end(), h.begin(), h.end());
      Put32(b, 5);
      Put32(b, 0);
      Put32(b, 1);
      const float f = 0.5f;
      uint32_t fb;
      // The float is stored as its bit pattern, 0x3F000000 for 0.5, not converted to an integer.
      std::memcpy(&fb, &f, 4);
      Put32(b, fb);
      Put32(b, 40);
      seeds.push_back({"projectile.bin", b});
      // Dropping three bytes leaves one byte of the last 32-bit value, so the input ends in the
      // middle of a field.
      seeds.push_back({"bad-projectile-short.bin", std::vector<uint8_t>(b.begin(), b.end() - 3)});
    }
    {
      std::vector<uint8_t> b{2};
      auto h = Header(kItemTypeExplosion, 0x201002, 500, 500);
      b.insert(b.end(), h.begin(), h.end());
      Put32(b, 140);
      Put32(b, 4);
      Put32(b, static_cast<uint32_t>(-1));
      // These lie 45 either side of the blast's point at (500, 500).
      for (int v : {455, 455, 545, 545}) Put32(b, static_cast<uint32_t>(v));
      Put32(b, 0);
      Put32(b, 0);
      Put32(b, 5);
      Put32(b, 0);
      Put32(b, 0);
      seeds.push_back({"explosion.bin", b});
    }
    {
      std::vector<uint8_t> b{3};
      Put32(b, kAirSaveTag);
      AirSupportState s{};
      s.count = 1;
      s.bomberProgress = 1;
      s.targets[0] = PackPoint(500, 500);
      s.kinds[0] = kAirStrike;
      s.paraCount = 1;
      s.paraTimers[0] = 2900;
      s.paraPoints[0] = PackPoint(300, 300);
      // The state is written as raw memory, so the seed follows the struct's own size and layout.
      const uint8_t* p = reinterpret_cast<const uint8_t*>(&s);
      b.insert(b.end(), p, p + sizeof s);
      seeds.push_back({"air.bin", b});
      std::vector<uint8_t> bad = b;
      // Skips the kind byte and the four-byte tag to reach byte 8 of the state.
      bad[1 + 4 + 8] = 200;  // more requests than the arrays hold
      seeds.push_back({"bad-air-count.bin", bad});
    }
  } else if (target == "fire") {
    // Per shot: type, shooter x, y, target x, y, direction, altitude, roll.
    std::vector<uint8_t> b;
    // Each shot takes 12 bytes, so the fifteen types make 180. Most shots get altitude 10, but
    // types divisible by 4 get 120. The direction wraps at 256: type 78 gives 858, stored as 90.
    for (int type : {1, 2, 3, 4, 5, 78, 80, 82, 83, 91, 92, 96, 104, 106, 24}) {
      b.push_back(static_cast<uint8_t>(type));
      Put16(b, 200 + type * 3);
      Put16(b, 300);
      Put16(b, 500);
      Put16(b, 320 + type);
      b.push_back(static_cast<uint8_t>(type * 11));
      b.push_back(static_cast<uint8_t>(type % 4 ? 10 : 120));
      b.push_back(static_cast<uint8_t>(type * 7));
    }
    seeds.push_back({"mixed.bin", b});
  }
  return seeds;
}

}  // namespace testkit
