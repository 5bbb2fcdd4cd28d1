#pragma once
#include <cstdint>

// Millisecond clock of the frame loop.
void InitTimer();
uint32_t ReadTimerMs();

// The game's shared random sequence: every machine of a network game seeds
// it with the same value, so it is our own generator, never the C library's.
int GameRand();
void GameRandSeed(uint32_t seed);
// The generator's state, for a saved game to carry.
uint32_t GameRandState();
// Calls of GameRand since the input state was last reset.
extern uint32_t GameRandCallCount;

// Small independent generator for presentation choices (sound variants,
// talking heads), which may differ between machines.
struct RandomGen {
  uint32_t seed = 1;
};
void RandomInit(RandomGen* gen, uint32_t seed);
uint32_t RandomNext(RandomGen* gen, uint32_t n);
