#pragma once
// Whole-board analysis: groups, their life status, the races between them,
// territory and the counted score with the fuller evaluation.
#include <cstdint>

#include "boardgame/go/gostate.h"

void GoAnalysePosition(int final);
void PositionEvaluate(int final);
void GroupsBuild();

int GroupIndex(uint16_t p);
uint16_t GroupWord(uint16_t p);
uint16_t GroupPoint(uint16_t p);
int GroupStatus(uint16_t p);
bool GroupDead(uint16_t p);
bool GroupWeak(uint16_t p);
bool GroupUnsettled(uint16_t p);
int GroupAliasOf(int index);
void GroupSetStatus(int index, int status);

void FillNeighbourGroups(FillList* fill, uint16_t* list, int limit);
void GroupAreaFill(uint16_t p, FillList* fill);
int OpenPointsOfArea(FillList* area, uint16_t* list);

void GroupsEvaluate();
void GroupEvaluate(int index);
void GroupsSettle();
void StatusCorrections();
void DeadGroupHandover(uint16_t entry);

// Group entry bits beside the point and the status.
constexpr uint16_t kGroupInRace = 0x2000;
// Group value flags.
constexpr uint16_t kGroupNoEscape = 0x8000;
constexpr uint16_t kGroupCutPoints = 0x4000;
constexpr uint16_t kGroupEscapeShut = 0x2000;
