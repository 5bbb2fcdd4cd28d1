#pragma once
// Message buffers and the lists they travel between. Every list has its own
// mutex and no thread ever holds two of them: code that moves a node from one
// list to another takes it out under the first lock and adds it under the
// second.
#include <atomic>
#include <cstdint>
#include <mutex>

constexpr int kMsgNodeCount = 400;
constexpr uint32_t kMsgBufferSize = 1024;

// A word shared by the receive thread and the main thread without a lock:
// each access is one relaxed atomic load or store.
template <class T>
class Shared {
 public:
  Shared(T v = T()) : v_(v) {}
  operator T() const { return v_.load(std::memory_order_relaxed); }
  Shared& operator=(T v) {
    v_.store(v, std::memory_order_relaxed);
    return *this;
  }
  Shared& operator=(const Shared& o) { return *this = static_cast<T>(o); }
  // For counters that both threads bump.
  // For a flow's id, published after the rest of the record.
  void StoreRelease(T v) { v_.store(v, std::memory_order_release); }
  T LoadAcquire() const { return v_.load(std::memory_order_acquire); }
  T Add(T d) { return v_.fetch_add(d, std::memory_order_relaxed) + d; }
  T Or(T bits) { return v_.fetch_or(bits, std::memory_order_relaxed) | bits; }

 private:
  std::atomic<T> v_;
};

struct MsgNode {
  MsgNode* prev = nullptr;
  MsgNode* next = nullptr;
  uint32_t from = 0;  // 0: a system message
  uint32_t to = 0;
  uint32_t capacity = 0;
  uint32_t key = 0;   // seq in the send queue and hold lists, due tick in the latency queue
  uint32_t mask = 0;  // send queue: player bits owing an ack + resend bits; latency queue: send flags
  uint32_t time = 0;
  uint8_t* buffer = nullptr;  // size word, then the message
  uint32_t length = 0;        // bytes in the buffer, size word included
  int32_t share = -1;         // whose share of the pool a received node counts against; -1 none
};

struct MsgList {
  std::mutex mutex;
  MsgNode* first = nullptr;
  MsgNode* last = nullptr;
  std::atomic<int32_t> numItems{0};
};

// Holds a list's mutex; checks that the thread holds no other.
class MsgListLock {
 public:
  explicit MsgListLock(MsgList& list);
  ~MsgListLock();
  MsgListLock(const MsgListLock&) = delete;
  MsgListLock& operator=(const MsgListLock&) = delete;

 private:
  MsgList& list_;
};
// List mutexes the calling thread holds (0 or 1).
int MsgListLocksHeld();

void AddMsg(MsgList& list, MsgNode* node);
MsgNode* RemHead(MsgList& list);
MsgNode* InsertMsgSorted(MsgList& list, MsgNode* node);
void RemMsg(MsgList& list, MsgNode* node);
int32_t ListSize(const MsgList& list);
// Empties the list without touching its nodes.
void ClearMsgList(MsgList& list);

// The same with the list's lock already held.
void AddMsgLocked(MsgList& list, MsgNode* node);
MsgNode* InsertMsgSortedLocked(MsgList& list, MsgNode* node);
void RemMsgLocked(MsgList& list, MsgNode* node);

// Diagnostics of the network code (discarded unless the game installs a
// printer).
extern void (*NetDebugPrint)(const char* format, ...);
