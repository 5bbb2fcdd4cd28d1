// Whole mission scripts through the compiler, then run: the mission starts,
// every event name and a few item events are raised, the timers tick and
// the compounds go through a save and a load.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testkit/messages.h"
#include "missions/compound.h"
#include "missions/event.h"
#include "missions/nametable.h"
#include "missions/pad.h"
#include "missions/script.h"
#include "missions/timers.h"
#include "missions/tokenizer.h"
#include "platform/files.h"
#include "shell/gameinfo.h"
#include "shell/savestream.h"
#include "ui/dashboard.h"
#include "units/vehicle.h"
#include "world/item.h"
#include "testkit/harness.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    std::string made = testkit::MakeTempDir("fuzz-script");
    if (made.empty()) std::abort();
    return made;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::SetCurrentDir(Folder());
  FILE* file = std::fopen((Folder() + "/m.txt").c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  GameInfo = GameInfoRecord{};
  GameInfo.MenuState = 44;
  GameInfo.NextEventId = 100000;
  GameInfo.MissionPart = 1;
  ShutDownEventSystem();
  TimersClear();
  ClearPads();
  ItemIndexReset();
  DashMessagesShown().clear();
  InitNameTable();

  TokenList tokens{};
  LoadScript("m.txt", &tokens);
  EventSystemStart();
  StartMissionScript();

  // A whole vehicle record: the operands and actions read past the header.
  static Vehicle vehicle;
  vehicle = Vehicle{};
  Item& item = vehicle.unit.item;
  item.Type = kItemTypeVehicle;
  AllocItemUid(&item, 5000);
  item.NameIndex = BindItemScriptName("x", 5000);
  for (int32_t i = 0; i < NameTable.count && i < 200; ++i) {
    const NameTableEntry& entry = NameTable.entries[i];
    if (entry.kind == kNameEvent)
      EventTrigger(kEventControl, entry.value, 5000, 0, 0, 0, 0, 0, 0, 0);
    EventTrigger(kEventItemDestroyed + i % 12, i, 5000, -1, i % 7, 0, -1, 0, 0, 0);
  }
  for (uint32_t clock = 0; clock <= 2000; clock += 250) {
    GameInfo.GameClockMs = clock;
    TimersTick();
  }

  SaveStream out;
  SaveCompounds(&out);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  if (!LoadCompounds(&in)) std::abort();
  SaveStream again;
  SaveCompounds(&again);
  if (again.data != out.data) std::abort();

  ShutDownEventSystem();
  ItemIndexReset();
  DashMessagesShown().clear();
  return 0;
}
