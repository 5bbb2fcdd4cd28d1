/*
 * Serves the millisecond tick, the high-resolution counter and the wall time from the real clocks,
 * or from values a test sets by hand. Each getter checks the backend on every call, and the real
 * tick and counter are both measured from gStart.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

#include "platform/platform.h"

namespace plat {
namespace {

using Steady = std::chrono::steady_clock;
Steady::time_point gStart = Steady::now();
uint32_t gFakeMs = 0;
uint64_t gFakeFrequency = 1000;
uint32_t gFakeCalendar = 0;

}  // namespace

void ClockReset() {
  gStart = Steady::now();
  gFakeMs = 0;
  gFakeFrequency = 1000;
  gFakeCalendar = 0;
}

uint32_t TickCount() {
  if (IsTestBackend()) return gFakeMs;
  // The cast below keeps the low 32 bits, so the tick wraps after about 49.7 days.
  auto d = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - gStart);
  return static_cast<uint32_t>(d.count());
}

// At 250 ms and 4000 counts per second the fake counter reads 1000.
uint64_t PerfCounter() {
  if (IsTestBackend()) {
    // The fake counter runs in step with the fake millisecond clock.
    return gFakeFrequency == 0 ? 0 : static_cast<uint64_t>(gFakeMs) * gFakeFrequency / 1000;
  }
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - gStart).count());
}

uint64_t PerfFrequency() { return IsTestBackend() ? gFakeFrequency : 1000000000ull; }

uint32_t CalendarSeconds() {
  if (IsTestBackend()) return gFakeCalendar;
  return static_cast<uint32_t>(std::time(nullptr));
}

void TestClockSet(uint32_t ms) { gFakeMs = ms; }
void TestClockAdvance(uint32_t ms) { gFakeMs += ms; }
void TestClockSetPerfFrequency(uint64_t countsPerSecond) { gFakeFrequency = countsPerSecond; }
void TestClockSetCalendar(uint32_t seconds) { gFakeCalendar = seconds; }

}  // namespace plat
