#pragma once
// Orders: a target (follow a friend, attack a foe) or a move to a point;
// each leader's followers and their formation slots; where a follower or an
// attacker stands around its target; the formation of the player's
// selection; and the unit the player controls.
#include <cstdint>

struct Item;

void UnitSetTarget(Item* unit, Item* target);
// 1 when the unit is a creature (0 for null and for items that are no unit).
int UnitOrderMoveTo(Item* unit, uint32_t point);
void GetAttackPosition(Item* unit, Item* target, uint32_t* out, int slot);
void GetTargetAttackPosition(Item* unit, Item* target, uint32_t* out);
void AssignFormationSlots(Item* leader);
void FormationSlotPos(int slot, uint32_t point, Item* unit, uint32_t* out);
void OrderSelectedUnits(uint32_t targetUid, uint32_t point);
void SetControlledUnit(Item* unit);

constexpr int kFormationSlots = 64;
// Formation work arrays (filled slot by slot).
struct FormationSlotState {
  uint32_t point;
  uint8_t facing;
  uint8_t vehicle;
};
extern FormationSlotState FormationSlots[kFormationSlots];
