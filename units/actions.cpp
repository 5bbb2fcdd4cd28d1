/*
 * Decides which action a unit may take next and turns it into an animation command, a height and a
 * movement step. A request goes through Decide, which weighs it against the running action and the
 * one stored as pending; SetAction then applies the result to the unit and its display element.
 * StartActionMove works out where a step of an action would lead and leaves the unit where it is.
 */
#include "units/actions.h"

#include "shell/anim.h"
#include "shell/gameinfo.h"
#include "units/unit.h"
#include "units/unitdefs.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/itemparts.h"
#include "world/map.h"
#include "world/position.h"
#include "world/mapview.h"
#include "world/grid.h"

namespace {

// Both tables are indexed by action number, so a new action needs an entry at the same place in
// each.
constexpr int16_t kOrdinary[kActionCount] = {1,  1,  4,  2,  12, 14, 13, 15, 16, 17, 20, 59, 19, 50, 49,
                                             51, 53, 52, 64, 9,  10, 11, 40, 42, 60, 44, 45, 69, 6,  7,
                                             8,  70, 35, 32, 31, 33, 34, 61, 65, 23, 23, 2,  2,  26};
constexpr int16_t kHero[kActionCount] = {1,  1,  4,  4,  12, 14, 13, 15, 16, 17, 15, 15, 15, 15, 15,
                                         15, 15, 15, 4,  9,  10, 11, 40, 42, 8,  44, 45, 8,  6,  7,
                                         8,  1,  35, 32, 31, 33, 34, 4,  4,  46, 46, 4,  4,  4};
constexpr uint8_t kGumMark = 2;

bool IsHero(const Item* unit) { return TrooperIsHero(unit) != 0; }

int CommandFor(const Item* unit, int action) { return ActionCommand(action, IsHero(unit)); }

// A row no definition filled would freeze the trooper's animations.
int StatsAnimSpeed(const Item* unit) {
  const Unit* u = reinterpret_cast<const Unit*>(unit);
  const TroopStatsRow* row = TroopStatsFor(u->StatsType, u->StatsDifficulty, u->StatsGrade);
  return row && row->animSpeed > 0 ? row->animSpeed : 100;
}

int PlaySpeed(const Item* unit) { return IsTrooper(unit) ? TrooperAnimSpeed(unit) : 100; }

bool StillPlaying(const Item* unit) {
  // A sequence of 8 frames counts as playing up to index 6; on index 7, its last frame, it may be
  // replaced. Without an element or sequence nothing holds the action back.
  const DisplayElement* e = ItemElement(unit);
  return e && e->sequence && e->frameIndex < e->sequence->framesPerDir - 1;
}

// The interrupt rule: the action that a request r leads to, and the pending
// action afterwards.
int Decide(Item* unit, int r, int32_t* pending) {
  const int k = TrooperCurrentAction(unit);
  if (r == k) return k;
  const bool mayInterrupt = k == 1 || k == 2 || r == 0 || (r >= 32 && r <= 36);
  // These requests are remembered even when refused now. With action 20 playing, a request for 9
  // returns 20 and stores 9; once the last frame is reached, a request for 1 returns 9 and clears
  // the store.
  if (r == 5 || (r >= 8 && r <= 15)) *pending = r;
  if (!mayInterrupt && StillPlaying(unit)) return k;
  // The stored action wins over the present request, even over one that was allowed to interrupt.
  if (*pending) {
    r = *pending;
    *pending = 0;
  }
  return r;
}

}  // namespace

int ActionCommand(int action, int hero) {
  if (action < 0 || action >= kActionCount) return 0;
  return hero ? kHero[action] : kOrdinary[action];
}

// Not the same grouping as CommandHeight: commands 7, 42, 43, 45 and 70 are class 1 and 8, 54 and
// 68 class 2, yet all of them have height 24.
int CommandStanceClass(int command) {
  switch (command) {
    case 7: case 10: case 12: case 14: case 19: case 42: case 43: case 45: case 49: case 50: case 51: case 70:
      return 1;
    case 8: case 11: case 13: case 15: case 20: case 52: case 53: case 54: case 59: case 68:
      return 2;
    default:
      return 0;
  }
}

int CommandHeight(int command) {
  switch (command) {
    case 10: case 12: case 14: case 19: case 49: case 50: case 51:
      return 16;
    case 11: case 13: case 15: case 20: case 52: case 53: case 59:
      return 8;
    default:
      return 24;
  }
}

// With 256 headings to a full turn, 64 and 192 are quarter turns to either side and 128 is
// straight back.
int CommandHeadingOffset(int command) {
  switch (command) {
    case 19: case 49: case 53: return 192;
    case 50: case 51: case 52: return 64;
    case 63: case 64: return 128;
    default: return 0;
  }
}

int GetActionState(const Item* unit) {
  const DisplayElement* e = unit ? ItemElement(unit) : nullptr;
  return e ? CommandStanceClass(e->command) : 0;
}

int IsActionInRange(Item* unit) {
  if (!unit) return 0;
  const int k = TrooperCurrentAction(unit);
  // The range meant here is one of action numbers, not of distance.
  return k >= 10 && k <= 17;
}

int NextAction(Item* unit, int action) {
  if (!unit) return action;
  // Works on a copy, so asking does not store or use up the unit's pending action.
  int32_t pending = TrooperPendingAction(unit);
  return Decide(unit, action, &pending);
}

int SetAction(Item* unit, int action) {
  if (!unit) return 0;
  int32_t& current = TrooperCurrentAction(unit);
  if (action == current) return 1;
  const int chosen = Decide(unit, action, &TrooperPendingAction(unit));
  // The request was refused or only stored, so the running animation is not restarted.
  if (chosen == current) return 0;
  current = chosen;
  const int command = CommandFor(unit, chosen);
  unit->Height = static_cast<int16_t>(CommandHeight(command));
  GridItemChanged(unit);
  DisplayElement* e = ItemElement(unit);
  // The new action and height stay in force even when there is no animation to switch and 0 is
  // returned.
  if (!e || command == 0) return 0;
  AnimSetCommand(e, command, 0, PlaySpeed(unit));
  return 1;
}

int StartActionMove(Item* unit, int heading, int action, uint32_t* out, int fixedSpeed) {
  if (!unit || !out) return 0;
  *out = PackPoint(unit->X, unit->Y);
  const int command = CommandFor(unit, action);
  // An action outside the table has no command; the call still succeeds, with the unit's own
  // position as the target.
  if (command == 0) return 1;
  const DisplayElement* e = ItemElement(unit);
  if (!e || !e->anim) return 0;
  int speed;
  if (fixedSpeed) {
    const float seconds = GameInfo.FrameSeconds;
    // Gives 8 units per frame at any frame rate: 0.125 s per frame makes a speed of 64. A zero
    // frame time would divide by zero.
    speed = seconds > 0.0f ? static_cast<int>(8.0f / seconds) : 0;
  } else {
    speed = AnimCommandMoveSpeed(e, command);
  }
  if (IsTrooper(unit)) {
    // Multiplying before dividing keeps the integer precision: 40 at 150 percent is 60, and 90
    // with the boost. A fixed speed is scaled as well.
    speed = speed * StatsAnimSpeed(unit) / 100;
    if (TrooperSpeedBoost(unit)) speed = speed * 3 / 2;
  }
  const uint8_t* marks = MapState.Layers.Marks;
  // The tile is checked against the count before the marks are read. A gummed tile holds the unit
  // by cutting its speed to 0.
  if (marks && unit->Tile < MapState.Layers.TileCount && (marks[unit->Tile] & kGumMark)) speed = 0;
  return ItemStepTarget(unit, heading, CommandHeadingOffset(command), speed, 0, 0, out);
}

int32_t TrooperAnimSpeed(const Item* trooper) {
  if (!trooper) return 100;
  const int speed = StatsAnimSpeed(trooper);
  return TrooperSpeedBoost(trooper) ? speed * 3 / 2 : speed;
}

int ActionAvailable(Item* unit, int action) {
  const DisplayElement* e = unit ? ItemElement(unit) : nullptr;
  return e ? AnimHasCommand(e, CommandFor(unit, action)) : 0;
}

int TrooperActionClass(Item* trooper) {
  if (!trooper) return 0;
  return CommandStanceClass(ActionCommand(TrooperCurrentAction(trooper), TrooperHeroFlag(trooper)));
}
