#pragma once
// Move generation: prepares the position, asks the proposers in an order
// set by the strategy mode and the score, ranks what they offered and picks
// one of the best; also the flushing of saved group moves and the proposer
// for unsettled strings.
#include <cstdint>

// play 0 leaves the chosen moves in suggested; play 1 also plays the move.
void GoGenerateMove(int play);
void MoveGenPrepare();
// Scores, sorts and cuts suggested (popping it as the current list), then
// plays one of the best when asked.
void MoveGenFinalRank(int play);
void GroupMovesFlush();
int GroupMovesHaveOwn();
void MoveGenWeakStrings();
// 0, 1 or 2 from the stone's shape (class 38): 1 when nothing matches.
int StoneShapeProbe(uint16_t point);
// The last resort on an open board: points far from every stone.
void MoveGenFarPoints();
