#pragma once
// What a trooper knows and does each frame: the AI's assessment and
// behaviour steps, the route follower, aiming and firing, and the per-frame
// update that carries the command out.
#include <cstdint>

struct Item;
struct Unit;
struct TrooperCommand;

// What one think knows; zeroed at the start of every assessment.
struct AiContext {
  Item* OrderTarget;
  int32_t OrderDistance;
  uint8_t OrderDirection;
  uint32_t OrderPoint;
  Item* AttackTarget;
  int32_t AttackDistance;
  uint8_t AttackDirection;
  Item* Found;
  int32_t FoundDistance;
  uint8_t FoundDirection;
  int32_t FoundSeen;
  int32_t FoundPriorityOne;
  uint8_t Random;
  Item* Weapon;
  int32_t WeaponType;
  int32_t MinRange;
  int32_t BandLow;
  int32_t BandHigh;
  int32_t WeaponReady;
  int32_t DestinationDistance;
  int32_t ActionClass;
  Item* BoardVehicle;
  int32_t BoardDistance;
  int32_t PickupDistance;
};

int IsIndirectFireWeapon(int weaponType);
int AiMovementAction(Item* unit, int actionClass);

void AiAssess(Unit* unit, AiContext* context, int pickupMode);
void CheckWeaponReady(Unit* unit, AiContext* context);
void AiMoveToGoal(Unit* unit, TrooperCommand* command, AiContext* context);
void AiAimAndFire(Unit* unit, TrooperCommand* command, AiContext* context);
void TrooperThink(Item* trooper, TrooperCommand* command);
void TrooperActAttackMode(Item* trooper, TrooperCommand* command, AiContext* context);
void TrooperActStandfireMode(Item* trooper, TrooperCommand* command, AiContext* context);
void TrooperActIgnoreMode(Item* trooper, TrooperCommand* command, AiContext* context);
void TrooperActOtherModes(Item* trooper, TrooperCommand* command, AiContext* context);
void TrooperActFollow(Item* trooper, TrooperCommand* command, AiContext* context);
// The hero of another army: picks up weapons and fights with its best one.
void TrooperThinkArmed(Item* trooper, TrooperCommand* command);
void TrooperActArmedAttackMode(Item* trooper, TrooperCommand* command, AiContext* context);
void TrooperPickBestWeapon(Item* trooper);
// The rank of a weapon type in the hero's choice (0: never chosen).
int TrooperWeaponRank(int weaponType);
// Gets into a vehicle or the army's copter.
void TrooperBoard(Item* trooper, Item* vehicle);
// A trooper with a lit firecracker runs to its friends until it blows up.
void TrooperThinkM80(Item* trooper, TrooperCommand* command);
void TrooperChoosePose(Item* trooper, TrooperCommand* command, AiContext* context);
void TrooperKeepRange(Item* trooper, TrooperCommand* command, AiContext* context);

// Per frame.
void TrooperUpdate(Item* trooper);
void TrooperPathMove(Item* trooper, Item* weapon, TrooperCommand* command);
// The blocking sum of a step target for a moving trooper, over the items at
// the point; may advance its route (*reached: the waypoint was reached).
int TrooperCellBlockage(Item* trooper, uint32_t point, Item* items, int* reached);
// Timed autonomy: the flicker and its end.
void TrooperUpdateEffects(Item* trooper);
// The controlled trooper's selection follows it, boards with it and takes
// its target.
void TrooperSelectionOrders(Item* leader);
void TrooperFire(Item* trooper, Item* weapon, TrooperCommand* command);
void TrooperChooseFireAction(Item* trooper, Item* weapon, TrooperCommand* command, int ready);
int TrooperFireAnimReady(Item* trooper, Item* weapon);
int TrooperColourIndex(const Item* trooper);
// Puts a trooper in a colour, as the army that disguised it at the position
// wants. It is hidden only from sides that are not that army's allies: the
// disguise deceives the enemy, not the trooper's own side.
void TrooperSetPalette(int colourIndex, uint32_t uid, int army, uint32_t position);
