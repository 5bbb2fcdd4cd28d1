// Arbitrary sequences of engine commands on an exchange record whose fields
// (size, handicap, komi, move, flags) come straight from the input, mixed
// with raw dispatcher words.
#include "testkit/resets.h"
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gocommand.h"
#include "boardgame/go/gostate.h"
#include "shell/timer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  GoEngineReset();
  GameRandSeed(1);
  GoGameBoard board;
  std::memset(&board, 0, sizeof board);
  board.size = data[0];
  board.handicap = static_cast<int8_t>(data[1]);
  board.komiSetting = static_cast<int8_t>(data[2]);
  GoEngineCommand(0, &board);
  size_t i = 3;
  int steps = 0;
  while (i + 6 <= size && steps++ < 200) {
    const uint8_t* c = data + i;
    i += 6;
    if (c[0] & 0x80) {
      // A raw command word for the current board.
      uint32_t word = static_cast<uint32_t>(c[1]) << 24 | static_cast<uint32_t>(c[2]) << 16 |
                      static_cast<uint32_t>(c[3]) << 8 | c[4];
      uint32_t op = word >> 27;
      if (op == 0 || op == 9) continue;  // reportOn games and self-play loops add nothing
      if (board.state) {
        GoCurrentState = board.state;
        GoPostCommand(word);
      }
      continue;
    }
    board.moveX = c[1];
    board.moveY = c[2];
    board.moveColour = c[3] & 3;
    board.movePass = c[4] & 1;
    board.endRequest = (c[4] & 2) ? 1 : 0;
    if (c[4] & 4) board.size = c[5];
    GoEngineCommand(c[0] & 7, &board);
  }
  GoEngineCommand(6, &board);
  GoEngineReset();
  return 0;
}
