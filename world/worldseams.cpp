#include "world/worldseams.h"

#include "missions/event.h"
#include "net/comm.h"
#include "shell/gameinfo.h"
#include "world/item.h"

int32_t AnimMoveSpeed(const DisplayElement*) { return 0; }


void EventMessageNetSend(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                         int32_t secondId, uint32_t secondUid, int32_t secondMask,
                         int32_t removeFlag) {
  if (GameInfo.NetworkMode == 0) return;
  uint8_t message[kEventNetMessageSize];
  EventNetMessageWrite(message, type, subject, objectUid, subjectMask, secondId, secondUid,
                       secondMask, removeFlag);
  ArmyMessageSend(message);
}

void itemUnDeployMessageSend(Item*) {}
