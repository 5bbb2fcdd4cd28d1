#pragma once
// Capture reading: the node evaluator of string readings, with the ladder
// reader and the effective-liberty counter it relies on.
#include <cstdint>

#include "boardgame/go/gostate.h"

// 1000, 2000 or 0 (moves added to the current depth's list).
uint16_t ReadCapture(uint16_t s, uint16_t other);
uint16_t CaptureNodeEvaluate(uint16_t s, uint16_t other, uint16_t* enemies);
uint16_t EffectiveLiberties(uint16_t s);
uint16_t ConnectionPointScore(uint16_t l);
// 0 when the string, extending at the liberty, is caught in a ladder.
uint16_t LadderEscape(uint16_t s, uint16_t liberty);
bool CaptureOutOfAtari(uint16_t s);
bool ReadIsRepetition(uint16_t n);
uint16_t ResultCutSiblings(uint16_t v);
uint16_t ResultKeepReply(uint16_t v);
