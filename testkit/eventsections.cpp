/*
 * Writes two saved-game sections as a tag followed by fixed-order fields; names carry their length
 * first.
 */
#include "testkit/eventsections.h"

namespace testkit {

Bytes NameTableSection(const std::vector<NameEntryFixture>& entries) {
  Bytes b;
  b.U32(0x06660002);
  b.U32(static_cast<uint32_t>(entries.size()));
  for (const NameEntryFixture& e : entries) {
    b.U32(static_cast<uint32_t>(e.name.size()));
    b.Text(e.name);
    b.I32(e.kind);
    b.I32(e.value);
    b.I32(e.useCount);
    b.I32(e.listIndex);
  }
  return b;
}

Bytes TimerSection(uint32_t lastTick, int32_t activeCount,
                   const std::vector<TimerSlotFixture>& slots) {
  std::vector<TimerSlotFixture> table(3000);
  // Slots may come in any order; a repeated index keeps the last, and one outside the table
  // throws.
  for (const TimerSlotFixture& s : slots) table.at(static_cast<size_t>(s.index)) = s;
  Bytes b;
  b.U32(0x06660006);
  // 8 bytes for tick and count plus 3000 slots of 16.
  b.U32(48008);
  b.U32(lastTick);
  b.I32(activeCount);
  for (const TimerSlotFixture& s : table) {
    b.U32(s.due);
    b.U32(s.interval);
    // Free slots write 0, not the fixture's default of 1.
    b.I32(s.id ? s.repeats : 0);
    b.I32(s.id);
  }
  return b;
}

}  // namespace testkit
