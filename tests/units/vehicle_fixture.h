#pragma once
// Vehicles and troopers on the flat test map, with the network session, the
// recorded messages and the damage calls reset.
#include "testkit/armycapture.h"
#include "net/comm.h"
#include "shell/timer.h"
#include "tests/units/unit_world_fixture.h"
#include "ui/dashboard.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "units/vehicle.h"
#include "units/vehiclemsg.h"
#include "world/objdefs.h"
#include "world/object.h"

class VehicleTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    *gpComm = Comm{};
    ArmyMessagesSent().clear();
    PlayerInvulnerable = 0;
  }
  void TearDown() override {
    *gpComm = Comm{};
    GameInfo.NetworkMode = 0;
    ArmyMessagesSent().clear();
    UnitWorldTest::TearDown();
  }

  // A vehicle of the type with the given seats, health and armour.
  Vehicle* MakeVehicle(int type, int army = 0, int x = 400, int y = 400, int capacity = 4, int health = 100,
                       int armour = 0) {
    Vehicle* v = reinterpret_cast<Vehicle*>(MakeUnit(kItemTypeVehicle, army, x, y));
    v->VehicleType = type;
    v->Capacity = capacity;
    v->unit.item.Health = v->unit.item.FullHealth = health;
    v->unit.item.Armour = armour;
    v->unit.item.Altitude = 0;
    GridItemChanged(&v->unit.item);
    v->Control.Action = kVehicleStop;
    return v;
  }
  Unit* MakeTrooper(int army = 0, int type = 0, int hero = 0) {
    Unit* t = MakeUnit(kItemTypeTrooper, army, 380, 380);
    SetTrooperFields(&t->item, type, hero, 0);
    return t;
  }
  // A two-machine game in which this machine runs army 0 only.
  static void NetworkAsArmy0() {
    GameInfo.NetworkMode = 1;
    gpComm->connected = 1;
    LocalArmy = 0;
    gpComm->localSlot = 0;
  }
};
