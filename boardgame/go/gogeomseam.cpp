/*
 * Gives neutral answers for edge analysis, group geometry and fight proposals, so the move
 * generators that call them run on without gaining an offer. List producers set the count in cell
 * 0 to zero, which callers such as GroupLinkDefence need because they pass uninitialised arrays
 * and loop up to that count.
 */
#include "boardgame/go/gogeomseam.h"

// With edgeCounts[1] at zero, the test for fewer than 5 in MoveGenKillGroup passes.
void EdgesAnalyse() {
  for (uint8_t& c : GoCurrentState->edgeCounts) c = 0;
  GoCurrentState->sideRecords[0] = 0;
}
void GroupSideRecords(int, uint16_t* out, int) { out[0] = 0; }
uint16_t SideRecordsScore(const uint16_t*) { return 0; }
int SideRecordsPatternValue(const uint16_t*) { return 0; }
uint16_t GroupEscapeDirection(FillList*) { return 0; }
uint16_t EscapeBlocked(uint16_t) { return 3; }
void GroupCutPoints(uint16_t, uint16_t* out, uint16_t) { out[0] = 0; }
void SideRecordRate(uint16_t) {}
void SideApproach55(uint16_t) {}
void SideExtendRecord(uint16_t) {}
void MoveGenSideRecords() {}
void SideMovesForGroup(const uint16_t*, uint32_t) {}
void MoveGenEdgeExtensions(uint32_t, uint32_t) {}
void MoveGenBoundary(uint32_t, uint32_t) {}
void SideRecordsClassMatch(const uint16_t*, int, uint32_t) {}
void GroupEyeSpaceMoves(FillList*) {}
int TwoLibertyScan(uint32_t) { return 0; }
void EscapeDirectionMoves(uint16_t, uint32_t) {}
void EyeSpaceList(FillList*, uint32_t, uint16_t* out, int) { out[0] = 0; }
int RegionReadMoves(uint32_t) { return 0; }
int RegionReduceMove(uint32_t) { return 0; }
int RegionVitalOffer(uint32_t) { return 0; }
uint16_t RegionInsideMoves(uint16_t, uint32_t, uint32_t) { return 0; }
int ScoreReadOffer(uint32_t) { return 0; }
void GroupLinkPoints(FillList*, uint16_t* out, int) { out[0] = 0; }
uint16_t StringShapeTest(uint16_t) { return 0; }
