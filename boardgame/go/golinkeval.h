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
