#include "world/worldseams.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "missions/event.h"
#include "net/comm.h"
#include "shell/gameinfo.h"

namespace {
// Sorted by uid, as the real index.
std::vector<Item*> gIndex;
uint32_t gCounter[8] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};

bool UidLess(const Item* item, uint32_t uid) { return item->Uid < uid; }
}  // namespace

void SetConcealment(int) {}

void UidListInit(UidList* list) { *list = UidList{0, 0, nullptr}; }
void UidListFree(UidList* list) {
  std::free(list->array);
  *list = UidList{0, 0, nullptr};
}

Item* ItemFromUid(uint32_t uid) {
  if (uid < 1000) return nullptr;
  auto it = std::lower_bound(gIndex.begin(), gIndex.end(), uid, UidLess);
  return it != gIndex.end() && (*it)->Uid == uid ? *it : nullptr;
}

uint32_t AllocItemUid(Item* item, uint32_t uidHint) {
  int army = item->Army & 7;
  uint32_t uid = uidHint;
  if (uid == 0) uid = static_cast<uint32_t>(army) << 21 | gCounter[army]++;
  else gCounter[army] = std::max(gCounter[army] + 1, (uid & 0x1FFFFF) + 1);
  item->Uid = uid;
  auto it = std::lower_bound(gIndex.begin(), gIndex.end(), uid, UidLess);
  if (it == gIndex.end() || (*it)->Uid != uid) gIndex.insert(it, item);
  return uid;
}

void ItemIndexReset() {
  gIndex.clear();
  std::fill(std::begin(gCounter), std::end(gCounter), 1000u);
}

void EventMessageNetSend(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                         int32_t secondId, uint32_t secondUid, int32_t secondMask,
                         int32_t removeFlag) {
  if (GameInfo.NetworkMode == 0) return;
  uint8_t message[kEventNetMessageSize];
  EventNetMessageWrite(message, type, subject, objectUid, subjectMask, secondId, secondUid,
                       secondMask, removeFlag);
  ArmyMessageSend(message);
}
