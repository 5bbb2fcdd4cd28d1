/*
 * Evaluates one node of a capture reading: the result is a win or fail verdict for the side to
 * move, or 0 when the node stays open, with the moves to try in the depth list.
 * CaptureNodeEvaluate judges by liberties after connections, by depth and by safe points, then
 * turns to patterns; ReadCapture runs it for the target and then for the enemy strings around it.
 * Ladder and connection questions play trial moves that have to be taken back, and their answers
 * are remembered inside a look-ahead. readOwner, captureString, captureOther and topLibs carry the
 * context between the helpers.
 */
#include "boardgame/go/gocapture.h"

#include "boardgame/go/goboard.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

// Opposite directions differ by 2 in their index (0 and 2, 1 and 3), which ConnectionPointScore
// relies on.
constexpr uint16_t kSteps[4] = {0x000f, 0x0f00, 0x00f0, 0xf000};  // up, right, down, left
constexpr uint16_t kDiagonals[4] = {0x0f0f, 0xf00f, 0x0ff0, 0xf0f0};

bool ValidPoint(uint16_t p) { return p >= 1 && p <= 361; }

bool IsStone(uint16_t p) {
  if (!ValidPoint(p)) return false;
  uint32_t c = S().points[p] & kPwColour;
  return c == kGoBlack || c == kGoWhite;
}

bool IsEmptyPoint(uint16_t p) { return ValidPoint(p) && (S().points[p] & kPwColour) == 0; }

// Point one step in direction k (0 up, 1 right, 2 down, 3 left), 0 off the board.
uint16_t Step(uint16_t p, int k) {
  uint16_t q = PointStep(p, kSteps[k]);
  return q != 0 && PointOnBoard(q) ? q : 0;
}

int Neighbours(uint16_t p, uint16_t* out) {
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    uint16_t q = Step(p, k);
    if (q) out[n++] = q;
  }
  return n;
}

int CountNeighbours(uint16_t p, uint32_t colour) {
  uint16_t nb[4];
  int n = Neighbours(p, nb);
  int c = 0;
  for (int i = 0; i < n; ++i) c += PointColour(nb[i]) == colour ? 1 : 0;
  return c;
}

bool DepthListEmpty() {
  const GoEngineState& s = S();
  return s.readDepth < 0 || s.depthMoves[s.readDepth][0] == 0;
}

// Takes back moves down to a history count, widening the window by each.
void UndoWidening(int count) {
  while (HistoryCount() > count) {
    // The point is read from the history, so it has to go into the window before the undo removes
    // it.
    WindowAddPoint(HistoryLastMove());
    BoardUndoMove();
  }
}

// The liberty of n, offered when n is in atari, is no snapback stone and was
// not just played by a ko capture.
void AddCaptureOf(uint16_t n) {
  if (!IsStone(n) || StringLiberties(n) != 1 || SnapbackTest(n)) return;
  uint16_t last = HistoryLastWord();
  if (IsKoCapture(last) && IsStone(last & 0x1ff) && StringHead(last & 0x1ff) == StringHead(n)) {
    return;
  }
  DepthMoveAddNoted(StringFirstLiberty(n), n, S().captureString);
}

void AddCapturesAmong(const uint16_t* heads) {
  for (int i = 1; i <= heads[0]; ++i) AddCaptureOf(heads[i]);
}

// A lone stone in atari can answer with an atari of its own.
void AddCounterAtaris(uint16_t h, uint16_t lib, const uint16_t* heads) {
  uint32_t owner = PointColour(h);
  int seen = 0;
  for (int i = 1; i <= heads[0] && seen < 3; ++i) {
    uint16_t n = heads[i];
    if (!IsStone(n) || StringLiberties(n) != 2) continue;
    uint16_t libs[4];
    StringLibertyList(n, libs, 3);
    // The neighbour has to share the stone's last liberty, so that playing its other liberty
    // leaves it with lib alone. The new stone needs two liberties of its own.
    if (libs[0] != 2 || (libs[1] != lib && libs[2] != lib)) continue;
    ++seen;
    uint16_t o = libs[1] == lib ? libs[2] : libs[1];
    if (TryMoveLibs(o, owner) >= 2) DepthMoveAddNoted(o, n, S().captureString);
  }
}

void AddLadderAtaris(const uint16_t* heads) {
  uint32_t owner = S().readOwner;
  for (int i = 1; i <= heads[0]; ++i) {
    uint16_t n = heads[i];
    if (!IsStone(n) || StringLiberties(n) != 2) continue;
    uint16_t libs[4];
    StringLibertyList(n, libs, 3);
    if (libs[0] != 2) continue;
    for (int j = 1; j <= 2; ++j) {
      uint16_t m = libs[j];
      // 3 - j picks the liberty that was not played. The atari is offered if the string can
      // neither run out there nor capture its way out, both judged with the trial stone on the
      // board.
      uint16_t other = libs[3 - j];
      bool works = false;
      if (BoardTryMove(m, owner) != kGoNoPoint) {
        works = IsStone(n) && !LadderEscape(n, other) && !CaptureOutOfAtari(n);
        BoardUndoMove();
      }
      if (works) DepthMoveAddNoted(m, n, S().captureString);
    }
  }
}

// The attacker's own strings in atari next to the target.
void AddRescues(const uint16_t* heads) {
  GoEngineState& s = S();
  for (int i = 1; i <= heads[0]; ++i) {
    uint16_t n = heads[i];
    if (!IsStone(n) || StringLiberties(n) != 1) continue;
    // AddCaptureOf notes its moves under captureString, so n takes that place for the captures
    // around it and the old value is put back afterwards.
    uint16_t saved = s.captureString;
    s.captureString = n;
    uint16_t around[17];
    StringEnemyNeighbours(n, around, 15);
    AddCapturesAmong(around);
    s.captureString = saved;
    uint16_t lib = StringFirstLiberty(n);
    if (lib && LadderEscape(n, lib)) DepthMoveAddNoted(lib, n, s.captureString);
  }
}

// Moves at the points where connecting stones stood: the attacker's cuts.
uint16_t ConnectionMoves(const uint16_t* points, bool verdict) {
  GoEngineState& s = S();
  uint32_t attacker = s.readOwner ^ kGoOffBoard;
  uint16_t list[42];
  CandListPush(list, 41);
  for (int i = 1; i <= points[0]; ++i) AnchorAddAll(points[i]);
  PatternMatchClass(7, attacker, 1);
  CandListPop();
  // With no cut found the connections hold. If a verdict is asked for, that is a win for the owner
  // to move and a fail for the attacker; otherwise 0 leaves the node open.
  if (list[0] == 0) {
    if (!verdict) return 0;
    return ResultCutSiblings(s.readToMove == s.readOwner ? kReadWin : kReadFail);
  }
  DepthMovesAddList(list, s.captureString, s.captureOther);
  return 0;
}

void ExpandSetAside(uint16_t p, uint16_t* m) {
  GoEngineState& s = S();
  uint32_t mover = s.readToMove;
  uint16_t nb[4];
  int n = Neighbours(p, nb);
  for (int i = 0; i < n; ++i) {
    uint16_t q = nb[i];
    if (PointColour(q) != mover) continue;
    uint16_t libs[12];
    StringLibertyList(q, libs, 9);
    int have = StringLiberties(q);
    for (int j = 1; j <= libs[0]; ++j) {
      if (libs[j] == p) continue;
      uint16_t found[12];
      uint16_t x = PatternMatchAtPoint(libs[j], 89, mover, 1, found, 11) & 0x1ff;
      if (x && TryMoveLibs(x, mover) >= have) ListAddUnique(x, m, 41);
    }
  }
  if (m[0] != 0) return;
  // A second way for when the first gave nothing: empty points beside p that touch the mover's
  // stones and would give more than two liberties.
  for (int i = 0; i < n; ++i) {
    uint16_t r = nb[i];
    if (!IsEmptyPoint(r) || CountNeighbours(r, mover) == 0) continue;
    if (TryMoveLibs(r, mover) > 2) ListAddUnique(r, m, 41);
  }
}

void AddLibertyTaking(const uint16_t* libs) {
  GoEngineState& s = S();
  uint32_t owner = s.readOwner;
  uint32_t attacker = owner ^ kGoOffBoard;
  for (int i = 1; i <= libs[0]; ++i) {
    uint16_t l = libs[i];
    uint16_t nb[4];
    int n = Neighbours(l, nb);
    for (int k = 0; k < n; ++k) {
      uint16_t e = nb[k];
      // Looks for an attacker string with three liberties whose move on l would leave it two, and
      // offers the owner those of its liberties where an owner stone would have two or more.
      if (PointColour(e) != attacker || StringLiberties(e) != 3) continue;
      if (TryMoveLibs(l, attacker) != 2) continue;
      uint16_t elibs[6];
      StringLibertyList(e, elibs, 4);
      uint16_t taken[6];
      taken[0] = 0;
      for (int j = 1; j <= elibs[0]; ++j) {
        if (TryMoveLibs(elibs[j], owner) >= 2) {
          ListPushBounded(static_cast<uint16_t>(elibs[j] | 1 << 10 | 0x8000), taken, 5);
        }
      }
      PatternResultsCompact(0, taken);
      DepthMovesAddList(taken, s.captureString, s.captureOther);
    }
  }
}

int DistinctOwnStrings(uint16_t l, uint32_t colour) {
  uint16_t heads[5] = {0};
  uint16_t nb[4];
  int n = Neighbours(l, nb);
  for (int i = 0; i < n; ++i) {
    if (PointColour(nb[i]) == colour) ListAddUnique(StringHead(nb[i]), heads, 5);
  }
  return heads[0];
}

// LadderOrder: the attacker ataris where the owner would otherwise get out.
void LadderOrder(uint16_t* atari, uint16_t* reply, uint32_t k) {
  uint16_t a = *atari;
  uint16_t r = *reply;
  int ea = CountNeighbours(a, 0), oa = CountNeighbours(a, k);
  int er = CountNeighbours(r, 0), orr = CountNeighbours(r, k);
  // A point with three empty neighbours would give the owner too much room, so the attacker takes
  // it and the other point becomes the reply. Bit 0x800 on the reply says that the reverse order
  // is not to be tried; without it LadderRead may come back and swap the two.
  if (er == 3 || (ea < er && oa == 1)) {
    *atari = r;
    *reply = static_cast<uint16_t>(a | 0x800);
  } else if (ea == 3 || (er < ea && orr == 1)) {
    *reply = static_cast<uint16_t>(r | 0x800);
  }
}

bool TouchesAttackerInAtari(uint16_t s0, uint32_t k) {
  if (!IsStone(s0)) return false;
  uint16_t heads[17];
  StringEnemyNeighbours(s0, heads, 15);
  for (int i = 1; i <= heads[0]; ++i) {
    if (PointColour(heads[i]) == (k ^ kGoOffBoard) && StringLiberties(heads[i]) == 1) return true;
  }
  return false;
}

// The string of h with its connections played: returns the liberties it
// can count on; its stones (up to 30), liberties (up to 10) and neighbouring
// heads (up to 15) then; the window takes in all its stones.
int StringReachRead(uint16_t h, uint16_t* stones, uint16_t* libList, uint16_t* enemies) {
  int start = HistoryCount();
  // EffectiveLiberties leaves its connecting stones on the board, so the string is collected with
  // them in place and UndoToCount has to wait until the lists are copied.
  int e = EffectiveLiberties(h);
  FillList f;
  StringCollectInto(h, &f);
  stones[0] = 0;
  libList[0] = 0;
  for (int i = 1; i <= f.cell[0]; ++i) {
    WindowAddPoint(f.cell[i]);
    ListPushBounded(f.cell[i], stones, 30);
  }
  ListCopyLimited(FillBoundary(&f), libList, 10);
  ListCopyLimited(ListAfter(f.cell), enemies, 15);
  UndoToCount(start);
  return e;
}

bool CountsExact();
void WindowAddExtent(int minCol, int maxCol, int minRow, int maxRow);

// Runs a reading with a window of its own, then adds the extent it reached
// to the caller's window; the extent is what a kept answer replays.
template <typename Read>
auto ReadInOwnWindow(GoEngineState& s, int extent[4], Read read) {
  // A minimum of 0 means an empty window. The reading starts from one, so the extent holds what
  // this reading touched and not what the caller had seen before; a kept extent would otherwise
  // depend on who asked first.
  const uint16_t window[4] = {s.windowMinCol, s.windowMaxCol, s.windowMinRow, s.windowMaxRow};
  s.windowMinCol = s.windowMaxCol = s.windowMinRow = s.windowMaxRow = 0;
  const auto result = read();
  extent[0] = s.windowMinCol;
  extent[1] = s.windowMaxCol;
  extent[2] = s.windowMinRow;
  extent[3] = s.windowMaxRow;
  s.windowMinCol = window[0];
  s.windowMaxCol = window[1];
  s.windowMinRow = window[2];
  s.windowMaxRow = window[3];
  WindowAddExtent(extent[0], extent[1], extent[2], extent[3]);
  return result;
}

// The same view asked again in a position (other orders of the same moves
// lead back to it): inside a look-ahead it is kept by position.
int StringReach(uint16_t h, uint16_t* stones, uint16_t* libList, uint16_t* enemies) {
  GoEngineState& s = S();
  if (s.lookA == 0 || s.lookB == 0 || s.lookC == 0 || s.boardStamp == 0 || !CountsExact()) {
    return StringReachRead(h, stones, libList, enemies);
  }
  const uint64_t hash = PositionHash();
  // The move count and last word join the key because equal stones may still differ in what the
  // last move allows, as after a ko. Count 12 and word 72 give 786504.
  const uint32_t history = static_cast<uint32_t>(s.history[0]) << 16 | HistoryLastWord();
  const uint8_t rule = TrialRefusalRule();
  // EffectiveLiberties asks just whether the depth is above 0, so one bit is enough and deeper
  // levels can share an entry.
  const uint8_t deep = s.readDepth > 0 ? 1 : 0;
  const uint64_t mix = hash ^ (static_cast<uint64_t>(h) * 0x9e3779b97f4a7c15ull) ^ history ^
                       (static_cast<uint64_t>(s.safeLibs << 1 | deep) << 40);
  // The mix picks the slot, with a mask that needs a power of two as table size. The key fields
  // are compared below, so keys that share a slot replace one another instead of being confused.
  GoEngineState::ReachMemo& m =
      s.reachMemo[(mix ^ (mix >> 31)) & (GoEngineState::kReachMemoSize - 1)];
  if (m.used && m.hash == hash && m.history == history && m.head == h && m.rule == rule &&
      m.deep == deep && m.safeLibs == s.safeLibs) {
    // A hit has to leave behind what a reading leaves: connColour and the widened window.
    s.connColour = PointColour(h);
    WindowAddExtent(m.minCol, m.maxCol, m.minRow, m.maxRow);
    ListCopyLimited(m.stones, stones, 30);
    ListCopyLimited(m.libs, libList, 10);
    ListCopyLimited(m.enemies, enemies, 15);
    return m.effective;
  }
  const uint32_t recounts = s.recountUndos;
  int extent[4];
  const int e = ReadInOwnWindow(s, extent, [&] { return StringReachRead(h, stones, libList, enemies); });
  if (s.recountUndos == recounts) {
    m.hash = hash;
    m.history = history;
    m.head = h;
    m.safeLibs = s.safeLibs;
    m.rule = rule;
    m.deep = deep;
    m.used = 1;
    m.minCol = static_cast<uint8_t>(extent[0]);
    m.maxCol = static_cast<uint8_t>(extent[1]);
    m.minRow = static_cast<uint8_t>(extent[2]);
    m.maxRow = static_cast<uint8_t>(extent[3]);
    m.effective = static_cast<int16_t>(e);
    ListCopyLimited(stones, m.stones, 30);
    ListCopyLimited(libList, m.libs, 10);
    ListCopyLimited(enemies, m.enemies, 15);
  }
  return e;
}

}  // namespace

uint16_t ReadCapture(uint16_t str, uint16_t other) {
  GoEngineState& s = S();
  // CaptureNodeEvaluate sets readOwner to the colour of the string it is given, so the caller's
  // value is kept here and restored at the end.
  uint32_t savedOwner = s.readOwner;
  s.captureString = str;
  s.captureOther = other;
  uint16_t n[17];
  uint16_t r = CaptureNodeEvaluate(str, other, n);
  if (r == 0 && IsStone(str) && StringLiberties(str) != 1) {
    for (int i = 1; i <= n[0]; ++i) {
      uint16_t e = n[i] & 0x1ff;
      int libs = IsStone(e) ? StringLiberties(e) : 7;
      if (libs >= 7) {
        n[i] = 0;
      } else {
        // Fewer liberties rank higher, and bit 0x200 decides between equal counts. Point 72 with
        // two liberties and that bit gives 72 + 512 + 4096 = 4680. Strings with seven or more
        // liberties became 0 above and are skipped below.
        n[i] = static_cast<uint16_t>(e | (StringIsMulti(e) ? 0x200 : 0) | (6 - libs) << 10);
      }
    }
    ListSortDescending(n);
    for (int i = 1; i <= n[0]; ++i) {
      uint16_t e = n[i] & 0x1ff;
      if (n[i] == 0 || !IsStone(e) || ReadIsRepetition(e)) continue;
      // The neighbour becomes the string under attack, while the notes still name the target first
      // and the neighbour second. The returned verdict is not used; what counts is the moves the
      // call adds.
      s.captureString = str;
      s.captureOther = e;
      uint16_t scratch[17];
      CaptureNodeEvaluate(e, str, scratch);
    }
    r = DepthListEmpty() ? kReadFail : 0;
  }
  s.readOwner = savedOwner;
  return r;
}

uint16_t CaptureNodeEvaluate(uint16_t str, uint16_t other, uint16_t* enemies) {
  GoEngineState& s = S();
  enemies[0] = 0;
  int d = s.readDepth;
  uint32_t mover = s.readToMove;
  bool valid = ValidPoint(other);
  // A vanished string has no colour, so the verdict rests on the readOwner set before the call.
  if (!IsStone(str)) return s.readOwner == mover ? kReadFail : kReadWin;
  uint32_t owner = PointColour(str);
  s.readOwner = owner;
  bool ownerMoves = mover == owner;
  uint16_t win = ownerMoves ? kReadWin : kReadFail;  // the owner's escape, as a verdict
  uint16_t h = StringHead(str);
  int libs = StringLiberties(h);

  if (libs == 1 && SnapbackTest(h)) return win;
  // A second string with more liberties than topLibs is not read on: the answer is 0 and no move
  // is added.
  if (valid && libs > s.topLibs) return 0;
  // These limits on plain liberties and depth come before StringReach, which plays trial moves.
  // With safeLibs 4, five liberties count as an escape at any depth and four from depth 4 on.
  if (ownerMoves && libs > 1 && d > 11) return ResultCutSiblings(kReadWin);
  if (!ownerMoves && libs >= 3 && d >= 8) return ResultCutSiblings(kReadFail);
  if (!ownerMoves && d >= 19) return ResultCutSiblings(kReadFail);
  if (libs > s.safeLibs || (libs == s.safeLibs && d > 3)) return ResultCutSiblings(win);

  uint16_t stones[31], libList[11];
  int e = StringReach(h, stones, libList, enemies);
  if (e < libs) e = libs;
  // Set when the target itself is judged and read when its neighbours are, so the target has to
  // come first.
  if (!valid) s.topLibs = static_cast<uint16_t>(e);
  uint16_t b[11], connections[31];
  b[0] = 0;
  connections[0] = 0;
  // The lists describe the board with the connections played, which are off again by now. An empty
  // point among the liberties goes to b; an empty point among the stones is where a connecting
  // stone stood.
  for (int i = 1; i <= libList[0]; ++i) {
    if (IsEmptyPoint(libList[i])) ListPushBounded(libList[i], b, 10);
  }
  for (int i = 1; i <= stones[0]; ++i) {
    if (IsEmptyPoint(stones[i])) ListPushBounded(stones[i], connections, 30);
  }

  if (valid) {
    uint16_t last = HistoryLastMove();
    if (libs == 2 && d > 0 && IsStone(last) && StringHead(last) == h) {
      uint16_t list[12];
      if (PatternMatchAtPoint(last, 87, s.readOwner, 0, list, 11)) return 0;
    }
    if (s.topLibs < e) {
      if (ownerMoves) {
        for (int i = 1; i <= b[0]; ++i) DepthWindowAddPoint(b[i]);
      }
      return ConnectionMoves(connections, true);
    }
  }

  if (libs == 1) {
    // The owner in atari can counter with a lone stone, capture a neighbour, or extend if the
    // ladder works; with none of these it fails. The attacker takes the last liberty.
    if (ownerMoves) {
      uint16_t lib = StringFirstLiberty(h);
      if (!StringIsMulti(h)) AddCounterAtaris(h, lib, enemies);
      AddCapturesAmong(enemies);
      if (lib && LadderEscape(h, lib)) DepthMovesAddList(b, s.captureString, s.captureOther);
      return DepthListEmpty() ? kReadFail : 0;
    }
    DepthMovesAddList(b, s.captureString, s.captureOther);
    return 0;
  }

  // With no enemy string adjacent, an attacker stone has to stand diagonal to h for the reading to
  // go on; otherwise the owner is out.
  if (enemies[0] == 0) {
    uint32_t attacker = owner ^ kGoOffBoard;
    int seen = 0;
    for (uint16_t m : kDiagonals) {
      uint16_t q = PointStep(h, m);
      if (q && PointOnBoard(q) && PointColour(q) == attacker) ++seen;
    }
    if (seen == 0) return win;
  }

  if (ownerMoves && e > 1 && d > 11) return ResultCutSiblings(kReadWin);
  if (!ownerMoves && e >= 3 && d >= 8) return ResultCutSiblings(kReadFail);
  // Enough liberties depend on the connections holding, so the attacker's cuts are looked for
  // before the escape is declared.
  if (e > s.safeLibs || (e == s.safeLibs && d >= 4)) return ConnectionMoves(connections, true);

  // Two separate safe points make the string safe.
  uint16_t safe[22];
  safe[0] = 0;
  if (e != 1) {
    uint32_t attacker = owner ^ kGoOffBoard;
    CandListPush(safe, 21);
    for (int i = 1; i <= connections[0]; ++i) AnchorAddAll(connections[i]);
    for (int i = 1; i <= b[0]; ++i) {
      // A liberty becomes an anchor when it is nearly closed: at most one empty neighbour and no
      // attacker beside it.
      if (CountNeighbours(b[i], 0) <= 1 && CountNeighbours(b[i], attacker) == 0) AnchorAddAll(b[i]);
    }
    PatternMatchClass(6, owner, 1);
    CandListPop();
    // Two adjacent points form one space and do not count as two; three or more pass without that
    // test.
    if (safe[0] >= 2 && !(safe[0] == 2 && AreAdjacent(safe[1] & 0x1ff, safe[2] & 0x1ff))) {
      for (int i = 1; i <= safe[0]; ++i) {
        for (uint16_t m : kDiagonals) {
          uint16_t q = PointStep(safe[i] & 0x1ff, m);
          if (!IsEmptyPoint(q) || !PointOnBoard(q)) continue;
          uint16_t nb[4];
          int n = Neighbours(q, nb);
          for (int k = 0; k < n; ++k) WindowAddPoint(nb[k]);
        }
      }
      return ResultKeepReply(win);
    }
    // The attacker may still cut: these moves are added without a verdict and the search for
    // others goes on.
    if (!ownerMoves) ConnectionMoves(connections, false);
  }

  uint16_t m[42];
  CandListPush(m, 41);
  // The marks on the safe points stand while the anchors are gathered and come off before the
  // patterns run.
  for (int i = 1; i <= safe[0]; ++i) PointMark(safe[i] & 0x1ff);
  for (int i = 1; i <= stones[0]; ++i) AnchorAddNeighbours(stones[i]);
  for (int i = 1; i <= safe[0]; ++i) PointUnmark(safe[i] & 0x1ff);
  s.patParamFlags = safe[0] != 0 ? 1 : 0;
  PatternMatchClass(ownerMoves ? 12 : 11, mover, 0);
  CandListPop();
  ListSortDescending(m);

  uint16_t aside[11];
  aside[0] = 0;
  if (!ownerMoves) {
    // The list is sorted, so entries of priority 15 in front are held back and the rest moves up.
    // Priorities 15, 15, 9, 4 give lead 2 and leave 9, 4.
    int lead = 0;
    while (lead < m[0] && ((m[lead + 1] >> 10) & 31) == 15) ++lead;
    for (int i = 1; i <= lead; ++i) ListPushBounded(m[i] & 0x1ff, aside, 10);
    for (int i = lead + 1; i <= m[0]; ++i) m[i - lead] = m[i];
    m[0] = static_cast<uint16_t>(m[0] - lead);
  }
  // A best move above priority 4 makes the weak ones superfluous; from 9, 4 the 4 goes.
  if (m[0] && ((m[1] >> 10) & 31) > 4) CandListDropBelow(m, 5);
  // With nothing else left, the held-back points serve as starting places for ExpandSetAside.
  if (m[0] == 0) {
    for (int i = 1; i <= aside[0]; ++i) ExpandSetAside(aside[i], m);
  }
  if (ownerMoves) {
    AddCapturesAmong(enemies);
    if (!valid && s.topLibs > 1) AddLadderAtaris(enemies);
  } else if (e > 1) {
    AddRescues(enemies);
  }
  // Taken from the pattern list alone, so captures already offered do not stop the attempt to take
  // liberties below.
  bool none = m[0] == 0;
  DepthMovesAddList(m, s.captureString, s.captureOther);
  if (none && ownerMoves) AddLibertyTaking(b);
  return DepthListEmpty() ? kReadFail : 0;
}

uint16_t ConnectionPointScore(uint16_t l) {
  GoEngineState& s = S();
  uint32_t k = s.connColour;
  uint32_t enemyColour = k ^ kGoOffBoard;
  int empty = 0;
  bool enemy = false;
  uint16_t heads[5] = {0};
  int dirs[4];
  for (int d = 0; d < 4; ++d) {
    uint16_t q = Step(l, d);
    if (q == 0) continue;
    uint32_t c = PointColour(q);
    if (c == 0) {
      ++empty;
    } else if (c == k) {
      if (StringLiberties(q) == 1) return 0;
      uint16_t h = StringHead(q);
      if (!ListFind(h, heads)) {
        dirs[heads[0]] = d;
        ListPushBounded(h, heads, 5);
      }
    } else if (c == enemyColour) {
      enemy = true;
    }
  }
  int own = heads[0];
  if (own < 2 || empty >= 3) return 0;
  // Smaller values are better, as the caller walks the sorted list from its end. Three strings and
  // one empty neighbour at point 72 give 8192 + 1024 + 72 = 9288, which comes before two strings
  // and no empty neighbour, 16384 + 72 = 16456.
  uint16_t v = static_cast<uint16_t>((4 - own) << 13 | empty << 10 | l | (enemy ? 0x200 : 0));
  if (!enemy && empty < 2) return v;
  // With an enemy beside l, the link holds if an enemy stone played there would have fewer than
  // two liberties.
  if (enemy && empty == 0) return TryMoveLibs(l, enemyColour) < 2 ? v : 0;
  if (own != 2) return 0;
  int d1 = dirs[0], d2 = dirs[1];
  if ((d1 ^ d2) == 2) {
    // Opposite sides: a neighbour across the line closed on both of its sides.
    for (int p = 0; p < 4; ++p) {
      if (p == d1 || p == d2) continue;
      uint16_t q = Step(l, p);
      if (!IsEmptyPoint(q)) continue;
      uint16_t x = Step(q, d1), y = Step(q, d2);
      if (x && y && PointColour(x) == k && PointColour(y) == k) return v;
    }
    return 0;
  }
  // The strings lie at a right angle, so the point across the corner matters: from 41, up and
  // right lead to 61. It must be empty, and either have no enemy neighbour or an empty neighbour
  // of its own.
  uint16_t corner = Step(l, d1);
  corner = corner ? Step(corner, d2) : 0;
  if (!IsEmptyPoint(corner)) return 0;
  if (CountNeighbours(corner, enemyColour) == 0 || CountNeighbours(corner, 0) >= 1) return v;
  return 0;
}

// Plays the connections the string can count on and charges one liberty for each stone: three
// liberties that become six after one link count as 6 - 1 = 5. The stones stay on the board on
// return, for StringReachRead to collect, so a caller has to note the history count first and undo
// to it.
uint16_t EffectiveLiberties(uint16_t str) {
  GoEngineState& s = S();
  if (!IsStone(str)) return 0;
  uint32_t k = PointColour(str);
  s.connColour = k;
  int d = s.readDepth;
  int placed = 0;
  int e = StringLiberties(str);
  bool connected = true;
  while (connected) {
    connected = false;
    int libs = StringLiberties(str);
    if (libs == 1) break;
    e = libs - placed;
    // More liberties than the limit change nothing, so the search stops there: at depth 0 safeLibs
    // has to be passed, deeper it is enough to reach it.
    if (e < 2 || e > s.safeLibs || (d > 0 && e == s.safeLibs)) break;
    uint16_t libList[16];
    StringLibertyList(str, libList, 14);
    uint16_t scored[17];
    scored[0] = 0;
    for (int i = 1; i <= libList[0]; ++i) {
      uint16_t v = ConnectionPointScore(libList[i]);
      if (v) ListPushBounded(v, scored, 16);
    }
    ListSortDescending(scored);
    for (int i = scored[0]; i >= 1; --i) {
      uint16_t l = scored[i] & 0x1ff;
      // Earlier links in this pass may have filled the point or merged its strings, so both are
      // checked again.
      if (!IsEmptyPoint(l) || DistinctOwnStrings(l, k) < 2) continue;
      if (BoardTryMove(l, k) == kGoNoPoint) continue;
      if (!IsStone(l) || !IsStone(str)) {
        BoardUndoMove();
        continue;
      }
      ++placed;
      int now = StringLiberties(str) - placed;
      if (now > s.safeLibs || (d > 0 && now == s.safeLibs)) return static_cast<uint16_t>(now);
      e = now;
      connected = true;
    }
  }
  return static_cast<uint16_t>(e < 0 ? 0 : e);
}

namespace {

// Plays the ladder out with a stack instead of recursion. The owner has one reply per step while
// the attacker may have two orders, so an escape sends the search back to an untried order and a
// capture that stands ends it. Callers should test the result for nonzero and nothing more, as the
// early exit returns 1 instead of the liberty.
uint16_t LadderRead(uint16_t str, uint16_t liberty) {
  GoEngineState& s = S();
  uint32_t k = PointColour(str);
  uint32_t attacker = k ^ kGoOffBoard;
  s.ladderColour = k;
  int start = HistoryCount();
  if (BoardTryMove(liberty, k) == kGoNoPoint) return 0;
  // A word with any of bits 9 to 12 set ends the reading at once: the string is out unless it has
  // exactly one liberty.
  if (HistoryLastWord() & 0x1e00) {
    uint16_t r = IsStone(str) && StringLiberties(str) != 1 ? 1 : 0;
    UndoWidening(start);
    return r;
  }
  // One entry per attacker move: the history count before it and the pair.
  struct Entry {
    int count;
    uint16_t atari, reply;
  };
  constexpr int kStack = 200;
  Entry stack[kStack];
  int sp = 0;
  enum { kOwnerStep, kAttacker, kEscape, kCaught } state = kOwnerStep;
  uint16_t e = liberty;
  uint16_t atari = 0, reply = 0;
  bool undoOwner = false;
  bool escaped = false;
  for (;;) {
    if (state == kOwnerStep) {
      uint16_t nb[4];
      int n = Neighbours(e, nb);
      int empties = 0, own = 0;
      bool attackerInAtari = false;
      for (int i = 0; i < n; ++i) {
        uint32_t c = PointColour(nb[i]);
        if (c == 0) {
          if (empties == 0) atari = nb[i];
          if (empties == 1) reply = nb[i];
          ++empties;
        } else if (c == k) {
          ++own;
        } else if (c == attacker && StringLiberties(nb[i]) == 1) {
          attackerInAtari = true;
        }
      }
      undoOwner = false;
      // The new stone extended a string in atari, so while it touches one own stone its empty
      // neighbours are the string's liberties. Three are an escape, fewer than two a capture, and
      // two give the attacker a choice unless an adjacent attacker string is in atari. Where it
      // touches more own stones, the string's liberty count decides.
      if (empties >= 2 && attackerInAtari) {
        state = kEscape;
      } else if (empties == 2 && own == 1) {
        LadderOrder(&atari, &reply, k);
        state = kAttacker;
      } else if (empties >= 3) {
        state = kEscape;
      } else if (own < 2) {
        state = kCaught;
        undoOwner = true;
      } else {
        int libs = StringLiberties(str);
        if (libs == 2) {
          uint16_t two[4];
          StringLibertyList(str, two, 3);
          atari = two[1];
          reply = two[2];
          LadderOrder(&atari, &reply, k);
          state = kAttacker;
        } else if (libs < 2) {
          state = kCaught;
          undoOwner = true;
        } else {
          state = kEscape;
        }
      }
    } else if (state == kAttacker) {
      // A ladder longer than the stack is taken to escape.
      if (sp >= kStack) {
        state = kEscape;
        continue;
      }
      // Pushed before the atari is played, so that undoing to this count removes both the atari
      // and the reply.
      stack[sp++] = {HistoryCount(), atari, reply};
      uint16_t a = atari & 0x1ff;
      if (BoardTryMove(a, attacker) == kGoNoPoint || !IsStone(a) || StringLiberties(a) == 1) {
        state = kEscape;
        continue;
      }
      uint16_t r = reply & 0x1ff;
      undoOwner = false;
      if (BoardTryMove(r, k) == kGoNoPoint) {
        state = kCaught;
      } else if (HistoryLastWord() & 0x1e00) {
        if (IsStone(str) && StringLiberties(str) == 1) {
          state = kCaught;
          undoOwner = true;
        } else {
          state = kEscape;
        }
      } else if (!IsStone(str)) {
        state = kCaught;
        undoOwner = true;
      } else {
        e = r;
        state = kOwnerStep;
      }
    } else if (state == kCaught) {
      // The owner's last stone comes off first, because the question is whether the owner could
      // have captured an adjacent string in atari instead of extending. undoOwner is false where
      // the reply could not be played.
      if (undoOwner && HistoryCount() > start) {
        WindowAddPoint(HistoryLastMove());
        BoardUndoMove();
      }
      if (!TouchesAttackerInAtari(str, k)) break;
      state = kEscape;
    } else {
      // Escape at this step: the attacker tries the other order where it may.
      bool retry = false;
      while (sp > 0) {
        Entry top = stack[--sp];
        // Returns to the position before that atari. Bit 0x800 closes the other order; without it
        // the two points swap and the bit is set, so 60 with reply 41 is retried as 41 with reply
        // 60 and not a third time.
        UndoWidening(top.count);
        if (top.reply & 0x800) continue;
        atari = top.reply & 0x1ff;
        reply = static_cast<uint16_t>(top.atari | 0x800);
        retry = true;
        break;
      }
      if (!retry) {
        escaped = true;
        break;
      }
      state = kAttacker;
    }
  }
  UndoWidening(start);
  return escaped ? liberty : 0;
}

// Whether every string's stored liberty count is its true one and no colour
// set by hand is on the board: only then do the strings follow from the
// stones alone. With no count lowered from the cap in the history, none is.
bool CountsExact() {
  const GoEngineState& s = S();
  if (s.virtualStones != 0) return false;
  if (s.guessedFrom == 0) return true;
  int guessed = 0;
  for (int i = 1; i <= kGoStringCount; ++i) {
    guessed |= (s.strings[i] < kGoStringFree) & (s.stringExact[i] == 0);
  }
  return guessed == 0;
}

// Widens the window by an extent as by points at its two corners.
void WindowAddExtent(int minCol, int maxCol, int minRow, int maxRow) {
  GoEngineState& s = S();
  // A minimum of 0 means that nothing was seen, here and in the state, so it must not be compared
  // as a small coordinate.
  if (minCol == 0) return;
  if (s.windowMinCol == 0 || minCol < s.windowMinCol) s.windowMinCol = static_cast<uint16_t>(minCol);
  if (maxCol > s.windowMaxCol) s.windowMaxCol = static_cast<uint16_t>(maxCol);
  if (s.windowMinRow == 0 || minRow < s.windowMinRow) s.windowMinRow = static_cast<uint16_t>(minRow);
  if (maxRow > s.windowMaxRow) s.windowMaxRow = static_cast<uint16_t>(maxRow);
}

}  // namespace

// Ladders are read again and again in the same positions, reached by other
// orders of the same moves: inside a look-ahead (no map follows the trial
// moves) a position's answer is kept with the window points it added.
uint16_t LadderEscape(uint16_t str, uint16_t liberty) {
  GoEngineState& s = S();
  if (!IsStone(str) || !IsEmptyPoint(liberty)) return 0;
  if (s.lookA == 0 || s.lookB == 0 || s.lookC == 0 || s.boardStamp == 0 || !CountsExact()) {
    return LadderRead(str, liberty);
  }
  const uint64_t hash = PositionHash();
  const uint32_t history = static_cast<uint32_t>(s.history[0]) << 16 | HistoryLastWord();
  const uint8_t rule = TrialRefusalRule();
  const uint64_t mix = hash ^ (static_cast<uint64_t>(str) * 0x9e3779b97f4a7c15ull) ^
                       (static_cast<uint64_t>(liberty) << 32) ^ history;
  GoEngineState::LadderMemo& m =
      s.ladderMemo[(mix ^ (mix >> 29)) & (GoEngineState::kLadderMemoSize - 1)];
  if (m.used && m.hash == hash && m.history == history && m.str == str && m.liberty == liberty &&
      m.rule == rule) {
    // LadderRead would have set ladderColour and widened the window, so a hit does both.
    s.ladderColour = PointColour(str);
    WindowAddExtent(m.minCol, m.maxCol, m.minRow, m.maxRow);
    return m.result;
  }
  const uint32_t recounts = s.recountUndos;
  int extent[4];
  const uint16_t r = ReadInOwnWindow(s, extent, [&] { return LadderRead(str, liberty); });
  // A take-back by recounting leaves the string entries renumbered and the
  // log dropped: such a reading is not kept, so that it runs again as it did.
  if (s.recountUndos == recounts) {
    m = {hash, history, str, liberty, r, rule, 1, static_cast<uint8_t>(extent[0]),
         static_cast<uint8_t>(extent[1]), static_cast<uint8_t>(extent[2]),
         static_cast<uint8_t>(extent[3])};
  }
  return r;
}

bool CaptureOutOfAtari(uint16_t str) {
  if (!IsStone(str)) return false;
  uint16_t heads[17];
  StringEnemyNeighbours(str, heads, 15);
  for (int i = 1; i <= heads[0]; ++i) {
    if (StringLiberties(heads[i]) >= 2) continue;
    uint16_t lib = StringFirstLiberty(heads[i]);
    // Taking the enemy string is a move of str's own colour on that string's last liberty, so the
    // ladder reading can judge it like an extension.
    if (lib && LadderEscape(str, lib)) return true;
  }
  return false;
}

bool ReadIsRepetition(uint16_t n) {
  GoEngineState& s = S();
  uint16_t cs = s.captureString & 0x1ff;
  if (!IsStone(cs) || !IsStone(n)) return false;
  uint16_t csHead = StringHead(cs);
  uint16_t nHead = StringHead(n);
  // Steps of two visit the levels where the same side was to move.
  for (int d = s.readDepth - 2; d >= 0; d -= 2) {
    for (int i = 1; i <= s.depthMoves[d][0]; ++i) {
      uint16_t a = s.depthNoteA[d][i], b = s.depthNoteB[d][i];
      uint16_t pa = a & 0x1ff, pb = b & 0x1ff;
      if (!IsStone(pa) || !IsStone(pb)) continue;
      if (StringHead(pa) != csHead || StringHead(pb) != nHead) continue;
      // A note holds a point in the low nine bits and a liberty count above. The pair repeats when
      // neither string has fewer liberties than noted: a note of 2 << 9 | 72 asks for two or more.
      // The first matching pair settles its level.
      if (StringLiberties(n) >= (b >> 9) && StringLiberties(cs) >= (a >> 9)) return true;
      break;
    }
  }
  return false;
}

uint16_t ResultCutSiblings(uint16_t v) {
  GoEngineState& s = S();
  // A fail goes to the list two levels up, another verdict to the list one level up: at depth 5
  // these are levels 3 and 4. Bit 0x8000 marks moves there as cut. With a valid captureOther
  // nothing is marked.
  int t = v == kReadFail ? s.readDepth - 2 : s.readDepth - 1;
  if (t < 0 || ValidPoint(s.captureOther)) return v;
  uint16_t* moves = s.depthMoves[t];
  // After a captured region of more than two, moves whose second note is the region's highest
  // point stay unmarked; otherwise the moves with a valid second note are the ones marked.
  if (LastCaptureRegion() > 2) {
    uint16_t highest = 0;
    for (int i = 1; i <= s.scratchFill.cell[0]; ++i) {
      if (s.scratchFill.cell[i] > highest) highest = s.scratchFill.cell[i];
    }
    for (int i = 1; i <= moves[0]; ++i) {
      if ((s.depthNoteB[t][i] & 0x1ff) != highest) moves[i] |= 0x8000;
    }
  } else {
    for (int i = 1; i <= moves[0]; ++i) {
      if (ValidPoint(s.depthNoteB[t][i] & 0x1ff)) moves[i] |= 0x8000;
    }
  }
  return v;
}

uint16_t ResultKeepReply(uint16_t v) {
  GoEngineState& s = S();
  int t = v == kReadFail ? s.readDepth - 2 : s.readDepth - 1;
  // A fail alone gets past this test, so the list is the one two levels up; moves there at points
  // other than the last one played are marked.
  if (t < 0 || ValidPoint(s.captureOther) || v != kReadFail) return v;
  uint16_t last = HistoryLastMove();
  uint16_t* moves = s.depthMoves[t];
  for (int i = 1; i <= moves[0]; ++i) {
    if ((moves[i] & 0x1ff) != last) moves[i] |= 0x8000;
  }
  return v;
}
