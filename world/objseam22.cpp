/*
 * Holds object templates in a list whose position is the template index, and a pass-through value
 * per item address. The readers go through At, so a bad index yields 0 instead of reading past the
 * list. ObjSeam22Reset empties both, after which earlier indexes mean nothing.
 */
#include "world/objseam22.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace {
struct Template {
  uint32_t objectId;
  int hitPoints;
  int height;
};
std::vector<Template> gTemplates;
std::unordered_map<const Item*, int> gPassThrough;

// The pointer holds only until the next template is added, since the vector may move.
const Template* At(int index) {
  return index >= 0 && static_cast<size_t>(index) < gTemplates.size() ? &gTemplates[index] : nullptr;
}
}  // namespace

uint32_t TemplateObjectId(int templateIndex) {
  const Template* t = At(templateIndex);
  return t ? t->objectId : 0;
}
int TemplateHitPoints(int templateIndex) {
  const Template* t = At(templateIndex);
  return t ? t->hitPoints : 0;
}
int TemplateHeight(int templateIndex) {
  const Template* t = At(templateIndex);
  return t ? t->height : 0;
}
int TemplateIndexOfId(uint32_t objectId) {
  // With duplicate ids the first one registered wins.
  for (size_t i = 0; i < gTemplates.size(); ++i)
    if (gTemplates[i].objectId == objectId) return static_cast<int>(i);
  return -1;
}
int ObjSeam22AddTemplate(uint32_t objectId, int hitPoints, int height) {
  gTemplates.push_back({objectId, hitPoints, height});
  return static_cast<int>(gTemplates.size() - 1);
}
void ObjSeam22Reset() {
  gTemplates.clear();
  gPassThrough.clear();
}
int ObjectPassThrough(Item* item) {
  auto it = gPassThrough.find(item);
  // Only the low byte is returned: a stored 0x105 reads as 5.
  return it == gPassThrough.end() ? 0 : it->second & 0xFF;
}
void ObjSeam22SetPassThrough(const Item* item, int value) { gPassThrough[item] = value; }
