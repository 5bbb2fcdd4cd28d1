// The saved-game sections of the timer queue and of the script name table,
// read from untrusted bytes, then used: timers tick and events travel
// through the loaded LIST structure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "testkit/messages.h"
#include "missions/event.h"
#include "missions/nametable.h"
#include "missions/timers.h"
#include "missions/tokenizer.h"
#include "shell/gameinfo.h"
#include "shell/savestream.h"
#include "testkit/resets.h"
#include "ui/dashboard.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"

namespace {
// Offers the same bytes to two loaders in turn, TimersLoad and then LoadNameTable, so an input may
// pass either, both or neither. A section that loads is first checked by saving it, then put to
// use with clock ticks or events. The queue, table, index and bus are globals, so they are emptied
// before anything is read.
int gDeliveries = 0;
void Count(int32_t, int32_t, uint32_t, int32_t, int32_t, uint32_t, int32_t, void*) { ++gDeliveries; }

std::vector<uint8_t> Saved(int (*save)(SaveStream*)) {
  SaveStream out;
  save(&out);
  return out.data;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameInfo = GameInfoRecord{};
  GameInfo.EventSystemOn = 1;
  GameInfo.MenuState = 44;
  GameInfo.NextEventId = 100000;
  EventBusReset();
  TimersClear();
  ClearNameTable();
  ItemIndexReset();
  DashMessagesShown().clear();
  // Gives every event type a listener, so events have a callback to reach.
  for (int t = 0; t < kEventTypeCount; ++t) EventAddListener(t, -1, 0, Count, nullptr, 0, 0);

  SaveStream in;
  SaveStreamOpenRead(&in, data, size);
  if (TimersLoad(&in)) {
    // What was read is written back unchanged.
    std::vector<uint8_t> out = Saved(TimersSave);
    // The size test comes first because the comparison reads out.size() bytes of data; input
    // beyond the section is allowed.
    if (out.size() > size || !std::equal(out.begin(), out.end(), data)) std::abort();
    // The last two clocks are the largest signed and unsigned 32-bit values, where time arithmetic
    // can change sign or wrap.
    for (uint32_t clock : {0u, 99u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
      GameInfo.GameClockMs = clock;
      TimersTick();
    }
  }

  // Reopened because the timer loader has already consumed part of the stream.
  SaveStreamOpenRead(&in, data, size);
  if (LoadNameTable(&in)) {
    // Two successive saves are compared, not the save and the input.
    std::vector<uint8_t> first = Saved(SaveNameTable);
    SaveStream again;
    SaveStreamOpenRead(&again, first.data(), first.size());
    if (!LoadNameTable(&again) || Saved(SaveNameTable) != first) std::abort();
    Item item{};
    item.Army = 0;
    AllocItemUid(&item, 5000);
    for (int32_t i = 0; i < NameTable.count && i < 300; ++i) {
      // Steps through the table by sevens: with 10 entries, i = 3 takes entry 21 % 10 = 1.
      item.ListIndex = static_cast<int16_t>(NameTable.entries[(i * 7) % NameTable.count].listIndex);
      EventMessageSend(kEventItemHit, i, 5000, -1, 0, 0, 0, 0, 0);
      EventMessageSend(kEventControl, i, 5000, 0, 0, 0, 0, 0, 1);
      ResolveScriptItem(i, 5000);
    }
    // The index refers to the local item, so it must be emptied before this block ends.
    ItemIndexReset();
  }
  EventBusReset();
  ClearNameTable();
  return 0;
}
