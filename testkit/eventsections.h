#pragma once
// Writers of the saved-game sections of the script name table and the timer
// queue, laid out field by field.
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bytes.h"

namespace testkit {

struct NameEntryFixture {
  std::string name;
  int32_t kind = 2;
  int32_t value = 0;
  int32_t useCount = 1;
  int32_t listIndex = 0;
};

// Tag 0x06660002, count, then per entry: length, characters, kind, value,
// use count, list index.
Bytes NameTableSection(const std::vector<NameEntryFixture>& entries);

struct TimerSlotFixture {
  int index = 0;  // slot 0..2999
  uint32_t due = 0;
  uint32_t interval = 0;
  int32_t repeats = 1;
  int32_t id = 0;
};

// Tag 0x06660006, size 48008, last tick, active count and all 3000 slots
// (free unless given).
Bytes TimerSection(uint32_t lastTick, int32_t activeCount,
                   const std::vector<TimerSlotFixture>& slots);

}  // namespace testkit
