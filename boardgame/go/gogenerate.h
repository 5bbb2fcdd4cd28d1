#pragma once
// Move generation. No proposer exists yet: the engine always passes.

// play 0 leaves the chosen moves in suggested; play 1 also plays the move.
void GoGenerateMove(int play);
