/*
 * Builds the moves that defend or attack one group, given as a packed entry word. An entry point
 * loads the group, gathers the unsettled strings around it and lets several sources offer moves
 * into a category set. Chosen categories are then taken into the output list that was pushed as
 * current, with the group's status and value bits deciding which and in what order. Many stages
 * stop once the output holds something. Both generators finish by popping that list, saving the
 * result in the engine state and resetting the candidate lists.
 */
#include "boardgame/go/gogroupmoves.h"

#include <algorithm>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goareas.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/goedges.h"
#include "boardgame/go/gogeometry.h"
#include "boardgame/go/golinkeval.h"
#include "boardgame/go/golocal.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gomovegen.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
#include "boardgame/go/goselect.h"
#include "boardgame/go/gotactics.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

constexpr int kOutputLimit = 15;
constexpr int kStringsLimit = 11;
constexpr uint16_t kV15 = 0x8000;
constexpr uint16_t kV14 = 0x4000;
constexpr uint16_t kV13 = 0x2000;

bool IsStone(uint16_t p) {
  uint32_t c = PointColour(p);
  return c == kGoBlack || c == kGoWhite;
}

// Unsettled means both low status bits are set. The stone test comes first, so the status is not
// asked for an empty or off-board point.
bool Unsettled(uint16_t p) { return IsStone(p) && (StringOwnTacticalStatus(p) & 3) == 3; }

void Take(uint16_t mask) { CatTakeToCurrent(mask); }
bool Any(uint16_t mask) { return CatAny(mask) != 0; }

// The group being worked on.
struct Group {
  uint16_t w = 0;
  uint16_t p = 0;
  uint32_t colour = 0;
  int status = 0;
  int index = 0;
  uint16_t value = 0;
  FillList fill;
  // Count-first list: cell 0 is the length, which leaves room for the 11 records GroupSideRecords
  // may write.
  uint16_t sides[12];
};

// Unpacks the entry word: bits 0-8 are a point of the group, bits 9-11 its status. For example
// 0x0a45 gives point 69 and status 5. A group index outside 1 to kGoGroupCount gives value 0, so
// the later tests of bits 13-15 all fail.
void GroupLoad(Group& g, uint16_t w) {
  GoEngineState& s = S();
  g.w = w;
  g.p = w & 0x1ff;
  g.colour = PointColour(g.p);
  g.status = (w >> 9) & 7;
  g.index = GroupIndex(g.p);
  g.value = g.index >= 1 && g.index <= kGoGroupCount ? static_cast<uint16_t>(s.groupValue[g.index])
                                                      : 0;
  GroupAreaFill(g.p, &g.fill);
  g.sides[0] = 0;
}

// Strings of a colour among groupStrings that are unsettled, into list.
void UnsettledOf(uint32_t colour, uint16_t* list) {
  GoEngineState& s = S();
  // The limit of 11 matches the callers' 12-cell arrays, one cell being the count.
  CandListPush(list, kStringsLimit);
  for (int i = 1; i <= s.groupStrings[0]; ++i) {
    uint16_t q = s.groupStrings[i] & 0x1ff;
    if (PointColour(q) == colour) StringAddIfUnsettled(q);
  }
  CandListPop();
}

int CollectLink(uint32_t point) {
  GroupPointLinksCollect(static_cast<uint16_t>(point & 0x1ff));
  return 0;
}

// The links around the group's stones worth cutting or keeping.
void CutCandidatesCollect(Group& g, bool cutScan) {
  GoEngineState& s = S();
  DistanceMapSelect(g.colour);
  s.linkScanColour = g.colour;
  s.linkScanMode = 0;
  // Two flag bits per colour, one for each link a point can carry: 0x10000 and 0x20000 for black,
  // 0x40000 and 0x80000 for white. They must agree with the bits MarkCuttable sets.
  s.linkScanFlags = g.colour == kGoBlack ? 0x30000 : 0xc0000;
  CandListPush(s.cutCandidates, 30);
  for (int i = 1; i <= g.fill.cell[0]; ++i) {
    uint16_t q = g.fill.cell[i];
    if (PointColour(q) == g.colour) ForEachAround(q, CollectLink);
  }
  CandListPop();
  // CutPointScan writes to cutCandidates by name, not through the current list, so it can run
  // after the pop.
  if (cutScan) CutPointScan(&g.fill);
}

void EvaluateCuts() { LinksEvaluateAll(S().cutCandidates); }

// Class 19 around the side records.
void SideRecordShapes(const uint16_t* sides, uint32_t colour, uint16_t* out, int limit) {
  CandListPush(out, limit);
  SideRecordsClassMatch(sides, 19, colour);
  CandListPop();
}

void DropFarFromOwn(uint16_t* list) {
  int i = 1;
  while (i <= list[0]) {
    if (FarFromOwnFilter(list[i] & 0x1ff)) {
      // The last entry fills the gap and i stays put, so the moved entry is tested too. With a, b,
      // c and a far off, the list becomes c, b and c is tested next. Order is not kept.
      list[i] = list[list[0]--];
    } else {
      ++i;
    }
  }
}

// Class 36 at the empty points two steps from the group, into the output.
void ShapeStep(Group& g) {
  GoEngineState& s = S();
  uint16_t* out = s.candCurrent;
  // A last resort: both steps here run only while the output is still empty. Matches go to a
  // separate list first, and the pop makes the output current again before anything is put into
  // it.
  if (out && out[0] == 0) {
    uint16_t results[32];
    DistanceMapSelect(g.colour);
    CandListPush(results, 31);
    for (int i = 1; i <= g.fill.cell[0]; ++i) {
      uint16_t q = g.fill.cell[i];
      if (PointColour(q) == 0) AnchorAtOwnDistance2(q);
    }
    PatternMatchClass(36, g.colour, 1);
    CandListPop();
    for (int i = 1; i <= results[0]; ++i) {
      int v = (results[i] >> 10) & 31;
      // The pattern value is read from bits 10-14, but the output entry carries a priority from
      // bit 11 up, so the word is rebuilt from the bare point.
      CandidatePutCurrent(
          static_cast<uint16_t>((results[i] & 0x1ff) | CandPriority(static_cast<int16_t>(v)) << 11));
    }
  }
  if (out && out[0] == 0 && HistoryCount() > 90) {
    GroupEyeSpaceMoves(&g.fill);
    Take(0x80);
  }
}

void SaveGroupMoves(Group& g, const uint16_t* output) {
  GoEngineState& s = S();
  // An empty output uses up no slot, and once five groups are saved further ones are dropped.
  if (output[0] == 0 || s.groupMovesCount >= 5) return;
  int n = ++s.groupMovesCount;
  ListCopyLimited(output, s.groupMoves[n], 9);
  // The highest value bit wins: a value with bits 15 and 14 both set is saved as 0x80.
  s.groupFlags[n] = (g.value & kV15) ? 0x80 : (g.value & kV14) ? 0x40 : (g.value & kV13) ? 0x20 : 0;
  s.groupAnchors[n] = g.p;
  // Cell 0 of groupAnchors mirrors the number of saved groups, so the anchors read as a
  // count-first list.
  s.groupAnchors[0] = static_cast<uint16_t>(n);
  s.groupSamples[n][0] = 0;
  FillNeighbourGroups(&g.fill, s.groupSamples[n], 7);
}

// Holds for a group of status 0 or 1 when both outer points of the link are in the other colour's
// hands, by a stone or by its mark in the point word. A missing outer point, 0, counts as not
// held.
bool LinkFlankedByOther(const Group& g, uint16_t link) {
  if (g.status >= 2) return false;
  uint16_t a = 0, b = 0;
  LinkOuterPoints(link, &a, &b);
  // Flipping with kGoOffBoard turns either stone colour into the other one.
  uint32_t other = g.colour ^ kGoOffBoard;
  uint32_t mark = (other & kPwColour) << 8;
  auto held = [&](uint16_t q) {
    return q != 0 && (PointColour(q) == other || (S().points[q] & mark));
  };
  return held(a) && held(b);
}

}  // namespace

// The colour of the first cell decides which strings count as own. Unsettled strings go into
// groupStrings, neighbours first, while the return value counts the distinct own strings whether
// settled or not, up to 63. MoveGenDefendGroup uses a count of 1 to pick its short path.
int GroupStringsCollect(FillList* fill) {
  GoEngineState& s = S();
  uint16_t* cell = fill->cell;
  uint32_t colour = cell[0] ? PointColour(cell[1]) : 0;
  uint16_t own[64];
  own[0] = 0;
  for (int i = 1; i <= cell[0]; ++i) {
    if (PointColour(cell[i]) == colour && colour) ListAddUnique(StringHead(cell[i]), own, 63);
  }
  uint16_t other[64];
  // A second count-first list, of neighbouring strings, starts straight after the cells: with 20
  // cells its count sits at cell[21].
  ListCopyLimited(cell + cell[0] + 1, other, 63);
  CandListPush(s.groupStrings, 30);
  for (const uint16_t* batch : {static_cast<const uint16_t*>(other), static_cast<const uint16_t*>(own)}) {
    for (int i = 1; i <= batch[0]; ++i) TwoLibertyScan(batch[i]);
    for (int i = 1; i <= batch[0]; ++i) {
      uint16_t h = batch[i] & 0x1ff;
      if (Unsettled(h)) CandListAdd(h);
    }
  }
  CandListPop();
  return own[0];
}

// Accepts a string by its head point alone, so a string met through other stones is not added
// again. Probe 2 is enough; probe 1 also needs StringShapeTest to find nothing. The result is 0
// whether or not the string was added.
int StringAddIfUnsettled(uint32_t point) {
  uint16_t p = static_cast<uint16_t>(point & 0x1ff);
  if (!Unsettled(p) || StringHead(p) != p) return 0;
  int probe = StoneShapeProbe(p);
  if (probe == 2 || (probe == 1 && !StringShapeTest(p))) AnchorAdd(p, 0);
  return 0;
}

// Writes moves for each string straight into the current list, bypassing the category set. Without
// a current list it does nothing.
void StringMovesOffer(const uint16_t* list) {
  GoEngineState& s = S();
  uint16_t* out = s.candCurrent;
  if (!out) return;
  for (int i = 1; i <= list[0]; ++i) CandidateStringMoveTo(list[i] & 0x1ff, out, s.candLimit);
}

uint16_t GroupWeakNeighbour(FillList* fill) {
  uint16_t* heads = fill->cell + fill->cell[0] + 1;
  uint16_t found = 0;
  for (int i = 1; i <= heads[0]; ++i) {
    uint16_t h = heads[i] & 0x1ff;
    // The loop runs on after a hit, so the last neighbour with status below 5 is returned, or 0 if
    // there is none.
    if (IsStone(h) && GroupStatus(h) < 5) found = h;
  }
  return found;
}

int GroupHasManyStones(FillList* fill) {
  uint16_t* cell = fill->cell;
  if (cell[0] == 0) return 0;
  uint32_t colour = PointColour(cell[1]);
  int n = 0;
  for (int i = 1; i <= cell[0]; ++i) {
    if (PointColour(cell[i]) == colour) ++n;
  }
  // Five stones are enough for 1, four give 0. Cells of another colour than the first, such as
  // empty points, are not counted.
  return n > 4 ? 1 : 0;
}

// Looks at the eight points around the last move and returns 0 as soon as one holds a stone of p's
// own group. The last four masks are diagonals, each joining two straight steps: 0x0ff0 is 0x0f00
// with 0x00f0.
int LastMoveAwayFromGroup(uint16_t p, uint16_t last) {
  static constexpr uint16_t kAround[8] = {0x0f00, 0xf000, 0x00f0, 0x000f,
                                          0x0f0f, 0xf00f, 0x0ff0, 0xf0f0};
  int group = GroupIndex(p);
  for (uint16_t m : kAround) {
    uint16_t n = PointStep(last, m);
    if (n && PointColour(n) == PointColour(p) && GroupIndex(n) == group) return 0;
  }
  return 1;
}

void GroupLinkDefence(FillList* fill) {
  uint16_t links[62];
  GroupLinkPoints(fill, links, 61);
  // Just colour, point and status are filled in, which is all LinkFlankedByOther reads besides the
  // link.
  Group g;
  g.p = fill->cell[0] ? fill->cell[1] : 0;
  g.colour = PointColour(g.p);
  g.status = g.p ? GroupStatus(g.p) : 0;
  uint32_t other = g.colour ^ kGoOffBoard;
  for (int i = 1; i <= links[0]; ++i) {
    uint16_t link = links[i];
    if (LinkFlankedByOther(g, link) || LinkValue(link) == 2) continue;
    uint16_t results[12];
    if (LinkMatchPatterns(40, link, 0, results) == 0) continue;
    uint16_t r = results[1];
    // The first match speaks for the whole link. A pattern value of 8 or more counts as the
    // strongest case at once; for example 0x2045 is point 69 with value 8. Otherwise
    // ConnectionValue decides, and a result of 0 offers nothing.
    int conn = ((r >> 10) & 31) >= 8 ? 2 : ConnectionValue(r & 0x1ff, other);
    if (conn == 2) CandidateClassListScoredFlags(results, 10, 2, 8);
    if (conn == 1) CandidateClassListScoredFlags(results, 0, 2, 0x10);
  }
}

void GroupLinkAttack(FillList* fill) {
  uint16_t links[62];
  GroupLinkPoints(fill, links, 61);
  uint32_t attacked = fill->cell[0] ? PointColour(fill->cell[1]) : 0;
  for (int i = 1; i <= links[0]; ++i) {
    uint16_t link = links[i];
    uint16_t results[12];
    if (LinkMatchPatterns(40, link, 0, results) == 0) continue;
    for (int k = 1; k <= results[0]; ++k) {
      uint16_t r = results[k] & 0x1ff;
      int conn = ConnectionValue(r, attacked);
      // A high pattern value does not help a point that joins no group of status 2 or more, so it
      // is skipped.
      if (conn == 0 && ((results[k] >> 10) & 31) >= 14) continue;
      int16_t score = static_cast<int16_t>(-TryMoveScore(r, attacked));
      uint16_t own[12];
      LinkMoves(link, own);
      // The first move LinkMoves finds for the link takes the place of the pattern point. The
      // score and the category still come from the pattern point.
      if (own[0] && (own[1] & 0x1ff)) r = own[1] & 0x1ff;
      CandidateClassScored(r, score, conn == 2 ? 8 : 0x10);
    }
  }
}

// Collects eye space, region and side shape offers, then plays each one on the board to see
// whether it lifts the group's status. Moves that do go straight to defendMoves; if none does, all
// are added unranked to the current list, so a caller must have pushed one.
void GroupRegionMoves(uint16_t p, int group, uint16_t value, uint32_t colour, FillList* fill,
                      const uint16_t* sides) {
  GoEngineState& s = S();
  const uint16_t* regions = s.groupRegionList;
  bool firm = false;
  for (int i = 1; i <= regions[0]; ++i) {
    // A firm region has bit 13 set and a level in bits 11-12 above 1: 0x3000 has level 2 and
    // counts, 0x2800 has level 1 and does not. One such region makes the eye space offers
    // unnecessary.
    firm = firm || ((regions[i] & 0x2000) && ((regions[i] >> 11) & 3) > 1);
  }
  if (!firm) {
    uint16_t eyes[42];
    EyeSpaceList(fill, colour, eyes, 41);
    if (eyes[0] > 2) eyes[0] = 2;
    CandidateClassListScored(eyes, 0, 0x800);
  }
  bool single = regions[0] == 1 && ((regions[1] >> 11) & 3) <= 1;
  if (regions[0] && !single) {
    s.regionColour = colour;
    for (int i = 1; i <= regions[0]; ++i) RegionReadMoves(regions[i]);
    // Offers in 0x400 displace those in 0x200, and the next test for either category sees the set
    // after that removal.
    if (Any(0x400)) CatRemove(0x200);
    if (!Any(0x600) && regions[0] == 1 && (value & kV15)) {
      RegionOpenAreaShape(regions[1] & 0x1ff, colour);
    }
  }
  if (regions[0]) {
    uint16_t shapes[22];
    SideRecordShapes(sides, colour, shapes, 21);
    CandidateClassListScored(shapes, 0, 0x1000);
  }
  uint16_t moves[42];
  moves[0] = 0;
  CatCollect(0x3c00, moves, 41);
  int best = GroupStatus(p);
  bool raised = false;
  for (int i = 1; i <= moves[0]; ++i) {
    uint16_t m = moves[i] & 0x1ff;
    if (BoardTryMove(m, s.genColour) == kGoNoPoint) continue;
    GoAnalysePosition(0);
    // The status is read at the new stone, so the move is judged by the group it belongs to. The
    // analysis must be redone before this read because the board has changed, and the move is
    // taken back right after it.
    int st = GroupStatus(m);
    BoardUndoMove();
    // The bar rises with each success. From status 2, moves reaching 3, 3 and 4 leave the first
    // and the third accepted.
    if (st > best) {
      best = st;
      raised = true;
      CandidateAddToScoredFlags(m, 20, 2, s.defendMoves, kOutputLimit);
    }
  }
  if (!raised) {
    for (int i = 1; i <= moves[0]; ++i) CandListAdd(moves[i]);
  }
  (void)group;
}

// Bit 15 of the group's value ends it at once. With bit 14 set, the best cut points are offered if
// their value exceeds 4. If category 0x100 is still empty after that, the value word serves as the
// escape word for direction moves.
void GroupEyeAttack(uint16_t p, uint32_t colour) {
  GoEngineState& s = S();
  int index = GroupIndex(p);
  uint16_t value = index >= 1 && index <= kGoGroupCount ? static_cast<uint16_t>(s.groupValue[index])
                                                        : 0;
  if (value & kV15) return;
  if (value & kV14) {
    uint16_t cuts[22];
    GroupCutPoints(value, cuts, 1);
    int best = 0;
    for (int i = 1; i <= cuts[0]; ++i) best = std::max(best, (cuts[i] >> 10) & 31);
    if (best > 4) {
      CandListDropBelow(cuts, best);
      CandidateClassListScored(cuts, 0, 0x100);
    }
  }
  if (!Any(0x100)) EscapeDirectionMoves(value, colour);
}

// Measures against s.distColour, so ShapeStep selects the map of the group's colour before calling
// this.
int AnchorAtOwnDistance2(uint32_t point) {
  GoEngineState& s = S();
  uint16_t p = static_cast<uint16_t>(point & 0x1ff);
  if (DistanceMapDistance(p, s.distColour) == 2) AnchorAddAll(p);
  return 0;
}

// Works from urgent to quiet: single-string groups first, then unsettled strings and cuts, links,
// escape, and regions and shapes when little else came up. Point 0, groups already done and points
// without a stone are left before any list is pushed, so those returns need no pop.
void MoveGenDefendGroup(uint16_t w) {
  GoEngineState& s = S();
  uint16_t p = w & 0x1ff;
  if (p == 0 || ListFind(p, s.groupsDone) || !IsStone(p)) return;
  Group g;
  GroupLoad(g, w);
  const int st = g.status;
  const uint16_t v = g.value;
  const uint32_t other = g.colour ^ kGoOffBoard;
  int n = GroupStringsCollect(&g.fill);
  CatSetSelectA();
  CatSetClear();
  CandListPush(s.defendMoves, kOutputLimit);
  uint16_t l1[12], l2[12];
  l2[0] = 0;
  UnsettledOf(other, l1);
  GroupShapeMovesDefend(&g.fill);
  GroupEmptyShapeMoves(&g.fill);
  GroupSideRecords(g.index, g.sides, 11);
  SideMovesForGroup(g.sides, g.colour);

  // Declared ahead of the first goto because C++ does not allow a jump into the scope of an
  // initialised variable. The later stages keep theirs inside a block for the same reason.
  uint16_t r = 0;
  bool a = false;
  if ((v & (kV13 | kV14 | kV15)) && n == 1 && StringTacticalStatus(StringHead(p)) != 0 && st != 5) {
    StringMovesOffer(l1);
    Take(0x0f);
    GroupLinkDefence(&g.fill);
    if (!Any(8)) Take(0x10);
    goto end;
  }
  UnsettledOf(g.colour, l2);
  CutCandidatesCollect(g, st < 6);
  // With status above 5 this stage is the end in any case; with a lower status the work goes on if
  // the strings and cuts gave no move.
  if (st > 5 || l2[0] || l1[0]) {
    EvaluateCuts();
    Take(0x4000);
    if (st > 1) StringMovesOffer(l2);
    StringMovesOffer(l1);
    if (s.defendMoves[0] || st > 5) goto end;
  }
  r = GroupWeakNeighbour(&g.fill);
  GroupLinkDefence(&g.fill);
  if (Any(8)) s.linkCutFound = 1;
  if (!s.linkCutFound && !Any(3)) EscapeDirectionMoves(v, g.colour);
  a = Any(0x20) && r != 0;
  if (!s.linkCutFound && !Any(0x17) && l1[0] == 0 && (v & kV15) && st == 0) {
    ShapeStep(g);
    goto end;
  }
  GroupRegions(g.index, s.groupRegionList);
  // Nothing presses on the group: no near moves, no cut, no unsettled enemy string, few stones and
  // no region of a level above 0 in first place. A shape step is then enough. Category 0x20
  // prevents this shortcut in mode 7 alone.
  if (!a && !Any(3) && (s.activeMode != 7 || !Any(0x20)) &&
      (s.groupRegionList[0] == 0 || ((s.groupRegionList[1] >> 11) & 3) == 0) &&
      !GroupHasManyStones(&g.fill) && st != 5 && !Any(4) && !s.linkCutFound && l1[0] == 0) {
    ShapeStep(g);
    goto end;
  }
  {
    // Emptying l2 makes the later offers of own strings do nothing and also satisfies the l2 test
    // before category 0x20 is taken.
    if (st < 2 && (v & kV15) && r == 0) l2[0] = 0;
    if (l1[0] && st < 6) {
      Take(3);
      StringMovesOffer(l1);
      if (s.defendMoves[0]) goto end;
    }
    if (!(v & (kV15 | kV14)) && s.sideMoveLength > 6 && (st > 4 || !(v & kV13))) {
      if (st < 6) {
        StringMovesOffer(l1);
        if (st < 5) Take(4);
      }
      EvaluateCuts();
      Take(0x4000);
      StringMovesOffer(l2);
      goto end;
    }
    bool b = s.linkCutFound || Any(7) || a;
    // This is bit 13 of the entry word, not the same bit of the group's value that kV13 tests.
    if (!b && (v & kV15) && (w & 0x2000)) RaceMovesForGroup(p);
    if (l2[0] && (l1[0] || st > 1)) {
      StringMovesOffer(l2);
      StringMovesOffer(l1);
      Take(3);
      if (s.defendMoves[0]) goto end;
    }
    StringMovesOffer(l1);
    Take(0x0c);
    if (Any(0x20) && !(v & (kV13 | kV14 | kV15)) && st == 5 && s.edgeCounts[1] >= 5) {
      uint16_t last = HistoryLastMove();
      // The work goes on from here if the last move is a stone that touches no stone of this
      // group; otherwise the output so far is kept.
      if (!(last && IsStone(last) && LastMoveAwayFromGroup(p, last))) goto end;
    }
    Take(3);
    if (!Any(8)) Take(0x10);
    if ((r != 0 || st != 5) && !Any(4) && l2[0] == 0 && s.linksOther[0] == 0 &&
        s.linksNearLast[0] == 0) {
      Take(0x20);
    }
    if (b || Any(0x30) || l1[0]) {
      EvaluateCuts();
      Take(0x4000);
    }
    // Region moves involve trial plays and new analyses for each candidate, so they wait until the
    // cheaper sources have left the output empty.
    if (s.defendMoves[0] == 0) GroupRegionMoves(p, g.index, v, g.colour, &g.fill, g.sides);
    if (v & kV15) Take(0x40);
    ShapeStep(g);
  }
// Each goto above lands here, which keeps the push of defendMoves matched by one pop.
end:
  CandListPop();
  SaveGroupMoves(g, s.defendMoves);
  CandListsReset();
}

// The attacking counterpart, with e the group's colour and x the attacker's. Status 6 and 7 take a
// short path of string moves and cuts. Lower ones go through links, eye attack, regions and side
// moves, with later categories taken when the earlier ones brought nothing.
void MoveGenKillGroup(uint16_t w) {
  GoEngineState& s = S();
  uint16_t p = w & 0x1ff;
  if (p == 0 || ListFind(p, s.groupsDone) || !IsStone(p)) return;
  Group g;
  GroupLoad(g, w);
  const int st = g.status;
  const uint16_t v = g.value;
  const uint32_t e = g.colour;
  const uint32_t x = e ^ kGoOffBoard;
  const int mode = s.activeMode;
  const int moves = HistoryCount();
  GroupStringsCollect(&g.fill);
  int k = 0;
  for (int i = 1; i <= g.fill.cell[0]; ++i) {
    // Counts the cells that lack the mark for the group's colour; above 29 this can end the search
    // early further down.
    if (!(s.points[g.fill.cell[i]] & ((e & kPwColour) << 6))) ++k;
  }
  CandListPush(s.attackMoves, kOutputLimit);
  CatSetSelectA();
  CatSetClear();
  uint16_t l1[12], l2[12];
  l2[0] = 0;
  UnsettledOf(x, l1);
  CutCandidatesCollect(g, st < 6);
  GroupShapeMovesAttack(&g.fill);
  GroupEmptyShapeMoves(&g.fill);
  if (st < 6) {
    UnsettledOf(e, l2);
    GroupSideRecords(g.index, g.sides, 11);
    if (l2[0] == 0) GroupLinkAttack(&g.fill);
    if (st < 2 && l2[0] == 0 && !Any(0x18) && !s.computing) goto end;
    GroupEyeAttack(p, x);
    if (Any(0x100)) CatRemove(3);
    for (int i = 1; i <= g.fill.cell[0]; ++i) {
      if (PointColour(g.fill.cell[i]) == e) TwoLibertyScan(g.fill.cell[i]);
    }
    if (Any(8)) s.linkCutFound = 1;
    if (st > 1 && l2[0]) {
      StringMovesOffer(l1);
      StringMovesOffer(l2);
      if (s.attackMoves[0]) goto end;
    }
    GroupRegions(g.index, s.groupRegionList);
    for (int i = 1; i <= s.groupRegionList[0]; ++i) RegionReduceMove(s.groupRegionList[i]);
    SideMovesForGroup(g.sides, x);
    if (Any(4)) {
      uint16_t side[52];
      side[0] = 0;
      CatCollect(4, side, 51);
      // The category is emptied before the filtered list is offered back, otherwise the dropped
      // points would remain in it. If the filter leaves nothing, the attack ends here.
      CatRemove(4);
      DropFarFromOwn(side);
      CandidateClassList(side, 4);
      if (side[0] == 0) goto end;
    }
    if (!(v & kV15) && mode != 3 && mode != 7 && k > 29 && CandidatesHaveCategory(0x10c)) {
      if (mode == 4) StringMovesOffer(l1);
      Take(8);
      StringMovesOffer(l2);
      goto end;
    }
    if (l2[0] == 0 && !Any(0x10) && st != 0 && !Any(4)) {
      uint16_t shapes[22];
      SideRecordShapes(g.sides, x, shapes, 21);
      int found = shapes[0];
      DropFarFromOwn(shapes);
      // Finding shapes and losing all of them to the filter ends the attack; finding none in the
      // first place does not.
      if (found && shapes[0] == 0) goto end;
      CandidateClassListScored(shapes, 0, 0x1000);
    }
    int u = 0;
    const uint16_t* regions = s.groupRegionList;
    // One region with bits 13 and 14 clear and a level above 1 qualifies, for example 0x1000,
    // whose level is 2.
    if (regions[0] == 1 && !(regions[1] & 0x4000) && ((regions[1] >> 11) & 3) > 1 &&
        !(regions[1] & 0x2000)) {
      RegionInsideMoves(regions[1] & 0x1ff, e, 0x1000);
      u = CatCount(0x1000);
    }
    if (!Any(0x134) && (s.computing || s.edgeCounts[1] < 5)) {
      uint16_t eyes[42];
      EyeSpaceList(&g.fill, x, eyes, 41);
      if (st > 1) CandListDropBelow(eyes, 6);
      for (int i = 1; i <= eyes[0]; ++i) ScoreReadOffer(eyes[i]);
    }
    if (!Any(0x1014) && st == 5 && (v & kV15) && u == 0 && regions[0]) {
      s.regionColour = e;
      for (int i = 1; i <= regions[0]; ++i) RegionVitalOffer(regions[i]);
      if (!Any(0x400) && regions[0] == 1) RegionOpenAreaShape(regions[1] & 0x1ff, e);
    }
    if (l1[0] == 0) {
      Take(0x1c);
      if (st > 1) StringMovesOffer(l2);
      if (CatCount(0x400) < 4) {
        Take(3);
        if (!Any(3)) {
          // A chain of fallbacks: each line opens wider categories when the stronger ones named in
          // its test are empty.
          if (!(Any(0x124) || s.linkCutFound)) Take(0x1600);
          if (!Any(4)) Take(0x100);
          if (!Any(0x104)) Take(0x20);
          if (regions[0]) Take(0x800);
          if (!Any(0x1934) && !s.linkCutFound && st > 1) {
            EvaluateCuts();
            Take(0x8000);
          }
          if (s.computing && (v & kV15) && st < 4 &&
              (s.scoreBalance > 3 || s.scoreBalance < -9)) {
            Take(0x800);
            uint16_t last = HistoryLastMove();
            uint32_t marks = ColourOwnMask(x) & kPwLinkMarks;
            static constexpr uint16_t kSteps[4] = {0x0f00, 0xf000, 0x00f0, 0x000f};
            if (s.attackMoves[0] == 0 && last) {
              for (uint16_t m : kSteps) {
                // Tries the empty points beside the last move that carry a link mark of the
                // attacker.
                uint16_t q = PointStep(last, m);
                if (q && PointColour(q) == 0 && (s.points[q] & marks)) CandidatePutCurrent(q);
              }
            }
            if (s.attackMoves[0] == 0) {
              uint16_t eyes[22];
              EyeSpaceList(&g.fill, s.genColour, eyes, 21);
              if (eyes[0]) CandidateAddToScored(eyes[1] & 0x1ff, 10, s.attackMoves, kOutputLimit);
            }
          }
        }
      }
    } else {
      StringMovesOffer(l2);
      StringMovesOffer(l1);
    }
  } else {
    StringMovesOffer(l1);
    if (s.scoreBalance < 11 || moves < 91) {
      if (!Any(4)) Take(3);
      bool cuts = mode == 3 || mode == 6 || mode == 7 || moves >= 111 ||
                  (moves > 60 && s.scoreBalance < -20);
      if (cuts) {
        EvaluateCuts();
        Take(0x8000);
      }
    }
  }
end:
  CandListPop();
  if ((v & kV15) && st < 4 && s.computing && s.attackMoves[0] == 0) {
    uint16_t eyes[22];
    EyeSpaceList(&g.fill, x, eyes, 21);
    // The score grows with the area: a fill of 30 cells gives 60.
    if (eyes[0]) CandidateAddScored(eyes[1] & 0x1ff, static_cast<int16_t>(2 * g.fill.cell[0]));
  }
  SaveGroupMoves(g, s.attackMoves);
  CandListsReset();
}
