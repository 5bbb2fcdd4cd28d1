/*
 * Keeps a millisecond clock and two separate random generators. InitTimer picks the clock source
 * that ReadTimerMs then uses: the performance counter, or the system tick count while gFrequency
 * is 0. GameRand steps one file-wide state, whereas RandomNext steps the seed its caller owns.
 */
#include "shell/timer.h"

#include "platform/clock.h"
#include "shell/memory.h"

namespace {

uint64_t gFrequency = 0;
uint64_t gStartCount = 0;
double gPeriodMs = 0.0;
uint32_t gRandState = 1;

}  // namespace

uint32_t GameRandCallCount = 0;

void InitTimer() {
  gFrequency = plat::PerfFrequency();
  if (gFrequency != 0) {
    gStartCount = plat::PerfCounter();
    gPeriodMs = 1000.0 / static_cast<double>(gFrequency);
    // A counter coarser than one tick per millisecond is dropped, and the zeroed frequency sends
    // ReadTimerMs to the tick count.
    if (gPeriodMs > 1.0) gFrequency = 0;
  }
  if (gFrequency != 0) DebugPrint("Using High Performance Counter\n");
}

uint32_t ReadTimerMs() {
  if (gFrequency == 0) return plat::TickCount();
  double ms = static_cast<double>(plat::PerfCounter() - gStartCount) * gPeriodMs;
  // Going through 64 bits makes the result wrap at 2^32 milliseconds; a direct cast of a larger
  // double would be undefined.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

int GameRand() {
  ++GameRandCallCount;
  gRandState = gRandState * 214013u + 2531011u;
  return static_cast<int>((gRandState >> 16) & 0x7FFF);
}

void GameRandSeed(uint32_t seed) { gRandState = seed; }
uint32_t GameRandState() { return gRandState; }

void RandomInit(RandomGen* gen, uint32_t seed) {
  gen->seed = seed != 0 ? seed : plat::CalendarSeconds();
}

uint32_t RandomNext(RandomGen* gen, uint32_t n) {
  if (n <= 1) return 0;
  int32_t s = static_cast<int32_t>(gen->seed);
  int32_t next;
  if (s <= 127773) {
    next = static_cast<int32_t>((16807ull * static_cast<uint32_t>(s)) % 2147483647ull);
  } else {
    int32_t hi = s / 127773;
    int32_t lo = s % 127773;
    // Gives 16807 * s mod 2147483647 without leaving 32 bits; a result of zero or less is brought
    // back into range by adding the modulus.
    int32_t t = 16807 * lo - 2836 * hi;
    if (t <= 0) t += 2147483647;
    next = t;
  }
  gen->seed = static_cast<uint32_t>(next);
  uint32_t u = static_cast<uint32_t>(next);
  return n <= 65535 ? (u >> 16) % n : u % n;
}
