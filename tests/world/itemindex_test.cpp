// The index's removal batch and the live-weapon table, each against the
// computation it replaced, on the same scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "itemkind_fixture.h"
#include "shell/endian.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/itemkind.h"

namespace {

using ItemIndexBatch = ItemKindTest;

struct Outcome {
  std::vector<uint32_t> uids;  // the index after the removals, in order
  std::vector<uint32_t> told;  // uids of the gone messages, in order sent
  bool operator==(const Outcome&) const = default;
};

// Items of every army and several kinds (troopers carry weapons, which go
// with them), a third marked gone and some of those kept.
void BuildScene(ItemKindTest& t, uint32_t seed) {
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  std::vector<Item*> made;
  for (int i = 0; i < 240; ++i) {
    const int army = next(5), x = 40 + next(400), y = 40 + next(400);
    Item* item = nullptr;
    switch (next(5)) {
      case 0: item = ItemKindTest::Trooper(army == 4 ? 1 : army, x, y); break;
      case 1: item = t.Weapon(9, -1, army, x, y); break;
      case 2: item = ItemKindTest::Blast(army, x, y); break;
      case 3: item = ItemKindTest::Unit(kItemTypeVehicle, army == 4 ? 2 : army, x, y); break;
      default: item = MakeObject("", army, MakeObjId(20, 1, 0), PackPoint(x, y), kItemMap, 0, 0); break;
    }
    if (item) made.push_back(item);
  }
  for (Item* item : made) {
    if (next(3) != 0) continue;
    item->State |= kStateGone;
    if (next(6) == 0) item->State |= kStateKeep;
  }
}

Outcome Observe() {
  Outcome o;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) o.uids.push_back(WorldItemIndex.entries[i].uid);
  for (const auto& m : ArmyMessagesSent())
    if (m.size() >= 8 && ReadLe16(&m[2]) == kMsgItemGone) o.told.push_back(ReadLe32(&m[4]));
  return o;
}

// RemoveGoneItems as it was: each item's entry taken out as it is freed.
void RemoveGoneOneByOne() {
  std::vector<ItemIndexEntry> gone;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    const ItemIndexEntry& e = WorldItemIndex.entries[i];
    if ((e.item->State & kStateGone) && !(e.item->State & kStateKeep)) gone.push_back(e);
  }
  while (!gone.empty()) {
    const ItemIndexEntry e = gone.back();
    gone.pop_back();
    const int32_t at = FindUidIndex(e.uid, nullptr);
    if (at < 0 || WorldItemIndex.entries[at].item != e.item) continue;
    if (GameInfo.NetworkMode != 0 && ArmyIsLocal(e.item->Army)) itemGoneMessageSend(e.item);
    FreeItem(e.item, 1);
  }
}

TEST_F(ItemIndexBatch, GoneItemsLeaveWhatOneByOneRemovalLeft) {
  HostNetworkGame();
  for (uint32_t seed : {7u, 1234u, 99991u}) {
    std::vector<Outcome> outcomes;
    for (int batched = 0; batched < 2; ++batched) {
      FreeAllItems();
      ArmyMessagesSent().clear();
      BuildScene(*this, seed);
      const int32_t before = WorldItemIndex.count;
      if (batched) RemoveGoneItems();
      else RemoveGoneOneByOne();
      outcomes.push_back(Observe());
      EXPECT_LT(WorldItemIndex.count, before);
      // Every entry is found by its uid; no freed uid is.
      for (int32_t i = 0; i < WorldItemIndex.count; ++i)
        EXPECT_EQ(ItemFromUid(WorldItemIndex.entries[i].uid), WorldItemIndex.entries[i].item);
      EXPECT_TRUE(std::is_sorted(outcomes.back().uids.begin(), outcomes.back().uids.end()));
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << "seed " << seed;
    EXPECT_GT(outcomes[1].told.size(), 5u);
  }
}

TEST_F(ItemIndexBatch, HolesAreNeverFoundAndAUidGivenAgainIs) {
  std::vector<Item*> rocks;
  for (int i = 0; i < 40; ++i)
    rocks.push_back(MakeObject("", 0, MakeObjId(20, 1, 0), PackPoint(50 + i, 50), kItemMap, 0, 0));
  const int32_t count = WorldItemIndex.count;
  WorldItemIndex.cursor = count;
  const uint32_t reused = rocks[10]->Uid;
  ItemIndexBeginRemovals();
  ItemIndexBeginRemovals();  // nested: only the outer end closes the gaps
  for (int i : {10, 11, 12, 30}) {
    const uint32_t uid = rocks[i]->Uid;
    ASSERT_EQ(FreeItem(rocks[i], 1), 1);
    EXPECT_EQ(ItemFromUid(uid), nullptr);
    EXPECT_EQ(WorldItemIndex.count, count);
  }
  EXPECT_EQ(ItemIndexRemove(rocks[0]), 1);
  EXPECT_EQ(ItemIndexRemove(rocks[0]), 0);
  // The same uid again, beside its own hole.
  Item* again = MakeObject("", 0, MakeObjId(20, 1, 0), PackPoint(90, 90), kItemMap, 0, reused);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(ItemFromUid(reused), again);
  ItemIndexEndRemovals();
  EXPECT_EQ(WorldItemIndex.count, count + 1);
  ItemIndexEndRemovals();
  EXPECT_EQ(WorldItemIndex.count, count - 5 + 1);
  EXPECT_EQ(WorldItemIndex.cursor, count - 5);
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    EXPECT_FALSE(ItemIndexHole(WorldItemIndex.entries[i].item));
    if (i > 0) {
      EXPECT_LT(WorldItemIndex.entries[i - 1].uid, WorldItemIndex.entries[i].uid);
    }
  }
  EXPECT_EQ(ItemFromUid(reused), again);
  FreeItem(rocks[0], 0);
}

// The halving search answers as a plain lower bound over the entries does,
// for uids present, absent, below and above them all, and with holes open.
TEST_F(ItemIndexBatch, UidSearchAnswersAsALowerBound) {
  BuildScene(*this, 4711);
  std::vector<Item*> rocks;
  for (int i = 0; i < 30; ++i)
    rocks.push_back(MakeObject("", 0, MakeObjId(20, 1, 0), PackPoint(60 + i, 60), kItemMap, 0, 0));
  uint32_t seed = 99;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 4) % n;
  };
  for (int holes = 0; holes < 2; ++holes) {
    if (holes) {
      ItemIndexBeginRemovals();
      for (int i = 0; i < 30; i += 3) FreeItem(rocks[static_cast<size_t>(i)], 1);
    }
    const ItemIndexEntry* e = WorldItemIndex.entries;
    const int32_t n = WorldItemIndex.count;
    ASSERT_GT(n, 100);
    std::vector<uint32_t> asked{0u, 1u, e[0].uid, e[n - 1].uid, e[n - 1].uid + 1, 0xFFFFFFFFu};
    for (int i = 0; i < 4000; ++i) {
      const uint32_t near = e[next(static_cast<uint32_t>(n))].uid;
      asked.push_back(near - 1 + next(3));
    }
    for (uint32_t uid : asked) {
      const auto* at = std::lower_bound(e, e + n, uid, [](const ItemIndexEntry& x, uint32_t u) { return x.uid < u; });
      const int32_t bound = static_cast<int32_t>(at - e);
      const bool live = bound < n && e[bound].uid == uid && !ItemIndexHole(e[bound].item);
      int32_t insertAt = -7;
      EXPECT_EQ(FindUidIndex(uid, &insertAt), live ? bound : -1) << uid;
      EXPECT_EQ(insertAt, live ? -7 : bound) << uid;
    }
    if (holes) ItemIndexEndRemovals();
  }
}

// ItemFromUid answers as the search does, through items made, freed one by
// one and in batches, with uids asked again and again, and across an index
// swapped out whole and back.
TEST_F(ItemIndexBatch, UidLookupAnswersAsTheSearch) {
  BuildScene(*this, 5150);
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 4) % n;
  };
  std::vector<uint32_t> known;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) known.push_back(WorldItemIndex.entries[i].uid);
  auto expected = [](uint32_t uid) -> Item* {
    const int32_t i = FindUidIndex(uid, nullptr);
    return uid >= 1000 && i >= 0 ? WorldItemIndex.entries[i].item : nullptr;
  };
  auto askAll = [&]() {
    for (int i = 0; i < 600; ++i) {
      const uint32_t uid = known[next(static_cast<uint32_t>(known.size()))] + (next(8) == 0 ? 1 : 0);
      ASSERT_EQ(ItemFromUid(uid), expected(uid)) << uid;
    }
  };
  for (int round = 0; round < 8; ++round) {
    askAll();
    // Some made, some freed: the entries after them move.
    for (int i = 0; i < 20; ++i)
      if (Item* rock = MakeObject("", 0, MakeObjId(20, 1, 0), PackPoint(60 + i, 60), kItemMap, 0, 0))
        known.push_back(rock->Uid);
    askAll();
    const bool batch = round % 2 == 1;
    if (batch) ItemIndexBeginRemovals();
    for (int i = 0; i < 15 && WorldItemIndex.count > 10; ++i) {
      Item* item = WorldItemIndex.entries[next(static_cast<uint32_t>(WorldItemIndex.count))].item;
      if (!ItemIndexHole(item) && !IsUnit(item)) FreeItem(item, 1);
    }
    askAll();
    if (batch) ItemIndexEndRemovals();
  }
  // Another world's index in its place finds none of these.
  WorldItemIndexRecord taken = WorldItemIndex;
  WorldItemIndex = WorldItemIndexRecord{};
  for (uint32_t uid : known) EXPECT_EQ(ItemFromUid(uid), nullptr);
  WorldItemIndex = taken;
  askAll();
}

using LiveWeapons = ItemKindTest;

// AsWeapon knows exactly the weapon records made and not yet freed, through
// thousands of makings and freeings in random order, as the node set did.
TEST_F(LiveWeapons, AsWeaponKnowsTheRecordsMadeAndNotFreed) {
  uint32_t seed = 31337;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  std::vector<Item*> live;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 400; ++i)
      if (Item* w = Weapon(9, -1, 1 + next(3), 40 + next(400), 40 + next(400))) live.push_back(w);
    for (int i = 0; i < 300 && !live.empty(); ++i) {
      const size_t at = static_cast<size_t>(next(static_cast<int>(live.size())));
      FreeItem(live[at], 1);
      live[at] = live.back();
      live.pop_back();
    }
    for (Item* w : live) ASSERT_EQ(AsWeapon(w), reinterpret_cast<::Weapon*>(w));
  }
  // A record of weapon type that no weapon constructor made is none.
  Item fake{};
  fake.Type = kItemTypeWeapon;
  EXPECT_EQ(AsWeapon(&fake), nullptr);
  EXPECT_EQ(WeaponItemType(&fake), -1);
}

}  // namespace
