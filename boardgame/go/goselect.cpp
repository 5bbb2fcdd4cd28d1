/*
 * Proposes moves for genColour from the analysed groups and from board-wide patterns. The group
 * routines filter entries through Representative, may order them by flags and status, and pass the
 * live group word to MoveGenDefendGroup or MoveGenKillGroup. The pattern routines hand a seed
 * callback to the matcher, which sets anchors, and feed the matches to the candidate lists. Group
 * words, distance maps and genColour must be current first. Open-area seeding also reads
 * openAreaMask, openAreaCheckDead and g_seedRegion, so these are set before each match.
 */
#include "boardgame/go/goselect.h"

#include <algorithm>
#include <cstdlib>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/goedges.h"
#include "boardgame/go/gogeometry.h"
#include "boardgame/go/gogroupmoves.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

constexpr int kDoneLimit = 10;

// Shifts a colour into the territory bits of a point word: black 0x8000 becomes 0x800000, white
// 0x4000 becomes 0x400000.
uint32_t AreaMarkOf(uint32_t colour) { return (colour & kPwColour) << 8; }

bool IsStone(uint16_t p) {
  uint32_t c = PointColour(p);
  return c == kGoBlack || c == kGoWhite;
}

// Nearest stone of a colour, 0 when the colour has none within reach.
uint16_t NearestOf(uint16_t p, uint32_t colour) {
  return DistanceMapDistance(p, colour) >= 63 ? 0 : DistanceMapNearest(p, colour);
}

// Accepts an entry only while its point still holds a stone and that stone's group word names the
// same point. Group lists can thus be walked without handling a group through another of its
// stones.
bool Representative(uint16_t entry) {
  uint16_t p = entry & 0x1ff;
  return p != 0 && IsStone(p) && (GroupWord(p) & 0x1ff) == p;
}

// The group entry with its ordering flags above the status bits.
uint16_t OrderingEntry(uint16_t entry) {
  GoEngineState& s = S();
  uint16_t p = entry & 0x1ff;
  int index = GroupIndex(p);
  int16_t value = index >= 1 && index <= kGoGroupCount ? s.groupValue[index] : 0;
  uint16_t e = entry;
  // The flags outweigh the status in a descending sort: 0x4000 first, then 0x2000, then 0x1000. A
  // group index outside 1..kGoGroupCount reads as value 0 and gets neither of the first two.
  if (value & 0x8000) {
    e |= 0x4000;
  } else if (value & 0x4000) {
    e |= 0x2000;
  }
  uint16_t prev = HistoryPrevMove();
  if (prev && IsStone(prev) && GroupStatus(prev) < 6 && e == GroupWord(prev)) e |= 0x1000;
  return e;
}

// Counts the colour's groups with a status in low..high whose region has more than minRegion
// points. The region is filled over the owner marks, which are the colour shifted down two bits:
// black 0x8000 gives 0x2000.
int CountGroupsOf(uint32_t colour, int low, int high, int minRegion) {
  GoEngineState& s = S();
  int n = 0;
  FillList fill;
  for (int i = 1; i <= s.groups[0]; ++i) {
    uint16_t p = s.groups[i] & 0x1ff;
    if (!Representative(s.groups[i]) || PointColour(p) != colour) continue;
    int status = GroupStatus(p);
    if (status < low || status > high) continue;
    FloodFill(p, &fill, (colour & kPwColour) >> 2, 0, FillCollect);
    if (fill.cell[0] > minRegion) ++n;
  }
  return n;
}

// Open-area seeding: the points next to the masked area that both colours
// reach within four steps.
const uint16_t* g_seedRegion = nullptr;

void OpenAreaSeedFrom(uint16_t p) {
  GoEngineState& s = S();
  if (!(s.points[p] & s.openAreaMask)) return;
  static constexpr uint16_t kSteps[4] = {0x0f00, 0xf000, 0x00f0, 0x000f};
  for (uint16_t m : kSteps) {
    uint16_t n = PointStep(p, m);
    if (n == 0 || PointColour(n) != 0 || (s.points[n] & s.openAreaMask)) continue;
    if (DistanceMapDistance(n, kGoBlack) >= 5 || DistanceMapDistance(n, kGoWhite) >= 5) continue;
    // With the check on, a point is dropped when the nearest stone of either colour belongs to a
    // group of status below 2.
    if (s.openAreaCheckDead) {
      uint16_t b = NearestOf(n, kGoBlack);
      uint16_t w = NearestOf(n, kGoWhite);
      if ((b && GroupStatus(b) < 2) || (w && GroupStatus(w) < 2)) continue;
    }
    s.openAreaPoint = n;
    AnchorAdd(n, PatternSelectorFor(p, n, 0));
  }
}

void OpenAreaSeed() {
  if (g_seedRegion) {
    for (int i = 1; i <= g_seedRegion[0]; ++i) OpenAreaSeedFrom(g_seedRegion[i]);
    return;
  }
  for (uint16_t p = 1; p < kGoPointCount; ++p) {
    if (PointOnBoard(p)) OpenAreaSeedFrom(p);
  }
}

// Offers the matches of one pattern class best first, with the value in bits 10-14 and the point
// in the low nine bits.
void OpenAreaOffer(int cls) {
  GoEngineState& s = S();
  uint16_t results[102];
  PatternMatchWith(cls, s.genColour, 0, results, 101, OpenAreaSeed);
  ListSortDescending(results);
  s.openAreaBest = 0;
  for (int i = 1; i <= results[0]; ++i) {
    int v = (results[i] >> 10) & 31;
    // The floor rises only when a suggestion was really added. With values 9, 9, 7 an accepted 9
    // still lets the other 9 through and stops at 7; if both 9s add nothing, 7 gets its turn.
    if (v < s.openAreaBest) break;
    int before = s.suggested[0];
    CandidateAddScored(results[i] & 0x1ff, static_cast<int16_t>(v));
    if (s.suggested[0] > before) s.openAreaBest = static_cast<uint16_t>(v);
  }
}

void CaptureSeed() {
  GoEngineState& s = S();
  uint32_t own = s.genColour;
  uint32_t other = own ^ kGoOffBoard;
  // A ko capture as the last move suppresses all the direct capture offers below, not just the
  // retake; the pattern anchors are still set.
  bool koLast = IsKoCapture(HistoryLastWord());
  for (uint16_t p = 1; p < kGoPointCount; ++p) {
    if (!PointOnBoard(p)) continue;
    uint32_t c = PointColour(p);
    if (c == other) {
      // One offer per string: every stone names the same liberty.
      if (StringHead(p) != p || StringLiberties(p) != 1 || GroupStatus(p) <= 1 || koLast) continue;
      uint16_t near = NearestOf(p, own);
      if (near && GroupStatus(near) > 1) CandidateAdd(StringFirstLiberty(p));
    } else if (c == 0 && !(s.points[p] & kPwTerritory)) {
      uint16_t b = NearestOf(p, kGoBlack);
      uint16_t w = NearestOf(p, kGoWhite);
      // Empty points outside territory become anchors only if both colours have a nearest stone
      // and both of those groups have status 2 or more.
      if (b && w && GroupStatus(b) >= 2 && GroupStatus(w) >= 2) AnchorAddAll(p);
    }
  }
}

// Another liberty of a string of the colour next to p, from the last such
// string that has one.
uint16_t OtherLibertyNear(uint16_t p, uint32_t colour) {
  uint16_t found = 0;
  static constexpr uint16_t kSteps[4] = {0x0f00, 0xf000, 0x00f0, 0x000f};
  for (uint16_t m : kSteps) {
    uint16_t n = PointStep(p, m);
    if (n == 0 || PointColour(n) != colour) continue;
    uint16_t libs[20];
    StringLibertyList(n, libs, 19);
    for (int i = 1; i <= libs[0]; ++i) {
      if ((libs[i] & 0x1ff) != p) {
        found = libs[i] & 0x1ff;
        break;
      }
    }
  }
  return found;
}

}  // namespace

void DefendIfRepresentative(uint16_t entry) {
  // The live group word is passed, not the entry, so ordering flags added by OrderingEntry never
  // reach the generator.
  if (Representative(entry)) MoveGenDefendGroup(GroupWord(entry & 0x1ff));
}

void AttackIfRepresentative(uint16_t entry) {
  if (Representative(entry)) MoveGenKillGroup(GroupWord(entry & 0x1ff));
}

// Defends own groups found within three steps of the last move's eight neighbours, strongest
// ordering class first.
void MoveGenNearLastMove() {
  GoEngineState& s = S();
  uint16_t last = HistoryLastMove();
  uint16_t near[12];
  near[0] = 0;
  if (last && IsStone(last)) {
    // The last four masks each combine two of the first four, which gives the diagonal neighbours.
    static constexpr uint16_t kAround[8] = {0x0f00, 0xf000, 0x00f0, 0x000f,
                                            0x0f0f, 0xf00f, 0x0ff0, 0xf0f0};
    for (uint16_t m : kAround) {
      uint16_t n = PointStep(last, m);
      if (n == 0 || DistanceMapDistance(n, s.genColour) >= 4) continue;
      uint16_t stone = NearestOf(n, s.genColour);
      if (stone == 0) continue;
      uint16_t entry = GroupWord(stone);
      if (entry == 0) continue;
      bool seen = false;
      for (int i = 1; i <= near[0]; ++i) seen = seen || (near[i] & 0x1ff) == (entry & 0x1ff);
      if (!seen) ListPushBounded(entry, near, 10);
    }
  }
  for (int i = 1; i <= near[0]; ++i) near[i] = OrderingEntry(near[i]);
  ListSortDescending(near);
  s.groupDefendFloor = 0;
  for (int i = 1; i <= near[0]; ++i) {
    uint16_t p = near[i] & 0x1ff;
    if (PointColour(p) != s.genColour || near[i] < s.groupDefendFloor) continue;
    int before = s.groupMovesCount;
    DefendIfRepresentative(GroupWord(p));
    // Dropping the point leaves flags and status as the floor. After 0x4A05 yields moves the floor
    // is 0x4A00, so 0x4A03 is still tried and 0x4805 is skipped.
    if (s.groupMovesCount > before) s.groupDefendFloor = near[i] & ~0x1ff;
    // The group is noted even when it yielded no moves; groups skipped by the floor are not.
    ListAddUnique(GroupPoint(p), s.groupsDone, kDoneLimit);
  }
}

// Unlike MoveGenNearLastMove this sets no floor: each listed group is tried, and the sort only
// decides which moves come first.
void MoveGenDefendAll() {
  GoEngineState& s = S();
  uint16_t list[32];
  list[0] = 0;
  for (int i = 1; i <= s.groups[0]; ++i) {
    uint16_t p = s.groups[i] & 0x1ff;
    if (PointColour(p) == s.genColour && Representative(s.groups[i])) {
      ListPushBounded(OrderingEntry(s.groups[i]), list, 30);
    }
  }
  ListSortDescending(list);
  for (int i = 1; i <= list[0]; ++i) DefendIfRepresentative(GroupWord(list[i] & 0x1ff));
}

void MoveGenAttackLastMove() {
  uint16_t last = HistoryLastMove();
  if (last == 0 || !IsStone(last) || GroupStatus(last) >= 6) return;
  AttackIfRepresentative(GroupWord(last));
  ListAddUnique(GroupPoint(last), S().groupsDone, kDoneLimit);
}

// Attacks the opposing neighbours of the previous move's group, provided that group has status
// exactly 4 and a pattern of class 67 matches at the stone.
void MoveGenFollowUp() {
  uint16_t prev = HistoryPrevMove();
  if (prev == 0 || !IsStone(prev) || GroupStatus(prev) != 4) return;
  uint32_t k = PointColour(prev);
  uint16_t found[7];
  if (PatternMatchAtPoint(prev, 67, k, 0, found, 6) == 0) return;
  FillList fill;
  GroupAreaFill(prev, &fill);
  uint16_t heads[6];
  heads[0] = 0;
  FillNeighbourGroups(&fill, heads, 5);
  for (int i = 1; i <= heads[0]; ++i) {
    uint16_t h = heads[i] & 0x1ff;
    if (PointColour(h) != (k ^ kGoOffBoard) || GroupStatus(h) >= 6) continue;
    AttackIfRepresentative(GroupWord(h));
    ListAddUnique(GroupPoint(h), S().groupsDone, kDoneLimit);
  }
}

void MoveGenAttackAll() {
  GoEngineState& s = S();
  // Two or more own groups of status 2 to 5, each with a region of at least 8 points, rule out a
  // general attack.
  if (CountGroupsOf(s.genColour, 2, 5, 7) >= 2) return;
  uint32_t other = s.genColour ^ kGoOffBoard;
  for (int i = 1; i <= s.groups[0]; ++i) {
    uint16_t p = s.groups[i] & 0x1ff;
    if (PointColour(p) == other) AttackIfRepresentative(s.groups[i]);
  }
}

// A positive balance works around the opponent's groups, a negative one around genColour's own,
// and zero proposes nothing. Each group of status below 6 takes the first of three sources that
// gives moves: patterns, eye space, then plain points of its area.
void MoveGenBalance(int16_t balance) {
  GoEngineState& s = S();
  if (balance == 0) return;
  uint32_t colour = balance > 0 ? s.genColour ^ kGoOffBoard : s.genColour;
  int mag = std::abs(static_cast<int>(balance));
  // The score grows with the margin and drops by one for each later source: a balance of 25 gives
  // 8 for patterns, 7 for eye space and 6 for plain points.
  int16_t score = mag < 21 ? 4 : mag < 31 ? 8 : 15;
  FillList fill;
  for (int i = 1; i <= s.groups[0]; ++i) {
    uint16_t p = s.groups[i] & 0x1ff;
    if (!Representative(s.groups[i]) || PointColour(p) != colour || GroupStatus(p) >= 6) continue;
    GroupAreaFill(p, &fill);
    uint16_t results[42];
    // The local array becomes the current candidate list, so matches land there and can be tested
    // before they are scored. The pop must follow on every path.
    CandListPush(results, 41);
    for (int k = 1; k <= fill.cell[0]; ++k) {
      uint16_t q = fill.cell[k];
      if (PointColour(q) == 0 && DistanceMapDistance(q, colour) == 2) AnchorAddAll(q);
    }
    PatternMatchClass(36, s.genColour, 1);
    CandListPop();
    if (results[0]) {
      CandidateAddListScored(results, score);
      continue;
    }
    EyeSpaceList(&fill, s.genColour, results, 41);
    if (results[0]) {
      CandidateAddListScored(results, static_cast<int16_t>(score - 1));
      continue;
    }
    uint32_t other = colour ^ kGoOffBoard;
    for (int k = 1; k <= fill.cell[0]; ++k) {
      uint16_t q = fill.cell[k];
      if (PointColour(q) != 0 || (s.points[q] & kPwTerritory)) continue;
      if (DistanceMapDistance(q, colour) != 2 || DistanceMapDistance(q, other) <= 1) continue;
      int line = PointEdgeLine(q);
      if (line <= 2) continue;
      // The edge line goes into bits 10-14 above the point, capped at 31 to fit those five bits.
      ListPushBounded(static_cast<uint16_t>(q | std::min(line, 31) << 10), results, 10);
    }
    PatternResultsCompact(1, results);
    CandidateAddListScored(results, static_cast<int16_t>(score - 2));
  }
}

// Scans the whole board twice, from the opponent's area with class 69 and then from genColour's
// with class 68. OpenAreaOffer resets its floor, so the second pass is not held to the first one's
// best value.
void MoveGenOpenAreas() {
  GoEngineState& s = S();
  g_seedRegion = nullptr;
  s.openAreaCheckDead = 1;
  s.openAreaMask = AreaMarkOf(s.genColour ^ kGoOffBoard);
  OpenAreaOffer(69);
  s.openAreaMask = AreaMarkOf(s.genColour);
  OpenAreaOffer(68);
}

// Seeds only from the territory region holding the point, without the status check, and judges it
// for the side to move rather than genColour.
void RegionOpenAreaShape(uint16_t point, uint32_t colour) {
  GoEngineState& s = S();
  s.openAreaCheckDead = 0;
  s.openAreaMask = AreaMarkOf(colour);
  FloodFill(point, &s.scratchFill, s.openAreaMask, 0, FillCollect);
  // The region is copied: matching reuses the scratch fill.
  uint16_t region[kGoPointCount + 1];
  region[0] = s.scratchFill.cell[0];
  for (int i = 1; i <= region[0]; ++i) region[i] = s.scratchFill.cell[i];
  uint32_t side = SideToMove();
  int cls = colour == side ? 68 : 69;
  uint16_t results[52];
  g_seedRegion = region;
  PatternMatchWith(cls, side, 1, results, 51, OpenAreaSeed);
  // The pointer refers to a local array and must be cleared before returning; null also restores
  // the whole-board scan.
  g_seedRegion = nullptr;
  CandidateClassListScored(results, 0, 0x400);
}

void MoveGenCaptures() {
  GoEngineState& s = S();
  uint16_t results[32];
  PatternMatchWith(21, s.genColour, 1, results, 31, CaptureSeed);
  // The first match's value decides for the whole list: at value 1 each point is replaced by
  // another liberty of an adjacent own string, which also drops the value bits.
  if (results[0] && ((results[1] >> 10) & 31) == 1) {
    for (int i = 1; i <= results[0]; ++i) {
      results[i] = OtherLibertyNear(results[i] & 0x1ff, s.genColour);
    }
  }
  if (results[0]) {
    CandidateAddListScored(results, 0);
    return;
  }
  // Reached only when nothing matched: own strings down to one liberty, in groups of status 6 or
  // more, are offered that liberty.
  for (uint16_t p = 1; p < kGoPointCount; ++p) {
    if (!PointOnBoard(p) || PointColour(p) != s.genColour || StringHead(p) != p) continue;
    if (StringLiberties(p) == 1 && GroupStatus(p) >= 6) {
      CandidateAddScored(StringFirstLiberty(p), 1);
    }
  }
}
