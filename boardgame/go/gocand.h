#pragma once
// Candidate lists: where every move proposer offers its points, the safety
// check each offer passes, the 5-bit priority scale that rescales itself as
// larger scores arrive, the two category sets in which proposers park
// classified points, and the trial-move scores that become priorities.
#include <cstdint>

#include "boardgame/go/gostate.h"

// Entry bits beside the point.
constexpr uint16_t kCandFlagA = 0x200;
constexpr uint16_t kCandFlagB = 0x400;
constexpr int kCandPrioShift = 11;

// Priorities.
uint16_t CandPriority(int16_t score);
int CandRawValue(uint16_t entry);

// The main list.
void CandidateAdd(uint16_t entry);
int CandidateCheck(uint16_t entry);
void CandidateAddScored(uint16_t point, int16_t score);
void CandidateAddScoredFlags(uint16_t point, int16_t score, uint16_t flags);
void CandidateAddListScored(const uint16_t* list, int16_t score);
void CandidateAddListScoredFlags(const uint16_t* list, int16_t score, uint16_t flags);
void CandidateAddTo(uint16_t entry, uint16_t* list, int limit);
void CandidatePut(uint16_t entry, uint16_t* list, int limit);
void CandidatePutCurrent(uint16_t entry);
void CandidateAddClassed(uint16_t entry, uint16_t categories);
void CandidateClassScoredFlags(uint16_t point, int16_t score, uint16_t flags,
                               uint16_t categories);
void CandidateClassScored(uint16_t point, int16_t score, uint16_t categories);
void CandidateClassUnchecked(uint16_t point, int16_t score, uint16_t categories);
void CandidateClassList(const uint16_t* list, uint16_t categories);
void CandidateClassListScored(const uint16_t* list, int16_t score, uint16_t categories);
void CandidateClassListScoredFlags(const uint16_t* list, int16_t score, uint16_t flags,
                                   uint16_t categories);
void CandidateAddToScoredFlags(uint16_t point, int16_t score, uint16_t flags, uint16_t* list,
                               int limit);
void CandidateAddToScored(uint16_t point, int16_t score, uint16_t* list, int limit);
void CandidateStringMove(uint16_t point);
void CandidateStringMoveTo(uint16_t point, uint16_t* list, int limit);
void CandidateStringMoveClass(uint16_t point, uint16_t categories);

// Category sets.
void CatSetSelectA();
void CatSetSelectB();
void CatAdd(uint16_t entry, uint16_t categories);
void CatTakeToCurrent(uint16_t mask);
uint16_t CatAny(uint16_t mask);
int CatCount(uint16_t mask);
void CatCollect(uint16_t mask, uint16_t* list, int limit);
void CatRemove(uint16_t mask);
uint16_t CatBest(uint16_t mask);
void CatSetClear();
void CandidatesTakeCategories(uint16_t mask);
uint32_t CandidatesHaveCategory(uint32_t mask);

// Resets.
void CandListsResetLinks();
void CandListsReset();

// Trial scoring.
int16_t PositionScoreForSide();
int16_t TryMoveScore(uint16_t point, uint32_t colour);
int16_t TryMoveRead(uint16_t point, uint32_t colour);
int16_t TryMoveAfterPass(uint16_t point, uint32_t colour);
int16_t StringCaptureValue(uint16_t point);
