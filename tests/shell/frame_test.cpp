/*
 * Pins down the frame timer and the two random generators with fixed inputs and exact results. The
 * timing tests move the platform's test clock by hand, so elapsed time does not depend on the
 * machine. GameInfo, the clock and the GameRand state are shared globals, which is why the tests
 * that touch them start with ResetGame. In the Timer tests the counter frequency has to be set
 * before InitTimer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "shell/gameproc.h"
#include "shell/timer.h"
#include "shell/winmain.h"
#include "testkit/harness.h"

namespace {

struct FrameCase {
  const char* name;
  int networkMode;
  // Paired by index: steps[i] is the step expected after deltas[i], so steps must be at least as
  // long as deltas.
  std::vector<uint32_t> deltas;
  std::vector<uint32_t> steps;
  uint32_t carryAfter;
  uint32_t carryBefore = 0;
};

class FrameStep : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameStep, StepsAndCarry) {
  const FrameCase& c = GetParam();
  testkit::ResetGame();
  InitTimer();
  GameInfo.NetworkMode = c.networkMode;
  UpdateFrameStep();  // sets LastFrameTimeMs to now
  // Planted after the priming call, because an update in a network game can spend the carry.
  GameInfo.FrameCarryMs = c.carryBefore;
  for (size_t i = 0; i < c.deltas.size(); ++i) {
    plat::TestClockAdvance(c.deltas[i]);
    UpdateFrameStep();
    EXPECT_EQ(GameInfo.FrameStepMs, c.steps[i]) << c.name << " frame " << i;
  }
  EXPECT_EQ(GameInfo.FrameCarryMs, c.carryAfter) << c.name;
}

// Steps are capped at 66 ms. In a network game 100 ms gives 66 and carries 34, so the next 10 ms
// frame steps 44. After 200 ms the carry is 134; 10 + 134 = 144 gives 66 and leaves 78. A 3000 ms
// stall also wipes the carry of 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameStep,
    ::testing::Values(FrameCase{"stall single", 0, {3000}, {66}, 0, 20},
                      FrameCase{"stall network", 1, {3000}, {66}, 0, 20},
                      FrameCase{"network payback", 1, {100, 10, 10, 10}, {66, 44, 10, 10}, 0},
                      FrameCase{"single drops excess", 0, {100, 10}, {66, 10}, 0},
                      FrameCase{"network partial payback", 1, {200, 10}, {66, 66}, 78},
                      FrameCase{"short frames", 0, {16, 17}, {16, 17}, 0}));

TEST(Timer, WithoutCounterReadsTickCount) {
  testkit::ResetGame();
  plat::TestClockSetPerfFrequency(0);
  plat::TestClockSet(12345);
  InitTimer();
  EXPECT_EQ(ReadTimerMs(), 12345u);
  plat::TestClockAdvance(5);
  EXPECT_EQ(ReadTimerMs(), 12350u);
}

TEST(Timer, CoarseCounterFallsBackToTickCount) {
  testkit::ResetGame();
  plat::TestClockSetPerfFrequency(500);  // 2 ms a count: too coarse
  plat::TestClockSet(777);
  InitTimer();
  EXPECT_EQ(ReadTimerMs(), 777u);
}

TEST(Random, GameRandIsTheGameSequence) {
  testkit::ResetGame();
  GameRandSeed(1);
  EXPECT_EQ(GameRand(), 41);
  // The same seed gives the same sequence on every machine.
  GameRandSeed(12345);
  std::vector<int> a;
  for (int i = 0; i < 5; ++i) a.push_back(GameRand());
  GameRandSeed(12345);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GameRand(), a[i]);
  // One draw plus two runs of five: seeding again does not set the count back.
  EXPECT_EQ(GameRandCallCount, 11u);
  for (int v : a) EXPECT_LE(v, 32767);
}

TEST(Random, RandomNext) {
  RandomGen g;
  RandomInit(&g, 1);
  EXPECT_EQ(RandomNext(&g, 1), 0u);
  EXPECT_EQ(g.seed, 1u) << "n <= 1 leaves the seed alone";
  // The new seed is 16807, whose remainder by 100 is 7, so the expected 0 rules out a plain
  // modulo.
  EXPECT_EQ(RandomNext(&g, 100), 0u);
  EXPECT_EQ(g.seed, 16807u);
  // Schrage's branch (seed above 127773) against the plain 64-bit product.
  RandomInit(&g, 2000000000u);
  uint64_t expect = (16807ull * 2000000000ull) % 2147483647ull;
  RandomNext(&g, 70000);
  EXPECT_EQ(g.seed, expect);
  uint32_t big = RandomNext(&g, 70000);
  EXPECT_LT(big, 70000u);
}

TEST(Random, SeedZeroTakesTheTime) {
  testkit::ResetGame();
  plat::TestClockSetCalendar(987654);
  RandomGen g;
  RandomInit(&g, 0);
  EXPECT_EQ(g.seed, 987654u);
}

}  // namespace
