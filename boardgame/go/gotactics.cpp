/*
 * Answers whether a string can be taken or saved, and picks moves that do so. The status queries
 * go through CachedResult, which moves to the string's head and lets StringReadStatus call
 * GoTacticalRead only while tactResult there is zero. The move helpers combine these cached
 * answers with trial moves that are played, read and undone. Everything works on GoCurrentState,
 * which must be set first, and results stay in use until TacticalCacheInvalidate or InvalidateNear
 * clears them.
 */
#include "boardgame/go/gotactics.h"

#include "boardgame/go/goboard.h"
#include "boardgame/go/golinkeval.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
#include "boardgame/go/gostate.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

bool IsStone(uint16_t p) {
  if (p == 0 || p >= kGoPointCount) return false;
  uint32_t c = S().points[p] & kPwColour;
  return c == kGoBlack || c == kGoWhite;
}

bool SingleStoneOf(uint16_t p, uint32_t colour) {
  return IsStone(p) && PointColour(p) == colour && !StringIsMulti(p);
}

// The cached result at p's head, read first when there is none.
int CachedResult(uint16_t p) {
  if (!IsStone(p)) return 0;
  uint16_t h = StringHead(p);
  StringReadStatus(h);
  return S().tactResult[h];
}

void EnemyHeads(uint16_t p, uint16_t* out) {
  StringEnemyNeighbours(p, out, 15);
}

}  // namespace

void StringReadStatus(uint16_t p) {
  GoEngineState& s = S();
  if (!IsStone(p)) return;
  // Results live at the head only, so an entry at another point of the string is cleared.
  if (StringHead(p) != p) {
    s.tactResult[p] = 0;
    return;
  }
  if (s.tactResult[p] != 0) return;
  uint32_t colour = PointColour(p);
  s.windowMinCol = 0;
  GoTacticalRead(0, p, colour ^ kGoOffBoard);
  uint16_t flags = s.readFlags;
  // The second reading, with the string's own colour, runs only if the first set kReadOwnerLoses.
  // The flags of both are merged, and windowMinCol is not zeroed in between, so the second reading
  // starts from the window fields the first one left.
  if (flags & kReadOwnerLoses) {
    GoTacticalRead(0, p, colour);
    flags = static_cast<uint16_t>(flags | s.readFlags);
  }
  WindowWiden();
  int region = WindowRegionFind(s.windowMinCol, s.windowMinRow, s.windowMaxCol, s.windowMaxRow);
  // The region sits above the low three bits and InvalidateNear shifts it back down: region 5 is
  // stored as 40. It must stay below 32 to fit the byte.
  s.tactWindow[p] = static_cast<uint8_t>(region << 3);
  s.tactResult[p] = static_cast<uint8_t>(flags);
}

int StringTacticalStatus(uint16_t p) {
  int r = CachedResult(p);
  if (r == 0) return 0;
  bool doubtful = (r & (kReadKo | kReadDepthLimit)) != 0;
  if (PointColour(p) == S().computeSide) {
    if (doubtful) return r | kReadOwnerLoses;
  } else if (doubtful) {
    // This non-zero answer does not mean the string falls, so callers have to test the flag
    // itself.
    return kReadOwnerWins;
  }
  return (r & kReadOwnerLoses) ? r : 0;
}

int StringOwnTacticalStatus(uint16_t p) {
  int r = CachedResult(p);
  if (r == 0) return 0;
  if (PointColour(p) == S().computeSide && (r & (kReadKo | kReadDepthLimit))) {
    return r | kReadOwnerLoses;
  }
  return (r & kReadOwnerLoses) ? r : 0;
}

int StringCapturable(uint16_t p) {
  int r = CachedResult(p);
  return (r & kReadOwnerLoses) ? r : 0;
}

int StringEscapes(uint16_t p) {
  int r = CachedResult(p);
  return (r & kReadOwnerWins) ? r : 0;
}

int StringUrgent(uint16_t p) {
  int r = CachedResult(p);
  return (r & 3) == 3 ? 1 : 0;
}

int TryReadAfter(uint16_t a, uint16_t target) {
  GoEngineState& s = S();
  if (BoardTryMove(a, SideToMove()) == kGoNoPoint) return 0;
  int r;
  if (!IsStone(target)) {
    r = kReadOwnerLoses;  // the move itself took the string
  } else {
    s.windowMinCol = 0;
    GoTacticalRead(0, target, SideToMove());
    r = s.readFlags;
  }
  BoardUndoMove();
  return r;
}

int TryReadSuccess(uint16_t a, uint16_t target, uint32_t colour) {
  GoEngineState& s = S();
  LookaheadEnter();
  int r = 0;
  // The undo belongs inside this branch, as a refused move leaves nothing to take back, while
  // LookaheadLeave must run on both paths.
  if (BoardTryMove(a, colour) != kGoNoPoint) {
    if (!IsStone(target)) {
      r = 1;
    } else {
      s.windowMinCol = 0;
      GoTacticalRead(0, target, colour);
      r = s.readFlags & kReadOwnerLoses;
    }
    BoardUndoMove();
  }
  LookaheadLeave();
  return r;
}

uint16_t SubstituteTarget(uint16_t p) {
  if (!IsStone(p)) return 0;
  uint16_t heads[17];
  EnemyHeads(p, heads);
  for (int i = 1; i <= heads[0]; ++i) {
    uint16_t h = heads[i];
    if (StringCapturable(h) && StringIsMulti(h)) return h;
  }
  return 0;
}

uint16_t ReadWithSubstitute(uint16_t p, uint32_t colour) {
  if (!IsStone(p)) return 0;
  uint16_t target = p;
  if (SingleStoneOf(p, colour)) {
    uint16_t sub = SubstituteTarget(p);
    if (sub) target = sub;
  }
  S().windowMinCol = 0;
  return GoTacticalRead(0, target, colour);
}

uint16_t TacticalMoveFor(uint16_t p, uint32_t colour) {
  if (!IsStone(p)) return 0;
  if (SingleStoneOf(p, colour)) {
    uint16_t list[12];
    uint16_t r = PatternMatchAtPoint(p, 48, colour, 0, list, 11);
    if (r & 0x1ff) return r & 0x1ff;
    uint16_t sub = SubstituteTarget(p);
    if (sub) p = sub;
  }
  S().windowMinCol = 0;
  uint16_t m = GoTacticalRead(0, p, colour);
  if (m == 0 || m > 361) return 0;
  // By now p may be the substitute, an enemy string beside the single stone, so the colour is
  // looked up again instead of relying on the argument.
  if (PointColour(p) == SideToMove()) return DefendingMove(p, m);
  return AttackingMove(p, m);
}

uint16_t DefendingMove(uint16_t p, uint16_t m) {
  uint16_t a[12];
  CandListPush(a, 11);
  StringLinkCandidates(p);
  CandListPop();
  uint16_t b[12];
  // Starting b with p and m keeps both from being tried again and makes m the fallback: with no
  // other entry b holds 2, p, m and the last one is returned. Otherwise the latest accepted link
  // move wins.
  b[0] = 0;
  ListPushBounded(p, b, 11);
  ListPushBounded(m, b, 11);
  for (int i = 1; i <= a[0]; ++i) {
    uint16_t offered[12];
    LinkMoves(a[i], offered);
    for (int j = 1; j <= offered[0]; ++j) {
      uint16_t q = offered[j] & 0x1ff;
      if (q == 0 || ListFind(q, b)) continue;
      if (!(TryReadAfter(q, p) & kReadOwnerLoses)) ListPushBounded(q, b, 11);
    }
  }
  return b[b[0]] & 0x1ff;
}

uint16_t AttackingMove(uint16_t p, uint16_t m) {
  uint16_t heads[17];
  EnemyHeads(p, heads);
  uint16_t kept[21];
  kept[0] = 0;
  for (int i = 1; i <= heads[0]; ++i) {
    if (StringCapturable(heads[i])) ListPushBounded(heads[i], kept, 20);
  }
  // A move that rescues a capturable neighbour of p is preferred to m, but only if p still reads
  // as lost after it.
  for (int i = 1; i <= kept[0]; ++i) {
    uint16_t d = DefendingMove(kept[i], m);
    if (d != m && (TryReadAfter(d, p) & kReadOwnerLoses)) return d;
  }
  return m;
}

void InvalidateNear(uint16_t a) {
  GoEngineState& s = S();
  for (uint16_t p = 1; p <= 361; ++p) {
    if (s.tactResult[p] == 0) continue;
    int region = s.tactWindow[p] >> 3;
    bool clear;
    if (a >= kGoNoPoint) {
      clear = true;
    } else if (a == 0) {
      // A pass has no column or row to look up, so it clears just the entries stored with region
      // 0.
      clear = region == 0;
    } else {
      clear = WindowRegionCovers(s.columnOf[a], s.rowOf[a], region);
    }
    if (clear) {
      s.tactResult[p] = 0;
      s.tactWindow[p] = 0;
    }
  }
}

void TacticalCacheInvalidate(uint16_t point) {
  GoEngineState& s = S();
  InvalidateNear(point);
  for (int i = 1; i <= s.watchList[0]; ++i) {
    uint16_t w = s.watchList[i] & 0x1ff;
    // A watched string with exactly safeLibs liberties clears results around each of its stones,
    // which reaches further than the region of the move alone.
    if (!IsStone(w) || StringLiberties(w) != s.safeLibs) continue;
    FillList stones;
    StringCollectInto(w, &stones);
    for (int j = 1; j <= stones.cell[0]; ++j) InvalidateNear(stones.cell[j]);
  }
  s.watchList[0] = 0;
}
