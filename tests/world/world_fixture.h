#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "testkit/maps.h"
#include "missions/nametable.h"
#include "net/comm.h"
#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "testkit/display_fixtures.h"
#include "units/copter.h"
#include "units/balloon.h"
#include "units/creature.h"
#include "testkit/objects.h"
#include "testkit/weapons.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/weapon.h"
#include "units/vehicle.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/map.h"
#include "world/flight.h"
#include "world/force.h"
#include "world/object.h"
#include "world/position.h"
#include "world/mapview.h"

// A flat 64 x 64-tile map (1024 pixels a side) with empty grids, no items
// and a running single-player frame of 100 ms.
class WorldTest : public ::testing::Test {
 protected:
  static constexpr int kTiles = 64;
  static constexpr int kPixels = kTiles * 16;

  void SetUp() override {
    InitTrigTables();
    GameInfo = GameInfoRecord{};
    LocalArmy = 0;
    ItemIndexReset();
    ClearNameTable();
    testkit::ResetObjects();
    PositionReset();
    // A flat map whose play area is the whole map.
    MapReset();
    MapCreateBlank(kTiles, kTiles);
    MapState.PlayArea = Rect{0, 0, kPixels, kPixels};
    // The whole map in view: what happens on it is seen.
    MapState.VisibleRect = MapState.PlayArea;
    WorldGridInit(&MapWorldGrid, kPixels, kPixels);
    DisplayGridInit(&MapDisplayGrid, kPixels, kPixels);
    SetFrame(100);
  }

  void TearDown() override {
    FreeTestWeapons();
    for (auto& unit : items_) {
      if (IsVehicle(&unit->unit.item)) UidListFree(&reinterpret_cast<Vehicle*>(unit.get())->Passengers);
      FreeItemParts(&unit->unit.item.Parts);
      DestroyItemObject(&unit->unit.item, &MapWorldGrid, 1);
    }
    items_.clear();
    WorldGridFree(&MapWorldGrid);
    DisplayGridFree(&MapDisplayGrid);
    ItemIndexReset();
    ClearNameTable();
    testkit::ResetObjects();
    MapReset();
  }

  // A trooper's type, hero flag and adrenaline (the speed boost).
  static void SetTrooperFields(const Item* item, int type, int hero, int boost) {
    // Every fixture record has the room, whatever its kind.
    Trooper* t = reinterpret_cast<Trooper*>(const_cast<Item*>(item));
    t->TrooperType = type;
    t->Hero = hero;
    t->AdrenalineEnd = boost;
  }
  // Layer values of single tiles.
  static void SetTileGroundHeight(uint16_t tile, int16_t height) { MapState.Layers.Heights[tile] = height; }
  static void SetTileFlightHeight(uint16_t tile, int16_t height) { MapState.Layers.FlightHeights[tile] = height; }
  static void SetTileTrig(uint16_t tile, uint8_t bits) { MapState.Layers.Trig[tile] = bits; }
  static void SetPlayArea(const Rect& area) { MapState.PlayArea = area; }
  static void SetFlightHeightFactor(int32_t factor) { FlightHeightFactor = factor; }

  static void SetFrame(uint32_t ms) {
    GameInfo.FrameStepMs = ms;
    GameInfo.FrameSeconds = static_cast<float>(ms) / 1000.0f;
  }

  // A cleared record, owned by the fixture, not yet initialised; room for a
  // unit's block whatever the kind (a copter is the largest). A copter
  // starts landed.
  Item* Blank(uint32_t type = kItemTypeObject, int army = 0, uint32_t flags = kItemMap) {
    static_assert(sizeof(Copter) >= sizeof(Vehicle));
    items_.push_back(std::make_unique<Copter>());
    if (type == kItemTypeCopter) items_.back()->flightState = kLanded;
    Item* item = &items_.back()->unit.item;
    if (type == kItemTypeObject || type == kItemTypeWeapon || type == kItemTypeNotice)
      reinterpret_cast<WorldObject*>(item)->object.templateIndex = -1;
    item->Type = type;
    item->Army = static_cast<int8_t>(army);
    item->Flags = flags;
    return item;
  }

  // An item made as a kind's constructor makes it: cleared, flags and army
  // set, then ItemInit with a box relative to the position.
  Item* Make(uint32_t type, int x, int y, Rect box = {0, 0, 16, 16}, uint32_t flags = kItemMap,
             int army = 0, const char* name = nullptr, uint32_t uid = 0) {
    Item* item = Blank(type, army, flags);
    EXPECT_EQ(ItemInit(item, name, type, PackPoint(x, y), box, 0, uid), 1);
    // Units keep their hit box relative to the position.
    const bool unit = IsUnit(item);
    if (unit) UnitInitBlock(AsUnit(item));
    item->HitBox[0] = unit ? box.left : item->BoxLeft;
    item->HitBox[1] = unit ? box.top : item->BoxTop;
    item->HitBox[2] = unit ? box.right : item->BoxRight;
    item->HitBox[3] = unit ? box.bottom : item->BoxBottom;
    GridItemChanged(item);
    return item;
  }

  // A solid run-length image of w x h with its hot spot at (hotX, hotY).
  Sprite* Image(int w, int h, int hotX, int hotY) {
    sprites_.push_back(std::make_unique<Sprite>());
    Sprite* s = sprites_.back().get();
    pixels_.push_back(testkit::PixelRunImage(w, h, std::vector<uint8_t>(size_t(w) * h, 1), 0, false));
    s->format = 2;
    s->image = pixels_.back().data();
    s->size = {0, 0, w, h};
    s->hotX = static_cast<int16_t>(hotX);
    s->hotY = static_cast<int16_t>(hotY);
    return s;
  }

  // One shown part with the image; the collision box given.
  void GiveImage(Item* item, Sprite* image, Rect collision = {0, 0, 0, 0}) {
    Rect r = {0, 0, image->size.right, image->size.bottom};
    ASSERT_EQ(InitItemParts(&item->Parts, 1, &r, item->X, item->Y, collision, nullptr, item), 1);
    DisplayElement* main = ItemElement(item);
    main->image = image;
    DispUpdateElement(main, 1, &MapDisplayGrid);
  }

  static std::vector<Item*> Chain(Item* chain) {
    std::vector<Item*> list;
    for (Item* i = chain; i; i = i->QueryNext) list.push_back(i);
    return list;
  }

  // The copter fields the world model reads.
  static void SetCopter(Item* copter, int32_t flightState, uint32_t carriedUid, int isPlayerCopter) {
    Copter* c = AsCopter(copter);
    c->flightState = flightState;
    c->carriedUid = carriedUid;
    c->isPlayerCopter = isPlayerCopter;
  }
  static void SetCopterWinch(Item* copter, int32_t winchState, int16_t hookAltitude, int16_t altitudeOffset) {
    Copter* c = AsCopter(copter);
    c->winchState = winchState;
    c->hookAltitude = hookAltitude;
    c->altitudeOffset = altitudeOffset;
  }

  std::vector<std::unique_ptr<Copter>> items_;
  static_assert(sizeof(Copter) >= sizeof(Creature) && sizeof(Copter) >= sizeof(Balloon),
                "the fixture's records hold every flying kind");
  static_assert(sizeof(Copter) >= sizeof(Trooper), "the fixture's records hold any unit kind");
  static_assert(sizeof(Copter) >= sizeof(WorldObject), "the fixture's records hold an object's part");
  std::vector<std::unique_ptr<Sprite>> sprites_;
  std::deque<std::vector<uint8_t>> pixels_;
};
