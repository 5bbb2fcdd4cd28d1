#pragma once
// Moves that defend one own group or attack one enemy group: each source
// offers into category set A, and the group's status and value bits decide
// which categories reach the output, which is saved for the driver.
#include <cstdint>

#include "boardgame/go/gostate.h"

void MoveGenDefendGroup(uint16_t entry);
void MoveGenKillGroup(uint16_t entry);
int GroupStringsCollect(FillList* fill);
int StringAddIfUnsettled(uint32_t point);
void StringMovesOffer(const uint16_t* list);
uint16_t GroupWeakNeighbour(FillList* fill);
int GroupHasManyStones(FillList* fill);
int LastMoveAwayFromGroup(uint16_t p, uint16_t last);
void GroupLinkDefence(FillList* fill);
void GroupLinkAttack(FillList* fill);
void GroupRegionMoves(uint16_t p, int group, uint16_t value, uint32_t colour, FillList* fill,
                      const uint16_t* sides);
void GroupEyeAttack(uint16_t p, uint32_t colour);
int AnchorAtOwnDistance2(uint32_t point);
