// Eye shapes: the generated region shapes and the values our own search
// gives them, which become the eye-space pattern classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boardgame/go/goeyesolve.h"

namespace {

// Rows from the top; '.' a region point.
EyeCells Shape(const std::vector<std::string>& rows) {
  EyeCells cells;
  int n = static_cast<int>(rows.size());
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
      // Rows are read from the top but cell rows count upward, hence n - 1 - r: in {".x", ".."}
      // the upper point becomes (0, 1) and the lower two (0, 0) and (1, 0). Cells are stored in
      // reading order, and the indexes the solver returns refer to that order.
      if (rows[r][c] == '.') cells.push_back({c, n - 1 - r});
    }
  }
  return cells;
}

TEST(GoEyeShapes, EveryShapeOnceUnderTurnsAndMirrors) {
  // The free polyominoes of one to seven cells.
  const size_t kCounts[8] = {0, 1, 1, 2, 5, 12, 35, 108};
  // kCounts is indexed by the number of cells, with an unused slot 0. Three cells give 2, the
  // straight and the bent shape; with turns counted apart there would be 6.
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(EyeShapesOfSize(n).size(), kCounts[n]) << n;
}

// In the table, eyes and potential differ exactly in the shapes that have a vital point.
struct Known {
  const char* name;
  std::vector<std::string> rows;
  int eyes, potential;
  int vitalCol, vitalRow;  // -1 when none
};

TEST(GoEyeShapes, KnownShapesGetTheirValues) {
  const Known kShapes[] = {
      {"one point", {"."}, 1, 1, -1, -1},
      {"two points", {".."}, 1, 1, -1, -1},
      {"straight three", {"..."}, 1, 2, 1, 0},
      {"bent three", {".x", ".."}, 1, 2, 0, 0},
      {"straight four", {"...."}, 2, 2, -1, -1},
      {"bent four", {"...", ".xx"}, 2, 2, -1, -1},
      {"square four", {"..", ".."}, 1, 1, -1, -1},
      {"pyramid four", {"...", "x.x"}, 1, 2, 1, 1},
      {"crossed five", {"x.x", "...", "x.x"}, 1, 2, 1, 1},
      {"bulky five", {"..x", "..."}, 1, 2, 1, 0},
      {"straight five", {"....."}, 2, 2, -1, -1},
      {"rabbity six", {"x.x", "...", "x.."}, 1, 2, 1, 1},
      {"rectangular six", {"...", "..."}, 2, 2, -1, -1},
  };
  for (const Known& k : kShapes) {
    EyeCells cells = Shape(k.rows);
    EyeValue v = EyeShapeSolve(cells);
    EXPECT_EQ(v.eyes, k.eyes) << k.name;
    EXPECT_EQ(v.potential, k.potential) << k.name;
    if (k.vitalCol < 0) {
      EXPECT_EQ(v.vital, -1) << k.name;
    } else {
      // v.vital is an index into cells, so this must stop the test before cells[-1] is read. For
      // the bulky five, (1, 0) is index 3.
      ASSERT_GE(v.vital, 0) << k.name;
      EXPECT_EQ(cells[v.vital], (std::pair<int, int>{k.vitalCol, k.vitalRow})) << k.name;
    }
  }
}

TEST(GoEyeShapes, EndsAreThePointsWithFewestNeighbours) {
  EyeCells line = Shape({"..."});
  EXPECT_EQ(EyeShapeEnds(line), (std::vector<int>{0, 2}));
  EyeCells square = Shape({"..", ".."});
  // Each point of the square has two neighbours, so all four tie for the fewest.
  EXPECT_EQ(EyeShapeEnds(square).size(), 4u);
}

TEST(GoEyeShapes, GeneratedClassesAreReproducible) {
  std::string a = EyeShapeClassesText();
  EXPECT_EQ(a, EyeShapeClassesText());
  for (int c = 51; c <= 57; ++c) {
    EXPECT_NE(a.find("class " + std::to_string(c) + "\n"), std::string::npos) << c;
  }
}

}  // namespace
