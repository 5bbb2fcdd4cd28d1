#pragma once
// What the weapon code calls of the board game. (Seam: the in-game board
// game replaces these.)
struct Item;
struct Projectile;

// Registers a go-stone weapon item as the next board square.
void GoRegisterSquare(Item* weapon);
// True when the stone's side is not the side to move.
int GoIsOtherTurn(Item* weapon);
// Set when a stone is fired, cleared when its move is played.
extern int GoStoneInFlight;
// Plays the move of a landed stone on the square.
void GoPlayMove(Item* square, int stoneType, Projectile* projectile);

// Seam only: squares registered so far, and their reset.
int GoSeamSquareCount();
void GoSeamReset();
