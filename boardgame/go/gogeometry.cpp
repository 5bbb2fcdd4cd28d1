/*
 * Works out where a group can run, where the opponent can cut it, where it links up, and which
 * moves in or around a region or string deserve to be offered. GroupEscapeDirection packs a stone
 * and a direction index from bit 9 into one escape code, which EscapeBlocked, GroupCutPoints and
 * EscapeDirectionMoves take apart again. The functions share the engine state: distance maps
 * selected for one colour at a time, and a stack of candidate lists that receives pattern anchors
 * and matches. A pushed list must therefore be popped before returning, and distances read only
 * after the right colour has been selected.
 */
#include "boardgame/go/gogeometry.h"

#include <initializer_list>
#include <vector>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goareas.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/golinkeval.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
#include "boardgame/go/gotactics.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

// Index offsets on a board 19 points wide: 1 is a column step, 19 a row step, and 20 is both at
// once. The position in this table is the direction index stored in an escape code, so the order
// matters.
constexpr int kDirections[8] = {1, 19, -1, -19, 20, 18, -20, -18};
constexpr uint16_t kNeighbourSteps[4] = {0x000f, 0x0f00, 0x00f0, 0xf000};

uint32_t ColourAt(uint16_t p) { return S().points[p] & kPwColour; }
bool IsStone(uint16_t p) {
  uint32_t c = ColourAt(p);
  return c == kGoBlack || c == kGoWhite;
}
bool IsEmpty(uint16_t p) { return PointOnBoard(p) && ColourAt(p) == 0; }
// Flips between black and white. It needs a stone's colour: an empty point's 0 would turn into the
// off-board value.
uint32_t Other(uint32_t c) { return c ^ kGoOffBoard; }
// Valid for the colour last given to DistanceMapSelect. The distance sits in bits 9-14, above the
// nearest stone's number, and 63 means nothing was reached.
int OwnDistance(uint16_t p) { return (S().distOwn[p] >> 9) & 63; }
uint16_t NearestOwnStone(uint16_t p) { return OwnDistance(p) >= 63 ? 0 : S().distOwn[p] & 0x1ff; }
// Unpacks the five-bit pattern value that sits above the point number, the same layout
// GroupCutPoints builds with v << 10 | e.
int Value(uint16_t entry) { return (entry >> 10) & 31; }

// Selects the group of a fill: its index in distValue and its colour's maps.
int SelectGroup(FillList* fill) {
  // The fill must hold at least one stone, since its first cell decides both group and colour;
  // callers test cell[0] first. The selected maps stay in force after the return, and OwnDistance
  // and NearestOwnStone depend on that.
  GoEngineState& s = S();
  uint16_t gp = fill->cell[1];
  int g = GroupIndex(gp);
  s.distValue = static_cast<uint16_t>(g);
  DistanceMapSelect(ColourAt(gp));
  return g;
}

// The zero test covers NearestOwnStone's answer for an unreached point.
bool InGroup(uint16_t stone, int g) { return stone != 0 && GroupIndex(stone) == g; }

// Points carrying `mark` connected to p.
std::vector<uint16_t> MarkedRegion(uint16_t p, uint32_t mark, std::vector<uint16_t>* boundary) {
  // The start point is taken in without checking its mark, so a caller that isn't sure of it must
  // test it. Points without the mark that touch the region, stones included, go to the boundary
  // once each because they are flagged as seen too.
  GoEngineState& s = S();
  std::vector<uint8_t> seen(kGoPointCount, 0);
  std::vector<uint16_t> region{p};
  seen[p] = 1;
  // The region doubles as the work queue and grows during the loop, so it is walked by index; an
  // iterator would be invalidated by push_back.
  for (std::size_t i = 0; i < region.size(); ++i) {
    for (uint16_t m : kNeighbourSteps) {
      uint16_t n = PointStep(region[i], m);
      if (n == 0 || !PointOnBoard(n) || seen[n]) continue;
      seen[n] = 1;
      if (s.points[n] & mark) {
        region.push_back(n);
      } else if (boundary) {
        boundary->push_back(n);
      }
    }
  }
  return region;
}

}  // namespace

// Turns the outline around a group into the group's stones that face it. The stones go to the
// current candidate list, so the caller pushes one beforehand, as GroupEscapeDirection does.
void GroupFrontier(FillList* fill) {
  GoEngineState& s = S();
  if (!fill->cell[0]) return;
  int g = SelectGroup(fill);
  PointListOf<100> outline = {};
  GroupOutline(fill, outline);
  for (int i = 1; i <= outline[0]; ++i) {
    uint16_t q = outline[i];
    if (s.points[q] & (kPwLinkMarks | kPwColour)) continue;
    uint16_t st = NearestOwnStone(q);
    if (!InGroup(st, g)) continue;
    if (OwnDistance(q) < 10 && PointEdgeLine(q) < 3 && PointEdgeLine(q) < PointEdgeLine(st)) continue;
    if (s.candCurrent) ListPushMark(st, s.candCurrent, s.candLimit);
  }
  // The visited marks live on the board points themselves, so they must be cleared before another
  // scan tests them.
  if (s.candCurrent) ListUnmarkAll(s.candCurrent);
}

uint16_t GroupEscapeDirection(FillList* fill) {
  GoEngineState& s = S();
  if (!fill->cell[0]) return 0;
  PointListOf<19> frontier = {};
  CandListPush(frontier, 20);
  GroupFrontier(fill);
  CandListPop();
  uint32_t colour = ColourAt(fill->cell[1]);
  s.distColour = colour;
  s.escapeBest = 0;
  for (int i = 1; i <= frontier[0]; ++i) {
    PointListOf<9> results = {};
    uint16_t r = PatternMatchAtPoint(frontier[i], 1, colour, 1, results, 10);
    // Whole entries are compared. The value lies in the high bits and decides first; the point
    // number merely breaks ties.
    if (r > s.escapeBest) {
      s.escapeBest = r;
      s.escapeBestAt = frontier[i];
    }
  }
  if (s.escapeBest == 0) return 0;
  int delta = (s.escapeBest & 0x1ff) - s.escapeBestAt;
  int d = 0;
  for (int k = 1; k < 8; ++k) {
    if (kDirections[k] == delta) d = k;
  }
  // With the stone at 100 and the best point at 119 the offset is 19, index 1, and the code is 1
  // << 9 | 100 = 612. Zero is kept for "no direction found".
  return static_cast<uint16_t>(d << 9 | s.escapeBestAt);
}

// Gathers opposing stones on one side of the line from p to t. It walks up to three steps forward
// and, from each of these, up to three steps sideways, noting the nearest opposing stone at each
// point passed. The opponent's distance maps are left selected.
void RayCollect(uint16_t p, uint16_t t, uint16_t* out, uint16_t side) {
  GoEngineState& s = S();
  uint32_t o = Other(ColourAt(p));
  DistanceMapSelect(o);
  out[0] = 0;
  int delta = t - p;
  uint16_t f = DirMaskFromOffset(delta);
  uint16_t g = DirMaskFromOffset(DirMaskTurn(delta));
  if (side == 1) g = DirMaskReverse(g);
  uint32_t oMarks = ColourOwnMask(o);
  uint16_t q = p;
  for (int i = 0; i < 3; ++i) {
    q = PointStep(q, f);
    if (q == 0 || !PointOnBoard(q)) break;
    uint16_t r = q;
    for (int j = 0; j < 3; ++j) {
      r = PointStep(r, g);
      if (r == 0 || !PointOnBoard(r)) break;
      // A stone of p's own colour screens off whatever lies behind it on this sideways walk.
      if (IsStone(r) && ColourAt(r) != o) break;
      uint16_t n = NearestOwnStone(r);
      if (n != 0 && !(s.points[n] & kPwVisited)) {
        int cp = CrossProduct(n, p, t);
        // The cross product's sign tells the side of the line, so a stone exactly on it belongs to
        // neither list.
        if ((side == 0 && cp < 0) || (side == 1 && cp > 0)) ListPushMark(n, out, 36);
      }
      // Tested after collecting, so the stone or link that ends the walk has already contributed
      // its nearest stone.
      if (ColourAt(r) == o || (s.points[r] & oMarks & kPwLinkMarks)) break;
    }
  }
  ListUnmarkAll(out);
}

// Pairs opposing stones from the left and right of the escape line. The result is 1 when a close
// enough pair closes in front of the stone by the cross product's sign, 2 when the stone lies
// exactly on such a pair's line at best, and 3 otherwise, including when a side has no stones.
uint16_t EscapeBlocked(uint16_t escape) {
  uint16_t p = escape & kEscapeStone;
  if (p == 0) return 3;
  uint16_t t = static_cast<uint16_t>(p + DirOffsetFromBits(escape));
  PointListOf<35> a = {}, b = {};
  RayCollect(p, t, a, 0);
  if (!a[0]) return 3;
  RayCollect(p, t, b, 1);
  if (!b[0]) return 3;
  bool onLine = false;
  for (int i = 1; i <= a[0]; ++i) {
    for (int j = 1; j <= b[0]; ++j) {
      int dc = ColumnDiff(a[i], b[j]), dr = RowDiff(a[i], b[j]);
      if (dc < 0) dc = -dc;
      if (dr < 0) dr = -dr;
      int dmin = dc < dr ? dc : dr, dmax = dc < dr ? dr : dc;
      // Only pairs near enough to work together count. If the smaller difference is 0 or 1, the
      // larger may be at most 8; otherwise their sum may be at most 10. So (1,8) and (2,8) pass,
      // while (1,9) and (3,8) do not.
      if (!((dmin > 1 || dmax < 9) && (dmin < 2 || dmin + dmax < 11))) continue;
      int cp = CrossProduct(p, a[i], b[j]);
      // A positive product settles the answer at once; a zero is only remembered, because a later
      // pair may still give 1.
      if (cp > 0) return 1;
      if (cp == 0) onLine = true;
    }
  }
  return onLine ? 2 : 3;
}

namespace {

// The blocking value of a string x of cutColour with the trial stone on e.
int CutValue(uint16_t x, uint16_t p, uint16_t t) {
  // Must run while the trial stone is on the board, as the links are measured from it. Results
  // accumulate in cutSides, the best value for one side in the high half and for the other in the
  // low half.
  GoEngineState& s = S();
  uint16_t e = s.cutPoint;
  int cp = CrossProduct(x, p, t);
  int v = 1;
  if (s.cutAll) {
    // The pair is ordered by the side x lies on, so patterns and links see it in the same sense
    // whichever side is examined.
    uint16_t a = cp < 0 ? x : e, b = cp < 0 ? e : x;
    int st = StepToward(a, b);
    uint16_t as = static_cast<uint16_t>(a + st), bs = static_cast<uint16_t>(b - st);
    // The class 5 patterns need an empty point next to each stone, facing the other. Without both,
    // the value stays at 1.
    if (IsEmpty(as) && IsEmpty(bs)) {
      PointListOf<9> results = {};
      CandListPush(results, 10);
      int sel = PatternSelectorFor(a, as, b);
      if (sel != 10000) AnchorAdd(as, sel);
      sel = PatternSelectorFor(b, bs, a);
      if (sel != 10000) AnchorAdd(bs, sel);
      PatternMatchClass(5, ColourAt(p), 1);
      CandListPop();
      v = 0;
      for (int i = 1; i <= results[0]; ++i) {
        if (Value(results[i]) > v) v = Value(results[i]);
      }
      if (cp == 0 && v > 2) v -= 2;
    } else {
      // The quick mode has just two outcomes: 10 for a link class up to 2, nothing above that.
      v = LinkClassOf(LinkCode(a, b)) > 2 ? 0 : 10;
    }
  }
  uint32_t hi = s.cutSides >> 16, lo = s.cutSides & 0xffff;
  // A string exactly on the escape line counts towards the high half.
  if (cp <= 0) {
    if (static_cast<uint32_t>(v) > hi) hi = static_cast<uint32_t>(v);
  } else if (static_cast<uint32_t>(v) > lo) {
    lo = static_cast<uint32_t>(v);
  }
  s.cutSides = hi << 16 | lo;
  return v;
}

}  // namespace

// Lists points where one opposing stone would join up with strings on both sides of the escape
// line. Patterns ahead of the stone propose points, each is played on trial, and the sum of the
// two side values ranks it. With `all` zero the search stops at the first point accepted.
void GroupCutPoints(uint16_t escape, uint16_t* out, uint16_t all) {
  GoEngineState& s = S();
  out[0] = 0;
  uint16_t p = escape & kEscapeStone;
  if (p == 0) return;
  uint16_t t = static_cast<uint16_t>(p + DirOffsetFromBits(escape));
  s.cutColour = Other(ColourAt(p));
  s.cutAll = all;
  PointListOf<19> moves = {};
  CandListPush(moves, 20);
  uint16_t beyond = PointBeyond(t, p);
  if (beyond && PointOnBoard(beyond) && PointOnBoard(t)) {
    AnchorAddToward(t, beyond, 0);
    PatternMatchClass(4, s.cutColour, 1);
  }
  CandListPop();
  for (int i = 1; i <= moves[0]; ++i) moves[i] &= 0x1ff;

  CandListPush(out, 20);
  for (int i = 1; i <= moves[0] && (s.cutAll || out[0] == 0); ++i) {
    uint16_t e = moves[i];
    PointListOf<29> joined = {};
    PatternMatchAtPoint(e, 9, s.cutColour, 0, joined, 30);
    // One partner cannot cover both sides, so at least two are needed.
    if (joined[0] <= 1) continue;
    if (joined[0] > 14) joined[0] = 14;
    s.cutSides = 0;
    s.cutPoint = e;
    LookaheadEnter();
    // An illegal trial leaves cutSides at zero, and the point then fails the test on both sides
    // below.
    if (BoardTryMove(e, s.cutColour) != kGoNoPoint) {
      for (int k = 1; k <= joined[0]; ++k) CutValue(joined[k] & 0x1ff, p, t);
      BoardUndoMove();
    }
    LookaheadLeave();
    uint32_t hi = s.cutSides >> 16, lo = s.cutSides & 0xffff;
    if (hi && lo) {
      uint32_t v = hi + lo;
      // Sums of 12 or more normally pass: 12 becomes 7, while 11 becomes 6 and fails. In quick
      // mode 10 + 10 gives 15. Black with a handicap value above 3 accepts any positive sum. The
      // cap of 31 keeps the value within its five bits.
      if (v > 5) v -= 5;
      if (v > 31) v = 31;
      if (v > 6 || (s.cutColour == kGoBlack && s.handicapValue > 3)) {
        CandListAdd(static_cast<uint16_t>(v << 10 | e));
      }
    }
  }
  CandListPop();
  ListSortDescending(out);
}

// Collects the opponent's links that border a group, from link marks on the fill's boundary. Links
// are compared exactly, so one met at several points is listed once.
void GroupLinkPoints(FillList* fill, uint16_t* out, int limit) {
  GoEngineState& s = S();
  out[0] = 0;
  if (!fill->cell[0]) return;
  int g = SelectGroup(fill);
  uint32_t o = Other(ColourAt(fill->cell[1]));
  s.linkScanColour = o;
  uint32_t first = o == kGoBlack ? 0x200 : 0x100;
  uint32_t second = o == kGoBlack ? 0x800 : 0x400;
  uint16_t* boundary = FillBoundary(fill);
  CandListPush(out, limit);
  for (int i = 1; i <= boundary[0]; ++i) {
    uint16_t b = boundary[i];
    uint32_t w = s.points[b];
    if (!(w & s.distBlockers)) continue;
    uint16_t q = 0;
    // A marked point may be nearest to another group's stone; it still counts if a direct
    // neighbour is nearest to this group.
    if (InGroup(NearestOwnStone(b), g)) {
      q = b;
    } else {
      for (uint16_t m : kNeighbourSteps) {
        uint16_t n = PointStep(b, m);
        if (n && PointOnBoard(n) && InGroup(NearestOwnStone(n), g)) q = n;
      }
    }
    // Links seven or more distance units away from the group are ignored.
    if (q == 0 || OwnDistance(q) >= 7) continue;
    if (w & first) ListAddUniqueExact(LinkFromPattern(b, 0x300), out, limit);
    if (w & second) ListAddUniqueExact(LinkFromPattern(b, 0xc00), out, limit);
  }
  CandListPop();
}

uint16_t StringShapeMatch(uint16_t p) {
  GoEngineState& s = S();
  PointListOf<24> list = {};
  CandListPush(list, 25);
  StringCollect(p);
  const FillList& f = s.scratchFill;
  // scratchFill is shared engine state, so the stones are copied out before any pattern work
  // starts.
  std::vector<uint16_t> stones(f.cell + 1, f.cell + 1 + f.cell[0]);
  for (uint16_t st : stones) AnchorAddAll(st);
  PatternMatchClass(49, ColourAt(p), 0);
  CandListPop();
  return list[0];
}

// Answers 1 only if no test finds a reason to keep the string in consideration. The lookups on
// marks come first, the pattern match and the questions about enemy strings last.
uint16_t StringShapeTest(uint16_t p) {
  GoEngineState& s = S();
  if (!IsStone(p) || StringIsMulti(p)) return 0;
  int g = GroupIndex(p);
  if ((static_cast<uint16_t>(s.groupValue[g & 31]) & 0x1ff) == p) return 0;
  uint32_t colour = ColourAt(p);
  StringCollect(p);
  FillList& f = s.scratchFill;
  uint16_t* libsList = FillBoundary(&f);
  std::vector<uint16_t> libs(libsList + 1, libsList + 1 + libsList[0]);
  // The fill stores a second counted list right behind its stones: the count at this position,
  // then the neighbouring enemy strings, of which at most 15 are used.
  const uint16_t* heads = f.cell + f.cell[0] + 1;
  std::vector<uint16_t> enemies(heads + 1, heads + 1 + (heads[0] > 15 ? 15 : heads[0]));
  uint32_t links = colour == kGoBlack ? 0xa00 : 0x500;
  int marked = 0;
  for (uint16_t l : libs) {
    if (s.points[l] & links) ++marked;
  }
  // One liberty carrying an own link mark is tolerated; two or more end the test.
  if (marked > 1) return 0;
  // Own territory next to a liberty matters only after 100 moves or when the group is unsettled.
  if (s.history[0] > 100 || GroupUnsettled(p)) {
    uint32_t territory = colour << 8;
    for (uint16_t l : libs) {
      for (uint16_t m : kNeighbourSteps) {
        uint16_t n = PointStep(l, m);
        if (n && PointOnBoard(n) && (s.points[n] & territory)) return 0;
      }
    }
  }
  if (StringShapeMatch(p) != 0) return 0;
  for (uint16_t e : enemies) {
    if (StringUrgent(e)) return 0;
  }
  for (uint16_t e : enemies) {
    if (GroupUnsettled(e)) return 0;
  }
  return 1;
}

namespace {

// Looks one step beyond the stone in the escape direction. Class 3 serves the side that owns the
// stone and class 2 its opponent, so the same call finds both running and blocking moves.
uint16_t EscapeMatch(uint16_t s0, int o, uint32_t y, uint16_t* list) {
  CandListPush(list, 10);
  uint16_t a = static_cast<uint16_t>(s0 + o);
  if (PointOnBoard(a)) AnchorAddToward(a, static_cast<uint16_t>(s0 + 2 * o), 0);
  PatternMatchClass(ColourAt(s0) == y ? 3 : 2, y, 1);
  CandListPop();
  return list[0] ? list[1] : 0;
}

}  // namespace

// Scores each move by its gain over the opponent's first blocking move. With a base of 12, a move
// scoring 30 is offered at 18; without an opposing move the base is 0.
void EscapeDirectionMoves(uint16_t escape, uint32_t colour) {
  GoEngineState& s = S();
  uint16_t s0 = escape & kEscapeStone;
  if (s0 == 0) return;
  int o = DirOffsetFromBits(escape);
  PointListOf<9> a = {}, b = {};
  EscapeMatch(s0, o, colour, a);
  s.escapeMoveBase = 0;
  if (a[0]) {
    uint16_t r = EscapeMatch(s0, o, Other(colour), b);
    s.escapeMoveBase = b[0] ? TryMoveScore(r & 0x1ff, Other(colour)) : 0;
  }
  s.escapeMoveColour = colour;
  for (int i = 1; i <= a[0]; ++i) {
    uint16_t m = a[i] & 0x1ff;
    CandidateClassScored(m, static_cast<int16_t>(TryMoveScore(m, colour) - s.escapeMoveBase), 0x20);
  }
}

int ScoreReadOffer(uint32_t entry) {
  uint16_t m = entry & 0x1ff;
  CandidateClassScored(m, TryMoveRead(m, S().genColour), 0x800);
  return 0;
}

// Offers the opponent of a marked territory the single best move against it, matched from anchors
// laid outward from its border. Areas under three points are not worth one.
int RegionReduceMove(uint32_t status) {
  GoEngineState& s = S();
  uint16_t p = status & 0x1ff;
  uint32_t m = s.points[p] & kPwTerritory;
  if (!m) return 0;
  std::vector<uint16_t> boundary;
  std::vector<uint16_t> region = MarkedRegion(p, m, &boundary);
  if (region.size() < 3) return 0;
  uint32_t k = (m & kPwBlackTerritory) ? kGoBlack : kGoWhite;
  PointListOf<30> edge = {};
  for (uint16_t b : boundary) ListAddUnique(b, edge, 31);
  PointListOf<14> list = {};
  CandListPush(list, 15);
  RegionAnchorsOutward(edge, k);
  uint16_t best = PatternMatchClass(35, Other(k), 1);
  CandListPop();
  if (best & 0x1ff) CandidateClassScored(best & 0x1ff, 0, 4);
  return 0;
}

uint16_t RegionInsideMoves(uint16_t p, uint32_t colour, uint32_t categories) {
  std::vector<uint16_t> boundary;
  std::vector<uint16_t> region = MarkedRegion(p, colour << 8, &boundary);
  // The fill accepts its start point unchecked, so a point without this colour's mark is rejected
  // here.
  if (!(S().points[p] & (colour << 8))) return 0;
  int n = 0;
  for (uint16_t b : boundary) n += IsEmpty(b) ? 1 : 0;
  // Small areas count only when closed: five points with an empty border point are refused, five
  // points bordered entirely by stones go on.
  if (region.size() < 6 && n != 0) return 0;
  PointListOf<14> list = {};
  CandListPush(list, 15);
  for (uint16_t q : region) {
    if (IsEmpty(q)) AnchorAddAll(q);
  }
  PatternMatchClass(24, colour, 1);
  CandListPop();
  CandidateClassListScoredFlags(list, 0, 3, categories);
  return list[0];
}

void EyeSpaceList(FillList* fill, uint32_t colourMask, uint16_t* out, int limit) {
  GoEngineState& s = S();
  out[0] = 0;
  if (!fill->cell[0]) return;
  uint32_t k = ColourAt(fill->cell[1]);
  int g = SelectGroup(fill);
  // Copied because the fill's boundary has to be appended, and both parts then go through the same
  // filter.
  std::vector<uint16_t> points(fill->cell + 1, fill->cell + 1 + fill->cell[0]);
  uint16_t* boundary = FillBoundary(fill);
  points.insert(points.end(), boundary + 1, boundary + 1 + boundary[0]);
  CandListPush(out, limit);
  for (uint16_t q : points) {
    if (!IsEmpty(q)) continue;
    int d = OwnDistance(q);
    if (d != 2 && d != 3) continue;
    // Points the other colour cannot reach are not contested and get no anchor.
    if (((s.distOther[q] >> 9) & 63) == 63) continue;
    uint16_t st = NearestOwnStone(q);
    // A nearest string in atari gives no footing for an eye-space move, so it needs at least two
    // liberties.
    if (!InGroup(st, g) || StringLiberties(st) <= 1) continue;
    AnchorAddAll(q);
  }
  PatternMatchClass(98, k, 0);
  ListSortDescending(out);
  // When the group's colour is outside the mask, the owner's results are reduced to plain points
  // and matched again for the opponent. Otherwise just the entries with the top value remain.
  if (!(k & colourMask)) {
    PatternResultsCompact(1, out);
    for (int i = 1; i <= out[0]; ++i) out[i] &= 0x1ff;
    PatternMatchClass(16, Other(k), 1);
    ListSortDescending(out);
  } else if (out[0]) {
    CandListDropBelow(out, Value(ListMax(out)));
  }
  CandListPop();
}

namespace {

// Tactical moves of the capturable strings of the owner's colour that
// border the region, into q.
bool OfferCapturableBorders(const uint16_t* strings, uint16_t* q) {
  bool any = false;
  for (int i = 1; i <= strings[0]; ++i) {
    if (StringCapturable(strings[i])) {
      CandidateStringMoveTo(strings[i], q, 11);
      any = true;
    }
  }
  return any;
}

}  // namespace

// Settles a region's eye count by reading or analysis. Captures of weak bordering strings take
// precedence over the vital move, unless the read set the flag that makes its own move stand.
int RegionReadMoves(uint32_t status) {
  GoEngineState& s = S();
  uint16_t p = status & 0x1ff;
  uint32_t k = s.regionColour;
  int R = 0;
  PointListOf<10> q = {};
  q[0] = 0;
  uint16_t r = 0, st = 0, v = 0;
  PointListOf<29> region = {}, boundary = {}, strings = {};
  bool ownerKeeps = false;
  if (!(status & 0x8000)) {
    r = GoTacticalRead(4, static_cast<uint16_t>(p | (k == kGoBlack ? 0x200 : 0)), k);
    if (s.readFlags & 2) {
      ownerKeeps = true;
    } else {
      v = EmptyRegionAnalyse(p, k, region, strings, boundary, nullptr, nullptr, 0);
      // The two halves of v are compared; if they are equal, moving first changes nothing and no
      // move is offered.
      if ((v >> 4) == (v & 15)) return 0;
      OfferCapturableBorders(strings, q);
      R = 1;
    }
  } else {
    v = EmptyRegionAnalyse(p, k, region, strings, boundary, &r, &st, 0);
    if ((v >> 4) == (v & 15)) return 0;
    OfferCapturableBorders(strings, q);
  }
  if (!ownerKeeps && q[0]) {
    CandidateClassListScored(q, 0, 0x400);
    return 0;
  }
  // Bits above the point number mean r is a link, so its first linking move takes its place.
  if (r & ~0x1ff) {
    PointListOf<10> moves = {};
    LinkMoves(r, moves);
    if (!moves[0]) return 0;
    r = moves[1] & 0x1ff;
  }
  if (st && !(st & 0x6000) && (v & 15) > 1) {
    // Moves from inside the region replace the single point when the patterns find any.
    if (RegionInsideMoves(p, k, 0x400)) r = 0;
  }
  if (r) CandidateClassScored(r, 0, R ? 0x200 : 0x400);
  return 0;
}

int RegionVitalOffer(uint32_t status) {
  GoEngineState& s = S();
  PointListOf<29> region = {}, boundary = {};
  uint16_t vital = 0;
  uint16_t v = EmptyRegionAnalyse(status & 0x1ff, s.regionColour, region, nullptr, boundary, &vital,
                                  nullptr, 0);
  // Offered only when the first move matters and the vital entry is a plain point, not a link.
  if ((v >> 4) != (v & 15) && vital != 0 && !(vital & ~0x1ff)) {
    CandidateClassScoredFlags(vital, 0, 3, 0x400);
  }
  return 0;
}

// Looks for an opposing stone that takes one of a string's last two liberties and also threatens a
// neighbouring string of the same owner. The string must not be capturable already.
int TwoLibertyScan(uint32_t point) {
  GoEngineState& s = S();
  uint16_t p = point & 0x1ff;
  if (!IsStone(p) || StringLiberties(p) != 2 || StringCapturable(p)) return 0;
  PointListOf<19> enemies = {};
  StringEnemyNeighbours(p, enemies, 20);
  for (int i = 1; i <= enemies[0]; ++i) {
    // An adjacent enemy string in atari could be captured for relief, so the threat would not
    // hold.
    if (StringLiberties(enemies[i]) == 1) return 0;
  }
  PointListOf<2> libs = {};
  StringLibertyList(p, libs, 3);
  if (libs[0] != 2) return 0;
  s.twoLibString = p;
  s.twoLibFirst = libs[1];
  s.twoLibSecond = libs[2];
  uint32_t owner = ColourAt(p);
  uint16_t head = StringHead(p);
  for (uint16_t l : {s.twoLibFirst, s.twoLibSecond}) {
    if (s.candCurrent && ListFind(l, s.candCurrent)) continue;
    s.twoLibPoint = l;
    // Own strings beside the liberty, short of liberties but safe now: the
    // opponent's stone there must not be in atari itself, and then one of
    // them must fall.
    std::vector<uint16_t> targets;
    for (uint16_t m : kNeighbourSteps) {
      uint16_t n = PointStep(l, m);
      if (!n || !PointOnBoard(n) || ColourAt(n) != owner) continue;
      uint16_t h = StringHead(n);
      // Only a different string, low on liberties yet not capturable now, makes this a new threat.
      if (h == head || StringLiberties(n) >= s.safeLibs || StringCapturable(n)) continue;
      targets.push_back(h);
    }
    if (targets.empty()) continue;
    LookaheadEnter();
    bool legal = BoardTryMove(l, Other(owner)) != kGoNoPoint;
    // The liberties must be counted before the undo, while the stone is still there; with just one
    // it could be taken at once.
    bool safe = legal && StringLiberties(l) > 1;
    if (legal) BoardUndoMove();
    LookaheadLeave();
    if (!safe) continue;
    for (uint16_t h : targets) {
      // One falling neighbour is enough, so the remaining targets are not read.
      if (TryReadSuccess(l, h, Other(owner))) {
        if (s.candCurrent) CandidateAddToScored(l, 20, s.candCurrent, s.candLimit);
        break;
      }
    }
  }
  return 0;
}
