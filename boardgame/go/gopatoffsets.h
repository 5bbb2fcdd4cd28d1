#pragma once
// Cell offsets of orientation 1 of the pattern window: entries 0-23 the
// window cells, 24-47 the outer ring, 48-63 the edge probes. dy +1 is one
// row up, the direction the window looks.
#include <cstdint>

struct PatOffset {
  int8_t dx, dy;
};

inline constexpr PatOffset kPatOrientation1[64] = {
    {-1, 0}, {-2, 0}, {1, 0},  {2, 0},  {0, 1},   {-1, 1},  {-2, 1},  {1, 1},
    {2, 1},  {0, -1}, {-1, -1}, {-2, -1}, {1, -1}, {2, -1}, {0, 2},   {-1, 2},
    {-2, 2}, {1, 2},  {2, 2},  {0, 3},  {-1, 3},  {-2, 3},  {1, 3},   {2, 3},
    {0, -2}, {-1, -2}, {-2, -2}, {1, -2}, {2, -2}, {0, -3}, {-1, -3}, {-2, -3},
    {1, -3}, {2, -3}, {3, 3},  {3, 2},  {3, 1},   {3, 0},   {3, -1},  {-3, 3},
    {-3, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {3, -2}, {-3, -2}, {3, -3}, {-3, -3},
    {0, 1},  {0, 2},  {0, 3},  {1, 0},  {2, 0},   {3, 0},   {0, -1},  {0, -2},
    {0, -3}, {-1, 0}, {-2, 0}, {-3, 0}, {0, 4},   {4, 0},   {0, -4},  {-4, 0}};

// Lowest bit of window cell i's 3-bit group (empty; +1 other; +2 own) and
// the inner word holding it.
inline constexpr int PatInnerWord(int i) { return i < 9 ? 0 : (i < 19 ? 1 : 2); }
inline constexpr int PatInnerBase(int i) {
  constexpr int kBase[24] = {26, 23, 20, 17, 14, 11, 8, 5, 2, 29, 26, 23,
                             20, 17, 14, 11, 8, 5, 2, 29, 26, 23, 20, 17};
  return kBase[i];
}

// Outer word and bit of ring cell j (0..23) in the own (0), other (1) and
// empty (2) sets.
struct PatBit {
  int word, bit;
};
inline constexpr PatBit PatRingBit(int j, int set) {
  if (set == 0) return {0, 31 - j};
  if (set == 1) return j < 8 ? PatBit{0, 7 - j} : PatBit{1, 39 - j};
  return j < 16 ? PatBit{1, 15 - j} : PatBit{2, 47 - j};
}
