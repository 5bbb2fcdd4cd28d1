/*
 * Judges liberty races between touching groups and estimates how many eyes a group's enclosed
 * space can give. The area count puts region marks on the board, and the eye count of a group
 * later walks those marks, judging each region by pattern matches first and by size rules after
 * that. A race gathers the strings of both groups, splits their liberties into shared and unshared
 * ones, and yields bit flags that are either recorded as ordered group pairs or turned into
 * candidate moves. Side results such as race flags and region properties stay in the current
 * engine state, so they have to be read before the next call replaces them. Point lists hold their
 * count in slot 0 and their entries from slot 1.
 */
#include "boardgame/go/goareas.h"

#include <cstddef>
#include <vector>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

// Rows are 19 numbers apart whatever the board size, so the column checks are what stop a step to
// the side from running into the next row. Points start at 1, which is why the step down needs p
// >= 20.
int Neighbours(uint16_t p, uint16_t out[4]) {
  const GoEngineState& s = S();
  int n = 0;
  if (p + 19 <= s.lastPoint) out[n++] = static_cast<uint16_t>(p + 19);
  if (s.columnOf[p] != s.boardSize) out[n++] = static_cast<uint16_t>(p + 1);
  if (p >= 20) out[n++] = static_cast<uint16_t>(p - 19);
  if (s.columnOf[p] != 1) out[n++] = static_cast<uint16_t>(p - 1);
  return n;
}

bool OnBoard(uint16_t p) { return p >= 1 && p <= S().lastPoint && S().points[p] != kGoOffBoard; }
uint32_t ColourAt(uint16_t p) { return S().points[p] & kPwColour; }
uint32_t OtherColour(uint32_t c) { return c ^ kGoOffBoard; }
// Each colour has its own bit, so marking or clearing one colour's region leaves the other
// colour's mark on the same point alone.
uint32_t RegionMarkOf(uint32_t c) { return c == kGoBlack ? 0x40000000u : 0x20000000u; }
uint16_t HeadOf(uint16_t p) { return S().strings[S().points[p] & kPwStringIndex] & 0x1ff; }
// Returns 0 for a distance of 63 or more; as point numbers start at 1, callers can test the result
// as a plain yes or no.
uint16_t NearestOwn(uint16_t p, uint32_t c) {
  return DistanceMapDistance(p, c) >= 63 ? 0 : DistanceMapNearest(p, c);
}

// Region of points reachable from p over points carrying `mark`.
std::vector<uint16_t> MarkedRegion(uint16_t p, uint32_t mark, std::vector<uint8_t>& seen) {
  // The vector is both result and work queue: it grows while the loop walks it, so it must be
  // indexed, not iterated. The start point goes in without a test for the mark. `seen` belongs to
  // the caller, who can pass it on to skip points already placed in a region.
  std::vector<uint16_t> region{p};
  seen[p] = 1;
  for (std::size_t i = 0; i < region.size(); ++i) {
    uint16_t nb[4];
    for (int k = 0, c = Neighbours(region[i], nb); k < c; ++k) {
      uint16_t q = nb[k];
      if (seen[q] || !(S().points[q] & mark)) continue;
      seen[q] = 1;
      region.push_back(q);
    }
  }
  return region;
}

// Leaves one region mark for each group that matters in each connected territory area, so that
// GroupRegions meets an area once per group. Points are credited to the group of the nearest own
// stone; a group with more than 5 points gets a mark, and so does the largest one however small.
// With 7 points for group 3 and 2 for group 5 only group 3 is marked; with 7 and 6 both are.
void AreaCountColour(uint32_t colour) {
  GoEngineState& s = S();
  uint32_t territory = colour << 8;
  uint32_t regionMark = RegionMarkOf(colour);
  DistanceMapSelect(colour);
  std::vector<uint8_t> seen(kGoPointCount, 0);
  for (uint16_t p = 1; p <= s.lastPoint; ++p) {
    if (!OnBoard(p) || seen[p] || !(s.points[p] & territory)) continue;
    std::vector<uint16_t> region = MarkedRegion(p, territory, seen);
    int count[32] = {};
    uint16_t last[32] = {};
    for (uint16_t q : region) {
      s.points[q] &= ~regionMark;
      uint16_t near = NearestOwn(q, colour);
      if (!near) continue;
      int g = GroupIndex(near) & 31;
      ++count[g];
      last[g] = q;
    }
    int best = 0;
    for (int g = 31; g >= 1; --g) {
      if (count[g] > 5) s.points[last[g]] |= regionMark;
      // Counting down with a strict comparison gives a tie to the higher index. Slot 0 is the
      // starting value, so if no other slot beats it, `best` stays 0 and the area gets no extra
      // mark.
      if (count[g] > count[best]) best = g;
    }
    if (best) s.points[last[best]] |= regionMark;
  }
}

// Floods from g over points whose owner marks match its colour exactly. Enemy stones are noted by
// string head but never expanded, so `enemies` holds just the strings that touch the area. Both
// lists stop at 14 heads and drop later ones silently.
void StringsOfArea(uint16_t g, std::vector<uint16_t>& own, std::vector<uint16_t>& enemies) {
  GoEngineState& s = S();
  uint32_t colour = ColourAt(g);
  uint32_t ownerMark = colour >> 2;
  std::vector<uint8_t> seen(kGoPointCount, 0);
  std::vector<uint16_t> area{g};
  seen[g] = 1;
  for (std::size_t i = 0; i < area.size(); ++i) {
    uint16_t q = area[i];
    if (ColourAt(q) == colour) {
      uint16_t h = HeadOf(q);
      bool found = false;
      for (uint16_t x : own) found |= x == h;
      if (!found && own.size() < 14) own.push_back(h);
    }
    uint16_t nb[4];
    for (int k = 0, c = Neighbours(q, nb); k < c; ++k) {
      uint16_t n = nb[k];
      if (seen[n]) continue;
      seen[n] = 1;
      uint32_t w = s.points[n];
      if ((w & kPwColour) == OtherColour(colour)) {
        uint16_t h = HeadOf(n);
        bool found = false;
        for (uint16_t x : enemies) found |= x == h;
        if (!found && enemies.size() < 14) enemies.push_back(h);
      } else if ((w & kPwOwnerMarks) == ownerMark) {
        area.push_back(n);
      }
    }
  }
}

// Copies the stones out because scratchFill is shared and the next StringCollect reuses it;
// callers hold several of these lists at once.
std::vector<uint16_t> StoneList(uint16_t head) {
  StringCollect(head);
  const uint16_t* c = S().scratchFill.cell;
  return std::vector<uint16_t>(c + 1, c + 1 + c[0]);
}

std::vector<uint16_t> LibertyList(uint16_t head) {
  StringCollect(head);
  uint16_t* b = FillBoundary(&S().scratchFill);
  std::vector<uint16_t> out;
  for (int i = 1; i <= b[0]; ++i) out.push_back(b[i]);
  return out;
}

bool InList(uint16_t p, const uint16_t* l) {
  for (int i = 1; i <= l[0]; ++i) {
    if (l[i] == p) return true;
  }
  return false;
}

// A result word holds its value in bits 10 to 14 and its point in bits 0 to 8: 0x3005 is value 12
// at point 5. The first of equal values wins, and if no value is above 0 the point stays 0.
int Best(const uint16_t* results, uint16_t* point) {
  int best = 0;
  *point = 0;
  for (int i = 1; i <= results[0]; ++i) {
    int v = (results[i] >> 10) & 31;
    if (v > best) {
      best = v;
      *point = results[i] & 0x1ff;
    }
  }
  return best;
}

// The seeding callback takes no arguments, so the list reaches it through this pointer.
// MatchAnchors sets it before each match, and the caller's array has to outlive that call.
const uint16_t* g_seedList;  // anchors handed to the matcher

void SeedFromList() {
  for (int i = 1; i <= g_seedList[0]; ++i) CandListAdd(g_seedList[i]);
}

uint16_t MatchAnchors(const uint16_t* anchors, int cls, uint32_t colour, int mode, uint16_t* out,
                      int limit) {
  g_seedList = anchors;
  return PatternMatchWith(cls, colour, mode, out, limit, SeedFromList);
}

}  // namespace

void AreaCountAll() {
  AreaCountColour(kGoBlack);
  AreaCountColour(kGoWhite);
}

// ---- Races ----

int GroupRaceInfo(uint16_t g, uint16_t* libs, uint16_t* stones) {
  // Returns the stone count and fills both lists; the slot just after the last liberty carries the
  // number of own strings beyond the first, which RaceEvaluate uses as a discount. In raceFlags,
  // bit 1 means more than five own strings and 0x80 means the touching enemies belong to more than
  // one group.
  GoEngineState& s = S();
  libs[0] = 0;
  stones[0] = 0;
  s.raceFlags = 0;
  uint32_t colour = ColourAt(g);
  if (colour != kGoBlack && colour != kGoWhite) return 0;
  std::vector<uint16_t> own, enemies;
  StringsOfArea(g, own, enemies);
  if (own.size() > 5) s.raceFlags = 1;
  int firstGroup = -1;
  for (uint16_t e : enemies) {
    int gi = GroupIndex(e);
    if (firstGroup < 0) firstGroup = gi;
    else if (gi != firstGroup) s.raceFlags |= 0x80;
  }
  for (uint16_t h : own) {
    std::vector<uint16_t> st = StoneList(h);
    std::vector<uint16_t> li = LibertyList(h);
    // A string of two or more stones in atari stands for the whole group: just its stones and its
    // single liberty are reported, with no string discount. The scan has to come before the totals
    // below, which would hide the atari among the other liberties.
    if (st.size() > 1 && li.size() == 1) {
      for (uint16_t x : st) ListPushBounded(x, stones, 10);
      ListPushBounded(li[0], libs, 10);
      libs[libs[0] + 1] = 0;
      return static_cast<int>(st.size());
    }
  }
  int total = 0;
  for (uint16_t h : own) {
    std::vector<uint16_t> st = StoneList(h);
    std::vector<uint16_t> li = LibertyList(h);
    total += static_cast<int>(st.size());
    for (uint16_t x : st) ListPushBounded(x, stones, 10);
    for (uint16_t x : li) ListAddUnique(x, libs, 10);
  }
  libs[libs[0] + 1] = static_cast<uint16_t>(own.empty() ? 0 : own.size() - 1);
  return total;
}

// True if `colour` cannot play on any listed liberty and end up with more than one liberty. A
// refused move counts as unsafe, and an empty list gives true. The undo runs only after a move
// that was played, and the lookahead is left before the early return so that enter and leave stay
// paired.
bool NoSafeApproach(const uint16_t* libs, uint32_t colour) {
  for (int i = 1; i <= libs[0]; ++i) {
    LookaheadEnter();
    uint16_t r = BoardTryMove(libs[i], colour);
    bool safe = false;
    if (r != kGoNoPoint) {
      safe = StringLiberties(libs[i]) > 1;
      BoardUndoMove();
    }
    LookaheadLeave();
    if (safe) return false;
  }
  return true;
}

int RaceShapeValue(const uint16_t* stones, int libertyCount) {
  GoEngineState& s = S();
  int n = stones[0];
  s.patParamValue = static_cast<uint16_t>(n);
  // Turns the liberty count into a single bit for the patterns to test: 3 liberties give 0x4, and
  // counts outside 1 to 16 give 0. Only shapes of 3 to 6 stones are then matched; others have
  // value 0.
  s.patParamFlags = static_cast<uint16_t>(libertyCount >= 1 && libertyCount <= 16 ? 1 << (libertyCount - 1) : 0);
  if (n < 3 || n > 6) return 0;
  PointListOf<20> results = {};
  uint16_t r = MatchAnchors(stones, 99, ColourAt(stones[1]), 1, results, 21);
  return (r >> 10) & 31;
}

// Result bits: 0x400 or 0x40 favour a, 0x200 or 0x20 favour b, bits for both sides mean that the
// first to move wins, 1 is a standoff and 0 is no verdict. The smaller bits are used when the
// losing side has fewer than 3 stones. The tests run from the most urgent to the most general, so
// their order decides the outcome.
uint16_t RaceEvaluate(uint16_t a, uint16_t b) {
  GoEngineState& s = S();
  PointListOf<10> LA = {}, LB = {}, XA = {}, XB = {};
  int sA = GroupRaceInfo(a, LA, XA);
  // The flags must be saved here, because the call for b resets raceFlags.
  int fA = s.raceFlags & 1, gA = s.raceFlags & 0x80;
  int sB = GroupRaceInfo(b, LB, XB);
  int fB = s.raceFlags & 1, gB = s.raceFlags & 0x80;
  int nA = LA[0], nB = LB[0];
  int xA = LA[nA + 1], xB = LB[nB + 1];
  uint32_t cA = ColourAt(a), cB = ColourAt(b);
  int statusA = GroupStatus(a), statusB = GroupStatus(b);

  if (nA == 1) xB = 0;
  if (nB == 1) xA = 0;
  if (fA && fB) return 0;
  PointListOf<10> M = {};
  M[0] = 0;
  for (int i = 1; i <= nA; ++i) {
    if (InList(LA[i], LB)) ListPushBounded(LA[i], M, 11);
  }
  int nM = M[0];

  if (nA == 1 && nB == 1) {
    // With both in atari the larger capture decides: 3 stones against 5 gives 0x200. Equal sizes,
    // or both above 6, leave it to whoever moves first.
    if (sA == sB || (sA > 6 && sB > 6)) return 0x600;
    return sA < sB ? 0x200 : 0x400;
  }
  if (nA == 1) return 0x200;
  if (nB == 1) return 0x400;

  auto approachRule = [&]() -> uint16_t {
    bool tA = NoSafeApproach(LA, cB);
    bool tB = NoSafeApproach(LB, cA);
    if (tA && !tB) return 0x400;
    if (tB && !tA) return 0x200;
    return 0;
  };
  if (nA == 2 && nB == 2) {
    // If the opponent has no safe way to fill a side's liberties, that side is ahead. If this
    // holds for both, only two groups of at least 6 stones count as a standoff here; smaller ones
    // go on to the later rules.
    bool tA = NoSafeApproach(LA, cB);
    bool tB = NoSafeApproach(LB, cA);
    if (tA && !tB) return 0x400;
    if (tB && !tA) return 0x200;
    if (tA && tB && sA >= 6 && sB >= 6) return 1;
    // A big group against a small dead one wins whoever moves.
    if (sA > 3 && sB < 3 && statusB == 0) return 0x40;
    if (sB > 3 && sA < 3 && statusA == 0) return 0x20;
  }

  std::vector<uint16_t> ownA, ownB;
  for (int i = 1; i <= nA; ++i) {
    if (!InList(LA[i], M)) ownA.push_back(LA[i]);
  }
  for (int i = 1; i <= nB; ++i) {
    if (!InList(LB[i], M)) ownB.push_back(LB[i]);
  }
  int nA2 = static_cast<int>(ownA.size()), nB2 = static_cast<int>(ownB.size());
  // The discount for extra strings is dropped altogether when it exceeds the side's unshared
  // liberties, which keeps the differences below from going negative.
  if (xA > nA2) xA = 0;
  if (xB > nB2) xB = 0;
  if (nA2 > 5 && nB2 > 5) return 0;

  // Rules 7 and 8: one side has no liberty of its own left.
  auto noOwnLiberty = [&](int sBig, int sSmall, int nBig, int nSmall, const uint16_t* XSmall,
                          const std::vector<uint16_t>& bigOwn, uint16_t win) -> uint16_t {
    // A return of 0 from this helper is not a verdict: the caller carries on with the rules below
    // it. A small side of at most 2 listed stones loses at once, as does one facing an opponent
    // with a liberty in marked territory.
    if (XSmall[0] <= 2) return win;
    for (uint16_t q : bigOwn) {
      if (s.points[q] & kPwTerritory) return win;
    }
    if (sSmall > 6) return 0;
    if (nSmall == 2 || (nSmall == 3 && XSmall[0] == 3)) {
      // The shape value of the smaller group settles close cases: 12 is a standoff, 13 or more a
      // win for the larger group, and 1 to 11 leave it undecided. Only a value of 0, no match,
      // goes on to the plain liberty comparison.
      int v = RaceShapeValue(XSmall, nSmall);
      if (v == 12) return 1;
      if (v >= 13) return win;
      if (v >= 1) return 0;
    }
    if (nBig > nSmall) return win;
    (void)sBig;
    return 0;
  };
  if (sA > sB && nB2 == 0) {
    uint16_t r = noOwnLiberty(sA, sB, nA, nB, XB, ownA, 0x400);
    if (r) return r;
  }
  if (sB > sA && nA2 == 0) {
    uint16_t r = noOwnLiberty(sB, sA, nB, nA, XA, ownB, 0x200);
    if (r) return r;
  }
  if (nA2 > 0 && sA > 3 && sB < 3 && nB2 <= 1 && statusB == 0) return 0x40;
  if (nB2 > 0 && sB > 3 && sA < 3 && nA2 <= 1 && statusA == 0) return 0x20;
  // Neither side can profit from filling when the shared liberties are at least as many as the
  // unshared ones on each side: 3 shared with 1 and 2 unshared gives 1.
  if (nM >= 2 && sA > 2 && sB > 2 && nA2 <= nM && nB2 <= nM) return 1;

  bool open = nA2 == 0 && nB2 == 0;
  if (!open && s.history[0] > 100) {
    // Once history[0] passes 100, a narrow lead of computeSide is treated as open: 6 unshared
    // liberties against 4 is a lead of 2 with more than 3 on the other side, so the liberty
    // comparison below is skipped.
    if (nA2 > nB2 && cA == s.computeSide && nB2 > 3 && nA2 - nB2 < 4) open = true;
    if (nB2 > nA2 && cB == s.computeSide && nA2 > 3 && nB2 - nA2 < 4) open = true;
  }
  if (!open) {
    // A wins only if its lead survives its own discount: 5 unshared liberties less 2 for extra
    // strings beat 2, but not 3, in which case the fall-through reports that either side may win.
    // The lesser bit also needs b to touch enemies of one group only.
    if (nA2 - xA > nB2) return (!gB && sB < 3) ? 0x40 : 0x400;
    if (nB2 - xB > nA2) return (!gA && sA < 3) ? 0x20 : 0x200;
  }
  if (nA == 2 && nB == 2) {
    uint16_t r = approachRule();
    if (r) return r;
  }
  return static_cast<uint16_t>(((!gB && sB < 3) ? 0x40 : 0x400) | ((!gA && sA < 3) ? 0x20 : 0x200));
}

namespace {

// The first code stored for a pair stands, as repeats are ignored. The table takes at most 19
// pairs and drops the rest. The bytes are ordered, so (g, q) and (q, g) are separate entries.
void PairAdd(uint16_t pair, uint8_t code) {
  GoEngineState& s = S();
  for (int i = 1; i <= s.racePairs[0]; ++i) {
    if (s.racePairs[i] == pair) return;
  }
  if (s.racePairs[0] >= 19) return;
  s.racePairs[++s.racePairs[0]] = pair;
  s.racePairCode[s.racePairs[0]] = code;
}

bool PairPresent(uint16_t pair) {
  GoEngineState& s = S();
  for (int i = 1; i <= s.racePairs[0]; ++i) {
    if (s.racePairs[i] == pair) return true;
  }
  return false;
}

}  // namespace

// Records a pair with the winner's index in the high byte and the loser's in the low byte, under
// code 2; a standoff goes in both ways round under code 1. If group 3 beats group 5 the pair is
// 0x0305.
void RaceScanGroup(uint16_t entry) {
  GoEngineState& s = S();
  uint16_t p = entry & 0x1ff;
  uint32_t k = ColourAt(p);
  if (GroupStatus(p) >= 2 || (s.points[p] & kPwTerritory)) return;
  int g = GroupIndex(p);
  std::vector<uint16_t> own, enemies;
  StringsOfArea(p, own, enemies);
  for (std::size_t i = enemies.size(); i-- > 0;) {
    uint16_t n = enemies[i];
    if (ColourAt(n) == k || (s.points[n] & kPwTerritory) || GroupStatus(n) >= 2) continue;
    int q = GroupIndex(n);
    uint16_t gq = static_cast<uint16_t>(q << 8 | g), qg = static_cast<uint16_t>(g << 8 | q);
    if (s.deadMarksDone && s.deadToggled[p]) {
      PairAdd(static_cast<uint16_t>(q << 8 | g), 2);
      continue;
    }
    bool qNoEscape = s.groupValue[q] & kGroupNoEscape;
    bool gNoEscape = s.groupValue[g] & kGroupNoEscape;
    // Only enemies flagged as having no escape are raced, and a pair stored in either order is not
    // evaluated again.
    if (!qNoEscape || PairPresent(gq) || PairPresent(qg)) continue;
    uint16_t r = RaceEvaluate(p, n);
    int before = s.racePairs[0];
    if ((r & 0x400) && qNoEscape) PairAdd(static_cast<uint16_t>(g << 8 | q), 2);
    if ((r & 0x40) && qNoEscape) PairAdd(static_cast<uint16_t>(g << 8 | q), 2);
    if ((r & 0x200) && gNoEscape) PairAdd(static_cast<uint16_t>(q << 8 | g), 2);
    if ((r & 0x20) && gNoEscape) PairAdd(static_cast<uint16_t>(q << 8 | g), 2);
    if (r & 1) {
      PairAdd(static_cast<uint16_t>(q << 8 | g), 1);
      PairAdd(static_cast<uint16_t>(g << 8 | q), 1);
    }
    // Code 0 records that the race was evaluated without a usable verdict, so that the PairPresent
    // test stops it from being run again from the other group.
    if (s.racePairs[0] == before) PairAdd(static_cast<uint16_t>(q << 8 | g), 0);
  }
}

// ---- Eye space ----

int RegionCollect(uint16_t p, uint16_t* region, uint16_t* boundary, uint16_t* emptyEnds,
                  uint16_t* stoneEnds, uint16_t* strings) {
  // Returns the true size of the region even when the output list was cut short, as all the
  // counting runs on the full vector. `boundary` receives the adjacent empty points outside the
  // region; `strings` may be null.
  GoEngineState& s = S();
  std::vector<uint8_t> seen(kGoPointCount, 0);
  std::vector<uint16_t> pts = MarkedRegion(p, s.regionMask, seen);
  region[0] = 0;
  boundary[0] = 0;
  if (strings) strings[0] = 0;
  for (uint16_t q : pts) ListPushBounded(q, region, 30);
  std::vector<uint8_t> inside(kGoPointCount, 0);
  for (uint16_t q : pts) inside[q] = 1;
  for (uint16_t q : pts) {
    uint16_t nb[4];
    for (int k = 0, c = Neighbours(q, nb); k < c; ++k) {
      uint16_t n = nb[k];
      if (inside[n]) continue;
      uint32_t col = ColourAt(n);
      if (!col) ListAddUnique(n, boundary, 30);
      else if (strings && col == s.regionColour) ListAddUnique(HeadOf(n), strings, 30);
    }
  }
  int size = static_cast<int>(pts.size());
  for (uint8_t& prop : s.regionProps) prop = 0;
  // The limit keeps the region within the 32-entry anchor array; larger regions keep all four
  // properties at 0. Match values are bit sets: 13 on an empty point sets properties 0, 2 and 3,
  // while on a stone it sets just 0 and 2.
  if (size < 30) {
    PointListOf<40> results = {};
    uint16_t anchors[32];
    anchors[0] = 0;
    for (uint16_t q : pts) anchors[++anchors[0]] = q;
    MatchAnchors(anchors, 90, s.regionColour, 0, results, 41);
    for (int i = 1; i <= results[0]; ++i) {
      int v = (results[i] >> 10) & 31;
      for (int b = 0; b < 3; ++b) {
        if (v & (1 << b)) s.regionProps[b] = 1;
      }
      if ((v & 8) && !ColourAt(results[i] & 0x1ff)) s.regionProps[3] = 1;
    }
  }
  // The ends of the region: its points with the fewest inside neighbours.
  int best = 0;
  std::vector<int> value(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) {
    uint16_t nb[4];
    int in = 0;
    for (int k = 0, c = Neighbours(pts[i], nb); k < c; ++k) in += inside[nb[k]];
    value[i] = 5 - in;
    if (value[i] > best) best = value[i];
  }
  emptyEnds[0] = 0;
  stoneEnds[0] = 0;
  int ends = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (value[i] != best) continue;
    ++ends;
    uint16_t e = pts[i];
    uint16_t nb[4];
    int c = Neighbours(e, nb);
    // A value of 5 means no neighbour inside, which in a connected region can only be a region of
    // one point. It is anchored towards its empty neighbours, or in all directions if it has none.
    // In larger regions the anchor is the inside neighbour, directed at the end point.
    if (best == 5) {
      uint16_t* list = ColourAt(e) ? stoneEnds : emptyEnds;
      CandListPush(list, 15);
      int before = list[0];
      for (int k = 0; k < c; ++k) {
        if (!ColourAt(nb[k])) AnchorAddToward(e, nb[k], 0);
      }
      if (list[0] == before) AnchorAddAll(e);
      CandListPop();
    } else {
      for (int k = 0; k < c; ++k) {
        if (!inside[nb[k]]) continue;
        uint16_t* list = ColourAt(nb[k]) ? stoneEnds : emptyEnds;
        CandListPush(list, 15);
        AnchorAddToward(nb[k], e, 0);
        CandListPop();
      }
    }
  }
  s.regionFewEnds = ends <= 2;
  return size;
}

// Adds its anchors to the candidate list currently in force, so the caller has to push one first.
void RegionAnchorsOutward(const uint16_t* boundary, uint32_t colour) {
  GoEngineState& s = S();
  s.regionMask = colour << 8;
  for (int i = 1; i <= boundary[0]; ++i) {
    uint16_t b = boundary[i];
    uint16_t nb[4];
    for (int k = 0, c = Neighbours(b, nb); k < c; ++k) {
      if (!(s.points[nb[k]] & s.regionMask)) continue;
      uint16_t beyond = PointBeyond(nb[k], b);
      if (beyond && OnBoard(beyond)) AnchorAddToward(b, beyond, 0);
    }
  }
}

uint16_t EmptyRegionAnalyse(uint16_t p, uint32_t colour, uint16_t* region, uint16_t* strings,
                            uint16_t* boundary, uint16_t* vital, uint16_t* status, int flag) {
  // Returns eyes << 4 | potential, where eyes are counted as held and potential is what may be
  // reached. `strings`, `vital` and `status` may be null. `status` is written only when potential
  // is not 0, so the caller must preset it.
  GoEngineState& s = S();
  s.regionVital = 0;
  s.regionFewEnds = 0;
  s.regionColour = colour;
  s.regionMask = colour << 8;
  PointListOf<14> emptyEnds = {}, stoneEnds = {};
  int size = RegionCollect(p, region, boundary, emptyEnds, stoneEnds, strings);
  int B = boundary[0];
  int eyes = 0, potential = 0, eyesFloor = 0, potentialFloor = 0;
  uint16_t q1 = 0;
  bool P0 = s.regionProps[0], P1 = s.regionProps[1], P2 = s.regionProps[2], P3 = s.regionProps[3];

  auto finish = [&]() -> uint16_t {
    if (eyes < eyesFloor) eyes = eyesFloor;
    if (potential < potentialFloor) potential = potentialFloor;
    if (potential && status) {
      *status = static_cast<uint16_t>((p & 0x1ff) | eyes << 9 | potential << 11 |
                                      (s.regionVital ? 0x2000 : 0) | (P3 ? 0x4000 : 0) |
                                      (size > 1 ? 0x8000 : 0));
    }
    if (vital) *vital = q1;
    return static_cast<uint16_t>(eyes << 4 | potential);
  };

  if (P3 && B == 0 && size > 4) {
    eyes = potential = 2;
    return finish();
  }
  PointListOf<20> r1 = {};
  r1[0] = 0;
  bool from58 = false;
  s.patParamValue = static_cast<uint16_t>(size);
  // Regions of 1 to 7 points have a pattern class of their own, such as 55 for 5 points. Class 60
  // and then 58 are tried only while nothing has matched.
  if (size < 8 && emptyEnds[0]) MatchAnchors(emptyEnds, 50 + size, colour, 1, r1, 21);
  if (!r1[0] && stoneEnds[0]) MatchAnchors(stoneEnds, 60, colour, 1, r1, 21);
  if (!r1[0] && emptyEnds[0]) {
    MatchAnchors(emptyEnds, 58, colour, 1, r1, 21);
    from58 = r1[0] != 0;
  }
  int w1 = Best(r1, &q1);
  // Value 15 stands for a region worth nothing: both counts are still 0, and the vital point is
  // cleared.
  if (w1 == 15) {
    q1 = 0;
    return finish();
  }
  PointListOf<60> outward = {};
  outward[0] = 0;
  CandListPush(outward, 61);
  RegionAnchorsOutward(boundary, colour);
  CandListPop();
  PointListOf<60> r2 = {};
  r2[0] = 0;
  if (outward[0]) MatchAnchors(outward, 18, colour, 0, r2, 61);
  uint16_t q2 = 0;
  int w2 = Best(r2, &q2);
  if (q1) {
    // The match value packs eyes in its low two bits and potential above them: 9 is 1 eye and
    // potential 2. A potential below the eyes cannot be a real count, so the pair is taken from
    // the engine state instead.
    eyes = w1 & 3;
    potential = w1 >> 2;
    if (potential < eyes) {
      eyes = s.regionStored;
      potential = s.regionSticky;
    }
    eyesFloor = eyes;
    potentialFloor = potential;
    if (size < 5 && s.regionSticky && w2 > 9) eyes = eyesFloor = 0;
    // A match of class 58 is not final: it only sets the floors, and the size rules below may
    // raise the counts above them.
    if (!from58) return finish();
  }
  int extra = size - r2[0];
  if (q2 && (w2 > 9 || !q1)) {
    bool linked = (s.points[q2] & 0x300) || (s.points[q2] & 0xc00);
    if (w2 > 9) {
      s.regionVitalMove = q2;
      q1 = q2;
      if (linked) s.regionVital = 1;
    }
    if (!q1) q1 = q2;
    eyes = 0;
    potential = 1;
    if (!s.regionVital && size > 3) s.regionSticky = 1;
  }
  bool V = s.regionVital;
  // From here size decides, and the first branch that fits wins, so large regions have to be
  // tested before the finer cases.
  if (size >= 15) {
    potential = 2;
    bool one = (V && size <= 19 && !P3 && (P0 || P1 || P2)) || (size <= 19 && !P3 && P0 && (P1 || P2));
    eyes = one ? 1 : 2;
  } else if ((size >= 10 && !V && !P2) || (size >= 7 && !V && P3) ||
             (size >= 7 && !V && !P0 && !P1 && !P2) || (size >= 11 && !V && !P2 && !P0)) {
    eyes = potential = 2;
  } else if (!q1) {
    if (size >= 8 && P3) eyes = potential = 2;
    else if (size - B >= 3) eyes = 1, potential = 2;
    else if (size >= 3 && flag) potential = 2;
    else potential = size >= 3 ? 1 : 0;
  } else if (!V) {
    if (size >= 9) {
      potential = 2;
      eyes = (!P3 && (P0 || P1 || P2)) ? 1 : 2;
    } else if (size >= 5) {
      eyes = 1, potential = 2;
    } else if (size >= 3 && flag) {
      potential = 2;
    } else if (size - B < 3) {
      potential = 1;
    } else if (extra >= 5) {
      potential = 2;
    } else {
      potential = size < 2 ? 0 : 1;
    }
  } else {
    potential = size >= 5 ? 2 : size > 2 ? 1 : 0;
  }
  return finish();
}

// Adds up the regions whose mark lies nearest to this group, and stops early at 2 eyes or a
// potential above 6, so `out` need not list them all. An index out of range gives 0 and an empty
// list.
uint16_t GroupRegions(int index, uint16_t* out) {
  GoEngineState& s = S();
  out[0] = 0;
  s.eyeSum = s.potentialSum = 0;
  if (index < 1 || index > s.groups[0]) return 0;
  uint16_t gp = s.groups[index] & 0x1ff;
  int g = GroupIndex(gp);
  uint32_t colour = ColourAt(gp);
  if (colour != kGoBlack && colour != kGoWhite) return 0;
  uint32_t mark = RegionMarkOf(colour);
  for (uint16_t p = 1; p <= s.lastPoint; ++p) {
    if (!OnBoard(p) || !(s.points[p] & mark)) continue;
    uint16_t near = NearestOwn(p, colour);
    if (!near || GroupIndex(near) != g) continue;
    PointListOf<29> region = {}, boundary = {};
    uint16_t status = static_cast<uint16_t>(p);  // a region without potential: no eye, no chance
    uint16_t r = EmptyRegionAnalyse(p, colour, region, nullptr, boundary, nullptr, &status, 0);
    ListPushBounded(status, out, 10);
    s.eyeSum = static_cast<uint16_t>(s.eyeSum + (r >> 4));
    s.potentialSum = static_cast<uint16_t>(s.potentialSum + (r & 15));
    // Selected again after each analysis, before the next NearestOwn lookup in the loop.
    DistanceMapSelect(colour);
    if (s.eyeSum >= 2 || s.potentialSum > 6) break;
  }
  // Capped to four bits, as a larger sum would spill into the eye count above it.
  int pot = s.potentialSum > 15 ? 15 : s.potentialSum;
  return static_cast<uint16_t>(s.eyeSum << 4 | pot);
}

// Walks the rim of the points nearest to the group and writes them in order, repeating the first
// one after the last to close the loop. The list can reach 99 points plus that extra entry, so
// `out` needs 101 slots. With nothing to trace it is left empty and unclosed.
void GroupOutline(FillList* fill, uint16_t* out) {
  GoEngineState& s = S();
  out[0] = 0;
  if (!fill->cell[0]) return;
  uint16_t gp = fill->cell[1];
  uint32_t colour = ColourAt(gp);
  if (colour != kGoBlack && colour != kGoWhite) return;
  int g = GroupIndex(gp);
  std::vector<uint8_t> marked(kGoPointCount, 0);
  uint16_t start = 0;
  auto consider = [&](uint16_t q) {
    uint16_t near = NearestOwn(q, colour);
    if (near && GroupIndex(near) == g) {
      marked[q] = 1;
      if (q > start) start = q;
    }
  };
  int regionCount = fill->cell[0];
  for (int i = 1; i <= regionCount; ++i) consider(fill->cell[i]);
  uint16_t* heads = fill->cell + regionCount + 1;
  for (int i = 1; i <= heads[0]; ++i) consider(heads[i]);
  uint16_t* boundary = FillBoundary(fill);
  for (int i = 1; i <= boundary[0]; ++i) consider(boundary[i]);
  if (!start) return;
  static constexpr int kDx[8] = {1, 1, 1, 0, -1, -1, -1, 0};
  static constexpr int kDy[8] = {1, 0, -1, -1, -1, 0, 1, 1};
  uint16_t cur = start;
  int dir = 0;
  out[++out[0]] = cur;
  while (out[0] < 99) {
    // The directions are 45 degrees apart, so adding 6 modulo 8 restarts the search a quarter turn
    // back from the last step. That keeps the walk on the rim; starting at `dir` itself could cut
    // across a bulge.
    int tryDir = (dir + 6) % 8;
    uint16_t next = 0;
    int nextDir = 0;
    for (int k = 0; k < 8; ++k) {
      int d = (tryDir + k) % 8;
      int col = s.columnOf[cur] + kDx[d];
      int row = s.rowOf[cur] + kDy[d];
      if (col < 1 || row < 1 || col > s.boardSize || row > s.boardSize) continue;
      uint16_t q = PointFromXY(col, row);
      if (marked[q]) {
        next = q;
        nextDir = d;
        break;
      }
    }
    if (!next || next == start) break;
    out[++out[0]] = next;
    cur = next;
    dir = nextDir;
  }
  out[out[0] + 1] = out[1];
}

// ---- Pattern condition tests ----

bool PointHeldFor(uint16_t x) {
  // An own stone holds the point and an enemy stone does not. For an empty point it depends on
  // what an enemy play there would achieve: near enemy stones, at distance 5 or less, it must be
  // left with fewer than 2 liberties; farther away it must give no atari.
  const GoEngineState& s = *GoCurrentState;
  uint32_t own = s.patColour;
  uint32_t other = own ^ kGoOffBoard;
  uint32_t c = s.points[x] & kPwColour;
  if (c == own) return true;
  if (c != 0) return false;
  if (DistanceMapDistance(x, other) <= 5) return TryMoveLibs(x, other) < 2;
  return AtariCountAfter(x, other) == 0;
}

// In the open at most one diagonal may be enemy, and then the rest must be held; without enemies
// up to two may be unheld. At the edge or corner every diagonal on the board must be held. So 1
// enemy and 3 held passes, while 1 enemy and 1 unheld fails. The three counts are stored even when
// the test fails.
bool DiagonalEyeTest(uint16_t x) {
  static constexpr uint16_t kDiagonals[4] = {0x0f0f, 0xf00f, 0x0ff0, 0xf0f0};
  GoEngineState& s = *GoCurrentState;
  uint32_t other = s.patColour ^ kGoOffBoard;
  int on = 0, enemies = 0, notHeld = 0, held = 0;
  for (uint16_t m : kDiagonals) {
    uint16_t d = PointStep(x, m);
    if (d == 0 || !PointOnBoard(d)) continue;
    ++on;
    uint32_t w = s.points[d];
    // An enemy stone on marked territory is not counted as an enemy, but PointHeldFor still
    // refuses it, so it counts as unheld.
    if ((w & kPwColour) == other && !(w & kPwTerritory)) {
      ++enemies;
    } else if (PointHeldFor(d)) {
      ++held;
    } else {
      ++notHeld;
    }
  }
  s.diagOpponent = static_cast<uint8_t>(enemies);
  s.diagHeld = static_cast<uint8_t>(held);
  s.diagFree = static_cast<uint8_t>(notHeld);
  if (on < 4) return enemies == 0 && notHeld == 0;
  if (enemies > 1 || notHeld >= 3) return false;
  return enemies == 0 || notHeld == 0;
}

void RaceMovesForGroup(uint16_t point) {
  GoEngineState& s = S();
  std::vector<uint16_t> own, enemies;
  StringsOfArea(point, own, enemies);
  uint32_t k = ColourAt(point);
  for (auto it = enemies.rbegin(); it != enemies.rend(); ++it) {
    uint16_t q = *it;
    if (ColourAt(q) != OtherColour(k)) continue;
    int g = GroupIndex(q);
    if (!(static_cast<uint16_t>(s.groupValue[g & 31]) & 0x8000) || GroupStatus(q) >= 4) continue;
    uint16_t r = RaceEvaluate(point, q);
    // Moves are generated only if either side can win, since otherwise moving first does not
    // change the result.
    if ((r & kRaceFirstWins) && (r & kRaceSecondWins)) RaceMoves(point, q);
  }
}

void RaceMoves(uint16_t a, uint16_t b) {
  uint32_t mover = SideToMove();
  // After the swap a is the mover's group and b the one to be captured; everything below relies on
  // that.
  if (ColourAt(b) == mover) {
    uint16_t t = a;
    a = b;
    b = t;
  }
  PointListOf<10> LA = {}, LB = {}, XA = {}, XB = {};
  if (!GroupRaceInfo(a, LA, XA) || !GroupRaceInfo(b, LB, XB)) return;
  PointListOf<10> M = {}, ownA = {}, ownB = {};
  M[0] = ownA[0] = ownB[0] = 0;
  for (int i = 1; i <= LA[0]; ++i) {
    ListPushBounded(LA[i], InList(LA[i], LB) ? M : ownA, 11);
  }
  for (int i = 1; i <= LB[0]; ++i) {
    if (!InList(LB[i], LA)) ListPushBounded(LB[i], ownB, 11);
  }
  // Gives up when the opponent has more unshared liberties and at most one is shared, for example
  // 3 against 2 with 1 shared.
  if (!(M[0] > 1 || ownB[0] <= ownA[0])) return;
  uint32_t ca = ColourAt(a);
  int ga = GroupIndex(a);
  PointListOf<11> list = {};
  CandListPush(list, 12);
  // Liberties of b that lie nearest to another group of the mover are anchored for the patterns,
  // as they can be approached from outside the race.
  for (int i = 1; i <= ownB[0]; ++i) {
    uint16_t near = NearestOwn(ownB[i], ca);
    if (near && GroupIndex(near) != ga) AnchorAddAll(ownB[i]);
  }
  PatternMatchClass(8, mover, 1);
  CandListPop();
  // If the list is still empty, b's unshared liberties are used before the shared ones, since
  // filling a shared liberty also costs the mover one.
  if (!list[0]) ListCopyLimited(ownB, list, 10);
  if (!list[0]) ListCopyLimited(M, list, 10);
  CandidateClassListScored(list, StringCaptureValue(b), 0x40);
}
