// The zombie that rises where a trooper fell.
#include "pad_fixture.h"

namespace {

TEST_F(PadWorldTest, RespawnedZombieAttacksAndRemembersTheModeItWasMadeWith) {
  Item* fallen = Trooper(0, 300, 300);
  ASSERT_NE(fallen, nullptr);
  EventSystemStart();
  const int32_t before = WorldItemIndex.count;
  EventMessageSend(kEventControl, TrooperRespawnId, fallen->Uid, 0, 0, 0, 0, 0, 0);
  Item* zombie = nullptr;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i)
    if (Item* item = WorldItemIndex.entries[i].item; IsTrooper(item) && item != fallen) zombie = item;
  ASSERT_GT(WorldItemIndex.count, before);
  ASSERT_NE(zombie, nullptr);
  const struct Unit* u = AsUnit(zombie);
  EXPECT_EQ(u->AiMode, kAiAttack);
  // A trooper of the local army is made standing its ground.
  EXPECT_EQ(u->SavedAiMode, kAiStandfire);
  EXPECT_TRUE(UnitIsAutonomous(zombie));
}

}  // namespace
