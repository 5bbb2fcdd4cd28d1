#pragma once
#include <cstddef>
#include <cstdint>

// The event bus: game code raises events, mission scripts, pads and delayed
// events listen for them. Main thread only; delivery is re-entrant.

enum EventType : int32_t {
  kEventControl = 0,
  kEventTimer = 1,
  kEventPadDeactivated = 2,
  kEventPadActivated = 3,
  kEventItemDestroyed = 4,
  kEventItemHit = 5,
  kEventItemIgnited = 6,
  kEventItemHealed = 7,
  kEventItemPickedup = 8,
  kEventItemDropped = 9,
  kEventCopterLand = 10,
  kEventCopterTakeoff = 11,
  kEventDmgLvlChange = 12,
  kEventBeacon = 13,
  kEventPowdered = 14,
  kEventTalkingHeadDone = 15,
};
constexpr int kEventTypeCount = 16;

// Nested deliveries deeper than this (a script whose actions raise the
// events it listens for) are cut off with a console message.
constexpr int kEventMaxDepth = 64;

using EventCallbackFn = void (*)(int32_t type, int32_t subject, uint32_t objectUid,
                                 int32_t subjectMask, int32_t secondId, uint32_t secondUid,
                                 int32_t secondMask, void* argument);

struct EventCallback {
  EventCallbackFn function;
  void* argument;
  int32_t ownsArgument;  // the argument is a tracked heap block freed with the record
  EventCallback* next;
  int32_t tag;  // compound number of compound listeners, else 0
};

// One listener node: every callback registered for one (subject, sub id) of
// one event type. subject: exact, -1 any, or a negative class mask; sub id:
// 0 any, a negative class mask, or an exact second id.
struct EventListener {
  int32_t subject;
  int32_t subId;
  EventCallback* callbacks;
  EventListener* next;
  // Set when the node was unregistered during a delivery; it stays linked
  // (and is skipped by every walk) until the outermost delivery ends.
  int32_t removed;
};

// Heads of the listener lists, by event type; newest node first.
extern EventListener* EventListenerLists[kEventTypeCount];

// The uid of the item the script name "lastcreated" stands for (0 none).
// Kept as a uid so a freed item can never be reached through it.
extern uint32_t LastCreatedItem;

// Registers a callback; null when refused (subject -2, a type outside 0..15)
// or out of memory.
EventCallback* EventAddListener(int32_t type, int32_t subject, int32_t subId, EventCallbackFn function,
                                void* argument, int32_t ownsArgument, int32_t tag);

// The matching rule of listener nodes and compound clauses.
bool EventMatches(int32_t subject, int32_t subId, int32_t eventSubject, int32_t subjectMask,
                  int32_t secondId, int32_t secondMask);

// Delivers one event now to the LIST of its subject, the event group of its
// item and the listeners of its type.
void EventMessageSend(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                      int32_t secondId, uint32_t secondUid, int32_t secondMask, int32_t removeFlag,
                      int32_t fromNetwork);

// Raises an event from game code: 0 (nothing done) on a network client,
// while the event system is off or while waiting; a positive delay goes
// through the timer queue.
int EventTrigger(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                 int32_t secondId, uint32_t secondUid, int32_t secondMask, int32_t delayMs,
                 int32_t removeFlag, int32_t lowPriority);

// Applies a received army message 32; 0 when it is too short.
int EventReceived(const void* message, size_t size);

// Frees every listener (deferred while a delivery is under way).
void EventClearListeners();

// Army message 32, which carries one event to the other players.
constexpr size_t kEventNetMessageSize = 40;
constexpr uint16_t kEventNetMessageKind = 32;
struct EventNetMessage {
  uint16_t length;
  uint16_t kind;
  uint32_t uid;
  int8_t type;
  uint8_t unused[3];
  int32_t subject;
  uint32_t objectUid;
  int32_t subjectMask;
  int32_t secondId;
  uint32_t secondUid;
  int32_t secondMask;
  int32_t removeFlag;
};
static_assert(offsetof(EventNetMessage, type) == 8 && offsetof(EventNetMessage, subject) == 12);
static_assert(offsetof(EventNetMessage, secondUid) == 28 && offsetof(EventNetMessage, removeFlag) == 36);
static_assert(sizeof(EventNetMessage) == kEventNetMessageSize);

// Writes the little-endian wire form.
void EventNetMessageWrite(uint8_t out[kEventNetMessageSize], int32_t type, int32_t subject,
                          uint32_t objectUid, int32_t subjectMask, int32_t secondId,
                          uint32_t secondUid, int32_t secondMask, int32_t removeFlag);
// Reads it; false when fewer than 40 bytes are given.
bool EventNetMessageRead(const void* bytes, size_t size, EventNetMessage* out);
