/*
 * Finds the links between stones of one colour that can be cut, and scores moves that keep or cut
 * them. Collectors put link codes into a candidate list; LinksEvaluateAll sorts these by urgency
 * and evaluates one class after another until something is offered. LinkEvaluate filters a link,
 * gets moves from LinkMoves and offers them with a score. LinkSetup loads a link's ends, middle
 * points, class and colour into shared engine state, and the code calls it again after nested
 * reads before relying on those fields.
 */
#include "boardgame/go/golinkeval.h"

#include <initializer_list>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gogeometry.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gomovegen.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
#include "boardgame/go/gotactics.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

// The range check precedes the lookup, so 0 and indexes past the board simply give false.
bool StoneOf(uint16_t p, uint32_t colour) {
  return p != 0 && p < kGoPointCount && (S().points[p] & kPwColour) == colour;
}
bool EmptyAt(uint16_t p) { return PointOnBoard(p) && (S().points[p] & kPwColour) == 0; }

int BestValue(const uint16_t* list) {
  int best = 0;
  for (int i = 1; i <= list[0]; ++i) {
    int v = (list[i] >> 10) & 31;
    if (v > best) best = v;
  }
  return best;
}

// Counts set bits among bits 8 to 11; 0x500 gives 2.
int PopCount4(uint32_t bits) {
  int n = 0;
  for (uint32_t b = 0x100; b <= 0x800; b <<= 1) n += (bits & b) != 0;
  return n;
}

// The empty point whose occupation cuts the link, or 0.
uint16_t CuttingPoint() {
  GoEngineState& s = S();
  uint16_t k;
  if (s.linkClass == 2 && !EmptyAt(s.linkMidA)) {
    k = s.linkMidB;
  } else if (s.linkMidA < s.linkMidB) {
    k = s.linkMidB;
    // Makes the direction below run from the high stone. This changes the shared link state, which
    // holds until the next LinkSetup.
    s.linkLow = s.linkHigh;
  } else {
    k = s.linkMidA;
  }
  if (!EmptyAt(k)) return 0;
  if (s.linkClass > 4) {
    // One step on from k, going the way from the low stone to k.
    const int dc = s.columnOf[k] - s.columnOf[s.linkLow], dr = s.rowOf[k] - s.rowOf[s.linkLow];
    // The signs reduce the distance to a single step to one of eight neighbours: two columns right
    // and one row down in index gives 1 - 19 = -18.
    const int step = (dc > 0) - (dc < 0) + 19 * ((dr > 0) - (dr < 0));
    if (step == 0 || !EmptyAt(PointStep(k, DirMaskFromOffset(step)))) return 0;
  }
  // Results are cached by point alone, so a point with more than one link mark is refused: one
  // link could otherwise receive another's answer.
  return PopCount4(s.points[k] & kPwLinkMarks) == 1 ? k : 0;
}

bool CapturedForGood(uint16_t p, uint32_t colour) {
  return StoneOf(p, colour) && StringCapturable(p) && !StringEscapes(p);
}

// Reads the link for `side` (after `move`, 0 for none): bit 0 set when cut.
uint16_t ReadLinkAfter(uint16_t link, uint16_t move, uint32_t side) {
  GoEngineState& s = S();
  if (move) {
    // 0xffff says the move could not be played, which callers must test before looking at bit 0.
    // The flags are copied before the move is taken back.
    if (BoardTryMove(move, side) == kGoNoPoint) return 0xffff;
  }
  s.windowMinCol = 0;
  GoTacticalRead(2, link, side);
  uint16_t flags = s.readFlags;
  if (move) BoardUndoMove();
  return flags;
}

// Works out for both colours whether the point's links have value 16 and stores the answer as flag
// bits in the point word. kPwConsidered records that this is done, so GroupPointLinksCollect does
// not repeat it.
void MarkCuttable(uint16_t p) {
  GoEngineState& s = S();
  uint32_t savedColour = s.linkScanColour;
  for (uint32_t colour : {kGoBlack, kGoWhite}) {
    uint32_t marks = ColourOwnMask(colour) & kPwLinkMarks;
    if (!(s.points[p] & marks)) continue;
    s.linkScanColour = colour;
    uint16_t first = LinkFromPattern(p, 0x300);
    uint16_t second = LinkFromPattern(p, 0xc00);
    // Both mark pairs can lead to the same link; the second is then dropped so that one link does
    // not set two flags.
    if (second == first) second = 0;
    uint32_t flagLow = colour == kGoBlack ? 0x10000 : 0x40000;
    if (first && LinkValue(first) == 16) s.points[p] |= flagLow;
    if (second && LinkValue(second) == 16) s.points[p] |= flagLow << 1;
  }
  // GroupPointLinksCollect reads the scan colour right after this call, so the loop's changes must
  // be undone.
  s.linkScanColour = savedColour;
  s.points[p] |= kPwConsidered;
}

}  // namespace

// Patterns decide first: 14 means cuttable unless a stone of the cutting colour is lost, and other
// values from 8 up mean the link holds. Below 8 a cached result or a tactical read decides.
int LinkCuttable(uint16_t link) {
  GoEngineState& s = S();
  uint16_t results[12];
  LinkMatchPatterns(60, link, 0, results);
  int v = BestValue(results);
  uint16_t s1 = 0, s2 = 0;
  LinkOuterPoints(link, &s1, &s2);
  LinkSetup(link);
  uint32_t other = s.linkColour ^ kGoOffBoard;
  if (v == 14) {
    // A cut that depends on a stone that can be captured and cannot escape is no real cut.
    for (uint16_t q : {s.linkMidA, s1, s2}) {
      if (CapturedForGood(q, other)) return 0;
    }
    return 1;
  }
  if (v >= 8) return 0;
  uint16_t k = CuttingPoint();
  // A stored 0x81 answers 1 and 0x80 answers 0; a zero entry means not read yet.
  if (k && s.tactResult[k]) return s.tactResult[k] & 1;
  s.windowMinCol = 0;
  GoTacticalRead(2, link, other);
  uint16_t flags = s.readFlags;
  if (k) {
    WindowWiden();
    // The widened read window is stored beside the result as a region number from bit 3 up.
    int region = WindowRegionFind(s.windowMinCol, s.windowMinRow, s.windowMaxCol, s.windowMaxRow);
    s.tactWindow[k] = static_cast<uint8_t>(region << 3);
    // Bit 7 keeps a cached "holds" apart from an empty entry.
    s.tactResult[k] = static_cast<uint8_t>(flags | 0x80);
  }
  LinkSetup(link);
  return flags & 1;
}

// Lists moves for the side to move, which either keeps its own link or cuts the other's. Pattern
// moves are checked by trial reads, and if none survives the reader is asked for a move of its
// own. Captures of weak strings nearby are added last.
void LinkMoves(uint16_t link, uint16_t* out) {
  GoEngineState& s = S();
  uint32_t side = SideToMove();
  LinkSetup(link);
  uint32_t lc = s.linkColour;
  bool keeper = side == lc;
  LinkMatchPatterns(keeper ? 80 : 90, link, side, out);
  CandListPush(out, 0);
  s.linkCurrent = link;
  // Replaces entry i by its move with the value read for it: 1 when the link is cut, 14 when it
  // holds. An entry without a move lets the reader choose one, and is cleared if the reader does
  // not reach the side's aim.
  auto trial = [&](int i) {
    uint16_t m = out[i] & 0x1ff;
    uint16_t flags;
    if (m) {
      flags = ReadLinkAfter(link, m, side);
      if (flags == 0xffff) {
        out[i] = 0;
        return;
      }
    } else {
      s.windowMinCol = 0;
      uint16_t r = GoTacticalRead(2, link, side);
      flags = s.readFlags;
      LinkSetup(link);
      bool cut = flags & 1;
      if (r == 0 || r >= kGoPointCount || cut == keeper) {
        out[i] = 0;
        return;
      }
      m = r;
    }
    // Point 69 with a holding link becomes 14 << 10 | 69 = 14405.
    out[i] = static_cast<uint16_t>(m | ((flags & 1) ? 1 : 14) << 10);
  };
  // Links with bit 9 set skip the trial reads and keep their pattern values.
  if (!(link & 0x200)) {
    for (int i = 1; i <= out[0]; ++i) trial(i);
  }
  auto compact = [&](auto keep) {
    int n = 0;
    for (int i = 1; i <= out[0]; ++i) {
      if (out[i] && keep(out[i])) out[++n] = out[i];
    }
    out[0] = static_cast<uint16_t>(n);
  };
  auto value = [](uint16_t e) { return (e >> 10) & 31; };
  if (keeper) {
    // Once the first move holds the link, weaker ones are dropped. The order of the remaining
    // moves is unchanged.
    if (out[0] && value(out[1]) == 14) compact([&](uint16_t e) { return value(e) >= 14; });
    compact([](uint16_t) { return true; });
    if (!out[0]) {
      out[0] = 1;
      out[1] = 0;
      trial(1);
      compact([](uint16_t) { return true; });
    }
  } else {
    for (int i = 1; i <= out[0]; ++i) {
      // A move after which the link still holds is useless to the cutter.
      if (value(out[i]) == 14) out[i] = 0;
    }
    compact([&](uint16_t e) { return value(e) >= 1; });
    if (!out[0]) {
      out[0] = 1;
      out[1] = 0;
      trial(1);
      compact([](uint16_t) { return true; });
    }
    if (out[0] && value(out[1]) == 14) out[0] = 0;
  }

  // Rescue: a weak enemy string in the link's way may be captured instead.
  s.linkRescueColour = keeper ? lc ^ kGoOffBoard : lc;
  uint16_t around[2] = {keeper ? s.linkMidA : s.linkLow, keeper ? s.linkMidB : s.linkHigh};
  for (uint16_t c : around) {
    if (!c || c >= kGoPointCount) continue;
    uint16_t pts[5] = {c, PointAbove(c), PointRight(c), PointBelow(c), PointLeft(c)};
    for (uint16_t q : pts) {
      if (!StoneOf(q, s.linkRescueColour)) continue;
      uint16_t head = StringHead(q);
      if ((StringOwnTacticalStatus(head) & 3) != 3) continue;
      uint16_t m = ReadWithSubstitute(head, lc);
      if (!m || m >= kGoPointCount) continue;
      // The capture is added when there is no first move yet, or when reading the string after
      // that move does not set bit 0. Bit 15 marks such an entry.
      if (!out[0] || !(TryReadAfter(out[1] & 0x1ff, head) & 1)) {
        ListPushBounded(static_cast<uint16_t>(m | 0x8000), out, 11);
      }
    }
  }
  CandListPop();
  LinkSetup(link);
}

// Returns 0 if no group met has status 2 or more, else 1 for a single group and 2 for two
// different ones. connGroups keeps the details: first group low, second from bit 16, bit 31 for
// the status. Groups 3 and 5 give 0x80050003.
int ConnectionValue(uint16_t point, uint32_t colour) {
  GoEngineState& s = S();
  s.connGroups = 0;
  if (point == 0) return 0;
  uint16_t results[22];
  PatternMatchAtPoint(point, 9, colour, 0, results, 20);
  int first = 0, second = 0;
  for (int i = 1; i <= results[0]; ++i) {
    uint16_t q = results[i] & 0x1ff;
    if (!q || !(s.points[q] & kPwColour)) continue;
    int g = GroupIndex(q);
    if (GroupStatus(q) >= 2) s.connGroups |= 0x80000000u;
    if (!first) first = g;
    else if (!second && g != first) second = g;
  }
  s.connGroups |= static_cast<uint32_t>(first) | static_cast<uint32_t>(second & 0xfff) << 16;
  if (!(s.connGroups & 0x80000000u)) return 0;
  return second ? 2 : 1;
}

void GroupPointLinksCollect(uint16_t point) {
  GoEngineState& s = S();
  if (!PointOnBoard(point)) return;
  if (!(s.points[point] & kPwConsidered)) MarkCuttable(point);
  // Must be read after MarkCuttable, which may just have set the flags tested below.
  uint32_t w = s.points[point];
  uint32_t marks = ColourOwnMask(s.linkScanColour) & kPwLinkMarks;
  uint32_t flags = w & s.linkScanFlags;
  uint16_t a = 0, b = 0;
  if ((w & marks & 0x300) && (flags & (s.linkScanColour == kGoBlack ? 0x10000 : 0x40000))) {
    a = LinkFromPattern(point, 0x300);
  }
  if ((w & marks & 0xc00) && (flags & (s.linkScanColour == kGoBlack ? 0x20000 : 0x80000))) {
    b = LinkFromPattern(point, 0xc00);
  }
  // One link can be found through both mark pairs; collecting 0 is harmless, as LinkCollectForCut
  // returns at once.
  if (b == a) b = 0;
  LinkCollectForCut(a);
  LinkCollectForCut(b);
}

void LinkCollectForCut(uint16_t link) {
  GoEngineState& s = S();
  // Links with bit 9 set are accepted in scan mode 1 alone, so the mode 0 scan for group moves
  // leaves them out.
  if (link == 0 || ((link & 0x200) && s.linkScanMode != 1)) return;
  LinkSetup(link);
  if (!(s.linkScanMode == 2 && s.linkClass != 2)) {
    if (!(link & 0x200)) {
      // If either end can no longer escape, the link is not worth collecting.
      if (!StringEscapes(s.linkLow) || !StringEscapes(s.linkHigh)) return;
    }
    // A link between two different groups raises a flag that the group move generators read later.
    if (GroupIndex(s.linkLow) != GroupIndex(s.linkHigh)) s.linkCutFound = 1;
  }
  if (s.candCurrent && !ListFindExact(link, s.candCurrent)) {
    ListPushBounded(link, s.candCurrent, s.candLimit);
  }
}

// Looks along rows and columns for two own stones with one enemy stone, or an enemy stone and one
// more point, between them. From 100 with step 1 the enemy is at 101 and the far stone at 102 or
// 103.
void CutPointScan(FillList* fill) {
  GoEngineState& s = S();
  if (!fill->cell[0]) return;
  uint32_t g = s.points[fill->cell[1]] & kPwColour;
  uint32_t o = g ^ kGoOffBoard;
  static constexpr int kSteps[4] = {19, 1, -19, -1};
  for (int i = 1; i <= fill->cell[0]; ++i) {
    uint16_t st = fill->cell[i];
    if (!StoneOf(st, g)) continue;
    for (int d : kSteps) {
      uint16_t n = PointStep(st, DirMaskFromOffset(d));
      if (!StoneOf(n, o) || (s.points[n] & kPwGroupColour)) continue;
      int perp = (d == 19 || d == -19) ? 1 : 19;
      auto side = [&](uint16_t a, int off) {
        return EmptyAt(PointStep(a, DirMaskFromOffset(off)));
      };
      bool open = (side(st, perp) && side(n, perp)) || (side(st, -perp) && side(n, -perp));
      if (!open) continue;
      uint16_t t = PointStep(n, DirMaskFromOffset(d));
      uint16_t mid = n;
      if (!StoneOf(t, g)) {
        mid = t;
        t = t ? PointStep(t, DirMaskFromOffset(d)) : 0;
      }
      if (!StoneOf(t, g)) continue;
      bool clear = false;
      for (int off : {perp, -perp}) {
        // All points of the line need an empty neighbour on the same side; two half-open sides do
        // not add up.
        clear |= side(st, off) && side(t, off) && side(mid, off) && side(n, off);
      }
      if (!clear) continue;
      uint16_t code = LinkCode(t, st);
      if (code && LinkValue(code) == 16) ListAddUniqueExact(code, s.cutCandidates, 31);
    }
  }
}

int16_t LinkCutValue(uint16_t link) {
  GoEngineState& s = S();
  LinkSetup(link);
  uint32_t other = s.linkColour ^ kGoOffBoard;
  if (EmptyAt(s.linkMidA)) return TryMoveScore(s.linkMidA, other);
  LinkSetup(link);
  if (EmptyAt(s.linkMidB)) return TryMoveScore(s.linkMidB, other);
  return 0;
}

// Decides whether a cut inside a single group still matters. Nearby enemy stones and area marks
// can settle it early; otherwise the cutting line is read, played out and the stones' status
// compared. Where the reading leaves no usable line, the answer is 1.
int LinkSameGroupMatters(uint16_t link) {
  GoEngineState& s = S();
  uint16_t side[2];
  LinkOuterPoints(link, &side[0], &side[1]);
  LinkSetup(link);
  uint32_t lc = s.linkColour, other = lc ^ kGoOffBoard;
  // Local copies, because the reads and the analysis below may change the shared link fields.
  uint16_t low = s.linkLow, high = s.linkHigh;
  int cls = s.linkClass;
  // The other colour's nearest stone within distance 2 of a side point.
  auto nearOther = [&](uint16_t p) -> uint16_t {
    if (!PointOnBoard(p) || DistanceMapDistance(p, other) > 2) return 0;
    return DistanceMapNearest(p, other);
  };
  if (cls != 2) {
    for (uint16_t p : side) {
      uint16_t n = nearOther(p);
      if (n && GroupStatus(n) >= 2 && GroupStatus(n) <= 5) return 1;
    }
  }
  bool marks = false;
  uint32_t area = lc << 8;
  for (uint16_t p : side) {
    if (!PointOnBoard(p)) continue;
    for (uint16_t m : {uint16_t{0x000f}, uint16_t{0x0f00}, uint16_t{0x00f0}, uint16_t{0xf000}}) {
      uint16_t q = PointStep(p, m);
      if (q && PointOnBoard(q) && (s.points[q] & area)) marks = true;
    }
  }
  if (marks) {
    for (uint16_t p : side) {
      uint16_t n = nearOther(p);
      if (n && GroupStatus(n) < 2) return 1;
    }
  }
  if (cls == 6) return 1;
  // Read the cut; when it works, play its first move and see whether the
  // link's stones are still sound after it.
  s.windowMinCol = 0;
  GoTacticalRead(2, link, other | 2);
  const uint16_t at = s.savedLineStart;
  // A usable line starts at a cell from 1 to 399 holding the marker 0xfe00.
  if (at == 0 || at >= 400 || s.history[at] != 0xfe00) return 1;
  int start = HistoryCount();
  // The saved line runs from cell 399 down to just above the marker, and the whole of it is
  // replayed. If a move cannot be played, the part already on the board is taken back first.
  for (int i = 399; i > at; --i) {
    const uint16_t word = s.history[i];
    if ((word & 0x1ff) && BoardTryMove(word & 0x1ff, word & kGoOffBoard) == kGoNoPoint) {
      UndoToCount(start);
      return 1;
    }
  }
  // Stays 1 when either end of the link was captured along the line.
  int result = 1;
  if (StoneOf(low, lc) && StoneOf(high, lc)) {
    GoAnalysePosition(0);
    int m = GroupStatus(low) < GroupStatus(high) ? GroupStatus(low) : GroupStatus(high);
    bool apart = GroupIndex(low) != GroupIndex(high);
    // The weaker end counts: below status 6 the cut matters. Above that it matters if the ends are
    // in different groups and area marks were found.
    result = m < 6 || (marks && apart) ? 1 : 0;
  }
  UndoToCount(start);
  return result;
}

// Cheap tests come first, so the costly replay in LinkSameGroupMatters is left for sound stones of
// one group. Two ends of status below 2 are not worth a move.
int LinkWorthEvaluating(uint16_t link) {
  GoEngineState& s = S();
  LinkSetup(link);
  uint16_t low = s.linkLow, high = s.linkHigh;
  if (link & 0x200) return GroupStatus(low) >= 2 ? 1 : 0;
  if (GroupStatus(low) < 2 && GroupStatus(high) < 2) return 0;
  if (StoneShapeProbe(low) == 0 || StoneShapeProbe(high) == 0) return 0;
  if (GroupIndex(low) != GroupIndex(high)) return 1;
  if (StringShapeTest(low) || StringShapeTest(high)) return 0;
  return LinkSameGroupMatters(link);
}

void LinkEvaluate(uint16_t link) {
  GoEngineState& s = S();
  if (!LinkWorthEvaluating(link)) return;
  PointListOf<10> moves = {};
  LinkMoves(link, moves);
  if (!moves[0]) return;
  s.linkCutValue = LinkCutValue(link);
  s.linkEvalCurrent = link;
  LinkSetup(link);
  uint32_t side = SideToMove();
  uint16_t category = side == s.linkColour ? 0x4000 : 0x8000;
  for (int i = 1; i <= moves[0]; ++i) {
    uint16_t m = moves[i] & 0x1ff;
    if (m == 0) continue;
    int v = TryMoveAfterPass(m, side) + s.linkCutValue;
    // A sum of zero is offered as 1, and larger sums are clamped to what the 16-bit score can
    // hold.
    if (v == 0) v = 1;
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    if (v > s.linkBestValue) {
      s.linkBestValue = static_cast<int16_t>(v);
      s.linkBest = link;
    }
    CandidateClassScored(m, static_cast<int16_t>(v), category);
  }
  LinkSetup(link);
}

namespace {

// Signed nearness: the point's column and row exceed the last move's by at
// most d (points far to the left or below pass).
bool NearLast(uint16_t p, uint16_t last, int d) {
  if (!last || !PointOnBoard(p)) return false;
  return ColumnDiff(p, last) <= d && RowDiff(p, last) <= d;
}

// True if the point or one of its eight neighbours holds a stone of the other colour.
bool Crowded(uint16_t p, uint32_t other) {
  if (!PointOnBoard(p)) return false;
  if (StoneOf(p, other)) return true;
  for (uint16_t m : {uint16_t{0x000f}, uint16_t{0x0f00}, uint16_t{0x00f0}, uint16_t{0xf000},
                     uint16_t{0x0f0f}, uint16_t{0xf00f}, uint16_t{0x0ff0}, uint16_t{0xf0f0}}) {
    uint16_t q = PointStep(p, m);
    if (q && StoneOf(q, other)) return true;
  }
  return false;
}

void LinkClassify(uint16_t link) {
  GoEngineState& s = S();
  LinkSetup(link);
  uint32_t other = s.linkColour ^ kGoOffBoard;
  uint16_t a = s.linkMidA, b = s.linkMidB;
  bool crowded = Crowded(a, other) || Crowded(b, other);
  uint16_t last = HistoryLastMove();
  uint16_t* list;
  // The first matching class wins, so a quiet link three points from the last move goes to
  // linksQuiet, not to linksNearLast3.
  if (link & 0x200) {
    list = s.linksOwnMarked;
  } else if (NearLast(a, last, 1) || NearLast(b, last, 1)) {
    list = s.linksNearLast;
  } else if (!crowded) {
    list = s.linksQuiet;
  } else if (NearLast(a, last, 3) || NearLast(b, last, 3)) {
    list = s.linksNearLast3;
  } else {
    list = s.linksOther;
  }
  ListPushBounded(link, list, 10);
}

void EvaluateList(const uint16_t* list) {
  PointListOf<9> copy = {};
  // Evaluation runs on a copy, so changes to the shared list meanwhile cannot disturb the loop.
  ListCopyLimited(list, copy, 10);
  for (int i = 1; i <= copy[0]; ++i) LinkEvaluate(copy[i]);
}

}  // namespace

void LinksEvaluateAll(uint16_t* list) {
  GoEngineState& s = S();
  // Offers made before this call are counted here, so just new ones stop the search. Later classes
  // are evaluated only while the earlier ones have added nothing.
  int c0 = CatCount(0xc000);
  PointListOf<30> links = {};
  ListCopyLimited(list, links, 31);
  for (int i = 1; i <= links[0]; ++i) LinkClassify(links[i]);
  EvaluateList(s.linksNearLast);
  if (CatCount(0xc000) == c0) EvaluateList(s.linksNearLast3);
  for (uint16_t* l : {s.linksOther, s.linksQuiet, s.linksOwnMarked}) {
    if (CatCount(0xc000) != c0) break;
    EvaluateList(l);
  }
}
