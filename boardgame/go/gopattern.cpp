#include "boardgame/go/gopattern.h"

#include "boardgame/go/goboard.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

struct Offset {
  int8_t dx, dy;
};

// Orientation 1: window cells, outer ring cells, edge probes.
constexpr Offset kOrientation1[64] = {
    {-1, 0}, {-2, 0}, {1, 0},  {2, 0},  {0, 1},   {-1, 1},  {-2, 1},  {1, 1},
    {2, 1},  {0, -1}, {-1, -1}, {-2, -1}, {1, -1}, {2, -1}, {0, 2},   {-1, 2},
    {-2, 2}, {1, 2},  {2, 2},  {0, 3},  {-1, 3},  {-2, 3},  {1, 3},   {2, 3},
    {0, -2}, {-1, -2}, {-2, -2}, {1, -2}, {2, -2}, {0, -3}, {-1, -3}, {-2, -3},
    {1, -3}, {2, -3}, {3, 3},  {3, 2},  {3, 1},   {3, 0},   {3, -1},  {-3, 3},
    {-3, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {3, -2}, {-3, -2}, {3, -3}, {-3, -3},
    {0, 1},  {0, 2},  {0, 3},  {1, 0},  {2, 0},   {3, 0},   {0, -1},  {0, -2},
    {0, -3}, {-1, 0}, {-2, 0}, {-3, 0}, {0, 4},   {4, 0},   {0, -4},  {-4, 0}};

constexpr Offset Orient(Offset o, int orientation) {
  switch (orientation) {
    case 1: return {o.dx, o.dy};
    case 2: return {o.dx, static_cast<int8_t>(-o.dy)};
    case 3: return {static_cast<int8_t>(-o.dx), o.dy};
    case 4: return {static_cast<int8_t>(-o.dx), static_cast<int8_t>(-o.dy)};
    case 5: return {o.dy, static_cast<int8_t>(-o.dx)};
    case 6: return {o.dy, o.dx};
    case 7: return {static_cast<int8_t>(-o.dy), static_cast<int8_t>(-o.dx)};
    default: return {static_cast<int8_t>(-o.dy), o.dx};
  }
}

struct OrientationTables {
  uint8_t t[8][64];
};

constexpr OrientationTables MakeOrientationTables() {
  OrientationTables r{};
  for (int o = 1; o <= 8; ++o) {
    for (int n = 0; n < 64; ++n) {
      Offset v = Orient(kOrientation1[n], o);
      r.t[o - 1][n] = static_cast<uint8_t>(((v.dx & 0xf) << 4) | (v.dy & 0xf));
    }
  }
  return r;
}

constexpr OrientationTables kTables = MakeOrientationTables();

inline int OffsetDx(uint8_t b) { return static_cast<int8_t>(b) >> 4; }
inline int OffsetDy(uint8_t b) { return static_cast<int8_t>(static_cast<uint8_t>(b << 4)) >> 4; }

}  // namespace

const uint8_t GoOrientationTable[8][64] = {
#define GO_T(o)                                                                                  \
  {kTables.t[o][0],  kTables.t[o][1],  kTables.t[o][2],  kTables.t[o][3],  kTables.t[o][4],     \
   kTables.t[o][5],  kTables.t[o][6],  kTables.t[o][7],  kTables.t[o][8],  kTables.t[o][9],     \
   kTables.t[o][10], kTables.t[o][11], kTables.t[o][12], kTables.t[o][13], kTables.t[o][14],    \
   kTables.t[o][15], kTables.t[o][16], kTables.t[o][17], kTables.t[o][18], kTables.t[o][19],    \
   kTables.t[o][20], kTables.t[o][21], kTables.t[o][22], kTables.t[o][23], kTables.t[o][24],    \
   kTables.t[o][25], kTables.t[o][26], kTables.t[o][27], kTables.t[o][28], kTables.t[o][29],    \
   kTables.t[o][30], kTables.t[o][31], kTables.t[o][32], kTables.t[o][33], kTables.t[o][34],    \
   kTables.t[o][35], kTables.t[o][36], kTables.t[o][37], kTables.t[o][38], kTables.t[o][39],    \
   kTables.t[o][40], kTables.t[o][41], kTables.t[o][42], kTables.t[o][43], kTables.t[o][44],    \
   kTables.t[o][45], kTables.t[o][46], kTables.t[o][47], kTables.t[o][48], kTables.t[o][49],    \
   kTables.t[o][50], kTables.t[o][51], kTables.t[o][52], kTables.t[o][53], kTables.t[o][54],    \
   kTables.t[o][55], kTables.t[o][56], kTables.t[o][57], kTables.t[o][58], kTables.t[o][59],    \
   kTables.t[o][60], kTables.t[o][61], kTables.t[o][62], kTables.t[o][63]}
    GO_T(0), GO_T(1), GO_T(2), GO_T(3), GO_T(4), GO_T(5), GO_T(6), GO_T(7)
#undef GO_T
};

// Low nibble the first orientation, high nibble the second; a high nibble h
// above 8 stands for h - 6 down to 1.
const uint8_t GoOrientationSelector[22] = {0xd8, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                           0x08, 0x13, 0x61, 0x42, 0x25, 0x38, 0x74, 0x56,
                                           0x87, 0x21, 0x43, 0x75, 0x86, 0x94};

// Rows dy -3..3, columns dx -3..3.
const uint8_t GoDirectionSelectorTable[7][7] = {
    {14, 4, 4, 11, 2, 2, 12},   {7, 14, 4, 11, 2, 12, 5},  {7, 7, 14, 11, 12, 5, 5},
    {16, 16, 16, 0, 15, 15, 15}, {8, 8, 13, 9, 10, 6, 6},  {8, 13, 3, 9, 1, 10, 6},
    {13, 3, 3, 9, 1, 1, 10}};

// ---- Cell, edge and line codes ----

int PatternCellCode(uint16_t p) {
  if (p == 0) return 0;
  switch (S().points[p] & kPwColour) {
    case kGoBlack: return 4;
    case kGoWhite: return 2;
    case 0: return 1;
    default: return 0;
  }
}

uint16_t PatternCodeAt(uint16_t point, int orientation) {
  const GoEngineState& s = S();
  int col = s.columnOf[point];
  int row = s.rowOf[point];
  int n = s.boardSize;
  uint16_t code = 0;
  for (int j = 0; j < 16; ++j) {
    uint8_t b = GoOrientationTable[orientation - 1][48 + j];
    int c = col + OffsetDx(b);
    int r = row + OffsetDy(b);
    if (c < 1 || c > n || r < 1 || r > n) code |= static_cast<uint16_t>(1u << (15 - j));
  }
  return code;
}

uint16_t LineCodeRow(uint16_t p) {
  int self = PatternCellCode(p);
  uint16_t l1 = PointLeft(p);
  uint16_t l2 = l1 ? PointLeft(l1) : 0;
  uint16_t r1 = PointRight(p);
  uint16_t r2 = r1 ? PointRight(r1) : 0;
  return static_cast<uint16_t>(self << 13 | PatternCellCode(l1) << 10 | PatternCellCode(l2) << 7 |
                               PatternCellCode(r1) << 4 | PatternCellCode(r2) << 1);
}

uint16_t LineCodeColumn(uint16_t p) {
  int self = PatternCellCode(p);
  uint16_t u1 = PointAbove(p);
  uint16_t u2 = u1 ? PointAbove(u1) : 0;
  uint16_t d1 = PointBelow(p);
  uint16_t d2 = d1 ? PointBelow(d1) : 0;
  return static_cast<uint16_t>(self << 13 | PatternCellCode(u1) << 10 | PatternCellCode(u2) << 7 |
                               PatternCellCode(d1) << 4 | PatternCellCode(d2) << 1);
}

namespace {
void RefreshRow(uint16_t q) {
  if (PointOnBoard(q)) S().lineCodeRow[q] = LineCodeRow(q);
}
void RefreshColumn(uint16_t q) {
  if (PointOnBoard(q)) S().lineCodeColumn[q] = LineCodeColumn(q);
}
}  // namespace

void PatternCodesAfterMove() {
  GoEngineState& s = S();
  for (int i = 1; i <= s.changed[0]; ++i) {
    uint16_t p = s.changed[i] & 0x1ff;
    if (!PointOnBoard(p)) continue;
    RefreshRow(p);
    uint16_t l1 = PointLeft(p);
    if (l1) {
      RefreshRow(l1);
      RefreshRow(PointLeft(l1));
    }
    uint16_t r1 = PointRight(p);
    if (r1) {
      RefreshRow(r1);
      RefreshRow(PointRight(r1));
    }
    RefreshColumn(p);
    uint16_t u1 = PointAbove(p);
    if (u1) {
      RefreshColumn(u1);
      RefreshColumn(PointAbove(u1));
    }
    uint16_t d1 = PointBelow(p);
    if (d1) {
      RefreshColumn(d1);
      RefreshColumn(PointBelow(d1));
    }
  }
}

// ---- Current list ----

void CandListPush(uint16_t* list, int limit) {
  GoEngineState& s = S();
  ++s.candDepth;
  if (s.candDepth > 11) return;  // counted only
  s.candStackList[s.candDepth] = s.candCurrent;
  s.candStackLimit[s.candDepth] = s.candLimit;
  s.candCurrent = list;
  if (limit != 0) {
    list[0] = 0;
    s.candLimit = static_cast<uint16_t>(limit);
  }
}

void CandListPop() {
  GoEngineState& s = S();
  if (s.candDepth == 0) return;
  if (s.candDepth <= 11) {
    s.candCurrent = s.candStackList[s.candDepth];
    s.candLimit = s.candStackLimit[s.candDepth];
  }
  --s.candDepth;
}

void CandListAdd(uint16_t entry) {
  GoEngineState& s = S();
  if (s.candCurrent) ListAddUnique(entry, s.candCurrent, s.candLimit);
}

void CandListDropBelow(uint16_t* list, int v) {
  int i = 1;
  while (i <= list[0]) {
    if (((list[i] >> 10) & 31) < v) {
      list[i] = list[list[0]];
      --list[0];
    } else {
      ++i;
    }
  }
}

// ---- Anchors ----

void AnchorAdd(uint16_t point, int selector) {
  GoEngineState& s = S();
  if (s.candCurrent) {
    ListPushBounded(static_cast<uint16_t>(point | (selector << 9)), s.candCurrent, s.candLimit);
  }
}

void AnchorAddAll(uint16_t point) { CandListAdd(point); }

int PatternSelectorFor(uint16_t a, uint16_t b, uint16_t hint) {
  int dx = ColumnDiff(b, a);
  int dy = RowDiff(b, a);
  if (dx < -3 || dx > 3 || dy < -3 || dy > 3) return 10000;
  int sel = GoDirectionSelectorTable[dy + 3][dx + 3];
  uint8_t byte = GoOrientationSelector[sel];
  int second = byte >> 4;
  if (hint != 0 && second >= 1 && second <= 8) {
    int cross = ColumnDiff(hint, a) * RowDiff(b, a) - ColumnDiff(b, a) * RowDiff(hint, a);
    if (cross < 0) return byte & 15;
    if (cross > 0) return second;
  }
  return sel;
}

void AnchorAddToward(uint16_t a, uint16_t b, uint16_t hint) {
  int sel = PatternSelectorFor(a, b, hint);
  if (sel != 10000) AnchorAdd(a, sel);
}

void AnchorAddNeighbours(uint16_t p) {
  static constexpr uint16_t kSteps[4] = {0x000f, 0x0f00, 0x00f0, 0xf000};
  for (uint16_t m : kSteps) {
    uint16_t n = PointStep(p, m);
    if (n == 0 || !PointOnBoard(n)) continue;
    if (S().points[n] & (kPwColour | kPwVisited)) continue;
    AnchorAdd(n, PatternSelectorFor(p, n, 0));
  }
}

// ---- Matching ----

void PatternSelectClass(int cls, uint32_t colour) {
  S().patClass = static_cast<uint16_t>(cls);
  S().patColour = colour;
}

// No pattern records are loaded: every anchor is processed without a fit,
// which compaction then removes.
uint16_t PatternMatchClass(int cls, uint32_t colour, int mode) {
  GoEngineState& s = S();
  uint16_t* list = s.candCurrent;
  if (!list) return 0;
  PatternSelectClass(cls, colour);
  int n = list[0];
  for (int i = 1; i <= n; ++i) {
    if (!(list[i] & 0x8000)) list[i] = static_cast<uint16_t>((list[i] & 0x1ff) | 0x8000);
  }
  PatternResultsCompact(mode, list);
  return list[0] ? list[1] : 0;
}

uint16_t PatternMatchAtPoint(uint16_t anchor, int cls, uint32_t colour, int mode, uint16_t* out,
                             int limit) {
  CandListPush(out, limit);
  AnchorAdd(anchor & 0x1ff, (anchor >> 9) & 31);
  uint16_t r = PatternMatchClass(cls, colour, mode);
  CandListPop();
  return r;
}

int PatternResultsCompact(int mode, uint16_t* list) {
  GoEngineState& s = S();
  s.patVetoList[0] = 0;
  int n = list[0];
  for (int i = 1; i <= n; ++i) {
    if (list[i] & 0x200) ListPushBounded(list[i] & 0x1ff, s.patVetoList, 50);
  }
  int out = 0;
  int best = 0;
  for (int i = 1; i <= n; ++i) {
    uint16_t e = list[i];
    if (e & 0x200) continue;
    int v = (e >> 10) & 31;
    if (v == 0) continue;
    if (v != 15 && ListFind(e & 0x1ff, s.patVetoList)) continue;
    if (mode > 0) {
      if (v > best) {
        if (out > mode - 1) out = mode - 1;
        best = v;
      } else if (v < best) {
        continue;
      }
    }
    int found = 0;
    for (int j = 1; j <= out; ++j) {
      if (((list[j] ^ e) & 0x1ff) == 0) {
        found = j;
        break;
      }
    }
    if (found) {
      if (e > list[found]) list[found] = e;
    } else {
      list[++out] = e;
    }
  }
  list[0] = static_cast<uint16_t>(out);
  if (out == 0) list[1] = 0;
  return out;
}
