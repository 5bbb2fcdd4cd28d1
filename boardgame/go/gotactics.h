#pragma once
// Tactical status cache: the result of each string's last reading, kept at
// its head with the board region the reading looked at, forgotten when a
// move lands in that region or the string comes close to danger. Also the
// small tactical helpers built on it.
#include <cstdint>

void StringReadStatus(uint16_t p);
// Doubtful results (ko, depth limit) count against the engine's side.
int StringTacticalStatus(uint16_t p);
int StringOwnTacticalStatus(uint16_t p);
int StringCapturable(uint16_t p);
int StringEscapes(uint16_t p);
int StringUrgent(uint16_t p);

int TryReadAfter(uint16_t a, uint16_t target);
int TryReadSuccess(uint16_t a, uint16_t target, uint32_t colour);
uint16_t ReadWithSubstitute(uint16_t p, uint32_t colour);
uint16_t SubstituteTarget(uint16_t p);
uint16_t TacticalMoveFor(uint16_t p, uint32_t colour);
uint16_t DefendingMove(uint16_t p, uint16_t m);
uint16_t AttackingMove(uint16_t p, uint16_t m);

// 362 forgets everything (a take-back), 0 is a pass.
void TacticalCacheInvalidate(uint16_t point);
void InvalidateNear(uint16_t a);
