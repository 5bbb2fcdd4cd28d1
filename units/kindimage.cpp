/*
 * Gives an item one display part and keeps it in step with the item. Position, facing and lift are
 * copied into the part when it is made, so KindImagePlace has to be called again after the item
 * moves. KindImageStep advances the animation and reports its end.
 */
#include "units/kindimage.h"

#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "world/item.h"
#include "world/itemparts.h"

namespace {

DisplayElement* OnePart(Item* item, int lift, const uint8_t* remap) {
  const Rect part{0, 0, 64, 64};
  const Rect box{-2, -2, 2, 2};
  if (!InitItemParts(&item->Parts, 1, &part, item->X, item->Y, box, remap, item)) return nullptr;
  DisplayElement* e = ItemElement(item);
  e->facing = item->Facing;
  e->lift = static_cast<int16_t>(lift);
  return e;
}

}  // namespace

int KindImageInit(Item* item, Anim* anim, int command, int lift, bool shown, const uint8_t* remap) {
  // A set that is not loaded is refused before InitItemParts, so no part is made for it.
  if (!item || !anim || !AnimIsLoaded(anim)) return 0;
  DisplayElement* e = OnePart(item, lift, remap);
  if (!e) return 0;
  e->anim = anim;
  AnimSetCommand(e, command, 1, 100);
  if (shown) DisplayElementShow(e);
  else DisplayElementHide(e);
  DispUpdateElement(e, 1, &MapDisplayGrid);
  return 1;
}

int KindImagePlain(Item* item, int lift) {
  if (!item) return 0;
  DisplayElement* e = OnePart(item, lift, nullptr);
  if (!e) return 0;
  e->frameStart = GameInfo.GameClockMs;
  DisplayElementShow(e);
  return 1;
}

void KindImagePlace(Item* item, int lift) {
  DisplayElement* e = ItemElement(item);
  if (!e) return;
  e->position = PackPoint(item->X, item->Y);
  e->facing = item->Facing;
  e->lift = static_cast<int16_t>(lift);
  DisplayElementShow(e);
  DispUpdateElement(e, 1, &MapDisplayGrid);
}

int KindImageStep(Item* item) {
  DisplayElement* e = ItemElement(item);
  // A part without a set, as KindImagePlain makes it, reports no end here.
  if (!e || !e->anim) return 0;
  AnimStep(e, 100);
  return AnimIsFinished(e);
}
