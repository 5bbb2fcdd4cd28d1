// The path movers' tables (pathmovers.txt) from arbitrary bytes: a file is
// taken whole or refused whole, and a table that loads is walked to its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "world/pathmover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const int ok = ParsePathMoverTables(reinterpret_cast<const char*>(data), size, &error);
  for (int mover = 0; mover < kPathMoverCount; ++mover) {
    const std::vector<PathRow>& table = PathMoverTable(mover);
    if (!ok && table.size() > 1) std::abort();  // a refused file leaves no rows
    if (table.size() > static_cast<size_t>(kMaxPathRows) + 1) std::abort();
    for (const PathRow& row : table)
      if (row.x < 0 || row.y < 0 || row.frame < 0 || row.frame > 127) std::abort();
  }
  if (!ok && error.empty()) std::abort();
  PathMoversReset();
  return 0;
}
