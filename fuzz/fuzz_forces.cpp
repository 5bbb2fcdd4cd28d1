// Saved force records: a record is either refused or runs for a few frames
// without fault, and what it becomes is still a record the loader accepts.
#include "testkit/maps.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/savestream.h"
#include "world/force.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/map.h"

// Reads force records one after another onto a single item, runs each for up to four frames, then
// saves the result and loads it into a blank item to compare the two. The loop ends with the input
// or at the first refused record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    InitTrigTables();
    MapCreateBlank(64, 64);
    WorldGridInit(&MapWorldGrid, 1024, 1024);
    started = true;
  }
  if (size < 3) return 0;
  Item item{};
  item.Type = kItemTypeWinchable;
  item.Health = 10;
  // The largest byte gives 255 * 4 = 1020, still inside the 1024-pixel map.
  item.X = static_cast<int16_t>(data[0] * 4);
  item.Y = static_cast<int16_t>(data[1] * 4);
  item.Altitude = data[2];
  item.Tile = PosToTileIndex(PackPoint(item.X, item.Y));
  SaveStream in;
  SaveStreamOpenRead(&in, data + 3, size - 3);
  GameInfo.FrameSeconds = 0.1f;
  GameInfo.FrameStepMs = 100;
  uint32_t clock = 0;
  while (SaveStreamRemaining(&in) > 0 && LoadItemForce(&in, &item)) {
    // Stops early once the force has ended and the pointer is null.
    for (int frame = 0; frame < 4 && item.Force; ++frame) {
      // The clock carries on from record to record, 733 ms a frame.
      GameInfo.GameClockMs = clock += 733;
      ApplyForce(&item);
    }
    SaveStream out;
    SaveItemForce(&out, &item);
    SaveStream back;
    SaveStreamOpenRead(&back, out.data.data(), out.data.size());
    Item copy{};
    if (!LoadItemForce(&back, &copy)) std::abort();
    // An ended force leaves nothing to compare, though its save must still load.
    if (item.Force && std::memcmp(item.Force, copy.Force, sizeof(ForceRecord)) != 0) std::abort();
    FreeItemForce(&copy);
  }
  FreeItemForce(&item);
  return 0;
}
