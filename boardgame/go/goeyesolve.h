#pragma once
// Eye shapes: every connected region of up to seven points, solved by a
// small life-and-death search of our own, and the pattern source of the
// eye-space classes 51..57 written from the results. Depends on nothing but
// the standard library, so the pattern compiler tool can link it.
#include <string>
#include <utility>
#include <vector>

// Cells as (column, row), row growing upwards, normalised to start at 0.
using EyeCells = std::vector<std::pair<int, int>>;

struct EyeValue {
  int eyes = 0;       // eyes the region gives when the other colour moves first
  int potential = 0;  // eyes it gives when the owner moves first
  int vital = -1;     // index of the owner's best first move, -1 when none matters
};

// Every shape of n cells, one per class under rotation and reflection, in a
// fixed order.
std::vector<EyeCells> EyeShapesOfSize(int n);

// The region enclosed by one unbroken wall of the owner's stones with no
// other liberties. It gives two eyes when the wall lives on it alone, one
// when the wall lives with one more true eye elsewhere, else none.
EyeValue EyeShapeSolve(const EyeCells& cells);

// The ends of a region (the cells with the fewest neighbours inside it).
std::vector<int> EyeShapeEnds(const EyeCells& cells);

// Pattern source text of classes 51..57.
std::string EyeShapeClassesText();
