// Random games against a naive model: after every move, refusal and
// take-back the engine's board, strings, stored liberty counts, history,
// prisoners, ko and the incremental maps must equal what the model
// recomputes from scratch, and a take-back must restore the previous state.
// SKYVANE_LONG_TESTS=1 plays about a million steps instead of a few
// thousand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopatoffsets.h"
#include "boardgame/go/gopattern.h"
#include "go_test_util.h"

namespace {

// An unset variable yields null, so the short run is the default. Only the first character is
// looked at, which makes "1" and "10" alike.
bool LongRun() {
  const char* v = std::getenv("SKYVANE_LONG_TESTS");
  return v && v[0] == '1';
}

// ---- The naive model ----

struct Model {
  int n = 9;
  uint8_t colour[kGoPointCount];  // 0 empty, 1 black, 2 white, 3 off the board
  uint8_t stored[kGoPointCount];  // stored liberty count of the string on the point
  // One word per accepted move, passes included: bits 0-8 hold the point, bits 9-12 the sides on
  // which a string was captured, bit 13 marks a ko capture or a suicide, and bits 14-15 give the
  // mover, 0x8000 for black and 0x4000 for white.
  std::vector<uint16_t> words;
  // Both counters are named after the colour of the stones taken off, not after the side that took
  // them, so a black suicide raises capturedBlack too.
  int capturedBlack = 0;
  int capturedWhite = 0;

  void Reset(int size) {
    n = size;
    // Points run row by row with a stride of 19 whatever the board size, so on a 9x9 board point
    // 10 (column 10, row 1) is off the board and point 20 is column 1 of row 2. Entry 0 stands for
    // the pass and stays empty.
    for (int p = 0; p < kGoPointCount; ++p) {
      int c = p == 0 ? 0 : (p - 1) % 19 + 1;
      int r = p == 0 ? 0 : (p - 1) / 19 + 1;
      colour[p] = (c > n || r > n) ? 3 : 0;
      stored[p] = 0;
    }
    words.clear();
    capturedBlack = capturedWhite = 0;
  }

  bool On(int p) const { return p >= 1 && p < kGoPointCount && colour[p] != 3; }

  // On-board neighbours in the order +19, +1, -19, -1, with their number.
  int Neighbours(int p, int out[4], int num[4]) const {
    // The numbers stay tied to the direction even at the edge, where fewer than four entries come
    // back. Play turns them into the capture bits of the history word, so the order and the
    // numbering must not change.
    int c = (p - 1) % 19 + 1;
    int r = (p - 1) / 19 + 1;
    int k = 0;
    if (r < n) { out[k] = p + 19; num[k++] = 1; }
    if (c < n) { out[k] = p + 1; num[k++] = 2; }
    if (r > 1) { out[k] = p - 19; num[k++] = 3; }
    if (c > 1) { out[k] = p - 1; num[k++] = 4; }
    return k;
  }

  // Stones of p's string and its real liberty count.
  std::vector<int> String(int p, int* libs) const {
    // A flood fill whose work list is also the result: stones appended while the loop runs are
    // visited later by the same loop.
    std::vector<int> stones{p};
    std::vector<char> seen(kGoPointCount, 0);
    seen[p] = 1;
    int count = 0;
    for (size_t i = 0; i < stones.size(); ++i) {
      int nb[4], num[4];
      int k = Neighbours(stones[i], nb, num);
      for (int j = 0; j < k; ++j) {
        int q = nb[j];
        if (seen[q]) continue;
        if (colour[q] == colour[p]) {
          seen[q] = 1;
          stones.push_back(q);
        } else if (colour[q] == 0) {
          // Marking the liberty as seen keeps it from being counted again when a second stone of
          // the string touches it.
          seen[q] = 1;
          ++count;
        }
      }
    }
    if (libs) *libs = count;
    return stones;
  }

  void Recount(int p) {
    int libs = 0;
    auto s = String(p, &libs);
    // The count is capped at 15 because the engine's string word has four bits for it. Every stone
    // of the string gets the same value, so any of them can be asked later.
    for (int q : s) stored[q] = static_cast<uint8_t>(std::min(libs, 15));
  }

  int StringCount() const {
    std::vector<char> seen(kGoPointCount, 0);
    int count = 0;
    for (int p = 1; p < kGoPointCount; ++p) {
      if (colour[p] != 1 && colour[p] != 2) continue;
      if (seen[p]) continue;
      ++count;
      for (int q : String(p, nullptr)) seen[q] = 1;
    }
    return count;
  }

  bool Adjacent(int a, int b) const {
    int nb[4], num[4];
    int k = Neighbours(a, nb, num);
    for (int j = 0; j < k; ++j) {
      if (nb[j] == b) return true;
    }
    return false;
  }

  // Plays like the engine should; returns 0 or the refusal reason.
  int Play(int p, int c) {
    // A full history refuses passes as well, since this test comes before the pass is handled.
    if ((c != 1 && c != 2) || p >= kGoPointCount || words.size() >= kGoHistoryMoves) return 3;
    if (p != 0 && colour[p] != 0) return 3;
    uint16_t cbits = c == 1 ? 0x8000 : 0x4000;
    if (p == 0) {
      words.push_back(cbits);
      return 0;
    }
    if (!words.empty()) {
      uint16_t last = words.back();
      // With bit 13 and at least one side bit set, the shifted field exceeds 16: a ko capture
      // upward gives 16 + 1 = 17, a suicide exactly 16. The capturing stone had a single liberty,
      // the point it emptied, so adjacency picks out just that point. The colour is not looked at,
      // so the side that took the ko may not fill it at once either, and a pass in between lifts
      // the ban.
      if (((last >> 9) & 0x1f) > 16 && Adjacent(p, last & 0x1ff)) return 1;
    }
    // The move is refused as soon as the string table is full, even if the new stone would only
    // join an existing string.
    if (StringCount() >= kGoStringCount) return 3;
    Model before = *this;
    int other = 3 - c;
    colour[p] = static_cast<uint8_t>(c);
    Recount(p);
    uint16_t word = static_cast<uint16_t>(p | cbits);
    int captured = 0;
    std::vector<int> removed;
    std::vector<int> seenStrings;  // one representative stone per string
    int nb[4], num[4];
    int k = Neighbours(p, nb, num);
    for (int j = 0; j < k; ++j) {
      int q = nb[j];
      if (colour[q] != other) continue;
      auto s = String(q, nullptr);
      // The highest point of a string identifies it. Without this check a string touching the new
      // stone on two sides would lose two liberties for one occupied point.
      int head = *std::max_element(s.begin(), s.end());
      if (std::find(seenStrings.begin(), seenStrings.end(), head) != seenStrings.end()) continue;
      seenStrings.push_back(head);
      // The stored count is lowered by one without recounting, so it can sink below the truth: a
      // string with 18 liberties is stored as 15, and after one is filled it has 17 but is stored
      // as 14. The engine must show the same value, so this must not be replaced by an exact
      // count.
      int left = stored[q] - 1;
      if (left > 0) {
        for (int x : s) stored[x] = static_cast<uint8_t>(left);
        continue;
      }
      // A stored count that reaches zero proves nothing after such sinking, so the real liberties
      // decide. If some are left, the string stays and its count becomes exact again.
      int libs = 0;
      String(q, &libs);
      if (libs > 0) {
        for (int x : s) stored[x] = static_cast<uint8_t>(std::min(libs, 15));
        continue;
      }
      // Sides 1 to 4 set bits 9 to 12. A string that touches the point on two sides sets only the
      // bit of the first, because its stones are already gone when the second is reached.
      word = static_cast<uint16_t>(word | 1 << (8 + num[j]));
      for (int x : s) {
        colour[x] = 0;
        stored[x] = 0;
        removed.push_back(x);
      }
      captured += static_cast<int>(s.size());
    }
    // The mover's strings beside removed stones are counted afresh.
    for (int x : removed) {
      int m = Neighbours(x, nb, num);
      for (int j = 0; j < m; ++j) {
        if (colour[nb[j]] == c) Recount(nb[j]);
      }
    }
    int libs = 0;
    auto own = String(p, &libs);
    // This must follow the recount above, which makes stored[p] exact after a capture. One stone
    // taken by a lone stone left with one liberty is a ko.
    if (captured == 1 && stored[p] == 1 && own.size() == 1) {
      word |= 0x2000;
    } else if (libs == 0) {
      if (own.size() == 1) {
        // Refused; the strings beside the point end up counted afresh.
        *this = before;
        int m = Neighbours(p, nb, num);
        for (int j = 0; j < m; ++j) {
          if (colour[nb[j]] == other) Recount(nb[j]);
        }
        return 2;
      }
      for (int x : own) {
        colour[x] = 0;
        stored[x] = 0;
      }
      // A second pass is needed because the opposing strings gain their liberties only once the
      // whole string is off the board.
      for (int x : own) {
        int m = Neighbours(x, nb, num);
        for (int j = 0; j < m; ++j) {
          if (colour[nb[j]] == other) Recount(nb[j]);
        }
      }
      word |= 0x2000;
      if (c == 1) capturedBlack += static_cast<int>(own.size());
      else capturedWhite += static_cast<int>(own.size());
      words.push_back(word);
      return 0;
    }
    if (other == 1) capturedBlack += captured;
    else capturedWhite += captured;
    words.push_back(word);
    return 0;
  }
};

uint32_t NaiveOwnerMark(const Model& m, int p) {
  auto bits = [&](int q) -> uint32_t {
    return m.colour[q] == 1 ? 0x8000u : m.colour[q] == 2 ? 0x4000u : 0u;
  };
  // Shifting by two turns the colour bits into marks: black 0x8000 becomes 0x2000 and white 0x4000
  // becomes 0x1000.
  if (m.colour[p] == 1 || m.colour[p] == 2) return bits(p) >> 2;
  int c = (p - 1) % 19 + 1;
  int r = (p - 1) / 19 + 1;
  int black = 0, white = 0;
  auto count = [&](int dc, int dr) {
    int cc = c + dc, rr = r + dr;
    if (cc < 1 || cc > m.n || rr < 1 || rr > m.n) return;
    int q = cc + 19 * (rr - 1);
    if (m.colour[q] == 1) ++black;
    if (m.colour[q] == 2) ++white;
  };
  count(0, 1);
  count(1, 0);
  count(0, -1);
  count(-1, 0);
  if (black == white) {
    // Two against two means all four neighbours are on the board, so p + 19 exists, and the stone
    // there decides. On any other tie the diagonals are added to the equal counts and settle it,
    // or the mark stays 0.
    if (black == 2) return bits(p + 19) >> 2;
    count(1, 1);
    count(-1, 1);
    count(1, -1);
    count(-1, -1);
  }
  return black > white ? 0x2000u : white > black ? 0x1000u : 0u;
}

// Bit 15 - j for every edge probe j of orientation o that leaves the board.
uint16_t NaiveEdgeCode(const Model& m, int p, int o) {
  int c = (p - 1) % 19 + 1;
  int r = (p - 1) / 19 + 1;
  uint16_t code = 0;
  for (int j = 0; j < 16; ++j) {
    PatOffset d = kPatOrientation1[48 + j];
    // The turned offset is built from d in the swapping cases, because dx has already been
    // overwritten when dy is set. Orientation 5, for example, sends (0,1) to (1,0).
    int dx = d.dx, dy = d.dy;
    switch (o) {
      case 2: dy = -dy; break;
      case 3: dx = -dx; break;
      case 4: dx = -dx; dy = -dy; break;
      case 5: dx = d.dy; dy = -d.dx; break;
      case 6: dx = d.dy; dy = d.dx; break;
      case 7: dx = -d.dy; dy = -d.dx; break;
      case 8: dx = -d.dy; dy = d.dx; break;
      default: break;
    }
    if (c + dx < 1 || c + dx > m.n || r + dy < 1 || r + dy > m.n) code |= 1 << (15 - j);
  }
  return code;
}

uint16_t NaiveLineCode(const Model& m, int p, int step) {
  auto code = [&](int q, int k) -> int {
    // k steps along the line; 0 when it leaves the board.
    int c = (p - 1) % 19 + 1 + (step == 1 ? k : 0);
    int r = (p - 1) / 19 + 1 + (step == 19 ? k : 0);
    if (c < 1 || c > m.n || r < 1 || r > m.n) return 0;
    (void)q;
    int x = c + 19 * (r - 1);
    // Each of the five cells takes three bits, 4 for black, 2 for white, 1 for empty and 0 off the
    // board, with bit 0 left clear. The row code of point 1 on an empty board is 0x2000 | 0x10 |
    // 0x2 = 0x2012, the two cells to its left being 0.
    return m.colour[x] == 1 ? 4 : m.colour[x] == 2 ? 2 : 1;
  };
  // Row codes put the left side first, column codes the upper side.
  int d = step == 1 ? -1 : 1;
  return static_cast<uint16_t>(code(p, 0) << 13 | code(p, d) << 10 | code(p, 2 * d) << 7 |
                               code(p, -d) << 4 | code(p, -2 * d) << 1);
}

// ---- Engine image for take-back checks ----

struct Image {
  uint32_t points[kGoPointCount];  // without the string index
  uint16_t stringOf[kGoPointCount];
  int freeCount;
  std::vector<uint16_t> history;
  uint16_t capturedBlack, capturedWhite;
  uint16_t distBlack[kGoPointCount], distWhite[kGoPointCount];
  uint16_t lineRow[kGoPointCount], lineColumn[kGoPointCount];
};

Image TakeImage() {
  PatternCodesFlush();  // the line codes as a window reads them
  const GoEngineState& s = *GoCurrentState;
  Image im;
  for (int p = 0; p < kGoPointCount; ++p) {
    uint32_t w = s.points[p];
    // The index is left out because a take-back may put a string back under another one. The
    // string's own word is kept instead, so strings are compared by content.
    im.points[p] = w & ~kPwStringIndex;
    uint32_t c = w & kPwColour;
    im.stringOf[p] = (c == kGoBlack || c == kGoWhite) ? s.strings[w & kPwStringIndex] : 0;
  }
  im.freeCount = StringFreeCount();
  // Entry 0 of the engine's history is the move count, and the moves start at entry 1.
  im.history.assign(s.history + 1, s.history + 1 + s.history[0]);
  im.capturedBlack = s.capturedBlack;
  im.capturedWhite = s.capturedWhite;
  std::memcpy(im.distBlack, s.distBlack, sizeof im.distBlack);
  std::memcpy(im.distWhite, s.distWhite, sizeof im.distWhite);
  std::memcpy(im.lineRow, s.lineCodeRow, sizeof im.lineRow);
  std::memcpy(im.lineColumn, s.lineCodeColumn, sizeof im.lineColumn);
  return im;
}

class GoRandomGames : public gotest::GoEngineTest {
 protected:
  struct Saved {
    Image image;
    Model model;
  };

  // What the run went through, so a run that never meets a rule fails.
  struct Coverage {
    long moves = 0, takeBacks = 0, excursions = 0, captures = 0, kos = 0, suicides = 0;
    // Indexed by the refusal reason, 1 for ko, 2 for a lone suicide and 3 for everything else, so
    // entry 0 stays zero.
    long refused[4] = {0, 0, 0, 0};
    long fullHistories = 0, recounted = 0;
  };

  Model model_;
  Coverage seen_;
  // Holds one entry per accepted move of the current game, passes included, each taken just before
  // that move. This keeps it in step with the engine's own history.
  std::vector<Saved> stack_;
  std::mt19937 rng_;
  uint32_t seed_ = 0;
  long steps_ = 0;

  // A plain remainder is used because the standard fixes the output of mt19937 but not that of its
  // distributions, so a seed gives the same games on every platform. n must be positive, and
  // callers picking from a list check for an empty one first.
  int Rand(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  void StartGame(int size) {
    // The second argument ranges from -2 to 6 and is not passed to the model, so the compared
    // state must come out the same for each value.
    NewBoard(size, Rand(9) - 2);
    model_.Reset(size);
    stack_.clear();
  }

  // The link marks a point gets when its links are matched from scratch.
  uint32_t FreshLinkMarks(int p) {
    if (S().points[p] & kPwColour) return 0;
    PointListOf<35> out{};
    uint16_t r = PatternMatchAtPoint(static_cast<uint16_t>(p | 21 << 9), 47, kGoBlack, 0, out, 36);
    return static_cast<uint32_t>((r >> 10) & 31) << 8;
  }

  // Compares the engine with the model; returns false on the first fault.
  bool Check(const char* what) {
    const GoEngineState& s = S();
    const Model& m = model_;
    auto fail = [&](const char* msg, int p) {
      ADD_FAILURE() << what << ": " << msg << " at point " << p << " (seed " << seed_ << ", step "
                    << steps_ << ", moves " << m.words.size() << ")";
      return false;
    };
    std::vector<int> indexOfHead(kGoPointCount, -1);
    std::vector<char> indexUsed(128, 0);
    int strings = 0;
    for (int p = 0; p < kGoPointCount; ++p) {
      uint32_t w = s.points[p];
      uint32_t want = m.colour[p] == 1 ? kGoBlack : m.colour[p] == 2 ? kGoWhite
                      : m.colour[p] == 3 ? kGoOffBoard : 0;
      if ((w & kPwColour) != want) return fail("colour", p);
      if (w & 0xffff0000u) return fail("high bits", p);
      if (m.colour[p] == 3) {
        if (w != kGoOffBoard) return fail("off-board word", p);
        continue;
      }
      // Point 0 has no row or column, so the recomputed codes below cannot be formed for it.
      if (p == 0) continue;
      if ((w & kPwLinkMarks) != FreshLinkMarks(p)) return fail("link marks", p);
      for (int o = 1; o <= 8; ++o) {
        if (s.patternCodes[o - 1][p] != NaiveEdgeCode(m, p, o)) return fail("edge code", p);
      }
      if ((w & kPwOwnerMarks) != NaiveOwnerMark(m, p)) return fail("owner mark", p);
      if (s.lineCodeRow[p] != NaiveLineCode(m, p, 1)) return fail("row code", p);
      if (s.lineCodeColumn[p] != NaiveLineCode(m, p, 19)) return fail("column code", p);
      if (m.colour[p] == 0) {
        if (w & kPwStringIndex) return fail("index on empty point", p);
        continue;
      }
      int libs = 0;
      auto str = m.String(p, &libs);
      int head = *std::max_element(str.begin(), str.end());
      int idx = w & kPwStringIndex;
      if (idx == 0) return fail("no string index", p);
      // The string word holds the highest point in bits 0-8, the stored liberties in bits 11-14
      // and the single-stone flag in bit 15.
      uint16_t sw = s.strings[idx];
      if (sw >= kGoStringFree) return fail("string entry free", p);
      if ((sw & 0x1ff) != head) return fail("string head", p);
      if (((sw & 0x8000) != 0) != (str.size() == 1)) return fail("single-stone flag", p);
      int stored = (sw >> 11) & 15;
      if (stored != m.stored[p]) return fail("stored liberties", p);
      if (stored < 1 || stored > std::min(libs, 15)) return fail("liberties out of range", p);
      // The first stone met of a string claims its index and later stones must agree. Together the
      // two tests prove that strings and indexes match one to one.
      if (indexOfHead[head] == -1) {
        if (indexUsed[idx]) return fail("index shared by two strings", p);
        indexOfHead[head] = idx;
        indexUsed[idx] = 1;
        ++strings;
      } else if (indexOfHead[head] != idx) {
        return fail("string with two indexes", p);
      }
    }
    // Free and used entries must add up to the whole table, and the loop after it names the entry
    // that is neither.
    if (StringFreeCount() + strings != kGoStringCount) return fail("string table count", 0);
    for (int i = 1; i <= kGoStringCount; ++i) {
      if (!indexUsed[i] && s.strings[i] < kGoStringFree) return fail("leaked string entry", i);
    }
    if (s.history[0] != m.words.size()) return fail("history count", 0);
    for (size_t i = 0; i < m.words.size(); ++i) {
      if (s.history[i + 1] != m.words[i]) return fail("history word", static_cast<int>(i));
    }
    if (s.capturedBlack != m.capturedBlack || s.capturedWhite != m.capturedWhite) {
      return fail("prisoners", 0);
    }
    auto black = gotest::NaiveDistanceMap(s, kGoBlack);
    auto white = gotest::NaiveDistanceMap(s, kGoWhite);
    for (int p = 0; p < kGoPointCount; ++p) {
      if (s.distBlack[p] != black[p]) return fail("black distance", p);
      if (s.distWhite[p] != white[p]) return fail("white distance", p);
    }
    return true;
  }

  // After a take-back the engine must be as it was; a stored liberty count
  // that had sunk below the true count may come back exact instead.
  bool CheckRestored(const Saved& saved) {
    Image now = TakeImage();
    const Image& was = saved.image;
    auto fail = [&](const char* msg, int p) {
      ADD_FAILURE() << "take-back: " << msg << " at point " << p << " (seed " << seed_
                    << ", step " << steps_ << ")";
      return false;
    };
    if (now.history != was.history) return fail("history", 0);
    if (now.capturedBlack != was.capturedBlack || now.capturedWhite != was.capturedWhite) {
      return fail("prisoners", 0);
    }
    if (now.freeCount != was.freeCount) return fail("free strings", 0);
    for (int p = 0; p < kGoPointCount; ++p) {
      if (now.points[p] != was.points[p]) return fail("point word", p);
      if (now.distBlack[p] != was.distBlack[p] || now.distWhite[p] != was.distWhite[p]) {
        return fail("distance", p);
      }
      if (now.lineRow[p] != was.lineRow[p] || now.lineColumn[p] != was.lineColumn[p]) {
        return fail("line code", p);
      }
      // The mask keeps the head point and the single-stone flag and drops the liberty bits, which
      // are judged separately below.
      if ((now.stringOf[p] & 0x81ff) != (was.stringOf[p] & 0x81ff)) return fail("string", p);
      int before = (was.stringOf[p] >> 11) & 15;
      int after = (now.stringOf[p] >> 11) & 15;
      if (before == after) continue;
      int libs = 0;
      saved.model.String(p, &libs);
      int exact = std::min(libs, 15);
      // A count may only rise, and only if it was too low: with 17 real liberties and 14 stored,
      // 15 is accepted and 13 is not. A count that was already exact must not change.
      if (before == exact || after < before || after > exact) return fail("stored liberties", p);
      ++seen_.recounted;
    }
    // Continue from the engine's (exact) counts.
    model_ = saved.model;
    for (int p = 1; p < kGoPointCount; ++p) {
      if (model_.colour[p] == 1 || model_.colour[p] == 2) {
        // Play lowers the stored counts one by one, so a model left with the old value would drift
        // from the engine on the next move beside this string.
        model_.stored[p] = static_cast<uint8_t>((now.stringOf[p] >> 11) & 15);
      }
    }
    return true;
  }

  bool TakeBack(int count) {
    ++seen_.takeBacks;
    for (int i = 0; i < count && !stack_.empty(); ++i) {
      // The state is compared after every single step, so a fault is reported at the move whose
      // take-back caused it.
      BoardUndoMove();
      Saved saved = std::move(stack_.back());
      stack_.pop_back();
      if (!CheckRestored(saved)) return false;
    }
    return Check("take-back");
  }

  bool TryMove(int p, int c) {
    // The snapshot must come before Play, which changes the model even on some refusals. It is
    // pushed only if the engine accepts the move.
    Saved saved{TakeImage(), model_};
    int reason = model_.Play(p, c);
    if (reason != 0) {
      ++seen_.refused[reason];
    } else if (p != 0) {
      uint16_t w = model_.words.back();
      ++seen_.moves;
      // 0x1e00 covers the four side bits, so a ko counts as a capture and a suicide does not.
      if (w & 0x1e00) ++seen_.captures;
      if (((w >> 9) & 0x1f) > 16) ++seen_.kos;
      if (((w >> 9) & 0x1f) == 16) ++seen_.suicides;
    }
    uint32_t colour = c == 1 ? kGoBlack : kGoWhite;
    uint16_t r = BoardTryMove(static_cast<uint16_t>(p), colour);
    if (reason != 0) {
      if (r != kGoNoPoint) {
        ADD_FAILURE() << "move at " << p << " accepted, model refuses with " << reason
                      << " (seed " << seed_ << ", step " << steps_ << ")";
        return false;
      }
      if (S().illegalReason != reason) {
        ADD_FAILURE() << "refusal reason " << S().illegalReason << ", model " << reason
                      << " (seed " << seed_ << ", step " << steps_ << ")";
        return false;
      }
      return Check("refusal");
    }
    if (r != p) {
      ADD_FAILURE() << "move at " << p << " refused (" << S().illegalReason
                    << "), model accepts (seed " << seed_ << ", step " << steps_ << ")";
      return false;
    }
    stack_.push_back(std::move(saved));
    return Check("move");
  }

  // Trial moves inside a lookahead level, all taken back again.
  bool Excursion() {
    ++seen_.excursions;
    Saved saved{TakeImage(), model_};
    LookaheadEnter();
    int played = 0;
    int tries = 1 + Rand(6);
    for (int i = 0; i < tries; ++i) {
      int p = RandomEmptyPoint();
      // A full board gives point 0, which would be played as a pass, so it is skipped. Only
      // accepted moves are counted, since a refused one leaves nothing to undo. The model is not
      // told of these moves.
      if (p && BoardTryMove(static_cast<uint16_t>(p), Rand(2) ? kGoBlack : kGoWhite) != kGoNoPoint) {
        ++played;
      }
    }
    for (int i = 0; i < played; ++i) BoardUndoMove();
    LookaheadLeave();
    if (!CheckRestored(saved)) return false;
    return Check("lookahead");
  }

  int RandomEmptyPoint() {
    std::vector<int> empty;
    for (int p = 1; p < kGoPointCount; ++p) {
      if ((S().points[p] & kPwColour) == 0) empty.push_back(p);
    }
    return empty.empty() ? 0 : empty[Rand(static_cast<int>(empty.size()))];
  }

  // The point of the stone the last move captured in a ko, else 0.
  int KoPoint() {
    if (model_.words.empty()) return 0;
    uint16_t w = model_.words.back();
    if (((w >> 9) & 0x1f) <= 16) return 0;
    static constexpr int kOffsets[4] = {19, 1, -19, -1};
    for (int k = 1; k <= 4; ++k) {
      // Side k is stored in bit 8 + k, so a ko stone on point 50 with bit 12 set captured on point
      // 50 - 1 = 49.
      if (w & (1 << (8 + k))) return (w & 0x1ff) + kOffsets[k - 1];
    }
    return 0;
  }

  int RandomStone() {
    std::vector<int> stones;
    for (int p = 1; p < kGoPointCount; ++p) {
      uint32_t c = S().points[p] & kPwColour;
      if (c == kGoBlack || c == kGoWhite) stones.push_back(p);
    }
    return stones.empty() ? 0 : stones[Rand(static_cast<int>(stones.size()))];
  }

  void Run(int size, long totalSteps, uint32_t seed) {
    seed_ = seed;
    // The whole run follows from the seed, so the seed and step in a failure message are enough to
    // reach the same position again.
    rng_.seed(seed);
    StartGame(size);
    ASSERT_TRUE(Check("new game"));
    for (steps_ = 0; steps_ < totalSteps; ++steps_) {
      int roll = Rand(100);
      bool ok = true;
      if (model_.words.size() >= kGoHistoryMoves) {
        // A full history refuses everything; then a new game.
        ++seen_.fullHistories;
        ok = TryMove(0, 1) && TryMove(RandomEmptyPoint(), 2);
        if (ok) {
          StartGame(size);
          ok = Check("new game");
        }
      } else if (roll < 22 && !stack_.empty()) {
        // About a fifth of the steps take back one to three moves. With nothing to take back,
        // these rolls fall through to the lookahead branch.
        ok = TakeBack(1 + Rand(3));
      } else if (roll < 25) {
        ok = Excursion();
      } else {
        // The top two bits of the last word are 2 after a black move, so white is next. A quarter
        // of the moves then switch sides, which lets one side play several times in a row.
        int c = model_.words.empty() ? 1 : ((model_.words.back() >> 14) == 2 ? 2 : 1);
        if (Rand(4) == 0) c = 3 - c;
        int p;
        int kind = Rand(100);
        int ko = KoPoint();
        if (ko && kind < 50) {
          p = ko;  // retaking at once is refused
        } else if (kind < 4) {
          p = 0;
        } else if (kind < 7) {
          // An occupied point must be refused with reason 3. On an empty board this yields 0 and
          // becomes a pass.
          p = RandomStone();
        } else {
          p = RandomEmptyPoint();
        }
        ok = TryMove(p, c);
      }
      // The run stops at the first fault, because later comparisons would start from a state that
      // already differs.
      ASSERT_TRUE(ok);
    }
  }

  void Report(const char* name) {
    std::printf("%s: %ld moves, %ld captures, %ld ko captures, %ld suicides, refused %ld/%ld/%ld "
                "(ko/suicide/other), %ld take-backs, %ld lookaheads, %ld full histories, %ld "
                "recounted liberties\n",
                name, seen_.moves, seen_.captures, seen_.kos, seen_.suicides, seen_.refused[1],
                seen_.refused[2], seen_.refused[3], seen_.takeBacks, seen_.excursions,
                seen_.fullHistories, seen_.recounted);
  }
};

TEST_F(GoRandomGames, NineByNine) {
  Run(9, LongRun() ? 600000 : 2500, 9001);
  Report("9x9");
  // These checks depend on the fixed seed and step count. After changing either, or the order of
  // the random draws, confirm that each kind of event still occurs.
  EXPECT_GT(seen_.captures, 0);
  EXPECT_GT(seen_.kos, 0);
  EXPECT_GT(seen_.suicides, 0);
  EXPECT_GT(seen_.refused[1], 0);
  EXPECT_GT(seen_.refused[2], 0);
  EXPECT_GT(seen_.refused[3], 0);
  EXPECT_GT(seen_.fullHistories, 0);
}

TEST_F(GoRandomGames, NineteenByNineteen) {
  Run(19, LongRun() ? 380000 : 700, 19019);
  Report("19x19");
  EXPECT_GT(seen_.takeBacks, 0);
  // In a short run the added 1 makes this pass by itself, so a recounted liberty is demanded only
  // of the long run.
  EXPECT_GT(seen_.recounted + (LongRun() ? 0 : 1), 0);
}

TEST_F(GoRandomGames, SmallBoards) {
  // Small boards fill up quickly: many captures, suicides and kos.
  for (int size : {3, 5, 7}) Run(size, LongRun() ? 20000 : 400, 700 + size);
  // The counters add up over the three sizes, so the suicide asked for below may come from any of
  // them.
  Report("small");
  EXPECT_GT(seen_.suicides, 0);
}

}  // namespace
