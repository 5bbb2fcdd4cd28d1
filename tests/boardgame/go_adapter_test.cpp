// The board game on the battlefield: stone weapons registered as squares,
// stones fired and landing, the engine's answer fired by the goplayer, the
// mission events and the end of the game.
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boardgame/go.h"
#include "boardgame/go/gocommand.h"
#include "missions/event.h"
#include "missions/nametable.h"
#include "net/comm.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "testkit/items.h"
#include "testkit/messages.h"
#include "testkit/objects.h"
#include "tests/world/world_fixture.h"
#include "units/explosions.h"
#include "units/projectile.h"
#include "units/unit.h"
#include "units/unitdefs.h"
#include "units/weapon.h"
#include "units/weaponfire.h"
#include "world/itemkind.h"
#include "world/itemparts.h"
#include "world/objdefs.h"
#include "world/object.h"

namespace {

constexpr int kBlack = 108;
constexpr int kWhite = 109;
constexpr int kSpacing = 40;  // map pixels between squares

class GoAdapterTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ArmyReset();
    CreateArmyForces();
    UnitDefsReset();
    FreeObjectRegistries();
    testkit::ResetObjects();
    WeaponReset();
    FramesPerSecond = 30;
    GameInfo.GameClockMs = 10000;
    GameInfo.EventSystemOn = 1;
    // Ids from 0 up are the game's own respawn events.
    GameInfo.NextEventId = 100;
    gpComm->connected = 0;
    InitNameTable();
    EventBusReset();
    for (int t : {kBlack, kWhite}) {
      testkit::AddObjectTemplate(MakeObjId(45, t, 0), 10, 8);
      WeaponInfo[t].speed = 300;
      WeaponInfo[t].range = 1000;
    }
    for (int s : {512, 513}) testkit::AddObjectTemplate(MakeObjId(kCategoryMiscellaneous, s, 0), 10, 8);
    EventAddListener(kEventControl, -1, 0, &Record, &events_, 0, 0);
  }
  void TearDown() override {
    GoReset();
    EventBusReset();
    for (int32_t i = WorldItemIndex.count - 1; i >= 0; --i) {
      if (i >= WorldItemIndex.count) continue;
      Item* item = WorldItemIndex.entries[i].item;
      if (IsWeapon(item)) WeaponFree(item, 1);
      else if (AsProjectile(item)) DestroyProjectile(item, 1);
      else if (AsExplosion(item)) FreeExplosion(item, 1);
      else if (item->Type == kItemTypeObject) DestroyObject(item, 1);
    }
    FreeObjectRegistries();
    testkit::ResetObjects();
    UnitDefsReset();
    FreeArmyForces();
    ArmyReset();
    WorldTest::TearDown();
  }

  static void Record(int32_t, int32_t subject, uint32_t, int32_t, int32_t, uint32_t, int32_t, void* arg) {
    static_cast<std::vector<int32_t>*>(arg)->push_back(subject);
  }
  // The names of the events raised so far, and forgets them.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (int32_t id : events_)
      for (const char* name : {"blackmoves", "whitemoves", "blackpasses", "whitepasses", "tiegame",
                               "computerwins", "humanwins"})
        if (GetEventId(name) == id) out.push_back(name);
    events_.clear();
    return out;
  }

  static Item* Stone(int type, int count, int x, int y, const char* name = nullptr) {
    return WeaponCreate(name, 4, TemplateIndexOfId(MakeObjId(45, type, 0)), PackPoint(x, y), 0, count, 1);
  }
  static int SquareX(int k) { return 200 + (k - 1) % 9 * kSpacing; }
  static int SquareY(int k) { return 200 + (k - 1) / 9 * kSpacing; }
  // The 81 squares and the pass square of the given type, named after it.
  static void LayBoard(int passType = kBlack, int squareType = kBlack) {
    for (int k = 1; k <= 81; ++k) Stone(squareType, -2, SquareX(k), SquareY(k));
    Stone(passType, -2, 150, 150, passType == kBlack ? "passblack" : "passwhite");
  }
  // The computer's unit, holding stones of its colour.
  Unit* GoPlayer(int type = kWhite) {
    Unit* u = AsUnit(Make(kItemTypeTrooper, 600, 700, {-8, -8, 8, 8}, kItemMap, 1, "goplayer"));
    u->SlotUids[0] = Stone(type, 5, 0, 0)->Uid;
    u->SelectedSlot = 0;
    u->item.Health = u->item.FullHealth = 100;
    return u;
  }
  // A stone of the type landing on square k (0 the pass square), as the
  // projectile's landing reports it.
  static void Land(int type, int k) {
    Projectile p{};
    p.targetUid = GoSquares[k] ? GoSquares[k]->Uid : 0;
    GoPlayMove(nullptr, type, &p);
  }
  static int Cell(int k) { return GoBoard->cells[(k - 1) % 9 * 19 + (k - 1) / 9] & kGoCellColour; }
  // Runs frames until no projectile is left.
  static void Fly() {
    for (int frame = 0; frame < 200; ++frame) {
      bool any = false;
      for (int32_t i = 0; i < WorldItemIndex.count; ++i)
        if (Projectile* p = AsProjectile(WorldItemIndex.entries[i].item); p && !(p->item.State & kStateGone)) {
          any = true;
          GameInfo.GameClockMs += 33;
          UpdateProjectile(&p->item);
        }
      if (!any) return;
    }
  }
  static std::vector<int> ExplosionTypes() {
    std::vector<int> out;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i)
      if (Explosion* e = AsExplosion(WorldItemIndex.entries[i].item)) out.push_back(e->explosionType);
    return out;
  }

  std::vector<int32_t> events_;
};

TEST_F(GoAdapterTest, EightyTwoStoneSquaresMakeTheBoard) {
  Unit* player = GoPlayer();
  // Carried stones are weapons, not squares.
  Stone(kBlack, 0, 100, 100);
  EXPECT_EQ(GoSquareCount, -2);
  for (int k = 1; k <= 81; ++k) {
    Item* square = Stone(kBlack, -2, SquareX(k), SquareY(k));
    EXPECT_TRUE(square->Flags & kItemUndeployed);
  }
  EXPECT_EQ(GoSquareCount, 81);
  EXPECT_EQ(GoBoard, nullptr);
  EXPECT_EQ(GoSquareNear(PackPoint(SquareX(5), SquareY(5))), nullptr);
  // A stone landing before the board exists destroys the goplayer.
  Land(kBlack, 5);
  EXPECT_LE(player->item.Health, 0);
  EXPECT_EQ(GoStoneInFlight, 0);

  Item* pass = Stone(kBlack, -2, 150, 150, "passblack");
  ASSERT_NE(GoBoard, nullptr);
  EXPECT_EQ(GoSquareCount, -2);
  EXPECT_EQ(GoSquares[0], pass);
  EXPECT_FALSE(pass->Flags & kItemUndeployed);
  EXPECT_EQ(GoLastStoneType, kWhite);
  EXPECT_EQ(GoSquareNear(PackPoint(SquareX(5) + 5, SquareY(5) - 3)), GoSquares[5]);
  EXPECT_EQ(GoSquareNear(PackPoint(SquareX(5) + 8, SquareY(5))), nullptr);
  EXPECT_EQ(GoSquareNear(PackPoint(150, 150)), pass);
}

// A mission that ended with a stone in the air leaves nothing to wait for on
// the next board: black plays first.
TEST_F(GoAdapterTest, ANewBoardHasNoStoneInTheAir) {
  GoPlayer();
  GoStoneInFlight = 1;
  LayBoard();
  EXPECT_EQ(GoStoneInFlight, 0);
  EXPECT_EQ(GoIsOtherTurn(Stone(kBlack, 5, 0, 0)), 1);
}

TEST_F(GoAdapterTest, PlayerAndEngineTakeTurnsThroughFiredStones) {
  Unit* player = GoPlayer();
  LayBoard();
  Item* black = Stone(kBlack, 5, 0, 0);
  Item* copter = Make(kItemTypeTrooper, 400, 700, {-8, -8, 8, 8}, kItemMap, 0);
  // Black to play: white stones wait.
  EXPECT_EQ(GoIsOtherTurn(black), 1);
  EXPECT_EQ(GoIsOtherTurn(UnitCurrentWeapon(player)), 0);

  Item* square = GoSquares[41];
  WeaponFire(black, copter, 20, 0, PackPoint(square->X, square->Y), square->Altitude, square, 0);
  EXPECT_EQ(GoStoneInFlight, 1);
  EXPECT_EQ(GoIsOtherTurn(black), 0);
  Fly();
  EXPECT_EQ(GoStoneInFlight, 0);
  EXPECT_EQ(Events(), std::vector<std::string>{"blackmoves"});
  EXPECT_EQ(Cell(41), 1);
  ASSERT_NE(GoStones[41], nullptr);
  EXPECT_EQ(WorldObjectSubtype(GoStones[41]), 512);
  EXPECT_EQ(GoStones[41]->X, square->X - 23);
  EXPECT_EQ(GoStones[41]->Altitude, 16);
  EXPECT_EQ(GoIsOtherTurn(black), 0);

  // The engine's answer flies from the goplayer and lands as a white move.
  GoComputerMove();
  EXPECT_EQ(GoStoneInFlight, 1);
  Fly();
  EXPECT_EQ(Events(), std::vector<std::string>{"whitemoves"});
  int whites = 0, whitePictures = 0;
  for (int k = 1; k <= 81; ++k) {
    whites += Cell(k) == 2;
    whitePictures += GoStones[k] && WorldObjectSubtype(GoStones[k]) == 513;
    // After the engine's move the occupied squares are closed to the player.
    EXPECT_EQ(GoSquareBlocked[k], Cell(k) != 0) << k;
  }
  EXPECT_EQ(whites, 1);
  EXPECT_EQ(whitePictures, 1);
  EXPECT_EQ(GoIsOtherTurn(black), 1);
  EXPECT_EQ(GoSquareNear(PackPoint(square->X, square->Y)), nullptr);
}

TEST_F(GoAdapterTest, RefusedAndStrayStonesLeaveTheTurnAndClearTheFlight) {
  Unit* player = GoPlayer();
  LayBoard();
  Land(kBlack, 1);
  ASSERT_EQ(Events(), std::vector<std::string>{"blackmoves"});
  Land(kWhite, 2);
  ASSERT_EQ(Events(), std::vector<std::string>{"whitemoves"});
  // Black on an occupied point: refused, black is still to play.
  GoStoneInFlight = 1;
  Land(kBlack, 2);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(GoStoneInFlight, 0);
  EXPECT_EQ(GoLastStoneType, kWhite);
  EXPECT_EQ(Cell(2), 2);
  // A stone that hit no square ends its flight all the same.
  GoStoneInFlight = 1;
  Projectile stray{};
  stray.targetUid = player->item.Uid;
  GoPlayMove(nullptr, kBlack, &stray);
  EXPECT_EQ(GoStoneInFlight, 0);
  EXPECT_TRUE(Events().empty());
  // So does one landing after the goplayer is gone.
  GoStoneInFlight = 1;
  player->item.Health = 0;
  Land(kBlack, 3);
  EXPECT_EQ(GoStoneInFlight, 0);
  EXPECT_EQ(Cell(3), 0);
}

TEST_F(GoAdapterTest, CapturesTakePicturesAwayWithOneEffect) {
  GoPlayer();
  LayBoard();
  struct Case {
    std::vector<std::pair<int, int>> moves;  // type, square
    int captured;                            // a square emptied by the last move
    int effect;
  };
  const Case cases[] = {
      // One black stone in the corner.
      {{{kBlack, 1}, {kWhite, 2}, {kBlack, 81}, {kWhite, 10}}, 1, 129},
      // One white stone.
      {{{kWhite, 1}, {kBlack, 2}, {kWhite, 81}, {kBlack, 10}}, 1, 149},
      // Three black stones along the edge: four cells change, one effect.
      {{{kBlack, 1}, {kWhite, 4}, {kBlack, 2}, {kWhite, 10}, {kBlack, 3}, {kWhite, 11}, {kBlack, 80}, {kWhite, 12}},
       2, 131},
  };
  for (const Case& c : cases) {
    // A new board each time: the old pictures go with the old board.
    for (int32_t i = WorldItemIndex.count - 1; i >= 0; --i)
      if (Explosion* e = AsExplosion(WorldItemIndex.entries[i].item)) FreeExplosion(&e->item, 1);
    LayBoard();
    for (int k = 1; k <= 81; ++k) EXPECT_EQ(GoStones[k], nullptr);
    for (auto [type, k] : c.moves) Land(type, k);
    EXPECT_EQ(Cell(c.captured), 0);
    EXPECT_EQ(GoStones[c.captured], nullptr);
    EXPECT_EQ(ExplosionTypes(), std::vector<int>{c.effect}) << c.effect;
  }
}

TEST_F(GoAdapterTest, TwoPassesEndTheGameWithTheResult) {
  struct Case {
    int computer;
    std::vector<std::pair<int, int>> moves;
    int firstPass;
    const char* result;
  };
  // Two walls that split the board so that black's side makes up the komi.
  std::vector<std::pair<int, int>> split;
  for (int x = 0; x < 9; ++x) {
    split.push_back({kBlack, (x < 7 ? 4 : 3) * 9 + x + 1});
    split.push_back({kWhite, (x < 7 ? 5 : 4) * 9 + x + 1});
  }
  const Case cases[] = {
      // Equal scores tie whoever plays which colour.
      {kWhite, split, kBlack, "tiegame"},
      {kBlack, split, kBlack, "tiegame"},
      // The komi gives white the empty board; a lone black stone owns it.
      {kWhite, {}, kBlack, "computerwins"},
      {kWhite, {{kBlack, 41}}, kWhite, "humanwins"},
      {kBlack, {{kBlack, 41}}, kWhite, "computerwins"},
  };
  for (const Case& c : cases) {
    ClearNameTable();
    InitNameTable();
    EventBusReset();
    EventAddListener(kEventControl, -1, 0, &Record, &events_, 0, 0);
    Unit* player = GoPlayer(c.computer);
    LayBoard(kBlack);
    for (auto [type, k] : c.moves) Land(type, k);
    Events();
    const int second = c.firstPass == kBlack ? kWhite : kBlack;
    Land(c.firstPass, 0);
    EXPECT_EQ(Events(), std::vector<std::string>{c.firstPass == kBlack ? "blackpasses" : "whitepasses"});
    EXPECT_EQ(ExplosionTypes().back(), 137);
    DashMessagesShown().clear();
    Land(second, 0);
    EXPECT_EQ(Events(), std::vector<std::string>{c.result}) << c.computer;
    // The count is told, and the final position stays on the board.
    ASSERT_EQ(DashMessagesShown().size(), 1u);
    EXPECT_EQ(DashMessagesShown()[0].text, "The count: black " + std::to_string(GoBoard->blackScore) + ", white " +
                                               std::to_string(GoBoard->whiteScore) + ".");
    for (auto [type, k] : c.moves) {
      ASSERT_NE(GoStones[k], nullptr) << k;
      EXPECT_EQ(WorldObjectSubtype(GoStones[k]), type == kBlack ? 512 : 513);
      EXPECT_FALSE(GoStones[k]->Flags & kItemUndeployed);
    }
    EXPECT_FALSE(DisplayElementIsShown(ItemElement(GoSquares[40])));
    EXPECT_FALSE(DisplayElementIsShown(ItemElement(GoSquares[0])));
    player->item.Health = 0;
  }
}

// After the two passes nothing more is played: the engine would take a
// stone as a new move and the game would go on.
TEST_F(GoAdapterTest, NoStoneIsPlayedOnceTheGameIsCounted) {
  Unit* player = GoPlayer(kWhite);
  LayBoard(kBlack);
  Land(kBlack, 41);
  Land(kWhite, 0);
  Land(kBlack, 0);
  ASSERT_EQ(Events(), (std::vector<std::string>{"blackmoves", "whitepasses", "humanwins"}));
  Item* black = Stone(kBlack, 5, 0, 0);
  EXPECT_EQ(GoIsOtherTurn(black), 0);
  EXPECT_EQ(GoIsOtherTurn(UnitCurrentWeapon(player)), 0);
  EXPECT_EQ(GoSquareNear(PackPoint(SquareX(40), SquareY(40))), nullptr);
  // The goplayer asked for a move fires nothing.
  GoComputerMove();
  EXPECT_EQ(GoStoneInFlight, 0);
  // A stone that lands all the same changes nothing.
  GoStoneInFlight = 1;
  Land(kBlack, 40);
  Land(kWhite, 31);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(GoStoneInFlight, 0);
  EXPECT_EQ(Cell(40), 0);
  EXPECT_EQ(Cell(31), 0);
  EXPECT_EQ(GoStones[40], nullptr);
  // A new board plays again.
  LayBoard(kBlack);
  EXPECT_EQ(GoIsOtherTurn(black), 1);
  Land(kBlack, 40);
  EXPECT_EQ(Events(), std::vector<std::string>{"blackmoves"});
}

}  // namespace
