/*
 * Keeps per-point summaries in step with the board and rates links between pairs of points. After
 * a move, the changed list drives three refreshes: owner marks and link marks in the point words,
 * and one distance map per colour. LinksAfterMove appends points whose marks changed to that list
 * and DistanceMapsUpdate reads them, so the links must be done first. The map helpers work on
 * whichever colour DistanceMapSelect chose last. The link functions share the ends, midpoints,
 * colour and class that LinkSetup writes, so each new setup replaces the previous link.
 */
#include "boardgame/go/gomaps.h"

#include "boardgame/go/goboard.h"
#include "boardgame/go/golinkeval.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/gotactics.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

constexpr int kChangedLimit = 366;

// Orthogonal neighbours of an on-board point, in the order +19, +1, -19, -1.
inline int NeighboursOf(const GoEngineState& s, uint16_t p, uint16_t out[4]) {
  int n = 0;
  // Rows are 19 numbers apart whatever the board size, so the side edges need column tests while
  // lastPoint bounds the bottom.
  if (p + 19 <= s.lastPoint) out[n++] = static_cast<uint16_t>(p + 19);
  if (s.columnOf[p] != s.boardSize) out[n++] = static_cast<uint16_t>(p + 1);
  if (p >= 20) out[n++] = static_cast<uint16_t>(p - 19);
  if (s.columnOf[p] != 1) out[n++] = static_cast<uint16_t>(p - 1);
  return n;
}

// Point 0 is rejected here, so a cleared link end or a zero from PointStep can be passed in
// without a prior check.
inline bool StoneAt(uint16_t p, uint32_t colour) {
  return p != 0 && (S().points[p] & kPwColour) == colour;
}

int OwnerMarkRefresh(uint32_t point) {
  uint16_t p = static_cast<uint16_t>(point & 0x1ff);
  uint32_t& w = S().points[p];
  w = (w & ~kPwOwnerMarks) | PointOwnerMark(p);
  return 0;
}

// Breadth-first wave over the selected own map from p.
void DistExpand(uint16_t p) {
  // A map entry is the distance times 0x200 plus the nearest stone's number. A stone on 100 stores
  // 0x064, its neighbours get 0x264 and the next ring 0x464. Plain comparison therefore prefers
  // the shorter distance, then the lower stone number.
  GoEngineState& s = S();
  uint16_t* map = s.distOwn;
  uint32_t w = s.points[p];
  uint32_t value;
  if ((w & kPwColour) == s.distColour) {
    map[p] = p;
    value = 0x200u | p;
  } else {
    // Without a stone of the selected colour, the wave can resume only from an empty, unblocked
    // point that already has an entry.
    if ((w & kPwColour) || map[p] >= kGoDistNone || (w & s.distBlockers)) return;
    value = map[p] + 0x200u;
  }
  uint16_t* queue = s.distQueue;
  int head = 0;
  int tail = 0;
  queue[tail++] = p;
  int levelEnd = tail;
  while (head < tail && value < kGoDistNone) {
    uint16_t u = queue[head++];
    // Blockers are tested when a point is taken from the queue, not when it is written. A blocked
    // point thus receives a distance but passes none on.
    if (!(s.points[u] & s.distBlockers)) {
      uint16_t nb[4];
      int count = NeighboursOf(s, u, nb);
      for (int i = 0; i < count; ++i) {
        if (value < map[nb[i]]) {
          map[nb[i]] = static_cast<uint16_t>(value);
          queue[tail++] = nb[i];
        }
      }
    }
    // The queue has reached the end of one ring, so the next ring starts and the distance grows by
    // one.
    if (head == levelEnd) {
      levelEnd = tail;
      value += 0x200;
    }
  }
  s.distValue = static_cast<uint16_t>(value);
}

// Erases the other map's entries that were reached through p, collecting
// the points around them into distBoundary.
void DistShrink(uint16_t p) {
  GoEngineState& s = S();
  uint16_t* map = s.distOther;
  uint16_t entry = map[p];
  if (entry >= kGoDistNone) return;
  uint32_t value = entry + 0x200u;
  uint32_t w = s.points[p];
  // A distance of zero on an empty point means its stone has gone, so the entry itself is erased.
  // Otherwise the point must now block this map's colour, or nothing behind it changes.
  if ((entry >> 9) == 0 && !(w & kPwColour)) {
    map[p] = kGoDistNone;
  } else if (!(w & s.distOwnMask)) {
    return;
  }
  s.points[p] |= kPwVisited;
  uint16_t* queue = s.distQueue;
  int head = 0;
  int tail = 0;
  queue[tail++] = p;
  int levelEnd = tail;
  while (head < tail) {
    uint16_t u = queue[head++];
    uint16_t nb[4];
    int count = NeighboursOf(s, u, nb);
    for (int i = 0; i < count; ++i) {
      uint16_t v = nb[i];
      uint16_t ev = map[v];
      // An exact match means the same source stone, one step further. This may also erase points
      // that had another route; expanding from distBoundary fills those in again.
      if (ev == value) {
        map[v] = kGoDistNone;
        queue[tail++] = v;
      } else if (ev < kGoDistNone && !(s.points[v] & kPwVisited)) {
        s.points[v] |= kPwVisited;
        ListPushBounded(v, s.distBoundary, 362);
      }
    }
    if (head == levelEnd) {
      levelEnd = tail;
      value += 0x200;
    }
  }
  s.points[p] &= ~kPwVisited;
}

// Makes the selected map exact again around points whose blockers changed
// (link marks): what was reached through them is erased and the wave comes
// back in from the untouched points around.
void DistRepair(const uint16_t* pts, int n) {
  GoEngineState& s = S();
  uint16_t* map = s.distOwn;
  s.distBoundary[0] = 0;
  uint16_t* queue = s.distQueue;
  for (int i = 0; i < n; ++i) {
    uint16_t q = pts[i];
    // A point without an entry passed no wave on, so nothing can depend on it.
    if (map[q] >= kGoDistNone) continue;
    if (!(s.points[q] & kPwVisited)) {
      s.points[q] |= kPwVisited;
      ListPushBounded(q, s.distBoundary, 362);
    }
    // The point keeps its own entry, because blockers still receive distances. Only entries from
    // the next ring outwards are erased.
    uint32_t value = map[q] + 0x200u;
    int head = 0;
    int tail = 0;
    queue[tail++] = q;
    int levelEnd = tail;
    while (head < tail) {
      uint16_t u = queue[head++];
      uint16_t nb[4];
      int count = NeighboursOf(s, u, nb);
      for (int k = 0; k < count; ++k) {
        uint16_t v = nb[k];
        if (map[v] == value) {
          map[v] = kGoDistNone;
          queue[tail++] = v;
        } else if (map[v] < kGoDistNone && !(s.points[v] & kPwVisited)) {
          s.points[v] |= kPwVisited;
          ListPushBounded(v, s.distBoundary, 362);
        }
      }
      if (head == levelEnd) {
        levelEnd = tail;
        value += 0x200;
      }
    }
  }
  ListUnmarkAll(s.distBoundary);
  // The expansions reuse the queue; the boundary is copied first.
  uint16_t starts[kGoPointCount];
  int count = s.distBoundary[0];
  for (int i = 0; i < count; ++i) starts[i] = s.distBoundary[i + 1];
  // Expansion skips listed points that a later erasure cleared or that are now blocked, so their
  // surroundings refill from other sides.
  for (int i = 0; i < count; ++i) DistExpand(starts[i]);
}

}  // namespace

// ---- Owner marks ----

void LocalMarksAfterMove() {
  GoEngineState& s = S();
  for (int i = 1; i <= s.changed[0]; ++i) {
    ForEachAroundSelf(s.changed[i] & 0x1ff, OwnerMarkRefresh);
  }
}

// A stone gives its own colour's mark; an empty point goes to the majority of its orthogonal
// neighbours. Ties of 0-0 or 1-1 add the diagonals to the same counts, so 1-1 with two black
// diagonals and one white gives 3-2 and 0x2000. A remaining tie gives 0.
uint32_t PointOwnerMark(uint16_t p) {
  const GoEngineState& s = S();
  uint32_t colour = s.points[p] & kPwColour;
  if (colour) return colour >> 2;
  uint16_t nb[4];
  int count = NeighboursOf(s, p, nb);
  int black = 0;
  int white = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t c = s.points[nb[i]] & kPwColour;
    if (c == kGoBlack) ++black;
    if (c == kGoWhite) ++white;
  }
  if (black == white) {
    // With two stones each, the point above decides and the diagonals are not consulted.
    if (black == 2) {
      uint16_t above = PointAbove(p);
      return above ? (S().points[above] & kPwColour) >> 2 : 0;
    }
    static constexpr uint16_t kDiagonals[4] = {0x0f0f, 0xf00f, 0x0ff0, 0xf0f0};
    for (uint16_t m : kDiagonals) {
      uint16_t d = PointStep(p, m);
      if (d == 0) continue;
      uint32_t c = S().points[d] & kPwColour;
      if (c == kGoBlack) ++black;
      if (c == kGoWhite) ++white;
    }
  }
  if (black > white) return 0x2000;
  if (white > black) return 0x1000;
  return 0;
}

// ---- Distance maps ----

uint32_t ColourOwnMask(uint32_t colour) { return colour | (colour == kGoBlack ? 0xa00 : 0x500); }

// Must precede DistExpand, DistShrink and DistRepair, which take their maps from these fields. The
// blockers combine the opponent's stones with the link marks that stop this colour.
void DistanceMapSelect(uint32_t colour) {
  GoEngineState& s = S();
  s.distColour = colour;
  if (colour == kGoBlack) {
    s.distBlockers = 0x4500;
    s.distOwn = s.distBlack;
    s.distOther = s.distWhite;
  } else {
    s.distBlockers = 0x8a00;
    s.distOwn = s.distWhite;
    s.distOther = s.distBlack;
  }
}

uint16_t DistanceMapNearest(uint16_t p, uint32_t colour) {
  const GoEngineState& s = S();
  return (colour == kGoBlack ? s.distBlack[p] : s.distWhite[p]) & 0x1ff;
}

// Entry 0x464 decodes to distance 2, with stone 100 in the low nine bits that DistanceMapNearest
// returns.
int DistanceMapDistance(uint16_t p, uint32_t colour) {
  const GoEngineState& s = S();
  return ((colour == kGoBlack ? s.distBlack[p] : s.distWhite[p]) >> 9) & 63;
}

// The points must already show the new position. The first entry must carry a colour, since it
// decides which side gained; otherwise both maps are left alone.
void DistanceMapsUpdate() {
  GoEngineState& s = S();
  int n = s.changed[0];
  if (n == 0) return;
  uint16_t first = s.changed[1];
  uint32_t added = first & kPwColour;
  // If the entry's point is now empty, its stone was removed and the other side gained. Taking
  // back a black stone is thus handled as a gain for white.
  if (!(s.points[first & 0x1ff] & kPwColour)) added ^= kGoOffBoard;
  if (added != kGoBlack && added != kGoWhite) return;

  DistanceMapSelect(added);
  // Captured points already hold a distance for the capturing colour, as waves write onto
  // blockers, so expanding from them continues through the opened space.
  for (int i = 1; i <= n; ++i) DistExpand(s.changed[i] & 0x1ff);

  s.distOwnMask = ColourOwnMask(added);
  s.distBoundary[0] = 0;
  for (int i = 1; i <= n; ++i) DistShrink(s.changed[i] & 0x1ff);
  ListUnmarkAll(s.distBoundary);

  // The surviving points around the erased area now refill it with the other colour's distances.
  DistanceMapSelect(added ^ kGoOffBoard);
  for (int i = 1; i <= s.distBoundary[0]; ++i) DistExpand(s.distBoundary[i]);

  // Points whose link marks changed (entries without a colour) block or
  // free the other colour's wave; the steps above follow only stones.
  uint16_t marks[kGoPointCount];
  int m = 0;
  for (int i = 1; i <= n && m < kGoPointCount; ++i) {
    if (!(s.changed[i] & kPwColour)) marks[m++] = s.changed[i] & 0x1ff;
  }
  if (m == 0) return;
  DistanceMapSelect(kGoBlack);
  DistRepair(marks, m);
  DistanceMapSelect(kGoWhite);
  DistRepair(marks, m);
}

// ---- Links ----

uint16_t LinkCode(uint16_t a, uint16_t b) {
  // Stones of one colour on 100 and 120 give 100 | 20 << 10, or 0x5064; bit 0x200 is added when
  // the ends are not stones of one colour. The difference has six bits, so ends more than 63
  // numbers apart cannot be recovered by LinkOther.
  uint16_t lo = a < b ? a : b;
  uint16_t hi = a < b ? b : a;
  uint32_t ca = S().points[a] & kPwColour;
  uint32_t cb = S().points[b] & kPwColour;
  bool oneColour = ca != 0 && ca == cb;
  return static_cast<uint16_t>(lo | (oneColour ? 0 : 0x200) | ((hi - lo) & 63) << 10);
}

uint16_t LinkOther(uint16_t code) { return static_cast<uint16_t>((code & 0x1ff) + (code >> 10)); }

// Differences follow from the 19-wide rows: 1 and 19 are adjacent, 18 and 20 diagonal, 2 and 38
// one-point jumps, and 17, 21, 37 and 39 knight's moves.
int LinkClassOf(uint16_t code) {
  switch (code >> 10) {
    case 1:
    case 19: return 1;
    case 18:
    case 20: return 2;
    case 2:
    case 38: return 3;
    case 17:
    case 21:
    case 37:
    case 39: return 4;
    case 3:
    case 57: return 5;
    case 16:
    case 22:
    case 56:
    case 58: return 6;
    default: return 0;
  }
}

void LinkSetup(uint16_t code) {
  GoEngineState& s = S();
  if (code == 0) {
    s.linkLow = s.linkHigh = s.linkMidA = s.linkMidB = s.linkClass = 0;
    s.linkColour = 0;
    return;
  }
  uint16_t lo = code & 0x1ff;
  uint16_t hi = LinkOther(code);
  if (hi >= kGoPointCount) hi = 0;
  uint32_t colour = s.points[lo] & kPwColour;
  if (colour == 0 || !StoneAt(hi, colour)) {
    if (hi && PointEdgeLine(hi) != 1) colour = s.points[hi] & kPwColour;
    if (colour == 0 || colour == kGoOffBoard) colour = kGoBlack;
    if (!StoneAt(lo, colour)) {
      uint16_t t = lo;
      lo = hi;
      hi = t;
    }
  }
  // After a swap linkLow holds the larger number, so the midpoints are found by direction, not by
  // size.
  s.linkLow = lo;
  s.linkHigh = hi;
  s.linkColour = colour;
  s.linkMidA = static_cast<uint16_t>(lo + StepToward(lo, hi));
  if (s.linkMidA == hi) {
    s.linkMidB = hi;
  } else {
    // The second midpoint mirrors the first from the far end: for 100 and 121 with a first step of
    // 1, they are 101 and 120.
    s.linkMidB = static_cast<uint16_t>(hi - (s.linkMidA - lo));
  }
  s.linkClass = static_cast<uint16_t>(LinkClassOf(code));
}

void LinkOuterPoints(uint16_t code, uint16_t* outA, uint16_t* outB) {
  LinkSetup(code);
  const GoEngineState& s = S();
  int dc = ColumnDiff(s.linkHigh, s.linkLow);
  int dr = RowDiff(s.linkHigh, s.linkLow);
  int sx = dc < 0 ? -1 : 1;
  int sy = dr < 0 ? -19 : 19;
  int adc = dc < 0 ? -dc : dc;
  int adr = dr < 0 ? -dr : dr;
  // The offsets are opposite, giving a point on each side of the link. Two columns and one row
  // forward yield -18 and +18, so ends 100 and 121 lead to 82 and 139.
  int offA = adr < adc ? sx - sy : sy - sx;
  int offB = adr < adc ? sy - sx : sx - sy;
  uint16_t lo = s.linkLow;
  uint16_t hi = s.linkHigh;
  *outA = PointStep(lo, DirMaskFromOffset(offA));
  *outB = PointStep(hi, DirMaskFromOffset(offB));
}

void LinksAfterMove() {
  GoEngineState& s = S();
  // Pattern conditions may try moves, which rewrite the changed list that
  // the distance maps still need.
  PointListOf<365> moved;
  ListCopyLimited(s.changed, moved, kChangedLimit);
  uint16_t collected[364];
  CandListPush(collected, 362);
  int n = moved[0];
  for (int i = 1; i <= n; ++i) {
    uint16_t e = moved[i];
    uint16_t q = e & 0x1ff;
    // A plain append: a point another changed point's match already named
    // must still be matched itself.
    AnchorAdd(q, 0);
    PatternMatchClass(77, e & kPwColour, 0);
    // The changed point is added too, so its own marks are recomputed even if no pattern names it.
    CandListAdd(static_cast<uint16_t>(q | 0x8400));
  }
  for (int i = 1; i <= collected[0]; ++i) {
    uint16_t q = collected[i] & 0x1ff;
    if (!PointOnBoard(q)) continue;
    uint32_t w = s.points[q];
    uint32_t nw = w & ~kPwLinkMarks;
    if (!(nw & kPwColour)) {
      uint16_t results[37];
      uint16_t r = PatternMatchAtPoint(static_cast<uint16_t>(q | 0x2a00), 47, kGoBlack, 0, results,
                                       36);
      // The pattern value moves into the mark bits: 5 becomes 0x500, which lies in black's
      // distBlockers. Stones skip this and simply lose their marks.
      nw |= static_cast<uint32_t>((r >> 10) & 31) << 8;
    }
    if (nw != w) {
      s.points[q] = nw;
      // Appending the point without a colour is how DistanceMapsUpdate tells a mark change from a
      // stone change.
      ListPushBounded(q, moved, kChangedLimit);
    }
  }
  CandListPop();
  ListCopyLimited(moved, s.changed, kChangedLimit);
}

uint16_t LinkMatchPatterns(int cls, uint16_t code, uint32_t colour, uint16_t* list) {
  LinkSetup(code);
  GoEngineState& s = S();
  CandListPush(list, 10);
  if (StoneAt(s.linkLow, s.linkColour)) {
    LinkGapMoves(s.linkMidA, s.linkMidB, code, cls, s.linkLow);
    AnchorAddToward(s.linkLow, s.linkHigh, 0);
  }
  if (StoneAt(s.linkHigh, s.linkColour)) {
    LinkGapMoves(s.linkMidB, s.linkMidA, code, cls, s.linkHigh);
    AnchorAddToward(s.linkHigh, s.linkLow, 0);
  }
  // The base class and link class add up, so class 60 on a knight's move matches pattern class 64.
  PatternMatchClass(cls + s.linkClass, colour ? colour : s.linkColour, 0);
  if (list[0] == 0 && !(code & 0x200) && (cls == 80 || cls == 90)) {
    AnchorAddToward(s.linkLow, s.linkHigh, 0);
    AnchorAddToward(s.linkHigh, s.linkLow, 0);
    uint16_t best = PatternMatchClass(s.linkClass + 70, s.linkColour, 0);
    // For links within one colour, this second match counts only with value 14; otherwise the list
    // is emptied and 0 is returned.
    if (((best >> 10) & 31) != 14) list[0] = 0;
  }
  CandListPop();
  return list[0] ? list[1] : 0;
}

// LinkSetup must have run for this code. The point first lies next to end, and is offered with
// value 5 when end's string has under four liberties, or value 4 when the opponent is nearer to it
// than to second.
void LinkGapMoves(uint16_t first, uint16_t second, uint16_t code, int cls, uint16_t end) {
  GoEngineState& s = S();
  if (cls == 60 || cls == 40 || (code & 0x200) || s.linkClass <= 3) return;
  if ((s.points[first] & kPwColour) || (s.points[second] & kPwColour)) return;
  if (StringLiberties(end) < 4) CandListAdd(static_cast<uint16_t>(first | 0x9400));
  if (LinksActive()) {
    uint32_t other = s.linkColour ^ kGoOffBoard;
    if (DistanceMapDistance(first, other) < DistanceMapDistance(second, other)) {
      CandListAdd(static_cast<uint16_t>(first | 0x9000));
    }
  }
}

namespace {
int CapturableNoEscape(uint16_t p) {
  // Status 1 passes, but status 3 fails because its second bit is set.
  int t = StringTacticalStatus(p);
  return (t & 1) && !(t & 2);
}
}  // namespace

int LinkSafeByCapture(uint16_t code) {
  LinkSetup(code);
  GoEngineState& s = S();
  uint32_t other = s.linkColour ^ kGoOffBoard;
  uint16_t mids[2] = {s.linkMidA, s.linkMidB};
  bool seen = false;
  for (uint16_t m : mids) {
    if (!PointOnBoard(m)) continue;
    uint16_t nb[4];
    int count = NeighboursOf(s, m, nb);
    for (int i = 0; i < count; ++i) {
      if (!StoneAt(nb[i], other)) continue;
      seen = true;
      if (CapturableNoEscape(nb[i])) return 1;
    }
  }
  // Opposing stones directly beside a midpoint settle the answer; diagonal ones are examined when
  // there are none.
  if (seen) return 0;
  static constexpr uint16_t kDiagonals[4] = {0x0f0f, 0xf00f, 0x0ff0, 0xf0f0};
  for (uint16_t m : mids) {
    if (!PointOnBoard(m)) continue;
    for (uint16_t mask : kDiagonals) {
      uint16_t d = PointStep(m, mask);
      if (StoneAt(d, other) && CapturableNoEscape(d)) return 1;
    }
  }
  return 0;
}

int LinkShapeGood(uint16_t code) {
  if (code == 0) return 1;
  uint16_t list[12];
  LinkMatchPatterns(60, code, 0, list);
  int v = list[0] ? (list[1] >> 10) & 31 : 0;
  return v >= 8 && v <= 13 ? 1 : 0;
}

int LinkValue(uint16_t code) {
  // The capture test comes first, so the shape patterns are matched only when it fails.
  if (code & 0x200) return (LinkSafeByCapture(code) || LinkShapeGood(code)) ? 0 : 16;
  return LinkCuttable(code) ? 16 : 2;
}

uint16_t LinkFromPattern(uint16_t p, uint16_t d) {
  GoEngineState& s = S();
  uint16_t list[7];
  int selector = d == 0xc00 ? 1 : 5;
  // The colour comes from linkScanColour, which StringLinkCandidates sets. The match leaves the
  // link's other end in patParamValue, so it must be read before another match runs.
  uint16_t r = PatternMatchAtPoint(static_cast<uint16_t>(p | selector << 9), 100, s.linkScanColour,
                                   0, list, 6);
  uint16_t move = r & 0x1ff;
  if (move == 0 || s.patParamValue == 0 || s.patParamValue >= kGoPointCount) return 0;
  return LinkCode(move, s.patParamValue);
}

void StringLinkCandidates(uint16_t p) {
  GoEngineState& s = S();
  // The scan colour comes from the stone on p and must be stored before the liberties are visited.
  // At most 15 are taken, with libs[0] holding their count.
  s.linkScanColour = s.points[p] & kPwColour;
  s.linkScanFlags = s.linkScanColour == kGoBlack ? 0x30000 : 0xc0000;
  uint16_t libs[16];
  StringLibertyList(p, libs, 15);
  for (int i = 1; i <= libs[0]; ++i) GroupPointLinksCollect(libs[i]);
}
