#pragma once
// Areas, capturing races and eye space: the region marks of the area count,
// the race evaluator between two weak groups, the eye value of territory
// regions and the point tests the pattern conditions use.
#include <cstdint>

#include "boardgame/go/gostate.h"

// Race result bits.
constexpr uint16_t kRaceSeki = 1;
constexpr uint16_t kRaceFirstWinsSmall = 0x40;
constexpr uint16_t kRaceFirstWins = 0x400;
constexpr uint16_t kRaceSecondWinsSmall = 0x20;
constexpr uint16_t kRaceSecondWins = 0x200;

void AreaCountAll();
void RaceScanGroup(uint16_t entry);
uint16_t RaceEvaluate(uint16_t a, uint16_t b);
// Stone count; libs gets up to nine liberties and the extra-string count in
// the cell after them, stones up to nine stones.
int GroupRaceInfo(uint16_t g, uint16_t* libs, uint16_t* stones);
int RaceShapeValue(const uint16_t* stones, int libertyCount);
// Race moves (category 0x40) against the weak groups next to an own group
// that either side can win, and the liberty-filling moves of one race.
void RaceMovesForGroup(uint16_t point);
void RaceMoves(uint16_t a, uint16_t b);
bool NoSafeApproach(const uint16_t* libs, uint32_t colour);

uint16_t EmptyRegionAnalyse(uint16_t p, uint32_t colour, uint16_t* region, uint16_t* strings,
                            uint16_t* boundary, uint16_t* vital, uint16_t* status, int flag);
int RegionCollect(uint16_t p, uint16_t* region, uint16_t* boundary, uint16_t* emptyEnds,
                  uint16_t* stoneEnds, uint16_t* strings);
uint16_t GroupRegions(int index, uint16_t* out);
void RegionAnchorsOutward(const uint16_t* boundary, uint32_t colour);
void GroupOutline(FillList* fill, uint16_t* out);

// Whether the point is held for patColour: an own stone, or an empty point
// the other colour cannot use (self-atari near its stones, no atari far away).
bool PointHeldFor(uint16_t x);
// Whether the diagonals of x leave it a real eye for patColour.
bool DiagonalEyeTest(uint16_t x);
