#pragma once
#include <cstdint>

namespace plat {

// Milliseconds since the layer started (steady clock); the test backend's
// value is whatever the test set.
uint32_t TickCount();

// A high-resolution counter and its frequency in counts per second;
// frequency 0 means there is none.
uint64_t PerfCounter();
uint64_t PerfFrequency();

// Seconds since the epoch (wall clock), for seeding from the time.
uint32_t CalendarSeconds();

// Test backend controls.
void TestClockSet(uint32_t ms);
void TestClockAdvance(uint32_t ms);
void TestClockSetPerfFrequency(uint64_t countsPerSecond);
void TestClockSetCalendar(uint32_t seconds);
void ClockReset();

}  // namespace plat
