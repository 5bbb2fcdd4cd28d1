#pragma once
// Whole-board analysis: groups, their life status and the counted score.
// Only the group accessors and the evaluation of a board without groups
// exist so far; the analysis itself leaves the group list empty.
#include <cstdint>

#include "boardgame/go/gostate.h"

void GoAnalysePosition(int final);
void PositionEvaluate(int final);

int GroupIndex(uint16_t p);
uint16_t GroupWord(uint16_t p);
uint16_t GroupPoint(uint16_t p);
int GroupStatus(uint16_t p);
bool GroupDead(uint16_t p);
bool GroupWeak(uint16_t p);
bool GroupUnsettled(uint16_t p);
int GroupAliasOf(int index);
void GroupSetStatus(int index, int status);
