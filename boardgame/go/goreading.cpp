/*
 * Reads out local fights by depth-first search without recursion, keeping one short move list per
 * depth in the shared engine state. GoTacticalRead plays and takes back the moves; ReadStep fills
 * a depth's list from the generators on the first visit and then hands out its next untried move,
 * and ReadBacktrack undoes one ply and passes the score up. Beside the moves runs a window, a
 * rectangle of lines which each depth widens by what its subtree touched. The last two functions
 * work on candidate moves instead of depth lists.
 */
#include "boardgame/go/goreading.h"

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gocapture.h"
#include "boardgame/go/gocommand.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/gotactics.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

// Regions: byte 0 minimum column - 1 and minimum row - 1, byte 1 maximum
// column - 4 and maximum row - 4. Entry 0 is no region.
constexpr uint8_t kRegions[32][2] = {
    {0x00, 0x00}, {0x00, 0xff}, {0x00, 0xf6}, {0x09, 0xff}, {0x00, 0x6f}, {0x90, 0xff},
    {0x33, 0xcc}, {0x00, 0x94}, {0x60, 0xf4}, {0x0b, 0x9f}, {0x6b, 0xff}, {0x00, 0x49},
    {0x06, 0x4f}, {0xb0, 0xf9}, {0xb6, 0xff}, {0x00, 0x66}, {0x90, 0xf6}, {0x09, 0x6f},
    {0x99, 0xff}, {0x55, 0xaa}, {0x50, 0xa3}, {0x05, 0x3a}, {0xc5, 0xfa}, {0x5c, 0xaf},
    {0x00, 0x33}, {0xc0, 0xf3}, {0x0c, 0x3f}, {0xcc, 0xff}, {0x33, 0x66}, {0x39, 0x6c},
    {0x93, 0xc6}, {0x99, 0xcc}};

struct Rect {
  int minCol, maxCol, minRow, maxRow;
};

// The high nibble is the column and the low one the row: entry 3, {0x09, 0xff}, gives columns 1 to
// 19 and rows 10 to 19.
Rect RegionRect(int i) {
  return {(kRegions[i][0] >> 4) + 1, (kRegions[i][1] >> 4) + 4, (kRegions[i][0] & 15) + 1,
          (kRegions[i][1] & 15) + 4};
}

// Fits a line number into four bits by merging edge lines: 1 to 3 become 0, 18 and 19 become 15,
// and 10 becomes 7. Unpacked turns these into 3, 18 and 10.
int PackLine(int v) {
  if (v < 4) return 0;
  if (v >= 18) return 15;
  return v - 3;
}

Rect Unpacked(uint16_t code) {
  return {(code >> 12) + 3, ((code >> 8) & 15) + 3, ((code >> 4) & 15) + 3, (code & 15) + 3};
}

uint16_t PackCurrent() {
  const GoEngineState& s = S();
  return WindowPack(s.windowMinCol, s.windowMaxCol, s.windowMinRow, s.windowMaxRow);
}

void WindowSet(const Rect& r) {
  GoEngineState& s = S();
  s.windowMinCol = static_cast<uint16_t>(r.minCol);
  s.windowMaxCol = static_cast<uint16_t>(r.maxCol);
  s.windowMinRow = static_cast<uint16_t>(r.minRow);
  s.windowMaxRow = static_cast<uint16_t>(r.maxRow);
}

void WindowWholeBoard() { WindowSet({1, 19, 1, 19}); }

bool IsStone(uint16_t p) {
  if (p == 0 || p >= kGoPointCount) return false;
  uint32_t c = S().points[p] & kPwColour;
  return c == kGoBlack || c == kGoWhite;
}

bool IsEmptyPoint(uint16_t p) {
  return p != 0 && p < kGoPointCount && (S().points[p] & kPwColour) == 0;
}

bool ValidPoint(uint16_t p) { return p >= 1 && p <= 361; }

// Neighbours of p on the board (up to four).
int Neighbours(uint16_t p, uint16_t* out) {
  static constexpr uint16_t kSteps[4] = {0x000f, 0x0f00, 0x00f0, 0xf000};
  int n = 0;
  for (uint16_t m : kSteps) {
    uint16_t q = PointStep(p, m);
    if (q == 0 || !PointOnBoard(q)) continue;
    out[n++] = q;
  }
  return n;
}

// A zero score tells ReadBacktrack that no child has reported yet.
void ClearDepth(int d) {
  GoEngineState& s = S();
  s.depthMoves[d][0] = 0;
  s.depthNoteA[d][0] = 0;
  s.depthNoteB[d][0] = 0;
  s.depthScore[d] = 0;
}

// Packs the string's liberty count at the time of noting above the nine point bits: point 100 with
// 3 liberties gives 100 + 1536 = 1636. Values outside 1 to 361 pass unchanged.
uint16_t NoteWord(uint16_t a) {
  if (!ValidPoint(a)) return a;
  return static_cast<uint16_t>(a | StringLiberties(a) << 9);
}

// Lines of the reading so far marked with their ply for a trace report.
void TraceLine(int start) {
  GoEngineState& s = S();
  int ply = 1;
  for (int i = start + 1; i <= s.history[0]; ++i, ++ply) {
    uint16_t p = s.history[i] & 0x1ff;
    if (ValidPoint(p)) s.reportMark[p] = static_cast<uint8_t>(s.reportMark[p] | ply);
  }
  GoReportPosition(4);
}

}  // namespace

// ---- Window ----

uint16_t WindowPack(int minCol, int maxCol, int minRow, int maxRow) {
  return static_cast<uint16_t>(PackLine(minCol) << 12 | PackLine(maxCol) << 8 |
                               PackLine(minRow) << 4 | PackLine(maxRow));
}

void WindowUnpack(uint16_t code) { WindowSet(Unpacked(code)); }

void WindowAddPoint(uint16_t point) {
  if (!ValidPoint(point)) return;
  GoEngineState& s = S();
  int c = s.columnOf[point];
  int r = s.rowOf[point];
  // A minimum of 0 means the window is still empty, so the first point sets all four sides.
  if (s.windowMinCol == 0 || c < s.windowMinCol) s.windowMinCol = static_cast<uint16_t>(c);
  if (c > s.windowMaxCol) s.windowMaxCol = static_cast<uint16_t>(c);
  if (s.windowMinRow == 0 || r < s.windowMinRow) s.windowMinRow = static_cast<uint16_t>(r);
  if (r > s.windowMaxRow) s.windowMaxRow = static_cast<uint16_t>(r);
}

void DepthWindowAddPoint(uint16_t point) {
  GoEngineState& s = S();
  if (!ValidPoint(point) || s.readDepth < 0 || s.readDepth >= kGoReadDepths) return;
  uint16_t& code = s.depthWindow[s.readDepth];
  Rect r = Unpacked(code);
  int c = s.columnOf[point];
  int w = s.rowOf[point];
  if (c < r.minCol) r.minCol = c;
  if (c > r.maxCol) r.maxCol = c;
  if (w < r.minRow) r.minRow = w;
  if (w > r.maxRow) r.maxRow = w;
  code = WindowPack(r.minCol, r.maxCol, r.minRow, r.maxRow);
}

// The live window, holding what the last move's subtree touched, is joined with the stored one.
// ReadStep must do this before it resets the live window for the next move, or that reach would be
// lost.
void DepthWindowMerge() {
  GoEngineState& s = S();
  int d = s.readDepth;
  if (d < 0 || d >= kGoReadDepths) return;
  Rect r = Unpacked(s.depthWindow[d]);
  if (r.minCol < s.windowMinCol) s.windowMinCol = static_cast<uint16_t>(r.minCol);
  if (r.maxCol > s.windowMaxCol) s.windowMaxCol = static_cast<uint16_t>(r.maxCol);
  if (r.minRow < s.windowMinRow) s.windowMinRow = static_cast<uint16_t>(r.minRow);
  if (r.maxRow > s.windowMaxRow) s.windowMaxRow = static_cast<uint16_t>(r.maxRow);
  s.depthFlags[d] = static_cast<uint8_t>(s.depthFlags[d] | s.readFlags);
  s.depthWindow[d] = PackCurrent();
}

void WindowWiden() {
  GoEngineState& s = S();
  auto lower = [](uint16_t& v) {
    int n = v - 1;
    if (n < 1 || n == 2) n = 1;
    v = static_cast<uint16_t>(n);
  };
  auto raise = [](uint16_t& v) { v = static_cast<uint16_t>(v >= 19 ? 19 : v + 1); };
  lower(s.windowMinCol);
  lower(s.windowMinRow);
  raise(s.windowMaxCol);
  raise(s.windowMaxRow);
}

int WindowRegionFind(int minCol, int minRow, int maxCol, int maxRow) {
  for (int i = 31; i >= 1; --i) {
    Rect r = RegionRect(i);
    if (minCol >= r.minCol && minRow >= r.minRow && maxCol <= r.maxCol && maxRow <= r.maxRow) {
      return i;
    }
  }
  return 0;
}

bool WindowRegionCovers(int col, int row, int index) {
  if (index <= 0 || index > 31) return false;
  Rect r = RegionRect(index);
  return col >= r.minCol && col <= r.maxCol && row >= r.minRow && row <= r.maxRow;
}

// ---- Depth lists ----

void DepthMoveAdd(uint16_t move) {
  GoEngineState& s = S();
  uint16_t p = move & 0x1ff;
  int d = s.readDepth;
  if (p == 0 || d < 0 || d >= kGoReadDepths) return;
  uint16_t* list = s.depthMoves[d];
  if (ListFind(p, list) || list[0] >= 4) return;
  int n = ++list[0];
  list[n] = p;
  s.depthNoteA[d][n] = s.noteA ? NoteWord(s.noteA) : 0;
  s.depthNoteB[d][n] = NoteWord(s.noteB);
  s.depthNoteA[d][0] = static_cast<uint16_t>(n);
  s.depthNoteB[d][0] = static_cast<uint16_t>(n);
}

// noteA and noteB stay set afterwards, so a later bare DepthMoveAdd stores the same notes.
void DepthMoveAddNoted(uint16_t move, uint16_t a, uint16_t b) {
  S().noteA = a;
  S().noteB = b;
  DepthMoveAdd(move);
}

void DepthMovesAddList(const uint16_t* list, uint16_t a, uint16_t b) {
  S().noteA = a;
  S().noteB = b;
  for (int i = 1; i <= list[0]; ++i) DepthMoveAdd(list[i]);
}

// ---- Driver ----

uint16_t GoTacticalRead(uint16_t type, uint16_t target, uint32_t flags) {
  GoEngineState& s = S();
  s.answeredDepth = 255;
  uint32_t colour = flags & kGoOffBoard;
  if (colour != kGoBlack && colour != kGoWhite) return 1;
  if (s.readDepth >= 0) s.readDepth = -1;
  uint16_t tp = target & 0x1ff;
  if (type == 0 && !IsStone(tp)) return 3;
  if (type == 5) {
    s.readFlags = 0;  // the region generator is left out: nothing to read
    return 0;
  }

  s.readDepth = 0;
  s.readBestMove = 0;
  s.readStopFirst = static_cast<uint8_t>((flags >> 1) & 1);
  s.readFlags = 0;
  s.readToMove = colour;
  if (s.windowMinCol == 0) {
    int c = tp < kGoPointCount ? s.columnOf[tp] : 0;
    int r = tp < kGoPointCount ? s.rowOf[tp] : 0;
    WindowSet({c, c, r, r});
  }
  s.savedLineStart = 0xfe00;
  s.readForWhite = colour == kGoWhite ? 1 : 0;

  bool lookahead = false;
  // readOwner is the side the link and point generators match patterns for and the final flags
  // speak of. Types 1 and 3 leave it as it stood.
  switch (type) {
    case 0:
      target = StringHead(tp);
      LookaheadEnter();
      lookahead = true;
      s.readOwner = PointColour(target);
      break;
    case 2:
      LookaheadEnter();
      lookahead = true;
      s.readOwner = PointColour(tp);
      break;
    case 4: s.readOwner = (target & 0x200) ? kGoBlack : kGoWhite; break;
    case 5:
      target = StringHead(tp);
      s.readOwner = PointColour(target);
      break;
    default: break;
  }
  ClearDepth(0);
  s.readTarget = target;
  s.readFirstTarget = target;
  s.readType = type;
  int start = s.history[0];
  int koDepth = 0;
  bool newNode = true;
  uint16_t out = kReadFail;
  uint32_t mover = colour;

  for (;;) {
    // The depth lists end at 21; parity keeps the reading side off it.
    if ((s.readToMove != colour && (s.readDepth > 19 || (type == 1 && s.readDepth > 4))) ||
        s.readDepth >= kGoReadDepths - 1) {
      // On the opponent's turn a failure counts for the reading side, so an overlong line goes in
      // its favour. Type 1 stops at depth 5 and is scored there.
      out = kReadFail;
      s.readFlags |= kReadDepthLimit;
    } else {
      out = ReadStep();
    }
    mover = s.readToMove;
    if (out < kReadFail) {
      uint16_t before = HistoryLastWord();
      if (BoardTryMove(out, s.readToMove) == kGoNoPoint) {
        // A refused root move beside the last ko capture makes the result hang on a ko. ReadStep
        // merges the opened window and the flag on its next call.
        if (s.readDepth == 0 && IsKoCapture(before) && AreAdjacent(out, before & 0x1ff)) {
          WindowWholeBoard();
          s.readFlags |= kReadKo;
        }
        // No ply was added, so the side to move stays and the same depth offers its next entry.
        continue;
      }
      uint16_t w = HistoryLastWord();
      if (IsSuicideWord(w)) {
        BoardUndoMove();
        continue;
      }
      if (IsKoCapture(w)) {
        if (s.readDepth == 0) {
          WindowWholeBoard();
          s.readFlags |= kReadKo;
        }
        // koDepth is one more than the depth of the read's first ko capture. If that is 1, a root
        // move, the opponent's later ko captures are taken back.
        if (koDepth == 0) {
          koDepth = s.readDepth + 1;
        } else if ((koDepth == 1 && s.readToMove != colour) ||
                   (type == 4 && colour == s.readOwner)) {
          BoardUndoMove();
          continue;
        }
      }
      if (s.history[0] < kGoHistoryMoves) s.history[s.history[0] + 1] = 0;
      ++s.readDepth;
      ClearDepth(s.readDepth);
      newNode = true;
    } else {
      // newNode still set means no move has been played on from this position, so it is a leaf.
      if (newNode && type == 1) s.depthScore[s.readDepth] = PositionScoreForSide();
      if (newNode && s.readTrace) TraceLine(start);
      newNode = false;
      // Type 1 has no winner: calling each finished depth a win takes back one ply at a time, so
      // the remaining siblings are tried and scored too.
      if (type == 1) out = kReadWin;
      if (out == kReadFail) {
        // The first line that suits the reading side ends the read without testing other replies.
        // It must be saved before the unwinding, which lowers the depth ReadSaveLine counts by.
        if (s.readStopFirst && s.readToMove != colour) {
          ReadSaveLine(static_cast<uint16_t>(start));
          while (!ReadBacktrack()) {
          }
          break;
        }
        // A failure at depth d means the move at d-1 worked, which refutes the move at d-2. Two
        // plies come off and the same side tries again, hence no colour change. From depth 1 the
        // second call finds the root and ends the read.
        if (ReadBacktrack() || ReadBacktrack()) break;
        continue;
      }
      if (s.readStopFirst && s.readToMove == colour) {
        ReadSaveLine(static_cast<uint16_t>(start));
        while (!ReadBacktrack()) {
        }
        break;
      }
      // A win refutes only the move that led here, so one ply comes off and the other side tries
      // its next move.
      if (ReadBacktrack()) break;
    }
    s.readToMove ^= kGoOffBoard;
  }

  s.readDepth = -1;
  if (lookahead) LookaheadLeave();
  if (type == 1) return static_cast<uint16_t>(s.depthScore[0]);
  bool win = (out == kReadWin && mover == colour) || (out == kReadFail && mover != colour);
  bool owner = colour == s.readOwner;
  s.readFlags |= win == owner ? kReadOwnerWins : kReadOwnerLoses;
  const uint16_t* root = s.depthMoves[0];
  if (root[0] == 0) return 0;
  if (!win) return root[1] & 0x1ff;
  int last = root[0];
  // Moves are marked in list order, so the winning one stands just before the first unmarked
  // entry: with entry 3 unmarked, entry 2 is returned.
  for (int i = 1; i <= root[0]; ++i) {
    if (!(root[i] & 0x8000)) {
      last = i - 1;
      break;
    }
  }
  if (last < 1) last = 1;
  return root[last] & 0x1ff;
}

// Returns a point to play, a verdict straight from a generator, or kReadFail once the list is used
// up. In an entry 0x8000 means done with and 0x4000 handed out; moves the driver then refuses
// still count as tried.
uint16_t ReadStep() {
  GoEngineState& s = S();
  int d = s.readDepth;
  uint16_t* list = s.depthMoves[d];
  if (list[0] == 0) {
    s.depthWindow[d] = PackCurrent();
    uint16_t v = 0;
    switch (s.readType) {
      case 0:
        ReadAnswersToLastMove(s.readTarget);
        v = ReadCapture(s.readTarget, 0);
        break;
      case 1: GenScoreMoves(); break;
      case 2:
      case 3:
        ReadAnswersToLastMove(0);
        v = GenLinkMoves(s.readTarget);
        break;
      case 4: GenPointMoves(s.readTarget); break;
      default: break;  // the region generator is left out
    }
    if (v != 0) return v;
    s.depthFlags[d] = 0;
    // Each move of this depth starts from this window, so one sibling's reach does not leak into
    // the next; the union builds up in depthWindow.
    s.depthWindowIn[d] = PackCurrent();
  }
  int tried = 0;
  for (int i = 1; i <= list[0]; ++i) {
    uint16_t e = list[i];
    if (e & 0x8000) {
      tried += (e >> 14) & 1;
      continue;
    }
    list[i] = static_cast<uint16_t>(e | 0x8000);
    // Four moves may be offered down to depth 3, three from depth 4, two from 9 and one from 13.
    if ((tried == 3 && d > 3) || (tried == 2 && d > 8) || (tried == 1 && d > 12)) {
      s.readFlags |= kReadPruned;
      break;
    }
    list[i] = static_cast<uint16_t>(list[i] | 0x4000);
    DepthWindowMerge();
    WindowUnpack(s.depthWindowIn[d]);
    s.readFlags = 0;
    WindowAddPoint(e & 0x1ff);
    return e & 0x1ff;
  }
  // Leaves the gathered window and flags live, where the parent's next merge picks them up.
  DepthWindowMerge();
  WindowUnpack(s.depthWindow[d]);
  s.readFlags = s.depthFlags[d];
  return kReadFail;
}

uint16_t ReadBacktrack() {
  GoEngineState& s = S();
  if (s.readDepth < 1) return 1;
  --s.readDepth;
  uint16_t move = HistoryLastMove();
  BoardUndoMove();
  int d = s.readDepth;
  int16_t a = s.depthScore[d];
  int16_t b = s.depthScore[d + 1];
  int16_t v;
  // Higher scores count as better for Black. With White reading, 5 so far at the root and 3 from a
  // new move, 3 is kept and that move becomes readBestMove.
  if (a == 0) {
    v = b;
  } else if (d & 1) {
    v = s.readForWhite ? (a > b ? a : b) : (a < b ? a : b);
  } else {
    v = s.readForWhite ? (a < b ? a : b) : (a > b ? a : b);
  }
  if (d == 0 && v != a) s.readBestMove = move;
  s.depthScore[d] = v;
  return 0;
}

// Copies the line to the far end of the history, first move at 399 and going down: three moves
// fill 399 to 397 and the end mark goes to 396. Without enough room nothing is copied.
void ReadSaveLine(uint16_t start) {
  GoEngineState& s = S();
  int depth = s.readDepth;
  if (s.history[0] + depth >= 395 || depth < 0) {
    s.savedLineStart = 0;
    return;
  }
  int at = 399;
  for (int i = 1; i <= depth; ++i) s.history[at--] = s.history[start + i];
  s.history[at] = 0xfe00;
  s.savedLineStart = static_cast<uint16_t>(at);
}

// ---- Generators ----

void ReadAnswersToLastMove(uint16_t target) {
  GoEngineState& s = S();
  // A second call in a row at one depth does nothing.
  if (s.answeredDepth == static_cast<uint16_t>(s.readDepth)) return;
  s.answeredDepth = static_cast<uint16_t>(s.readDepth);
  uint16_t last = HistoryLastMove();
  if (s.readDepth == 0 || last == 0 || !IsStone(last)) return;
  uint16_t word = HistoryLastWord();
  s.readTargetHead = IsStone(target & 0x1ff) ? StringHead(target & 0x1ff) : 0;
  uint32_t mover = s.readToMove;
  uint16_t nb[4];
  int count = Neighbours(last, nb);
  uint16_t seen[6] = {0};
  for (int i = 0; i < count; ++i) {
    if (PointColour(nb[i]) != mover) continue;
    uint16_t h = StringHead(nb[i]);
    // The target string is left to the caller, and seen keeps a string that touches the move twice
    // from being read twice.
    if (h == s.readTargetHead || ListFind(h, seen)) continue;
    ListPushBounded(h, seen, 5);
    if (StringLiberties(h) == 1) ReadCapture(h, 0);
  }
  // The stones given a capture above may have changed the last move's string.
  if (!IsStone(last)) return;
  if ((word & 0x1e00) && !IsKoCapture(word) && StringLiberties(last) == 1) {
    uint16_t libs[12];
    StringLibertyList(last, libs, 10);
    DepthMovesAddList(libs, last, 0);
  }
  // If the case above has already added this liberty, DepthMoveAdd drops the duplicate.
  if (StringLiberties(last) == 1 && !SnapbackTest(last)) {
    DepthMoveAddNoted(StringFirstLiberty(last), last, 0);
  }
  uint16_t anchors[12];
  // The local array must be the current list while anchors are added and matched, and be popped
  // before this frame ends.
  CandListPush(anchors, 11);
  count = Neighbours(last, nb);
  for (int i = 0; i < count; ++i) {
    if (IsEmptyPoint(nb[i])) AnchorAdd(nb[i], PatternSelectorFor(last, nb[i], 0));
  }
  PatternMatchClass(97, mover, 0);
  CandListPop();
  DepthMovesAddList(anchors, 0, 0);
}

void GenScoreMoves() {
  GoEngineState& s = S();
  uint16_t list[52];
  uint16_t last = HistoryLastMove();
  if (IsStone(last)) {
    for (int cls = 30; cls <= 33; ++cls) {
      PatternMatchAtPoint(last, cls, s.readToMove, 0, list, 51);
      DepthMovesAddList(list, 0, 0);
    }
  }
  uint16_t prev = HistoryPrevMove();
  // At the root the previous move is matched only when there is no last move.
  if (IsStone(prev) && (s.readDepth > 0 || last == 0)) {
    PatternMatchAtPoint(prev, 34, s.readToMove, 0, list, 51);
    DepthMovesAddList(list, 0, 0);
  }
}

void GenPointMoves(uint16_t point) {
  GoEngineState& s = S();
  uint16_t p = point & 0x1ff;
  if (!IsEmptyPoint(p)) return;
  uint16_t list[12];
  PatternMatchAtPoint(p, 51, s.readOwner, 0, list, 11);
  // The first entry's value, bits 10 to 14, decides for the whole list: 0 and 5 add nothing.
  int v = list[0] ? (list[1] >> 10) & 31 : 0;
  if (v != 0 && v != 5) DepthMovesAddList(list, 0, 0);
}

uint16_t GenLinkMoves(uint16_t link) {
  GoEngineState& s = S();
  uint16_t a = link & 0x1ff;
  uint16_t b = LinkOther(link);
  if (!IsStone(a) || !IsStone(b)) return 0;
  uint16_t list[12];
  LinkMatchPatterns(70, link, s.readOwner, list);
  int v = list[0] ? (list[1] >> 10) & 31 : 0;
  if (v == 15) return 0;
  // Values 3 to 14 mean the list holds moves to play; below that its entries are taken as strings
  // to capture.
  if (v >= 3 && v <= 14) {
    DepthMovesAddList(list, 0, 0);
    return 0;
  }
  if (StringLiberties(a) == 1) return ReadCapture(a, 0);
  if (StringLiberties(b) == 1) return ReadCapture(b, 0);
  for (int i = 1; i <= list[0]; ++i) {
    uint16_t e = list[i];
    int libs = IsStone(e & 0x1ff) ? StringLiberties(e & 0x1ff) : 0;
    if (libs > 6) libs = 6;
    // Strings with fewer liberties sort first: one liberty gives 6 in the top bits, six or more
    // give 1.
    list[i] = static_cast<uint16_t>((e & 0xfff) | (7 - libs) << 12);
  }
  ListSortDescending(list);
  int budget = 2;
  for (int i = 1; i <= list[0]; ++i) {
    uint16_t e = list[i];
    uint16_t str = e & 0x1ff;
    if (!IsStone(str)) continue;
    if (s.readToMove == s.readOwner && StringHandledBefore(str)) continue;
    uint16_t r = ReadCapture(str, kGoNoPoint);
    // A string counts when its capture read favours the owner, whoever is to move. The second such
    // string ends the loop, or the first if its two value bits are 1.
    bool reached = (r == kReadWin && s.readToMove == s.readOwner) ||
                   (r == kReadFail && s.readToMove != s.readOwner);
    if (!reached) continue;
    if (((e >> 10) & 3) == 1) break;
    if (--budget == 0) break;
  }
  return 0;
}

// Looks back through the same side's earlier depths for moves noted for this string. Untried ones
// alone give true, a mix gives false. If its moves were tried, others remain and the last tried
// move was noted for another string, the answer is true.
bool StringHandledBefore(uint16_t p) {
  GoEngineState& s = S();
  if (!IsStone(p)) return false;
  uint16_t head = StringHead(p);
  auto inString = [&](uint16_t note) {
    uint16_t q = note & 0x1ff;
    return IsStone(q) && StringHead(q) == head;
  };
  for (int d = s.readDepth - 2; d >= 0; d -= 2) {
    const uint16_t* moves = s.depthMoves[d];
    bool tried = false, untried = false;
    for (int i = 1; i <= moves[0]; ++i) {
      if ((s.depthNoteB[d][i] & 0x1ff) != kGoNoPoint || !inString(s.depthNoteA[d][i])) continue;
      if (moves[i] & 0x4000) {
        tried = true;
      } else {
        untried = true;
      }
    }
    if (!tried && !untried) continue;
    if (!tried) return true;
    if (untried) return false;
    bool all = true;
    int lastTried = 0;
    for (int i = 1; i <= moves[0]; ++i) {
      if (moves[i] & 0x4000) {
        lastTried = i;
      } else {
        all = false;
      }
    }
    if (all) return false;
    uint16_t a = s.depthNoteA[d][lastTried] & 0x1ff;
    if (!IsStone(a)) continue;
    if (StringHead(a) != head) return true;
  }
  return false;
}

void MoveGenCriticalStrings() {
  GoEngineState& s = S();
  for (uint16_t p = 1; p <= 361; ++p) {
    if (!IsStone(p) || !StringIsMulti(p)) continue;
    // Only strings that can be both captured and saved matter, as there the first move decides.
    if (!StringCapturable(p) || !StringEscapes(p)) continue;
    // Past move 150 with scoreBalance above 20, the other side's strings skip the group status
    // test.
    bool late = s.history[0] > 150 && s.scoreBalance > 20 && PointColour(p) != SideToMove();
    if (late || GroupStatus(p) >= 2) CandidateStringMove(p);
  }
}

bool FarFromOwnFilter(uint16_t p) {
  GoEngineState& s = S();
  if (s.activeMode == 3 || s.activeMode == 7 || s.activeMode == 8) return false;
  if (!CandidatesHaveCategory(0x100)) return false;
  // Distance 6 still passes; 7 is the first to be filtered.
  return DistanceMapDistance(p & 0x1ff, s.distColour) > 6;
}
