/*
 * Lets callers run without candidates by answering 0 and ignoring offers.
 */
#include "boardgame/go/gocandseam.h"

int16_t PositionScoreForSide() { return 0; }
void CandidateStringMove(uint16_t) {}
uint32_t CandidatesHaveCategory(uint32_t) { return 0; }
