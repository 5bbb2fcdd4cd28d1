#pragma once
// Tactical status cache: reading results per string, forgotten when a move
// lands near them. No reading exists yet: every string reads as safe.
#include <cstdint>

int StringTacticalStatus(uint16_t p);
void TacticalCacheInvalidate(uint16_t point);
