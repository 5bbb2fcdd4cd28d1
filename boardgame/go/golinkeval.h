#pragma once
// Link and cut evaluation. Not built yet: no link can be cut, no link
// candidates are collected and no link offers a move.
#include <cstdint>

int LinkCuttable(uint16_t link);
void GroupPointLinksCollect(uint16_t point);
void LinkMoves(uint16_t link, uint16_t* out);
