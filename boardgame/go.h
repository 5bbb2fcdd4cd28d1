#pragma once
// The board game on the battlefield: stone weapons laid out as a 9 x 9 board
// plus a pass square, played against the Go engine through its exchange
// record. The player fires stones from the helicopter, the unit named
// "goplayer" fires the engine's, and each landing stone is a move.
#include <cstdint>

struct GoGameBoard;
struct Item;
struct Projectile;

// Entry 0 the pass square, 1..81 the board squares (column (k-1) % 9,
// row (k-1) / 9).
extern Item* GoSquares[82];
// 1 where the player may not play.
extern uint8_t GoSquareBlocked[82];
// The stone picture shown on each square.
extern Item* GoStones[82];
// 108 or 109: the weapon type of the last stone played.
extern int32_t GoLastStoneType;
// 1 from a stone weapon's shot until a stone lands.
extern int32_t GoStoneInFlight;
// Registration counter, -2 while no registration is under way.
extern int32_t GoSquareCount;
extern GoGameBoard* GoBoard;

// A stone weapon with a negative count becomes the next square; the 82nd is
// the pass square and starts the game.
void GoRegisterSquare(Item* weapon);
// A stone of weapon type 108 or 109 landed; the projectile's target names
// the square. The first argument is not used.
void GoPlayMove(Item* firingWeapon, int stoneType, Projectile* projectile);
// Asks the engine for its move and has the goplayer fire it.
void GoComputerMove();
// 1 when a stone of this weapon may be fired now.
int GoIsOtherTurn(Item* weapon);
// The playable square within reach of a map point, or null.
Item* GoSquareNear(uint32_t position);

// Frees the board and forgets every square and picture (a new level).
void GoReset();
