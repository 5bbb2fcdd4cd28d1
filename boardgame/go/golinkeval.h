#pragma once
// Link and cut evaluation. Not built yet: no link can be cut and no link
// candidates are collected.
#include <cstdint>

int LinkCuttable(uint16_t link);
void GroupPointLinksCollect(uint16_t point);
