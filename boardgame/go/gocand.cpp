/*
 * Turns move proposals into 16-bit entries with the point in bits 0 to 8, two flags in bits 9 and
 * 10 and a priority in bits 11 to 15. CandPriority turns a score into a priority, a forbidden
 * point is turned away, and for checked offers CandidateCheck plays the move before the entry
 * reaches a plain list or the selected category set. The stored entries share one scale in the
 * engine state, so an extreme new score re-encodes them. The trial functions at the end play
 * moves, judge the position and take the moves back before returning.
 */
#include "boardgame/go/gocand.h"

#include <algorithm>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
#include "boardgame/go/gotactics.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

constexpr int kSuggestedLimit = 50;
constexpr int kForbiddenLimit = 18;
constexpr int kCatLimit = 50;

inline int PrioOf(uint16_t entry) { return entry >> kCandPrioShift; }

// Both selectors follow catSetCurrent, so index i of the points and index i of the flags belong
// together. Cell 0 of the points is a count, but cell 0 of the flags gathers the categories added.
uint16_t* CatPoints() { return S().catSetCurrent ? S().catSetB : S().catSetA; }
uint16_t* CatFlags() { return S().catSetCurrent ? S().catFlagsB : S().catFlagsA; }

uint16_t Entry(uint16_t point, int16_t score, uint16_t flags) {
  // Point 72 with priority 5 and flags 1 gives 72 + 10240 + 512 = 10824. CandPriority may
  // re-encode the stored lists first, so the new entry is on the scale they then have.
  return static_cast<uint16_t>((point & 0x1ff) | CandPriority(score) << kCandPrioShift |
                               (flags & 3) << 9);
}

// Re-encodes the scored entries of one list on the new scale.
void Rescale(uint16_t* list, int delta, int shift) {
  for (int i = 1; i <= list[0]; ++i) {
    // The old value is decoded with the offset and shift still in the state, so those must not
    // change until the lists are done. Priority 0 means unscored and is left alone; a rewritten
    // entry keeps its point and priority but not bits 9 and 10.
    int r = CandRawValue(list[i]);
    if (r == 0) continue;
    int p = std::clamp((r + delta + S().prioOffset) >> shift, 0, 31);
    list[i] = static_cast<uint16_t>((list[i] & 0x1ff) | p << kCandPrioShift);
  }
}

// Replaces the same point's entry when the new priority is higher, else
// appends.
void PutEntry(uint16_t entry, uint16_t* list, int limit) {
  // On a tie the older entry stays. A full list drops a new point but can still raise one it
  // holds.
  int i = ListFind(entry, list);
  if (i == 0) {
    ListPushBounded(entry, list, limit);
  } else if (PrioOf(entry) > PrioOf(list[i])) {
    list[i] = entry;
  }
}

bool Offerable(uint16_t entry) {
  uint16_t point = entry & 0x1ff;
  return point != 0 && !ListFind(point, S().candForbidden);
}

int StoneCount(uint16_t p) {
  StringCollect(p);
  return S().scratchFill.cell[0];
}

int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Zero is kept for a trial that could not be made, so a real result of 0 is reported as 1.
int16_t NonZero(int v) { return v == 0 ? 1 : Clamp16(v); }

}  // namespace

// ---- Priorities ----

uint16_t CandPriority(int16_t score) {
  // Maps a score to 1 to 31 and keeps 0 for a score of 0. With offset, shift and maximum at 0, a
  // score of 100 needs shift 2 and gives 25. A following -20 sets delta to 21: the stored 25
  // becomes (100 + 21) >> 2 = 30, and -20 itself gives (-20 + 21) >> 2 = 0, raised to 1.
  GoEngineState& s = S();
  if (score == 0) return 0;
  if (score > s.prioMax) s.prioMax = score;
  int delta = 0;
  if (score + s.prioOffset < 1) delta = 1 - score - s.prioOffset;
  uint16_t total = static_cast<uint16_t>(s.prioMax + s.prioOffset + delta);
  int shift = 0;
  while ((total >> shift) > 31) ++shift;
  // The shift does not go down here, and the new scale is written to the state after the lists are
  // re-encoded. A further list that stores scored entries has to join this group, or its
  // priorities can no longer be compared with the others.
  if (shift > s.prioShift || delta != 0) {
    shift = std::max<int>(shift, s.prioShift);
    for (int i = s.groupMovesCount; i >= 1; --i) Rescale(s.groupMoves[i], delta, shift);
    Rescale(s.suggested, delta, shift);
    Rescale(s.catSetA, delta, shift);
    Rescale(s.catSetB, delta, shift);
    Rescale(s.defendMoves, delta, shift);
    Rescale(s.attackMoves, delta, shift);
    Rescale(s.answerMoves, delta, shift);
    s.prioOffset = Clamp16(s.prioOffset + delta);
    s.prioShift = static_cast<int16_t>(shift);
  }
  int r = (score + s.prioOffset) >> s.prioShift;
  return static_cast<uint16_t>(std::clamp(r, 1, 31));
}

int CandRawValue(uint16_t entry) {
  int p = PrioOf(entry);
  if (p == 0) return 0;
  // Bits lost to the shift do not come back: with offset 0 and shift 2, a score of 103 is stored
  // as 25 and decodes to 100. A result of 0 turns into 1, since 0 stands for an unscored entry.
  int v = (p << S().prioShift) - S().prioOffset;
  return v == 0 ? 1 : v;
}

// ---- The main list ----

int CandidateCheck(uint16_t entry) {
  GoEngineState& s = S();
  uint16_t point = entry & 0x1ff;
  uint32_t colour = s.genColour;
  bool flagA = (entry & kCandFlagA) != 0;
  bool flagB = (entry & kCandFlagB) != 0;
  bool accept = false;
  if (BoardTryMove(point, colour) != kGoNoPoint) {
    uint16_t w = HistoryLastWord();
    // The offer fails if the point does not hold the mover's stone after the move. A history word
    // with any of bits 9 to 12 set passes at once, without a liberty count or a reading.
    if (PointColour(point) != colour) {
      accept = false;
    } else if ((flagB && IsKoCapture(w)) || (w & 0x1e00)) {
      accept = true;
    } else {
      accept = true;
      int stones = StoneCount(point);
      if (StringLiberties(point) == 1) {
        if (stones >= 7) {
          accept = false;
        } else if (!flagB) {
          uint16_t found[8];
          if (PatternMatchAtPoint(point, 23, colour, 1, found, 7)) accept = false;
        }
      }
      // Flag B spares a lone stone the reading, and both flags together spare a string of up to
      // five stones; from six on it is read.
      bool read = !((flagB && stones == 1) || (flagB && flagA && stones < 6));
      if (accept && read) {
        s.windowMinCol = 0;
        GoTacticalRead(0, point, colour ^ kGoOffBoard);
        if (s.readFlags & kReadOwnerLoses) accept = false;
      }
    }
    BoardUndoMove();
  }
  // The refusal is remembered by point, so later offers of it stop at Offerable without a new
  // trial, whatever their flags.
  if (!accept) ListAddUnique(point, s.candForbidden, kForbiddenLimit);
  return accept ? 1 : 0;
}

void CandidateAddTo(uint16_t entry, uint16_t* list, int limit) {
  if (!Offerable(entry) || !CandidateCheck(entry)) return;
  PutEntry(entry, list, limit);
}

void CandidateAdd(uint16_t entry) { CandidateAddTo(entry, S().suggested, kSuggestedLimit); }

void CandidateAddScored(uint16_t point, int16_t score) { CandidateAdd(Entry(point, score, 0)); }

void CandidateAddScoredFlags(uint16_t point, int16_t score, uint16_t flags) {
  CandidateAdd(Entry(point, score, flags));
}

void CandidateAddListScored(const uint16_t* list, int16_t score) {
  for (int i = 1; i <= list[0]; ++i) CandidateAddScored(list[i] & 0x1ff, score);
}

void CandidateAddListScoredFlags(const uint16_t* list, int16_t score, uint16_t flags) {
  for (int i = 1; i <= list[0]; ++i) CandidateAddScoredFlags(list[i] & 0x1ff, score, flags);
}

void CandidatePut(uint16_t entry, uint16_t* list, int limit) { PutEntry(entry, list, limit); }

void CandidatePutCurrent(uint16_t entry) {
  if (S().candCurrent) PutEntry(entry, S().candCurrent, S().candLimit);
}

void CandidateAddClassed(uint16_t entry, uint16_t categories) {
  if (!Offerable(entry) || !CandidateCheck(entry)) return;
  CatAdd(entry, categories);
}

void CandidateClassScoredFlags(uint16_t point, int16_t score, uint16_t flags,
                               uint16_t categories) {
  CandidateAddClassed(Entry(point, score, flags), categories);
}

void CandidateClassScored(uint16_t point, int16_t score, uint16_t categories) {
  CandidateAddClassed(Entry(point, score, 0), categories);
}

void CandidateClassUnchecked(uint16_t point, int16_t score, uint16_t categories) {
  uint16_t e = Entry(point, score, 0);
  if (Offerable(e)) CatAdd(e, categories);
}

void CandidateClassList(const uint16_t* list, uint16_t categories) {
  for (int i = 1; i <= list[0]; ++i) CandidateAddClassed(list[i], categories);
}

void CandidateClassListScored(const uint16_t* list, int16_t score, uint16_t categories) {
  for (int i = 1; i <= list[0]; ++i) CandidateClassScored(list[i] & 0x1ff, score, categories);
}

void CandidateClassListScoredFlags(const uint16_t* list, int16_t score, uint16_t flags,
                                   uint16_t categories) {
  for (int i = 1; i <= list[0]; ++i) {
    CandidateClassScoredFlags(list[i] & 0x1ff, score, flags, categories);
  }
}

void CandidateAddToScoredFlags(uint16_t point, int16_t score, uint16_t flags, uint16_t* list,
                               int limit) {
  CandidateAddTo(Entry(point, score, flags), list, limit);
}

void CandidateAddToScored(uint16_t point, int16_t score, uint16_t* list, int limit) {
  CandidateAddTo(Entry(point, score, 0), list, limit);
}

namespace {
int16_t AbsCaptureValue(uint16_t point) {
  int v = StringCaptureValue(point);
  return Clamp16(v < 0 ? -v : v);
}
}  // namespace

void CandidateStringMove(uint16_t point) {
  // The score is the size of StringCaptureValue, whose sign depends on the side to move; it values
  // the string at point, not the suggested move.
  uint16_t m = TacticalMoveFor(point, S().genColour);
  if (m) CandidateAddScoredFlags(m, AbsCaptureValue(point), 3);
}

void CandidateStringMoveTo(uint16_t point, uint16_t* list, int limit) {
  uint16_t m = TacticalMoveFor(point, S().genColour);
  if (m) CandidateAddToScoredFlags(m, AbsCaptureValue(point), 3, list, limit);
}

void CandidateStringMoveClass(uint16_t point, uint16_t categories) {
  uint16_t m = TacticalMoveFor(point, S().genColour);
  if (m) CandidateClassScoredFlags(m, AbsCaptureValue(point), 3, categories);
}

// ---- Category sets ----

void CatSetSelectA() { S().catSetCurrent = 0; }
void CatSetSelectB() { S().catSetCurrent = 1; }

// A repeat offer merges its categories and may raise the stored priority; a new point is stored
// without its priority bits. A set with 49 points takes nothing further, not even categories for a
// point it holds.
void CatAdd(uint16_t entry, uint16_t categories) {
  uint16_t* set = CatPoints();
  uint16_t* flags = CatFlags();
  if (set[0] + 1 >= kCatLimit) return;
  int i = ListFind(entry, set);
  if (i) {
    flags[i] |= categories;
    if (PrioOf(entry) > PrioOf(set[i])) set[i] = entry;
  } else {
    set[++set[0]] = entry & 0x1ff;
    flags[set[0]] = categories;
  }
  flags[0] |= categories;
}

void CatTakeToCurrent(uint16_t mask) {
  uint16_t* set = CatPoints();
  uint16_t* flags = CatFlags();
  for (int i = 1; i <= set[0]; ++i) {
    if (flags[i] & mask) CandidatePutCurrent(set[i]);
  }
}

// Reads the gathered word instead of scanning. It can name a category with no entry left: removing
// an entry of categories 3 by mask 1 leaves the 2 bit set here, while CatCount scans the entries.
uint16_t CatAny(uint16_t mask) { return CatFlags()[0] & mask; }

int CatCount(uint16_t mask) {
  uint16_t* set = CatPoints();
  uint16_t* flags = CatFlags();
  int n = 0;
  for (int i = 1; i <= set[0]; ++i) {
    if (flags[i] & mask) ++n;
  }
  return n;
}

void CatCollect(uint16_t mask, uint16_t* list, int limit) {
  uint16_t* set = CatPoints();
  uint16_t* flags = CatFlags();
  for (int i = 1; i <= set[0]; ++i) {
    if (flags[i] & mask) ListPushBounded(set[i], list, limit);
  }
}

void CatRemove(uint16_t mask) {
  uint16_t* set = CatPoints();
  uint16_t* flags = CatFlags();
  int i = 1;
  while (i <= set[0]) {
    if (flags[i] & mask) {
      // The last entry fills the gap and i stays, so that the moved entry is tested as well; the
      // order of the set changes.
      set[i] = set[set[0]];
      flags[i] = flags[set[0]];
      --set[0];
    } else {
      ++i;
    }
  }
  flags[0] = static_cast<uint16_t>(flags[0] & ~mask);
}

uint16_t CatBest(uint16_t mask) {
  uint16_t* set = CatPoints();
  uint16_t* flags = CatFlags();
  uint16_t best = 0;
  for (int i = 1; i <= set[0]; ++i) {
    // The priority sits in the top bits, so comparing whole words ranks by priority first, then by
    // flags and point.
    if ((flags[i] & mask) && set[i] > best) best = set[i];
  }
  return best;
}

void CatSetClear() {
  CatPoints()[0] = 0;
  CatFlags()[0] = 0;
}

void CandidatesTakeCategories(uint16_t mask) {
  GoEngineState& s = S();
  for (int i = 1; i <= s.catSetB[0]; ++i) {
    if (s.catFlagsB[i] & mask) CandidateAdd(s.catSetB[i]);
  }
}

uint32_t CandidatesHaveCategory(uint32_t mask) { return S().catFlagsB[0] & mask; }

// ---- Resets ----

void CandListsResetLinks() {
  GoEngineState& s = S();
  s.linkCutFound = 0;
  s.cutCandidates[0] = 0;
  s.linksOwnMarked[0] = 0;
  s.linksNearLast[0] = 0;
  s.linksQuiet[0] = 0;
  s.linksNearLast3[0] = 0;
  s.linksOther[0] = 0;
}

void CandListsReset() {
  GoEngineState& s = S();
  CandListsResetLinks();
  s.defendMoves[0] = 0;
  s.attackMoves[0] = 0;
  s.answerMoves[0] = 0;
  s.groupStrings[0] = 0;
  // Emptying works on the selected set, hence the two selections; set B is the one left selected.
  CatSetSelectA();
  CatSetClear();
  CatSetSelectB();
  CatSetClear();
  s.groupRegionList[0] = 0;
}

// ---- Trial scoring ----

int16_t PositionScoreForSide() {
  GoEngineState& s = S();
  GoAnalysePosition(0);
  // A total of 180 for Black against 170 for White with a balance of 500 gives 10, or -10 when
  // computeSide is White.
  int v = s.totalBlackNow - s.totalWhiteNow + 500 - s.scoreBalance500;
  return Clamp16(s.computeSide == kGoWhite ? -v : v);
}

int16_t TryMoveScore(uint16_t point, uint32_t colour) {
  if (point == 0 || BoardTryMove(point, colour) == kGoNoPoint) return 0;
  int v = PositionScoreForSide();
  BoardUndoMove();
  return NonZero(v);
}

int16_t TryMoveRead(uint16_t point, uint32_t colour) {
  if (point == 0 || BoardTryMove(point, colour) == kGoNoPoint) return 0;
  int v = 0;
  // The opponent passes, so the reading starts with colour to move again. The two undos mirror the
  // two moves.
  if (BoardTryMove(0, SideToMove()) != kGoNoPoint) {
    v = static_cast<int16_t>(GoTacticalRead(1, 0, colour));
    BoardUndoMove();
  }
  BoardUndoMove();
  return NonZero(v);
}

int16_t TryMoveAfterPass(uint16_t point, uint32_t colour) {
  GoEngineState& s = S();
  if (point == 0 || s.boardSize <= 18 || s.activeMode == 3 || s.activeMode == 7) return 0;
  if (BoardTryMove(0, colour ^ kGoOffBoard) == kGoNoPoint) return 0;
  if (BoardTryMove(point, colour) == kGoNoPoint) {
    BoardUndoMove();
    return 0;
  }
  int v = static_cast<int16_t>(GoTacticalRead(1, 0, SideToMove()));
  BoardUndoMove();
  BoardUndoMove();
  return NonZero(v);
}

int16_t StringCaptureValue(uint16_t point) {
  GoEngineState& s = S();
  uint32_t colour = PointColour(point);
  if (point == 0 || colour == 0 || colour == kGoOffBoard) return 0;
  int start = HistoryCount();
  // Taken before the filling starts, since the trial moves may change whose turn it is.
  bool ownSide = colour == SideToMove();
  uint32_t other = colour ^ kGoOffBoard;
  uint16_t libs[17];
  StringLibertyList(point, libs, 16);
  uint16_t first = 0;
  bool stayed = true;
  // Fills the liberties with enemy stones, pass after pass, because a point refused in one pass
  // may become playable once others are filled. It ends at the capture or after a pass in which no
  // stone stayed.
  while (stayed && PointColour(point) == colour) {
    stayed = false;
    for (int i = 1; i <= libs[0] && PointColour(point) == colour; ++i) {
      uint16_t l = libs[i] & 0x1ff;
      if (PointColour(l) != 0 || BoardTryMove(l, other) == kGoNoPoint) continue;
      if (PointColour(l) != other) {
        BoardUndoMove();
        continue;
      }
      stayed = true;
      if (first == 0) first = l;
    }
  }
  int v = 0;
  if (PointColour(point) != colour) {
    s.captureFirstMove = first;
    v = PositionScoreForSide();
  } else {
    s.captureFirstMove = 0;
  }
  UndoToCount(start);
  return Clamp16(ownSide ? -v : v);
}
