#pragma once
// Edges and sides: the stretches of edge between stones (side records) with
// their statistics and edge score, the side, extension and approach moves
// built on them, the frontier between the two colours' strong areas and the
// eye-space moves of a group.
#include <cstdint>

#include "boardgame/go/gostate.h"

// Side record bits.
constexpr uint16_t kSideStart = 0x1ff;
constexpr uint16_t kSideReversed = 0x8000;
inline int SideRecordEdge(uint16_t r) { return (r >> 9) & 3; }
inline int SideRecordLength(uint16_t r) { return ((r >> 11) & 15) + 1; }

// The four statistics in edgeCounts.
enum { kSideLongest = 0, kOpenSideUnlike = 1, kSideOwnBoth = 2, kSideOtherBoth = 3 };

void EdgesAnalyse();
using SideRecordCallback = void (*)(uint16_t record);
void SideRecordsForEach(const uint16_t* list, SideRecordCallback fn);
void SideRecordDecode(uint16_t record);
void SideRecordReverse(uint16_t record);
uint16_t SideRecordsScore(const uint16_t* list);
void GroupSideRecords(int groupIndex, uint16_t* out, int limit);
int SideEndCapturable();

// Best value (bits 10-14) of the edge class (19) anchored at the group's
// end stones of its side records, looking along each side.
int SideRecordsPatternValue(const uint16_t* records);
// The class matched around side records into the current list.
void SideRecordsClassMatch(const uint16_t* records, int cls, uint32_t colour);

// Proposers.
void SideMovesForGroup(const uint16_t* records, uint32_t colour);
void MoveGenSideRecords();
void MoveGenEdgeExtensions(uint32_t colour, uint32_t categories);
void MoveGenBoundary(uint32_t colour, uint32_t categories);
void GroupEyeSpaceMoves(FillList* fill);

// Side stage of the move driver.
void SideRecordRate(uint16_t record);
void SideApproach55(uint16_t record);
void SideExtendRecord(uint16_t record);
void SideExtend(uint16_t record);
void SideApproach(uint16_t t, int step, int cls);

// Ring map of a colour (255 unreached); returns the last point reached.
uint16_t RingMapBuild(uint32_t colour, uint8_t* map);
