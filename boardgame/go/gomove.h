#pragma once
// Move execution and take-back with strings and liberties kept
// incrementally, plus the string accessors and small local tests.
#include <cstdint>

#include "boardgame/go/gostate.h"

// Place with all rules and update the incremental maps; 362 when refused.
uint16_t BoardTryMove(uint16_t point, uint32_t colour);
void BoardUndoMove();
// The bare board change without the maps.
uint16_t BoardPlaceStone(uint16_t point, uint32_t colour);
void BoardUndoStone();

// String accessors (p holds a stone).
inline uint16_t StringHead(uint16_t p) {
  const GoEngineState& s = *GoCurrentState;
  return s.strings[s.points[p] & kPwStringIndex] & 0x1ff;
}
inline int StringLiberties(uint16_t p) {
  const GoEngineState& s = *GoCurrentState;
  if (!(s.points[p] & kPwColour)) return 0;
  return (s.strings[s.points[p] & kPwStringIndex] >> 11) & 15;
}
inline int StringIsMulti(uint16_t p) {
  const GoEngineState& s = *GoCurrentState;
  return (s.strings[s.points[p] & kPwStringIndex] & 0x8000) ? 0 : 1;
}
uint16_t StringCollect(uint16_t p);
uint16_t StringCollectInto(uint16_t p, FillList* fill);
uint16_t StringFirstLiberty(uint16_t p);
void StringEnemyNeighbours(uint16_t p, uint16_t* out, int limit);
void StringLibertyList(uint16_t p, uint16_t* out, int limit);
int AddStringHeadToCandidates(uint32_t point);
int StringFreeCount();  // entries on the free list
// Whether the string table describes the board: every stone's string has
// one slot of its own holding one of its stones as head, its liberties
// (up to 15) and its single-stone flag, and every other slot is free.
// Trial moves and take-backs may renumber the slots, never break this.
bool StringTableConsistent();
// Stones placed so far by every engine state (positions a search visited).
uint64_t GoPlacementCount();
// A hash of the stones on the board (colour by point), and the same counted
// from the board afresh.
uint64_t PositionHash();
uint64_t PositionHashRecount();
// The refusal rule in force for trial moves: whether a reading runs, and
// when it does the side computed for and whether the game is late and lost.
uint8_t TrialRefusalRule();

// Local tests.
int SnapbackTest(uint16_t p);
int LibertyClass(uint16_t p);
int TryMoveLibs(uint16_t p, uint32_t colour);
int CaptureIsKo(uint16_t p, uint32_t colour);
int AtariCountAfter(uint16_t p, uint32_t colour);
uint16_t NeighbourStringHead(uint16_t p, uint32_t mask);
int KoRecently();
int LastCaptureRegion();
int CountAtariNotSnapback(uint32_t point);
