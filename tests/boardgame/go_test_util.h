#pragma once
// Shared fixture for the Go engine tests: a fresh engine state per test and
// a few board helpers. Points are given as 1-based column and row.
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gostate.h"

namespace gotest {

inline uint16_t P(int col, int row) { return static_cast<uint16_t>(col + 19 * (row - 1)); }

class GoEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { GoEngineReset(); }
  void TearDown() override { GoEngineReset(); }

  void NewBoard(int size, int komi = 0) {
    state_ = std::make_unique<GoEngineState>();
    GoCurrentState = state_.get();
    state_->komi = static_cast<int16_t>(komi);
    BoardNewGame(size);
  }

  // Rows from the top (row N) down; 'X' black, 'O' white, others empty.
  // Stones are played with BoardTryMove, so the history records them.
  void Setup(const std::vector<std::string>& rows) {
    int n = static_cast<int>(rows.size());
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
        char ch = rows[r][c];
        if (ch != 'X' && ch != 'O') continue;
        uint16_t p = P(c + 1, n - r);
        ASSERT_EQ(BoardTryMove(p, ch == 'X' ? kGoBlack : kGoWhite), p) << "setup at " << c + 1
                                                                           << "," << n - r;
      }
    }
  }

  GoEngineState& S() { return *state_; }
  uint32_t Colour(int col, int row) { return state_->points[P(col, row)] & kPwColour; }

  std::unique_ptr<GoEngineState> state_;
};

// Naive distance map of one colour: breadth first from every stone of the
// colour; stones and link marks of the other colour receive a distance but
// pass none on; entries compare as (distance << 9 | nearest).
inline std::vector<uint16_t> NaiveDistanceMap(const GoEngineState& s, uint32_t colour) {
  std::vector<uint16_t> map(kGoPointCount, kGoDistNone);
  uint32_t blockers = colour == kGoBlack ? 0x4500 : 0x8a00;
  int n = s.boardSize;
  auto onBoard = [&](int c, int r) { return c >= 1 && c <= n && r >= 1 && r <= n; };
  // Relax from every source until nothing changes (Bellman-Ford style).
  std::deque<int> queue;
  for (int p = 1; p < kGoPointCount; ++p) {
    if ((s.points[p] & kPwColour) == colour) {
      map[p] = static_cast<uint16_t>(p);
      queue.push_back(p);
    }
  }
  while (!queue.empty()) {
    int u = queue.front();
    queue.pop_front();
    if (s.points[u] & blockers) continue;
    uint32_t offer = map[u] + 0x200u;
    if (offer >= kGoDistNone) continue;
    int c = (u - 1) % 19 + 1;
    int r = (u - 1) / 19 + 1;
    const int dc[4] = {0, 1, 0, -1};
    const int dr[4] = {1, 0, -1, 0};
    for (int k = 0; k < 4; ++k) {
      if (!onBoard(c + dc[k], r + dr[k])) continue;
      int v = u + dc[k] + 19 * dr[k];
      if (offer < map[v]) {
        map[v] = static_cast<uint16_t>(offer);
        queue.push_back(v);
      }
    }
  }
  return map;
}

}  // namespace gotest
