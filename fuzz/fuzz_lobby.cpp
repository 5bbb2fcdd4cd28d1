// The lobby configuration file's reader on arbitrary text.
#include <cstdint>
#include <cstring>

#include "net/lobby.h"

// Parses the bytes straight from memory: refused text ends the run quietly, while an accepted
// configuration must have terminated names and numbers within fixed limits, or the run traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LobbyConfig c{};
  if (!ParseLobbyConfig(reinterpret_cast<const char*>(data), size, &c)) return 0;
  if (!std::memchr(c.rule, 0, sizeof c.rule) || !std::memchr(c.map, 0, sizeof c.map)) __builtin_trap();
  if (c.goal > 999999 || c.goaltime > 71582) __builtin_trap();
  for (const auto& p : c.players)
    if (p.team > 3 || p.color > 3 || p.plastic > 0x7FFFFFFF) __builtin_trap();
  return 0;
}
