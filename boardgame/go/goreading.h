#pragma once
// Tactical reading: the engine's one look-ahead search over an explicit
// stack of per-depth move lists, its reading window and the move
// generators of the reading types.
#include <cstdint>

#include "boardgame/go/gostate.h"

// Outcomes of a node: the colour to move reaches its goal, or not.
constexpr uint16_t kReadWin = 2000;
constexpr uint16_t kReadFail = 1000;

// Result flags of a reading.
constexpr uint16_t kReadOwnerLoses = 1;
constexpr uint16_t kReadOwnerWins = 2;
constexpr uint16_t kReadKo = 4;
constexpr uint16_t kReadDepthLimit = 8;
constexpr uint16_t kReadPruned = 0x40;

// type 0 string, 1 score, 2/3 link, 4 point, 5 region; flags bits 14-15 the
// reading side's colour, bit 1 stop at the first success.
uint16_t GoTacticalRead(uint16_t type, uint16_t target, uint32_t flags);
uint16_t ReadStep();
uint16_t ReadBacktrack();
void ReadSaveLine(uint16_t start);

void DepthMoveAdd(uint16_t move);
void DepthMoveAddNoted(uint16_t move, uint16_t a, uint16_t b);
void DepthMovesAddList(const uint16_t* list, uint16_t a, uint16_t b);

// Reading window: columns and rows 1..19 of the 19-line grid.
void WindowAddPoint(uint16_t point);
void DepthWindowAddPoint(uint16_t point);
void DepthWindowMerge();
uint16_t WindowPack(int minCol, int maxCol, int minRow, int maxRow);
void WindowUnpack(uint16_t code);
void WindowWiden();
int WindowRegionFind(int minCol, int minRow, int maxCol, int maxRow);
bool WindowRegionCovers(int col, int row, int index);

void ReadAnswersToLastMove(uint16_t target);
void GenScoreMoves();
// A verdict when a link stone in atari settles the node, else 0.
uint16_t GenLinkMoves(uint16_t link);
void GenPointMoves(uint16_t point);
bool StringHandledBefore(uint16_t p);

void MoveGenCriticalStrings();
bool FarFromOwnFilter(uint16_t p);
