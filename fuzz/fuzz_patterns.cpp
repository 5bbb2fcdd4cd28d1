// The pattern compiler on arbitrary source text; what compiles is also
// decompiled and compiled again, and matched on a small board.
#include "testkit/resets.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopatlang.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/gostate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  PatternSource src;
  std::string error;
  if (!PatternCompile(text, &src, &error)) return 0;
  for (int c = 1; c < kPatternClassCount; ++c) {
    if (src.classes[c].empty()) continue;
    PatternSource again;
    if (!PatternCompile(PatternDecompileClass(c, src.classes[c]), &again, &error)) __builtin_trap();
    if (again.classes[c].size() != src.classes[c].size()) __builtin_trap();
  }
  // Whatever compiled is safe to match.
  GoEngineReset();
  PatternDatabase db(src);
  PatternDatabaseOverride(db.table);
  // On the heap: the state carries the string machinery's undo log.
  auto state = std::make_unique<GoEngineState>();
  GoCurrentState = state.get();
  BoardNewGame(5);
  BoardTryMove(7, kGoBlack);
  BoardTryMove(13, kGoWhite);
  uint16_t out[40];
  for (int c = 1; c < kPatternClassCount; ++c) {
    if (src.classes[c].empty()) continue;
    for (uint16_t p : {1, 9, 25, 43}) PatternMatchAtPoint(p, c, c % 2 ? kGoBlack : kGoWhite, 0, out, 39);
  }
  GoEngineReset();
  return 0;
}
