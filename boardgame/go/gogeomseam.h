#pragma once
// Stand-ins for the edge analysis and the group geometry, which are not
// built yet: no side records, no edge value, no escape word (every group
// reads as having no way out), nothing blocked, no cut points.
#include <cstdint>

#include "boardgame/go/gostate.h"

void EdgesAnalyse();
void GroupSideRecords(int groupIndex, uint16_t* out, int limit);
uint16_t SideRecordsScore(const uint16_t* records);
// Best value (bits 10-14) of the edge patterns over a group's side records.
int SideRecordsPatternValue(const uint16_t* records);
uint16_t GroupEscapeDirection(FillList* fill);
uint16_t EscapeBlocked(uint16_t escape);
void GroupCutPoints(uint16_t escape, uint16_t* out, uint16_t all);
