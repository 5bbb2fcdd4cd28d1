#include "missions/event.h"

#include <cstdlib>
#include <cstring>

#include "missions/nametable.h"
#include "missions/timers.h"
#include "missions/tokenizer.h"
#include "shell/army.h"
#include "shell/endian.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "world/item.h"
#include "world/itemmsg.h"
#include "world/map.h"
#include "world/mapview.h"

EventListener* EventListenerLists[kEventTypeCount];
uint32_t LastCreatedItem = 0;

namespace {

// Nesting of EventMessageSend calls under way.
int gDepth = 0;
// Set when the depth limit was hit; every event is dropped until the
// outermost delivery has returned.
bool gCutOff = false;
// Nodes marked removed that still wait to be unlinked and freed.
int gRemovedPending = 0;

const char* const kEventTypeNames[kEventTypeCount] = {
    "Control",      "Timer",        "PadDeactivated", "PadActivated",
    "ItemDestroyed", "ItemHit",     "ItemIgnited",    "ItemHealed",
    "ItemPickedup", "ItemDropped",  "CopterLand",     "CopterTakeoff",
    "DmgLvlChange", "Beacon",       "Powdered",       "TalkingHeadDone"};

void FreeListener(EventListener* node) {
  EventCallback* cb = node->callbacks;
  while (cb) {
    EventCallback* next = cb->next;
    if (cb->ownsArgument) TrackedFree(cb->argument);
    TrackedFree(cb);
    cb = next;
  }
  TrackedFree(node);
}

void MarkRemoved(EventListener* node) {
  if (node->removed) return;
  node->removed = 1;
  ++gRemovedPending;
}

// Unlinks and frees the removed nodes, searching each list from its current
// head so that nodes pushed meanwhile stay linked.
void SweepRemoved() {
  for (EventListener*& head : EventListenerLists) {
    EventListener** link = &head;
    while (*link) {
      EventListener* node = *link;
      if (node->removed) {
        *link = node->next;
        FreeListener(node);
      } else {
        link = &node->next;
      }
    }
  }
  gRemovedPending = 0;
}

void SendLevels(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                int32_t secondId, uint32_t secondUid, int32_t secondMask, int32_t removeFlag,
                int32_t fromNetwork, bool ownLevelOnly);

// Delivers an event to the LIST of its subject and to the event group of its
// item (when it is asked to), then to the listeners of its own subject.
void Deliver(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
             int32_t secondId, uint32_t secondUid, int32_t secondMask, int32_t removeFlag,
             int32_t fromNetwork, bool ownLevelOnly) {
  // The LIST and group levels are delivered at their own level only: a LIST
  // belongs to no other list, and the group is served once, from here.
  if (!ownLevelOnly) {
    if (type != kEventControl) {
      if (const NameTableEntry* entry = NameTableAt(subject)) {
        int32_t list = entry->listIndex;
        if (list != 0 && list != subject)
          SendLevels(type, list, objectUid, subjectMask, secondId, secondUid, secondMask,
                     removeFlag, fromNetwork, true);
      }
    }
    // Looked up after the LIST delivery, whose callbacks may have changed
    // the item index.
    if (const Item* item = ItemFromUid(objectUid)) {
      int32_t group = item->ListIndex;
      if (group != 0 && group != subject)
        SendLevels(type, group, objectUid, subjectMask, secondId, secondUid, secondMask,
                   removeFlag, fromNetwork, true);
    }
  }

  bool sent = false;
  EventListener* node = EventListenerLists[type];
  while (node) {
    // Removed nodes stay linked until the outermost delivery ends, so the
    // remembered successor is valid whatever the callbacks do.
    EventListener* next = node->next;
    if (!node->removed &&
        EventMatches(node->subject, node->subId, subject, subjectMask, secondId, secondMask)) {
      if (!sent && !fromNetwork) {
        sent = true;
        EventMessageNetSend(type, subject, objectUid, subjectMask, secondId, secondUid,
                            secondMask, removeFlag);
      }
      // A node unregistered by one of its own callbacks gets no further calls.
      for (EventCallback* cb = node->callbacks; cb && !node->removed; cb = cb->next)
        cb->function(type, subject, objectUid, subjectMask, secondId, secondUid, secondMask,
                     cb->argument);
      if (removeFlag) MarkRemoved(node);
    }
    node = next;
  }
}

void SendLevels(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                int32_t secondId, uint32_t secondUid, int32_t secondMask, int32_t removeFlag,
                int32_t fromNetwork, bool ownLevelOnly) {
  // Types come from the network and from saved games too.
  if (type < 0 || type >= kEventTypeCount) {
    DebugPrint("EventMessageSend: bad event type %d dropped\n", type);
    return;
  }
  if (gCutOff) return;
  if (gDepth >= kEventMaxDepth) {
    gCutOff = true;
    ScriptMessage("Events nested too deeply: %s event %d and all it raises dropped\n",
                  kEventTypeNames[type], subject);
    return;
  }
  DebugPrint("Event %s subject %d uid %u\n", kEventTypeNames[type], subject, objectUid);
  ++gDepth;
  Deliver(type, subject, objectUid, subjectMask, secondId, secondUid, secondMask, removeFlag,
          fromNetwork, ownLevelOnly);
  if (--gDepth == 0) {
    gCutOff = false;
    if (gRemovedPending) SweepRemoved();
  }
}

}  // namespace

bool EventMatches(int32_t subject, int32_t subId, int32_t eventSubject, int32_t subjectMask,
                  int32_t secondId, int32_t secondMask) {
  if (subject == -1) return true;
  if (subject < 0) {
    if ((subjectMask & subject) != subject) return false;
  } else if (subject != eventSubject) {
    return false;
  }
  if (subId == 0) return true;
  if (subId < 0) return (secondMask & subId) == subId;
  return subId == secondId;
}

EventCallback* EventAddListener(int32_t type, int32_t subject, int32_t subId,
                                EventCallbackFn function, void* argument, int32_t ownsArgument,
                                int32_t tag) {
  if (subject == -2 || type < 0 || type >= kEventTypeCount || !function) return nullptr;
  EventListener* node = EventListenerLists[type];
  while (node && (node->removed || node->subject != subject || node->subId != subId))
    node = node->next;
  if (!node) {
    node = static_cast<EventListener*>(TrackedCalloc(1, sizeof(EventListener)));
    if (!node) return nullptr;
    node->subject = subject;
    node->subId = subId;
    node->next = EventListenerLists[type];
    EventListenerLists[type] = node;
  }
  auto* cb = static_cast<EventCallback*>(TrackedCalloc(1, sizeof(EventCallback)));
  if (!cb) return nullptr;
  cb->function = function;
  cb->argument = argument;
  cb->ownsArgument = ownsArgument;
  cb->tag = tag;
  cb->next = node->callbacks;
  node->callbacks = cb;
  return cb;
}

void EventMessageSend(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                      int32_t secondId, uint32_t secondUid, int32_t secondMask, int32_t removeFlag,
                      int32_t fromNetwork) {
  // The host sends every level (LIST, event group, subject) as a message of
  // its own, so an event from the network is delivered at its own level only.
  SendLevels(type, subject, objectUid, subjectMask, secondId, secondUid, secondMask, removeFlag,
             fromNetwork, fromNetwork != 0);
}

int EventTrigger(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                 int32_t secondId, uint32_t secondUid, int32_t secondMask, int32_t delayMs,
                 int32_t removeFlag, int32_t lowPriority) {
  if (GameInfo.NetworkMode != 0 && !IsNetHost()) return 0;
  if (!GameInfo.EventSystemOn || GameInfo.MenuState == 45) return 0;
  if (delayMs <= 0) {
    EventMessageSend(type, subject, objectUid, subjectMask, secondId, secondUid, secondMask,
                     removeFlag, 0);
  } else {
    EventTriggerDelayed(type, subject, objectUid, delayMs, removeFlag, lowPriority);
  }
  return 1;
}

int EventReceived(const void* message, size_t size) {
  EventNetMessage m;
  if (!EventNetMessageRead(message, size, &m)) return 0;
  EventMessageSend(m.type, m.subject, m.objectUid, m.subjectMask, m.secondId, m.secondUid,
                   m.secondMask, m.removeFlag, 1);
  return 1;
}

void EventClearListeners() {
  if (gDepth > 0) {
    for (EventListener* head : EventListenerLists)
      for (EventListener* node = head; node; node = node->next) MarkRemoved(node);
    return;
  }
  for (EventListener*& head : EventListenerLists) {
    while (head) {
      EventListener* node = head;
      head = node->next;
      FreeListener(node);
    }
  }
  gRemovedPending = 0;
}

void EventNetMessageWrite(uint8_t out[kEventNetMessageSize], int32_t type, int32_t subject,
                          uint32_t objectUid, int32_t subjectMask, int32_t secondId,
                          uint32_t secondUid, int32_t secondMask, int32_t removeFlag) {
  std::memset(out, 0, kEventNetMessageSize);
  WriteLe16(out, static_cast<uint16_t>(kEventNetMessageSize));
  WriteLe16(out + 2, kEventNetMessageKind);
  out[8] = static_cast<uint8_t>(type);
  WriteLe32(out + 12, static_cast<uint32_t>(subject));
  WriteLe32(out + 16, objectUid);
  WriteLe32(out + 20, static_cast<uint32_t>(subjectMask));
  WriteLe32(out + 24, static_cast<uint32_t>(secondId));
  WriteLe32(out + 28, secondUid);
  WriteLe32(out + 32, static_cast<uint32_t>(secondMask));
  WriteLe32(out + 36, static_cast<uint32_t>(removeFlag));
}

bool EventNetMessageRead(const void* bytes, size_t size, EventNetMessage* out) {
  if (!bytes || size < kEventNetMessageSize) return false;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  std::memset(out, 0, sizeof *out);
  out->length = ReadLe16(p);
  out->kind = ReadLe16(p + 2);
  out->uid = ReadLe32(p + 4);
  out->type = static_cast<int8_t>(p[8]);
  out->subject = static_cast<int32_t>(ReadLe32(p + 12));
  out->objectUid = ReadLe32(p + 16);
  out->subjectMask = static_cast<int32_t>(ReadLe32(p + 20));
  out->secondId = static_cast<int32_t>(ReadLe32(p + 24));
  out->secondUid = ReadLe32(p + 28);
  out->secondMask = static_cast<int32_t>(ReadLe32(p + 32));
  out->removeFlag = static_cast<int32_t>(ReadLe32(p + 36));
  return true;
}
