#pragma once
// Areas and eye space: the point tests the pattern conditions use.
#include <cstdint>

// Whether the point is held for patColour: an own stone, or an empty point
// the other colour cannot use (self-atari near its stones, no atari far away).
bool PointHeldFor(uint16_t x);
// Whether the diagonals of x leave it a real eye for patColour.
bool DiagonalEyeTest(uint16_t x);
