/*
 * Checks pads: map areas, marked by tile numbers, that raise events as items step on and off them.
 * PadTiles marks the map, Compile defines the pads, ItemSetPosition moves the items, and PadEvents
 * returns the events recorded by the fixture and forgets them, so each check sees what happened
 * since the last one. Other tests call the filter, count and timer functions directly. The rest
 * cover refused definitions, full tables, pad centres, damage and the saved section, whose loader
 * must leave no pads behind when it fails.
 */
#include <cstring>

#include "testkit/messages.h"
#include "pad_fixture.h"

namespace {

using Events = std::vector<PadEvent>;

TEST_F(PadWorldTest, CountingPadStartsActiveAndTurnsOffUnderATrooper) {
  PadTiles(9, {{20, 20}, {21, 20}});
  ASSERT_EQ(Compile("PAD p 9 trooper = 0\n"), 1);
  // With nobody on the pad the count is 0 and the condition already holds, so the pad starts
  // active without raising an event.
  EXPECT_EQ(Pad("p").active, 1);
  EXPECT_EQ(PadEvents(), Events{});
  Item* t = Trooper(0, 100, 100);
  raised_.clear();
  ItemSetPosition(t, TileCentre(20, 20));
  EXPECT_EQ(PadEvents(), Events{Off("p")});
  ItemSetPosition(t, TileCentre(21, 20));  // same pad number: nothing
  EXPECT_EQ(PadEvents(), Events{});
  ItemSetPosition(t, TileCentre(30, 30));
  EXPECT_EQ(PadEvents(), Events{On("p")});
}

TEST_F(PadWorldTest, DelayedActivationFiresOnlyIfTheCountStillHolds) {
  PadTiles(9, {{20, 20}});
  // The first delay belongs to activation, the second to deactivation: turning on waits 1000 ms,
  // turning off is immediate.
  ASSERT_EQ(Compile("PAD p 9 green trooper > 2 DELAY 1000 0\n"), 1);
  SetArmyColor(0, 0);
  SetArmyColor(1, 1);
  std::vector<Item*> green;
  for (int i = 0; i < 3; ++i) green.push_back(Trooper(0, 100 + 20 * i, 100));
  Item* tan = Trooper(1, 200, 100);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "one leaves before the delay" : "all stay");
    raised_.clear();
    GameInfo.GameClockMs = 10000 * (round + 1);
    ItemSetPosition(tan, TileCentre(20, 20));  // not counted
    for (Item* g : green) ItemSetPosition(g, TileCentre(20, 20));
    EXPECT_EQ(Pad("p").itemCount, 3);
    EXPECT_EQ(PadEvents(), Events{});
    if (round == 0) {
      GameInfo.GameClockMs += 500;
      TimersTick();
      // The count drops from 3 to 2 half-way through the delay, which raises the off event even
      // though the pad had not yet turned on.
      ItemSetPosition(green[2], TileCentre(40, 40));
      GameInfo.GameClockMs += 1000;
      // By now 1500 ms have passed since the third trooper arrived, so the delay has run out, but
      // with a count of 2 no activation may follow.
      TimersTick();
      EXPECT_EQ(PadEvents(), Events{Off("p")});  // the leave, with no delay
      EXPECT_EQ(Pad("p").active, 0);
      // Everyone leaves so that the second round counts up from 0 again.
      for (Item* g : green) ItemSetPosition(g, TileCentre(40, 40));
      ItemSetPosition(tan, TileCentre(40, 40));
    } else {
      GameInfo.GameClockMs += 1100;
      TimersTick();
      EXPECT_EQ(PadEvents(), Events{On("p")});
    }
  }
}

TEST_F(PadWorldTest, PlainPadRaisesOncePerItemOnBothLayers) {
  // Numbers below 8 are bits, so one tile can carry several of them together with a single
  // number-pad value: tile (11, 10) belongs to both pad 3 and pad 12.
  PadTiles(3, {{10, 10}, {11, 10}});
  PadTiles(12, {{11, 10}});
  ASSERT_EQ(Compile("PAD bits 3 unit\nPAD num 12 everything\nPAD left 3 vehicle\n"), 1);
  Item* a = Trooper(0, 100, 100);
  Item* b = Trooper(0, 120, 100);
  raised_.clear();
  ItemSetPosition(a, TileCentre(10, 10));
  ItemSetPosition(b, TileCentre(10, 10));
  // A pad without a comparison keeps no condition on the count, so the second trooper raises the
  // event again. The pad named left shares the number but takes vehicles, so it stays silent.
  EXPECT_EQ(PadEvents(), (Events{On("bits"), On("bits")}));
  ItemSetPosition(a, TileCentre(11, 10));  // the bit pad goes on under it
  EXPECT_EQ(PadEvents(), Events{On("num")});
  // Adding 3 moves x alone, from 184 to 187, since x is in the low half of the packed point.
  ItemSetPosition(a, TileCentre(11, 10) + 3);  // within the tile
  EXPECT_EQ(PadEvents(), Events{});
  ItemSetPosition(a, TileCentre(5, 5));
  // The other trooper still stands on the bit pad; the off event comes for the one who left.
  EXPECT_EQ(PadEvents(), (Events{Off("bits"), Off("num")}));
}

TEST_F(PadWorldTest, FiltersTestTheKindsTheyName) {
  SetArmyColor(0, 2);  // army 0 is blue
  Item* trooper = Trooper(0);
  Item* roach = Creature(1, 300, 300, 0, kInsectRoach);
  Item* mosquito = Creature(1, 320, 300, 0, kInsectMosquito);
  Item* truck = Unit(kItemTypeVehicle, 0, 400, 400);
  Item* weapon = Weapon(2, 5, 4, 500, 500);
  Item* puck = Puck(4, 600, 600);
  Item* halftrack = VehicleCreate(2, nullptr, 450, 400, 0, 0, kItemMap, 1, 0, 0, kGroundAltitude);
  ASSERT_TRUE(trooper && roach && mosquito && truck && weapon && puck && halftrack);
  struct Case {
    const char* filter;
    Item* item;
    int accepted;
  };
  const Case cases[] = {
      {"everything", weapon, 1}, {"unit", weapon, 0},       {"trooper", trooper, 1},
      {"trooper", truck, 0},     {"blue trooper", trooper, 1}, {"green trooper", trooper, 0},
      {"mosquito", mosquito, 1}, {"mosquito", roach, 0},     {"roach", roach, 1},
      {"insect", roach, 1},      {"convoy", truck, 1},       {"tank", truck, 0},
      {"groundvehicle", truck, 1}, {"boat", truck, 0},       {"weapon", weapon, 1},
      {"puck", puck, 1},         {"trooper water", trooper, 0},
      {"halftrack", halftrack, 1}, {"halftrack", truck, 0},  {"convoy", halftrack, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // Each case defines p anew, so both the pads and the names must be emptied first.
    ClearPads();
    ClearNameTable();
    InitNameTable();
    ASSERT_EQ(Compile(std::string("PAD p 200 ") + c.filter + "\n"), 1);
    ASSERT_GE(FindNameTableName("p"), 0);
    const PadRecord& pad = Pad("p");
    EXPECT_EQ(PadAcceptsObject(pad.specificItem, pad.filter, c.item, pad.surfaceMask), c.accepted);
  }
  // The same trooper and filter give both answers; the autonomous flag alone decides.
  UnitSetAutonomous(trooper, 1);
  EXPECT_EQ(PadAcceptsObject(0, 0x2000 | 0x8, trooper, 15), 1);
  UnitSetAutonomous(trooper, 0);
  EXPECT_EQ(PadAcceptsObject(0, 0x2000 | 0x8, trooper, 15), 0);
  // A named item: only that one.
  ClearPads();
  SetItemScriptName(truck, "lorry");
  // Names are not cleared here, so the pad takes one that the cases above did not use.
  ASSERT_EQ(Compile("PAD mypad 201 lorry\n"), 1);
  EXPECT_EQ(PadAcceptsObject(1, Pad("mypad").filter, truck, 15), 1);
  EXPECT_EQ(PadAcceptsObject(1, Pad("mypad").filter, trooper, 15), 0);
}

TEST_F(PadWorldTest, CountComparisonsHoldExactlyAsWritten) {
  // The threshold is 2, so the counts 1, 2 and 3 lie below, on and above it. These codes differ
  // from those of TESTVAR clauses: here 1 is < and 2 is >.
  const struct {
    int comparison, count;
    int active;
  } cases[] = {
      {0, 1, 0}, {0, 2, 1}, {0, 3, 0},  // =
      {1, 1, 1}, {1, 2, 0}, {1, 3, 0},  // <
      {2, 1, 0}, {2, 2, 0}, {2, 3, 1},  // >
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.comparison << " " << c.count);
    PadRecord pad{};
    pad.comparison = c.comparison;
    pad.threshold = 2;
    pad.itemCount = c.count;
    UpdatePadState(&pad, nullptr);
    EXPECT_EQ(pad.active, c.active);
  }
}

TEST_F(PadWorldTest, BadDefinitionsAreRefusedAndTheTableNeverOverflows) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"PAD 5 5\n", "expected token of different type"},
      {"PAD a 256\n", "Illegal Pad Number"},
      {"PAD a 9 trooper lorry\n", "Pad can't have both specific item and generic triggers"},
      {"PAD a 9 trooper ( 3\n", "Unexpected symbol in pad definition"},
      {"PAD a 9 trooper < x\n", "expected token of different type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClearPads();
    ClearNameTable();
    InitNameTable();
    DashMessagesShown().clear();
    Compile(c.text);
    EXPECT_EQ(GameInfo.PadCount, 0);
    EXPECT_EQ(PadLists[9].count, 0);  // a failed definition leaves its number's list
    EXPECT_TRUE(ShownContaining(c.message));
  }
  ClearPads();
  // Names are compared without regard to case, so the second definition is a duplicate and is
  // refused.
  Compile("PAD dup 9\nPAD DUP 9\n");
  EXPECT_EQ(GameInfo.PadCount, 1);

  // 32 logical pads on one number, the 33rd refused; then the table fills.
  ClearPads();
  std::string text;
  for (int i = 0; i < 33; ++i) text += "PAD same" + std::to_string(i) + " 7\n";
  DashMessagesShown().clear();
  Compile(text);
  EXPECT_EQ(GameInfo.PadCount, 32);
  EXPECT_EQ(PadLists[7].count, 32);
  text.clear();
  // Thirty pads to a number stay under the limit of 32 per list, so it is the table that fills:
  // the numbers run from 8 to 8 + 519 / 30 = 25, and with the 32 pads above 552 are asked for.
  for (int i = 0; i < 520; ++i) text += "PAD many" + std::to_string(i) + " " + std::to_string(8 + i / 30) + "\n";
  // No pad here uses number 0, so a change in its list would betray a write past the end of
  // another table or list.
  const PadList guard = PadLists[0];
  Compile(text);
  EXPECT_EQ(GameInfo.PadCount, kPadTableSize);
  EXPECT_EQ(std::memcmp(&guard, &PadLists[0], sizeof guard), 0);
}

TEST_F(PadWorldTest, CentreLiesOnThePadAndNamesAScriptLocation) {
  // A ring of tiles: the mean is its empty middle, the centre is moved out
  // onto the ring.
  PadTiles(20, {{10, 10}, {11, 10}, {12, 10}, {10, 11}, {12, 11}, {10, 12}, {11, 12}, {12, 12}});
  // The action names the pad as its place, and compiling turns that into the coordinates of the
  // pad's centre, checked at the end. The second pad has no tiles, so its centre is 0.
  ASSERT_EQ(Compile("PAD ring 20\nPAD nowhere 21\n"
                    "IF go THEN createvehicle \"made\" jeep ring green\n"),
            1);
  const uint32_t centre = PadAreaCentre(Pad("ring").index);
  const int x = static_cast<int16_t>(centre & 0xFFFF), y = static_cast<int16_t>(centre >> 16);
  // Tiles are 16 units wide. The plain mean would be 11 * 16 + 8 = 184 on both axes, the middle of
  // the empty tile (11, 11), where this lookup would not find 20.
  EXPECT_EQ(MapState.Layers.Npad[(y / 16) * kTiles + x / 16], 20);
  EXPECT_LE(std::abs(x - 184), 32);
  EXPECT_LE(std::abs(y - 184), 32);
  EXPECT_EQ(PadAreaCentre(Pad("nowhere").index), 0u);
  ASSERT_NE(CompoundList, nullptr);
  ASSERT_EQ(CompoundList->actionCount, 1);
  EXPECT_EQ(CompoundList->actions[0].x, x);
  EXPECT_EQ(CompoundList->actions[0].y, y);
}

TEST_F(PadWorldTest, DamagePadHurtsAcceptedItemsOncePerPeriod) {
  PadTiles(40, {{20, 20}, {21, 20}});
  ASSERT_EQ(Compile("PAD acid 40 trooper\n"), 1);
  // The script line gives no damage, so the fields are set by hand, and the flag on the number's
  // list is set along with them.
  PadRecord& pad = PadTable[Pad("acid").index];
  pad.damage = 7;
  pad.damagePeriod = 1000;
  pad.damageKind = 4;
  PadLists[40].damageFlag = 1;
  Item* t = Trooper(0, 100, 100);
  Item* truck = Unit(kItemTypeVehicle, 0, 100, 200);
  const int health = t->Health, truckHealth = truck->Health;
  GameInfo.GameClockMs = 5000;
  ItemSetPosition(t, TileCentre(20, 20));
  ItemSetPosition(truck, TileCentre(20, 20));
  EXPECT_EQ(t->Health, health - 7);
  EXPECT_EQ(truck->Health, truckHealth);  // not accepted
  // The timer catches up a period a frame; until it passes the clock each
  // step onto the pad's tiles hurts again.
  UpdatePadTimers();
  EXPECT_EQ(pad.nextDamageTime, 1000u);
  // Five more calls leave room to go from 1000 to 6000, past the clock at 5000, so the step onto
  // the next tile costs no health.
  for (int i = 0; i < 5; ++i) UpdatePadTimers();
  ItemSetPosition(t, TileCentre(21, 20));
  EXPECT_EQ(t->Health, health - 7);
}

TEST_F(PadWorldTest, PadSectionRoundTripsAndRefusesDamage) {
  PadTiles(9, {{20, 20}});
  ASSERT_EQ(Compile("PAD p 9 trooper = 0 DELAY 300 0\nPAD q 2 everything\n"), 1);
  SaveStream out;
  ASSERT_EQ(SavePads(&out), 1);
  // The section has a fixed size, however few pads are defined.
  ASSERT_EQ(out.data.size(), kPadSectionSize);
  const PadRecord before = Pad("p");
  ClearPads();
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(LoadPads(&in), 1);
  EXPECT_EQ(GameInfo.PadCount, 2);
  // The name table was not cleared, so p still leads to its old index, where the loaded record
  // must match byte for byte.
  EXPECT_EQ(std::memcmp(&before, &Pad("p"), sizeof before), 0);
  EXPECT_EQ(PadLists[9].count, 1);
  CheckSeed("padsection", "two_pads", out.data, LoadPads);

  auto with = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = out.data;
    std::memcpy(&bytes[offset], &value, 4);
    return bytes;
  };
  // The pad records follow the 8-byte head and one list for each pad number. In a list the low
  // half of the first word is the count and the high half the first index, so 1 | (600 << 16)
  // means one pad at index 600, beyond the table.
  const size_t table = 8 + sizeof(PadList) * kPadNumbers;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"tag", with(0, 0x06660006)},
      {"count", with(4, 513)},
      {"list count", with(8 + 9 * sizeof(PadList), 33)},
      {"list index", with(8 + 9 * sizeof(PadList), 1 | (600u << 16))},
      {"pad number", with(table + 4, 256)},
      {"truncated", std::vector<uint8_t>(out.data.begin(), out.data.end() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SaveStreamOpenRead(&in, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(LoadPads(&in), 0);
    // Two good pads are in place before the first case, so a refused load has to empty the table
    // and the lists, not just stop reading.
    EXPECT_EQ(GameInfo.PadCount, 0);
    EXPECT_EQ(PadLists[9].count, 0);
  }
}

}  // namespace
