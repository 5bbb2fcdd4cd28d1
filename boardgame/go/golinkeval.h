#pragma once
// Link and cut evaluation: whether a link can be cut, the moves that keep
// or cut it, the links worth fighting over around a group and the
// connection value of a point.
#include <cstdint>

#include "boardgame/go/gostate.h"

int LinkCuttable(uint16_t link);
// Fills out (up to ten entries) with the moves of the side to move.
void LinkMoves(uint16_t link, uint16_t* out);
int ConnectionValue(uint16_t point, uint32_t colour);
// Both fill the current list with links around a group.
void GroupPointLinksCollect(uint16_t point);
void CutPointScan(FillList* fill);
void LinkCollectForCut(uint16_t link);

int16_t LinkCutValue(uint16_t link);
// Offers the link's keeping (0x4000) or cutting (0x8000) moves.
void LinkEvaluate(uint16_t link);
int LinkWorthEvaluating(uint16_t link);
int LinkSameGroupMatters(uint16_t link);
// Sorts the links into the five link lists by their distance to the last
// move and evaluates them, the nearest first, until one list offers.
void LinksEvaluateAll(uint16_t* list);
