#include "boardgame/go.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boardgame/go/gocommand.h"
#include "missions/event.h"
#include "missions/nametable.h"
#include "shell/anim.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "ui/dashboard.h"
#include "units/explosions.h"
#include "units/projectile.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "units/weaponfire.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/itemparts.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/position.h"

Item* GoSquares[82];
uint8_t GoSquareBlocked[82];
Item* GoStones[82];
int32_t GoLastStoneType = 109;
int32_t GoStoneInFlight = 0;
int32_t GoSquareCount = -2;
GoGameBoard* GoBoard = nullptr;

namespace {

constexpr int kBlackStone = 108;
constexpr int kWhiteStone = 109;

// The uids beside the pointers: a level that frees its items leaves the
// pointers behind, and only a pointer whose uid still names it is used.
uint32_t gSquareUids[82];
uint32_t gStoneUids[82];
// The board's game has been counted: the engine would take a stone played
// after two passes as a new move and play on, so none is played any more.
bool gGameEnded = false;

Item* Live(Item* item, uint32_t uid) { return item && uid && ItemFromUid(uid) == item ? item : nullptr; }
Item* Square(int k) { return Live(GoSquares[k], gSquareUids[k]); }
Item* Stone(int k) { return Live(GoStones[k], gStoneUids[k]); }

Item* NamedItem(const char* name) {
  const int32_t index = FindNameTableName(name);
  return index >= 1 ? ItemFromUid(ResolveScriptItem(index, 0)) : nullptr;
}

// The computer's unit, when it can still play.
Item* GoPlayer() {
  Item* player = NamedItem("goplayer");
  if (!player || player->Health <= 0 || (player->State & kStateGone)) return nullptr;
  return player;
}

void RemoveStone(int k) {
  if (Item* stone = Stone(k)) ItemUndeploy(stone);
  GoStones[k] = nullptr;
  gStoneUids[k] = 0;
}

// Pictures and blocks belong to one game: a finished or replaced board
// leaves neither behind.
void ClearBoardMarks() {
  for (int k = 0; k < 82; ++k) RemoveStone(k);
  std::memset(GoSquareBlocked, 0, sizeof GoSquareBlocked);
}

void FreeBoard() {
  if (!GoBoard) return;
  GoEngineCommand(6, GoBoard);
  TrackedFree(GoBoard);
  GoBoard = nullptr;
}

void ShowStone(int k, int colour) {
  RemoveStone(k);
  Item* square = Square(k);
  if (!square) return;
  const ObjectId id = MakeObjId(kCategoryMiscellaneous, colour == 1 ? 512 : 513, 0);
  Item* stone = MakeObject(nullptr, 4, id, PackPoint(square->X - 23, square->Y - 17), 0, 0, 0);
  if (!stone) return;
  stone->Altitude = 16;
  GridItemChanged(stone);
  UpdateObjectDepth(stone);
  GoStones[k] = stone;
  gStoneUids[k] = stone->Uid;
}

void HideItem(Item* item) {
  if (!item) return;
  if (DisplayElement* e = ItemElement(item)) DisplayElementHide(e);
}

void Raise(const char* name) {
  const int32_t id = GetEventId(name);
  if (id) EventTrigger(kEventControl, id, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Shows what the last command changed: new stones, and captured ones taken
// away with one effect for the whole capture.
void ScanChangedCells() {
  bool effectMade = false;
  for (int x = 0; x < 9; ++x) {
    for (int y = 0; y < 9; ++y) {
      uint8_t& cell = GoBoard->cells[x * 19 + y];
      if (!(cell & kGoCellChanged)) continue;
      cell = static_cast<uint8_t>(cell & ~kGoCellChanged);
      const int k = y * 9 + x + 1;
      const int colour = cell & kGoCellColour;
      if (colour == 1 || colour == 2) {
        ShowStone(k, colour);
        continue;
      }
      Item* stone = Stone(k);
      if (colour != 0 || !stone) continue;
      Item* square = Square(k);
      if (!effectMade && square) {
        const int changed = GoBoard->changedCells;
        int type = WorldObjectSubtype(stone) == 512 ? 129 : 149;
        if (changed == 3) type = 138;
        else if (changed == 4) type = 131;
        else if (changed >= 5) type = 139;
        CreateExplosion(square->X, square->Y + 30, 30, type, 4, 0, 0, 0, 0, 0);
        effectMade = true;
      }
      RemoveStone(k);
    }
  }
}

// Marks the squares the player may not play, from the engine's legality test.
void UpdateBlockedSquares(int playerColour) {
  GoBoard->moveColour = static_cast<uint8_t>(playerColour);
  GoBoard->endRequest = 0;
  GoBoard->movePass = 0;
  for (int k = 1; k <= 81; ++k) {
    GoBoard->moveX = static_cast<uint8_t>((k - 1) % 9);
    GoBoard->moveY = static_cast<uint8_t>((k - 1) / 9);
    try {
      GoEngineCommand(1, GoBoard);
    } catch (...) {
      DebugPrint("Go program CHECKMOVE crashed\n");
      GoBoard->moveOk = 0;
    }
    GoSquareBlocked[k] = GoBoard->moveOk != 1;
  }
}

}  // namespace

void GoRegisterSquare(Item* weapon) {
  if (!weapon || WeaponItemCount(weapon) >= 0) return;
  ++GoSquareCount;
  if (GoSquareCount <= 0) {
    GoSquareCount = 1;
    FreeBoard();
    ClearBoardMarks();
    std::memset(GoSquares, 0, sizeof GoSquares);
    std::memset(gSquareUids, 0, sizeof gSquareUids);
  }
  if (GoSquareCount < 82) {
    GoSquares[GoSquareCount] = weapon;
    gSquareUids[GoSquareCount] = weapon->Uid;
    ItemUndeploy(weapon);
    return;
  }
  GoSquareCount = -2;
  GoSquares[0] = weapon;
  gSquareUids[0] = weapon->Uid;
  auto* board = static_cast<GoGameBoard*>(MemRegister("go", __LINE__, std::calloc(1, sizeof(GoGameBoard))));
  if (!board) return;
  board->size = 9;
  GoBoard = board;
  GoEngineCommand(0, GoBoard);
  GoLastStoneType = kWhiteStone;
  gGameEnded = false;
  // A stone the last board's game left in the air (its mission ended before
  // it landed) never lands on this one and must not hold up its first move.
  GoStoneInFlight = 0;
  if (WeaponItemType(weapon) == kWhiteStone) GoComputerMove();
}

void GoPlayMove(Item*, int stoneType, Projectile* projectile) {
  // Whatever the stone hit, it has landed: another may be fired.
  GoStoneInFlight = 0;
  Item* player = GoPlayer();
  if (!player) return;
  if (gGameEnded) {
    DebugPrint("go game is over\n");
    return;
  }
  if (!GoBoard) {
    ItemDamage(player, 20000, 0, 0, 0, 0);
    DebugPrint("board uninitialized\n");
    return;
  }
  Item* target = projectile ? WeaponFromUid(projectile->targetUid) : nullptr;
  int k = 0;
  while (k < 82 && (!target || Square(k) != target)) ++k;
  if (k == 82) {
    DebugPrint("illegal go shot?\n");
    return;
  }
  GoBoard->movePass = 0;
  GoBoard->moveColour = stoneType == kBlackStone ? 1 : 2;
  GoBoard->endRequest = 0;
  if (k == 0) {
    GoBoard->movePass = 1;
    CreateExplosion(target->X, target->Y + 40, 40, 137, 4, 0, 0, 0, 0, 0);
  } else {
    GoBoard->moveX = static_cast<uint8_t>((k - 1) % 9);
    GoBoard->moveY = static_cast<uint8_t>((k - 1) / 9);
  }
  const int pass = GoBoard->movePass;
  GoEngineCommand(2, GoBoard);
  // A refused move leaves the turn where it was, so the same side tries again.
  if (GoBoard->moveOk != 1) {
    DebugPrint("go move refused\n");
    return;
  }
  GoLastStoneType = stoneType;
  ScanChangedCells();

  Item* weapon = UnitCurrentWeapon(AsUnit(player));
  const int computer = weapon ? WeaponItemType(weapon) : (stoneType == kBlackStone ? kWhiteStone : kBlackStone);
  const char* event;
  if (GoBoard->gameOver) {
    gGameEnded = true;
    // The stones stay where they stood: the final position is what the
    // count was made on.
    for (int s = 1; s <= 81; ++s) HideItem(Square(s));
    HideItem(NamedItem("passblack"));
    HideItem(NamedItem("passwhite"));
    char count[64];
    std::snprintf(count, sizeof count, "The count: black %d, white %d.", static_cast<int>(GoBoard->blackScore),
                  static_cast<int>(GoBoard->whiteScore));
    DashMessage(count, 0);
    if (GoBoard->blackScore == GoBoard->whiteScore) {
      event = "tiegame";
    } else {
      const int winner = GoBoard->blackScore > GoBoard->whiteScore ? kBlackStone : kWhiteStone;
      event = winner == computer ? "computerwins" : "humanwins";
    }
  } else {
    if (stoneType == computer) UpdateBlockedSquares(computer == kBlackStone ? 2 : 1);
    if (pass) event = stoneType == kBlackStone ? "blackpasses" : "whitepasses";
    else event = stoneType == kBlackStone ? "blackmoves" : "whitemoves";
  }
  Raise(event);
}

void GoComputerMove() {
  Item* player = GoPlayer();
  if (!player || gGameEnded) return;
  if (!GoBoard) {
    ItemDamage(player, 20000, 0, 0, 0, 0);
    return;
  }
  Item* weapon = UnitCurrentWeapon(AsUnit(player));
  if (!weapon) {
    DebugPrint("failed to find goplayer\n");
    return;
  }
  const int colour = WeaponItemType(weapon);
  try {
    GoEngineCommand(5, GoBoard);
  } catch (...) {
    DebugPrint("Go program crashed\n");
    GoBoard->movePass = 1;
  }
  Item* target;
  if (GoBoard->movePass) {
    target = NamedItem(colour == kBlackStone ? "passwhite" : "passblack");
  } else {
    const int k = GoBoard->moveY * 9 + GoBoard->moveX + 1;
    target = k >= 1 && k <= 81 ? Square(k) : nullptr;
  }
  if (!target) {
    DebugPrint("failed to find move location\n");
    return;
  }
  const uint8_t direction = DirectionBetween(PackPoint(player->X, player->Y), PackPoint(target->X, target->Y));
  player->Facing = direction;
  AsUnit(player)->AimFacing = direction;
  WeaponFire(weapon, player, static_cast<int16_t>(ItemTopAltitude(player)), direction,
             PackPoint(target->X, target->Y), target->Altitude, target, 0);
}

int GoIsOtherTurn(Item* weapon) {
  if (GoStoneInFlight || gGameEnded) return 0;
  return WeaponItemType(weapon) != GoLastStoneType;
}

Item* GoSquareNear(uint32_t position) {
  // A counted game's squares are hidden: nothing is there to aim at.
  if (!Square(0) || gGameEnded) return nullptr;
  for (int k = 0; k < 82; ++k) {
    Item* square = Square(k);
    if (!square || GoSquareBlocked[k]) continue;
    if (PointDistance(position, PackPoint(square->X, square->Y)) < 8) return square;
  }
  return nullptr;
}

void GoReset() {
  FreeBoard();
  ClearBoardMarks();
  std::memset(GoSquares, 0, sizeof GoSquares);
  std::memset(gSquareUids, 0, sizeof gSquareUids);
  GoLastStoneType = kWhiteStone;
  GoStoneInFlight = 0;
  GoSquareCount = -2;
  gGameEnded = false;
}
