#pragma once
// Stand-ins for the candidate lists and their priorities, which are not
// built yet: no candidate exists and positions score 0 (no score).
#include <cstdint>

int16_t PositionScoreForSide();
void CandidateStringMove(uint16_t point);
uint32_t CandidatesHaveCategory(uint32_t mask);
