// The saved compound and listener sections from untrusted bytes: whatever
// loads is saved again unchanged, and its listeners are then driven by
// events and timer ticks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "testkit/messages.h"
#include "missions/compound.h"
#include "missions/event.h"
#include "missions/nametable.h"
#include "missions/pad.h"
#include "missions/timers.h"
#include "missions/tokenizer.h"
#include "shell/gameinfo.h"
#include "shell/savestream.h"
#include "ui/dashboard.h"
#include "units/unit.h"
#include "world/item.h"

namespace {

std::vector<uint8_t> Saved(int (*save)(SaveStream*)) {
  SaveStream out;
  save(&out);
  return out.data;
}

// Loads, and when that works checks the section saves back to its bytes.
void RoundTrip(const uint8_t* data, size_t size, int (*load)(SaveStream*),
               int (*save)(SaveStream*)) {
  SaveStream in;
  SaveStreamOpenRead(&in, data, size);
  if (!load(&in)) return;
  const std::vector<uint8_t> first = Saved(save);
  EventSystemStart();  // a load starts from the listeners a level load makes
  SaveStream again;
  SaveStreamOpenRead(&again, first.data(), first.size());
  if (!load(&again) || Saved(save) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameInfo = GameInfoRecord{};
  GameInfo.EventSystemOn = 1;
  GameInfo.MenuState = 44;
  GameInfo.NextEventId = 100000;
  ShutDownEventSystem();
  TimersClear();
  ClearPads();
  ItemIndexReset();
  DashMessagesShown().clear();
  InitNameTable();

  if (size > 0 && (data[0] & 1)) {
    EventSystemStart();
    RoundTrip(data + 1, size - 1, LoadListeners, SaveListeners);
  } else {
    RoundTrip(data + (size > 0), size - (size > 0), LoadCompounds, SaveCompounds);
  }
  // A trooper is a unit record: the respawn listeners read its unit block.
  Unit unit{};
  Item& item = unit.item;
  item.Type = kItemTypeTrooper;
  AllocItemUid(&item, 5000);
  for (int32_t subject = -1; subject < 40; ++subject)
    for (int32_t type = 0; type < kEventTypeCount; ++type)
      EventMessageSend(type, subject < 20 ? subject : 100000 + subject - 20, 5000, -1, subject, 0,
                       -1, 0, 0);
  for (uint32_t clock = 0; clock <= 3000; clock += 500) {
    GameInfo.GameClockMs = clock;
    TimersTick();
  }
  ShutDownEventSystem();
  ItemIndexReset();
  DashMessagesShown().clear();
  return 0;
}
