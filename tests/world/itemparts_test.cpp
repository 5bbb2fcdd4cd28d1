/*
 * Builds the drawable parts of items, from a graphic set and from bare rectangles, and checks
 * where the parts land, whether they show and what the display grid returns. The fixture supplies
 * one two-part set; a test makes an item, runs an init on its Parts and reads the result back
 * through the element accessors. The item must exist first, since its flags and address are passed
 * to the init.
 */
#include "world_fixture.h"

namespace {

class ItemPartsTest : public WorldTest {
 protected:
  // A set of a main image and a shadow, with a mask.
  void SetUp() override {
    WorldTest::SetUp();
    body_ = Image(32, 24, 16, 24);
    shadow_ = Image(32, 8, 16, 4);
    parts_[0] = {body_, 0, 0, 1000};
    parts_[1] = {shadow_, 4, 2, 995};
    // The set points at parts_ and maskBits_ instead of holding them, so both must live as long as
    // the set is in use.
    set_ = {0x1234, 0, 2, parts_, {1, 2, 3, 4, maskBits_}, {-16, -24, 16, 0}};
  }
  Sprite* body_ = nullptr;
  Sprite* shadow_ = nullptr;
  GraphicPart parts_[2] = {};
  uint8_t maskBits_[16] = {};
  GraphicSet set_ = {};
};

TEST_F(ItemPartsTest, PartsFromASet) {
  Item* rock = Make(kItemTypeObject, 500, 300);
  ASSERT_EQ(InitItemPartsFromSet(&rock->Parts, &set_, 500, 300, rock->Flags, rock), 1);
  ASSERT_EQ(ItemElementCount(rock), 2);
  DisplayElement* main = ItemElement(rock);
  DisplayElement* second = ItemElement2(rock);
  EXPECT_EQ(main->image, body_);
  EXPECT_EQ(main->owner, rock);
  // The second part sits at the item's position plus its own offset: 500 + 4 and 300 + 2.
  EXPECT_EQ(second->position, PackPoint(504, 302));
  EXPECT_EQ(second->depth, 995);
  EXPECT_TRUE(DisplayElementIsShown(main));
  EXPECT_EQ(rock->Parts.graphicSet, &set_);
  EXPECT_EQ(rock->Parts.mask, &set_.mask);
  EXPECT_EQ(rock->Parts.collisionBox[1], -24);
  EXPECT_EQ(ItemElement3(rock), nullptr);
  EXPECT_EQ(ItemExtraElement(rock, 0), nullptr);
  EXPECT_EQ(ItemElementAt(rock, 0), ItemElement(rock));
  // Its main image is in the display grid.
  EXPECT_EQ(Chain(DisplayQueryPoint(PackPoint(500, 290), &MapDisplayGrid, nullptr)),
            std::vector<Item*>{rock});

  // Without mask data there is no mask; a second init replaces the parts.
  set_.mask.bits = nullptr;
  ASSERT_EQ(InitItemPartsFromSet(&rock->Parts, &set_, 500, 300, rock->Flags, rock), 1);
  EXPECT_EQ(rock->Parts.mask, nullptr);
  // After this the grid query finds nothing, so the elements of the first init are gone as well as
  // those of the second.
  FreeItemParts(&rock->Parts);
  EXPECT_EQ(ItemElementCount(rock), 0);
  EXPECT_EQ(DisplayQueryPoint(PackPoint(500, 290), &MapDisplayGrid, nullptr), nullptr);
}

TEST_F(ItemPartsTest, PartsStartHiddenAtXZeroOrOffTheBattlefield) {
  Item* atZero = Make(kItemTypeObject, 0, 300);
  InitItemPartsFromSet(&atZero->Parts, &set_, 0, 300, atZero->Flags, atZero);
  EXPECT_FALSE(DisplayElementIsShown(ItemElement(atZero)));
  EXPECT_FALSE(DisplayElementIsShown(ItemElement2(atZero)));
  // x is 40 here, so the hidden parts come from the flags and not from the position.
  Item* away = Make(kItemTypeObject, 40, 300, {0, 0, 16, 16}, kItemMap | kItemUndeployed);
  InitItemPartsFromSet(&away->Parts, &set_, 40, 300, away->Flags, away);
  EXPECT_FALSE(DisplayElementIsShown(ItemElement(away)));

  // Placing the object with relink shows it.
  ItemSetPositionEx(atZero, PackPoint(200, 300), 1);
  EXPECT_TRUE(DisplayElementIsShown(ItemElement(atZero)));
  EXPECT_EQ(Chain(DisplayQueryPoint(PackPoint(200, 290), &MapDisplayGrid, nullptr)),
            std::vector<Item*>{atZero});
}

TEST_F(ItemPartsTest, PartsFromRectangles) {
  static const uint8_t remap[256] = {};
  // The first two values of a rectangle are the part's offset: at 400, 400 the first gives 390,
  // 380 and the sixth 403, 405.
  const Rect rects[6] = {{-10, -20, 20, 30}, {-10, 0, 20, 10}, {0, 0, 4, 4},
                         {0, 0, 4, 4},       {0, 0, 4, 4},     {3, 5, 8, 8}};
  Item* unit = Make(kItemTypeCopter, 400, 400);
  ASSERT_EQ(InitItemParts(&unit->Parts, 6, rects, 400, 400, {-8, -8, 8, 8}, remap, unit), 1);
  EXPECT_EQ(unit->Parts.graphicSet, nullptr);
  EXPECT_EQ(unit->Parts.mask, nullptr);
  EXPECT_EQ(unit->Parts.collisionBox[2], 8);
  EXPECT_EQ(ItemElement(unit)->position, PackPoint(390, 380));
  EXPECT_EQ(ItemExtraElement(unit, 0)->position, PackPoint(403, 405));
  // Extra elements start after the fifth part, so with six parts extra 0 is the last one.
  EXPECT_EQ(ItemExtraElement(unit, 1), nullptr);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ItemElementAt(unit, i)->remap, remap);
    EXPECT_TRUE(DisplayElementIsShown(ItemElementAt(unit, i)));
  }
  SetItemPartsRemap(&unit->Parts, nullptr);
  HideItemParts(&unit->Parts);
  EXPECT_EQ(ItemElement3(unit)->remap, nullptr);
  EXPECT_FALSE(DisplayElementIsShown(ItemElement3(unit)));

  Item* away = Make(kItemTypeTrooper, 400, 400, {0, 0, 16, 16}, kItemMap | kItemUndeployed);
  // A count of 2 takes just the first two of the six rectangles.
  ASSERT_EQ(InitItemParts(&away->Parts, 2, rects, 400, 400, {0, 0, 0, 0}, nullptr, away), 1);
  EXPECT_FALSE(DisplayElementIsShown(ItemElement(away)));
  EXPECT_FALSE(DisplayElementIsShown(ItemElement2(away)));
}

}  // namespace
