/*
 * Turns a host's numbered board commands into packed 32-bit words, runs them on the engine state
 * and writes the results back into the host's GoGameBoard. GoEngineCommand selects the state
 * through GoCurrentState and posts words to GoPostCommand, which plays, takes back, analyses or
 * generates moves. Results come back as message words: GoReportPosition builds most of them, and
 * GoEmitMessage decodes them into cells, move fields and scores. Command 0 has to come first,
 * because it creates the state the rest works on. Whether a move succeeded is judged by growth of
 * history[0], the move count.
 */
#include "boardgame/go/gocommand.h"

#include <cstring>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gomovegen.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gotactics.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

// Flag in the operand of a play word, above the point bits 0-8 and colour bits 9-10. It skips the
// analysis in GoPostCommand itself; GoReportPosition still analyses when reportOn is set.
constexpr uint32_t kNoAnalysis = 1u << 23;

// The opcode takes the top five bits, which leaves 27 for the operand; a larger operand would
// spill into the opcode.
uint32_t Word(uint32_t opcode, uint32_t operand) { return opcode << 27 | operand; }

// The mark is split: its top two bits go to 12-13, its low six to 16-21. Mark 129 becomes 2 and 1,
// mark 64 becomes 1 and 0, so GoEmitMessage can tell a suggestion by its nonzero low part.
uint32_t CellMessage(uint16_t p, int code, uint8_t mark) {
  return Word(1, p | static_cast<uint32_t>(code) << 9 | static_cast<uint32_t>((mark >> 6) & 3) << 12 |
                     static_cast<uint32_t>(mark & 63) << 16);
}

// history[0] holds the count and moves start at index 1, so h[h[0]] is the latest. A zero point in
// the low nine bits is a pass.
bool LastTwoPasses() {
  const uint16_t* h = S().history;
  return h[0] > 1 && (h[h[0]] & 0x1ff) == 0 && (h[h[0] - 1] & 0x1ff) == 0;
}

void ForceResend() {
  // Cell messages carry opcode 1 in their top bits, so none can equal this value and the next
  // report sends every cell.
  for (uint32_t& v : S().lastSent) v = 0xffffffff;
}

// Taking back as many moves as were played, or more, starts a new game of the same size. With five
// moves, n = 2 undoes down to three, while n = 5 resets.
void TakeBack(int n) {
  GoEngineState& s = S();
  if (n < s.history[0]) {
    int target = s.history[0] - n;
    while (s.history[0] > target) BoardUndoMove();
    TacticalCacheInvalidate(kGoNoPoint);
    s.movesAtCompute = s.history[0];
  } else {
    BoardNewGame(s.boardSize);
  }
}

void Settings(uint32_t word) {
  GoEngineState& s = S();
  int sub = (word >> 16) & 0xff;
  uint16_t value = word & 0xffff;
  switch (sub) {
    case 1: BoardNewGame(value); break;
    case 2: s.komi = static_cast<int16_t>(value); break;
    case 3:
      // Multiplying by 65537 copies the 16-bit value into both halves: 0x1234 becomes 0x12341234.
      s.seed = value * 65537u;
      s.seedCopy = s.seed;
      break;
    case 4:
      s.strategyMode = value & 0xff;
      s.activeMode = -1;
      break;
    case 5: s.deterministic = value & 0xff; break;
    default: GoEmitMessage(Word(3, word & 0xffffff)); break;
  }
}

void SelfPlay() {
  GoEngineState& s = S();
  s.reportOn = 1;
  s.autoPlay = 1;
  TakeBack(999);
  while (s.autoPlay) {
    int before = s.history[0];
    GoPostCommand(Word(3, 1));
    if (LastTwoPasses() || GoGameIsOver()) break;
    // A move the engine cannot record would repeat for ever.
    if (s.history[0] == before) break;
  }
}

void SendMoveList() {
  const GoEngineState& s = S();
  GoEmitMessage(GoPackMessage(0, 0, 3));
  for (int i = 1; i <= s.history[0]; ++i) {
    uint16_t w = s.history[i];
    GoEmitMessage(CellMessage(w & 0x1ff, GoColourCode(w & kPwColour), 0));
  }
  GoEmitMessage(GoPackMessage(0, 1, 3));
}

// Overwrites scratchFill, so a string collected there earlier is lost.
int TerritoryRegionSize(uint16_t p, uint32_t bit) {
  FloodFill(p, &S().scratchFill, bit, 0, FillCollect);
  return S().scratchFill.cell[0];
}

// Point of the board's (moveX, moveY), 0 when it lies off the grid.
uint16_t BoardMovePoint(const GoGameBoard* b) {
  if (b->moveX >= 19 || b->moveY >= 19) return 0;
  // Rows are 19 points apart on every board size, and points count from 1 so that 0 can mean none.
  // moveX 3 and moveY 2 give 3 + 38 + 1 = 42.
  return static_cast<uint16_t>(b->moveX + 19 * b->moveY + 1);
}

void ToggleDead(GoGameBoard* b) {
  GoEngineState& s = S();
  uint16_t p = BoardMovePoint(b);
  if (p == 0 || !PointOnBoard(p) || !(s.points[p] & kPwColour)) return;
  // deadToggled is the user's decision, 1 for dead and 2 for alive. It outranks deadMark, which
  // counts only while the toggle is 0. The whole string then takes the opposite of its current
  // judgement.
  bool judgedDead = s.deadToggled[p] == 1 || (s.deadToggled[p] == 0 && s.deadMark[p]);
  uint8_t toggle = judgedDead ? 2 : 1;
  StringCollect(p);
  const uint16_t* cell = s.scratchFill.cell;
  for (int i = 1; i <= cell[0]; ++i) {
    s.deadToggled[cell[i]] = toggle;
    s.deadMark[cell[i]] = toggle == 1 ? 1 : 0;
  }
  s.groups[0] = 0;
  GoPostCommand(Word(6, 0));
}

void EndOfGame(GoGameBoard* b) {
  GoEngineState& s = S();
  b->gameOver = 1;
  int n = s.boardSize;
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      uint16_t p = static_cast<uint16_t>(x + 19 * y + 1);
      // Points run along x first but cells along y first, so the indices differ: x 3, y 2 is point
      // 42 but cell 59.
      uint8_t& cell = b->cells[x * 19 + y];
      bool dead = (s.points[p] & kPwColour) && GroupStatus(p) < 2;
      uint8_t bit = dead ? kGoCellDead : 0;
      // Only a cell whose dead flag differs is flagged and counted, so running this after each
      // command of a finished game does not announce unchanged cells again.
      if ((cell & kGoCellDead) != bit) {
        cell = static_cast<uint8_t>((cell & ~kGoCellDead) | bit | kGoCellChanged);
        ++b->changedCells;
      }
    }
  }
  // Done once per game, with command 0 clearing the flag; a repeat could restore marks that
  // ToggleDead has since removed.
  if (!s.deadMarksDone) GoMarkDeadStones();
}

}  // namespace

// A full history ends the game too, since GoPlayCommandMove refuses any move from that count on.
bool GoGameIsOver() { return LastTwoPasses() || S().history[0] >= kGoHistoryMoves; }

void GoEngineCommand(int command, GoGameBoard* board) {
  if (board == nullptr) return;
  if (command == 6) {
    // The current state may belong to another board, so it is cleared only if it is the one being
    // deleted and would be left dangling.
    if (GoCurrentState == board->state) GoCurrentState = nullptr;
    delete board->state;
    board->state = nullptr;
    return;
  }
  board->changedCells = 0;
  board->gameOver = 0;
  if (board->state == nullptr) {
    // A board is unusable until its new game; a state set up by nothing
    // else would be read with no geometry at all.
    if (command != 0) {
      board->moveOk = 0;
      return;
    }
    board->state = new GoEngineState();
  }
  GoCurrentState = board->state;
  GoEngineState& s = *board->state;
  // GoEmitMessage writes through this pointer, so it must be set before any word is posted.
  s.board = board;

  switch (command) {
    case 0: {
      std::memset(board->cells, 0, sizeof board->cells);
      std::memset(s.deadMark, 0, sizeof s.deadMark);
      std::memset(s.deadToggled, 0, sizeof s.deadToggled);
      s.deadMarksDone = 0;
      s.komi = static_cast<int16_t>(board->komiSetting);
      GoPostCommand(Word(12, 0));
      GoPostCommand(Word(4, 1u << 16 | board->size));
      // With reporting off, the handicap stones do not each trigger an analysis, though changed
      // cells are still sent. The closing word turns it back on and analyses once.
      GoPostCommand(Word(0, 0));
      // Earlier reports have filled lastSent. Zero matches no cell message, so the next report
      // sends the full board.
      for (uint32_t& v : s.lastSent) v = 0;
      GoPlaceHandicap(static_cast<int16_t>(board->handicap));
      GoPostCommand(Word(0, 1));
      break;
    }
    case 1: {
      board->moveOk = 1;
      if (GoGameIsOver() || board->endRequest) {
        board->moveOk = 0;
      } else if (!board->movePass) {
        uint16_t p = BoardMovePoint(board);
        uint32_t colour = board->moveColour == 1 ? kGoBlack : kGoWhite;
        if (p == 0) {
          board->moveOk = 0;
        } else {
          // Legality is found by really playing the move inside a look-ahead bracket, which must
          // be closed on both outcomes. Only a move that was made is undone; otherwise the undo
          // would hit the move before it.
          LookaheadEnter();
          if (BoardTryMove(p, colour) != kGoNoPoint) {
            BoardUndoMove();
          } else {
            board->moveOk = 0;
          }
          LookaheadLeave();
        }
      }
      break;
    }
    case 2: {
      board->moveOk = 1;
      if (board->endRequest) break;
      uint16_t p = board->movePass ? 0 : BoardMovePoint(board);
      if (!board->movePass && p == 0) {
        board->moveOk = 0;
        break;
      }
      uint32_t code = board->moveColour == 1 ? 1 : 2;
      int before = s.history[0];
      GoPostCommand(Word(1, code << 9 | p));
      if (s.history[0] == before) board->moveOk = 0;
      break;
    }
    case 3: {
      s.computing = 1;
      GoPostCommand(Word(3, 1));
      uint16_t last = HistoryLastMove();
      // The history's columns and rows count from 1, the host's from 0. A pass leaves both
      // coordinates 0, which is also a real corner, so movePass has to be consulted first.
      board->moveX = last ? static_cast<uint8_t>(s.columnOf[last] - 1) : 0;
      board->moveY = last ? static_cast<uint8_t>(s.rowOf[last] - 1) : 0;
      board->moveColour = static_cast<uint8_t>(GoColourCode(HistoryLastWord() & kPwColour));
      board->endRequest = 0;
      board->movePass = (s.history[0] > 0 && last == 0) ? 1 : 0;
      s.computing = 0;
      break;
    }
    case 4: GoPostCommand(Word(6, 0)); break;
    case 5: {
      s.computing = 1;
      // Preset to a pass. The report that follows clears it in GoEmitMessage only when a
      // suggestion mark reaches a cell, so with nothing suggested the answer stays a pass.
      board->movePass = 1;
      GoPostCommand(Word(3, 0));
      board->moveColour = static_cast<uint8_t>(GoColourCode(SideToMove()));
      board->endRequest = 0;
      s.computing = 0;
      break;
    }
    case 7: ToggleDead(board); break;
    default: break;
  }

  // Has to come after the reports: a stone message rewrites its whole cell and drops the dead
  // flag, which EndOfGame then sets again.
  if (GoGameIsOver() || board->endRequest) EndOfGame(board);
}

void GoPostCommand(uint32_t word) {
  GoEngineState& s = S();
  switch (word >> 27) {
    case 0:
      s.reportOn = word & 0xff;
      GoReportPosition(1);
      break;
    case 1: {
      int before = s.history[0];
      GoPlayCommandMove(word);
      if (s.history[0] > before) {
        if (!(word & kNoAnalysis)) {
          AnalysisForget();
          GoAnalysePosition(1);
        }
        GoReportPosition(1);
      }
      break;
    }
    case 2:
      TakeBack(word & 0xffffff);
      GoReportPosition(1);
      break;
    case 3: {
      s.computeSide = SideToMove();
      int before = s.history[0];
      GoGenerateMove((word & 0xffffff) != 0 ? 1 : 0);
      // When the history did not grow, this report is what carries any suggested points to the
      // board.
      if (s.history[0] == before) GoReportPosition(1);
      break;
    }
    case 4:
      Settings(word);
      GoReportPosition(1);
      break;
    case 5: {
      uint8_t letter = word & 0xff;
      s.modeLetter = letter == ' ' ? 0 : letter;
      s.readTrace = letter == 'T' ? 9 : 0;
      GoReportPosition(1);
      break;
    }
    case 6:
      AnalysisForget();
      GoAnalysePosition(1);
      GoReportPosition(1);
      break;
    case 7:
      GoTakeBackTo(word & 0xffff);
      AnalysisForget();
      GoAnalysePosition(1);
      GoReportPosition(1);
      break;
    case 8: ForceResend(); break;
    case 9: SelfPlay(); break;
    case 10: GoReportPosition(1); break;
    case 11: SendMoveList(); break;
    case 12:
      BoardNewGame(19);
      s.autoPlay = 0;
      s.candDepth = 0;
      s.modeLetter = 0;
      s.modeFlag = 0;
      s.readerFlag = 0;
      break;
    default: GoEmitMessage(Word(3, (word >> 8) & 0x7ffffff)); break;
  }
}

void GoPlayCommandMove(uint32_t word) {
  GoEngineState& s = S();
  uint16_t p = word & 0x1ff;
  uint32_t colour = 0;
  switch ((word >> 9) & 3) {
    case 0: colour = kGoOffBoard; break;
    case 1: colour = kGoBlack; break;
    case 2: colour = kGoWhite; break;
    default: colour = 0; break;
  }
  // Point bits reach 511; the board has 362 points.
  if (p >= kGoPointCount) {
    GoReportError(Word(4, 3));
    return;
  }
  // A point already holding the same colour is ignored without a message, while one holding the
  // opponent's stone falls through to the error below. A pass skips both tests.
  if (p != 0 && (colour == 0 || (s.points[p] & colour & kPwColour))) return;
  s.watchList[0] = 0;
  if (p != 0) {
    // Neighbouring strings with exactly five liberties are noted before the stone is placed,
    // because afterwards the point it fills would no longer count.
    static constexpr uint16_t kSteps[4] = {0x000f, 0x0f00, 0x00f0, 0xf000};
    for (uint16_t m : kSteps) {
      uint16_t n = PointStep(p, m);
      if (n && (s.points[n] & kPwColour) && (s.points[n] & kPwColour) != kGoOffBoard &&
          StringLiberties(n) == 5) {
        ListPushBounded(n, s.watchList, 5);
      }
    }
  }
  // With history[0] at kGoHistoryMoves - 1 one more move still fits; at kGoHistoryMoves it is
  // refused.
  if (s.history[0] > kGoHistoryMoves - 1 || (p != 0 && (s.points[p] & kPwColour))) {
    GoReportError(Word(4, 3));
    return;
  }
  if (BoardTryMove(p, colour) == kGoNoPoint) {
    GoReportError(Word(4, s.illegalReason));
    return;
  }
  TacticalCacheInvalidate(p);
  s.movesAtCompute = s.history[0];
}

// Undoes moves until the latest one is at the point, then removes that one too. If the point never
// turns up, the history empties and the last word starts a new game. With reportOn at 0 the steps
// skip analysis; GoPostCommand analyses once afterwards.
void GoTakeBackTo(uint16_t point) {
  GoEngineState& s = S();
  s.reportOn = 0;
  while (s.history[0] && HistoryLastMove() != point) GoPostCommand(Word(2, 1));
  GoPostCommand(Word(2, 1));
  s.reportOn = 1;
}

// Each number is a sign bit over a 9-bit magnitude, so magnitudes above 511 lose their high bits.
// For 12 and -7 the fields are 12 << 10 and 1 << 9 | 7, and GoUnpackPair returns 12 and -7.
uint32_t GoPackMessage(int subType, int first, int second) {
  uint32_t a = static_cast<uint32_t>(first < 0 ? -first : first) & 511;
  uint32_t b = static_cast<uint32_t>(second < 0 ? -second : second) & 511;
  return Word(2, static_cast<uint32_t>(subType & 15) << 20 | (first < 0 ? 1u << 19 : 0) | a << 10 |
                     (second < 0 ? 1u << 9 : 0) | b);
}

void GoUnpackPair(uint32_t word, int* first, int* second) {
  int a = static_cast<int>((word >> 10) & 511);
  int b = static_cast<int>(word & 511);
  *first = (word & (1u << 19)) ? -a : a;
  *second = (word & (1u << 9)) ? -b : b;
}

void GoReportError(uint32_t word) {
  GoEmitMessage(GoPackMessage(0, 0, 0));
  GoEmitMessage(word);
  GoEmitMessage(GoPackMessage(0, 1, 0));
}

void GoEmitMessage(uint32_t word) {
  GoEngineState* st = GoCurrentState;
  if (st == nullptr || st->board == nullptr) return;
  GoGameBoard& b = *st->board;
  switch (word >> 27) {
    case 1: {
      uint16_t p = word & 0x1ff;
      // Passes in the move list carry point 0, which has no cell.
      if (p == 0 || p >= kGoPointCount) return;
      // Inverse of BoardMovePoint: point 42 gives x = 41 % 19 = 3 and y = 41 / 19 = 2.
      int x = (p - 1) % 19;
      int y = (p - 1) / 19;
      uint8_t& cell = b.cells[x * 19 + y];
      int code = (word >> 9) & 7;
      if (code == 1 || code == 2) {
        cell = static_cast<uint8_t>(code | kGoCellChanged);
        ++b.changedCells;
      } else if (code == 0) {
        int markHigh = (word >> 12) & 3;
        if ((word >> 16) & 0xff) {
          cell = 12;
          b.moveX = static_cast<uint8_t>(x);
          b.moveY = static_cast<uint8_t>(y);
          b.movePass = 0;
          b.endRequest = 0;
        } else if (markHigh == 1 || markHigh == 3) {
          // Territory marks leave empty cells alone.
        } else {
          cell = kGoCellChanged;
          ++b.changedCells;
        }
      }
      break;
    }
    case 2:
      if (((word >> 20) & 15) == 4) {
        int first = 0;
        int second = 0;
        GoUnpackPair(word, &first, &second);
        b.blackScore = first;
        b.whiteScore = second;
      }
      break;
    default: break;
  }
}

void GoReportPosition(int arg) {
  GoEngineState& s = S();
  if (arg == 4) ForceResend();
  if (arg == 0) s.reportOn = 1;
  // inReport keeps a report raised during the analysis from starting another analysis inside it.
  if (arg == 1 && s.reportOn && !s.inReport) {
    s.inReport = 1;
    AnalysisForget();
    GoAnalysePosition(1);
    uint8_t m = s.modeLetter;
    if (m == 'S' || m == 's' || m == 'g' || (m == 'a' && s.modeFlag == 1)) {
      for (uint16_t p = 1; p < kGoPointCount; ++p) {
        if (PointOnBoard(p)) SetTerritoryMark(p);
      }
    }
    // Runs after the territory marks so that a suggestion replaces whatever mark its point was
    // given.
    for (int i = 1; i <= s.suggested[0]; ++i) {
      // A suggestion beyond the board has no mark of its own.
      uint16_t p = s.suggested[i] & 0x1ff;
      if (PointOnBoard(p)) s.reportMark[p] = 129;
    }
    s.suggested[0] = 0;
    s.inReport = 0;
  }
  uint16_t last = HistoryLastMove();
  GoEmitMessage(GoPackMessage(0, 0, arg));
  // The sign carries the side to move, negative for black; with a last move of 0 there is no sign
  // to carry.
  GoEmitMessage(GoPackMessage(1, SideToMove() == kGoBlack ? -last : last, s.history[0]));
  GoEmitMessage(GoPackMessage(2, s.capturedWhite, s.capturedBlack));
  GoEmitMessage(GoPackMessage(3, s.modeLetter, s.activeMode));
  GoEmitMessage(GoPackMessage(4, s.scoreBlack, s.scoreWhite));
  GoEmitMessage(GoPackMessage(5, s.scoreBalance500, s.scoreBalance500));
  s.stonesBlack = 0;
  s.stonesWhite = 0;
  int n = s.boardSize;
  for (int row = n; row >= 1; --row) {
    for (int col = 1; col <= n; ++col) {
      uint16_t p = PointFromXY(col, row);
      uint8_t mark = s.reportMark[p];
      // Marks last for one report, so each is cleared as it is read.
      s.reportMark[p] = 0;
      uint32_t colour = s.points[p] & kPwColour;
      if (colour == kGoBlack) ++s.stonesBlack;
      if (colour == kGoWhite) ++s.stonesWhite;
      uint32_t msg = CellMessage(p, GoColourCode(colour), mark);
      // The suggested move is delivered by its message, so it is sent even
      // when the same suggestion was sent last time.
      if (msg != s.lastSent[p] || mark == 129) GoEmitMessage(msg);
      s.lastSent[p] = msg;
    }
  }
  GoEmitMessage(GoPackMessage(0, 1, arg));
  // These two letters show territory once; 'S' and 'a' stay in force until the mode changes.
  if (s.modeLetter == 's' || s.modeLetter == 'g') s.modeLetter = 0;
}

// Mark 64 stands for black and 192 for white. A stone whose GroupStatus is below 2 gets the
// opponent's mark.
void SetTerritoryMark(uint16_t p) {
  GoEngineState& s = S();
  uint32_t w = s.points[p];
  uint8_t mark = 0;
  uint32_t colour = w & kPwColour;
  if (colour == 0) {
    uint32_t t = w & kPwTerritory;
    if (t == kPwBlackTerritory) {
      mark = 64;
    } else if (t == kPwWhiteTerritory) {
      mark = 192;
    } else if (t == kPwTerritory) {
      uint16_t nb = s.distBlack[p] < kGoDistNone ? DistanceMapNearest(p, kGoBlack) : 0;
      uint16_t nw = s.distWhite[p] < kGoDistNone ? DistanceMapNearest(p, kGoWhite) : 0;
      // A claim fails only if the side's nearest group is weak, so a side with no stone in reach
      // keeps its claim. The extra test below withdraws black's when only white is near and not
      // weak; the mirrored case needs none, because black's claim is looked at first when the mark
      // is chosen.
      bool blackClaim = !(nb && GroupWeak(nb));
      bool whiteClaim = !(nw && GroupWeak(nw));
      if (!nb && nw && whiteClaim) blackClaim = false;
      bool none = false;
      // With neither colour in reach, the larger flood-filled region decides, and equal sizes
      // leave the point unmarked.
      if (blackClaim && whiteClaim && !nb && !nw) {
        int rb = TerritoryRegionSize(p, kPwBlackTerritory);
        int rw = TerritoryRegionSize(p, kPwWhiteTerritory);
        if (rw > rb) blackClaim = false;
        if (rw == rb) none = true;
      }
      if (!none) mark = blackClaim ? 64 : 192;
    }
  } else if (colour != kGoOffBoard && GroupStatus(p) < 2) {
    mark = colour == kGoBlack ? 192 : 64;
  }
  s.reportMark[p] = mark;
}

void GoPlaceHandicap(int n) {
  GoEngineState& s = S();
  if (n == 0) {
    s.komi = 5;
    return;
  }
  if (n == 1) {
    s.komi = 0;
    return;
  }
  // Counts outside 0 to 9 place nothing and leave the komi as it was.
  if (n < 2 || n > 9) return;
  s.komi = 0;
  int size = s.boardSize;
  // d is the inset in columns and e the same inset in rows of 19 points, 2 * 19 = 38 or 3 * 19 =
  // 57. On size 19, size + e - d = 73, which is x 15, y 3.
  int d = size < 13 ? 2 : 3;
  int e = size < 13 ? 38 : 57;
  int f = (size - 1) / 2;
  int last = s.lastPoint;
  int lastRow = s.lastRowStart;
  auto put = [last](int p) {
    if (p >= 1 && p <= last) GoPostCommand(Word(1, kNoAnalysis | 1u << 9 | static_cast<uint32_t>(p)));
  };
  if (n >= 8) {
    put(last - f - e);
    put(f + e + 1);
  }
  if (n >= 6) {
    put(size + 19 * f - d);
    put(lastRow + d - 19 * f);
  }
  // Corners and side pairs already make up 4, 6 and 8 stones, so only the odd counts need the
  // centre.
  if (n >= 5 && (n % 2 == 1 || n > 8)) put(s.centrePoint);
  if (n >= 4) put(last - d - e);
  if (n >= 3) put(size < 13 ? 41 : 61);
  put(size + e - d);
  put(lastRow + d - e);
}

void GoMarkDeadStones() {
  GoEngineState& s = S();
  s.deadMarksDone = 1;
  for (uint16_t p = 1; p < kGoPointCount; ++p) {
    uint32_t c = s.points[p] & kPwColour;
    if (c == kGoBlack || c == kGoWhite) {
      // Marks are only added here; existing ones are not cleared.
      if (GroupStatus(p) < 2) s.deadMark[p] = 1;
    }
  }
}
