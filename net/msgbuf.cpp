/*
 * Keeps doubly linked lists of message nodes. AddMsg, RemMsg and InsertMsgSorted take the list's
 * lock and call their Locked forms, which expect the caller to hold it already. No node is
 * allocated or freed here, and its single pair of links lets it be in one list at a time.
 */
#include "net/msgbuf.h"

#include <cstdlib>

namespace {

thread_local int tLocksHeld = 0;

void Discard(const char*, ...) {}

// Only reports a count outside 0 to 400; the list is left as it is.
void CheckSize(const MsgList& list, const char* format) {
  int32_t n = list.numItems.load(std::memory_order_relaxed);
  if (n < 0 || n > kMsgNodeCount) NetDebugPrint(format, n);
}

}  // namespace

void (*NetDebugPrint)(const char* format, ...) = Discard;

MsgListLock::MsgListLock(MsgList& list) : list_(list) {
  // Two list locks at once could deadlock against the other thread.
  if (tLocksHeld != 0) std::abort();
  list_.mutex.lock();
  ++tLocksHeld;
}

MsgListLock::~MsgListLock() {
  --tLocksHeld;
  list_.mutex.unlock();
}

int MsgListLocksHeld() { return tLocksHeld; }

void AddMsgLocked(MsgList& list, MsgNode* node) {
  node->next = nullptr;
  node->prev = list.last;
  if (list.last) {
    list.last->next = node;
  } else {
    list.first = node;
  }
  list.last = node;
  list.numItems.fetch_add(1, std::memory_order_relaxed);
  CheckSize(list, "AddMsg: Impossible List Size %d \n");
}

void AddMsg(MsgList& list, MsgNode* node) {
  MsgListLock lock(list);
  AddMsgLocked(list, node);
}

// The node must be in this list: a null prev or next is taken to mean it is the first or last, and
// moves the list's ends.
void RemMsgLocked(MsgList& list, MsgNode* node) {
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    list.first = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    list.last = node->prev;
  }
  node->prev = node->next = nullptr;
  list.numItems.fetch_sub(1, std::memory_order_relaxed);
  CheckSize(list, "RemMsg: Impossible List Size %d \n");
}

void RemMsg(MsgList& list, MsgNode* node) {
  MsgListLock lock(list);
  RemMsgLocked(list, node);
}

MsgNode* RemHead(MsgList& list) {
  MsgListLock lock(list);
  MsgNode* node = list.first;
  if (node == nullptr) return nullptr;
  list.first = node->next;
  if (list.first) {
    list.first->prev = nullptr;
  } else {
    list.last = nullptr;
  }
  node->next = nullptr;
  list.numItems.fetch_sub(1, std::memory_order_relaxed);
  CheckSize(list, "RemHead: Impossible List Size %d \n");
  return node;
}

// Walks past equal keys, so nodes with the same key stay in arrival order: 5 put into 3, 5, 8
// lands just before 8.
MsgNode* InsertMsgSortedLocked(MsgList& list, MsgNode* node) {
  MsgNode* after = list.first;
  while (after && after->key <= node->key) after = after->next;
  if (after == nullptr) {
    AddMsgLocked(list, node);
    return node;
  }
  node->next = after;
  node->prev = after->prev;
  if (after->prev) {
    after->prev->next = node;
  } else {
    list.first = node;
  }
  after->prev = node;
  list.numItems.fetch_add(1, std::memory_order_relaxed);
  CheckSize(list, "AddMsg: Impossible List Size %d \n");
  return node;
}

MsgNode* InsertMsgSorted(MsgList& list, MsgNode* node) {
  MsgListLock lock(list);
  return InsertMsgSortedLocked(list, node);
}

// Reads without the lock, so the number may be out of date by the time it is used.
int32_t ListSize(const MsgList& list) { return list.numItems.load(std::memory_order_relaxed); }

// The old nodes keep their links, which the next add overwrites; they must not go through RemMsg
// before that.
void ClearMsgList(MsgList& list) {
  MsgListLock lock(list);
  list.first = list.last = nullptr;
  list.numItems.store(0, std::memory_order_relaxed);
}
