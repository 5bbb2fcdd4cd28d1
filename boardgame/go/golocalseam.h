#pragma once
// Stand-ins for the local answers, ko threats and opening library, which
// are not built yet: no library move, no answer, no shape move.
#include <cstdint>

#include "boardgame/go/gostate.h"

void MoveGenOpening(uint16_t maximum, uint16_t force);
void MoveGenKoAnswer();
void MoveGenAnswerLastMove();
void GroupShapeMovesAttack(FillList* fill);
void GroupShapeMovesDefend(FillList* fill);
void GroupEmptyShapeMoves(FillList* fill);
