/*
 * Stands in for the dashboard's calls: the radar and talking-head functions mostly pass their name
 * and arguments on as a line of text, or do nothing and return a fixed answer. DashInput does real
 * work, stepping the pointer and then turning slot keys, the wheel and action keys into changes on
 * the local army's copter.
 */
#include "ui/dashseam.h"

#include <algorithm>
#include <string>

#include "net/comm.h"
#include "shell/input.h"
#include "shell/seamcalls.h"
#include "ui/options.h"
#include "ui/pointer.h"
#include "ui/uiseam21.h"
#include "units/copter.h"
#include "world/item.h"

uint32_t RadarTargetUid = 0;
int ConsoleTyping = 0;
int ConsoleInvulnerable = 0;

void DashFree() { SeamCalled("DashFree"); }

namespace {
// Joins name and numbers with single spaces, so a marker at 10, 20 without an item reads
// "RadarAddMarker 10 20 0".
void Called(const char* name, std::initializer_list<long long> args) {
  std::string line = name;
  for (long long a : args) line += " " + std::to_string(a);
  SeamCalled(line.c_str());
}
}  // namespace

void TalkingHeadQueue(int number) { Called("TalkingHeadQueue", {number}); }
void TalkingHeadStop() { SeamCalled("TalkingHeadStop"); }
void RadarAddMarker(int x, int y, Item* item) { Called("RadarAddMarker", {x, y, item ? item->Uid : 0}); }
void RadarRemoveMarker(int x, int y, Item* item) { Called("RadarRemoveMarker", {x, y, item ? item->Uid : 0}); }
void DashDraw() {}
namespace {

bool SlotHolds(const Copter* c, int slot) { return slot >= 0 && slot < c->slotCount && c->unit.SlotUids[slot] != 0; }

// Slot keys and the wheel only; the item selector's pointer work comes with
// the dashboard itself.
void SelectSlotFromKeys(Copter* c) {
  int count = std::min<int>(c->slotCount, 16);
  // Leaving here also keeps the clamp below from getting an upper bound of -1.
  if (count <= 0) return;
  int chosen = -1;
  for (int slot = 4; slot >= 0 && chosen < 0; --slot)
    if (ActionPressed(20 + slot)) chosen = slot;
  // Runs after the loop above and overwrites its choice, so keys for slots 2 and 6 pressed
  // together choose 6.
  for (int slot = 8; slot >= 5; --slot)
    if (ActionPressed(20 + slot)) {
      chosen = slot;
      break;
    }
  if (ActionPressed(29) && SlotHolds(c, 9)) {
    CopterSetSelectedSlot(c, 9);
  } else if (chosen >= 0 && SlotHolds(c, chosen)) {
    CopterSetSelectedSlot(c, chosen);
  }
  int selected = std::clamp<int>(c->unit.SelectedSlot, 0, count - 1);
  if (ActionPressed(19) || MouseState.wheelDelta > 0) {
    // Stepping forward does not wrap by search: with no filled slot after the selected one it goes
    // to slot 0, filled or not.
    int next = 0;
    for (int slot = selected + 1; slot < count; ++slot)
      if (SlotHolds(c, slot)) {
        next = slot;
        break;
      }
    CopterSetSelectedSlot(c, next);
  } else if (ActionPressed(18) || MouseState.wheelDelta < 0) {
    // Stepping back wraps from 0 to count - 1 and tries each slot once, the selected one last; if
    // all are empty the selection stays.
    int slot = selected == 0 ? count - 1 : selected - 1;
    for (int tries = 0; tries < count; ++tries, slot = slot == 0 ? count - 1 : slot - 1)
      if (SlotHolds(c, slot)) {
        CopterSetSelectedSlot(c, slot);
        break;
      }
  }
}

// The keys the running game needs before the dashboard exists: the beacon,
// auto-combat, cargo and the winch.
void ActionKeys(Copter* c) {
  if (ActionPressed(kActionBeacon)) CopterDropBeacon();
  if (ActionPressed(kActionAutoCombat)) AutoCombatOption = c->autoCombat = !c->autoCombat;
  // Drop Cargo, landed only: whether the ground below lets cargo fall comes
  // with the dashboard.
  const int slot = c->unit.SelectedSlot;
  if (ActionPressed(kActionDropCargo) && c->flightState == kLanded && slot > 0 && slot < 16 && c->unit.SlotUids[slot])
    CopterDropItem(c, slot);
  if (ActionPressed(kActionDropWinch)) WinchLowerButton();
  if (ActionPressed(kActionRaiseWinch)) WinchRaise(0);
}

}  // namespace

void DashInput() {
  // Comes before the early return so that the pointer keeps moving without a living copter or
  // while the console takes text.
  PointerInputStep(PointerOverDashboard());
  Copter* c = GetArmyCopter(LocalArmy);
  if (!c || c->unit.item.Health <= 0 || ConsoleTyping) return;
  SelectSlotFromKeys(c);
  ActionKeys(c);
}
void DashPeriodicEffect() {}
bool TalkingHeadIdle() { return true; }
int RadarSaveMarkers(SaveStream*) { return 1; }
int RadarLoadMarkers(SaveStream*) { return 1; }
void RadarMarkFlaggedObjects() { SeamCalled("RadarMarkFlaggedObjects"); }
void RadarAddSonarBuoy(Item*) { SeamCalled("RadarAddSonarBuoy"); }
