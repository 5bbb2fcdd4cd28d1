#include "boardgame/go/goeyesolve.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>

namespace {

using Cell = std::pair<int, int>;

EyeCells Normalised(EyeCells cells) {
  int mx = 1000, my = 1000;
  for (const Cell& c : cells) {
    mx = std::min(mx, c.first);
    my = std::min(my, c.second);
  }
  for (Cell& c : cells) c = {c.first - mx, c.second - my};
  std::sort(cells.begin(), cells.end());
  return cells;
}

Cell Turned(Cell c, int t) {
  int x = c.first, y = c.second;
  switch (t) {
    case 0: return {x, y};
    case 1: return {-y, x};
    case 2: return {-x, -y};
    case 3: return {y, -x};
    case 4: return {-x, y};
    case 5: return {y, x};
    case 6: return {x, -y};
    default: return {-y, -x};
  }
}

EyeCells Canonical(const EyeCells& cells) {
  EyeCells best;
  for (int t = 0; t < 8; ++t) {
    EyeCells v;
    for (const Cell& c : cells) v.push_back(Turned(c, t));
    v = Normalised(v);
    if (best.empty() || v < best) best = v;
  }
  return best;
}

constexpr int kSteps[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};

int IndexOf(const EyeCells& cells, Cell c) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] == c) return static_cast<int>(i);
  }
  return -1;
}

// Life and death of a wall around the region. Cells hold 0 empty, 1 the
// owner, 2 the other colour; the wall is one owner string whose liberties
// are the empty cells beside it, two outside liberties the other colour may
// fill, and one eye elsewhere when `extraEye` (filled only as the last).
constexpr int kOutsideLiberties = 2;

class EyeSolver {
 public:
  EyeSolver(const EyeCells& cells, bool extraEye) : n_(static_cast<int>(cells.size())), extra_(extraEye) {
    for (int i = 0; i < n_; ++i) {
      int inside = 0;
      for (const auto& s : kSteps) {
        int j = IndexOf(cells, {cells[i].first + s[0], cells[i].second + s[1]});
        if (j >= 0) {
          nb_[i].push_back(j);
          ++inside;
        }
      }
      byWall_[i] = inside < 4;
    }
  }

  // Whether the wall lives with `toMove` (1 owner, 2 other) to play.
  bool Lives(const uint8_t* start, int toMove) {
    uint8_t c[9] = {};
    for (int i = 0; i < n_; ++i) c[i] = start[i];
    c[8] = kOutsideLiberties;
    return Search(c, toMove, 0, -1, 0);
  }

 private:
  // Stones of cell i's string, as a bit set.
  unsigned StringOf(const uint8_t* c, int i) const {
    unsigned set = 1u << i, frontier = set;
    while (frontier) {
      unsigned next = 0;
      for (int k = 0; k < n_; ++k) {
        if (!(frontier >> k & 1)) continue;
        for (int j : nb_[k]) {
          if (c[j] == c[i] && !(set >> j & 1)) next |= 1u << j;
        }
      }
      set |= next;
      frontier = next;
    }
    return set;
  }
  bool TouchesWall(unsigned set) const {
    for (int k = 0; k < n_; ++k) {
      if ((set >> k & 1) && byWall_[k]) return true;
    }
    return false;
  }
  int Liberties(const uint8_t* c, unsigned set) const {
    unsigned libs = 0;
    for (int k = 0; k < n_; ++k) {
      if (!(set >> k & 1)) continue;
      for (int j : nb_[k]) {
        if (c[j] == 0) libs |= 1u << j;
      }
    }
    return __builtin_popcount(libs);
  }
  // The wall with the owner stones joined to it: its liberties in the region.
  int WallLiberties(const uint8_t* c) const {
    unsigned wall = 0;
    for (int k = 0; k < n_; ++k) {
      if (c[k] == 1 && byWall_[k]) wall |= StringOf(c, k);
    }
    unsigned libs = 0;
    for (int k = 0; k < n_; ++k) {
      if (c[k] == 0 && byWall_[k]) libs |= 1u << k;
      if (!(wall >> k & 1)) continue;
      for (int j : nb_[k]) {
        if (c[j] == 0) libs |= 1u << j;
      }
    }
    return __builtin_popcount(libs) + c[8];
  }

  enum Outcome { kIllegal, kPlayed, kWallTaken };

  // Plays colour at i; *ko gets the point of a single-stone ko capture.
  Outcome Play(uint8_t* c, int i, int colour, int* ko) const {
    c[i] = static_cast<uint8_t>(colour);
    int captured = 0, capturedAt = -1;
    unsigned seen = 0;
    for (int j : nb_[i]) {
      if (c[j] != 3 - colour || (seen >> j & 1)) continue;
      unsigned s = StringOf(c, j);
      seen |= s;
      if (colour == 2 && c[j] == 1 && TouchesWall(s)) continue;  // part of the wall
      if (Liberties(c, s) != 0) continue;
      for (int k = 0; k < n_; ++k) {
        if (s >> k & 1) {
          c[k] = 0;
          ++captured;
          capturedAt = k;
        }
      }
    }
    if (colour == 2 && WallLiberties(c) == 0 && !extra_) return kWallTaken;
    unsigned own = StringOf(c, i);
    bool alive = colour == 1 && TouchesWall(own) ? WallLiberties(c) > 0 || extra_
                                                  : Liberties(c, own) > 0;
    if (!alive) return kIllegal;
    // Taking back a stone that joined the wall would take the whole wall:
    // no ko then.
    bool joined = colour == 1 && TouchesWall(own);
    *ko = captured == 1 && !joined && own == (1u << i) && Liberties(c, own) == 1 ? capturedAt : -1;
    return kPlayed;
  }

  bool Search(uint8_t* c, int toMove, int passes, int ko, int depth) {
    if (depth > 40) return true;
    uint32_t key = 0;
    for (int i = n_ - 1; i >= 0; --i) key = key * 3 + c[i];
    key = key * 3 + c[8];
    key = key << 6 | static_cast<uint32_t>(toMove - 1) << 5 | static_cast<uint32_t>(passes) << 4 |
          static_cast<uint32_t>(ko + 1);
    auto it = memo_.find(key);
    if (it != memo_.end()) return it->second != 0;
    memo_[key] = 1;  // a position met again on the way counts as lived
    bool result;
    if (toMove == 2) {
      result = true;
      if (extra_ && WallLiberties(c) == 0) result = false;  // fills the last eye
      if (result && c[8] > 0) {
        uint8_t next[9];
        std::copy(c, c + 9, next);
        --next[8];
        if (!extra_ && WallLiberties(next) == 0) {
          result = false;
        } else if (!Search(next, 1, 0, -1, depth + 1)) {
          result = false;
        }
      }
      for (int i = 0; i < n_ && result; ++i) {
        if (c[i] != 0 || i == ko) continue;
        uint8_t next[9];
        std::copy(c, c + 9, next);
        int nko = -1;
        Outcome o = Play(next, i, 2, &nko);
        if (o == kWallTaken || (o == kPlayed && !Search(next, 1, 0, nko, depth + 1))) result = false;
      }
      if (result && passes == 0) result = Search(c, 1, 1, -1, depth + 1);
    } else {
      result = false;
      for (int i = 0; i < n_ && !result; ++i) {
        if (c[i] != 0 || i == ko) continue;
        uint8_t next[9];
        std::copy(c, c + 9, next);
        int nko = -1;
        if (Play(next, i, 1, &nko) == kPlayed && Search(next, 2, 0, nko, depth + 1)) result = true;
      }
      if (!result) result = passes == 1 || Search(c, 2, 1, -1, depth + 1);
    }
    memo_[key] = result ? 1 : 0;
    return result;
  }

  int n_;
  bool extra_;
  std::vector<int> nb_[8];
  bool byWall_[8] = {};
  std::unordered_map<uint32_t, uint8_t> memo_;
};

// Eyes the region gives from a position, with the side to move.
int EyesFrom(const EyeCells& cells, const uint8_t* c, int toMove) {
  if (EyeSolver(cells, false).Lives(c, toMove)) return 2;
  return EyeSolver(cells, true).Lives(c, toMove) ? 1 : 0;
}

}  // namespace

std::vector<EyeCells> EyeShapesOfSize(int n) {
  std::set<EyeCells> shapes{EyeCells{{0, 0}}};
  for (int size = 1; size < n; ++size) {
    std::set<EyeCells> grown;
    for (const EyeCells& s : shapes) {
      for (const Cell& c : s) {
        for (const auto& st : kSteps) {
          Cell d{c.first + st[0], c.second + st[1]};
          if (IndexOf(s, d) >= 0) continue;
          EyeCells t = s;
          t.push_back(d);
          grown.insert(Canonical(t));
        }
      }
    }
    shapes = grown;
  }
  return std::vector<EyeCells>(shapes.begin(), shapes.end());
}

EyeValue EyeShapeSolve(const EyeCells& cells) {
  EyeValue v;
  uint8_t empty[9] = {};
  v.eyes = EyesFrom(cells, empty, 2);
  v.potential = EyesFrom(cells, empty, 1);
  if (v.potential > v.eyes) {
    // Of the owner's moves that keep the potential, the one touching most
    // of the region (the point both sides want), the first on a tie.
    int most = -1;
    for (size_t i = 0; i < cells.size(); ++i) {
      uint8_t c[9] = {};
      c[i] = 1;
      if (EyesFrom(cells, c, 2) < v.potential) continue;
      int touching = 0;
      for (const auto& s : kSteps) {
        touching += IndexOf(cells, {cells[i].first + s[0], cells[i].second + s[1]}) >= 0;
      }
      if (touching > most) {
        most = touching;
        v.vital = static_cast<int>(i);
      }
    }
  }
  return v;
}

std::vector<int> EyeShapeEnds(const EyeCells& cells) {
  std::vector<int> count(cells.size(), 0);
  int least = 5;
  for (size_t i = 0; i < cells.size(); ++i) {
    for (const auto& s : kSteps) {
      if (IndexOf(cells, {cells[i].first + s[0], cells[i].second + s[1]}) >= 0) ++count[i];
    }
    least = std::min(least, count[i]);
  }
  std::vector<int> ends;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (count[i] == least) ends.push_back(static_cast<int>(i));
  }
  return ends;
}

namespace {

std::string Vertex(int col, int row) {
  static const char kLetters[] = "ABCDEFGHJKLMNOPQRST";
  return std::string(1, kLetters[col]) + std::to_string(row + 1);
}

// One record of a shape seen from anchor a looking towards end e (or from
// a lone point), with its test positions on an 11 x 11 board.
std::string ShapeRecord(const EyeCells& shape, int a, int e, const EyeValue& v) {
  constexpr int kBoard = 11;
  // Turn the shape so that the anchor sits at (0,0) and the end above it.
  int t = 0;
  if (e >= 0) {
    Cell d{shape[e].first - shape[a].first, shape[e].second - shape[a].second};
    for (t = 0; t < 4; ++t) {
      if (Turned(d, t) == Cell{0, 1}) break;
    }
  }
  EyeCells cells;
  for (const Cell& c : shape) {
    Cell r = Turned({c.first - shape[a].first, c.second - shape[a].second}, t);
    if (r.first < -3 || r.first > 3 || r.second < -3 || r.second > 3) return "";
    cells.push_back(r);
  }
  auto inShape = [&](int dx, int dy) { return IndexOf(cells, {dx, dy}) >= 0; };
  std::string out = "pattern \"" + std::to_string(shape.size()) + " points";
  out += v.potential > v.eyes ? ", vital point" : "";
  out += ": " + std::to_string(v.eyes) + " eye(s) when attacked first, " +
         std::to_string(v.potential) + " when the owner plays first\"\n";
  out += "  value " + std::to_string(v.eyes == 0 && v.potential == 0 ? 15 : v.eyes | v.potential << 2) + "\n";
  Cell at{0, 0};
  if (v.vital >= 0) at = cells[v.vital];
  if (at != Cell{0, 0}) out += "  at " + std::to_string(at.first) + "," + std::to_string(at.second) + "\n";
  // A lone point is an eye only while its diagonals hold: with the other
  // colour on them the wall can be cut and the point filled.
  if (shape.size() == 1) out += "  if anchor held and anchor eye-diagonals\n";
  out += "  diagram\n";
  for (int dy = 3; dy >= -3; --dy) {
    out += "   ";
    for (int dx = -3; dx <= 3; ++dx) {
      out += ' ';
      out += dx == 0 && dy == 0 ? '@' : inShape(dx, dy) ? '.' : '?';
    }
    out += '\n';
  }
  // The test board: the shape in the middle, walled by own stones.
  int ox = kBoard / 2, oy = kBoard / 2;
  auto board = [&](bool closeEnd) {
    std::string rows;
    for (int row = kBoard - 1; row >= 0; --row) {
      rows += "   ";
      for (int col = 0; col < kBoard; ++col) {
        int dx = col - ox, dy = row - oy;
        bool region = inShape(dx, dy);
        bool wall = false;
        for (const auto& s : kSteps) wall = wall || inShape(dx + s[0], dy + s[1]);
        if (closeEnd && dx == 0 && dy == 1) region = false;
        rows += ' ';
        rows += region ? '.' : wall || (closeEnd && dx == 0 && dy == 1) ? 'X' : '.';
      }
      rows += '\n';
    }
    return rows;
  };
  std::string anchor = Vertex(ox, oy);
  out += "  test " + std::to_string(kBoard) + " " + anchor + " " + Vertex(ox + at.first, oy + at.second) + "\n";
  out += board(false);
  out += "  breaks " + std::to_string(kBoard) + " " + anchor + "\n";
  if (shape.size() == 1) {
    // A point the other colour holds is no eye.
    for (int row = kBoard - 1; row >= 0; --row) {
      out += "   ";
      for (int col = 0; col < kBoard; ++col) out += col == ox && row == oy ? " O" : " .";
      out += "\n";
    }
    // Nor is a false eye: the other colour on two diagonals.
    out += "  breaks " + std::to_string(kBoard) + " " + anchor + "\n";
    for (int row = kBoard - 1; row >= 0; --row) {
      out += "   ";
      for (int col = 0; col < kBoard; ++col) {
        int dx = col - ox, dy = row - oy;
        bool wall = (dx == 0) != (dy == 0) && dx * dx + dy * dy == 1;
        bool cut = dy == 1 && (dx == 1 || dx == -1);
        out += wall ? " X" : cut ? " O" : " .";
      }
      out += "\n";
    }
  } else {
    out += board(true);
  }
  return out;
}

}  // namespace

std::string EyeShapeClassesText() {
  std::string out;
  for (int n = 1; n <= 7; ++n) {
    out += "class " + std::to_string(50 + n) + "\n";
    out += "; Regions of " + std::to_string(n) +
           " points walled in by the owner, generated from every shape of that size and\n"
           "; valued by our own search (eye count | potential << 2; 15 for none).\n\n";
    std::set<std::string> done;
    for (const EyeCells& shape : EyeShapesOfSize(n)) {
      EyeValue v = EyeShapeSolve(shape);
      std::vector<int> ends = EyeShapeEnds(shape);
      for (int e : ends) {
        std::vector<int> anchors;
        if (n == 1) anchors.push_back(e);
        for (const auto& s : kSteps) {
          int a = IndexOf(shape, {shape[e].first + s[0], shape[e].second + s[1]});
          if (a >= 0) anchors.push_back(a);
        }
        for (int a : anchors) {
          std::string rec = ShapeRecord(shape, a, n == 1 ? -1 : e, v);
          if (rec.empty()) continue;
          std::string diagram = rec.substr(rec.find("  diagram"));
          diagram = diagram.substr(0, diagram.find("  test"));
          if (!done.insert(diagram).second) continue;
          out += rec + "\n";
        }
      }
    }
  }
  return out;
}
