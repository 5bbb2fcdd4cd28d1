#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/messages.h"
#include "testkit/armycapture.h"
#include "missions/event.h"
#include "missions/nametable.h"
#include "missions/timers.h"
#include "missions/tokenizer.h"
#include "net/comm.h"
#include "shell/gameinfo.h"
#include "testkit/resets.h"
#include "ui/dashboard.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"

// A running single-player mission with empty event machinery.
class MissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameInfo = GameInfoRecord{};
    GameInfo.EventSystemOn = 1;
    GameInfo.MenuState = 44;
    GameInfo.NextEventId = 100000;
    *gpComm = Comm{};
    gpComm->connected = 1;  // sent messages queue as in a session
    EventBusReset();
    TimersClear();
    ClearNameTable();
    ScriptCompilerReset();
    ItemIndexReset();
    MapState = MapStateRecord{};
    ArmyMessagesSent().clear();
    DashMessagesShown().clear();
  }
  void TearDown() override {
    EventBusReset();
    ClearNameTable();
    ItemIndexReset();
    *gpComm = Comm{};
  }

  // The texts shown on the message console so far.
  static std::vector<std::string> Console() {
    std::vector<std::string> lines;
    for (const DashMessageRecord& r : DashMessagesShown()) lines.push_back(r.text);
    return lines;
  }

  // A fake item entered into the item index.
  static Item MakeItem(uint32_t uid, int16_t listIndex = 0) {
    Item item{};
    item.Uid = uid;
    item.NameIndex = -1;
    item.ListIndex = listIndex;
    return item;
  }
};
