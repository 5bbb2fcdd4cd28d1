#pragma once
#include <cstdint>

struct SaveStream;

// The delayed-event queue: a fixed table of timers driven by the game clock
// in steps of at least 100 ms. A due timer raises a Timer event whose
// subject is its id.

constexpr int kTimerSlotCount = 3000;
constexpr uint32_t kTimerTickMs = 100;
constexpr int32_t kTimerFailed = -100;   // start not in the future, or the table is full
constexpr int32_t kTimerRefused = -101;  // too many timers for a low-priority or long one
constexpr int32_t kTimerNewId = -2;      // CreateTimer takes a fresh id from NextEventId

struct TimerSlot {
  uint32_t due;
  uint32_t interval;
  int32_t repeatsLeft;
  int32_t id;  // 0: free
};

// Saved whole, exactly as laid out here.
struct TimerTable {
  uint32_t lastTick;
  int32_t activeCount;
  TimerSlot slots[kTimerSlotCount];
};
static_assert(sizeof(TimerSlot) == 16 && sizeof(TimerTable) == 48008);

extern TimerTable Timers;

// What a delayed event keeps; owned by its Timer listener.
struct DelayedEvent {
  int32_t type;
  int32_t subject;
  uint32_t objectUid;
  int32_t removeFlag;
};
static_assert(sizeof(DelayedEvent) == 16);

// The shared id counter of timers, script event names and control events.
int32_t NextEventId();

void TimersClear();
// Adds a timer; returns its id, kTimerFailed or kTimerRefused.
int32_t CreateTimer(uint32_t start, int absolute, uint32_t interval, int32_t count, int32_t id,
                    int lowPriority);
// Fires the due timers once at least 100 ms of game clock passed since the
// last run.
void TimersTick();

// Schedules one event delayMs from now; it keeps only type, subject, uid and
// the remove flag. 0 when the event was dropped.
int EventTriggerDelayed(int32_t type, int32_t subject, uint32_t objectUid, int32_t delayMs,
                        int32_t removeFlag, int32_t lowPriority);
// The Timer-event callback of a delayed event; the argument is its
// DelayedEvent.
void EventCallbackFire(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                       int32_t secondId, uint32_t secondUid, int32_t secondMask, void* argument);

// The saved-game section; 1 on success. The loader leaves the live table
// untouched unless the whole section is sound.
int TimersSave(SaveStream* stream);
int TimersLoad(SaveStream* stream);

// "h:mm:ss.ms" of a game time, for diagnostics (one static buffer).
const char* GameTimeText(uint32_t ms);
