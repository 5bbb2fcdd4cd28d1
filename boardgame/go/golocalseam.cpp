/*
 * Each function returns at once, so calling it proposes no candidate moves.
 */
#include "boardgame/go/golocalseam.h"

void MoveGenOpening(uint16_t, uint16_t) {}
void MoveGenKoAnswer() {}
void MoveGenAnswerLastMove() {}
void GroupShapeMovesAttack(FillList*) {}
void GroupShapeMovesDefend(FillList*) {}
void GroupEmptyShapeMoves(FillList*) {}
