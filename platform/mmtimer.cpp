#include "platform/mmtimer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace plat {
namespace {

using Steady = std::chrono::steady_clock;

struct Timer {
  uint32_t period = 0;
  TimerCallback cb;
  bool threaded = false;
  // Test backend: timer time of the next tick.
  uint64_t nextDue = 0;
  // Threaded: the stop request, guarded by lock.
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;
};

std::mutex gLock;
std::map<uint32_t, std::shared_ptr<Timer>> gTimers;
uint32_t gNextId = 1;
uint64_t gTestNow = 0;
bool gFailNext = false;

// The thread holds its own reference, so a timer killed from its own
// callback stays valid until the loop ends.
void RunThread(std::shared_ptr<Timer> keep) {
  Timer* t = keep.get();
  const auto period = std::chrono::milliseconds(t->period);
  auto next = Steady::now() + period;
  std::unique_lock<std::mutex> hold(t->lock);
  while (!t->stop) {
    if (t->wake.wait_until(hold, next, [t] { return t->stop; })) break;
    hold.unlock();
    t->cb();
    hold.lock();
    next += period;
    // A late tick is not repeated to catch up.
    auto now = Steady::now();
    if (next < now) next = now + period;
  }
}

}  // namespace

uint32_t StartPeriodicTimer(uint32_t periodMs, TimerCallback cb) {
  if (periodMs == 0 || !cb) return 0;
  std::lock_guard<std::mutex> hold(gLock);
  if (gFailNext) {
    gFailNext = false;
    return 0;
  }
  auto t = std::make_shared<Timer>();
  t->period = periodMs;
  t->cb = std::move(cb);
  t->threaded = !IsTestBackend();
  t->nextDue = gTestNow + periodMs;
  uint32_t id = gNextId++;
  if (gNextId == 0) gNextId = 1;
  if (t->threaded) {
    // Out of threads (a process limit, memory): the caller hears of it as a
    // timer that did not start.
    try {
      t->thread = std::thread(RunThread, t);
    } catch (const std::exception&) {
      return 0;
    }
  }
  gTimers[id] = t;
  return id;
}

void KillPeriodicTimer(uint32_t id) {
  std::shared_ptr<Timer> t;
  {
    std::lock_guard<std::mutex> hold(gLock);
    auto it = gTimers.find(id);
    if (it == gTimers.end()) return;
    t = it->second;
    gTimers.erase(it);
  }
  {
    std::lock_guard<std::mutex> hold(t->lock);
    t->stop = true;
  }
  t->wake.notify_all();
  if (t->thread.joinable()) {
    if (t->thread.get_id() == std::this_thread::get_id()) {
      // Killed from its own callback: the loop sees stop when it returns.
      t->thread.detach();
    } else {
      t->thread.join();
    }
  }
}

int PeriodicTimerCount() {
  std::lock_guard<std::mutex> hold(gLock);
  return static_cast<int>(gTimers.size());
}

void TestTimersAdvance(uint32_t ms) {
  for (uint32_t step = 0; step < ms; ++step) {
    std::vector<std::shared_ptr<Timer>> due;
    {
      std::lock_guard<std::mutex> hold(gLock);
      ++gTestNow;
      for (auto& [id, t] : gTimers)
        if (!t->threaded && t->nextDue <= gTestNow) due.push_back(t);
    }
    for (auto& t : due) {
      {
        std::lock_guard<std::mutex> hold(t->lock);
        if (t->stop) continue;
      }
      t->nextDue += t->period;
      t->cb();
    }
  }
}

void TestFailNextTimer() {
  std::lock_guard<std::mutex> hold(gLock);
  gFailNext = true;
}

void TimersReset() {
  std::vector<uint32_t> ids;
  {
    std::lock_guard<std::mutex> hold(gLock);
    for (auto& [id, t] : gTimers) ids.push_back(id);
  }
  for (uint32_t id : ids) KillPeriodicTimer(id);
  std::lock_guard<std::mutex> hold(gLock);
  gTestNow = 0;
  gFailNext = false;
}

}  // namespace plat
