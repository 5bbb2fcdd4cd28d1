/*
 * Divides the board's edges into stretches between stones near the border, scores them and
 * proposes moves on them. EdgesAnalyse walks the four edges and packs stretches into 16-bit
 * records in sideRecords, along with length statistics. SideRecordDecode unpacks one record into
 * the shared side fields of the current engine state; helpers read those fields instead of taking
 * arguments, so a decode must come first and the next one overwrites it. The move generators
 * gather anchors in a local list made current by CandListPush, match a pattern class, pop the list
 * and offer the results. MoveGenBoundary and GroupEyeSpaceMoves work from distances instead of
 * records.
 */
#include "boardgame/go/goedges.h"

#include <initializer_list>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goareas.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/gotactics.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

// Point steps for one edge: along runs from its first corner to its second, inward goes one line
// towards the centre. Rows are 19 points apart on smaller boards too, so the steps do not depend
// on the board size.
struct EdgeSteps {
  int along;
  int inward;
};
constexpr EdgeSteps kEdges[4] = {{1, 19}, {19, -1}, {-1, -19}, {-19, 1}};

uint32_t ColourOf(uint32_t word) { return word & kPwColour; }
bool IsStoneWord(uint32_t word) {
  uint32_t c = ColourOf(word);
  return c == kGoBlack || c == kGoWhite;
}
bool IsEmptyPoint(uint16_t p) { return PointOnBoard(p) && ColourOf(S().points[p]) == 0; }
// Turns black into white and back. An argument of 0 gives kGoOffBoard, not a stone colour.
uint32_t Other(uint32_t c) { return c ^ kGoOffBoard; }

void EdgeCorners(int e, uint16_t* from, uint16_t* to) {
  const GoEngineState& s = S();
  // The first corner is repeated at the end so that edge 3 can also read corners[e + 1]. The order
  // must match kEdges, since each edge's along step has to lead from corners[e] to corners[e + 1].
  const uint16_t corners[5] = {1, s.boardSize, s.lastPoint, s.lastRowStart, 1};
  *from = corners[e];
  *to = corners[e + 1];
}

// The first stone at most four lines deep from an edge point, else the
// point on the fourth line; its line in *line.
uint16_t StoneInward(uint16_t p, int inward, int* line) {
  const GoEngineState& s = S();
  int depth = s.boardSize < 4 ? s.boardSize : 4;
  uint16_t q = p;
  for (int k = 1; k <= depth; ++k) {
    *line = k;
    int next = q + inward;
    if (IsStoneWord(s.points[q]) || k == depth || next < 1 || next > s.lastPoint) return q;
    q = static_cast<uint16_t>(next);
  }
  return q;
}

// The first stone word among p and the three points inward of it, 0 for none.
uint32_t SideEndWord(uint16_t p, int inward) {
  const GoEngineState& s = S();
  int depth = s.boardSize < 4 ? s.boardSize : 4;
  for (int k = 0; k < depth; ++k) {
    int q = p + k * inward;
    if (q < 1 || q > s.lastPoint) break;
    uint32_t w = s.points[q];
    if (IsStoneWord(w)) return w;
  }
  return 0;
}

// Keeps the largest value seen, so the edge statistics hold maximum lengths, not totals.
void RaiseTo(uint8_t& stat, int n) {
  if (stat < n) stat = static_cast<uint8_t>(n);
}

// Cuts one edge into stretches that end at a column with a stone on its first four lines, or at
// the far corner. With stones near columns 4 and 11 of edge 0, the first stretch has n = 3 and an
// open end and is dropped; the next starts at 4 with n = 7 and is stored as 4 | 0 << 9 | 6 << 11 =
// 12292.
void ScanEdge(int e) {
  GoEngineState& s = S();
  uint16_t from, to;
  EdgeCorners(e, &from, &to);
  const EdgeSteps& st = kEdges[e];
  if (from == to) return;  // a one-point board has no sides
  uint16_t cur = from;
  uint32_t prev = 0;
  for (;;) {
    uint16_t start = cur;
    int n = 0;
    uint32_t end = 0;
    for (;;) {
      ++n;
      cur = static_cast<uint16_t>(cur + st.along);
      end = SideEndWord(cur, st.inward);
      if (end || cur == to) break;
    }
    // The length is stored as n - 1 in four bits, 11 to 14. A longer stretch would spill into bit
    // 15, above the length.
    if (n > 16) n = 16;
    bool bothStones = IsStoneWord(prev) && IsStoneWord(end);
    // A stretch with both ends in one group, or with both ends open, has equal index bits and is
    // skipped. Between two stones any length counts, while a stretch with an open end needs at
    // least 4 steps.
    if ((prev & kPwGroupIndex) != (end & kPwGroupIndex) && (bothStones || n > 3)) {
      ListPushBounded(static_cast<uint16_t>(start | e << 9 | (n - 1) << 11), s.sideRecords, 20);
      if (n > 3) {
        uint32_t a = ColourOf(prev), b = ColourOf(end);
        // An open end has colour 0, so a stretch from a stone to an open corner counts as unlike
        // here, just as one between black and white does.
        if (a != b) RaiseTo(s.edgeCounts[kOpenSideUnlike], n);
        if (bothStones && a == b && a == Other(s.genColour)) RaiseTo(s.edgeCounts[kSideOtherBoth], n);
        if (bothStones && a == b && a == s.genColour) RaiseTo(s.edgeCounts[kSideOwnBoth], n);
        RaiseTo(s.edgeCounts[kSideLongest], n);
      }
    }
    if (cur == to) return;
    prev = end;
  }
}

bool EndIsStone(uint32_t word) { return IsStoneWord(word); }
bool BothEndsColour(uint32_t colour) {
  const GoEngineState& s = S();
  return EndIsStone(s.sideWordA) && EndIsStone(s.sideWordB) && ColourOf(s.sideWordA) == colour &&
         ColourOf(s.sideWordB) == colour;
}
bool EndsBlackAndWhite() {
  const GoEngineState& s = S();
  return EndIsStone(s.sideWordA) && EndIsStone(s.sideWordB) &&
         ColourOf(s.sideWordA) != ColourOf(s.sideWordB);
}
int EndStatus(uint16_t stone) { return GroupStatus(stone); }

// Both points two steps inside the side from its end stones are far (> 7)
// from the stones of the colour opposite to `colour`.
bool SideEndsFarFrom(uint32_t colour) {
  const GoEngineState& s = S();
  // The two points are measured from the end stones on their own lines, not from the edge. With
  // stones at 42 and 49 the step is 1 and the points are 44 and 47. A point outside the board
  // range makes the answer false.
  int d = StepToward(s.sideStart, s.sideEnd);
  int a = s.sideStoneA + 2 * d;
  int b = s.sideStoneB - 2 * d;
  if (a < 1 || a > s.lastPoint || b < 1 || b > s.lastPoint) return false;
  uint32_t other = Other(colour);
  return DistanceMapDistance(static_cast<uint16_t>(a), other) > 7 &&
         DistanceMapDistance(static_cast<uint16_t>(b), other) > 7;
}

// Describes the same stretch from its other end: the old end becomes the start and the reversed
// flag flips, while edge and length stay. A record from 1 with length 5 on edge 0 becomes one from
// 6 that runs back to 1. The shared fields still describe the record passed in, not the returned
// one.
uint16_t ReversedRecord(uint16_t record) {
  SideRecordDecode(record);
  return static_cast<uint16_t>(((record & ~kSideStart) | S().sideEnd) ^ kSideReversed);
}

// The record turned so that stone A has the colour (unchanged when it has).
uint16_t TurnedFor(uint16_t record, uint32_t colour) {
  // On return the side fields match the returned record, and MoveGenSideRecords relies on that
  // while ignoring the result. A record whose stone A lacks the colour is reversed without
  // checking stone B.
  SideRecordDecode(record);
  if (EndIsStone(S().sideWordA) && ColourOf(S().sideWordA) == colour) return record;
  uint16_t r = ReversedRecord(record);
  SideRecordDecode(r);
  return r;
}

// Matches a class for a colour and for its opponent on the same anchors and
// offers the first result scored by the difference of the two trial scores.
void MatchBothAndOffer(const uint16_t* anchors, int cls, uint32_t colour, uint32_t category) {
  PointListOf<10> mine = {}, theirs = {};
  ListCopyLimited(anchors, mine, 11);
  ListCopyLimited(anchors, theirs, 11);
  // The copies keep their anchors, so they are pushed without a limit; the
  // limit they take must be their own, not the caller's.
  CandListPush(mine, 0);
  S().candLimit = 11;
  uint16_t r = PatternMatchClass(cls, colour, 1);
  CandListPop();
  if (!r) return;
  CandListPush(theirs, 0);
  S().candLimit = 11;
  uint16_t r2 = PatternMatchClass(cls, Other(colour), 1);
  CandListPop();
  // The opponent's trial is played at the point its own match found, which may differ from ours.
  // Trial scores of 12 and -5 give an offer of 17. The low nine bits of a result are the point.
  int v = TryMoveScore(r & 0x1ff, colour) - TryMoveScore(r2 & 0x1ff, Other(colour));
  CandidateClassScored(r & 0x1ff, static_cast<int16_t>(v), category);
}

}  // namespace

// Must run before the functions that read sideRecords or edgeCounts. Both are cleared first, so
// nothing from an earlier position survives.
void EdgesAnalyse() {
  GoEngineState& s = S();
  s.sideRecords[0] = 0;
  for (uint8_t& c : s.edgeCounts) c = 0;
  for (int e = 0; e < 4; ++e) ScanEdge(e);
}

// Decodes before each call, so the callback can read the side fields at once and may decode other
// records itself without disturbing the loop.
void SideRecordsForEach(const uint16_t* list, SideRecordCallback fn) {
  for (int i = 1; i <= list[0]; ++i) {
    SideRecordDecode(list[i]);
    fn(list[i]);
  }
}

// With the reversed flag set, the end lies against the edge's own direction and sideAlong is
// negated, so start + sideAlong always leads into the stretch. sideStoneA and sideStoneB hold a
// fourth-line point when no stone was found, so test sideWordA and sideWordB before treating them
// as stones.
void SideRecordDecode(uint16_t record) {
  GoEngineState& s = S();
  const EdgeSteps& st = kEdges[SideRecordEdge(record)];
  s.sideInward = static_cast<int16_t>(st.inward);
  s.sideAlong = static_cast<int16_t>(st.along);
  s.sideLength = static_cast<uint16_t>(SideRecordLength(record));
  s.sideStart = record & kSideStart;
  if (record & kSideReversed) {
    s.sideEnd = static_cast<uint16_t>(s.sideStart - s.sideLength * st.along);
    s.sideAlong = static_cast<int16_t>(-st.along);
  } else {
    s.sideEnd = static_cast<uint16_t>(s.sideStart + s.sideLength * st.along);
  }
  int line = 1;
  s.sideStoneA = StoneInward(s.sideStart, st.inward, &line);
  s.sideLineA = static_cast<uint16_t>(line);
  s.sideStoneB = StoneInward(s.sideEnd, st.inward, &line);
  s.sideLineB = static_cast<uint16_t>(line);
  s.sideWordA = s.points[s.sideStoneA];
  s.sideWordB = s.points[s.sideStoneB];
  // Clearing the colour bits of an end without a stone gives it colour 0, so later comparisons see
  // it as open.
  if (!IsStoneWord(s.sideWordA)) s.sideWordA &= ~kPwColour;
  if (!IsStoneWord(s.sideWordB)) s.sideWordB &= ~kPwColour;
}

void SideRecordReverse(uint16_t record) { SideRecordDecode(ReversedRecord(record)); }

// Adds up weights for the listed sides and caps the total at 0xffff. A side of length 5 between
// two black stones, with edgeCounts of 10 for the longest and 6 for unlike ends and no white near,
// gives 0x2000 + 0x2000 + 0x1000 + 0x1000 = 0x6000; three of them would pass 16 bits without the
// cap.
uint16_t SideRecordsScore(const uint16_t* list) {
  GoEngineState& s = S();
  uint32_t sum = 0;
  for (int i = 1; i <= list[0]; ++i) {
    SideRecordDecode(list[i]);
    int len = s.sideLength;
    uint32_t a = ColourOf(s.sideWordA), b = ColourOf(s.sideWordB);
    if ((len == 4 || len == 5) && a == b) {
      if (s.edgeCounts[kSideLongest] > 9) sum += 0x2000;
      if (s.edgeCounts[kOpenSideUnlike] > 5) sum += 0x2000;
    }
    // Sides that are short or run between black and white weigh less: below length 5 they add at
    // most 0x100, and only if the end stones meet one of two shape tests; from 5 on they add
    // 0x1000.
    if (len < 4 || EndsBlackAndWhite()) {
      if (len < 5) {
        bool libs = EndIsStone(s.sideWordA) && StringLiberties(s.sideStoneA) >= 3;
        if (len >= 2 && s.sideLineB == 4 && s.sideLineA <= 3 && libs) {
          sum += 0x100;
        } else if (PointEdgeLineMax(s.sideStoneA) < 4 && PointEdgeLineMax(s.sideStoneB) < 4 &&
                   s.sideLineA > 2 && s.sideLineB > 2) {
          sum += 0x100;
        }
      } else {
        sum += 0x1000;
      }
    } else {
      sum += 0x1000;
      if (EndIsStone(s.sideWordA) && EndIsStone(s.sideWordB) && a == b && len < 10 &&
          SideEndsFarFrom(a)) {
        sum += 0x1000;
      }
    }
  }
  return static_cast<uint16_t>(sum > 0xffff ? 0xffff : sum);
}

// Collects the sides that touch a group, each turned so that the group's stone is end A. Callers
// can then work from A alone. The output list is emptied first, so it must not be sideRecords
// itself.
void GroupSideRecords(int groupIndex, uint16_t* out, int limit) {
  GoEngineState& s = S();
  out[0] = 0;
  for (int i = 1; i <= s.sideRecords[0]; ++i) {
    uint16_t r = s.sideRecords[i];
    SideRecordDecode(r);
    if (EndIsStone(s.sideWordA) && GroupIndex(s.sideStoneA) == groupIndex) {
      ListPushBounded(r, out, limit);
    } else if (EndIsStone(s.sideWordB) && GroupIndex(s.sideStoneB) == groupIndex) {
      ListPushBounded(ReversedRecord(r), out, limit);
    }
  }
}

// Returns the first nonzero result, end A before end B; open ends count as not capturable. Several
// callers copy the side fields beforehand or decode the record again afterwards, so they do not
// depend on what this reading leaves in the shared state.
int SideEndCapturable() {
  const GoEngineState& s = S();
  if (EndIsStone(s.sideWordA)) {
    if (int c = StringCapturable(s.sideStoneA)) return c;
  }
  if (EndIsStone(s.sideWordB)) return StringCapturable(s.sideStoneB);
  return 0;
}

// Adds one anchor for each record whose end A is a stone, facing along the side and inward, then
// matches the class once for all of them. The anchors go to the current candidate list, so the
// caller must have pushed one.
void SideRecordsClassMatch(const uint16_t* records, int cls, uint32_t colour) {
  GoEngineState& s = S();
  for (int i = 1; i <= records[0]; ++i) {
    SideRecordDecode(records[i]);
    if (!EndIsStone(s.sideWordA)) continue;
    uint16_t a = s.sideStoneA;
    AnchorAddToward(a, static_cast<uint16_t>(a + s.sideAlong), static_cast<uint16_t>(a + s.sideInward));
  }
  PatternMatchClass(cls, colour, 0);
}

// Matches each record separately in the colour of its own stone A and returns the highest value
// found, 0 if there is none. A result carries its value in bits 10 to 14, so 0x2800 plus a point
// reads as 10.
int SideRecordsPatternValue(const uint16_t* records) {
  GoEngineState& s = S();
  int best = 0;
  for (int i = 1; i <= records[0]; ++i) {
    SideRecordDecode(records[i]);
    if (!EndIsStone(s.sideWordA)) continue;
    PointListOf<30> results = {};
    PointListOf<1> one = {};
    ListInitOne(records[i], one);
    CandListPush(results, 31);
    SideRecordsClassMatch(one, 19, ColourOf(s.points[s.sideStoneA]));
    CandListPop();
    for (int k = 1; k <= results[0]; ++k) {
      int v = (results[k] >> 10) & 31;
      if (v > best) best = v;
    }
  }
  return best;
}

void SideMovesForGroup(const uint16_t* records, uint32_t colour) {
  GoEngineState& s = S();
  s.sideMoveColour = colour;
  for (int i = 1; i <= records[0]; ++i) {
    SideRecordDecode(records[i]);
    if (SideEndCapturable()) continue;
    SideRecordDecode(records[i]);
    // Parameters for the patterns: 1 when both ends are stones of one colour, plus 2 when the side
    // is shorter than 8. Two black ends at length 6 give 3. The colour test keeps two open ends
    // from counting as alike.
    s.patParamFlags = static_cast<uint16_t>(
        (ColourOf(s.sideWordA) && ColourOf(s.sideWordA) == ColourOf(s.sideWordB) ? 1 : 0) +
        (s.sideLength < 8 ? 2 : 0));
    // The anchor is on the second line, one step into the side from its start. It is used only if
    // it and the edge point below it are both empty and it is not itself on another edge.
    uint16_t q = static_cast<uint16_t>(s.sideStart + s.sideAlong + s.sideInward);
    uint16_t next = static_cast<uint16_t>(s.sideStart + s.sideAlong);
    if (!IsEmptyPoint(next) || !IsEmptyPoint(q) || PointEdgeLine(q) == 1) continue;
    PointListOf<10> anchors = {};
    CandListPush(anchors, 11);
    AnchorAddToward(q, static_cast<uint16_t>(q + s.sideInward), static_cast<uint16_t>(q + s.sideAlong));
    CandListPop();
    MatchBothAndOffer(anchors, 37, s.sideMoveColour, 4);
  }
}

// Offers moves on sides between a black and a white stone. Each such side is tried twice, once
// from each end, because the outer loop turns it so that stone A has the current colour.
void MoveGenSideRecords() {
  GoEngineState& s = S();
  for (uint32_t colour : {kGoBlack, kGoWhite}) {
    s.sideColour = colour;
    for (int i = 1; i <= s.sideRecords[0]; ++i) {
      SideRecordDecode(s.sideRecords[i]);
      if (!EndsBlackAndWhite()) continue;
      // Only the decoding done by this call is needed; the reads of the side fields below see the
      // turned side.
      TurnedFor(s.sideRecords[i], colour);
      if (PointEdgeLine(s.sideStoneA) == 1) continue;
      uint16_t a = s.sideStoneA, b = s.sideStoneB;
      uint16_t start = s.sideStart, end = s.sideEnd;
      int inward = s.sideInward;
      if (SideEndCapturable()) continue;
      bool weak = false;
      // Skips the side when an end stone of the colour to move belongs to a group with status
      // below 4; the opponent's status is not tested.
      for (uint16_t e : {a, b}) {
        if (ColourOf(s.points[e]) == s.genColour && EndStatus(e) < 4) weak = true;
      }
      if (weak) continue;
      PointListOf<10> anchors = {};
      CandListPush(anchors, 11);
      AnchorAddToward(start, static_cast<uint16_t>(start + inward), end);
      CandListPop();
      // The category tells whose stone the anchor starts from: 8 for the side to move, 4 for the
      // opponent.
      MatchBothAndOffer(anchors, 29, s.genColour, s.genColour == colour ? 8 : 4);
    }
  }
}

// Works in two passes: first class 22 on empty third-line points along each edge, then class 26 or
// 27 on sides whose two end stones both have the given colour.
void MoveGenEdgeExtensions(uint32_t colour, uint32_t categories) {
  GoEngineState& s = S();
  PointListOf<30> list = {};
  CandListPush(list, 31);
  uint32_t areaMark = colour << 8;
  DistanceMapSelect(s.genColour);
  uint32_t other = Other(s.genColour);
  for (int e = 0; e < 4; ++e) {
    uint16_t from, to;
    EdgeCorners(e, &from, &to);
    const EdgeSteps& st = kEdges[e];
    if (s.boardSize < 5) break;
    for (int p = from + st.along; p != to; p += st.along) {
      uint16_t q = static_cast<uint16_t>(p + 2 * st.inward);
      if (!IsEmptyPoint(q)) continue;
      // Points marked as the colour's area face the edge; others face the centre, and only if more
      // than 3 away from the mover's stones. On edge 0, p = 10 gives q = 48, facing 29 if marked
      // and 67 if not.
      if (s.points[q] & areaMark) {
        AnchorAddToward(q, static_cast<uint16_t>(q - st.inward), 0);
      } else if (DistanceMapDistance(q, s.genColour) > 3 && DistanceMapDistance(q, other) != 0) {
        AnchorAddToward(q, static_cast<uint16_t>(q + st.inward), 0);
      }
    }
  }
  PatternMatchClass(22, s.genColour, 1);
  CandidateClassListScoredFlags(list, 20, 2, categories);
  CandListPop();

  s.sideColour = colour;
  s.sideExtCategory = static_cast<uint16_t>(categories);
  int cls = colour == s.genColour ? 27 : 26;
  for (int i = 1; i <= s.sideRecords[0]; ++i) {
    SideRecordDecode(s.sideRecords[i]);
    if (s.sideLength <= 3 || ColourOf(s.sideWordA) != ColourOf(s.sideWordB)) continue;
    if (!EndIsStone(s.sideWordA) || ColourOf(s.sideWordA) != colour || SideEndCapturable()) continue;
    SideRecordDecode(s.sideRecords[i]);
    uint16_t start = s.sideStart, end = s.sideEnd;
    int along = s.sideAlong, in3 = 3 * s.sideInward, len = s.sideLength;
    PointListOf<15> results = {};
    CandListPush(results, 16);
    // Three anchors are tried on the fourth line: one step in from each end and the middle. On
    // edge 0 with start 4 and length 7 they are 62, 67 and 64. The end anchors face each other's
    // end; the middle one has no second direction.
    uint16_t p1 = static_cast<uint16_t>(start + along + in3);
    AnchorAddToward(p1, static_cast<uint16_t>(p1 + in3 / 3), end);
    PatternMatchClass(cls, s.genColour, 0);
    uint16_t p2 = static_cast<uint16_t>(end - along + in3);
    AnchorAddToward(p2, static_cast<uint16_t>(p2 + in3 / 3), start);
    PatternMatchClass(cls, s.genColour, 0);
    uint16_t p3 = static_cast<uint16_t>(start + (len / 2) * along + in3);
    AnchorAddToward(p3, static_cast<uint16_t>(p3 + in3 / 3), 0);
    PatternMatchClass(cls, s.genColour, 0);
    CandListPop();
    CandidateClassListScored(results, 0, s.sideExtCategory);
  }
}

// Fills map with step counts from the colour's groups of status above 4, which get 0 themselves;
// their open neighbours get 1, the next ring 2. Points not reached keep 255. Returns the last
// point reached, hence one in the outermost ring, or 0 if the search never left the stones.
uint16_t RingMapBuild(uint32_t colour, uint8_t* map) {
  GoEngineState& s = S();
  for (int p = 0; p < kGoPointCount; ++p) map[p] = 255;
  DistanceMapSelect(colour);
  uint32_t blockers = s.distBlockers;
  // Breadth-first by rings: the queue holds one ring after another with a
  // 0 between them.
  uint16_t queue[kGoPointCount + 40];
  int head = 0, tail = 0;
  uint8_t seen[kGoPointCount] = {};
  for (uint16_t p = 1; p <= s.lastPoint; ++p) {
    if (!PointOnBoard(p) || ColourOf(s.points[p]) != colour) continue;
    if (GroupStatus(p) <= 4) continue;
    seen[p] = 1;
    map[p] = 0;
    if (tail < kGoPointCount) queue[tail++] = p;
  }
  uint16_t last = 0;
  int ring = 1;
  queue[tail++] = 0;
  while (head < tail) {
    uint16_t p = queue[head++];
    if (p == 0) {
      // A separator with nothing behind it ends the search. Adding another one here would keep the
      // loop running forever.
      if (head >= tail) break;
      ++ring;
      queue[tail++] = 0;
      continue;
    }
    for (uint16_t m : {uint16_t{0x000f}, uint16_t{0x0f00}, uint16_t{0x00f0}, uint16_t{0xf000}}) {
      uint16_t n = PointStep(p, m);
      if (n == 0 || !PointOnBoard(n) || seen[n]) continue;
      uint32_t w = s.points[n];
      if ((w & kPwColour) || (w & kPwTerritory) || (w & blockers)) continue;
      seen[n] = 1;
      // Points with link marks are walked through but keep 255, so the search can pass them
      // without giving them a distance.
      if (!(w & kPwLinkMarks)) map[n] = static_cast<uint8_t>(ring > 254 ? 254 : ring);
      last = n;
      if (tail < kGoPointCount + 39) queue[tail++] = n;
    }
  }
  return last;
}

// Takes the point farthest from the opponent's strong groups, grows a region around it that lies
// closer to the colour's own, and offers class 40 moves from the colour's stones near the region's
// border. Nothing is done when the opponent's largest distance is 4 or less.
void MoveGenBoundary(uint32_t colour, uint32_t categories) {
  GoEngineState& s = S();
  int far = colour == kGoBlack ? s.maxDistWhite : s.maxDistBlack;
  if (far <= 4) return;
  uint8_t ringBlack[kGoPointCount], ringWhite[kGoPointCount];
  s.ringMap = ringBlack;
  s.ringOther = ringWhite;
  uint16_t lastBlack = RingMapBuild(kGoBlack, ringBlack);
  uint16_t lastWhite = RingMapBuild(kGoWhite, ringWhite);
  const uint8_t* own = colour == kGoBlack ? ringBlack : ringWhite;
  const uint8_t* oth = colour == kGoBlack ? ringWhite : ringBlack;
  uint16_t start = colour == kGoBlack ? lastWhite : lastBlack;
  // The maps are local arrays, so the shared pointers are cleared before they could outlive them.
  s.ringMap = nullptr;
  s.ringOther = nullptr;
  if (start == 0) return;

  uint16_t region[360];
  int count = 0;
  uint8_t in[kGoPointCount] = {};
  region[count++] = start;
  in[start] = 1;
  for (int i = 0; i < count; ++i) {
    for (uint16_t m : {uint16_t{0x000f}, uint16_t{0x0f00}, uint16_t{0x00f0}, uint16_t{0xf000}}) {
      uint16_t n = PointStep(region[i], m);
      if (n == 0 || !PointOnBoard(n) || in[n] || count >= 359) continue;
      // Rings of own 3 and other 6 let a point join; 6 and 6 do not. A point the opponent cannot
      // reach has 255 and joins if the colour reaches it. The start point is taken without this
      // test.
      if (oth[n] > 4 && own[n] < oth[n]) {
        in[n] = 1;
        region[count++] = n;
      }
    }
  }
  uint32_t areaMark = colour << 8;
  // The marks make region points differ from open ones, so the next loop finds the border as
  // region points with an unmarked empty neighbour.
  for (int i = 0; i < count; ++i) s.points[region[i]] |= areaMark;

  PointListOf<30> edge = {};
  for (int i = 0; i < count; ++i) {
    for (uint16_t m : {uint16_t{0x000f}, uint16_t{0x0f00}, uint16_t{0x00f0}, uint16_t{0xf000}}) {
      uint16_t n = PointStep(region[i], m);
      if (n == 0 || !PointOnBoard(n)) continue;
      if (!(s.points[n] & (kPwColour | kPwTerritory | kPwLinkMarks))) {
        ListPushBounded(region[i], edge, 31);
        break;
      }
    }
  }
  PointListOf<10> stones = {};
  for (int i = 1; i <= edge[0]; ++i) {
    if (DistanceMapDistance(edge[i], colour) < 4) {
      ListAddUnique(DistanceMapNearest(edge[i], colour), stones, 11);
    }
  }
  PointListOf<30> gathered = {};
  for (int i = 1; i <= stones[0]; ++i) {
    PointListOf<10> results = {};
    CandListPush(results, 11);
    AnchorAddNeighbours(stones[i]);
    PatternMatchClass(40, ColourOf(s.points[stones[i]]), 1);
    CandListPop();
    ListAddAllUnique(results, gathered, 31);
  }
  // The marks stay in place while class 40 is matched and are taken off only here. A return added
  // between the two would leave them on the board.
  for (int i = 0; i < count; ++i) s.points[region[i]] &= ~kPwTerritory;
  CandidateClassListScored(gathered, 0, categories);
}

// Looks for the points where a group comes closest to another group of its own colour. Each empty
// outline point is paired with its neighbours, and the two distances to stones of the colour are
// added.
void GroupEyeSpaceMoves(FillList* fill) {
  GoEngineState& s = S();
  if (!fill->cell[0]) return;
  uint16_t gp = fill->cell[1];
  uint32_t colour = ColourOf(s.points[gp]);
  s.groupIndexCur = static_cast<uint16_t>(GroupIndex(gp));
  DistanceMapSelect(colour);
  PointListOf<100> outline = {};
  GroupOutline(fill, outline);
  PointListOf<365> list = {};
  CandListPush(list, 366);
  for (int i = 1; i <= outline[0]; ++i) {
    uint16_t p = outline[i];
    if (s.points[p] & (kPwColour | kPwLinkMarks)) continue;
    int dp = DistanceMapDistance(p, colour);
    for (uint16_t m : {uint16_t{0x000f}, uint16_t{0x0f00}, uint16_t{0x00f0}, uint16_t{0xf000}}) {
      uint16_t n = PointStep(p, m);
      if (n == 0 || !PointOnBoard(n) || (s.points[n] & (kPwColour | kPwLinkMarks))) continue;
      bool stoneNear = false;
      for (uint16_t d : {uint16_t{0x000f}, uint16_t{0x0f00}, uint16_t{0x00f0}, uint16_t{0xf000},
                         uint16_t{0x0f0f}, uint16_t{0xf00f}, uint16_t{0x0ff0}, uint16_t{0xf0f0}}) {
        uint16_t x = PointStep(n, d);
        if (x && PointOnBoard(x) && (s.points[x] & kPwColour)) stoneNear = true;
      }
      // The neighbour must have no stone on the eight points around it, and its nearest stone of
      // the colour must belong to a different group.
      if (stoneNear || DistanceMapDistance(n, colour) >= 63) continue;
      if (GroupIndex(DistanceMapNearest(n, colour)) == s.groupIndexCur) continue;
      int v = dp + DistanceMapDistance(n, colour);
      // Nearer pairs get higher values: distances 1 and 3 give 15 - 4 = 11. The cap at 14 keeps
      // the value at 1 or more. All points that share the best value are offered.
      if (v > 14) v = 14;
      CandListAdd(static_cast<uint16_t>(n | (15 - v) << 10));
    }
  }
  CandListPop();
  int best = 0;
  for (int i = 1; i <= list[0]; ++i) {
    int v = (list[i] >> 10) & 31;
    if (v > best) best = v;
  }
  for (int i = 1; i <= list[0]; ++i) {
    // The value sits where an offer keeps its flags: only the point goes on.
    if (((list[i] >> 10) & 31) == best) CandidateClassScored(list[i] & 0x1ff, 0, 0x80);
  }
}

// Adds the side to the current list as its length in the value bits and its index in sideRecords
// in place of a point. Length 7 at index 3 gives 9 << 10 | 3, or 7 << 10 | 3 between two opposing
// stones. Pass the record as stored, since a turned one does not match exactly.
void SideRecordRate(uint16_t record) {
  GoEngineState& s = S();
  SideRecordDecode(record);
  if (SideEndCapturable() || s.sideLength <= 3) return;
  int len = s.sideLength;
  if (!BothEndsColour(Other(s.genColour))) len += 2;
  int index = ListFindExact(record, s.sideRecords);
  CandListAdd(static_cast<uint16_t>(len << 10 | index));
}

void SideApproach55(uint16_t record) {
  GoEngineState& s = S();
  if (CandidatesHaveCategory(0x100) || s.boardSize != 19) return;
  SideRecordDecode(record);
  if (SideEndCapturable()) return;
  // The fifth point on the fifth line in each corner, for example 81 = 4 * 19 + 5, in the corner
  // order of EdgeCorners with the first repeated. The numbers fit only a 19-line board, hence the
  // size test above.
  static constexpr uint16_t k55[5] = {81, 91, 281, 271, 81};
  int e = SideRecordEdge(record);
  const EdgeSteps& st = kEdges[e];
  PointListOf<15> list = {};
  CandListPush(list, 16);
  uint16_t a = k55[e], b = k55[e + 1];
  AnchorAddToward(a, static_cast<uint16_t>(a + st.inward), static_cast<uint16_t>(a + st.along));
  AnchorAddToward(b, static_cast<uint16_t>(b + st.inward), static_cast<uint16_t>(b - st.along));
  PatternMatchClass(39, s.genColour, 0);
  CandListPop();
  CandidateClassListScored(list, 0, 0x100);
}

// Offers extension moves for one side unless category 0x100 already has a candidate. Two kinds of
// side are left alone: up to length 5 between opposing stones of status 6 or more, and length 4 to
// 9 between own stones far from the opponent. sideColour must be set beforehand, as it decides
// which end becomes A.
void SideExtendRecord(uint16_t record) {
  GoEngineState& s = S();
  if (CandidatesHaveCategory(0x100)) return;
  SideRecordDecode(record);
  if (SideEndCapturable()) return;
  SideRecordDecode(record);
  uint32_t other = Other(s.genColour);
  if (BothEndsColour(other) && s.sideLength <= 5 && EndStatus(s.sideStoneA) >= 6 &&
      EndStatus(s.sideStoneB) >= 6) {
    return;
  }
  if (s.sideLength >= 4 && s.sideLength <= 9 && BothEndsColour(s.genColour) &&
      SideEndsFarFrom(s.genColour)) {
    return;
  }
  uint16_t turned = TurnedFor(record, s.sideColour);
  PointListOf<15> list = {};
  CandListPush(list, 16);
  SideExtend(turned);
  CandListPop();
  if (list[0]) {
    // SideExtend decodes and matches on its own, so the side is decoded again before its length is
    // saved.
    SideRecordDecode(turned);
    s.sideMoveLength = s.sideLength;
    CandidateClassListScored(list, 0, 0x100);
  }
}

// Adds moves to the current list from up to three places: near end A, near end B from length 7,
// and the middle from length 8.
void SideExtend(uint16_t record) {
  GoEngineState& s = S();
  SideRecordDecode(record);
  if (SideEndCapturable() || s.sideLength <= 3) return;
  SideRecordDecode(record);
  int len = s.sideLength;
  s.patParamValue = static_cast<uint16_t>(len);
  s.patParamFlags = ColourOf(s.sideWordA) == ColourOf(s.sideWordB) ? 2 : 1;
  bool O = BothEndsColour(Other(s.genColour));
  int sA = EndIsStone(s.sideWordA) ? EndStatus(s.sideStoneA) : 7;
  int sB = EndIsStone(s.sideWordB) ? EndStatus(s.sideStoneB) : 7;
  // Comes down to one exclusion: between two opposing stones with A at status 6 or more, end A is
  // skipped from length 8 on, and at length 7 when B is below 6.
  if ((O && sA < 6) || ((!O || len < 7 || sB >= 6 || sA < 6) && (!O || len < 8 || sA < 6))) {
    int t = s.sideStart + (len == 4 ? 2 : 3) * s.sideAlong;
    SideApproach(static_cast<uint16_t>(t), s.sideAlong, 10);
  }
  if (len < 7) return;
  SideRecordDecode(record);
  // End B is skipped only between opposing stones at length 8 or more with B at status 6 or more.
  // If A is that strong too, only the middle is left.
  if (!O || len < 8 || sB < 6) {
    int t = s.sideEnd - 3 * s.sideAlong;
    SideApproach(static_cast<uint16_t>(t), -s.sideAlong, 17);
  }
  if (len < 8) return;
  SideRecordDecode(record);
  uint16_t* cur = s.candCurrent;
  int first = cur && cur[0] ? (cur[1] >> 10) & 31 : 0;
  // The middle is added when the first result so far has a value below 11, or when the side is
  // longer than 9. On edge 0 with start 4 and length 9 it is 4 + 4 + 38 = 46, on the third line.
  if (first < 11 || len > 9) {
    int t = s.sideStart + (len / 2) * s.sideAlong + 2 * s.sideInward;
    // Between two own third-line stones the middle move goes up to the fourth line, unless a stone
    // touches that point.
    if (s.sideLineA == 3 && s.sideLineB == 3 && BothEndsColour(s.genColour)) {
      t += s.sideInward;
      bool near = false;
      for (uint16_t d : {uint16_t{0x000f}, uint16_t{0x0f00}, uint16_t{0x00f0}, uint16_t{0xf000},
                         uint16_t{0x0f0f}, uint16_t{0xf00f}, uint16_t{0x0ff0}, uint16_t{0xf0f0}}) {
        uint16_t x = PointStep(static_cast<uint16_t>(t), d);
        if (x && PointOnBoard(x) && IsStoneWord(s.points[x])) near = true;
      }
      if (near) t -= s.sideInward;
    }
    CandListAdd(static_cast<uint16_t>(t | 0x8000));
  }
}

// Matches one class from the fourth-line point above t, facing the centre and the given step. t is
// on the edge itself, and it and the point above it must be empty because both are coloured for
// the match.
void SideApproach(uint16_t t, int step, int cls) {
  GoEngineState& s = S();
  uint16_t t2 = static_cast<uint16_t>(t + s.sideInward);
  if (!IsEmptyPoint(t) || !IsEmptyPoint(t2)) return;
  uint32_t bitsT = 0, bitsT2 = 0;
  // A weak end stone, status below 6, is shown to the patterns by colour: A's on t, B's on t2.
  // These are marks, not moves.
  if (EndIsStone(s.sideWordA) && EndStatus(s.sideStoneA) < 6) bitsT = ColourOf(s.sideWordA);
  if (EndIsStone(s.sideWordB) && EndStatus(s.sideStoneB) < 6) bitsT2 = ColourOf(s.sideWordB);
  PointColourAdd(t, bitsT);
  PointColourAdd(t2, bitsT2);
  uint16_t q = static_cast<uint16_t>(t + 3 * s.sideInward);
  if (PointOnBoard(q)) {
    AnchorAddToward(q, static_cast<uint16_t>(q + s.sideInward), static_cast<uint16_t>(q + step));
    PatternMatchClass(cls, s.sideColour, 0);
  }
  // Takes the marks off again whether or not a match ran; left in place, they would look like
  // stones to later code.
  PointColourRemove(t2, bitsT2);
  PointColourRemove(t, bitsT);
}
