#include "boardgame/go/gogeomseam.h"

void EdgesAnalyse() {
  for (uint8_t& c : GoCurrentState->edgeCounts) c = 0;
  GoCurrentState->edgeList[0] = 0;
}
void GroupSideRecords(int, uint16_t* out, int) { out[0] = 0; }
uint16_t SideRecordsScore(const uint16_t*) { return 0; }
int SideRecordsPatternValue(const uint16_t*) { return 0; }
uint16_t GroupEscapeDirection(FillList*) { return 0; }
uint16_t EscapeBlocked(uint16_t) { return 3; }
void GroupCutPoints(uint16_t, uint16_t* out, uint16_t) { out[0] = 0; }
