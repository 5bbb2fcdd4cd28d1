#pragma once
// Stand-ins for the candidate lists and their priorities, which are not
// built yet: no candidate exists, positions score 0 (no score), offers go
// nowhere and trial moves score 0.
#include <cstdint>

int16_t PositionScoreForSide();
void CandidateStringMove(uint16_t point);
uint32_t CandidatesHaveCategory(uint32_t mask);
int16_t TryMoveScore(uint16_t point, uint32_t colour);
int16_t TryMoveRead(uint16_t point, uint32_t colour);
void CandidateAddClassed(uint16_t entry, uint32_t categories);
void CandidateClassScored(uint16_t point, int16_t score, uint32_t categories);
void CandidateClassScoredFlags(uint16_t point, int16_t score, uint16_t flags, uint32_t categories);
void CandidateClassListScored(const uint16_t* list, int16_t score, uint32_t categories);
void CandidateClassListScoredFlags(const uint16_t* list, int16_t score, uint16_t flags,
                                   uint32_t categories);
void CandidateAddToScored(uint16_t point, int16_t score, uint16_t* list, int limit);
void CandidateStringMoveTo(uint16_t point, uint16_t* list, int limit);
int CatCount(uint32_t mask);
