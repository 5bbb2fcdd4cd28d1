#include "world/worldseams.h"

#include <map>

#include "shell/maths.h"

namespace {
constexpr uint32_t kStartCentre = (16u << 16) | 16u;
uint32_t gCameraCentre = kStartCentre;
std::map<uint32_t, uint32_t> gItems;
}  // namespace

void SetConcealment(int) {}

uint32_t CameraCentrePoint() { return gCameraCentre; }

bool ItemPositionFromUid(uint32_t uid, uint32_t* point) {
  auto it = gItems.find(uid);
  if (it == gItems.end()) return false;
  *point = it->second;
  return true;
}

void SeamSetCameraCentre(int x, int y) { gCameraCentre = PackPoint(x, y); }
void SeamPlaceItem(uint32_t uid, int x, int y) { gItems[uid] = PackPoint(x, y); }
void SeamRemoveItem(uint32_t uid) { gItems.erase(uid); }

void ResetWorldSeams() {
  gCameraCentre = kStartCentre;
  gItems.clear();
}
