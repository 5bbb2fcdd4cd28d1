/*
 * Proposes moves from local knowledge: book openings, ko threats, replies to the last move and
 * shape moves around a group. The lists here are arrays whose element 0 holds the count; an entry
 * packs the point in its low nine bits and a five-bit value from bit 10. Opening moves are found
 * by turning the game history into the book's corner, walking the coded tree and turning the hits
 * back. Replies gather in the shared answerMoves list through ever wider searches, are filtered by
 * trial moves and are then offered as candidates. Trial moves must be undone and pushed lists
 * popped before a generator ends, since board, category set and scan settings are shared through
 * GoCurrentState.
 */
#include "boardgame/go/golocal.h"

#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gogeometry.h"
#include "boardgame/go/golinkeval.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gomovegen.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
#include "boardgame/go/gotactics.h"

namespace {

// Follows GoCurrentState at every call, so that pointer must be set before a function that uses it
// runs.
inline GoEngineState& S() { return *GoCurrentState; }

// ---- The books ----
//
// Written as tokens: Lv(n) a level marker, Pt(column, row) a point of the
// 19-wide grid with the book's corner at (1, 1), 0 a pass. The encoder
// turns them into book bytes at compile time.

constexpr int Lv(int level) { return 1000 + level; }
// Pt(4, 4) is 4 + 19 * 3 = 61 and Pt(4, 10) is 4 + 19 * 9 = 175. The step is 19 on smaller boards
// too, so the same numbers serve as point indices everywhere.
constexpr int Pt(int column, int row) { return column + 19 * (row - 1); }

template <size_t N>
struct BookBytes {
  // A token takes two bytes at most, the escape and its offset; the two extra bytes are for the
  // leading length and the end byte.
  uint8_t b[2 * N + 2] = {};
};

// The results initialise constexpr variables, so reaching a throw here stops the build instead of
// failing at run time. The longest count goes in as the first byte, which OpeningBookWalk compares
// with the sequence before it reads any move.
template <size_t N>
constexpr BookBytes<N> EncodeBook(int longest, const int (&tokens)[N]) {
  BookBytes<N> out;
  size_t k = 0;
  out.b[k++] = static_cast<uint8_t>(longest);
  for (int t : tokens) {
    // Markers are tested first, because a token such as 1001 would otherwise fall into the
    // two-byte point branch and throw. Lv(1) becomes 0x81 and the top level, 126, becomes 0xfe.
    if (t > 1000) {
      if (t - 1000 > 126) throw "a level is 1..126";
      out.b[k++] = static_cast<uint8_t>(0x80 + t - 1000);
    } else if (t >= 128) {
      // One offset byte reaches from 128 to 255 only. Pt(4, 10), which is 175, is written as the
      // escape followed by 47, and ReadPoint adds the 128 again.
      if (t >= 256) throw "book points lie below 256";
      out.b[k++] = kBookEscape;
      out.b[k++] = static_cast<uint8_t>(t - 128);
    } else {
      if (t < 0) throw "no negative points";
      // A pass takes this branch too and becomes a plain zero byte.
      out.b[k++] = static_cast<uint8_t>(t);
    }
  }
  // The walkers carry no length and stop at this byte alone, so a book without it would be read
  // past its end.
  out.b[k] = kBookEnd;
  return out;
}

// clang-format off

// Big board, whole-board openings seen from the lower side.
constexpr int kBook1Tokens[] = {
    Lv(1), Pt(16, 4),
      Lv(2), Pt(4, 4),
        Lv(3), Pt(10, 4),
        Lv(3), Pt(4, 10), Pt(10, 4),
      Lv(2), Pt(4, 3),
        Lv(3), Pt(10, 4),
        Lv(3), Pt(6, 3),
      Lv(2), Pt(17, 6), Pt(14, 3),
    Lv(1), Pt(16, 3),
      Lv(2), Pt(4, 4),
        Lv(3), Pt(10, 3),
      Lv(2), Pt(4, 3),
        Lv(3), Pt(10, 4),
      Lv(2), Pt(15, 5), Pt(15, 4), Pt(14, 5),
};

// Big board, corner sequences.
constexpr int kBook2Tokens[] = {
    Lv(1), Pt(4, 4),
      Lv(2), Pt(3, 3), Pt(4, 3), Pt(3, 4), Pt(3, 5), Pt(2, 5), Pt(2, 6), Pt(2, 4),
        Lv(3), Pt(5, 2), Pt(6, 2), Pt(4, 2),
      Lv(2), Pt(3, 6), Pt(6, 3), Pt(3, 9),
        Lv(3), Pt(7, 4),
      Lv(2), Pt(6, 3), Pt(3, 6), Pt(9, 3),
        Lv(3), Pt(4, 7),
    Lv(1), Pt(4, 3),
      Lv(2), Pt(3, 5), Pt(4, 5), Pt(3, 6),
        Lv(3), Pt(6, 3),
      Lv(2), Pt(5, 5), Pt(3, 5), Pt(5, 3),
    Lv(1), Pt(3, 3),
      Lv(2), Pt(4, 5), Pt(5, 3),
      Lv(2), Pt(5, 4), Pt(3, 5),
};

// Big board, extensions along a side.
constexpr int kBook3Tokens[] = {
    Lv(1), Pt(4, 4),
      Lv(2), Pt(10, 3),
        Lv(3), Pt(7, 3),
      Lv(2), Pt(7, 3),
        Lv(3), Pt(10, 3),
    Lv(1), Pt(4, 3),
      Lv(2), Pt(9, 3),
        Lv(3), Pt(6, 3),
};

// The small board: a pass first, so that the first moves come with the
// lower value. Past the first lines the tree follows the replies a much
// stronger player chose against the common moves of a weak one, up to the
// twelve moves the book covers (scripts/go-book grows it), after every
// first move the engine may pick as black, not only the centre. Each line
// is filed under the first line its opening stone turns into, so that a
// stone is answered alike in every turn of the board; a line whose moves
// reach the far edge in that turn stops where they do.
constexpr int kBook4Tokens[] = {
    Lv(1), 0,
    Lv(1), Pt(4, 4),
        Lv(3), Pt(7, 3), Pt(3, 6),
          Lv(4), Pt(6, 6),
        Lv(3), Pt(7, 4), Pt(4, 6),
          Lv(4), Pt(6, 6),
      Lv(2), 0,
        Lv(3), 0,
        Lv(3), Pt(6, 4),
        Lv(3), Pt(6, 3),
      Lv(2), Pt(3, 3), Pt(4, 3), Pt(3, 4), Pt(3, 5), Pt(2, 5),
        Lv(3), Pt(2, 6), Pt(2, 4), Pt(4, 2),
      Lv(2), Pt(6, 6), Pt(7, 4),
        Lv(3), Pt(3, 6), Pt(7, 7), Pt(2, 4), Pt(6, 7), Pt(3, 3), Pt(5, 6), Pt(5, 2), Pt(4, 3), Pt(4, 2),
        Lv(3), Pt(4, 6), Pt(3, 5), Pt(3, 6), Pt(5, 5), Pt(5, 6), Pt(8, 6), Pt(2, 6), Pt(2, 5), Pt(7, 7),
        Lv(3), Pt(6, 4), Pt(6, 3), Pt(7, 5), Pt(8, 4), Pt(4, 5), Pt(3, 4), Pt(3, 6),
        Lv(3), Pt(3, 4), Pt(3, 3), Pt(3, 5), Pt(2, 3), Pt(7, 5), Pt(6, 4), Pt(8, 5), Pt(4, 5), Pt(3, 6),
      Lv(2), Pt(6, 4), Pt(6, 6), Pt(7, 5),
      Lv(2), Pt(5, 5), Pt(5, 4),
        Lv(3), Pt(4, 5), Pt(6, 5), Pt(6, 6), Pt(7, 6), Pt(3, 5), Pt(2, 3), Pt(6, 7), Pt(7, 7), Pt(2, 4),
        Lv(3), Pt(6, 4), Pt(4, 5), Pt(5, 6), Pt(3, 7), Pt(6, 3), Pt(7, 7), Pt(6, 8), Pt(7, 8), Pt(6, 7),
        Lv(3), Pt(6, 5), Pt(3, 6), Pt(6, 4), Pt(7, 7), Pt(5, 7), Pt(8, 5), Pt(4, 5), Pt(3, 5), Pt(3, 8),
      Lv(2), Pt(6, 7), Pt(7, 5),
        Lv(3), Pt(7, 3), Pt(8, 4), Pt(3, 7), Pt(5, 5), Pt(3, 3), Pt(8, 2), Pt(3, 4), Pt(8, 7), Pt(7, 2),
        Lv(3), Pt(3, 3), Pt(6, 4), Pt(3, 4), Pt(5, 6), Pt(5, 7), Pt(4, 6), Pt(3, 8), Pt(8, 7), Pt(5, 2),
      Lv(2), Pt(7, 7), Pt(6, 6), Pt(6, 7), Pt(7, 6), Pt(5, 6), Pt(3, 5), Pt(5, 5), Pt(7, 4), Pt(3, 7), Pt(8, 6), Pt(2, 6),
    Lv(1), Pt(3, 4),
      Lv(2), Pt(6, 6), Pt(6, 3),
      Lv(2), Pt(5, 5), Pt(5, 3), Pt(6, 5), Pt(3, 6),
      Lv(2), Pt(5, 4), Pt(5, 5),
      Lv(2), Pt(6, 3), Pt(3, 7),
        Lv(3), Pt(7, 6), Pt(6, 7), Pt(7, 7), Pt(6, 8), Pt(4, 2), Pt(2, 2), Pt(6, 6), Pt(7, 8), Pt(8, 8),
        Lv(3), Pt(6, 7), Pt(6, 5), Pt(7, 4), Pt(7, 5), Pt(5, 6), Pt(5, 5), Pt(4, 6), Pt(3, 6), Pt(4, 5),
        Lv(3), Pt(6, 6), Pt(6, 8), Pt(7, 7), Pt(7, 8), Pt(4, 3), Pt(3, 3), Pt(8, 8), Pt(4, 2), Pt(5, 2),
        Lv(3), Pt(7, 7), Pt(6, 5), Pt(7, 4), Pt(7, 5), Pt(5, 7), Pt(4, 5), Pt(4, 8), Pt(8, 5), Pt(8, 4),
      Lv(2), Pt(7, 7), Pt(5, 5),
      Lv(2), Pt(3, 6), Pt(6, 3), Pt(6, 5), Pt(6, 7), Pt(5, 6), Pt(7, 4), Pt(4, 4), Pt(3, 3), Pt(4, 3), Pt(7, 5), Pt(5, 7),
      Lv(2), Pt(5, 3), Pt(7, 6), Pt(5, 5), Pt(7, 3), Pt(3, 2), Pt(3, 7), Pt(5, 7), Pt(4, 6), Pt(7, 8), Pt(6, 4),
        Lv(3), Pt(5, 4),
        Lv(3), Pt(5, 6),
      Lv(2), Pt(7, 4), Pt(5, 5),
      Lv(2), Pt(6, 7), Pt(6, 5), Pt(3, 7), Pt(7, 7), Pt(7, 8), Pt(7, 6), Pt(5, 8), Pt(2, 6), Pt(8, 8), Pt(8, 4), Pt(2, 7),
      Lv(2), Pt(7, 3), Pt(4, 7),
        Lv(3), Pt(6, 7), Pt(5, 3), Pt(6, 5), Pt(5, 8), Pt(7, 8), Pt(6, 2), Pt(7, 2), Pt(6, 3), Pt(6, 4),
        Lv(3), Pt(7, 7), Pt(5, 3), Pt(4, 6), Pt(5, 6), Pt(4, 5), Pt(6, 4), Pt(2, 6), Pt(7, 4), Pt(3, 7),
        Lv(3), Pt(7, 6), Pt(5, 3), Pt(6, 7), Pt(5, 8), Pt(6, 8), Pt(6, 2), Pt(7, 2),
    Lv(1), Pt(5, 3),
      Lv(2), Pt(5, 7), Pt(3, 5),
      Lv(2), Pt(5, 5), Pt(5, 7), Pt(7, 5), Pt(3, 5),
        Lv(3), Pt(4, 6), Pt(4, 7), Pt(3, 6), Pt(3, 7), Pt(4, 4), Pt(2, 6), Pt(3, 4),
        Lv(3), Pt(4, 4), Pt(4, 3), Pt(3, 4), Pt(3, 3), Pt(4, 6), Pt(2, 4), Pt(3, 6),
      Lv(2), Pt(3, 6), Pt(5, 6), Pt(3, 3), Pt(3, 7), Pt(2, 7), Pt(4, 7), Pt(2, 5), Pt(6, 5), Pt(2, 8), Pt(3, 8), Pt(4, 2),
      Lv(2), Pt(4, 7), Pt(6, 5), Pt(7, 7), Pt(4, 5), Pt(3, 6), Pt(3, 5), Pt(8, 5), Pt(6, 7), Pt(6, 8), Pt(2, 5), Pt(2, 6),
      Lv(2), Pt(3, 3), Pt(5, 5),
      Lv(2), Pt(7, 3), Pt(5, 5),
      Lv(2), Pt(5, 6), Pt(7, 4), Pt(7, 6), Pt(3, 6), Pt(3, 3), Pt(4, 7), Pt(5, 7), Pt(4, 8), Pt(5, 8),
    Lv(1), Pt(5, 4),
      Lv(2), Pt(4, 6),
        Lv(3), Pt(3, 7), Pt(6, 6), Pt(7, 4),
          Lv(4), Pt(3, 5), Pt(4, 7), Pt(4, 3), Pt(5, 3), Pt(4, 2), Pt(5, 2), Pt(8, 6),
          Lv(4), Pt(4, 5), Pt(2, 5), Pt(4, 4), Pt(5, 3), Pt(2, 4), Pt(3, 5), Pt(3, 4),
        Lv(3), Pt(6, 6), Pt(7, 3), Pt(6, 2), Pt(5, 7), Pt(7, 2), Pt(3, 4), Pt(6, 7), Pt(5, 8), Pt(6, 8), Pt(3, 2),
        Lv(3), Pt(5, 6), Pt(4, 7), Pt(3, 4), Pt(7, 3), Pt(4, 5), Pt(5, 7), Pt(6, 6), Pt(5, 2), Pt(6, 7), Pt(4, 3),
      Lv(2), Pt(5, 6), Pt(7, 4), Pt(3, 6), Pt(7, 7), Pt(3, 3), Pt(4, 3), Pt(6, 8), Pt(3, 4), Pt(7, 8), Pt(6, 7), Pt(5, 7),
      Lv(2), Pt(3, 6), Pt(5, 6), Pt(3, 3), Pt(6, 3), Pt(7, 7), Pt(6, 8), Pt(3, 8), Pt(7, 8), Pt(4, 8), Pt(3, 4), Pt(2, 4),
      Lv(2), Pt(4, 3), Pt(4, 4), Pt(5, 3), Pt(6, 4), Pt(7, 6), Pt(6, 3), Pt(3, 3), Pt(2, 5), Pt(8, 4), Pt(5, 7), Pt(5, 6),
      Lv(2), Pt(5, 5), Pt(6, 5),
        Lv(3), Pt(4, 4), Pt(5, 6), Pt(4, 5), Pt(5, 3), Pt(3, 7), Pt(5, 7), Pt(4, 3), Pt(5, 2), Pt(4, 2),
        Lv(3), Pt(6, 6), Pt(4, 5), Pt(5, 6), Pt(7, 5), Pt(8, 7), Pt(3, 5), Pt(3, 7), Pt(8, 6), Pt(7, 6),
    Lv(1), Pt(3, 3),
      Lv(2), Pt(7, 7),
        Lv(3), Pt(4, 7), Pt(6, 5), Pt(4, 5), Pt(5, 3), Pt(4, 2), Pt(5, 2), Pt(6, 7), Pt(7, 8), Pt(6, 8),
        Lv(3), Pt(3, 7), Pt(7, 3),
          Lv(4), Pt(6, 2), Pt(7, 5), Pt(3, 5), Pt(7, 2), Pt(5, 8), Pt(6, 3), Pt(5, 2), Pt(6, 8),
          Lv(4), Pt(7, 5), Pt(6, 4), Pt(3, 5), Pt(6, 5), Pt(7, 6), Pt(6, 6), Pt(8, 7), Pt(7, 8),
          Lv(4), Pt(5, 2), Pt(7, 5), Pt(3, 5), Pt(6, 2), Pt(5, 3), Pt(5, 7), Pt(4, 8), Pt(5, 8),
          Lv(4), Pt(5, 5), Pt(4, 6), Pt(3, 6), Pt(8, 5), Pt(4, 5), Pt(5, 7), Pt(5, 2), Pt(6, 2),
        Lv(3), Pt(4, 6), Pt(7, 3), Pt(5, 7), Pt(7, 5), Pt(5, 2), Pt(4, 4), Pt(3, 4), Pt(6, 8), Pt(5, 4), Pt(4, 8),
        Lv(3), Pt(6, 6), Pt(6, 7), Pt(7, 6), Pt(5, 6), Pt(5, 5), Pt(7, 3), Pt(3, 6), Pt(6, 5), Pt(4, 6), Pt(5, 7),
        Lv(3), Pt(5, 7), Pt(3, 7), Pt(5, 5), Pt(7, 3), Pt(4, 4), Pt(5, 8), Pt(4, 8), Pt(4, 7), Pt(6, 8), Pt(5, 6),
      Lv(2), Pt(5, 5), Pt(7, 7),
        Lv(3), Pt(3, 5), Pt(5, 3), Pt(4, 6), Pt(7, 4), Pt(5, 7), Pt(6, 8), Pt(5, 8), Pt(2, 4), Pt(2, 5),
        Lv(3), Pt(5, 7), Pt(7, 5), Pt(4, 6), Pt(6, 3), Pt(3, 5), Pt(2, 4), Pt(2, 5), Pt(6, 8), Pt(5, 8),
        Lv(3), Pt(3, 7), Pt(7, 4), Pt(4, 6), Pt(5, 3), Pt(2, 5), Pt(2, 4), Pt(3, 5), Pt(1, 5), Pt(1, 6),
        Lv(3), Pt(6, 8), Pt(6, 3), Pt(6, 7), Pt(7, 6), Pt(7, 8), Pt(3, 7), Pt(7, 5), Pt(8, 5), Pt(8, 7),
        Lv(3), Pt(2, 4), Pt(7, 4), Pt(3, 4), Pt(4, 3), Pt(2, 3), Pt(3, 7), Pt(5, 3), Pt(5, 2), Pt(3, 2),
      Lv(2), Pt(6, 6), Pt(6, 3),
        Lv(3), Pt(3, 6), Pt(7, 7),
          Lv(4), Pt(7, 6), Pt(6, 7), Pt(5, 7), Pt(5, 8), Pt(4, 7), Pt(4, 8), Pt(3, 8),
          Lv(4), Pt(6, 7), Pt(7, 6), Pt(7, 5), Pt(8, 5), Pt(7, 4), Pt(8, 4), Pt(7, 3),
        Lv(3), Pt(7, 3), Pt(7, 4), Pt(7, 5), Pt(8, 4), Pt(8, 5), Pt(6, 4), Pt(4, 6), Pt(2, 6), Pt(3, 7),
        Lv(3), Pt(3, 5), Pt(7, 7), Pt(6, 7), Pt(7, 6), Pt(7, 5), Pt(8, 5), Pt(7, 4), Pt(8, 4), Pt(7, 3),
      Lv(2), Pt(6, 3), Pt(7, 4), Pt(7, 3), Pt(6, 4), Pt(8, 4), Pt(8, 5), Pt(8, 3), Pt(7, 6), Pt(5, 4), Pt(5, 3), Pt(5, 2),
      Lv(2), Pt(4, 7), Pt(6, 3), Pt(7, 6), Pt(3, 6), Pt(3, 7), Pt(2, 6), Pt(8, 4), Pt(8, 2), Pt(4, 6), Pt(2, 7), Pt(2, 8),
      Lv(2), Pt(6, 7), Pt(7, 4),
        Lv(3), Pt(3, 6), Pt(7, 6), Pt(7, 7), Pt(5, 4), Pt(8, 7), Pt(8, 6),
        Lv(3), Pt(5, 3), Pt(5, 4), Pt(3, 7), Pt(6, 3), Pt(7, 6), Pt(2, 5), Pt(4, 3), Pt(4, 4), Pt(3, 2),
        Lv(3), Pt(6, 4), Pt(7, 3), Pt(3, 7), Pt(5, 2), Pt(6, 5), Pt(8, 6), Pt(8, 8), Pt(3, 5), Pt(2, 6),
        Lv(3), Pt(3, 7), Pt(5, 4), Pt(7, 6), Pt(2, 5), Pt(2, 6), Pt(8, 5), Pt(3, 5), Pt(8, 7), Pt(2, 4),
        Lv(3), Pt(5, 4), Pt(5, 3), Pt(3, 7), Pt(8, 7), Pt(3, 5), Pt(4, 4), Pt(6, 4), Pt(6, 3), Pt(2, 4),
    Lv(1), Pt(5, 5),
      Lv(2), Pt(3, 4),
        Lv(3), Pt(4, 4),
          Lv(4), Pt(3, 5), Pt(3, 3), Pt(2, 3),
            Lv(5), Pt(3, 2), Pt(7, 3), Pt(5, 7), Pt(2, 2), Pt(5, 2), Pt(7, 7),
            Lv(5), Pt(6, 7), Pt(4, 3), Pt(3, 2), Pt(5, 3), Pt(2, 2), Pt(1, 4),
          Lv(4), Pt(4, 3), Pt(5, 3), Pt(7, 7), Pt(3, 3), Pt(4, 7), Pt(3, 5), Pt(7, 3), Pt(7, 5), Pt(8, 5),
        Lv(3), Pt(3, 6), Pt(5, 4), Pt(6, 4), Pt(7, 7), Pt(5, 7), Pt(5, 8), Pt(6, 8), Pt(4, 8), Pt(5, 3), Pt(6, 7),
        Lv(3), Pt(4, 3), Pt(3, 6), Pt(3, 3), Pt(6, 6), Pt(7, 4), Pt(7, 5), Pt(6, 4), Pt(5, 6), Pt(2, 4), Pt(2, 5),
        Lv(3), Pt(6, 7), Pt(6, 4), Pt(6, 5), Pt(7, 4), Pt(5, 4), Pt(6, 2), Pt(4, 3), Pt(3, 3), Pt(4, 2), Pt(3, 7),
      Lv(2), Pt(3, 3), Pt(5, 3),
        Lv(3), Pt(3, 5), Pt(4, 7), Pt(7, 7), Pt(7, 5), Pt(2, 7), Pt(7, 8), Pt(6, 8), Pt(8, 8), Pt(8, 7),
        Lv(3), Pt(7, 7), Pt(3, 5), Pt(2, 5), Pt(2, 4), Pt(3, 4), Pt(2, 6), Pt(4, 7), Pt(4, 2), Pt(7, 3),
        Lv(3), Pt(3, 6), Pt(5, 7), Pt(7, 5), Pt(7, 7), Pt(7, 3), Pt(3, 8), Pt(6, 6), Pt(5, 6), Pt(8, 6),
        Lv(3), Pt(7, 3), Pt(7, 5), Pt(5, 2), Pt(6, 2), Pt(6, 3), Pt(4, 2), Pt(3, 6), Pt(8, 4), Pt(7, 7),
        Lv(3), Pt(7, 6), Pt(3, 5), Pt(7, 3), Pt(2, 4), Pt(3, 7), Pt(5, 7), Pt(4, 8), Pt(5, 8), Pt(2, 8),
      Lv(2), Pt(4, 3),
        Lv(3), Pt(6, 4), Pt(3, 5),
        Lv(3), Pt(3, 5), Pt(6, 7), Pt(6, 3), Pt(4, 6), Pt(2, 3), Pt(3, 6), Pt(7, 5), Pt(8, 6), Pt(8, 5), Pt(7, 6),
        Lv(3), Pt(4, 5), Pt(6, 3),
      Lv(2), Pt(3, 5), Pt(4, 7),
        Lv(3), Pt(7, 5), Pt(7, 7), Pt(2, 7), Pt(3, 3), Pt(6, 3), Pt(4, 4), Pt(3, 8), Pt(5, 3), Pt(6, 4),
        Lv(3), Pt(4, 3), Pt(5, 3), Pt(4, 4), Pt(5, 4), Pt(7, 7), Pt(7, 5), Pt(5, 8), Pt(5, 7), Pt(4, 8),
      Lv(2), Pt(4, 4), Pt(5, 4),
        Lv(3), Pt(4, 3), Pt(3, 6), Pt(7, 7), Pt(5, 7), Pt(5, 3), Pt(7, 3), Pt(6, 3), Pt(7, 4), Pt(8, 5),
        Lv(3), Pt(4, 5), Pt(4, 6),
          Lv(4), Pt(3, 6), Pt(4, 7), Pt(7, 7), Pt(3, 7), Pt(2, 6), Pt(2, 7), Pt(4, 3),
          Lv(4), Pt(5, 6), Pt(3, 6),
            Lv(5), Pt(5, 3), Pt(6, 6), Pt(3, 3), Pt(7, 3), Pt(7, 7),
            Lv(5), Pt(4, 3), Pt(6, 6), Pt(2, 4), Pt(6, 2), Pt(3, 2),
          Lv(4), Pt(4, 3), Pt(6, 6), Pt(3, 6), Pt(6, 2), Pt(4, 7), Pt(5, 8), Pt(4, 8),
        Lv(3), Pt(5, 3), Pt(6, 3), Pt(4, 3), Pt(4, 5), Pt(7, 7), Pt(7, 4), Pt(4, 7), Pt(3, 5), Pt(2, 4),
        Lv(3), Pt(3, 6), Pt(5, 3), Pt(4, 3), Pt(3, 5), Pt(4, 5), Pt(4, 6), Pt(2, 5), Pt(3, 7), Pt(2, 6),
      Lv(2), Pt(4, 5), Pt(5, 6),
        Lv(3), Pt(5, 4), Pt(6, 4), Pt(7, 7), Pt(4, 4), Pt(3, 5), Pt(5, 3), Pt(5, 8), Pt(3, 7), Pt(3, 4),
        Lv(3), Pt(4, 6), Pt(4, 4),
          Lv(4), Pt(3, 4), Pt(4, 3), Pt(7, 3), Pt(3, 3), Pt(2, 4), Pt(2, 3), Pt(4, 7),
          Lv(4), Pt(5, 4), Pt(3, 4),
            Lv(5), Pt(5, 7), Pt(6, 4), Pt(3, 7), Pt(7, 7), Pt(7, 3),
            Lv(5), Pt(4, 7), Pt(6, 4), Pt(5, 7), Pt(7, 7), Pt(7, 3),
          Lv(4), Pt(4, 7), Pt(6, 4), Pt(3, 4), Pt(6, 8), Pt(4, 3), Pt(5, 2), Pt(4, 2),
        Lv(3), Pt(7, 5), Pt(5, 4),
          Lv(4), Pt(3, 7), Pt(3, 3), Pt(3, 4), Pt(2, 3), Pt(7, 3), Pt(4, 4), Pt(5, 2),
          Lv(4), Pt(3, 3), Pt(3, 7), Pt(5, 2), Pt(2, 5), Pt(7, 7), Pt(6, 3), Pt(5, 8),
};

// clang-format on

constexpr auto kBook1 = EncodeBook(8, kBook1Tokens);
constexpr auto kBook2 = EncodeBook(46, kBook2Tokens);
constexpr auto kBook3 = EncodeBook(5, kBook3Tokens);
// The first argument is the longest sequence, inserted passes included, that is still looked up:
// with 12, a sequence of thirteen entries is turned away before the tree is read. It has to grow
// along with the longest line that should still find an answer.
constexpr auto kBook4 = EncodeBook(12, kBook4Tokens);

// Entry 0 has no bytes. OpeningBookAt hands it out for a bad number, and OpeningBookWalk returns
// at once when it sees the null pointer.
const OpeningBook kBooks[5] = {
    {nullptr, 0, 0, 0, 0},    {kBook1.b, 19, 11, 12, 10}, {kBook2.b, 11, 11, 11, 8},
    {kBook3.b, 11, 8, 11, 7}, {kBook4.b, 8, 8, 10, 6},
};

constexpr int kSequenceCapacity = 400;
constexpr int kOpeningCapacity = 40;
constexpr int kAnswerLimit = 10;  // answerMoves holds nine

// Both bounds are exclusive, so the end byte and the escape byte do not count as markers. A walker
// must therefore test for the end separately, before it treats a byte as a point.
bool IsMarker(uint8_t b) { return b > kBookEnd && b < kBookEscape; }

// Reads the point at position and steps past it.
uint16_t ReadPoint(const uint8_t*& at) {
  // Callers rule out markers and the end byte first, since this function would return either of
  // them as a point and step over it.
  if (*at == kBookEscape) {
    uint16_t p = static_cast<uint16_t>(at[1] + 128);
    at += 2;
    return p;
  }
  return *at++;
}

// Masks off bit 15, which entries use as a flag, so the result lies in 0 to 31: 0x8000 | 12 << 10
// | 61 gives 12.
uint16_t Value(uint16_t entry) { return (entry >> 10) & 31; }

// Point 0 counts as nobody's stone, so the result of Step can be passed in without a check.
bool IsStoneOf(uint16_t p, uint32_t colour) { return p && PointColour(p) == colour; }

// Hands 0 through, which lets steps be chained: once one has left the board, those after it stay
// at 0.
uint16_t Step(uint16_t p, uint16_t mask) { return p ? PointStep(p, mask) : 0; }

// The first two masks step vertically and the last two horizontally. A diagonal mask joins one of
// each, as 0x0f0f joins 0x000f and 0x0f00.
constexpr uint16_t kOrthogonal[4] = {0x000f, 0x00f0, 0x0f00, 0xf000};
constexpr uint16_t kDiagonal[4] = {0x0f0f, 0xf00f, 0x0ff0, 0xf0f0};

// Unlike the counted lists, out has no count in element 0: entries start at 0 and the count is
// returned. The caller provides four slots.
int Neighbours(uint16_t p, uint16_t* out) {
  int n = 0;
  for (uint16_t m : kOrthogonal) {
    if (uint16_t q = Step(p, m)) out[n++] = q;
  }
  return n;
}

// Same layout as Neighbours, which lets callers append one result to the other by passing out + n.
int Diagonals(uint16_t p, uint16_t* out) {
  int n = 0;
  for (uint16_t m : kDiagonal) {
    if (uint16_t q = Step(p, m)) out[n++] = q;
  }
  return n;
}

// The points two steps away and the points beside those (up to 12).
int FarPoints(uint16_t p, uint16_t* out) {
  // Four directions with three points each make the 12: the point two steps on and the two a
  // knight's move away. In a corner two directions are left with one side point each, which gives
  // 4.
  int n = 0;
  for (uint16_t m : kOrthogonal) {
    uint16_t two = Step(Step(p, m), m);
    // When the second step leaves the board, the points beside it are left out with it.
    if (!two) continue;
    out[n++] = two;
    // The side steps must run across the direction taken; along it they would land one or three
    // steps from p.
    bool vertical = m == 0x000f || m == 0x00f0;
    if (uint16_t q = Step(two, vertical ? 0x0f00 : 0x000f)) out[n++] = q;
    if (uint16_t q = Step(two, vertical ? 0xf000 : 0x00f0)) out[n++] = q;
  }
  return n;
}

int16_t AbsCapture(uint16_t p) {
  // The magnitude is cut at 32767 because the absolute value of -32768 does not fit the returned
  // type.
  int v = StringCaptureValue(p);
  return static_cast<int16_t>(std::abs(v) > 32767 ? 32767 : std::abs(v));
}

// ---- Opening ----

uint16_t Edge(uint16_t p) { return static_cast<uint16_t>(PointEdgeLine(p)); }

// Class 59 around the centre, then class 50 on the sides (big board in
// the centre-minded mode).
void CentreMoves(uint16_t* list) {
  // The list must be the one the caller has just pushed, as the matches are read back from it. The
  // two first anchors are 123 (column 9, row 7) and 125 (column 11, row 7), each paired with the
  // point one row further in.
  GoEngineState& s = S();
  AnchorAddToward(123, 142, 0);
  AnchorAddToward(125, 144, 0);
  uint16_t r = PatternMatchClass(59, s.genColour, 1);
  if (Value(r) == 1 && list[0]) {
    // Adding 57 moves three rows on, as 3 * 19 = 57. The range test comes first so that
    // PointOnBoard is not asked about an index beyond the point table.
    uint16_t up = static_cast<uint16_t>((r & 0x1ff) + 57);
    if (up < kGoPointCount && PointOnBoard(up) && PointColour(up) != SideToMove()) {
      // Replaces the first match by that point with value 4 and bit 9 set, then matches again, so
      // the test below sees the value of the second match.
      list[1] = static_cast<uint16_t>(up | 4 << 10 | 1 << 9);
      r = PatternMatchClass(59, s.genColour, 1);
    }
  }
  // A centre match below 14 is thrown away whole, so the list ends with either centre moves or
  // side moves. The new anchors form a square: 81 is column 5, row 5 and 281 is column 15, row 15,
  // with the neighbours towards the middle as their other arguments.
  if (Value(r) < 14) {
    list[0] = 0;
    AnchorAddToward(81, 100, 82);
    AnchorAddToward(271, 252, 272);
    AnchorAddToward(91, 110, 90);
    AnchorAddToward(281, 262, 280);
    PatternMatchClass(50, s.genColour, 1);
  }
}

// ---- Atari rescue and answers ----

void AddAnswer(uint16_t point) {
  // Drops point 0, which pattern lists can hold where no move was found, so that a pass does not
  // become an answer.
  if (point) ListAddUnique(point, S().answerMoves, kAnswerLimit);
}

// Set A's entries of a category join answerMoves with their priorities.
void CollectCategory(uint16_t mask) {
  // The limit of 51 leaves room for the count in element 0.
  uint16_t entries[52];
  entries[0] = 0;
  CatSetSelectA();
  CatCollect(mask, entries, 51);
  for (int i = 1; i <= entries[0]; ++i) ListAddUnique(entries[i], S().answerMoves, kAnswerLimit);
}

// Strips the entries to bare points, so a pattern's own value is not mistaken for an answer's
// priority later. CollectCategory keeps the priorities instead.
void AddAnswers(const uint16_t* list) {
  for (int i = 1; i <= list[0]; ++i) AddAnswer(list[i] & 0x1ff);
}

// Adds a saving move for a string on its last liberty, unless SnapbackTest reports one. The move
// comes either from the class 79 pattern or from the general string move generator; the tests
// below decide which.
void AtariRescue(uint16_t str) {
  GoEngineState& s = S();
  if (!str || StringLiberties(str) != 1 || SnapbackTest(str)) return;
  uint16_t found[12];
  uint16_t r = PatternMatchAtPoint(str, 79, s.genColour, 1, found, 10);
  uint16_t move = r & 0x1ff;
  auto addProposal = [&] {
    // The pattern may have found nothing, and then the proposal is silently dropped.
    if (!move) return;
    int16_t score = AbsCapture(str);
    // A capture value of 0 is raised to 2, so the proposal does not enter the list with an empty
    // score.
    if (score == 0) score = 2;
    CandidateAddToScoredFlags(move, score, 3, s.answerMoves, kAnswerLimit);
  };
  // For a string that is not multi, a pattern value of 5 or more settles the matter without the
  // shape probe or the urgency tests.
  if (!StringIsMulti(str) && Value(r) > 4) {
    addProposal();
    return;
  }
  if (StoneShapeProbe(str) == 0) return;
  // The string generator is used only for an urgent string that fails the shape test; otherwise
  // the pattern's move is taken, if there is one.
  if (!StringUrgent(str) || StringShapeTest(str)) {
    addProposal();
  } else {
    CandidateStringMoveTo(str, s.answerMoves, kAnswerLimit);
  }
}

// The strings at the points of a class-71 match and at L: their fate
// either answers directly or anchors a shape class.
void StringsNearLast(uint16_t last, uint32_t colour, uint16_t* anchors) {
  // A string in atari goes to AtariRescue and an urgent one to the string move generator, both
  // adding to answerMoves. One that is neither leaves its point in anchors for a pattern class
  // that the caller matches afterwards. The colour argument steers only the class 71 match;
  // strings of both colours are looked at.
  GoEngineState& s = S();
  uint16_t found[22];
  PatternMatchAtPoint(last, 71, colour, 0, found, 20);
  uint16_t points[22];
  points[0] = 0;
  for (int i = 1; i <= found[0]; ++i) ListAddUnique(found[i] & 0x1ff, points, 21);
  // At most 20 matches plus the last move make 21 entries, which with the count just fill the 22
  // slots.
  ListAddUnique(last, points, 21);
  uint16_t done[22];
  done[0] = 0;
  for (int i = 1; i <= points[0]; ++i) {
    uint16_t q = points[i] & 0x1ff;
    if (!q || !(PointColour(q) == kGoBlack || PointColour(q) == kGoWhite)) continue;
    uint16_t h = StringHead(q);
    // Several points may belong to one string, so strings are remembered by head and handled once.
    if (ListFind(h, done)) continue;
    ListAddUnique(h, done, 21);
    int libs = StringLiberties(h);
    // Strings with five or more liberties are left alone, as are those of dead groups.
    if (libs >= 5 || GroupDead(h)) continue;
    if (libs == 1) {
      AtariRescue(h);
    } else if (!StringUrgent(h)) {
      // Keeps the point where the pattern met the string, not its head, so the later match is
      // anchored near the last move.
      ListAddUnique(q, anchors, 50);
    } else {
      CandidateStringMoveTo(h, s.answerMoves, kAnswerLimit);
    }
  }
}

// Matches a class over anchors (all orientations) for a colour.
void MatchOver(const uint16_t* anchors, int cls, uint32_t colour, int mode, uint16_t* out,
               int limit) {
  // The push makes out the current list while the class is matched, and the pop restores the one
  // before it; an early return between them would leave later candidates going to out. The array
  // needs a slot more than limit for the count, hence 22 for 20 and 52 for 50.
  CandListPush(out, limit);
  for (int i = 1; i <= anchors[0]; ++i) AnchorAddAll(anchors[i] & 0x1ff);
  PatternMatchClass(cls, colour, mode);
  CandListPop();
}

void ScanLinksAround(uint16_t last, bool withCandidates) {
  GoEngineState& s = S();
  // Four neighbours, up to twelve far points and the last move itself give 17.
  uint16_t around[17];
  int n = Neighbours(last, around);
  n += FarPoints(last, around + n);
  for (int i = 0; i < n; ++i) GroupPointLinksCollect(around[i]);
  if (!withCandidates) return;
  // These settings are kept as the collecting loop above left them and put back at the end, so
  // string scans cannot pass changed values on to the caller.
  uint32_t colour = s.linkScanColour;
  uint32_t flags = s.linkScanFlags;
  uint16_t mode = s.linkScanMode;
  // The scanning colour's strings there and at the last move.
  around[n++] = last;
  uint16_t done[18];
  done[0] = 0;
  for (int i = 0; i < n; ++i) {
    uint16_t q = around[i];
    // A string may reach several of the points; the head list makes sure its links are gathered
    // once.
    if (!IsStoneOf(q, colour) || ListFind(StringHead(q), done)) continue;
    ListAddUnique(StringHead(q), done, 17);
    StringLinkCandidates(q);
  }
  s.linkScanColour = colour;
  s.linkScanFlags = flags;
  s.linkScanMode = mode;
}

// The flags follow from the colour, so the three fields are set together and cannot disagree.
// Black gets bits 16 and 17, any other value bits 18 and 19.
void SetScan(uint32_t colour, uint16_t mode) {
  GoEngineState& s = S();
  s.linkScanColour = colour;
  s.linkScanMode = mode;
  s.linkScanFlags = colour == kGoBlack ? 0x30000 : 0xc0000;
}

// Zeroing the counts is enough to empty the lists. It is done before the opponent's links are
// scanned, so links gathered for the mover do not mix with them.
void ClearLinkLists() {
  GoEngineState& s = S();
  s.linksOwnMarked[0] = 0;
  s.linksNearLast[0] = 0;
  s.linksQuiet[0] = 0;
  s.linksNearLast3[0] = 0;
  s.linksOther[0] = 0;
}

// Uses the priority packed in the entry as the score, so answers added as bare points go in with
// whatever CandRawValue reads from empty value bits.
void OfferAnswersRaw() {
  GoEngineState& s = S();
  for (int i = 1; i <= s.answerMoves[0]; ++i) {
    uint16_t e = s.answerMoves[i];
    CandidateAddScoredFlags(e & 0x1ff, static_cast<int16_t>(CandRawValue(e)), 2);
  }
}

// Decides whether a string deserves an answer of its own. It must be urgent, and it must be multi
// or touch an urgent enemy that is multi. If its group is dead, an urgent enemy beside it is
// needed as well. So an urgent single stone next to an urgent single enemy does not qualify.
bool IsHeadQualified(uint16_t h) {
  if (!StringUrgent(h)) return false;
  uint16_t enemies[20];
  StringEnemyNeighbours(h, enemies, 19);
  bool urgentEnemy = false, urgentBigEnemy = false;
  for (int i = 1; i <= enemies[0]; ++i) {
    uint16_t e = enemies[i] & 0x1ff;
    if (!e || !StringUrgent(e)) continue;
    urgentEnemy = true;
    if (StringIsMulti(e)) urgentBigEnemy = true;
  }
  if (!StringIsMulti(h) && !urgentBigEnemy) return false;
  if (GroupDead(h) && !urgentEnemy) return false;
  return true;
}

}  // namespace

// A number outside 1 to 4 gives the empty entry, so the reference is valid for any argument.
const OpeningBook& OpeningBookAt(int number) {
  return kBooks[number >= 1 && number <= 4 ? number : 0];
}

// Bits 1 and 2 mirror columns and rows and bit 0 then swaps them, which gives the eight turns of a
// square. On a 19 board with orientation 3, point 42 (column 4, row 3) is mirrored to column 16
// and swapped to column 3, row 16, which is 288.
uint16_t OpeningTransform(uint16_t point, int orientation) {
  GoEngineState& s = S();
  int n = s.boardSize;
  int c = GoColumnTable[point], r = GoRowTable[point];
  if (orientation & 2) c = n + 1 - c;
  if (orientation & 4) r = n + 1 - r;
  if (orientation & 1) std::swap(c, r);
  return static_cast<uint16_t>(c + 19 * (r - 1));
}

uint16_t OpeningTransformBack(uint16_t point, int orientation) {
  GoEngineState& s = S();
  int n = s.boardSize;
  int c = GoColumnTable[point], r = GoRowTable[point];
  // The swap has to come first here, as it came last in OpeningTransform: 288 goes back to column
  // 16, row 3 and then to column 4. In the other order, orientations that swap and mirror a single
  // axis would give the wrong point.
  if (orientation & 1) std::swap(c, r);
  if (orientation & 2) c = n + 1 - c;
  if (orientation & 4) r = n + 1 - r;
  // Books are written on the 19-wide grid, so a point may lie off a smaller board; 0 tells the
  // caller to drop it.
  if (c < 1 || c > n || r < 1 || r > n) return 0;
  return static_cast<uint16_t>(c + 19 * (r - 1));
}

// Passes over moves and deeper markers, and returns at the first marker of the given level or a
// lower number, or at the end byte. That marker is not consumed, so the caller can still read its
// level. Skipping at level 2 runs over Lv(3) and Lv(4) and stops at the next Lv(2) or Lv(1).
const uint8_t* OpeningSkipSubtree(int level, const uint8_t* position) {
  const uint8_t* at = position;
  for (;;) {
    uint8_t b = *at;
    if (b == kBookEnd) return at;
    if (IsMarker(b)) {
      if (b - 0x80 <= level) return at;
      ++at;
    } else {
      ReadPoint(at);
    }
  }
}

// Works in two passes over the tree. The first follows the sequence down to the position reached,
// and the second adds the book's continuations to the current candidate list. Colours are not
// compared: the caller has to supply alternating entries, with passes where a side did not play in
// the corner.
void OpeningBookWalk(const OpeningBook& book, const uint16_t* sequence, int bookNumber) {
  GoEngineState& s = S();
  (void)bookNumber;
  if (!book.bytes || book.bytes[0] == kBookEnd) return;
  int n = sequence[0];
  if (book.bytes[0] < n) return;
  const uint8_t* at = book.bytes + 1;
  // The level belongs to the line being read, and matched is the level of the last move found.
  // Moves behind one marker share its level, so a whole sequence may match without a deeper
  // marker.
  int i = 1, level = 1, matched = 0;
  while (i <= n) {
    uint8_t b = *at;
    if (b == kBookEnd) return;
    if (IsMarker(b)) {
      int l = b - 0x80;
      // A marker no deeper than the last match means its subtree is used up, and the position is
      // not in the book. Lines with a common start must therefore share it as one stem and branch
      // below it; a second sibling that begins with the same move would not be reached.
      if (l <= matched) return;
      level = l;
      ++at;
      continue;
    }
    uint16_t move = ReadPoint(at);
    if (move == (sequence[i] & 0x1ff)) {
      matched = level;
      ++i;
    } else {
      // Goes on to the next sibling. If the mismatch is in the middle of a matched line, the
      // marker found there ends the walk by the test above.
      at = OpeningSkipSubtree(level, at);
    }
  }
  uint16_t a = book.firstValue, bv = book.secondValue;
  int stones = 0;
  for (int k = 1; k <= n; ++k) {
    // Inserted passes have no point bits and do not count as stones.
    if (sequence[k] & 0x1ff) ++stones;
  }
  if (stones >= 3) {
    // From three stones on, a pass in the book no longer changes the value given to the moves
    // after it.
    bv = a;
  } else if (s.activeMode == 3 || s.activeMode == 8 || s.activeMode == 5) {
    uint16_t last = HistoryLastMove();
    // Asks whether the last move of the game is also the last entry in this corner. An inserted
    // pass at the end cannot equal it, since a transformed point is at least 1.
    bool isLast =
        n > 0 && last &&
        OpeningTransform(last, static_cast<int>(s.openingOrientation)) == (sequence[n] & 0x1ff);
    // Mode 5 turns the preference round: corners away from the last move get the first value,
    // while modes 3 and 8 give it to the corner just played in.
    if (s.activeMode == 5) isLast = !isLast;
    a = bv = isLast ? book.firstValue : book.secondValue;
  }
  // From here the reading position stands right behind the last matched move, or at the start for
  // an empty sequence.
  int wanted = matched + 1;
  for (;;) {
    uint8_t b = *at;
    if (b == kBookEnd) return;
    if (IsMarker(b)) {
      int l = b - 0x80;
      if (l < wanted) return;
      if (l > wanted) {
        // Lines filed deeper than the next level can be followed but are not offered. After Pt(4,
        // 4) the small book does not suggest Pt(7, 3), which stands at level 3, but when it has
        // been played the answer Pt(3, 6) is found.
        at = OpeningSkipSubtree(wanted, at + 1);
      } else {
        level = wanted;
        ++at;
      }
      continue;
    }
    uint16_t move = ReadPoint(at);
    if (move == 0) {
      // A pass standing as a continuation offers no move; it switches the later siblings to the
      // second value. The small book opens with one, so its first moves carry that value.
      a = bv;
    } else {
      uint16_t p = OpeningTransformBack(move, static_cast<int>(s.openingOrientation));
      if (p) CandListAdd(static_cast<uint16_t>(p | (a & 31) << 10 | 0x8000));
    }
    // A level other than the wanted one means the move read continues the matched line itself, so
    // it is the only answer. After Pt(4, 4) and Pt(6, 4) the small book reads on with Pt(6, 6),
    // still at level 2, and stops.
    if (level != wanted) return;
    // Jumps over the rest of this line and its branches, so only the first move of a sibling is
    // offered.
    at = OpeningSkipSubtree(wanted, at);
  }
}

// Looks up the position in the books for the current openingOrientation. Other board sizes use
// book 4 alone, while 19 tries the books in order from 1 and stops once one has added a candidate.
void OpeningLibraryMatch() {
  GoEngineState& s = S();
  int o = static_cast<int>(s.openingOrientation);
  int first = s.boardSize == 19 ? 1 : 4;
  // Hits of earlier orientations may already be in the list, so growth is measured against the
  // count at entry and not against zero.
  int before = s.candCurrent ? s.candCurrent[0] : 0;
  for (int number = first; number <= 4; ++number) {
    if (s.candCurrent && s.candCurrent[0] != before) break;
    const OpeningBook& book = kBooks[number];
    s.bookMaxColumn = book.maxColumn;
    s.bookMaxRow = book.maxRow;
    PointListOf<kSequenceCapacity> seq;
    // The sequence is built anew for a book because the area it covers, and with it the moves that
    // count, may differ.
    seq[0] = 0;
    for (int k = 1; k <= s.history[0]; ++k) {
      uint16_t w = s.history[k];
      uint16_t p = w & 0x1ff;
      if (p == 0) continue;
      uint32_t colour = w & kPwColour;
      uint16_t t = OpeningTransform(p, o);
      // Moves outside the book's area are left out, which lets a corner line match while play goes
      // on elsewhere.
      if (GoColumnTable[t] > s.bookMaxColumn || GoRowTable[t] > s.bookMaxRow) continue;
      // Leaving moves out can put two stones of one colour in a row. A pass of the other colour is
      // put between them: black, white elsewhere, black becomes black, pass, black, which the book
      // can match with a 0.
      if (seq[0] && (seq[seq[0]] & kPwColour) == colour) {
        ListPushBounded(static_cast<uint16_t>(colour ^ kGoOffBoard), seq, kSequenceCapacity + 1);
      }
      ListPushBounded(static_cast<uint16_t>(t | colour), seq, kSequenceCapacity + 1);
    }
    // The next book move must be one for genColour, so if that side played last here, a pass for
    // the opponent is added.
    if (seq[0] && (seq[seq[0]] & kPwColour) == s.genColour) {
      ListPushBounded(static_cast<uint16_t>(s.genColour ^ kGoOffBoard), seq, kSequenceCapacity + 1);
    }
    OpeningBookWalk(book, seq, number);
  }
}

// Offers up to maximum opening moves. On the big board in mode 7 the centre patterns go first, and
// the books are tried only when those leave the list empty.
void MoveGenOpening(uint16_t maximum, uint16_t force) {
  GoEngineState& s = S();
  PointListOf<kOpeningCapacity> list;
  CandListPush(list, kOpeningCapacity);
  if (s.boardSize == 19 && s.activeMode == 7) CentreMoves(list);
  if (list[0] == 0) {
    // Tries the eight orientations, since the books describe one corner only. Their hits gather in
    // the same pushed list.
    for (int o = 0; o < 8; ++o) {
      s.openingOrientation = static_cast<uint32_t>(o);
      OpeningLibraryMatch();
    }
  }
  CandListPop();
  PatternResultsCompact(1, list);
  // Unless forced, a first entry valued 9 or lower drops the whole list and leaves the turn to
  // other generators.
  if (list[0] == 0 || !(Value(list[1]) > 9 || force)) return;
  for (int i = 1; i <= list[0]; ++i) {
    uint16_t p = list[i] & 0x1ff;
    int line = Edge(p);
    int v = s.activeMode == 2 ? line : (s.activeMode == 1 || s.activeMode == 4) ? 10 - line : 1;
    if (v < 1) v = 1;
    list[i] = static_cast<uint16_t>(p | (v & 31) << 10 | 0x8000);
  }
  PatternResultsCompact(1, list);
  // The list is compacted again with the new values before it is cut, so the cut follows the
  // mode's preference and not the book order.
  if (list[0] > maximum) list[0] = maximum;
  // The values served only for ordering. The moves are offered as bare points with a common score
  // of 0.
  for (int i = 1; i <= list[0]; ++i) list[i] &= 0x1ff;
  CandidateAddListScoredFlags(list, 0, 3);
}

// ---- Ko ----

namespace {

// The point where the side that owns the ko stone k-stone secures it: the
// liberty of an enemy string in atari beside it, else its own liberty.
uint16_t KoSecuringPoint(uint16_t stone) {
  // The stone's colour must be black or white, as the enemy is derived by flipping it.
  uint32_t colour = PointColour(stone);
  uint32_t other = colour ^ kGoOffBoard;
  for (uint16_t m : kOrthogonal) {
    uint16_t q = Step(stone, m);
    // Capturing the neighbour in atari is preferred to filling, so the first such string found in
    // mask order decides.
    if (IsStoneOf(q, other) && StringLiberties(q) == 1) return StringFirstLiberty(q);
  }
  return StringFirstLiberty(stone);
}

}  // namespace

void MoveGenKoAnswer() {
  uint16_t w = HistoryLastWord();
  if (!IsKoCapture(w)) return;
  uint16_t v = KoValue(w & 0x1ff);
  // A ko worth 15 or more is answered at any time, one worth 5 to 14 only once 200 moves have been
  // made, and a smaller one not at all. A value of 10 is ignored at move 150 and fought at move
  // 200.
  if ((v > 14 || HistoryCount() > 199) && v > 4) KoThreatMoves(v);
}

// Measures what the ko is worth by letting the other side win it on the board: the owner passes,
// the other side takes at the stone's liberty, the owner passes again and the other side secures.
// The result is the size of the score then reached, without its sign, or 0 if one of these moves
// fails.
uint16_t KoValue(uint16_t point) {
  uint32_t k = PointColour(point);
  if (k != kGoBlack && k != kGoWhite) return 0;
  uint32_t other = k ^ kGoOffBoard;
  int start = HistoryCount();
  uint16_t v = 0;
  uint16_t lib = StringFirstLiberty(point);
  // The passes keep the colours alternating while the other side moves twice. The chain stops at
  // the first move that fails.
  if (lib && BoardTryMove(0, k) != kGoNoPoint && BoardTryMove(lib, other) != kGoNoPoint &&
      BoardTryMove(0, k) != kGoNoPoint) {
    uint16_t secure = KoSecuringPoint(lib);
    if (secure && BoardTryMove(secure, other) != kGoNoPoint) {
      int score = PositionScoreForSide();
      v = static_cast<uint16_t>(std::abs(score));
    }
  }
  // Takes back however many trial moves were made, so a partly played chain is undone as well.
  UndoToCount(start);
  return v;
}

// Looks for threats in the position that arises when the mover ignores the ko and the opponent
// secures it. Enemy strings with two liberties are then valued by what capturing them brings. The
// last move must be the opponent's ko stone.
void KoThreatMoves(uint16_t value) {
  GoEngineState& s = S();
  s.koValue = value;
  uint16_t stone = HistoryLastMove();
  uint32_t opponent = s.genColour ^ kGoOffBoard;
  if (!IsStoneOf(stone, opponent)) return;
  int start = HistoryCount();
  // Worked out before the trial moves, while the board is still the one in which the ko stone was
  // just placed.
  uint16_t connect = KoSecuringPoint(stone);
  PointListOf<20> list;
  list[0] = 0;
  if (connect && BoardTryMove(0, s.genColour) != kGoNoPoint &&
      BoardTryMove(connect, opponent) != kGoNoPoint) {
    for (uint16_t p = 1; p < kGoPointCount; ++p) {
      // A string is visited only at its head point, so it is valued once.
      if (PointColour(p) != opponent || StringHead(p) != p || StringLiberties(p) != 2) continue;
      int16_t w = StringCaptureValue(p);
      // Threats worth 9 or less count only while the ko itself is worth 20 or less: a threat of 6
      // is kept for a ko of 15 but not for one of 25. The first move of the capture is read
      // directly after the valuation, before the next string is valued.
      if (w != 0 && (w > 9 || s.koValue < 21) && s.captureFirstMove) {
        ListPushBounded(static_cast<uint16_t>(s.captureFirstMove |
                                              CandPriority(w) << kCandPrioShift | kCandFlagB),
                        list, 21);
      }
      // One threat at least as big as the ko is enough, so the scan of the board ends there.
      if (w >= static_cast<int>(s.koValue)) break;
    }
  }
  // The board must be back at the real position before the moves are offered below.
  UndoToCount(start);
  ListSortDescending(list);
  for (int i = 1; i <= list[0]; ++i) CandidateAdd(list[i]);
}

// ---- Answers to the last move ----

void MoveGenAnswerLastMove() {
  // Replies to the opponent's last stone in stages, where a later search runs only if the earlier
  // ones found no answer. A forced shape ends the matter; then come urgent strings around the
  // stone, own strings in atari, and a wide search over neighbours, links and shapes. The last
  // part filters the answers and offers them, in a way that depends on whether k holds strings to
  // defend.
  GoEngineState& s = S();
  const uint32_t g = s.genColour;
  const uint32_t o = g ^ kGoOffBoard;
  // The category set is shared, so entries of an earlier search are cleared before CollectCategory
  // and CatAny read it.
  CatSetSelectA();
  CatSetClear();
  uint16_t last = HistoryLastMove();
  // A pass, a recent ko or a last move that is not the opponent's gets no local answer.
  if (last == 0 || KoRecently() || !IsStoneOf(last, o)) return;
  uint16_t* answers = s.answerMoves;

  // Shapes that must be answered one way.
  uint16_t forced[22];
  PatternMatchAtPoint(last, 28, g, 0, forced, 20);
  // A count alone is not enough, as the first entry may carry no point.
  if (forced[0] && (forced[1] & 0x1ff)) {
    AddAnswers(forced);
    for (int i = 1; i <= answers[0]; ++i) CandidateAdd(answers[i]);
    // The shared lists are emptied on this early way out too, so the next generator does not start
    // with these answers.
    CandListsReset();
    return;
  }

  // Urgent strings of the mover around its stone.
  uint16_t diagonals[4];
  int nd = Diagonals(last, diagonals);
  uint16_t far[12];
  int nf = FarPoints(last, far);
  uint16_t heads[22];
  heads[0] = 0;
  ListAddUnique(StringHead(last), heads, 21);
  for (int i = 0; i < nd + nf; ++i) {
    uint16_t q = i < nd ? diagonals[i] : far[i - nd];
    if (IsStoneOf(q, o)) ListAddUnique(StringHead(q), heads, 21);
  }
  for (int i = 1; i <= heads[0]; ++i) {
    uint16_t h = heads[i];
    // Heads are tested once per string, and only strings that are both urgent and multi are
    // handled here; the rest are left to the later stages.
    if (StringUrgent(h) && StringIsMulti(h)) CandidateStringMoveTo(h, answers, kAnswerLimit);
  }

  // Own strings the move put in atari.
  if (answers[0] == 0) {
    uint16_t own[6];
    own[0] = 0;
    for (uint16_t m : kOrthogonal) {
      uint16_t q = Step(last, m);
      if (IsStoneOf(q, g)) ListAddUnique(StringHead(q), own, 5);
    }
    for (int i = 1; i <= own[0]; ++i) AtariRescue(own[i]);
    int i = 1;
    while (i <= answers[0]) {
      uint16_t e = answers[i];
      bool dead = false;
      // Entries with flag A are accepted without a trial. Others are played out, and an answer
      // whose own stone ends up in a dead group is dropped.
      if (!(e & kCandFlagA) && BoardTryMove(e & 0x1ff, g) != kGoNoPoint) {
        GoAnalysePosition(0);
        // The verdict is taken while the stone is still on the board, before the undo removes it.
        dead = GroupDead(e & 0x1ff);
        BoardUndoMove();
      }
      if (dead) {
        // The last entry takes the place of the removed one and i stays put, so that the moved
        // entry is tested as well.
        answers[i] = answers[answers[0]--];
      } else {
        ++i;
      }
    }
  }

  // Step 5 sets these; without it there is no K and no link.
  uint16_t k[24];
  k[0] = 0;
  uint16_t r = 0;
  if (answers[0] == 0) {
    int unsettled = 0;
    for (int i = 1; i <= s.groups[0]; ++i) {
      uint16_t p = s.groups[i] & 0x1ff;
      // Entries whose point no longer maps back to the same group index are skipped.
      if (!IsStoneOf(p, g) || GroupIndex(p) != i) continue;
      if (!GroupDead(p) && GroupStatus(p) < 6 && (s.groupValue[i] & 0x8000)) ++unsettled;
    }
    // The own strings touching the mover's string.
    uint16_t near[16];
    // Seen from the opponent's stone, the enemy neighbours are the mover's own strings.
    StringEnemyNeighbours(last, near, 15);
    for (int i = 1; i <= near[0]; ++i) {
      uint16_t enemies[20];
      StringEnemyNeighbours(near[i] & 0x1ff, enemies, 19);
      // Attacks on urgent opponent strings that touch them are filed under category 1 and become
      // answers right after this loop.
      for (int k = 1; k <= enemies[0]; ++k) {
        uint16_t e = enemies[k] & 0x1ff;
        if (e && StringUrgent(e)) CandidateStringMoveClass(e, 1);
      }
    }
    CatSetSelectA();
    CollectCategory(1);
    for (int i = 1; i <= near[0]; ++i) {
      uint16_t h = StringHead(near[i] & 0x1ff);
      // Together with the diagonal strings below, this fills k, whose content decides the way the
      // answers are offered at the end.
      if (IsHeadQualified(h)) ListAddUnique(h, k, 23);
    }
    for (int i = 0; i < nd; ++i) {
      if (!IsStoneOf(diagonals[i], g)) continue;
      uint16_t h = StringHead(diagonals[i]);
      if (IsHeadQualified(h)) ListAddUnique(h, k, 23);
    }
    // Liberties of own strings short of them.
    uint16_t anchors[52];
    anchors[0] = 0;
    for (int i = 1; i <= near[0]; ++i) {
      uint16_t h = near[i] & 0x1ff;
      // Only strings with exactly two liberties give anchors for the class 88 match.
      if (StringLiberties(h) != 2) continue;
      uint16_t libs[4];
      StringLibertyList(h, libs, 3);
      for (int j = 1; j <= libs[0]; ++j) ListAddUnique(libs[j], anchors, 50);
    }
    if (anchors[0]) {
      uint16_t found[22];
      MatchOver(anchors, 88, g, 0, found, 20);
      AddAnswers(found);
    }
    // Links around the move.
    CandListsResetLinks();
    // The scan looks at links of the mover; cutCandidates is the current list until the pop
    // further down.
    SetScan(g, 1);
    CandListPush(s.cutCandidates, 30);
    for (uint16_t mask : {uint16_t{0xc00}, uint16_t{0x300}}) {
      uint16_t link = LinkFromPattern(last, mask);
      // Links whose shape is already good need no attention and are passed over.
      if (link && !LinkShapeGood(link)) LinkCollectForCut(link);
    }
    // Set again so that the wider scan starts from known values, whatever the loop above left in
    // them.
    SetScan(g, 1);
    ScanLinksAround(last, false);
    CandListPop();
    // With linkBest reset to 0, r stays 0 unless the evaluation stores a link there, and the code
    // below treats 0 as no link.
    s.linkBest = 0;
    s.linkBestValue = -300;
    LinksEvaluateAll(s.cutCandidates);
    r = s.linkBest;
    int mode = s.activeMode;
    bool openSide = s.edgeCounts[1] != 0;
    CatSetSelectA();
    // Wider play around the stone waits while own groups are unsettled, except in modes 3 and 7.
    // Modes 1 and 8 also hold back while edgeCounts[1] is not zero, or when category 0x10 or 0x20
    // respectively already has candidates.
    if ((unsettled == 0 || mode == 3 || mode == 7) && !((mode == 1 || mode == 8) && openSide) &&
        !(mode == 1 && CandidatesHaveCategory(0x10)) &&
        !(mode == 8 && CandidatesHaveCategory(0x20))) {
      if (mode != 4) {
        uint16_t shape[52];
        shape[0] = 0;
        // Strings without an urgent fate become anchors, which class 13 then matches for the
        // mover.
        StringsNearLast(last, o, shape);
        if (shape[0]) {
          uint16_t found[22];
          MatchOver(shape, 13, g, 1, found, 20);
          AddAnswers(found);
        }
        ClearLinkLists();
        SetScan(o, r ? 2 : 0);
        PointListOf<30> links;
        CandListPush(links, 30);
        ScanLinksAround(last, true);
        // Repeated after the scan, because ScanLinksAround restores the settings its collecting
        // loop left and not those given to it.
        SetScan(o, r ? 2 : 0);
        CandListPop();
        if (r) {
          int i = 1;
          while (i <= links[0]) {
            // When the mover has a link of its own to care for, only links of class 0 stay in the
            // list.
            if (LinkClassOf(links[i]) != 0) {
              links[i] = links[links[0]--];
            } else {
              ++i;
            }
          }
        }
        LinksEvaluateAll(links);
        CatSetSelectA();
        CollectCategory(0x8000);
      }
      s.linkScanMode = 0;
      CatSetSelectA();
      // With cutting moves at hand and bit 9 set in r, the keeping moves are removed from the set
      // and not collected, which also changes the CatAny test further down.
      if (CatAny(0x8000) && (r & 0x200)) {
        CatRemove(0x4000);
      } else {
        CollectCategory(0x4000);
      }
      uint16_t shape[52];
      shape[0] = 0;
      StringsNearLast(last, g, shape);
      if (shape[0]) {
        uint16_t found[22];
        MatchOver(shape, 14, g, 1, found, 20);
        AddAnswers(found);
      }
      uint16_t found[22];
      PatternMatchAtPoint(last, 70, g, 0, found, 20);
      AddAnswers(found);
    }
  }

  CatSetSelectA();
  if (k[0] == 0) {
    if (!CatAny(0x4000)) {
      // With fewer than two answers there is nothing to rank, so the reading is saved.
      if (answers[0] < 2) {
        OfferAnswersRaw();
      } else {
        for (int i = 1; i <= answers[0]; ++i) {
          uint16_t e = answers[i];
          int v = CandRawValue(e);
          if (BoardTryMove(e & 0x1ff, g) != kGoNoPoint) {
            // Ranks rival answers by adding the result of a tactical read, made with the answer on
            // the board and the opponent to move.
            v += static_cast<int16_t>(GoTacticalRead(1, 0, SideToMove()));
            BoardUndoMove();
          }
          // The sum is held within 16 bits before the cast, which would otherwise turn a very
          // large value into a negative one.
          if (v > 32767) v = 32767;
          if (v < -32768) v = -32768;
          CandidateAddScoredFlags(e & 0x1ff, static_cast<int16_t>(v), 2);
        }
      }
    } else if (r) {
      if (r & 0x200) answers[0] = 0;
      int i = 1;
      while (i <= answers[0]) {
        // Starts as true so that an answer which cannot be played is removed like one that leaves
        // the link cut.
        bool cut = true;
        LookaheadEnter();
        if (BoardTryMove(answers[i] & 0x1ff, g) != kGoNoPoint) {
          s.windowMinCol = 0;
          GoTacticalRead(2, r, o);
          // The flag is read before the undo and before LookaheadLeave, while it still describes
          // this trial.
          cut = (s.readFlags & 1) != 0;
          BoardUndoMove();
        }
        LookaheadLeave();
        if (cut) {
          answers[i] = answers[answers[0]--];
        } else {
          ++i;
        }
      }
      // If no answer keeps the link, the collected keeping moves take their place.
      if (answers[0] == 0) CollectCategory(0x4000);
      OfferAnswersRaw();
    }
  } else {
    // Scoring the strings by capture value lets CatBest pick the one with most at stake as b.
    for (int i = 1; i <= k[0]; ++i) CandidateClassUnchecked(k[i], AbsCapture(k[i]), 2);
    uint16_t b = CatBest(2) & 0x1ff;
    if (b) {
      int i = 1;
      while (i <= answers[0]) {
        // Drops an answer when the opponent's read against b still succeeds after it.
        if (TryReadSuccess(answers[i] & 0x1ff, b, o)) {
          answers[i] = answers[answers[0]--];
        } else {
          ++i;
        }
      }
    }
    s.candForbidden[0] = 0;
    if (answers[0] == 0 && b) {
      // With no answer left, a move is sought for the string b itself.
      CandidateStringMove(b);
    } else {
      OfferAnswersRaw();
    }
  }
  CandListsReset();
}

// ---- Shape moves around a group ----

namespace {

// The first stone in the fill decides, so the fill should hold stones of one colour. Without a
// stone the result is 0, and the callers then offer nothing.
uint32_t FillColour(const FillList* fill) {
  for (int i = 1; i <= fill->cell[0]; ++i) {
    uint32_t c = PointColour(fill->cell[i]);
    if (c == kGoBlack || c == kGoWhite) return c;
  }
  return 0;
}

// Urgent strings are excluded here, so shape moves are sought only for strings short of liberties
// that are not under immediate threat.
bool ShortNotUrgent(uint16_t p) { return StringLiberties(p) < 5 && !StringUrgent(p); }

// The stones of the strings of a colour in the fill, or (enemies) of the
// other colour's strings touching them, short of liberties and not urgent.
void ShapeAnchors(const FillList* fill, uint32_t colour, bool enemies, uint16_t* anchors) {
  GoEngineState& s = S();
  // Heads are gathered completely before any string is collected, because StringCollect overwrites
  // scratchFill. For the same reason fill must not be scratchFill: GroupShapeMovesDefend reads it
  // a second time after this function has run.
  uint16_t heads[52];
  heads[0] = 0;
  uint32_t want = enemies ? colour ^ kGoOffBoard : colour;
  for (int i = 1; i <= fill->cell[0]; ++i) {
    uint16_t q = fill->cell[i];
    if (PointColour(q) != colour) continue;
    if (!enemies) {
      ListAddUnique(StringHead(q), heads, 50);
      continue;
    }
    for (uint16_t m : kOrthogonal) {
      uint16_t n = Step(q, m);
      if (IsStoneOf(n, want)) ListAddUnique(StringHead(n), heads, 50);
    }
  }
  for (int i = 1; i <= heads[0]; ++i) {
    uint16_t h = heads[i];
    if (!ShortNotUrgent(h)) continue;
    StringCollect(h);
    const uint16_t* cell = s.scratchFill.cell;
    for (int k = 1; k <= cell[0]; ++k) {
      // The cells are checked for colour again before they become anchors; the list ends at 50
      // points.
      if (PointColour(cell[k]) == want) ListAddUnique(cell[k], anchors, 50);
    }
  }
}

// Class cls over the anchors for a colour, offered with score 5, flag B.
void OfferShapes(const uint16_t* anchors, int cls, uint32_t colour, uint16_t category) {
  if (anchors[0] == 0) return;
  uint16_t found[52];
  MatchOver(anchors, cls, colour, 1, found, 50);
  // A match list whose first entry has no point counts as no match.
  if (found[0] && (found[1] & 0x1ff)) CandidateClassListScoredFlags(found, 5, 2, category);
}

// True when the eight neighbours' nearest stones of the colour belong to
// at least two groups.
bool BetweenGroups(uint16_t p, uint32_t colour) {
  // Asks the distance map for the nearest stone at up to eight surrounding points. Groups 3, 3 and
  // 5 in turn give true at the third point, while a single group or no stone at all gives false.
  uint16_t around[8];
  int n = Neighbours(p, around);
  n += Diagonals(p, around + n);
  int first = -1;
  for (int i = 0; i < n; ++i) {
    uint16_t nearest = DistanceMapNearest(around[i], colour);
    if (!nearest || PointColour(nearest) != colour) continue;
    int g = GroupIndex(nearest);
    if (first < 0) {
      first = g;
    } else if (g != first) {
      return true;
    }
  }
  return false;
}

}  // namespace

void GroupShapeMovesAttack(FillList* fill) {
  uint32_t k = FillColour(fill);
  if (!k) return;
  uint16_t anchors[52];
  anchors[0] = 0;
  ShapeAnchors(fill, k, false, anchors);
  // Class 13 is matched for the other colour over the group's own stones, so the moves offered are
  // the attacker's.
  OfferShapes(anchors, 13, k ^ kGoOffBoard, 1);
}

void GroupShapeMovesDefend(FillList* fill) {
  uint32_t k = FillColour(fill);
  if (!k) return;
  uint16_t anchors[52];
  anchors[0] = 0;
  // Attack comes first: opponent strings touching the group are the anchors, and class 13 is
  // matched for the group's side under category 1.
  ShapeAnchors(fill, k, true, anchors);
  OfferShapes(anchors, 13, k, 1);
  // The list is emptied so that the opponent's stones do not serve as anchors for class 14, which
  // looks at the group's own stones and files its moves under category 2.
  anchors[0] = 0;
  ShapeAnchors(fill, k, false, anchors);
  OfferShapes(anchors, 14, k, 2);
}

void GroupEmptyShapeMoves(FillList* fill) {
  GoEngineState& s = S();
  uint32_t k = FillColour(fill);
  if (!k) return;
  uint16_t anchors[52];
  anchors[0] = 0;
  for (int i = 1; i <= fill->cell[0]; ++i) {
    uint16_t q = fill->cell[i];
    // Stones and points marked as territory are skipped, which leaves the open points of the fill.
    if (PointColour(q) || (s.points[q] & kPwTerritory)) continue;
    bool touching = false, diagonal = false;
    for (uint16_t m : kOrthogonal) {
      uint16_t n = Step(q, m);
      if (n && PointColour(n)) touching = true;
    }
    for (uint16_t m : kDiagonal) {
      if (IsStoneOf(Step(q, m), k)) diagonal = true;
    }
    // A point qualifies with no stone of either colour directly beside it and at least one of the
    // group's stones on a diagonal.
    if (!touching && diagonal) ListAddUnique(q, anchors, 50);
  }
  if (anchors[0] == 0) return;
  uint16_t found[52];
  // Matched for the side to generate moves, not for the group's colour, so this serves both attack
  // and defence.
  MatchOver(anchors, 15, s.genColour, 1, found, 50);
  if (found[0] == 0 || (found[1] & 0x1ff) == 0) return;
  // When the first match has value 1, a move is kept only if it lies between two groups of this
  // colour. Stronger matches are offered unfiltered.
  if (Value(found[1]) == 1) {
    int i = 1;
    while (i <= found[0]) {
      if (!BetweenGroups(found[i] & 0x1ff, k)) {
        found[i] = found[found[0]--];
      } else {
        ++i;
      }
    }
  }
  CandidateClassListScoredFlags(found, 5, 2, 1);
}
