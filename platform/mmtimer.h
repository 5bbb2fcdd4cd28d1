#pragma once
// Periodic timers whose callbacks run off the main thread, as the multimedia
// timer did: music refills and the movie frame clock use them.
#include <cstdint>
#include <functional>

namespace plat {

using TimerCallback = std::function<void()>;

// Starts a timer that calls cb every periodMs milliseconds. Returns its id,
// or 0 when it cannot be started (period 0, no thread to be had, or a
// failure the test backend was told to simulate). SDL backend: one thread per timer. Test backend:
// the callbacks run on the caller's thread inside TestTimersAdvance.
uint32_t StartPeriodicTimer(uint32_t periodMs, TimerCallback cb);

// Stops a timer. When its callback is running on another thread this waits
// until it has returned, so whatever the callback uses may be freed right
// after. Unknown ids are ignored; a callback may kill its own timer.
void KillPeriodicTimer(uint32_t id);

// Number of live timers (tests).
int PeriodicTimerCount();

// Test backend: lets ms of timer time pass, firing each due callback.
void TestTimersAdvance(uint32_t ms);
// Test backend: the next StartPeriodicTimer fails.
void TestFailNextTimer();

// Kills every timer.
void TimersReset();

}  // namespace plat
