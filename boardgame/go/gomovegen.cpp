/*
 * Builds one rated list of candidate moves for the side to move and, on request, plays a pick from
 * it. A run prepares the shared engine state, tries the opening, ko and last-move answers, and
 * when these leave the list empty runs the side proposers and then passes of two stages. The steps
 * talk through that state: the suggested list, the category sets, the refused list and the saved
 * group moves, which reach the list only when flushed. Preparing pushes suggested as the current
 * candidate list and the final ranking pops it, so the two must stay paired.
 */
#include "boardgame/go/gomovegen.h"

#include <algorithm>
#include <cstring>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gocommand.h"
#include "boardgame/go/goedges.h"
#include "boardgame/go/gogeometry.h"
#include "boardgame/go/golocal.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
#include "boardgame/go/goselect.h"
#include "boardgame/go/gotactics.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

bool Has(uint32_t mask) { return CandidatesHaveCategory(mask) != 0; }
void Take(uint16_t mask) { CandidatesTakeCategories(mask); }
bool Empty() { return S().suggested[0] == 0; }
// Needs genColour set for this run; the xor gives the opponent as long as kGoOffBoard is the two
// colour codes combined.
uint32_t Other() { return S().genColour ^ kGoOffBoard; }
int Mode() { return S().activeMode; }
// Set for a second pass when the open side's proposers found nothing.
bool gIgnoreOpenSide = false;

// A side gap of more than 3 points between ends of different colour.
bool OpenSide() { return !gIgnoreOpenSide && S().edgeCounts[1] != 0; }
int Moves() { return HistoryCount(); }

// Differences are worked out as int but stored in 16 bits; the clamp keeps a large one from
// wrapping to the other sign, so 40000 is kept as 32767.
int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The side stage: the edge proposers over the side records, best first.
void SideStage() {
  GoEngineState& s = S();
  uint16_t rated[22];
  // The ratings go to a local list made current for the moment, so they do not mix with suggested.
  // It must be popped before the real proposers run.
  CandListPush(rated, 20);
  for (int i = 1; i <= s.sideRecords[0]; ++i) SideRecordRate(s.sideRecords[i]);
  CandListPop();
  ListSortDescending(rated);
  // A rated entry carries its record's number in the low ten bits. Each slot is swapped in place
  // for the record itself, and a number outside 1 to sideRecords[0] becomes 0, which the loops
  // below skip.
  for (int i = 1; i <= rated[0]; ++i) {
    int index = rated[i] & 0x3ff;
    rated[i] = index >= 1 && index <= s.sideRecords[0] ? s.sideRecords[index] : 0;
  }
  s.sideColour = s.genColour;
  s.sideMoveLength = 0;
  for (int i = 1; i <= rated[0]; ++i) {
    if (rated[i]) SideApproach55(rated[i]);
  }
  for (int i = 1; i <= rated[0]; ++i) {
    if (rated[i]) SideExtendRecord(rated[i]);
  }
  CatSetSelectB();
  CatSetClear();
  MoveGenSideRecords();
}

// Stage A: answers near the last moves and the saved group moves. true
// sends the driver to the check.
bool StageA() {
  if (Mode() == 1 && !Has(8)) MoveGenBoundary(S().genColour, 16);
  if (Mode() == 8 && !Has(4)) MoveGenBoundary(Other(), 32);
  MoveGenNearLastMove();
  // Mode 4 is content with what the moves near the last move gave; the other modes go on to attack
  // the last move before the list is checked.
  if (Mode() == 4) {
    GroupMovesFlush();
    if (!Empty()) return true;
  }
  if (!(Mode() == 8 && Has(32)) && S().sideMoveLength < 7) MoveGenAttackLastMove();
  GroupMovesFlush();
  if (!Empty()) return true;
  MoveGenFollowUp();
  GroupMovesFlush();
  if (!Empty()) return true;
  if (Mode() != 7) return false;
  MoveGenOpening(10, 0);
  return !Empty();
}

// Stage B: whole-board group work, then the driver's categories by score.
void StageB() {
  GoEngineState& s = S();
  int m = Moves();
  // Modes 3 and 7 attack first and defend only if that offered nothing. The rest defend first, and
  // mode 4 stops there once it has a move.
  if (!((Mode() == 1 || Mode() == 8) && OpenSide())) {
    if (Mode() == 3 || Mode() == 7) {
      MoveGenAttackAll();
      GroupMovesFlush();
      if (Empty()) {
        MoveGenDefendAll();
        GroupMovesFlush();
      }
    } else {
      MoveGenDefendAll();
      if (Mode() == 4) {
        GroupMovesFlush();
        if (!Empty()) return;
      }
      if (!(Mode() == 1 && Has(16)) && !(Mode() == 8 && Has(32)) && s.sideMoveLength < 7) {
        MoveGenAttackAll();
      }
    }
    // Saved moves are flushed at once when one belongs to an own group, and the store is emptied
    // so that the flush below cannot offer them again. Without an own group the store waits until
    // the list is known to be empty.
    if (GroupMovesHaveOwn()) {
      GroupMovesFlush();
      s.groupMovesCount = 0;
      s.groupAnchors[0] = 0;
    }
    if (!Empty()) return;
    GroupMovesFlush();
  }
  MoveGenOpening(10, 0);
  if (!Has(0x100)) {
    if (!Has(4)) MoveGenBoundary(s.genColour, 32);
    if (!Has(8)) MoveGenBoundary(Other(), 16);
  }
  // Category 16 is copied to a local list first and taken only when its leading entry is worth
  // more than 10.
  if (Has(16)) {
    uint16_t first[12];
    first[0] = 0;
    CatSetSelectB();
    CatCollect(16, first, 11);
    if (first[0] && CandRawValue(first[1]) > 10) Take(16);
  }
  Take(0x100);
  if (s.areaValueWhite < 41 && s.areaValueBlack < 41 && !Has(0x100)) {
    MoveGenEdgeExtensions(Other(), 64);
    MoveGenEdgeExtensions(s.genColour, 128);
  }
  // totals compares score plus area, scores the score alone, both seen from the side to move. They
  // can disagree: 60 against 45 in total and 20 against 25 in score give 15 and -5, which after
  // move 70 leads to the branch that takes category 16.
  int totals = s.ownTotal - s.otherTotal;
  int scores = s.ownScore - s.otherScore;
  if (m > 70 && totals > 10 && scores > 10) {
    if (!Has(0x100)) {
      Take(0x80);
      if (!Has(0x80)) Take(8);
    }
    if (!Empty()) return;
  }
  if (m > 70 && -totals > 10 && -scores > 10) {
    Take(4);
    if (!Empty()) return;
  }
  // Categories 4 and 8 are taken without a check of the list, so moves from later branches can
  // join them.
  if (!Has(0x100)) Take(0x0c);
  if (Mode() == 1) {
    Take(16);
    if (!Empty()) return;
  }
  if (m > 70 && -totals > 10 && scores > 0) {
    Take(0x30);
    if (!Has(0x20)) Take(0x40);
    if (!Empty()) return;
  }
  if (m > 70 && totals > 10 && scores < 0) {
    Take(16);
    if (!Empty()) return;
  }
  if (m > 70 && totals > 10 && scores > 10) {
    Take(0xa0);
    if (!Has(0x80)) Take(16);
    if (!Empty()) return;
  }
  // The fallback takes categories 16, 32, 64 and 128 together. Past the check below, balance and
  // open-area moves are gathered side by side, while weak strings and captures are asked only if
  // the list is still empty.
  Take(0xf0);
  MoveGenCriticalStrings();
  if (!Empty()) return;
  if (s.scoreBalance > 11 || s.scoreBalance < -12) MoveGenBalance(s.scoreBalance);
  MoveGenOpenAreas();
  if (Empty()) MoveGenWeakStrings();
  if (Empty()) MoveGenCaptures();
}

}  // namespace

// Works on suggested in place: fills in missing priorities, sorts, cuts, then lets patterns shift
// the points. The cut stops at the first weak entry, so it relies on the sort before it.
void MoveGenFinalRank(int play) {
  GoEngineState& s = S();
  uint16_t* list = s.suggested;
  for (int i = 1; i <= list[0]; ++i) {
    if ((list[i] >> kCandPrioShift) == 0) {
      uint16_t point = list[i] & 0x1ff;
      list[i] = static_cast<uint16_t>(
          point | CandPriority(TryMoveAfterPass(point, SideToMove())) << kCandPrioShift);
    } else {
      list[i] &= static_cast<uint16_t>(~(kCandFlagA | kCandFlagB));
    }
  }
  ListSortDescending(list);
  CandListPop();
  // An empty list becomes one entry with point 0, so that the threshold and the random pick have
  // something to work on.
  if (list[0] == 0) {
    list[0] = 1;
    list[1] = 0;
  }
  // Keeps what is worth at least about three quarters of the best: a best value of 20 gives 20 - 5
  // = 15. A best of zero or less is used as it is.
  int threshold = CandRawValue(list[1]);
  if (threshold > 0) threshold -= threshold >> 2;
  for (int i = 2; i <= list[0]; ++i) {
    if (CandRawValue(list[i]) < threshold) {
      list[0] = static_cast<uint16_t>(i - 1);
      break;
    }
  }
  s.candForbidden[0] = 0;
  for (int i = 1; i <= list[0]; ++i) {
    uint16_t point = list[i] & 0x1ff;
    if (point == 0) continue;
    uint16_t found[12];
    // A class 20 match may move the candidate to another point. Only the low nine bits change, so
    // the entry keeps the priority earned by the first point.
    uint16_t r = PatternMatchAtPoint(point, 20, s.genColour, 1, found, 11);
    if (r & 0x1ff) list[i] = static_cast<uint16_t>((list[i] & ~0x1ff) | (r & 0x1ff));
  }
  LookaheadResetIfActive();
  s.candDepth = 0;
  if (play) {
    int pick = PickRandomCandidate(list[0]);
    uint16_t point = list[pick] & 0x1ff;
    list[0] = 0;
    GoPostCommand(1u << 27 | static_cast<uint32_t>(GoColourCode(s.genColour)) << 9 | point);
  }
}

namespace {

// The offer of a saved move near a group the opponent's samples touch:
// it must keep a link to one of the anchored groups.
bool KeepsLinkToAnchors(uint16_t move) {
  GoEngineState& s = S();
  uint16_t point = move & 0x1ff;
  if (point == 0 || PointColour(point) != 0) return false;
  uint16_t results[42];
  PatternMatchAtPoint(point, 9, s.genColour, 0, results, 41);
  bool ok = false;
  for (int i = 1; i <= results[0] && !ok; ++i) {
    uint16_t r = results[i] & 0x1ff;
    uint32_t c = PointColour(r);
    if (c != kGoBlack && c != kGoWhite) continue;
    if (!ListFind(GroupPoint(r), s.groupAnchors)) continue;
    // The colour is added just for the link match and must come off again before anything else
    // happens; an exit between the two calls would leave it on the point.
    PointColourAdd(point, s.genColour);
    uint16_t links[12];
    LinkMatchPatterns(60, LinkCode(r, point), Other(), links);
    PointColourRemove(point, s.genColour);
    // The highest value in bits 10 to 14 decides: 1 to 13 passes, while 0 or anything from 14 up
    // does not.
    int best = 0;
    for (int k = 1; k <= links[0]; ++k) best = std::max(best, (links[k] >> 10) & 31);
    ok = best != 0 && best < 14;
  }
  return ok;
}

}  // namespace

void MoveGenPrepare() {
  GoEngineState& s = S();
  int m = Moves();
  s.movesAtCompute = static_cast<uint16_t>(m);
  s.genColour = SideToMove();
  s.groupsDone[0] = 0;
  LookaheadResetIfActive();
  // A negative mode means none is chosen yet. Strategy 0 leaves the choice to chance, and the draw
  // below is repeated whenever the move count is a multiple of 20.
  if (s.activeMode < 0) {
    s.activeMode = s.strategyMode;
    if (s.activeMode == 0) s.activeMode = static_cast<int16_t>(PickRandomCandidate(8));
  }
  if (s.strategyMode == 0 && m % 20 == 0) {
    s.activeMode = static_cast<int16_t>(PickRandomCandidate(8));
  }
  for (uint16_t p = 1; p < kGoPointCount; ++p) s.points[p] &= ~kPwConsidered;
  AnalysisForget();
  GoAnalysePosition(1);
  AnalysisSave();
  bool black = s.genColour == kGoBlack;
  int balance = s.evalBlack - s.evalWhite;
  // Seen from the side to move: with 30 for Black and 50 for White the balance is -20 when Black
  // is to move and 20 when White is.
  s.scoreBalance = Clamp16(black ? balance : -balance);
  int totalBlack = s.scoreBlack + s.areaValueBlack;
  int totalWhite = s.scoreWhite + s.areaValueWhite;
  s.ownTotal = Clamp16(black ? totalBlack : totalWhite);
  s.otherTotal = Clamp16(black ? totalWhite : totalBlack);
  s.ownScore = black ? s.scoreBlack : s.scoreWhite;
  s.otherScore = black ? s.scoreWhite : s.scoreBlack;
  s.candForbidden[0] = 0;
  CandListsReset();
  CandListPush(s.suggested, 50);
  s.prioShift = 0;
  s.prioMax = 0;
  s.prioOffset = 0;
  s.groupMovesCount = 0;
  s.groupAnchors[0] = 0;
  s.candForbiddenMove = 0;
  s.sideMoveLength = 0;
  int handicap = s.board ? std::clamp(s.board->handicap, 0, 9) : 0;
  s.handicapValue = static_cast<int16_t>(black ? handicap : -handicap);
  // After move 140 the balance overrides the mode: 16 or more gives 4, -16 or less gives 3. In
  // between a fixed strategy is restored, while a random one keeps the mode it has.
  if (m > 140) {
    if (s.scoreBalance >= 16) {
      s.activeMode = 4;
    } else if (s.scoreBalance < -15) {
      s.activeMode = 3;
    } else if (s.strategyMode != 0) {
      s.activeMode = s.strategyMode;
    }
  }
}

// Nothing was proposed while the stones stand far apart (an open board the
// opening book does not know): the points off the first two lines that are
// at least three steps from every stone are offered, and the final ranking
// chooses among them.
void MoveGenFarPoints() {
  GoEngineState& s = S();
  const int n = s.boardSize;
  for (uint16_t p = 1; p <= s.lastPoint; ++p) {
    if (!PointOnBoard(p) || PointColour(p) != 0) continue;
    const int c = s.columnOf[p], r = s.rowOf[p];
    if (c < 3 || r < 3 || c > n - 2 || r > n - 2) continue;
    // Bits 9 to 14 of each word hold the distance in steps, and both colours must be at least 3
    // away.
    if ((s.distBlack[p] >> 9 & 63) < 3 || (s.distWhite[p] >> 9 & 63) < 3) continue;
    CandidateAdd(p);
  }
}

void GoGenerateMove(int play) {
  GoEngineState& s = S();
  int noted = 0;
  gIgnoreOpenSide = false;
  s.computeSide = SideToMove();
  MoveGenPrepare();
  MoveGenOpening(12, 1);
  if (Empty()) {
    MoveGenKoAnswer();
    if (Empty() && !KoRecently() && Mode() != 5) MoveGenAnswerLastMove();
    if (Empty()) {
      SideStage();
      // The passes start afresh; the side stage's own offers are kept back
      // for when they find nothing at all.
      PointListOf<49> sideOffers;
      std::memcpy(sideOffers, s.catSetB, sizeof sideOffers);
      for (;;) {
        s.prioShift = 0;
        s.prioMax = 0;
        s.prioOffset = 0;
        s.suggested[0] = 0;
        s.groupMovesCount = 0;
        s.groupAnchors[0] = 0;
        CandListsReset();
        // When stage A is left out, stage B runs alone; when stage A runs and returns true, stage
        // B is skipped for this pass.
        bool skipA = ((Mode() == 1 || Mode() == 8) && OpenSide()) || KoRecently() || Mode() == 5;
        if (skipA || !StageA()) StageB();
        // Another pass only while the refused list grows.
        if (Empty() && s.candForbidden[0] != noted && s.candForbidden[0] < 18) {
          noted = s.candForbidden[0];
          s.candForbiddenMove = static_cast<uint16_t>(Moves());
          continue;
        }
        // The side modes leave the group work to the side proposers, which
        // find nothing while the stones stand far apart on a nearly empty
        // board: the groups are then worked on as in every other mode.
        if (Empty() && !gIgnoreOpenSide && (Mode() == 1 || Mode() == 8) && OpenSide()) {
          // Set at most once per call, so this path adds a single restart and cannot loop.
          gIgnoreOpenSide = true;
          continue;
        }
        break;
      }
      if (Empty())
        for (int i = 1; i <= sideOffers[0]; ++i) CandidateAdd(sideOffers[i]);
      if (Empty()) MoveGenFarPoints();
    }
  }
  MoveGenFinalRank(play);
}

// The anchor count is written first, capped at five slots, because the intersection test and
// KeepsLinkToAnchors both read it. The store is not cleared, so another flush offers the same
// moves again unless the caller resets groupMovesCount.
void GroupMovesFlush() {
  GoEngineState& s = S();
  s.groupAnchors[0] = static_cast<uint16_t>(std::min<int>(s.groupMovesCount, 5));
  for (int i = s.groupAnchors[0]; i >= 1; --i) {
    uint16_t anchor = s.groupAnchors[i];
    const uint16_t* moves = s.groupMoves[i];
    // An own group, or an enemy one whose samples touch no anchored group, offers all its moves;
    // otherwise each move is tested for a link.
    bool all = PointColour(anchor) == SideToMove() || !ListsIntersect(s.groupSamples[i], s.groupAnchors);
    for (int k = 1; k <= moves[0]; ++k) {
      if (all || KeepsLinkToAnchors(moves[k])) CandidateAdd(moves[k]);
    }
  }
}

int GroupMovesHaveOwn() {
  GoEngineState& s = S();
  // Goes by groupMovesCount because groupAnchors[0] is brought up to date only by a flush.
  for (int i = 1; i <= s.groupMovesCount && i <= 5; ++i) {
    if (PointColour(s.groupAnchors[i]) == SideToMove()) return 1;
  }
  return 0;
}

void MoveGenWeakStrings() {
  GoEngineState& s = S();
  s.weakStringFloor = -10;
  uint16_t heads[52];
  heads[0] = 0;
  for (uint16_t p = 1; p < kGoPointCount; ++p) {
    uint32_t c = PointColour(p);
    if (c != kGoBlack && c != kGoWhite) continue;
    uint16_t h = StringHead(p);
    // Only the head stone passes, so each string is considered once.
    if (h == p && StringUrgent(h)) ListAddUnique(h, heads, 50);
  }
  uint32_t side = SideToMove();
  bool koLast = IsKoCapture(HistoryLastWord());
  for (int i = 1; i <= heads[0]; ++i) {
    uint16_t h = heads[i];
    if (PointColour(h) == 0 || GroupStatus(h) < 4) continue;
    uint16_t m = TacticalMoveFor(h, side);
    if (m == 0) continue;
    int16_t v = StringCaptureValue(h);
    if (v < s.weakStringFloor) continue;
    // Right after a ko capture a lone enemy stone is not offered; larger strings and own strings
    // still are.
    if (StringIsMulti(h) || PointColour(h) == side || !koLast) CandidateAddScoredFlags(m, v, 2);
  }
}

int StoneShapeProbe(uint16_t point) {
  uint16_t found[7];
  // A result of 0 gives 1. Otherwise bits 10 to 14 decide: 0x400 holds value 1 and gives 0, 0x800
  // holds value 2 and gives 2.
  uint16_t r = PatternMatchAtPoint(point, 38, PointColour(point), 1, found, 6);
  if ((r & 0x1ff) == 0 && r == 0) return 1;
  return ((r >> 10) & 31) == 1 ? 0 : 2;
}
