#include "missions/scenario.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "net/comm.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "units/orders.h"
#include "units/selection.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/map.h"
#include "world/objdefs.h"

namespace {

std::vector<ScenarioBlock> gBlocks;
// Where the local hero starts, for the carried-over units placed round him.
uint32_t gHeroStart = 0;
uint8_t gHeroFacing = 0;

// A bounded little-endian reader over the chunk.
struct Reader {
  const uint8_t* at;
  const uint8_t* end;
  bool ok = true;
  bool Has(size_t n) const { return ok && static_cast<size_t>(end - at) >= n; }
  uint32_t U32() {
    if (!Has(4)) return Fail();
    const uint32_t v = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
    at += 4;
    return v;
  }
  uint32_t Count() {
    const int32_t v = static_cast<int32_t>(U32());
    return v < 0 ? 0 : static_cast<uint32_t>(v);
  }
  void Skip(uint64_t n) {
    if (!Has(n)) {
      Fail();
      return;
    }
    at += n;
  }
  uint32_t Fail() {
    ok = false;
    return 0;
  }
};

bool CarryOverMode() { return GameInfo.NetworkMode == 0 && GameInfo.FreshStart && GameInfo.CarryOverWanted; }

// The weapon a scenario unit carries: the power-up object of category 45 and
// the subtype its kind names.
Item* ScenarioWeapon(const ScenarioUnit& unit, int army, bool hero) {
  int subtype = 1;
  if (hero) subtype = 9;
  else if (unit.kind >= 1 && unit.kind <= 3) subtype = static_cast<int>(unit.kind) + 1;
  else if (unit.kind == 5) subtype = 5;
  const int templateIndex = GetObjectTemplate(45, subtype, 0);
  if (templateIndex < 0) return nullptr;
  // Not forced: made only where its trooper is, and told to the other
  // machines, whose copies of the trooper fire with it.
  return WeaponCreate(nullptr, army, templateIndex, 0, kItemUndeployed, 1, 0);
}

// The lowest grade the trooper tables fill: grade 0 would read the row
// before the type's own (at the lowest difficulty an empty one).
constexpr int kScenarioGrade = 1;

void SpawnUnit(const ScenarioUnit& unit, int army) {
  const bool hero = unit.kind == kScenarioHero;
  const bool local = army == LocalArmy;
  if (CarryOverMode() && local) {
    if (!hero) return;
    gHeroStart = PackPoint(unit.x, unit.y);
    gHeroFacing = unit.facing;
    MapState.CameraTarget = MapPoint{unit.x, unit.y};
    GameInfo.CameraJump = 1;
    return;
  }
  Item* t = CreateTrooper(unit.name, unit.x, unit.y, GetArmyColor(army), army, 0, 0, 0, 0, unit.facing,
                          kTrooperRifleman, kScenarioGrade, 0, kGroundAltitude);
  if (!t) return;
  Unit* u = AsUnit(t);
  u->AiMode = unit.hold ? kAiIgnore : kAiAttack;
  u->SpawnFacing = unit.facing;
  Item* weapon = ScenarioWeapon(unit, army, hero);
  if (weapon) u->SlotUids[0] = weapon->Uid;
  if (hero) {
    TrooperMakeHero(t);
    if (local) {
      GameInfo.HeroUid = t->Uid;
      u->AiControlled = 0;  // the player's to command, so it can be selected
      gHeroStart = PackPoint(t->X, t->Y);
      gHeroFacing = unit.facing;
      SelectionClear();
      SelectionAdd(t, 0);
      MapState.CameraTarget = MapPoint{t->X, t->Y};
      GameInfo.CameraJump = 1;
      GroupAssign(1, t);
    }
    TrooperSelectWeapon(t, 0);
  } else if (weapon) {
    TrooperTypeForWeapon(t, WeaponTypeOf(weapon));
  }
}

// Carried-over units take their places round the hero.
void PlaceCarriedOver() {
  Item* leader = SideLeader(LocalArmy);
  if (!leader) return;
  // A map with no hero entry for the player gives no start point: the
  // leader stays where he came in and the squad still gathers round him.
  if (!gHeroStart) {
    gHeroStart = PackPoint(leader->X, leader->Y);
    gHeroFacing = leader->Facing;
  }
  ItemSetPosition(leader, gHeroStart);
  leader->Facing = gHeroFacing;
  if (Trooper* t = AsTrooper(leader)) t->Command.Action = 1;
  SelectionClear();
  SelectionAdd(leader, 0);
  int slot = 0;
  ArmyForEachListed(LocalArmy, [&](Item* item) {
    Unit* u = AsUnit(item);
    if (!u || (item->Flags & kItemUndeployed) || u->AiControlled) return;
    u->Destination = 0;
    if (!IsTrooper(item) || TrooperIsHero(item)) return;
    uint32_t place = gHeroStart;
    GetAttackPosition(item, leader, &place, slot++);
    ItemSetPosition(item, place);
    item->Facing = gHeroFacing;
    AsTrooper(item)->Command.Action = 1;
  });
}

}  // namespace


int ReadScenarioArmy(ScenarioArmyList* army, const uint8_t* data, size_t size) {
  Reader r{data, data + size};
  const uint32_t a = r.Count();
  r.U32();
  r.Skip(uint64_t{a} * 4);
  const uint32_t b = r.Count();
  const uint32_t c = r.Count();
  r.Skip((uint64_t{b} + c) * 4);
  const uint32_t n = r.Count();
  army->units.clear();
  for (uint32_t i = 0; i < n && r.ok; ++i) {
    if (!r.Has(16)) {
      r.Fail();
      break;
    }
    const uint8_t* p = r.at;
    ScenarioUnit unit{};
    unit.kind = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    unit.x = static_cast<int16_t>(p[4] | p[5] << 8);
    unit.y = static_cast<int16_t>(p[8] | p[9] << 8);
    unit.facing = p[12] ? p[12] : 1;
    unit.hold = p[13];
    unit.third = p[14] ? p[14] : 1;
    const uint8_t length = p[15];
    r.Skip(16);
    if (!r.Has(length)) {
      r.Fail();
      break;
    }
    const size_t kept = std::min<size_t>(length, sizeof unit.name - 1);
    std::memcpy(unit.name, r.at, kept);
    unit.name[kept] = 0;
    r.Skip(length);
    army->units.push_back(unit);
  }
  return r.ok ? static_cast<int>(r.at - data) : 0;
}

int ReadScenarioChunk(const uint8_t* data, size_t size) {
  gBlocks.clear();
  if (!data) return 0;
  Reader r{data, data + size};
  const uint32_t count = r.Count();
  // Every block takes at least its name and four empty lists.
  if (!r.ok || count == 0 || count > size / 16) return 0;
  gBlocks.resize(count);
  for (uint32_t b = 0; b < count; ++b) {
    if (!r.Has(16)) return 0;
    char name[17] = {};
    std::memcpy(name, r.at, 16);
    r.Skip(16);
    if (std::strncmp(name, "Scenario", 8) != 0) return 0;
    // The digit after the word places the block; none means the first.
    if (name[8] != 0 && (name[8] < '1' || name[8] > '9')) return 0;
    const uint32_t slot = name[8] == 0 ? 0 : static_cast<uint32_t>(name[8] - '1');
    if (slot >= count) return 0;
    ScenarioBlock& block = gBlocks[slot];
    std::memcpy(block.name, name, sizeof block.name);
    for (ScenarioArmyList& army : block.armies) {
      const int used = ReadScenarioArmy(&army, r.at, static_cast<size_t>(r.end - r.at));
      if (used <= 0) return 0;
      r.Skip(static_cast<size_t>(used));
    }
  }
  return static_cast<int>(count);
}

int SpawnScenarioArmies() {
  if (gBlocks.empty()) return 0;
  const ScenarioBlock& block = gBlocks[0];
  gHeroStart = 0;
  gHeroFacing = 0;
  for (int colour = 0; colour < 4; ++colour) {
    if (GameInfo.NetworkMode && !ColorHasPlayer(colour)) continue;
    const int army = std::max(0, FindArmyByColor(colour));
    for (const ScenarioUnit& unit : block.armies[colour].units)
      if (unit.x > 0) SpawnUnit(unit, army);
  }
  if (CarryOverMode()) PlaceCarriedOver();
  return 1;
}

const ScenarioBlock* ScenarioBlockAt(int slot) {
  return slot >= 0 && static_cast<size_t>(slot) < gBlocks.size() ? &gBlocks[slot] : nullptr;
}

void FreeScenario() {
  gBlocks.clear();
  gHeroStart = 0;
  FreeMissionList();
}
