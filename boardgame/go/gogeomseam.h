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

// Side stage and side proposers (category offers into the current set);
// none of them offers anything yet.
void SideRecordRate(uint16_t record);
void SideApproach55(uint16_t record);
void SideExtendRecord(uint16_t record);
void MoveGenSideRecords();
void SideMovesForGroup(const uint16_t* records, uint32_t colour);
void MoveGenEdgeExtensions(uint32_t colour, uint32_t categories);
void MoveGenBoundary(uint32_t colour, uint32_t categories);
// The class matched around side records into the current list.
void SideRecordsClassMatch(const uint16_t* records, int cls, uint32_t colour);
void GroupEyeSpaceMoves(FillList* fill);
// Fight helpers of the group proposers: no offers, empty lists, every
// string reads as having no weak shape.
int TwoLibertyScan(uint32_t point);
void EscapeDirectionMoves(uint16_t escape, uint32_t colour);
void EyeSpaceList(FillList* fill, uint32_t colour, uint16_t* out, int limit);
int RegionReadMoves(uint32_t region);
int RegionReduceMove(uint32_t region);
int RegionVitalOffer(uint32_t region);
uint16_t RegionInsideMoves(uint16_t point, uint32_t colour, uint32_t categories);
int ScoreReadOffer(uint32_t point);
void GroupLinkPoints(FillList* fill, uint16_t* out, int limit);
uint16_t StringShapeTest(uint16_t point);
