#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "world_fixture.h"

namespace {

using ItemTest = WorldTest;

std::string NameOf(const Item* item) {
  const NameTableEntry* e = NameTableAt(item->NameIndex);
  return e ? e->name : "";
}

TEST_F(ItemTest, UidsCountPerArmyFrom1000) {
  Item* trooper = Make(kItemTypeTrooper, 100, 100);
  Item* next = Make(kItemTypeVehicle, 100, 100);
  Item* blue = Make(kItemTypeTrooper, 100, 100, {0, 0, 16, 16}, kItemMap, 2);
  Item* none = Make(kItemTypeObject, 100, 100, {0, 0, 16, 16}, kItemMap, 4);
  EXPECT_EQ(trooper->Uid, 1000u);
  EXPECT_EQ(next->Uid, 1001u);
  EXPECT_EQ(blue->Uid, 0x4003E8u);
  EXPECT_EQ(none->Uid, 0x8003E8u);
  EXPECT_EQ(UidOwnerSide(blue->Uid), 2);
  EXPECT_EQ(ItemFromUid(0x4003E8), blue);
  EXPECT_EQ(ItemTypeOfUid(1001), static_cast<uint32_t>(kItemTypeVehicle));
  EXPECT_EQ(ItemTypeOfUid(1002), 0u);
  EXPECT_EQ(ItemFromUid(0), nullptr);
  EXPECT_EQ(ItemFromUid(999), nullptr);
}

TEST_F(ItemTest, ShotsAndMarkersTakeTheLocalArmysSerials) {
  // A projectile of a tan unit fired on army 0's machine carries army 0's
  // bits; so do explosions and notices; other kinds keep their own army.
  Item* shot = Make(kItemTypeProjectile, 0, 0, {0, 0, 1, 1}, kItemMap, 1);
  Item* blast = Make(kItemTypeExplosion, 0, 0, {0, 0, 1, 1}, kItemMap, 1);
  Item* tank = Make(kItemTypeVehicle, 0, 0, {0, 0, 1, 1}, kItemMap, 1);
  EXPECT_EQ(UidOwnerSide(shot->Uid), 0);
  EXPECT_EQ(shot->Uid, 1000u);
  EXPECT_EQ(blast->Uid, 1001u);
  EXPECT_EQ(tank->Uid, 1u << 21 | 1000u);
}

TEST_F(ItemTest, HintsRaiseTheCounterPastThemAndDuplicatesAreRefused) {
  Item* loaded = Make(kItemTypeTrooper, 0, 0, {0, 0, 1, 1}, kItemMap, 0, nullptr, 5000);
  EXPECT_EQ(loaded->Uid, 5000u);
  EXPECT_EQ(GameInfo.NextUidSerial[0], 5001);
  // A higher saved counter is kept.
  GameInfo.NextUidSerial[0] = 7000;
  Make(kItemTypeTrooper, 0, 0, {0, 0, 1, 1}, kItemMap, 0, nullptr, 6000);
  EXPECT_EQ(GameInfo.NextUidSerial[0], 7001);

  // The same uid twice would leave two items under one entry.
  Item* twin = Blank(kItemTypeTrooper);
  EXPECT_EQ(AllocItemUid(twin, 5000), 0u);
  EXPECT_EQ(twin->Uid, 0u);
  EXPECT_EQ(ItemFromUid(5000), loaded);
  EXPECT_EQ(AllocItemUid(twin, 999), 0u);
  EXPECT_EQ(WorldItemIndex.count, 2);
}

TEST_F(ItemTest, AHintRaisesTheCounterOfItsOwnArmyToo) {
  // A saved projectile of a tan shooter holds army 0's bits; after loading
  // it, new army-0 items must not be given its uid.
  Item* shot = Blank(kItemTypeProjectile, 1);
  ASSERT_EQ(AllocItemUid(shot, 1005), 1005u);
  for (int i = 0; i < 10; ++i) {
    Item* next = Make(kItemTypeTrooper, 0, 0, {0, 0, 1, 1});
    EXPECT_NE(next->Uid, 1005u);
    EXPECT_EQ(ItemFromUid(next->Uid), next);
  }
}

TEST_F(ItemTest, ArmyBitsFiveToSevenNeverIndexTheCounters) {
  const GameInfoRecord before = GameInfo;
  // A uid from a file or a peer with army bits 7 and a header army of 6.
  Item* odd = Blank(kItemTypeTrooper, 6);
  EXPECT_EQ(AllocItemUid(odd, 7u << 21 | 0x1FFFFF), 7u << 21 | 0x1FFFFF);
  // Without a hint such an army draws from the no-army counter.
  Item* fresh = Blank(kItemTypeVehicle, -3);
  EXPECT_EQ(AllocItemUid(fresh, 0), 4u << 21 | 1000u);
  // Nothing past the five counters was written.
  EXPECT_EQ(std::memcmp(before.NetSlotUnits, GameInfo.NetSlotUnits, sizeof GameInfo.NetSlotUnits), 0);
  for (int a = 0; a < 4; ++a) EXPECT_EQ(GameInfo.NextUidSerial[a], 1000) << a;
}

TEST_F(ItemTest, AnExhaustedCounterRestartsPastSerialsInUse) {
  for (uint32_t uid : {1000u, 1001u, 1003u}) Make(kItemTypeTrooper, 0, 0, {0, 0, 1, 1}, kItemMap, 0, nullptr, uid);
  GameInfo.NextUidSerial[0] = static_cast<int32_t>(kSerialRestart);
  Item* last = Make(kItemTypeTrooper, 0, 0, {0, 0, 1, 1});
  EXPECT_EQ(last->Uid, kSerialRestart);
  EXPECT_EQ(GameInfo.NextUidSerial[0], 1002);
  // Later serials keep skipping what is still in use.
  EXPECT_EQ(Make(kItemTypeTrooper, 0, 0, {0, 0, 1, 1})->Uid, 1002u);
  EXPECT_EQ(Make(kItemTypeTrooper, 0, 0, {0, 0, 1, 1})->Uid, 1004u);
  // A counter read as garbage still gives a fresh, valid serial.
  GameInfo.NextUidSerial[0] = -5;
  EXPECT_EQ(Make(kItemTypeTrooper, 0, 0, {0, 0, 1, 1})->Uid, 1005u);
}

TEST_F(ItemTest, IndexStaysSortedAsUnsignedAndRemovesEntries) {
  Item* high = Blank(kItemTypeObject, 4);
  Item* low = Blank(kItemTypeObject, 0);
  Item* mid = Blank(kItemTypeObject, 2);
  AllocItemUid(high, 0x80001234u);
  AllocItemUid(low, 2000);
  AllocItemUid(mid, 2u << 21 | 1500);
  ASSERT_EQ(WorldItemIndex.count, 3);
  EXPECT_EQ(WorldItemIndex.entries[0].item, low);
  EXPECT_EQ(WorldItemIndex.entries[1].item, mid);
  EXPECT_EQ(WorldItemIndex.entries[2].item, high);
  int32_t at = -1;
  EXPECT_EQ(FindUidIndex(3000, &at), -1);
  EXPECT_EQ(at, 1);
  EXPECT_EQ(FindUidIndex(0xFFFFFFFF, &at), -1);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(ItemIndexRemove(mid), 1);
  EXPECT_EQ(ItemIndexRemove(mid), 0);
  EXPECT_EQ(ItemFromUid(2u << 21 | 1500), nullptr);
  EXPECT_EQ(ItemFromUid(0x80001234u), high);
  // The array grows in steps of 100.
  for (int i = 0; i < 150; ++i) AllocItemUid(Blank(), 0);
  EXPECT_EQ(WorldItemIndex.capacity, 200);
}

TEST_F(ItemTest, NamesAreNumberedAndUnboundScriptNamesTakenOver) {
  InitNameTable();
  const int32_t declared = AddNameTableName("gate", kNameItem, 0);
  Item* a = Make(kItemTypeObject, 0, 0, {0, 0, 1, 1}, kItemMap, 0, "Bridge");
  Item* b = Make(kItemTypeObject, 0, 0, {0, 0, 1, 1}, kItemMap, 0, "bridge");
  Item* c = Make(kItemTypeObject, 0, 0, {0, 0, 1, 1}, kItemMap, 0, "BRIDGE");
  Item* gate = Make(kItemTypeObject, 0, 0, {0, 0, 1, 1}, kItemMap, 0, "Gate");
  Item* unnamed = Make(kItemTypeObject, 0, 0, {0, 0, 1, 1}, kItemMap, 0, "");
  EXPECT_EQ(NameOf(a), "bridge");
  EXPECT_EQ(NameOf(b), "bridge_1");
  EXPECT_EQ(NameOf(c), "bridge_2");
  EXPECT_EQ(NameTableAt(c->NameIndex)->value, static_cast<int32_t>(c->Uid));
  EXPECT_EQ(gate->NameIndex, declared);
  EXPECT_EQ(NameTableAt(declared)->value, static_cast<int32_t>(gate->Uid));
  EXPECT_EQ(unnamed->NameIndex, -1);
  EXPECT_STREQ(ItemDisplayName(a), "bridge");
  EXPECT_STREQ(ItemDisplayName(unnamed), ("Item " + std::to_string(unnamed->Uid)).c_str());
}

TEST_F(ItemTest, NamingLeavesTheCallersTextAlone) {
  // Constant texts live in read-only memory: lower-casing them in place
  // would fault. The caller's buffer keeps its letters too.
  Item* a = Make(kItemTypeObject, 0, 0, {0, 0, 1, 1}, kItemMap, 0, "Tower");
  char text[] = "Tower";
  Item* b = Make(kItemTypeObject, 0, 0, {0, 0, 1, 1}, kItemMap, 0, text);
  EXPECT_STREQ(text, "Tower");
  EXPECT_EQ(NameOf(a), "tower");
  EXPECT_EQ(NameOf(b), "tower_1");
}

TEST_F(ItemTest, LongNamesAreCutWithRoomForTheSuffix) {
  const std::string longName(100, 'Q');
  Item* first = Make(kItemTypeObject, 0, 0, {0, 0, 1, 1}, kItemMap, 0, longName.c_str());
  EXPECT_EQ(NameOf(first), std::string(63, 'q'));
  Item* second = Make(kItemTypeObject, 0, 0, {0, 0, 1, 1}, kItemMap, 0, longName.c_str());
  EXPECT_EQ(NameOf(second), std::string(61, 'q') + "_1");
  for (int i = 2; i <= 10; ++i) Make(kItemTypeObject, 0, 0, {0, 0, 1, 1}, kItemMap, 0, longName.c_str());
  Item* eleventh = Make(kItemTypeObject, 0, 0, {0, 0, 1, 1}, kItemMap, 0, longName.c_str());
  EXPECT_EQ(NameOf(eleventh), std::string(60, 'q') + "_11");
  for (int32_t i = 0; i < NameTable.count; ++i) EXPECT_LE(std::strlen(NameTable.entries[i].name), 63u);
}

TEST_F(ItemTest, InitPlacesTheBoxAndLinks) {
  Item* item = Make(kItemTypeObject, 300, 200, {-8, -20, 8, 4});
  EXPECT_EQ(item->X, 300);
  EXPECT_EQ(item->Y, 200);
  EXPECT_EQ(item->Tile, 12 * kTiles + 18);
  EXPECT_EQ(item->BoxOffsetX, -8);
  EXPECT_EQ(item->BoxOffsetY, -20);
  EXPECT_EQ(item->BoxLeft, 292);
  EXPECT_EQ(item->BoxTop, 180);
  EXPECT_EQ(item->BoxRight, 308);
  EXPECT_EQ(item->BoxBottom, 204);
  EXPECT_TRUE(item->State & kStateLinked);
  Item* outside = Make(kItemTypeObject, -50, 20);
  EXPECT_EQ(outside->Tile, 0);
}

TEST_F(ItemTest, UidListGrowsAndShrinksByTwenty) {
  UidList list;
  UidListInit(&list);
  for (uint32_t i = 0; i < 41; ++i) ASSERT_EQ(UidListAppend(&list, 1000 + i), 1);
  EXPECT_EQ(list.capacity, 60);
  UidListRemoveAt(&list, 41);  // past the end: nothing
  UidListRemoveAt(&list, -1);
  EXPECT_EQ(list.count, 41);
  UidListRemoveAt(&list, 0);
  EXPECT_EQ(list.array[0], 1001u);
  EXPECT_EQ(list.capacity, 40);
  UidListRemoveAt(&list, 39);
  EXPECT_EQ(list.count, 39);
  EXPECT_EQ(list.capacity, 40);
  EXPECT_EQ(list.array[38], 1039u);
  UidListFree(&list);
  EXPECT_EQ(list.array, nullptr);

  UidListAppend(&list, 7);
  EXPECT_EQ(list.capacity, 20);
  UidListRemoveAt(&list, 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.array, nullptr);
}

TEST_F(ItemTest, RemapReplacesSlotUidsOfFlaggedUnitsOnly) {
  Item* trooper = Make(kItemTypeTrooper, 0, 0, {0, 0, 1, 1});
  Item* other = Make(kItemTypeVehicle, 0, 0, {0, 0, 1, 1});
  trooper->State |= kStateRemapSlots | kStateSelected;
  AsUnit(trooper)->SlotUids[0] = 7777;
  AsUnit(trooper)->SlotUids[3] = 8888;
  AsUnit(trooper)->SlotUids[5] = 1234;
  AsUnit(other)->SlotUids[0] = 7777;  // not flagged: left alone
  UidRemapAdd(7777, 2001);
  UidRemapAdd(8888, 2002);
  for (uint32_t i = 0; i < 20; ++i) UidRemapAdd(50000 + i, 60000 + i);
  UidRemapApply();
  EXPECT_EQ(AsUnit(trooper)->SlotUids[0], 2001u);
  EXPECT_EQ(AsUnit(trooper)->SlotUids[3], 2002u);
  EXPECT_EQ(AsUnit(trooper)->SlotUids[5], 1234u);
  EXPECT_EQ(AsUnit(other)->SlotUids[0], 7777u);
  EXPECT_FALSE(trooper->State & (kStateRemapSlots | kStateSelected));
  UidRemapClear();
}

// The index's insertions and removals against the array the plain way kept
// it (every later entry moving up or down by one, the block growing by 100
// when full): the same entries with their stamps in the same order, the same
// capacity and update cursor, the same uid lookups, through thousands of
// items made in every army (shots at the local army's place, most of them),
// given loaded uids, taken out one by one and in batches (where to look
// first hinted right and wrong), and a teardown.
TEST_F(ItemTest, IndexMovesAsTheOneSidedArrayDid) {
  struct Model {
    std::vector<ItemIndexEntry> entries;
    int32_t capacity = 0, cursor = 0;
    void Insert(Item* item) {
      auto at = std::lower_bound(entries.begin(), entries.end(), item->Uid,
                                 [](const ItemIndexEntry& e, uint32_t uid) { return e.uid < uid; });
      if (static_cast<int32_t>(entries.size()) == capacity) capacity += 100;
      entries.insert(at, ItemIndexEntry{.uid = item->Uid, .updateStamp = 0, .item = item});
    }
    // A removal batch closes its gaps as removals one by one did.
    void Remove(const Item* item) {
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].item == item) {
          entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
          if (cursor > static_cast<int32_t>(i)) --cursor;
          return;
        }
    }
  } model;
  std::vector<std::unique_ptr<Item>> records;
  std::vector<Item*> live;
  std::vector<uint32_t> gone;
  uint32_t seed = 2024;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  LocalArmy = 2;
  auto same = [&](const char* step, int round) {
    ASSERT_EQ(WorldItemIndex.count, static_cast<int32_t>(model.entries.size())) << step << round;
    ASSERT_EQ(WorldItemIndex.capacity, model.capacity) << step << round;
    ASSERT_EQ(WorldItemIndex.cursor, model.cursor) << step << round;
    for (size_t i = 0; i < model.entries.size(); ++i) {
      const ItemIndexEntry& e = WorldItemIndex.entries[i];
      ASSERT_TRUE(e.uid == model.entries[i].uid && e.item == model.entries[i].item &&
                  e.updateStamp == model.entries[i].updateStamp)
          << step << round << " entry " << i;
    }
    // Every uid held, its neighbours and uids taken out.
    std::vector<uint32_t> asked = gone;
    for (const ItemIndexEntry& e : model.entries) asked.insert(asked.end(), {e.uid - 1, e.uid, e.uid + 1});
    for (uint32_t uid : asked) {
      auto at = std::lower_bound(model.entries.begin(), model.entries.end(), uid,
                                 [](const ItemIndexEntry& e, uint32_t u) { return e.uid < u; });
      ASSERT_EQ(ItemFromUid(uid), at != model.entries.end() && at->uid == uid && uid >= 1000 ? at->item : nullptr)
          << step << round << " uid " << uid;
    }
  };
  auto removeAt = [&](size_t k) {
    Item* item = live[k];
    live[k] = live.back();
    live.pop_back();
    // A hint at the entry, beside it, anywhere or past the end.
    int32_t at = 0;
    while (WorldItemIndex.entries[at].item != item) ++at;
    const int32_t hints[] = {at, at, at + 1, at - 1, static_cast<int32_t>(next(3000)), WorldItemIndex.count};
    ItemIndexRemoveHint(hints[next(6)]);
    ASSERT_EQ(ItemIndexRemove(item), 1);
    model.Remove(item);
    if (gone.size() < 500) gone.push_back(item->Uid);
  };
  for (int round = 0; round < 60; ++round) {
    // The update pass somewhere along the index, stamping what it passed.
    const int32_t count = WorldItemIndex.count;
    model.cursor = WorldItemIndex.cursor = count > 0 ? static_cast<int32_t>(next(static_cast<uint32_t>(count) + 1)) : 0;
    for (int32_t i = 0; i < model.cursor; ++i)
      model.entries[static_cast<size_t>(i)].updateStamp = WorldItemIndex.entries[i].updateStamp = round + 1;
    const int made = 20 + static_cast<int>(next(round < 30 ? 120 : 60));
    for (int i = 0; i < made; ++i) {
      const uint32_t pick = next(10);
      const uint32_t type = pick < 6 ? (pick < 3 ? kItemTypeProjectile : kItemTypeExplosion)
                                     : (pick < 8 ? kItemTypeTrooper : kItemTypeObject);
      records.push_back(std::make_unique<Item>());
      Item* item = records.back().get();
      item->Type = type;
      item->Army = static_cast<int8_t>(next(5));
      // Now and then a uid read back from a file, below the counters; or one
      // just below a uid in use and then that uid, which is refused.
      const uint32_t hint = next(25) == 0 ? (next(5) << 21 | (1000 + next(3000))) : 0;
      if (next(30) == 0 && !model.entries.empty()) {
        const uint32_t held = model.entries[next(static_cast<uint32_t>(model.entries.size()))].uid;
        if (AllocItemUid(item, held - 1) != 0) {
          live.push_back(item);
          model.Insert(item);
          records.push_back(std::make_unique<Item>());
          item = records.back().get();
        }
        ASSERT_EQ(AllocItemUid(item, held), 0u);
        continue;
      }
      if (AllocItemUid(item, hint) == 0) continue;
      live.push_back(item);
      model.Insert(item);
    }
    same("made", round);
    for (int i = 0; i < 8 && !live.empty(); ++i) removeAt(next(static_cast<uint32_t>(live.size())));
    same("removed", round);
    ItemIndexBeginRemovals();
    const int gone = static_cast<int>(next(round < 30 ? 70 : 150));
    for (int i = 0; i < gone && !live.empty(); ++i) removeAt(next(static_cast<uint32_t>(live.size())));
    ItemIndexEndRemovals();
    same("batch", round);
  }
  ASSERT_GT(model.capacity, 500);
  while (!live.empty()) removeAt(live.size() - 1);
  same("emptied", 0);
  EXPECT_EQ(WorldItemIndex.count, 0);
}

}  // namespace
