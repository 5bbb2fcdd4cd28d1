#pragma once
// Which groups to defend or attack and in what order, and the board-wide
// proposers for open areas, lopsided scores and last-resort captures.
#include <cstdint>

void DefendIfRepresentative(uint16_t entry);
void AttackIfRepresentative(uint16_t entry);
void MoveGenNearLastMove();
void MoveGenDefendAll();
void MoveGenAttackLastMove();
void MoveGenFollowUp();
void MoveGenAttackAll();
void MoveGenBalance(int16_t balance);
void MoveGenOpenAreas();
void MoveGenCaptures();
void RegionOpenAreaShape(uint16_t point, uint32_t colour);
