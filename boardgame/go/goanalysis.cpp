/*
 * Judges a Go position: it gathers stones into groups, gives each a status from 0 to 7 where under
 * 2 is dead, and turns the result into territory, influence and scores for both colours.
 * GoAnalysePosition drives the steps, and their order matters because each reads bits and tables
 * that earlier ones left in the current engine state. Settling hands the ground of dead groups to
 * the other colour and merges the groups around them through groupAlias, after which the merged
 * groups are evaluated again. PositionEvaluate then adds up the points.
 */
#include "boardgame/go/goanalysis.h"

#include <cstddef>
#include <vector>

#include "boardgame/go/goareas.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/goedges.h"
#include "boardgame/go/gogeometry.h"
#include "boardgame/go/gomaps.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

constexpr uint32_t kPwHighBits = 0x7fff0000;  // bits 16-30

// Rows are 19 apart whatever the board size, so the column tests are what stop a step of 1 from
// leaving the side of a smaller board. Returns how many entries of out are filled.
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
bool IsEmpty(uint16_t p) { return (S().points[p] & kPwColour) == 0; }
// The XOR swaps black and white, and so needs a stone's colour: 0 would come back as the off-board
// value.
uint32_t OtherColour(uint32_t c) { return c ^ kGoOffBoard; }
uint32_t TerritoryBit(uint32_t c) { return c << 8; }
uint32_t GroupColourBit(uint32_t c) { return c << 6; }
uint32_t LinkMarksOf(uint32_t c) { return ColourOwnMask(c) & kPwLinkMarks; }
int Dist(uint16_t p, uint32_t c) { return DistanceMapDistance(p, c); }
// Returns 0 when no stone of the colour reaches the point, which cannot be mistaken for a point
// since numbering starts at 1.
uint16_t Nearest(uint16_t p, uint32_t c) {
  return Dist(p, c) >= 63 ? 0 : DistanceMapNearest(p, c);
}

// Size of the region of points carrying `mark` and no stone, flooded from p.
int MarkedRegionSize(uint16_t p, uint32_t mark) {
  std::vector<uint8_t> seen(kGoPointCount, 0);
  std::vector<uint16_t> stack{p};
  // The start point is counted without being tested, and points are marked when pushed rather than
  // when popped, so none is counted twice.
  seen[p] = 1;
  int n = 0;
  while (!stack.empty()) {
    uint16_t q = stack.back();
    stack.pop_back();
    ++n;
    uint16_t nb[4];
    for (int i = 0, c = Neighbours(q, nb); i < c; ++i) {
      uint16_t r = nb[i];
      uint32_t w = S().points[r];
      if (seen[r] || (w & kPwColour) || !(w & mark)) continue;
      seen[r] = 1;
      stack.push_back(r);
    }
  }
  return n;
}

// ---- Groups ----

void MarkUnreachable() {
  GoEngineState& s = S();
  s.freeSeed = 0;
  for (uint16_t p = 1; p <= s.lastPoint; ++p) {
    if (!OnBoard(p) || !IsEmpty(p)) continue;
    // A distance of 63 or more means the colour does not reach the point, which then goes to the
    // other colour. A point neither reaches gets both marks, and PointScore sorts those out later.
    int db = Dist(p, kGoBlack);
    int dw = Dist(p, kGoWhite);
    if (db >= 63) {
      s.points[p] |= kPwWhiteTerritory;
      // Only one seed is kept, the last found in the scan, at a distance of 9 to 62 from the
      // colour that does reach it.
      if (dw < 63 && dw > 8) s.freeSeed = p;
    }
    if (dw >= 63) {
      s.points[p] |= kPwBlackTerritory;
      if (db < 63 && db > 8) s.freeSeed = p;
    }
  }
}

// A region far from the only colour that reaches it is open ground, not
// territory yet.
void ClearFreeRegion() {
  GoEngineState& s = S();
  if (!s.freeSeed) return;
  std::vector<uint8_t> seen(kGoPointCount, 0);
  std::vector<uint16_t> stack{s.freeSeed};
  seen[s.freeSeed] = 1;
  while (!stack.empty()) {
    uint16_t q = stack.back();
    stack.pop_back();
    uint16_t nb[4];
    for (int i = 0, c = Neighbours(q, nb); i < c; ++i) {
      uint16_t r = nb[i];
      uint32_t& w = s.points[r];
      if (!(w & kPwTerritory)) continue;
      // The mark is cleared even on a point that carries link marks, but the flood does not go on
      // from there. The seed loses its own mark when one of its neighbours is processed.
      w &= ~kPwTerritory;
      if (!seen[r] && !(w & kPwLinkMarks)) {
        seen[r] = 1;
        stack.push_back(r);
      }
    }
  }
}

uint32_t g_areaGroup;  // group index the area collector keeps

// Flood callback that sorts a point into one of three lists: the group's area growing up from
// fillFront, the empty boundary points growing down from fillBack, and the string heads of stones
// met on the way in fillOther. GroupAreaFill must have set g_areaGroup and selected the distance
// map first.
int GroupAreaCollect(uint32_t point) {
  GoEngineState& s = S();
  uint16_t n = static_cast<uint16_t>(point & 0x1ff);
  uint32_t w = s.scratchWord;
  auto toOther = [&](uint16_t q) {
    // The visited mark goes on the string's head, not on the stone met, so a string touched at
    // several stones is listed once.
    uint16_t h = s.strings[s.points[q] & kPwStringIndex] & 0x1ff;
    if (!(s.points[h] & kPwVisited)) {
      *s.fillOther++ = h;
      s.points[h] |= kPwVisited;
    }
  };
  auto toBoundary = [&](uint16_t q) {
    *s.fillBack-- = q;
    s.points[q] |= kPwVisited;
  };
  uint32_t colour = s.distColour;
  uint32_t otherBlockers = s.distBlockers & ~kPwColour;
  if (!(w & kPwColour) && (w & otherBlockers)) {
    toBoundary(n);
    uint16_t nb[4];
    for (int i = 0, c = Neighbours(n, nb); i < c; ++i) {
      uint32_t v = s.points[nb[i]];
      if ((v & kPwVisited) || !(v & s.distBlockers)) continue;
      if (v & kPwColour) {
        toOther(nb[i]);
      } else {
        toBoundary(nb[i]);
      }
    }
    return 0;
  }
  if (!(w & GroupColourBit(colour)) && (w & s.distBlockers)) {
    if (w & kPwColour) {
      toOther(n);
    } else {
      toBoundary(n);
    }
    return 0;
  }
  if (w & kPwColour && (w & kPwColour) != colour) {
    toOther(n);
    return 0;
  }
  // The low nine bits name the nearest stone of the colour. The point joins the area only if that
  // stone's group, after merging, is the one wanted.
  uint16_t near = s.distOwn[n] >= kGoDistNone ? 0 : (s.distOwn[n] & 0x1ff);
  if (near && static_cast<uint32_t>(GroupIndex(near)) == g_areaGroup) {
    *s.fillFront++ = n;
    s.points[n] |= kPwVisited;
  }
  return 0;
}

int CountStones(FillList* fill, uint32_t colour) {
  int n = 0;
  for (int i = 1; i <= fill->cell[0]; ++i) {
    if ((S().points[fill->cell[i]] & kPwColour) == colour) ++n;
  }
  return n;
}

bool LastTwoPasses() {
  const uint16_t* h = S().history;
  // Entry 0 holds the number of moves and a move whose low nine bits are 0 is a pass. The length
  // test comes first so that both entries exist.
  return h[0] >= 2 && (h[h[0]] & 0x1ff) == 0 && (h[h[0] - 1] & 0x1ff) == 0;
}

void ReevaluateChanged() {
  GoEngineState& s = S();
  if (!s.groupsChanged[0]) return;
  AreaCountAll();
  for (int i = 1; i <= s.groupsChanged[0]; ++i) {
    int g = s.groupsChanged[i];
    // Groups at status 6 or 7 count as settled and keep their status; only the lower ones can
    // change after a merge.
    if (((s.groups[g] >> 9) & 7) < 6) GroupEvaluate(g);
  }
}

int StatusOfIndex(int g) { return g >= 1 && g <= kGoGroupCount ? (S().groups[g] >> 9) & 7 : 0; }

}  // namespace

void GroupsBuild() {
  GoEngineState& s = S();
  s.groups[0] = 0;
  s.groupAlias[0] = 0;
  FillList& fill = s.scratchFill;
  for (uint16_t p = 1; p <= s.lastPoint; ++p) {
    uint32_t c = s.points[p] & kPwColour;
    if (c != kGoBlack && c != kGoWhite) continue;
    if (s.points[p] & kPwGroupIndex) continue;
    FloodFill(p, &fill, c >> 2, OtherColour(c), FillCollect);
    int index;
    // Once the table is full, further groups share the last index. They get no entry of their own,
    // so the word and border stored there still describe the group that took it first.
    if (s.groups[0] < kGoGroupCount) {
      index = ++s.groups[0];
      s.groups[index] = p;
      s.groupAlias[index] = static_cast<uint8_t>(index);
      s.groupValue[index] = 0;
      s.groupBorder[index] = static_cast<uint8_t>(fill.cell[364] > 255 ? 255 : fill.cell[364]);
    } else {
      index = kGoGroupCount;
    }
    uint32_t bits = GroupColourBit(c) | static_cast<uint32_t>(index) << 24;
    for (int i = 1; i <= fill.cell[0]; ++i) s.points[fill.cell[i]] |= bits;
  }
}

void GoAnalysePosition(int final) {
  GoEngineState& s = S();
  // A group count of 0 stands for a position not yet analysed. With groups already present only
  // the scoring runs again, so the count must be zeroed after the stones change.
  if (s.groups[0] == 0) {
    for (uint16_t p = 1; p <= s.lastPoint; ++p) {
      // Old group bits must go before GroupsBuild, which skips any stone that already carries a
      // group index.
      if (OnBoard(p)) s.points[p] &= ~kPwHighBits;
    }
    GroupsBuild();
    EdgesAnalyse();
    if (s.history[0] != 0) {
      MarkUnreachable();
      ClearFreeRegion();
    }
    AreaCountAll();
    GroupsEvaluate();
  }
  PositionEvaluate(final);
}

// ---- Accessors ----

int GroupIndex(uint16_t p) { return S().groupAlias[(S().points[p] >> 24) & 31]; }

// The index comes through groupAlias, so a stone of a merged group yields the word of the group it
// was merged into. The word holds a point in its low nine bits, the status in the next three and
// flags above.
uint16_t GroupWord(uint16_t p) {
  int i = GroupIndex(p);
  return i >= 1 && i <= kGoGroupCount ? S().groups[i] : 0;
}

uint16_t GroupPoint(uint16_t p) { return GroupWord(p) & 0x1ff; }
// A point without a group has word 0 and so reads as status 0, which GroupDead takes for dead.
// Callers must know there is a group before trusting the answer.
int GroupStatus(uint16_t p) { return (GroupWord(p) >> 9) & 7; }
bool GroupDead(uint16_t p) { return GroupStatus(p) < 2; }
bool GroupWeak(uint16_t p) { return GroupStatus(p) < 4; }
bool GroupUnsettled(uint16_t p) { return GroupStatus(p) < 6; }
int GroupAliasOf(int index) { return S().groupAlias[index & 31]; }

void GroupSetStatus(int index, int status) {
  if (index < 1 || index > kGoGroupCount) return;
  uint16_t& g = S().groups[index];
  // Only the three status bits change; the point and the flags stay. The index is used as given,
  // without following groupAlias.
  g = static_cast<uint16_t>((g & ~0xe00) | (status & 7) << 9);
}

void FillNeighbourGroups(FillList* fill, uint16_t* list, int limit) {
  // The fill keeps its lists back to back: a count and the area cells, then a second count and the
  // string heads of the stones met around it.
  uint16_t* heads = fill->cell + fill->cell[0] + 1;
  for (int i = 1; i <= heads[0]; ++i) {
    uint16_t gp = GroupPoint(heads[i]);
    if (gp) ListAddUnique(gp, list, limit);
  }
}

void GroupAreaFill(uint16_t p, FillList* fill) {
  uint32_t colour = S().points[p] & kPwColour;
  DistanceMapSelect(colour);
  g_areaGroup = static_cast<uint32_t>(GroupIndex(p));
  FloodFill(p, fill, GroupColourBit(colour), 0, GroupAreaCollect);
}

int OpenPointsOfArea(FillList* area, uint16_t* list) {
  list[0] = 0;
  if (!area->cell[0]) return 0;
  // The first cell is expected to be a stone of the group, since its colour decides whose area
  // this is; otherwise the count is 0.
  uint32_t own = S().points[area->cell[1]] & kPwColour;
  if (own != kGoBlack && own != kGoWhite) return 0;
  int n = 0;
  for (int i = 1; i <= area->cell[0]; ++i) {
    uint16_t q = area->cell[i];
    if (!IsEmpty(q) || Dist(q, own) != 2 || Dist(q, OtherColour(own)) <= 1) continue;
    if (PointEdgeLine(q) < 3) continue;
    // The return value counts each open point, even beyond what the bounded list takes.
    ++n;
    ListPushBounded(q, list, 11);
  }
  return n;
}

// ---- Evaluation ----

void GroupEvaluate(int index) {
  GoEngineState& s = S();
  if (index < 1 || index > s.groups[0]) return;
  // The word is saved because flags for a large area or many stones are set in it below, only for
  // the length of this evaluation.
  uint16_t kept = s.groups[index];
  uint16_t p = kept & 0x1ff;
  int g = GroupIndex(p);
  if (g < 1) g = index;

  PointListOf<19> edges;
  GroupSideRecords(g, edges, 20);
  uint16_t V = SideRecordsScore(edges);
  int e = V >= 0x2000 ? 2 : (V > 0 ? 1 : 0);

  int status = -1;
  int O = 0;
  uint16_t value = static_cast<uint16_t>(s.groupValue[g]);
  // A groupValue of 0 means it has not been worked out yet. Later evaluations reuse the stored
  // value, so the open point count O is then 0 and plays no part in the status.
  if (value == 0) {
    FillList& fill = s.scratchFill;
    GroupAreaFill(p, &fill);
    uint32_t own = s.points[p] & kPwColour;
    int stones = CountStones(&fill, own);
    int empties = 0;
    for (int i = 1; i <= fill.cell[0]; ++i) {
      uint16_t q = fill.cell[i];
      if (!IsEmpty(q)) continue;
      ++empties;
      int d2 = Dist(q, OtherColour(own));
      if (Dist(q, own) == 2 && d2 > 6 && d2 < 63 && PointEdgeLine(q) >= 3) ++O;
    }
    if (empties > 12) s.groups[index] |= 0x8000;
    if (stones > 5) s.groups[index] |= 0x4000;
    if (O != 0 && stones > 3) status = 6;
    value = GroupEscapeDirection(&fill);
  }
  if (value == 0) {
    value = kGroupNoEscape;
  } else if (s.settlePass == 0) {
    // The cut point and escape flags are worked out only before settling starts; later passes
    // carry them along inside the stored value.
    FillList& fill = s.scratchFill;
    GroupAreaFill(p, &fill);
    PointListOf<20> cuts;
    GroupCutPoints(value, cuts, 0);
    if (cuts[0]) value |= kGroupCutPoints;
    if (EscapeBlocked(value) != 3) value |= kGroupEscapeShut;
  }
  s.groupValue[g] = static_cast<int16_t>(value);

  PointListOf<10> regions;
  uint16_t measure = GroupRegions(index, regions);
  // Two counts are packed in one number: a measure of 0x23 gives A = 3 and B = 2.
  int A = measure & 15;
  int B = measure >> 4;
  bool flagFree = !(value & 0xe000);

  if (status < 0) {
    // The first matching case wins, so the order matters. With A = 1, B = 1, e = 1 and O = 0, a
    // group whose value has none of the top three flags gets 6 through B + e, while a flagged one
    // falls through to 5 through A + e.
    if (B >= 2) status = 7;
    else if (O >= 5 && A >= 3) status = 6;
    else if (flagFree && A + e >= 3) status = 6;
    else if (e == 2) status = 6;
    else if (A + e >= 4) status = 6;
    else if (flagFree && B + e >= 2) status = 6;
    else if (A + e >= 2) status = 5;
    else if (A + e == 1 && O != 0) status = 5;
    else if (e && B) status = 3;
    else if (!(value & kGroupNoEscape) && V) status = 3;
    else status = 0;
  }
  // From here on the status can only rise, until the override below. A group without the top flags
  // ends at 4 or more, so the next two tests concern flagged groups only.
  if (status < 4 && flagFree) status = 4;
  if (status < 2) {
    if (O) status = 3;
    else if (!(value & kGroupNoEscape)) status = 2;
    else if (V || A) status = 1;
  }
  if (status < 2 && edges[0] && SideRecordsPatternValue(edges) > 9) status = 3;
  // A manual toggle comes last so that it overrides whatever was worked out: 1 forces status 0,
  // and other nonzero values force 7.
  if (s.deadToggled[p]) status = s.deadToggled[p] == 1 ? 0 : 7;
  s.groups[index] = kept;
  GroupSetStatus(index, status);
}

void GroupsEvaluate() {
  GoEngineState& s = S();
  s.settlePass = 0;
  for (int i = 1; i <= s.groups[0]; ++i) GroupEvaluate(i);
  GroupsSettle();
  // The list is emptied so that the final re-evaluation covers only groups merged by
  // StatusCorrections; those from settling have had theirs.
  s.groupsChanged[0] = 0;
  StatusCorrections();
  ReevaluateChanged();
}

void GroupsSettle() {
  GoEngineState& s = S();
  s.handledGroups[0] = 0;
  s.racePairs[0] = 0;
  bool changed = true;
  // A handover can change the standing of other groups, so the races are scanned again after each
  // pass that merged something, four passes at most.
  while (changed && ++s.settlePass <= 4) {
    changed = false;
    PointListOf<31> weak;
    weak[0] = 0;
    for (int i = 1; i <= s.groups[0]; ++i) {
      if (s.groupAlias[i] != i || ((s.groups[i] >> 9) & 7) >= 6) continue;
      int border = s.groupBorder[i] > 127 ? 127 : s.groupBorder[i];
      // The key puts the inverted border above the nine point bits, so the descending sort brings
      // the smallest border first: border 3 gives 124 and border 40 gives 87. The cap at 127 keeps
      // the key within 16 bits.
      ListPushBounded(static_cast<uint16_t>((127 - border) << 9 | (s.groups[i] & 0x1ff)), weak, 32);
    }
    ListSortDescending(weak);
    for (int i = 1; i <= weak[0]; ++i) RaceScanGroup(weak[i] & 0x1ff);

    s.groupsChanged[0] = 0;
    for (int i = 1; i <= s.racePairs[0]; ++i) {
      if (s.racePairCode[i] <= 1) continue;
      // Pairs are (capturer << 8) | captured: group a is the low byte.
      int a = s.racePairs[i] & 0xff;
      bool guarded = false;
      for (int j = 1; j <= s.racePairs[0]; ++j) {
        if (s.racePairCode[j] != 0 && (s.racePairs[j] >> 8) == a) guarded = true;
      }
      // A group that is itself the capturer in another live pair is not handed over yet, as that
      // race could still save it.
      if (!guarded && StatusOfIndex(a) < 2) {
        DeadGroupHandover(s.groups[a]);
        // A race settled by the handover leaves the winner's status alone.
        s.racePairCode[i] = 4;
      }
    }
    if (s.groupsChanged[0]) {
      changed = true;
      ReevaluateChanged();
    }
  }
  for (int i = 1; i <= s.racePairs[0]; ++i) {
    int code = s.racePairCode[i];
    if (!code) continue;
    int a = s.racePairs[i] & 0xff;
    int b = s.racePairs[i] >> 8;
    s.groups[a] |= kGroupInRace;
    s.groups[b] |= kGroupInRace;
    // Code 1 lifts both sides to 6, and other codes except 4 set the capturer to 3. Clearing the
    // pair leaves only those with code 0 for the loop below.
    if (code == 1) {
      GroupSetStatus(a, 6);
      GroupSetStatus(b, 6);
    } else if (code != 4) {
      GroupSetStatus(b, 3);
    }
    s.racePairs[i] = 0;
  }
  for (int i = 1; i <= s.racePairs[0]; ++i) {
    if (!s.racePairs[i]) continue;
    int a = s.racePairs[i] & 0xff;
    int b = s.racePairs[i] >> 8;
    int sa = StatusOfIndex(a), sb = StatusOfIndex(b);
    // The race is dropped when either side is settled, when just one side stands at 5, or when
    // either has an escape. Statuses 4 and 2 without an escape stay in the race, and the 2 is
    // raised to 3.
    bool drop = sa > 5 || sb > 5 || (sa == 5 && sb < 5) || (sb == 5 && sa < 5) ||
                !(s.groupValue[a] & kGroupNoEscape) || !(s.groupValue[b] & kGroupNoEscape);
    if (drop) {
      s.racePairs[i] = 0;
      continue;
    }
    s.groups[a] |= kGroupInRace;
    s.groups[b] |= kGroupInRace;
    if (sa < 3) GroupSetStatus(a, 3);
    if (sb < 3) GroupSetStatus(b, 3);
  }
}

void DeadGroupHandover(uint16_t entry) {
  GoEngineState& s = S();
  uint16_t p = entry & 0x1ff;
  uint32_t X = s.points[p] & kPwColour;
  if (X != kGoBlack && X != kGoWhite) return;
  uint32_t O = OtherColour(X);
  // The territory test catches a group whose ground was already handed over, even after
  // handledGroups has been emptied.
  if (ListFind(p, s.handledGroups) || (s.points[p] & TerritoryBit(O))) return;
  ListAddUnique(p, s.handledGroups, 31);

  FillList area;
  GroupAreaFill(p, &area);
  std::vector<uint16_t> work;
  uint16_t* boundary = FillBoundary(&area);
  for (int i = 1; i <= boundary[0]; ++i) work.push_back(boundary[i]);
  // Inside the area a point gets both the territory and the group mark of the capturing colour;
  // the boundary points worked through later get the territory mark alone.
  s.deadMask = TerritoryBit(O) | GroupColourBit(O);
  uint32_t oLinks = LinkMarksOf(O);
  for (int i = 1; i <= area.cell[0]; ++i) {
    uint16_t q = area.cell[i];
    uint32_t& w = s.points[q];
    if ((w & kPwColour) == O) continue;
    if (!(w & kPwColour) && (w & oLinks)) {
      work.push_back(q);
    } else {
      w |= s.deadMask;
    }
  }

  DistanceMapSelect(X);
  s.deadMask = TerritoryBit(O);
  std::vector<uint8_t> queued(kGoPointCount, 0);
  for (uint16_t q : work) queued[q] = 1;
  // The loop goes by index because work grows while it runs. A boundary point is taken over only
  // if each neighbour belongs to the capturing colour, is already marked, or opens into a pocket
  // of fewer than 60 points that the dead colour cannot reach.
  for (std::size_t k = 0; k < work.size(); ++k) {
    uint16_t q = work[k];
    uint32_t w = s.points[q];
    if ((w & s.deadMask) || !(w & s.distBlockers)) continue;
    std::size_t mark = work.size();
    bool candidate = true;
    std::vector<uint16_t> enclosed;
    uint16_t nb[4];
    for (int i = 0, c = Neighbours(q, nb); i < c && candidate; ++i) {
      uint16_t n = nb[i];
      uint32_t v = s.points[n];
      if ((v & kPwColour) == O || (v & oLinks) || (v & s.deadMask)) {
        if ((v & oLinks) && !(v & kPwColour) && !queued[n] && work.size() < 360) {
          queued[n] = 1;
          work.push_back(n);
        }
        continue;
      }
      if (!(v & kPwColour) && Dist(n, X) >= 63) {
        // The empty pocket behind it must be small enough to be enclosed.
        std::vector<uint8_t> seen(kGoPointCount, 0);
        std::vector<uint16_t> pocket{n};
        seen[n] = 1;
        for (std::size_t j = 0; j < pocket.size() && pocket.size() < 60; ++j) {
          uint16_t m[4];
          for (int t = 0, cc = Neighbours(pocket[j], m); t < cc; ++t) {
            uint32_t u = s.points[m[t]];
            if (seen[m[t]] || (u & (kPwColour | kPwLinkMarks | kPwOwnerMarks))) continue;
            seen[m[t]] = 1;
            pocket.push_back(m[t]);
          }
        }
        if (pocket.size() < 60) {
          enclosed.insert(enclosed.end(), pocket.begin(), pocket.end());
          continue;
        }
      }
      candidate = false;
    }
    if (candidate) {
      s.points[q] |= s.deadMask;
      for (uint16_t t : enclosed) s.points[t] |= s.deadMask;
    } else {
      // A rejected point takes back the neighbours it queued and frees their marks, so another
      // point can still bring them in.
      for (std::size_t j = mark; j < work.size(); ++j) queued[work[j]] = 0;
      work.resize(mark);
    }
  }

  // The groups of the other colour round the dead one now form one group.
  int target = 0;
  uint16_t smallest = 0xffff;
  auto merge = [&](uint16_t stone) {
    int g = GroupIndex(stone);
    if (g < 1) return;
    if (!target) target = g;
    uint16_t v = static_cast<uint16_t>(s.groupValue[g]);
    // Values compare as unsigned with the flags in the high bits, so one without the top three
    // flags wins: of 0x8005 and 0x0012 the merged group keeps 0x0012.
    if (v < smallest) smallest = v;
    if (g == target) return;
    for (int i = 1; i <= s.groups[0]; ++i) {
      // Each alias that led to g is redirected, including those from earlier merges, so a single
      // lookup in groupAlias is enough.
      if (s.groupAlias[i] == g) s.groupAlias[i] = static_cast<uint8_t>(target);
    }
  };
  uint16_t* heads = area.cell + area.cell[0] + 1;
  for (int i = 1; i <= heads[0]; ++i) {
    if ((s.points[heads[i]] & kPwColour) == O) merge(heads[i]);
  }
  for (int i = 1; i <= area.cell[0]; ++i) {
    if ((s.points[area.cell[i]] & kPwColour) == O) merge(area.cell[i]);
  }
  if (target) {
    ListAddUnique(static_cast<uint16_t>(target), s.groupsChanged, 20);
    s.groupValue[target] = static_cast<int16_t>(smallest);
  }
}

void StatusCorrections() {
  GoEngineState& s = S();
  bool changed = true;
  // This ends because a status is only ever raised to 3 here and groups at 3 or above are skipped,
  // so each group changes at most once.
  while (changed) {
    changed = false;
    for (int i = 1; i <= s.groups[0]; ++i) {
      if (s.groupAlias[i] != i) continue;
      uint16_t p = s.groups[i] & 0x1ff;
      int st = StatusOfIndex(i);
      if ((s.points[p] & kPwTerritory) || st >= 3) continue;
      FillList area;
      GroupAreaFill(p, &area);
      bool raise = false;
      uint16_t* heads = area.cell + area.cell[0] + 1;
      for (int k = 1; k <= heads[0] && !raise; ++k) {
        int ns = GroupStatus(heads[k]);
        // A neighbour at 2 or 3 is itself in doubt, which is enough to keep this group from being
        // given up.
        raise = ns == 2 || ns == 3;
      }
      PointListOf<10> open;
      if (!raise && st > 0) raise = OpenPointsOfArea(&area, open) >= 4;
      if (!raise && st == 2) {
        uint32_t own = s.points[p] & kPwColour;
        PointListOf<100> outline;
        GroupOutline(&area, outline);
        for (int k = 1; k <= outline[0] && !raise; ++k) {
          uint16_t nb[4];
          for (int t = 0, c = Neighbours(outline[k], nb); t < c && !raise; ++t) {
            uint16_t near = Nearest(nb[t], own);
            int g = near ? GroupIndex(near) : 0;
            raise = g >= 1 && g != i && StatusOfIndex(g) > 2;
          }
        }
      }
      if (raise) {
        GroupSetStatus(i, 3);
        changed = true;
      }
    }
  }
  s.handledGroups[0] = 0;
  // After two passes in a row the game is being counted, so groups below 5 are taken as dead;
  // otherwise only those still below 3 are.
  bool passes = LastTwoPasses() && s.history[0] > 1;
  for (int i = 1; i <= s.groups[0]; ++i) {
    if (s.groupAlias[i] != i) continue;
    uint16_t p = s.groups[i] & 0x1ff;
    int st = StatusOfIndex(i);
    if ((s.points[p] & kPwTerritory) || st >= (passes ? 5 : 3)) continue;
    GroupSetStatus(i, passes ? 0 : 1);
    // Handing over waits until the raising above is finished, since it merges groups and marks
    // ground as territory.
    DeadGroupHandover(s.groups[i]);
  }
}

// ---- Position evaluation ----

namespace {

void PointScore(uint16_t p) {
  GoEngineState& s = S();
  uint32_t w = s.points[p];
  uint32_t c = w & kPwColour;
  if (c) {
    // A dead stone is worth 2 to the other side, one for the prisoner and one for the point under
    // it. Living stones score nothing, as this is a count of territory and prisoners.
    if (GroupDead(p)) {
      if (c == kGoBlack) s.sureWhite += 2;
      else s.sureBlack += 2;
    }
    return;
  }
  uint32_t t = w & kPwTerritory;
  uint16_t nb = Nearest(p, kGoBlack);
  uint16_t nw = Nearest(p, kGoWhite);
  if (t == kPwTerritory) {
    bool black = !(nb && GroupDead(nb));
    bool white = !(nw && GroupDead(nw));
    // With both marks and no dead neighbour group, the point goes to the only colour that reaches
    // it. If neither does, the larger marked region decides, and a tie gives the point to both.
    if (black && white) {
      if (nb && !nw) white = false;
      else if (nw && !nb) black = false;
      else if (!nb && !nw) {
        int rb = MarkedRegionSize(p, kPwBlackTerritory);
        int rw = MarkedRegionSize(p, kPwWhiteTerritory);
        if (rb > rw) white = false;
        if (rw > rb) black = false;
      }
    }
    if (black) ++s.sureBlack;
    if (white) ++s.sureWhite;
    return;
  }
  if (t == kPwWhiteTerritory) {
    ++s.sureWhite;
    return;
  }
  if (t == kPwBlackTerritory) {
    ++s.sureBlack;
    return;
  }
  int d1 = Dist(p, kGoBlack);
  int d2 = Dist(p, kGoWhite);
  if (d1 >= 63 || d2 >= 63) return;
  if (d1 > s.maxDistBlack) s.maxDistBlack = static_cast<uint8_t>(d1);
  if (d2 > s.maxDistWhite) s.maxDistWhite = static_cast<uint8_t>(d2);
  // Both distances are below 63 here, so nb and nw are real stones and their statuses mean
  // something.
  if (!GroupWeak(nb) && !GroupWeak(nw)) {
    int d = d1 < d2 ? d1 : d2;
    if (d < 40 && s.distHistogram[d] < 255) ++s.distHistogram[d];
  }
  // An open point leans to the colour at least 2 closer and no more than 4 away. For white at 3,
  // black at 7 adds 4 to the influence, while black at 12 adds 1 to the bonus.
  if (d1 - d2 >= 2 && d2 <= 4) {
    if (d1 < 5) s.influenceWhite += 1;
    else if (d1 <= 9) s.influenceWhite += 4;
    else s.bonusWhite += 1;
  } else if (d2 - d1 >= 2 && d1 <= 4) {
    if (d2 < 5) s.influenceBlack += 1;
    else if (d2 <= 9) s.influenceBlack += 4;
    else s.bonusBlack += 1;
  }
}

}  // namespace

void PositionEvaluate(int final) {
  GoEngineState& s = S();
  if (s.groups[0] == 0) {
    s.totalBlackNow = 0;
    s.totalWhiteNow = 0;
    if (!final) return;
    s.areaValueBlack = 0;
    s.areaValueWhite = 0;
    s.scoreBlack = 0;
    s.evalBlack = 0;
    s.evalWhite = 0;
    s.scoreWhite = s.komi;
    s.scoreBalance500 = 500;
    return;
  }
  // Prisoners start each side's sure points and komi goes to white. Resetting all the sums here
  // lets the function run repeatedly on the same analysis.
  s.sureBlack = static_cast<int16_t>(s.capturedWhite);
  s.sureWhite = static_cast<int16_t>(s.capturedBlack + s.komi);
  s.influenceBlack = s.influenceWhite = s.bonusBlack = s.bonusWhite = 0;
  s.maxDistBlack = s.maxDistWhite = 0;
  for (uint8_t& h : s.distHistogram) h = 0;
  for (uint16_t p = 1; p <= s.lastPoint; ++p) {
    if (OnBoard(p)) PointScore(p);
  }

  PointListOf<24> seen;
  seen[0] = 0;
  for (int i = 1; i <= s.groups[0]; ++i) {
    int g = s.groupAlias[i];
    // Merged groups share an alias, and the list keeps them from being scored more than once.
    if (ListFindExact(static_cast<uint16_t>(g), seen)) continue;
    ListPushBounded(static_cast<uint16_t>(g), seen, 25);
    int st = StatusOfIndex(g);
    if (st < 2 || st > 5) continue;
    uint16_t p = s.groups[g] & 0x1ff;
    uint32_t c = s.points[p] & kPwColour;
    FloodFill(p, &s.scratchFill, c >> 2, OtherColour(c), FillCollect);
    int n = s.scratchFill.cell[0];
    bool weak = st < 4;
    // The other side gains a bonus for an unsettled group, by size and weakness. A white group of
    // 12 cells at status 3 gives black 10, or 15 if black is genColour in mode 3 or 7.
    int v = n < 5 ? (weak ? 4 : 2) : n < 10 ? (weak ? 7 : 3) : n < 20 ? (weak ? 10 : 9) : (weak ? 25 : 15);
    if ((c != s.genColour && (s.activeMode == 3 || s.activeMode == 7)) ||
        (c == s.genColour && s.activeMode == 4)) {
      v += 5;
    }
    if (c == kGoWhite) s.bonusBlack += v;
    else s.bonusWhite += v;
  }

  int phase = 1;
  if (s.edgeCounts[0] >= 10) phase = 9;
  else if (s.edgeCounts[0] >= 8) phase = 8;
  else if (s.edgeCounts[1] >= 5) phase = 7;
  else {
    for (int d = 10; d >= 2; --d) {
      // Takes the greatest distance from 10 down to 2 that at least four points between groups at
      // status 4 or higher share; if there is none, the phase stays 1.
      if (s.distHistogram[d] >= 4) {
        phase = d;
        break;
      }
    }
  }
  if (final) {
    // Stored before the scaling and mode weights below, so these results stay unweighted while the
    // eval fields further down carry the weights.
    s.areaValueBlack = static_cast<int16_t>(s.influenceBlack + s.bonusBlack);
    s.areaValueWhite = static_cast<int16_t>(s.influenceWhite + s.bonusWhite);
    s.scoreBlack = s.sureBlack;
    s.scoreWhite = s.sureWhite;
  }
  // Influence is summed in fractions of a point, sixteenths below phase 7 and eighths from there
  // on: a sum of 40 becomes 2 or 5.
  int shift = phase < 7 ? 4 : 3;
  s.influenceBlack = static_cast<int16_t>(s.influenceBlack >> shift);
  s.influenceWhite = static_cast<int16_t>(s.influenceWhite >> shift);

  bool ownBlack = s.genColour == kGoBlack;
  // References let one switch weight either side, and they write straight into the state fields
  // that the totals read next.
  int16_t& ownSure = ownBlack ? s.sureBlack : s.sureWhite;
  int16_t& ownInf = ownBlack ? s.influenceBlack : s.influenceWhite;
  int16_t& otherSure = ownBlack ? s.sureWhite : s.sureBlack;
  int16_t& otherInf = ownBlack ? s.influenceWhite : s.influenceBlack;
  switch (s.activeMode) {
    case 4: ownSure = static_cast<int16_t>(ownSure * 2); break;
    case 1:
      ownInf = static_cast<int16_t>(ownInf * 2);
      ownSure = static_cast<int16_t>(ownSure * 2);
      break;
    case 2: ownInf = static_cast<int16_t>(ownInf * 2); break;
    case 8:
      otherInf = static_cast<int16_t>(otherInf * 2);
      otherSure = static_cast<int16_t>(otherSure * 2);
      break;
    default: break;
  }
  s.totalBlackNow = static_cast<int16_t>(s.influenceBlack + s.sureBlack + s.bonusBlack);
  s.totalWhiteNow = static_cast<int16_t>(s.influenceWhite + s.sureWhite + s.bonusWhite);
  if (final) {
    s.evalBlack = s.totalBlackNow;
    s.evalWhite = s.totalWhiteNow;
    // The balance is centred on 500: black 30 against white 25 gives 505, and values under 500
    // favour white.
    s.scoreBalance500 = static_cast<int16_t>(s.totalBlackNow - s.totalWhiteNow + 500);
  }
}
