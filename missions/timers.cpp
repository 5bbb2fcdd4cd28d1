/*
 * Keeps a fixed table of timers against the game clock and turns due ones into Timer events.
 * CreateTimer fills the first free slot, and TimersTick counts the slots down and frees them. A
 * delayed event is a one-shot timer plus a listener on its id, whose callback sends the event that
 * was kept. The activeCount must equal the number of slots with a non-zero id, since the refusal
 * rules depend on it.
 */
#include "missions/timers.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "missions/event.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/savestream.h"

TimerTable Timers;

namespace {
constexpr uint32_t kTimersTag = 0x06660006;
constexpr uint32_t kTimersSize = sizeof(TimerTable);

// In a network game only the host raises Timer events; the countdown in TimersTick goes on
// regardless.
bool EventsMayFire() {
  if (GameInfo.NetworkMode != 0 && !IsNetHost()) return false;
  return GameInfo.EventSystemOn && GameInfo.MenuState != 45;
}
}  // namespace

int32_t NextEventId() {
  int32_t id = GameInfo.NextEventId;
  // Adding as unsigned makes the counter wrap past INT32_MAX instead of overflowing a signed
  // value.
  GameInfo.NextEventId = static_cast<int32_t>(static_cast<uint32_t>(id) + 1);
  return id;
}

void TimersClear() { std::memset(&Timers, 0, sizeof Timers); }

int32_t CreateTimer(uint32_t start, int absolute, uint32_t interval, int32_t count, int32_t id,
                    int lowPriority) {
  if (lowPriority && Timers.activeCount > 900) {
    DebugPrint("CreateTimer: lowpriority event ignored, count is %d", Timers.activeCount);
    return kTimerRefused;
  }
  if (interval > 15000 && Timers.activeCount > 950) {
    DebugPrint("CreateTimer: long delayed event ignored, count is %d", Timers.activeCount);
    return kTimerRefused;
  }
  const uint32_t now = GameInfo.GameClockMs;
  if (!absolute) start += now;
  int64_t repeats = count;
  if (start <= now) {
    uint32_t last = start + (static_cast<uint32_t>(count) - 1u) * interval;
    // With an interval of 0 the last firing equals the start, so this return also keeps the
    // division below from dividing by zero.
    if (last <= now) return kTimerFailed;
    // Keep only the firings still to come.
    uint32_t k = (now - start) / interval + 1;
    // At clock 1000, a start of 400 with interval 250 and count 5 has missed three firings: k is
    // 600 / 250 + 1 = 3, two repeats are left and the next is due at 1150.
    repeats -= k;
    start += k * interval;
    if (repeats < 1 || start <= now) return kTimerFailed;
  }
  if (id == kTimerNewId) id = NextEventId();
  // Id 0 marks a free slot: such a timer would never fire and hold its slot.
  if (id == 0) return kTimerFailed;
  for (TimerSlot& slot : Timers.slots) {
    if (slot.id != 0) continue;
    slot.due = start;
    slot.interval = interval;
    slot.repeatsLeft = static_cast<int32_t>(repeats);
    slot.id = id;
    ++Timers.activeCount;
    return id;
  }
  return kTimerFailed;
}

void TimersTick() {
  const uint32_t now = GameInfo.GameClockMs;
  // The unsigned difference stays right when the clock wraps.
  if (now - Timers.lastTick < kTimerTickMs) return;
  Timers.lastTick = now;
  for (TimerSlot& slot : Timers.slots) {
    if (slot.id == 0 || slot.due > now) continue;
    const int32_t id = slot.id;
    const int32_t old = slot.repeatsLeft;
    slot.repeatsLeft = static_cast<int32_t>(static_cast<uint32_t>(old) - 1u);
    if (old >= 2) {
      // Counted from now, not from the old due time: a 500 ms timer due at 1000 but handled at
      // 1080 is next due at 1580.
      slot.due = now + slot.interval;
    } else {
      // Freed before the event goes out, so a listener that creates a timer may take this slot;
      // the id was copied for that reason.
      slot.id = 0;
      --Timers.activeCount;
    }
    // Gated firings are consumed, not postponed.
    if (EventsMayFire())
      EventMessageSend(kEventTimer, id, 0, 0, 0, 0, 0, old == 1 ? 1 : 0, 0);
  }
}

int EventTriggerDelayed(int32_t type, int32_t subject, uint32_t objectUid, int32_t delayMs,
                        int32_t removeFlag, int32_t lowPriority) {
  auto* record = static_cast<DelayedEvent*>(TrackedAlloc(sizeof(DelayedEvent)));
  if (!record) return 0;
  *record = {type, subject, objectUid, removeFlag};
  int32_t id = CreateTimer(static_cast<uint32_t>(delayMs), 0, 0, 1, kTimerNewId, lowPriority);
  // The record passes to the listener once that is added; until then it is freed here. A delay of
  // 0 ends here too, because its start is not in the future.
  if (id == kTimerFailed || id == kTimerRefused ||
      !EventAddListener(kEventTimer, id, 0, EventCallbackFire, record, 1, 0)) {
    TrackedFree(record);
    return 0;
  }
  return 1;
}

// The unnamed parameters describe the timer's own event; what to send comes from the record alone.
void EventCallbackFire(int32_t, int32_t, uint32_t, int32_t, int32_t, uint32_t, int32_t,
                       void* argument) {
  const auto* record = static_cast<const DelayedEvent*>(argument);
  EventMessageSend(record->type, record->subject, record->objectUid, 0, 0, 0, 0,
                   record->removeFlag, 0);
}

// The size word covers what follows it: two words and 3000 slots of four words, 48008 bytes. Field
// order must match TimersLoad.
int TimersSave(SaveStream* stream) {
  int ok = WriteU32(stream, kTimersTag) && WriteU32(stream, kTimersSize) &&
           WriteU32(stream, Timers.lastTick) &&
           WriteU32(stream, static_cast<uint32_t>(Timers.activeCount));
  for (const TimerSlot& slot : Timers.slots) {
    if (!ok) break;
    ok = WriteU32(stream, slot.due) && WriteU32(stream, slot.interval) &&
         WriteU32(stream, static_cast<uint32_t>(slot.repeatsLeft)) &&
         WriteU32(stream, static_cast<uint32_t>(slot.id));
  }
  return ok;
}

int TimersLoad(SaveStream* stream) {
  if (!ReadCheckU32(stream, kTimersTag, __FILE__, __LINE__)) return 0;
  if (!ReadCheckU32(stream, kTimersSize, __FILE__, __LINE__)) return 0;
  // Read into a separate table so that a short or unsound section leaves the running timers alone;
  // on the heap because it takes 48 KB.
  auto holder = std::make_unique<TimerTable>();
  TimerTable& loaded = *holder;
  uint32_t v[4];
  if (!ReadU32(stream, &v[0]) || !ReadU32(stream, &v[1])) return 0;
  loaded.lastTick = v[0];
  loaded.activeCount = static_cast<int32_t>(v[1]);
  int32_t inUse = 0;
  for (TimerSlot& slot : loaded.slots) {
    for (uint32_t& word : v)
      if (!ReadU32(stream, &word)) return 0;
    slot = {v[0], v[1], static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3])};
    if (slot.id != 0) ++inUse;
  }
  // The count drives the refusal rules; it must be what the slots hold.
  if (loaded.activeCount != inUse) {
    DebugPrint("TimersLoad: active count %d but %d slots in use\n", loaded.activeCount, inUse);
    return 0;
  }
  Timers = loaded;
  return 1;
}

// 3723045 ms gives 1:02:03.45, as the milliseconds carry no leading zeros.
const char* GameTimeText(uint32_t ms) {
  static char text[32];
  std::snprintf(text, sizeof text, "%u:%2.2u:%2.2u.%u", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}
