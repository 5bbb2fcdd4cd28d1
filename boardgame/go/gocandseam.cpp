#include "boardgame/go/gocandseam.h"

int16_t PositionScoreForSide() { return 0; }
void CandidateStringMove(uint16_t) {}
uint32_t CandidatesHaveCategory(uint32_t) { return 0; }
int16_t TryMoveScore(uint16_t, uint32_t) { return 0; }
int16_t TryMoveRead(uint16_t, uint32_t) { return 0; }
void CandidateAddClassed(uint16_t, uint32_t) {}
void CandidateClassScored(uint16_t, int16_t, uint32_t) {}
void CandidateClassScoredFlags(uint16_t, int16_t, uint16_t, uint32_t) {}
void CandidateClassListScored(const uint16_t*, int16_t, uint32_t) {}
void CandidateClassListScoredFlags(const uint16_t*, int16_t, uint16_t, uint32_t) {}
void CandidateAddToScored(uint16_t, int16_t, uint16_t*, int) {}
void CandidateStringMoveTo(uint16_t, uint16_t*, int) {}
int CatCount(uint32_t) { return 0; }
