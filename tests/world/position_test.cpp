#include "world_fixture.h"

namespace {

constexpr int kEast = 192;
constexpr int kSouth = 128;

class PositionTest : public WorldTest {
 protected:
  static uint16_t TileAt(int x, int y) { return static_cast<uint16_t>((y / 16) * kTiles + x / 16); }
  // Ground of height h over the tiles of a pixel rectangle.
  static void Raise(int left, int top, int right, int bottom, int16_t h) {
    for (int y = top; y < bottom; y += 16)
      for (int x = left; x < right; x += 16) SetTileGroundHeight(TileAt(x, y), h);
  }
  // An item with a main image and a shadow made from rectangles.
  Item* Unit(uint32_t type, int x, int y, int parts = 2) {
    Item* item = Make(type, x, y, {-8, -8, 8, 8});
    const Rect rects[4] = {{0, 0, 16, 16}, {0, 0, 16, 8}, {0, 0, 4, 4}, {0, 0, 16, 8}};
    InitItemParts(&item->Parts, parts, rects, x, y, {-8, -8, 8, 8}, nullptr, item);
    ItemElement(item)->image = Image(16, 16, 8, 16);
    ItemSyncElements(item);
    return item;
  }
  // A flat object standing at the point, its top at the altitude + height.
  Item* Platform(int x, int y, int altitude, int height, uint32_t flags = kItemMap | kItemHorizontal) {
    Item* p = Make(kItemTypeObject, x, y, {-32, -32, 32, 32}, flags);
    GiveImage(p, Image(64, 64, 32, 32), {-32, -32, 32, 32});
    ItemSetAltitude(p, altitude);
    p->Height = static_cast<int16_t>(height);
    GridItemChanged(p);
    return p;
  }
};

TEST_F(PositionTest, HeightsOfGroundBridgesAndTops) {
  Raise(160, 160, 320, 320, 24);
  EXPECT_EQ(GroundHeightAtTile(TileAt(200, 200)), 24);
  EXPECT_EQ(GroundHeightAtTile(0), 0);
  Item* rock = Make(kItemTypeObject, 200, 200);
  rock->Height = 10;
  GridItemChanged(rock);
  EXPECT_EQ(ItemTopAltitude(rock), 34);  // altitude 0 reads as the ground's
  rock->Altitude = 50;
  GridItemChanged(rock);
  EXPECT_EQ(ItemTopAltitude(rock), 60);

  Item* bridge = Make(kItemTypeObject, 500, 500, {-40, -10, 40, 10});
  bridge->Parts.collisionBox[0] = -40;
  bridge->Parts.collisionBox[1] = -10;
  bridge->Parts.collisionBox[2] = 40;
  bridge->Parts.collisionBox[3] = 10;
  bridge->Altitude = 30;
  bridge->Height = 8;
  GridItemChanged(bridge);
  EXPECT_EQ(SurfaceHeightAt(PackPoint(500, 500)), 0);  // not a bridge yet
  ObjectFieldsOf(bridge)->category = kCategoryBridge;
  EXPECT_EQ(SurfaceHeightAt(PackPoint(500, 500)), 38);
  EXPECT_EQ(SurfaceHeightAt(PackPoint(500, 515)), 0);

  // Surface states: over, under, on the bridge, on ground, on water.
  Item* boat = Make(kItemTypeVehicle, 500, 500);
  const struct {
    int x, y, altitude;
    uint8_t trig;
    int state;
  } cases[] = {{500, 500, 40, 0, kSurfaceAbove}, {500, 500, 20, 0, kSurfaceBelow},
               {500, 500, 38, 0, kSurfaceGround}, {700, 700, 0, 0, kSurfaceGround},
               {700, 700, 0, kTrigWater, kSurfaceWater}, {700, 700, -5, kTrigWater, kSurfaceBelow}};
  for (const auto& c : cases) {
    SetTileTrig(TileAt(c.x, c.y), c.trig);
    boat->X = static_cast<int16_t>(c.x);
    boat->Y = static_cast<int16_t>(c.y);
    GridItemChanged(boat);
    boat->Tile = TileAt(c.x, c.y);
    boat->Altitude = static_cast<int16_t>(c.altitude);
    GridItemChanged(boat);
    EXPECT_EQ(ItemSurfaceState(boat), c.state) << c.altitude;
  }
  boat->Altitude = 100;
  GridItemChanged(boat);
  reinterpret_cast<Vehicle*>(boat)->VehicleType = 15;  // a boat type that counts as on the water above it
  EXPECT_EQ(ItemSurfaceState(boat), kSurfaceWater);
}

// The bridge lookup behind every surface state skips the point test for
// all but bridges; it must still pick the bridge the full chain of items at
// the point would put first, among crowds of units and other objects,
// overlapping bridges, one put away and one out of the height band.
TEST_F(PositionTest, BridgeLookupPicksWhatTheFullChainWould) {
  uint32_t seed = 99;
  auto rand = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  std::vector<Item*> bridges;
  for (int i = 0; i < 12; ++i) {
    const int x = 200 + rand(300), y = 200 + rand(300);
    Item* b = Make(kItemTypeObject, x, y, {-60, -12, 60, 12});
    const int32_t box[4] = {-60, -12, 60, 12};
    for (int k = 0; k < 4; ++k) b->Parts.collisionBox[k] = box[k] - (k < 2 ? rand(4) : -rand(4));
    b->Altitude = static_cast<int16_t>(10 + i * 7);
    GridItemChanged(b);
    b->Height = static_cast<int16_t>(1 + i);  // every top differs
    GridItemChanged(b);
    ObjectFieldsOf(b)->category = kCategoryBridge;
    bridges.push_back(b);
  }
  bridges[3]->Flags |= kItemUndeployed;
  GridItemChanged(bridges[3]);
  bridges[5]->Altitude = 12000;
  GridItemChanged(bridges[5]);
  for (int i = 0; i < 150; ++i) {
    const int x = 180 + rand(340), y = 180 + rand(340);
    const uint32_t kinds[3] = {kItemTypeTrooper, kItemTypeVehicle, kItemTypeObject};
    Item* other = Unit(kinds[i % 3], x, y);
    other->Altitude = static_cast<int16_t>(rand(60));
    GridItemChanged(other);
  }
  auto bridge = [](Item* item) { return item->Type == kItemTypeObject && ObjectFieldsOf(item)->category == kCategoryBridge ? 1 : 0; };
  auto vehicle = [](Item* item) { return item->Type == kItemTypeVehicle ? 1 : 0; };
  const ItemFilter filters[2] = {bridge, vehicle};
  int onBridge = 0, overlaps = 0;
  for (int y = 150; y < 560; y += 3)
    for (int x = 150; x < 560; x += 5) {
      const uint32_t p = PackPoint(x, y);
      for (ItemFilter f : filters) {
        Item* first = nullptr;
        for (Item* it = GridItemsAtPoint(p, &MapWorldGrid); it && !first; it = it->QueryNext)
          if (f(it)) first = it;
        ASSERT_EQ(GridLeadAtPoint(p, &MapWorldGrid, f), first) << x << "," << y;
      }
      Item* first = nullptr;
      int found = 0;
      for (Item* it = GridItemsAtPoint(p, &MapWorldGrid); it; it = it->QueryNext)
        if (bridge(it)) {
          if (!first) first = it;
          ++found;
        }
      overlaps += found > 1;
      const int expected = first ? first->Altitude + first->Height : GroundHeightAtTile(TileAt(x, y));
      ASSERT_EQ(SurfaceHeightAt(p), expected) << x << "," << y;
      onBridge += first != nullptr;
    }
  EXPECT_GT(onBridge, 500);  // the scene does cross bridges
  EXPECT_GT(overlaps, 20);   // and where they cross, the order counts
}

// The platform and standing lookups walk only the object links of a
// display cell; they must give the chain the whole cell's walk gives, in
// its order, among crowds of units, with objects moved across cells, put
// away, carried, shown again and removed.
TEST_F(PositionTest, ObjectLookupWalksWhatTheWholeCellWould) {
  uint32_t seed = 7;
  auto rand = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  std::vector<Item*> objects;
  for (int i = 0; i < 60; ++i) {
    Item* p = Platform(120 + rand(560), 120 + rand(560), rand(3) == 0 ? 0 : 5 + rand(80), 1 + rand(20));
    objects.push_back(p);
    const uint32_t kinds[3] = {kItemTypeTrooper, kItemTypeVehicle, kItemTypeCopter};
    for (int k = 0; k < 3; ++k) Unit(kinds[k], 120 + rand(560), 120 + rand(560))->Altitude = static_cast<int16_t>(rand(90));
  }
  // Moves across the 256-pixel cells, some twice.
  for (int i = 0; i < 40; ++i) ItemSetPosition(objects[rand(60)], PackPoint(120 + rand(560), 120 + rand(560)));
  objects[4]->State |= kStateCarried;
  ItemRemoveFromDisplay(objects[9]);
  objects[9]->Flags |= kItemUndeployed;
  GridItemChanged(objects[9]);
  auto isObject = [](Item* it) { return it->Type == kItemTypeObject ? 1 : 0; };
  const ItemFilter filters[2] = {OffGroundFilter, isObject};
  auto chainOf = [](Item* it) {
    std::vector<Item*> v;
    for (; it; it = it->QueryNext) v.push_back(it);
    return v;
  };
  int found = 0, several = 0;
  for (int round = 0; round < 2; ++round) {
    for (int y = 100; y < 720; y += 7)
      for (int x = 100; x < 720; x += 6) {
        const uint32_t p = PackPoint(x, y);
        for (ItemFilter f : filters) {
          const std::vector<Item*> whole = chainOf(DisplayQueryPoint(p, &MapDisplayGrid, f));
          ASSERT_EQ(chainOf(DisplayQueryPointObjects(p, &MapDisplayGrid, f)), whole) << x << "," << y;
          found += !whole.empty();
          several += whole.size() > 1;
        }
      }
    // Shown again elsewhere, and another taken off the display.
    objects[9]->Flags &= ~kItemUndeployed;
    GridItemChanged(objects[9]);
    ItemSetPositionEx(objects[9], PackPoint(400, 400), 1);
    ItemSyncElements(objects[9]);
    ItemRemoveFromDisplay(objects[11]);
  }
  EXPECT_GT(found, 2000);  // the scene does meet objects
  EXPECT_GT(several, 200); // and where they overlap, the order counts
}

TEST_F(PositionTest, PlatformsUnderAndAtAPoint) {
  Item* none = Make(kItemTypeTrooper, 600, 600);
  EXPECT_EQ(PlatformAt(PackPoint(600, 600), 0), nullptr);
  EXPECT_EQ(HighestSurfaceUnder(none), 0);

  Item* low = Platform(300, 300, 20, 10);
  Item* high = Platform(300, 300, 60, 10);
  Item* ground = Platform(300, 300, 0, 5);  // on the ground: not a platform for PlatformAt
  // The lowest of those above, the highest of those at or below; an object
  // on its own ground is no platform.
  EXPECT_EQ(PlatformAt(PackPoint(300, 300), 10), low);
  EXPECT_EQ(PlatformAt(PackPoint(300, 300), 60), high);
  EXPECT_EQ(PlatformAt(PackPoint(300, 300), 100), high);
  ItemSetAltitude(low, 30);
  ItemSetAltitude(high, 30);
  EXPECT_NE(PlatformAt(PackPoint(300, 300), 0), ground);
  ItemSetAltitude(low, 20);
  ItemSetAltitude(high, 60);

  // The highest top at or above the unit's altitude.
  Item* trooper = Unit(kItemTypeTrooper, 300, 300);
  trooper->Altitude = 30;
  GridItemChanged(trooper);
  EXPECT_EQ(HighestSurfaceUnder(trooper), 70);
  trooper->Altitude = 71;
  GridItemChanged(trooper);
  EXPECT_EQ(HighestSurfaceUnder(trooper), 0);  // above every top
  // Standing: an object top within 16 of the altitude.
  trooper->Altitude = 25;
  GridItemChanged(trooper);
  EXPECT_EQ(StandHeightAt(trooper, PackPoint(300, 300)), 30);
  trooper->Altitude = 50;
  GridItemChanged(trooper);
  EXPECT_EQ(StandHeightAt(trooper, PackPoint(300, 300)), 0);
  trooper->Altitude = 0;
  GridItemChanged(trooper);
  EXPECT_EQ(StandHeightAt(trooper, PackPoint(300, 300)), 0);
}

TEST_F(PositionTest, CanStandAtChecksRowsTilesHeightsAndLimits) {
  Item* copter = Unit(kItemTypeCopter, 400, 400);
  copter->Altitude = 40;
  GridItemChanged(copter);
  UnitFlyerPart(copter)->clearance = 20;
  const uint16_t t = TileAt(400, 400);
  EXPECT_TRUE(CanStandAt(copter, PackPoint(400, 400), t));
  EXPECT_FALSE(CanStandAt(copter, PackPoint(400, 400), 0));
  SetPlayArea({0, 100, kPixels, 300});
  EXPECT_FALSE(CanStandAt(copter, PackPoint(400, 400), t));
  EXPECT_TRUE(CanStandAt(copter, PackPoint(400, 300), t));  // the bottom row counts
  SetPlayArea({0, 0, kPixels, kPixels});
  SetTileFlightHeight(t, 255);
  EXPECT_FALSE(CanStandAt(copter, PackPoint(400, 400), t));
  SetFlightHeightFactor(2);
  EXPECT_TRUE(CanStandAt(copter, PackPoint(400, 400), t));  // 255 / 2 is not closed
  // Keeping to the flight heights, it climbs no higher than its top altitude.
  UnitFlyerPart(copter)->flightHeights = 1;
  UnitFlyerPart(copter)->topAltitude = 120;
  EXPECT_FALSE(CanStandAt(copter, PackPoint(400, 400), t));
  SetTileFlightHeight(t, 100);
  EXPECT_TRUE(CanStandAt(copter, PackPoint(400, 400), t));
  SetTileGroundHeight(t, 41);
  EXPECT_FALSE(CanStandAt(copter, PackPoint(400, 400), t));
  // A load on the winch keeps the copter off ground that reaches its bottom
  // (altitude 40 less the load's height 10 and 20 of rope).
  UnitFlyerPart(copter)->flightHeights = 0;
  UnitFlyerPart(copter)->topAltitude = 0;
  SetTileGroundHeight(t, 9);
  EXPECT_TRUE(CanStandAt(copter, PackPoint(400, 400), t));
  Item* load = Make(kItemTypeObject, 400, 400);
  load->Height = 10;
  GridItemChanged(load);
  AsCopter(copter)->carriedUid = load->Uid;
  EXPECT_TRUE(CanStandAt(copter, PackPoint(400, 400), t));
  SetTileGroundHeight(t, 10);
  EXPECT_FALSE(CanStandAt(copter, PackPoint(400, 400), t));
}

TEST_F(PositionTest, SetAltitudeDecidesOffGround) {
  Raise(0, 0, kPixels, kPixels, 10);
  Item* trooper = Unit(kItemTypeTrooper, 200, 200);
  ItemSetAltitude(trooper, kGroundAltitude);
  EXPECT_EQ(trooper->Altitude, 10);
  EXPECT_EQ(trooper->OffGround, 0);
  EXPECT_EQ(ItemElement(trooper)->depth, ElevToDepth(10));
  ItemSetAltitude(trooper, 80);
  EXPECT_EQ(trooper->OffGround, 0);  // only flyers are ever off the ground

  Item* rock = Unit(kItemTypeObject, 300, 300);
  ItemSetAltitude(rock, kGroundAltitude);
  EXPECT_EQ(rock->Altitude, 10);
  EXPECT_EQ(ItemElement(rock)->depth, ElevToDepth(10) - 1000);  // the object's own depth rule

  Item* copter = Unit(kItemTypeCopter, 400, 400);
  const struct {
    int flight, platform, altitude, expectAltitude, off;
  } cases[] = {
      {2, 0, 30, 30, 1},   // above the ground
      {2, 0, 10, 10, 0},   // landed on it
      {2, 50, 60, 60, 1},  // above its platform
      {2, 50, 40, 40, 0},  // landed, below the platform top
      {0, 50, 40, 51, 1},  // in flight: kept one above the platform
  };
  for (const auto& c : cases) {
    SetCopter(copter, c.flight, 0, 0);
    UnitFlyerPart(copter)->platformHeight = static_cast<int16_t>(c.platform);
    ItemSetAltitude(copter, c.altitude);
    EXPECT_EQ(copter->Altitude, c.expectAltitude) << c.altitude;
    EXPECT_EQ(copter->OffGround, c.off) << c.altitude;
  }
}

TEST_F(PositionTest, ElementHeightsByKind) {
  Item* shot = Unit(kItemTypeProjectile, 100, 100);
  ItemSetAltitude(shot, 32);
  EXPECT_EQ(ItemElement(shot)->depth, ElevToDepth(32) - 6);
  Item* balloon = Unit(kItemTypeBalloon, 200, 200);
  ItemSetAltitude(balloon, 32);
  EXPECT_EQ(ItemElement(balloon)->depth, ElevToDepth(96));
  EXPECT_EQ(ItemElement2(balloon)->depth, ElevToDepth(96));
  ItemSetAltitude(balloon, 33);
  EXPECT_EQ(ItemElement(balloon)->depth, ElevToDepth(33));
  Item* copter = Unit(kItemTypeCopter, 300, 300, 4);
  ItemSetAltitude(copter, 48);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ItemElementAt(copter, i)->depth, ElevToDepth(48));
}

TEST_F(PositionTest, SyncPlacesTheImageAboveItsGroundAndShadowsOnIt) {
  Raise(0, 0, kPixels, kPixels, 8);
  Item* tank = Unit(kItemTypeVehicle, 200, 200);
  Item* walker = Unit(kItemTypeCreature, 300, 300, 4);
  walker->Altitude = 20;
  GridItemChanged(walker);
  ItemSyncElements(walker);
  EXPECT_EQ(ItemElement(walker)->lift, 12);
  EXPECT_EQ(ItemElement(walker)->subDepth, 20);
  for (int shadow : {1, 3}) {
    const DisplayElement* s = ItemElementAt(walker, shadow);
    EXPECT_EQ(s->lift, 0);
    EXPECT_EQ(s->subDepth, 8);
    EXPECT_EQ(s->depth, ElevToDepth(8) + 5);
  }
  EXPECT_EQ(ItemElementAt(walker, 2)->lift, 12);
  tank->Altitude = 8;
  GridItemChanged(tank);
  ItemSyncElements(tank);
  EXPECT_EQ(ItemElement2(tank)->lift, ItemElement(tank)->lift);  // a turret, not a shadow

  // A flyer's shadow lies on its platform; it hides while an iso
  // correction waits.
  Item* balloon = Unit(kItemTypeBalloon, 400, 400);
  balloon->Altitude = 70;
  GridItemChanged(balloon);
  UnitFlyerPart(balloon)->platformHeight = 40;
  ItemSyncElements(balloon);
  EXPECT_EQ(ItemElement(balloon)->lift, 62);
  EXPECT_EQ(ItemElement2(balloon)->subDepth, 56);
  EXPECT_EQ(ItemElement2(balloon)->lift, 62 - 70 + 40);
  EXPECT_TRUE(DisplayElementIsShown(ItemElement2(balloon)));
  UnitFlyerPart(balloon)->pendingIsoY = -8;
  balloon->StepOffset = 30;
  ItemSyncElements(balloon);
  EXPECT_EQ(ItemElement(balloon)->lift, 30);
  EXPECT_FALSE(DisplayElementIsShown(ItemElement2(balloon)));

  // An offset of -1 marks an image never placed: it starts at 0.
  ItemElement(tank)->lift = -1;
  ItemSyncElements(tank);
  EXPECT_EQ(ItemElement(tank)->lift, 0);

  // The shadows of an item off the battlefield are left alone.
  walker->Flags |= kItemUndeployed;
  GridItemChanged(walker);
  ItemElementAt(walker, 1)->lift = 99;
  ItemSyncElements(walker);
  EXPECT_EQ(ItemElementAt(walker, 1)->lift, 99);
}

TEST_F(PositionTest, SetPositionRelinksAndRaisesToTheGround) {
  Raise(480, 480, 560, 560, 20);
  Item* trooper = Unit(kItemTypeTrooper, 100, 100);
  const uint16_t start = trooper->Tile;
  ItemSetPosition(trooper, PackPoint(500, 500));
  EXPECT_EQ(trooper->X, 500);
  EXPECT_EQ(trooper->PrevTile, start);
  EXPECT_EQ(trooper->Tile, TileAt(500, 500));
  EXPECT_EQ(trooper->Altitude, 20);
  EXPECT_EQ(trooper->BoxLeft, 492);
  EXPECT_EQ(Chain(GridQueryPoint(PackPoint(500, 500), &MapWorldGrid)), std::vector<Item*>{trooper});
  EXPECT_EQ(GridQueryPoint(PackPoint(100, 100), &MapWorldGrid), nullptr);
  EXPECT_EQ(ItemElement(trooper)->position, PackPoint(500, 500));
  EXPECT_EQ(ItemElement(trooper)->lift, 0);
  // Back to lower ground it keeps its altitude.
  ItemSetPosition(trooper, PackPoint(100, 100));
  EXPECT_EQ(trooper->Altitude, 20);
  EXPECT_EQ(ItemElement(trooper)->lift, 20);

  // An item without pictures is placed and linked all the same.
  Item* bare = Make(kItemTypeObject, 50, 50);
  ASSERT_EQ(ItemElementCount(bare), 0);
  ItemSetPosition(bare, PackPoint(70, 70));
  EXPECT_EQ(bare->X, 70);
  EXPECT_EQ(bare->Tile, TileAt(70, 70));
  EXPECT_EQ(Chain(GridQueryPoint(PackPoint(80, 80), &MapWorldGrid)), std::vector<Item*>{bare});
  EXPECT_EQ(GridQueryPoint(PackPoint(55, 55), &MapWorldGrid), nullptr);
}

TEST_F(PositionTest, RemoveFromDisplayTakesTheItemAndItsLinkChildrenOff) {
  Item* base = Platform(300, 300, 0, 10);
  Item* roof = Platform(300, 280, 0, 10);
  Item* flag = Platform(320, 300, 0, 10);
  ObjectFieldsOf(base)->firstChild = roof->Uid;
  ObjectFieldsOf(roof)->nextSibling = flag->Uid;
  ObjectFieldsOf(flag)->nextSibling = roof->Uid;  // a looping chain from a bad file
  base->Speed = 40;
  base->XRemainder = 0.5f;
  ItemRemoveFromDisplay(base);
  for (Item* i : {base, roof, flag}) {
    EXPECT_TRUE(i->Flags & kItemUndeployed);
    EXPECT_FALSE(i->State & kStateLinked);
    EXPECT_FALSE(DisplayElementIsShown(ItemElement(i)));
    EXPECT_EQ(i->Tile, 0);
    EXPECT_EQ(i->PrevX, kOffMapCoordinate);
  }
  EXPECT_EQ(base->Speed, 0);
  EXPECT_EQ(base->XRemainder, 0.0f);
  EXPECT_EQ(GridQueryRectAll({0, 0, 1000, 1000}, &MapWorldGrid), nullptr);
  EXPECT_EQ(GridQueryPixelsAll({0, 0, 1000, 1000}, &MapDisplayGrid), nullptr);
}

TEST_F(PositionTest, NothingMovesInAFrameOfNoTime) {
  Item* trooper = Unit(kItemTypeTrooper, 100, 100);
  trooper->Speed = 100;
  trooper->VerticalSpeed = 5;
  SetFrame(0);
  uint32_t out = 0;
  EXPECT_EQ(ItemStepTarget(trooper, kEast, 0, 100, 0, 0, &out), 0);
  EXPECT_EQ(out, PackPoint(100, 100));
  ItemMoveStep(trooper, 50, 0, 1, kEast);
  EXPECT_EQ(trooper->X, 100);
  EXPECT_EQ(trooper->Altitude, 0);
  EXPECT_EQ(trooper->VerticalSpeed, 5.0f);
}

TEST_F(PositionTest, MoveStepCarriesFractionsAndRelinks) {
  Item* trooper = Unit(kItemTypeTrooper, 120, 100);
  trooper->Speed = 15;  // 1.5 pixels a 100 ms frame
  uint32_t out = 0;
  EXPECT_EQ(ItemStepTarget(trooper, kEast, 0, 15, 0, 0, &out), 1);
  EXPECT_EQ(out, PackPoint(121, 100));
  const int xs[] = {121, 123, 124, 126, 127, 129};
  for (int x : xs) {
    trooper->PrevX = trooper->X;
    trooper->PrevY = trooper->Y;
    ItemMoveStep(trooper, kGroundAltitude, 0, 0, kEast);
    EXPECT_EQ(trooper->X, x);
  }
  EXPECT_EQ(trooper->Y, 100);
  EXPECT_EQ(trooper->Tile, TileAt(129, 100));
  EXPECT_EQ(Chain(GridQueryPoint(PackPoint(129, 100), &MapWorldGrid)), std::vector<Item*>{trooper});
  // A target step sees the remainder but does not spend it.
  trooper->XRemainder = 0.75f;
  ItemStepTarget(trooper, kSouth, 0, 0, 0, 0, &out);
  EXPECT_EQ(out, PackPoint(129, 100));
  EXPECT_EQ(trooper->XRemainder, 0.75f);
  // A force push moves once and is spent.
  ForceRecord force{};
  force.stepX = 3;
  force.stepY = -2;
  trooper->Force = &force;
  trooper->Speed = 0;
  trooper->XRemainder = 0;
  ItemMoveStep(trooper, kGroundAltitude, 0, 0, -1);
  EXPECT_EQ(PackPoint(trooper->X, trooper->Y), PackPoint(132, 98));
  EXPECT_EQ(force.stepX, 0);
  ItemMoveStep(trooper, kGroundAltitude, 0, 0, -1);
  EXPECT_EQ(trooper->X, 132);
  trooper->Force = nullptr;
}

TEST_F(PositionTest, GravityPullsAtFourHundredFortyAndLands) {
  Item* crate = Unit(kItemTypeWinchable, 300, 300);
  crate->Altitude = 100;
  GridItemChanged(crate);
  // v = 0, then -44, -88 ... per 100 ms: 100, 96, 87, then faster.
  EXPECT_EQ(ItemVerticalStep(crate, 100, 1), 100);
  EXPECT_FLOAT_EQ(crate->VerticalSpeed, -44.0f);
  EXPECT_EQ(ItemVerticalStep(crate, 100, 1), 96);
  EXPECT_EQ(ItemVerticalStep(crate, 96, 1), 87);
  int altitude = 87, steps = 0;
  while (altitude > 0 && steps++ < 20) {
    const int next = ItemVerticalStep(crate, altitude, 1);
    EXPECT_LT(next, altitude);
    EXPECT_TRUE(next == 0 || crate->VerticalSpeed != 0.0f);  // never 0 in flight
    altitude = next;
  }
  EXPECT_EQ(altitude, 0);
  EXPECT_EQ(crate->VerticalSpeed, 0.0f);  // landed and resting
  EXPECT_EQ(ItemVerticalStep(crate, 0, 1), 0);
  EXPECT_EQ(ItemVerticalStep(crate, 0, 1), 0);

  // Thrown upward, the speed passes 0 without ever being 0 in flight.
  crate->VerticalSpeed = 44.0f;
  ItemVerticalStep(crate, 50, 1);
  EXPECT_EQ(crate->VerticalSpeed, -0.01f);

  // Below ground on water it sinks; an explosion is never stopped.
  SetTileTrig(TileAt(300, 300), kTrigWater);
  crate->VerticalSpeed = -100;
  crate->AltitudeRemainder = 0;
  EXPECT_EQ(ItemVerticalStep(crate, 0, 0), -10);
  SetTileTrig(TileAt(300, 300), 0);
  Item* blast = Unit(kItemTypeExplosion, 300, 300);
  blast->VerticalSpeed = -100;
  EXPECT_EQ(ItemVerticalStep(blast, 0, 0), -10);
}

TEST_F(PositionTest, VerticalStepOfFlyersOverPlatformsAndCarrying) {
  Item* balloon = Unit(kItemTypeBalloon, 300, 300);
  UnitFlyerPart(balloon)->platformHeight = 40;
  balloon->VerticalSpeed = -200;
  EXPECT_EQ(ItemVerticalStep(balloon, 45, 0), 40);  // stops on its platform
  EXPECT_EQ(balloon->VerticalSpeed, 0.0f);

  Item* copter = Unit(kItemTypeCopter, 500, 500);
  SetTileGroundHeight(TileAt(500, 500), 30);
  SetCopter(copter, 0, 0, 0);
  EXPECT_EQ(ItemVerticalStep(copter, 20, 0), 31);  // in flight: above its ground
  SetCopter(copter, 1, 0, 0);
  EXPECT_EQ(ItemVerticalStep(copter, 20, 0), 30);  // landing: down to it
  // Carrying a load that rests on the ground holds the copter above it.
  Item* load = Unit(kItemTypeWinchable, 500, 500);
  load->Altitude = 30;
  GridItemChanged(load);
  copter->Altitude = 70;
  GridItemChanged(copter);
  SetCopter(copter, 0, load->Uid, 0);
  EXPECT_EQ(ItemVerticalStep(copter, 50, 0), 30 + 4 + 40);
}

TEST_F(PositionTest, IsoCorrectionKeepsAFlyersPictureSteady) {
  // A copter at altitude 60 flies south from ground 0 onto ground 16.
  Raise(0, 320, kPixels, kPixels, 16);
  Item* copter = Unit(kItemTypeCopter, 200, 312);
  SetCopter(copter, 0, 0, 0);
  copter->Altitude = 60;
  GridItemChanged(copter);
  ItemSyncElements(copter);
  ASSERT_EQ(ItemElement(copter)->lift, 60);
  // Std iso: the tile 16 pixels up from the new point is of the new height.
  EXPECT_EQ(ItemGroundStep(copter, PackPoint(200, 340), 0), -16);
  // Same tile: nothing to correct.
  EXPECT_EQ(ItemGroundStep(copter, PackPoint(205, 315), 1), 0);

  // Where the corrected point is of another height the correction waits.
  Raise(0, 320, kPixels, 336, 40);
  SetTileGroundHeight(TileAt(200, 340), 16);
  ItemElement(copter)->lift = 44;
  EXPECT_EQ(ItemGroundStep(copter, PackPoint(200, 340), 1), 0);
  EXPECT_EQ(UnitFlyerPart(copter)->pendingIsoY, -16);
  EXPECT_EQ(UnitFlyerPart(copter)->pendingIsoHeight, 60);
  EXPECT_EQ(copter->StepOffset, 44);
  // On its own ground again the waiting correction is dropped.
  copter->Altitude = 0;
  GridItemChanged(copter);
  EXPECT_EQ(ItemGroundStep(copter, PackPoint(200, 340), 1), 0);
  EXPECT_EQ(UnitFlyerPart(copter)->pendingIsoY, 0);
  EXPECT_EQ(copter->StepOffset, 0);

  // Ground units never get one.
  Item* trooper = Unit(kItemTypeTrooper, 200, 312);
  EXPECT_EQ(ItemGroundStep(trooper, PackPoint(200, 340), 1), 0);
}

TEST_F(PositionTest, ConcealmentOnlyByForceInSinglePlayer) {
  Item* enemy = Unit(kItemTypeTrooper, 300, 300);
  Item* post = Unit(kItemTypeTrooper, 600, 600);
  for (Item* i : {enemy, post}) i->Flags |= kItemStratMap;
  post->Flags |= kItemStrategic;
  ASSERT_EQ(ConcealmentOff, 1);
  ItemConceal(enemy, 0);
  ItemConceal(post, 0);
  EXPECT_FALSE(enemy->Flags & (kItemStratMap | kItemInvisible));
  EXPECT_TRUE(post->Flags & kItemStratMap);  // strategic keeps its marker
  EXPECT_EQ(Chain(DisplayQueryPoint(PackPoint(300, 290), &MapDisplayGrid, nullptr)), std::vector<Item*>{enemy});

  ItemConceal(enemy, 1);
  EXPECT_TRUE(enemy->Flags & kItemInvisible);
  EXPECT_EQ(DisplayQueryPoint(PackPoint(300, 290), &MapDisplayGrid, nullptr), nullptr);
  ItemReveal(enemy);
  EXPECT_TRUE(enemy->Flags & kItemStratMap);
  EXPECT_FALSE(enemy->Flags & kItemInvisible);
  EXPECT_EQ(Chain(DisplayQueryPoint(PackPoint(300, 290), &MapDisplayGrid, nullptr)), std::vector<Item*>{enemy});

  // A network game conceals without force; switching concealment off
  // reveals every unit without touching its marker.
  SetConcealment(1);
  ItemConceal(enemy, 0);
  EXPECT_TRUE(enemy->Flags & kItemInvisible);
  EXPECT_FALSE(enemy->Flags & kItemStratMap);
  SetConcealment(0);
  EXPECT_EQ(ConcealmentOff, 1);
  EXPECT_FALSE(enemy->Flags & kItemInvisible);
  EXPECT_FALSE(enemy->Flags & kItemStratMap);
  EXPECT_EQ(Chain(DisplayQueryPoint(PackPoint(300, 290), &MapDisplayGrid, nullptr)), std::vector<Item*>{enemy});

  // Shown by a script (a risen zombie): visible whatever hid it before.
  ItemShow(enemy, 0);
  EXPECT_TRUE(enemy->Flags & kItemInvisible);
  EXPECT_EQ(DisplayQueryPoint(PackPoint(300, 290), &MapDisplayGrid, nullptr), nullptr);
  for (int i = 0; i < ItemElementCount(enemy); ++i) DisplayElementHide(ItemElementAt(enemy, i));
  ItemShow(enemy, 1);
  EXPECT_FALSE(enemy->Flags & kItemInvisible);
  EXPECT_EQ(Chain(DisplayQueryPoint(PackPoint(300, 290), &MapDisplayGrid, nullptr)), std::vector<Item*>{enemy});
}

TEST_F(PositionTest, CentreOfAnObjectsImage) {
  Item* hut = Make(kItemTypeObject, 300, 300);
  GiveImage(hut, Image(40, 30, 20, 30));
  EXPECT_EQ(ItemCentre(hut), PackPoint(300, 285));
  Item* trooper = Unit(kItemTypeTrooper, 100, 120);
  EXPECT_EQ(ItemCentre(trooper), PackPoint(100, 120));
}

}  // namespace
