#pragma once
// The move generator's early proposers: the opening library, ko threats
// after the opponent took a valuable ko, and local answers to the
// opponent's last move; and the shape moves the group proposers offer
// around one group.
#include <cstdint>

#include "boardgame/go/gostate.h"

// Opening library. A book is a byte string: the longest sequence it
// covers, then tokens up to 0x80: 0x81..0xfe a level marker, 0x00..0x7f a
// point (0 a pass), 0xff b the point b + 128.
constexpr uint8_t kBookEnd = 0x80;
constexpr uint8_t kBookEscape = 0xff;
struct OpeningBook {
  const uint8_t* bytes;
  uint16_t maxColumn;
  uint16_t maxRow;
  uint16_t firstValue;
  uint16_t secondValue;
};
// Books 1..4 (index 0 unused).
const OpeningBook& OpeningBookAt(int number);

void MoveGenOpening(uint16_t maximum, uint16_t force);
// One orientation (openingOrientation) of the position against the books.
void OpeningLibraryMatch();
// Proposes into the current list; sequence entries are point | colour.
void OpeningBookWalk(const OpeningBook& book, const uint16_t* sequence, int bookNumber);
uint16_t OpeningTransform(uint16_t point, int orientation);
uint16_t OpeningTransformBack(uint16_t point, int orientation);
// From position (just past a token), the next level marker not deeper
// than level, or the book's end.
const uint8_t* OpeningSkipSubtree(int level, const uint8_t* position);

// Ko threats.
void MoveGenKoAnswer();
uint16_t KoValue(uint16_t point);
void KoThreatMoves(uint16_t value);

// Local answers to the last move.
void MoveGenAnswerLastMove();

// Shape moves around the group of a fill.
void GroupShapeMovesAttack(FillList* fill);
void GroupShapeMovesDefend(FillList* fill);
void GroupEmptyShapeMoves(FillList* fill);
