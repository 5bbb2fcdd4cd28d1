#pragma once
// Group geometry and the small fight proposers: a group's frontier stones,
// its escape direction and whether that way is closed, where the other
// colour could block it, the links pressing on its boundary; the harmless
// lone stone test, escape, region and eye-space moves and the two-liberty
// scan. Every trial move is taken back.
#include <cstdint>

#include "boardgame/go/gostate.h"

// Escape word: bits 0-8 the frontier stone, 9-11 the direction index.
constexpr uint16_t kEscapeStone = 0x1ff;

void GroupFrontier(FillList* fill);
uint16_t GroupEscapeDirection(FillList* fill);
uint16_t EscapeBlocked(uint16_t escape);
void RayCollect(uint16_t p, uint16_t t, uint16_t* out, uint16_t side);
void GroupCutPoints(uint16_t escape, uint16_t* out, uint16_t all);
void GroupLinkPoints(FillList* fill, uint16_t* out, int limit);

uint16_t StringShapeTest(uint16_t p);
uint16_t StringShapeMatch(uint16_t p);
void EscapeDirectionMoves(uint16_t escape, uint32_t colour);
int ScoreReadOffer(uint32_t entry);
int RegionReduceMove(uint32_t status);
uint16_t RegionInsideMoves(uint16_t p, uint32_t colour, uint32_t categories);
void EyeSpaceList(FillList* fill, uint32_t colourMask, uint16_t* out, int limit);
int RegionReadMoves(uint32_t status);
int RegionVitalOffer(uint32_t status);
int TwoLibertyScan(uint32_t p);
