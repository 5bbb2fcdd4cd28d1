/*
 * Stands in for objects and notice items: most calls are noted through the KindSeam functions and
 * do little else. The saved form after the header is just the 32-bit object id, which both savers
 * write and LoadStandIn reads back for both loaders.
 */
#include "world/objseam16.h"

#include "shell/savestream.h"
#include "units/kindseams.h"
#include "world/item.h"
#include "world/mapseams.h"

namespace {
// A failed read returns null before any record is made. The note is taken even when no record came
// back, so item may be null there.
Item* LoadStandIn(SaveStream* stream, const Item* header, const char* what) {
  uint32_t id = 0;
  if (!ReadU32(stream, &id)) return nullptr;
  Item* item = KindSeamLoadRecord(header);
  if (item) SeamSetObjectId(item, id);
  KindSeamNote(what, item);
  return item;
}
}  // namespace

void UpdateObject(Item* object) { KindSeamNote("UpdateObject", object); }
void DestroyObject(Item* object, int unlink) { KindSeamFree(object, unlink); }

void DamageObject(Item* object, int amount, int direction, int kind, uint32_t attackerUid, int child) {
  KindSeamNote("DamageObject", object, amount, direction, kind);
  // The note's arguments have no place for the attacker, so it is put into the last noted call.
  if (!KindSeamCalls().empty()) KindSeamCalls().back().attacker = attackerUid;
  (void)child;
  object->Health -= amount;
}

int SaveObject(SaveStream* stream, Item* object) {
  // When saving is not allowed nothing is written and the result is 0.
  return KindSeamSaveAllowed() && WriteU32(stream, ObjectIdOf(object));
}
Item* LoadObject(SaveStream* stream, const Item* header) { return LoadStandIn(stream, header, "LoadObject"); }

int ChangeObjectFrame(Item* object, int variant, int) {
  const uint32_t id = ObjectIdOf(object);
  // The variant is the low 7 bits of the id. The same variant returns 0 without a note.
  if (static_cast<int>(id & 0x7F) == variant) return 0;
  SeamSetObjectId(object, (id & ~0x7Fu) | static_cast<uint32_t>(variant & 0x7F));
  KindSeamNote("ChangeObjectFrame", object, variant);
  return 1;
}

// The limits are the widths of the id's fields: 7 bits, 10 bits and 7 bits. (45, 12, 0) gives 12,
// (3, 12, 0) gives 0 and (45, 1024, 0) gives -1.
int FindObjectTemplate(int category, int subtype, int variant) {
  if (category < 0 || category > 0x7F || subtype < 0 || subtype > 0x3FF || variant < 0 || variant > 0x7F) return -1;
  // A power-up's template stands for its weapon type.
  return category == 45 ? subtype : 0;
}

void UpdateNoticeItem(Item* notice) { KindSeamNote("UpdateNoticeItem", notice); }
void DestroyNoticeItem(Item* notice, int unlink) { KindSeamFree(notice, unlink); }
int SaveNoticeItem(SaveStream* stream, Item* notice) {
  return KindSeamSaveAllowed() && WriteU32(stream, ObjectIdOf(notice));
}
Item* LoadNoticeItem(SaveStream* stream, const Item* header) {
  return LoadStandIn(stream, header, "LoadNoticeItem");
}
