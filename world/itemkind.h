#pragma once
// What differs by item kind, chosen by a switch on the item type: the
// per-frame update, damage, healing, death, deploy and undeploy, freeing and
// the removal of gone items, the items section of saved games, the reset at
// the start of a mission part, and the class bits event listeners match.
#include <cstdint>

struct Item;
struct SaveStream;

// Items section of saved games.
constexpr uint32_t kItemsSectionTag = 0x06660007;
constexpr uint32_t kItemsSectionEnd = 0x06660001;
constexpr uint32_t kItemRecordTag = 0x06660000;
// Name records of carry-over files.
constexpr uint32_t kItemNameTag = 0x06660669;
constexpr uint32_t kItemNoNameTag = 0x06660670;
constexpr uint32_t kItemNameBufferSize = 256;
// Gone items freed in one frame at most; the rest wait for the next.
constexpr int kMaxGoneItemsPerFrame = 8000;
// Damage that leads to damage deeper than this (a chain of carried items
// that loops back) stops there.
constexpr int kMaxDamageDepth = 16;

// The number of the current update pass.
extern uint32_t ItemUpdatePass;

// Raises an event with the item as subject and the second (or none).
void RaiseItemEvent(int type, const Item* item, const Item* second, int delayMs = 0, int lowPriority = 0);

void ItemUpdate(Item* item);
void ItemsUpdateAll();

void ItemDamage(Item* item, int amount, int kind, uint32_t attackerUid, int direction, int fromNetwork);
void ItemHeal(Item* item, int percent, Item* healer);
void TriggerItemDestroyed(Item* item, int kind, uint32_t killerUid);
void TriggerItemPickedUp(Item* item, Item* carrier);
void TriggerItemDropped(Item* item, Item* carrier);

// altitude -10000 keeps the item on the ground, facing -1 keeps its facing.
void ItemDeploy(Item* item, uint32_t position, int fullHealth, int fromNetwork, int altitude, int facing);
void ItemUndeploy(Item* item);

// 1, or 0 when asked to remove an item that is not in the index.
int FreeItem(Item* item, int removeFromIndex);
void RemoveGoneItems();
void FreeAllItems();
void FreeAllItemsKeepIds();

// 1 on success.
int SaveItems(SaveStream* stream);
int LoadItems(SaveStream* stream);
int SaveItem(SaveStream* stream, Item* item);
// The re-created item, or null with nothing of it left in the world.
Item* LoadItem(SaveStream* stream, int carryOver);
// Brings a restored item's speed and hit box within the 16-bit world, so
// sums with positions cannot overflow (saves are untrusted).
void KeepRestoredMotionInRange(Item* item);
int SaveItemName(SaveStream* stream, Item* item);
int LoadItemName(SaveStream* stream, Item* item);

void ResetItemsForLoad();
uint32_t ItemClassMask(const Item* item);

// Module state back to its start: no update pass under way, no damage
// nesting (each level load).
void ItemKindReset();
