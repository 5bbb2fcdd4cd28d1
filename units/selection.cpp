/*
 * Keeps the player's selected units as a list of uids, with kStateSelected set on the listed
 * items, and a leader uid for each numbered group. Units join through SelectionAdd; removing,
 * pruning or clearing takes the uid out, drops the mark and lets SelectionReleaseUnit end the
 * player's hold on the unit. SelectionChooseLeader moves the chosen member to index 0 and makes it
 * the controlled unit. Uids are looked up again at each use, because an item may have gone since
 * it was listed.
 */
#include "units/selection.h"

#include <cstring>

#include "net/comm.h"
#include "shell/gameinfo.h"
#include "shell/savestream.h"
#include "units/orders.h"
#include "units/unit.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "units/vehicle.h"
#include "world/item.h"

UidList UnitSelection = {0, 0, nullptr};
uint32_t GroupLeaders[kGroupCount];

namespace {

bool HasPassengers(Item* vehicle) {
  const UidList* passengers = VehiclePassengers(vehicle);
  return passengers && passengers->count > 0;
}

// The test for staying selected: a trooper that has passed to AI control, or a vehicle whose last
// passenger has left, fails it.
bool Qualifies(Item* item) {
  const Unit* u = AsUnit(item);
  if (!u || (item->Flags & (kItemUndeployed | kItemInvisible)) || item->Health <= 0 || u->Frozen) return false;
  if (IsTrooper(item)) return u->AiControlled == 0;
  return IsVehicle(item) && HasPassengers(item);
}

void Unmark(Item* item) {
  if (item) item->State &= ~kStateSelected;
}

}  // namespace

// The result depends on the path taken: the AiControlled or Frozen value for those refusals, the
// index of a unit already listed, the leader choice's result when rechoose is set, and 0
// otherwise. A successful add with rechoose 0 therefore also gives 0.
int SelectionAdd(Item* item, int rechoose) {
  Unit* u = AsUnit(item);
  if (!u || (item->Flags & (kItemUndeployed | kItemInvisible)) || item->Health == 0) return 0;
  if (IsTrooper(item)) {
    if (u->AiControlled) return static_cast<int>(u->AiControlled);
  } else if (!IsVehicle(item) || !HasPassengers(item)) {
    return 0;
  }
  if (u->Frozen) return u->Frozen;
  for (int i = 0; i < UnitSelection.count; ++i)
    if (UnitSelection.array[i] == item->Uid) return i;
  if (UnitSelection.count >= kMaxSelection) return 0;
  if (!UidListAppend(&UnitSelection, item->Uid)) return 0;
  item->State |= kStateSelected;
  return rechoose ? SelectionChooseLeader(nullptr) : 0;
}

void SelectionRemove(Item* item, int rechoose) {
  if (!item) return;
  for (int i = 0; i < UnitSelection.count;) {
    // The index advances only past a uid that stays, since after a removal another uid may sit at
    // i.
    if (UnitSelection.array[i] != item->Uid) {
      ++i;
      continue;
    }
    UidListRemoveAt(&UnitSelection, i);
    Unmark(item);
    SelectionReleaseUnit(item);
  }
  Unmark(item);
  if (rechoose) SelectionChooseLeader(nullptr);
}

// If the controlled unit drops out, SelectionReleaseUnit clears it and no successor is chosen
// here. A uid with no item left is simply removed, as there is nothing to unmark or release.
void SelectionPrune() {
  for (int i = 0; i < UnitSelection.count;) {
    Item* item = ItemFromUid(UnitSelection.array[i]);
    if (item && Qualifies(item)) {
      ++i;
      continue;
    }
    UidListRemoveAt(&UnitSelection, i);
    if (item) {
      Unmark(item);
      SelectionReleaseUnit(item);
    }
  }
}

// The pointer leads into the live list, so later adds and removals affect what the caller sees.
const uint32_t* SelectionGet(int* count) {
  SelectionPrune();
  if (count) *count = UnitSelection.count;
  return UnitSelection.array;
}

void SelectionClear() {
  // Release from a copy: releasing may clear the controlled unit, which
  // must not touch the list being walked.
  UidList members = UnitSelection;
  // The copy shares the array, so the global is reset, not freed; members then owns the array and
  // frees it below.
  UnitSelection = UidList{0, 0, nullptr};
  for (int i = 0; i < members.count; ++i) {
    if (Item* item = ItemFromUid(members.array[i])) {
      Unmark(item);
      SelectionReleaseUnit(item);
    }
  }
  UidListFree(&members);
  SelectionChooseLeader(nullptr);
}

// A hero, or the vehicle carrying the side's hero, wins at once. Otherwise preferred counts 9, a
// vehicle 8 and a trooper its StatsGrade, and the first of equals wins. With grade 2, a vehicle
// and grade 5 listed, the vehicle is swapped to index 0. An empty list clears the controlled unit
// and returns 0.
int SelectionChooseLeader(Item* preferred) {
  Item* hero = SideLeader(LocalArmy);
  int chosen = -1, best = 0;
  for (int i = 0; i < UnitSelection.count;) {
    Item* item = ItemFromUid(UnitSelection.array[i]);
    if (!item) {
      UidListRemoveAt(&UnitSelection, i);
      continue;
    }
    if (item->Flags & kItemUndeployed) {
      UidListRemoveAt(&UnitSelection, i);
      Unmark(item);
      SelectionReleaseUnit(item);
      continue;
    }
    const Unit* u = AsUnit(item);
    if (u) {
      if (TrooperIsHero(item) || (IsVehicle(item) && hero && TrooperVehicleUid(hero) == item->Uid)) {
        chosen = i;
        break;
      }
      const int value = item == preferred ? 9 : IsVehicle(item) ? 8 : u->StatsGrade;
      if (value > best) {
        best = value;
        chosen = i;
      }
    }
    ++i;
  }
  if (chosen < 0) {
    SetControlledUnit(nullptr);
    return 0;
  }
  uint32_t* a = UnitSelection.array;
  const uint32_t first = a[chosen];
  a[chosen] = a[0];
  a[0] = first;
  SetControlledUnit(ItemFromUid(first));
  return 1;
}

void SelectionReleaseUnit(Item* item) {
  Unit* u = AsUnit(item);
  if (!u) return;
  if (u->PlayerControlled) {
    if (!u->PlayerMovePending) {
      // The target is dropped only when no player move is pending; a unit still carrying one out
      // keeps it.
      u->AttackTargetUid = 0;
      UnitSetTarget(item, nullptr);
    }
    UnitSetPlayerControl(u, 0);
  }
  if (item == GameInfo.ControlledUnit || (GameInfo.ControlledUnitUid && item->Uid == GameInfo.ControlledUnitUid))
    SetControlledUnit(nullptr);
  Item* leader = ItemFromUid(u->OrderTargetUid);
  if (IsUnit(leader) && SideIsFriendlyTo(LocalArmy, leader)) {
    const Unit* l = AsUnit(leader);
    const uint32_t here = PackPoint(leader->X, leader->Y);
    const uint32_t a = l->MoveGoal ? l->MoveGoal : here;
    uint32_t spot = here;
    GetTargetAttackPosition(item, leader, &spot);
    // Keeps the unit's place beside its leader at the leader's goal. A leader at (100,100) heading
    // for (400,100), with a spot at (120,130), gives (420,130). A leader with no goal counts as
    // heading for where it stands.
    u->MoveGoal = PackPoint(PointX(a) + PointX(spot) - PointX(here), PointY(a) + PointY(spot) - PointY(here));
    u->PlayerMovePending = 1;
    u->Destination = u->MoveGoal;
    UnitSetTarget(item, nullptr);
  }
}

void SelectionFree() { UidListFree(&UnitSelection); }

int SaveSelection(SaveStream* stream) {
  if (!WriteU32(stream, static_cast<uint32_t>(UnitSelection.count))) return 0;
  for (int i = 0; i < UnitSelection.count; ++i)
    if (!WriteU32(stream, UnitSelection.array[i])) return 0;
  return 1;
}

// The items must already exist, because uids that find none are skipped, as are duplicates. No
// leader is chosen here. The limit on n also keeps the reads inside the fixed uids array.
int LoadSelection(SaveStream* stream) {
  uint32_t n = 0;
  // The whole section is checked before anything changes.
  if (!ReadU32(stream, &n) || n > kMaxSelection || SaveStreamRemaining(stream) < 4u * n) return 0;
  uint32_t uids[kMaxSelection];
  for (uint32_t i = 0; i < n; ++i) ReadU32(stream, &uids[i]);
  UidListFree(&UnitSelection);
  for (uint32_t i = 0; i < n; ++i) {
    Item* item = ItemFromUid(uids[i]);
    if (!item) continue;
    bool seen = false;
    for (int j = 0; j < UnitSelection.count && !seen; ++j) seen = UnitSelection.array[j] == uids[i];
    if (seen || !UidListAppend(&UnitSelection, uids[i])) continue;
    item->State |= kStateSelected;
  }
  return 1;
}

// The first trooper put in a group without a leader becomes its leader. A hidden or undeployed
// trooper is accepted only while it has a vehicle. A group number outside 1 to 12 is still stored
// on the unit but touches no leader.
void GroupAssign(int group, Item* item) {
  Unit* u = AsUnit(item);
  if (!u || item->Health == 0 || !IsTrooper(item) || u->AiControlled) return;
  if ((item->Flags & (kItemUndeployed | kItemInvisible)) && !TrooperVehicleUid(item)) return;
  if (group >= 1 && group <= kGroupCount && !GroupLeaders[group - 1]) GroupLeaders[group - 1] = item->Uid;
  u->Group = group;
}

// A hero may lead group 1 only, and a group led by a hero refuses any other trooper who is not
// one.
int GroupSetLeader(int group, Item* item) {
  Unit* u = AsUnit(item);
  if (group < 1 || group > kGroupCount || !IsTrooper(item)) return 0;
  if (TrooperIsHero(item)) {
    if (group != 1) return 0;
  } else if (TrooperIsHero(ItemFromUid(GroupLeaders[group - 1]))) {
    return 0;
  }
  u->Group = group;
  GroupLeaders[group - 1] = item->Uid;
  return 1;
}

void ClearGroupLeaders() { std::memset(GroupLeaders, 0, sizeof GroupLeaders); }

int SaveGroupLeaders(SaveStream* stream) {
  for (uint32_t uid : GroupLeaders)
    if (!WriteU32(stream, uid)) return 0;
  return 1;
}

int LoadGroupLeaders(SaveStream* stream) {
  if (SaveStreamRemaining(stream) < sizeof GroupLeaders) return 0;
  for (uint32_t& uid : GroupLeaders) ReadU32(stream, &uid);
  return 1;
}
