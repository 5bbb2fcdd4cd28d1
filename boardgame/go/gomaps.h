#pragma once
// Incremental maps kept after every move and take-back: local owner marks,
// the two distance maps and the link marks, with the link helpers.
#include <cstdint>

#include "boardgame/go/gostate.h"

// Owner marks.
void LocalMarksAfterMove();
uint32_t PointOwnerMark(uint16_t p);

// Distance maps.
uint32_t ColourOwnMask(uint32_t colour);
void DistanceMapSelect(uint32_t colour);
uint16_t DistanceMapNearest(uint16_t p, uint32_t colour);
int DistanceMapDistance(uint16_t p, uint32_t colour);
void DistanceMapsUpdate();

// Links.
uint16_t LinkCode(uint16_t a, uint16_t b);
uint16_t LinkOther(uint16_t code);
int LinkClassOf(uint16_t code);
void LinkSetup(uint16_t code);
void LinkOuterPoints(uint16_t code, uint16_t* outA, uint16_t* outB);
void LinksAfterMove();
uint16_t LinkMatchPatterns(int cls, uint16_t code, uint32_t colour, uint16_t* list);
void LinkGapMoves(uint16_t first, uint16_t second, uint16_t code, int cls, uint16_t end);
int LinkSafeByCapture(uint16_t code);
int LinkShapeGood(uint16_t code);
int LinkValue(uint16_t code);
uint16_t LinkFromPattern(uint16_t p, uint16_t d);
void StringLinkCandidates(uint16_t p);
