/*
 * Runs the short-lived effects of a level (debris, flashes, smoke, flames, fires) and the marks
 * and wrecks left on the ground. Spawn functions take an entry from one of two fixed pools, and
 * EffectsUpdate walks both each frame, moving, ageing and removing entries. Debris that comes to
 * rest turns into a decal, while fires and smoke columns spawn further effects from inside the
 * walk. Pools and decal lists share one chain scheme: entries packed from slot 1, linked from
 * oldest to newest, with slot 0 as sentinel. Removal moves the last entry, so indices and
 * references do not outlive it.
 */
#include "world/wobject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "missions/nametable.h"
#include "net/comm.h"
#include "shell/army.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/sprite.h"
#include "shell/timer.h"
#include "units/explosions.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/itemparts.h"
#include "world/map.h"

// SmallEffects holds debris, smoke emitters, flames and fires; LargeEffects holds muzzle flashes
// and smoke puffs.
EffectPool SmallEffects;
EffectPool LargeEffects;
DecalList ScorchMarks;
DecalList Wrecks;

namespace {

constexpr int kDebrisVariants = 10, kDebrisFrames = 3;
constexpr int kFlashRows = 4, kFlashFrames = 32, kFlashInterval = 166;
constexpr int kTrailRows = 8, kTrailFrames = 8;
constexpr int kScorchFrames = 6;
constexpr int kPuffStages = 4, kPuffInterval = 120;
constexpr int kFlameVariants = 3, kFlameFrames = 8, kFlameDuration = 1000;
constexpr int kColumnDuration = 95000, kFireDuration = 10000;
constexpr int kFireStep = 300, kColumnStep = 300, kFlameStep = 100;
constexpr int kDetailFps = 15;
constexpr int kWaterSplash = 147, kWreckSplash = 144;

struct DebrisLook {
  int dx, dy, height;
};
constexpr DebrisLook kDebrisLook[kDebrisVariants] = {{-3, 0, 6}, {3, 0, 6}, {0, 0, 6}, {0, 0, 9}, {-3, 0, 3},
                                                     {3, 0, 3},  {0, 0, 4}, {0, 0, 2}, {0, 0, 4}, {0, 0, 6}};
// Direction offsets of the variants flung by SpawnDirectionalDebris; -1
// flies at random.
constexpr int kDirectionalOffset[7] = {64, -64, -1, 0, -100, -154, -1};
struct DirectionalRow {
  int count;
  int variants[4];
};
// Indexed by eighths of a circle. count has to be obeyed, because the unused places are zero and 0
// is itself a valid variant.
constexpr DirectionalRow kDirectionalRows[8] = {{2, {0, 1}},    {2, {4, 5}},       {3, {1, 3, 4}},
                                                {4, {1, 3, 4, 5}}, {1, {3}},        {3, {3, 4, 5}},
                                                {3, {0, 4, 5}}, {4, {0, 1, 4, 5}}};
// An entry's count starts at 1 and a stage ends when it reaches the number here, so the stages
// last 1, 2, 3 and 4 steps and the puff vanishes on its tenth.
constexpr int kPuffStageSteps[kPuffStages] = {2, 3, 4, 5};

Sprite* gDebris[kDebrisVariants][kDebrisFrames];
Sprite* gFlashes[kFlashRows][kFlashFrames];
Sprite* gTrail[kTrailRows][kTrailFrames];
Sprite* gScorch[kScorchFrames];
Sprite* gPuffs[kPuffStages];
Sprite* gFlames[kFlameVariants][kFlameFrames];

bool DetailOn() { return FramesPerSecond >= kDetailFps; }

// A random number 0..n-1 (0 when n is 0 or less).
int RandBelow(int n) { return n > 0 ? GameRand() % n : 0; }

bool InPlayArea(uint32_t point) { return PointInRect(MapPlayArea(), point) != 0; }

int TileMove(uint16_t tile) {
  // A missing layer or a tile outside the map reads as 0.
  return MapState.Layers.Move && tile < MapState.Layers.TileCount ? MapState.Layers.Move[tile] : 0;
}

bool OnScreen(const DisplayElement* e) {
  Rect common;
  // Without a picture the position stands in for the rectangle; smoke emitters, for one, have no
  // picture.
  if (e->image) return IntersectRect(e->rect, MapState.ScreenRect, &common) != 0;
  return PointInRect(MapState.ScreenRect, e->position) != 0;
}

void Refresh(DisplayElement* e) { DispUpdateElement(e, 0, &MapDisplayGrid); }

void Hide(DisplayElement* e) {
  if (!DisplayElementIsShown(e)) return;
  DisplayElementHide(e);
  Refresh(e);
}

// A fresh element state, keeping the element's grid links.
void ResetElement(DisplayElement* e, Sprite* image, uint32_t position) {
  // The links were allocated once by MakeElements and serve every effect that later uses this
  // element, so they must survive the initialisation.
  DispGridLink* links = e->links;
  const uint8_t linkCount = e->linkCount;
  DisplayElementInit(e, image, PointX(position), PointY(position));
  e->links = links;
  e->linkCount = linkCount;
}

// The pictures are held while a level runs. A cache emptied under them (a
// level given up half-way) leaves freed pointers, which are forgotten, not
// used or released.
std::unordered_set<const Sprite*> CachedSprites() {
  std::unordered_set<const Sprite*> cached;
  for (int i = 0; i < SpriteCacheCount(); ++i)
    if (const Sprite* s = SpriteCacheEntry(i)) cached.insert(s);
  return cached;
}

bool StillCached(const Sprite* s, int number, int frame, const std::unordered_set<const Sprite*>& cached) {
  // The order matters: s may point to freed memory, so its key is read only after the address was
  // found in the cache. The key then catches an address that now belongs to another picture.
  return s && cached.count(s) && s->key == MakeSpriteKey(kEffectSpriteFolder, number, frame);
}

void Hold(Sprite*& slot, int number, int frame, uint32_t flags, const std::unordered_set<const Sprite*>& cached) {
  // A slot still valid is left alone, so loading twice does not take a second hold.
  if (!StillCached(slot, number, frame, cached)) slot = GetSprite(kEffectSpriteFolder, number, frame, flags, 1);
}

void Drop(Sprite*& slot, int number, int frame, const std::unordered_set<const Sprite*>& cached) {
  // Number and frame must be the ones given to Hold; otherwise the key differs and the pointer is
  // forgotten without a release.
  if (StillCached(slot, number, frame, cached)) ReleaseSprite(slot);
  slot = nullptr;
}

bool MakeElements(DisplayElement** elements, int count, int width, int height) {
  *elements = static_cast<DisplayElement*>(TrackedCalloc(static_cast<size_t>(count), sizeof(DisplayElement)));
  if (!*elements) return false;
  for (int i = 0; i < count; ++i) {
    DisplayElementInit(&(*elements)[i], nullptr, 0, 0);
    DispAllocLinks(width, height, &(*elements)[i], &MapDisplayGrid);
  }
  return true;
}

void FreeElements(DisplayElement** elements, int count) {
  if (!*elements) return;
  // Elements leave the grid before their memory goes, or the grid would keep pointers into freed
  // storage. count must be the number given to MakeElements.
  for (int i = 0; i < count; ++i) DispUnlinkElement(&(*elements)[i], &MapDisplayGrid);
  TrackedFree(*elements);
  *elements = nullptr;
}

// The chain operations shared by the pools and the decal lists: entries of
// type T with element, prev and next; entry 0 the sentinel.
template <typename T>
int ChainAdd(T* entries, int32_t& used, int32_t& newest) {
  // The caller has to make sure a slot is free. In an empty chain newest is 0, so the sentinel
  // takes the forward link and the first entry needs no special case.
  const int index = ++used;
  T& e = entries[index];
  e.index = index;
  e.prev = newest;
  e.next = 0;
  entries[newest].next = index;
  newest = index;
  return index;
}

template <typename T>
int ChainRemove(T* entries, int32_t& used, int32_t& newest, int index) {
  // Unlinks the entry, then fills its slot with the last one to keep slots 1 to used packed. With
  // a chain 1, 2, 3, removing 1 moves entry 3 into slot 1 and the chain reads 2, 1: chain order is
  // age, slot order is not. Returns the slot to visit next, 0 at the end.
  T& removed = entries[index];
  Hide(removed.element);
  const int prev = removed.prev, next = removed.next;
  entries[prev].next = next;
  if (next) entries[next].prev = prev;
  if (newest == index) newest = prev;
  const int last = used;
  int visitNext = next;
  if (index != last) {
    // The two slots trade elements. The moved entry keeps the one it is drawn with, and the freed
    // one waits in the vacated slot, so each element still has exactly one entry.
    DisplayElement* freed = removed.element;
    removed = entries[last];
    removed.index = index;
    freed->flags = 0;
    entries[last].element = freed;
    // Unlinking came first, so the copied prev and next cannot name the removed entry.
    entries[removed.prev].next = index;
    if (removed.next) entries[removed.next].prev = index;
    if (newest == last) newest = index;
    // If the successor was the entry just moved, the walk has to go on at its new slot. Removing 2
    // from the chain 1, 2, 3 returns 2.
    if (next == last) visitNext = index;
  }
  entries[last].prev = entries[last].next = 0;
  --used;
  return visitNext;
}

// Removes exactly the quota: off-screen entries from the oldest on, then
// the oldest regardless.
template <typename T, typename Remove>
void ChainTrim(T* entries, int32_t& used, int quota, Remove remove) {
  // With a quota of 5 and three entries off screen, those three go first and then the two oldest.
  // Fewer entries than the quota simply empties the chain.
  int index = entries[0].next;
  while (quota > 0 && index != 0) {
    if (OnScreen(entries[index].element)) {
      index = entries[index].next;
      continue;
    }
    // The walk must continue from the returned slot, because the removal may have moved the
    // successor.
    index = remove(index);
    --quota;
  }
  while (quota > 0 && used > 0) {
    remove(entries[0].next);
    --quota;
  }
}

bool InitDecals(DecalList* list, int capacity, int size) {
  // Decals use the pool's layout: slot 0 is the sentinel, so at most capacity - 1 marks fit.
  list->count = list->newest = 0;
  list->capacity = capacity;
  list->entries = static_cast<DecalEntry*>(TrackedCalloc(static_cast<size_t>(capacity), sizeof(DecalEntry)));
  if (!list->entries || !MakeElements(&list->elements, capacity, size, size)) return false;
  for (int i = 0; i < capacity; ++i) list->entries[i].element = &list->elements[i];
  return true;
}

void FreeDecals(DecalList* list) {
  FreeElements(&list->elements, list->capacity);
  TrackedFree(list->entries);
  *list = DecalList{};
}

EffectEntry* PoolAdd(EffectPool* pool, int kind) {
  if (!pool->entries) return nullptr;
  // With a capacity of 100 and a reserve of 10, the 92nd effect finds 91 in use and first trims
  // 10. During an update it is added without trimming, up to 99.
  if (pool->used > pool->capacity - pool->reserve) {
    // Making room would move entries under a running walk; the reserve
    // leaves space for what an update spawns.
    if (!pool->updating) EffectPoolMakeRoom(pool);
    // Slot 0 is the sentinel, so the last usable index is capacity - 1. Callers get null and drop
    // the effect.
    if (pool->used >= pool->capacity - 1) return nullptr;
  }
  const int index = ChainAdd(pool->entries, pool->used, pool->newest);
  EffectEntry& e = pool->entries[index];
  // Clearing the entry would also wipe what ChainAdd has just set, so element, index and prev are
  // put back. next is 0 anyway for the newest entry.
  DisplayElement* element = e.element;
  const int32_t prev = e.prev;
  e = EffectEntry{};
  e.kind = kind;
  e.element = element;
  e.index = index;
  e.prev = prev;
  return &e;
}

void Place(EffectEntry& e, uint32_t position) {
  e.element->position = position;
  e.element->lift = static_cast<int16_t>(e.height);
  Refresh(e.element);
}

void SetImage(EffectEntry& e, Sprite* image) {
  // A picture that failed to load leaves the element with the one it had.
  if (image) DispSetImage(e.element, image, &MapDisplayGrid);
}

void AddDecal(DecalList* list, int trimAbove, void (*trim)(), const DisplayElement& look, uint32_t flags,
              int32_t depth) {
  if (!list->entries) return;
  // The list is trimmed well before it is full; if it is still full afterwards, the new mark is
  // dropped.
  if (list->count > trimAbove) trim();
  if (list->count >= list->capacity - 1) return;
  const int index = ChainAdd(list->entries, list->count, list->newest);
  DisplayElement* e = list->entries[index].element;
  // Only the looks are copied, so the decal does not depend on the element it came from, which may
  // be removed or reused.
  ResetElement(e, look.image, look.position);
  e->lift = look.lift;
  e->subDepth = look.subDepth;
  e->remap = look.remap;
  e->shadeTable = look.shadeTable ? look.shadeTable : ShadeTable;
  e->flags = flags | kDispShown;
  e->depth = depth;
  if (look.image) DispSetImage(e, look.image, &MapDisplayGrid);
  Refresh(e);
}

bool TileIsWater(int column, int row) {
  // Tiles outside the map count as dry.
  if (!TileInMap(column, row)) return false;
  const uint16_t tile = static_cast<uint16_t>(row * MapState.Header.Width + column);
  return (MapTileTrig(tile) & kTrigWater) != 0;
}

// Each step returns true when it removed the entry (index is then the next
// to visit).
bool UpdateDebris(EffectPool* pool, int& index, EffectEntry& e) {
  DisplayElement* el = e.element;
  e.age += static_cast<int32_t>(GameInfo.FrameStepMs);
  if (e.age <= e.interval) return false;
  e.age = 0;
  // A piece spins only while it moves vertically; at the top of its arc it keeps its frame for a
  // step.
  if (e.zStep != 0) {
    el->frameIndex = static_cast<uint8_t>((el->frameIndex + 1) % kDebrisFrames);
    SetImage(e, gDebris[e.variant][el->frameIndex]);
  }
  const uint32_t next = PackPoint(PointX(el->position) + e.xStep, PointY(el->position) + e.yStep);
  const uint16_t tile = PosToTileIndex(next);
  if (TileMove(tile) > kMoveBlocked - 1) {
    index = EffectPoolRemove(pool, index);
    return true;
  }
  // Both change together, so their difference stays baseAltitude: height is what gets drawn as
  // lift, altitude is what is compared with the ground.
  e.height += e.zStep;
  e.altitude += e.zStep;
  // Tests the point where the piece is drawn, raised by its height, not the ground point below it.
  if (!InPlayArea(PackPoint(PointX(next), PointY(next) - e.height))) {
    index = EffectPoolRemove(pool, index);
    return true;
  }
  const int ground = GroundHeight(tile);
  if (ground < e.altitude) {
    // Gravity: a piece starting at 3 rises by 3, 2, 1, 0 and then falls ever faster.
    e.zStep -= 1;
    Place(e, next);
    return false;
  }
  // The piece has reached the ground or gone below it, so it is set exactly onto the surface
  // before the landing is judged.
  e.height = ground - e.baseAltitude;
  e.altitude = ground;
  const uint8_t trig = MapTileTrig(tile);
  if (trig & kTrigWater) {
    CreateExplosion(PointX(next), PointY(next), 28, kWaterSplash, 4, 0, 0, 0, 0, 0);
    index = EffectPoolRemove(pool, index);
    return true;
  }
  if (trig & kTrigVerticalRun) {
    index = EffectPoolRemove(pool, index);
    return true;
  }
  if (e.zStep >= -4) {
    // Came to rest: it stays as a mark on the ground.
    DisplayElement look = *el;
    look.position = next;
    look.lift = static_cast<int16_t>(e.height);
    AddDecal(&ScorchMarks, kScorchTrimAbove, ScorchListTrim, look, 0x400, ElevToDepth(ground) - 998);
    index = EffectPoolRemove(pool, index);
    return true;
  }
  // The bounce returns about half the fall speed less 2, at most 7. A step of -9 shifts to -5 and
  // gives 3; -5 gives 1, and the next landing is then slow enough to rest.
  e.zStep = std::min(std::abs(e.zStep >> 1) - 2, 7);
  Place(e, next);
  return false;
}

bool UpdateSmokePuff(EffectPool* pool, int& index, EffectEntry& e) {
  DisplayElement* el = e.element;
  e.age += static_cast<int32_t>(GameInfo.FrameStepMs);
  if (e.age <= e.interval) return false;
  e.age = 0;
  if (++e.count >= kPuffStageSteps[e.variant]) {
    if (e.variant + 1 >= kPuffStages) {
      index = EffectPoolRemove(pool, index);
      return true;
    }
    ++e.variant;
    SetImage(e, gPuffs[e.variant]);
    // Stages 1, 2 and 3 use tables 3, 2 and 1; stage 0 has the plain ShadeTable.
    el->shadeTable = DarkenTables[kPuffStages - e.variant];
    e.count = 1;
  }
  e.height += 3;
  e.altitude += 3;
  const uint32_t next = PackPoint(PointX(el->position) + e.xStep, PointY(el->position) + e.yStep);
  if (!InPlayArea(next)) {
    index = EffectPoolRemove(pool, index);
    return true;
  }
  Place(e, next);
  return false;
}

void BurnAround(const EffectEntry& e, bool hurtOthers) {
  const Item* owner = ItemFromUid(e.ownerUid);
  // Damage is dealt only if the owner's army is local. A fire whose owner no longer exists counts
  // as army 4.
  if (!ArmyIsLocal(owner ? owner->Army : 4)) return;
  const int x = PointX(e.element->position), y = PointY(e.element->position);
  Item* found[kMaxQueryArray];
  // The area is 80 pixels square but reaches 64 up and 16 down from the fire's position.
  const int n = QueryToArray(GridQueryPixelsAll(Rect{x - 40, y - 64, x + 40, y + 16}, &MapDisplayGrid), found);
  uint32_t uids[kMaxQueryArray];
  for (int i = 0; i < n; ++i) uids[i] = found[i]->Uid;
  for (int i = 0; i < n; ++i) {
    // Damage may remove what the query found; each is resolved again.
    Item* item = ItemFromUid(uids[i]);
    // Things more than 16 above or below the fire are spared, even when they are inside the
    // rectangle.
    if (!item || std::abs(item->Altitude - e.altitude) > 16) continue;
    if (IsUnit(item)) {
      // A unitDamage of 10 gives u = 5 and a hit of 5 to 9. The lower bound of 1 keeps a weak fire
      // from doing nothing.
      const int u = std::max(e.unitDamage / 2, 1);
      ItemDamage(item, u + RandBelow(u), 1, e.ownerUid, 0, 0);
    } else if (hurtOthers && !IsLandmine(item)) {
      const int v = std::max(e.otherDamage / 2, 1);
      ItemDamage(item, v + RandBelow(v), 1, e.ownerUid, 0, 0);
    }
  }
}

}  // namespace

int EffectPoolInit(EffectPool* pool, int capacity, int reserve, int elementWidth, int elementHeight) {
  // A pool in use is released first, so it can be initialised again without a leak. That also
  // means the struct must be zeroed or valid on entry.
  EffectPoolFree(pool);
  pool->capacity = capacity;
  pool->reserve = reserve;
  pool->entries = static_cast<EffectEntry*>(TrackedCalloc(static_cast<size_t>(capacity), sizeof(EffectEntry)));
  if (!pool->entries || !MakeElements(&pool->elements, capacity, elementWidth, elementHeight)) {
    EffectPoolFree(pool);
    return 0;
  }
  for (int i = 0; i < capacity; ++i) pool->entries[i].element = &pool->elements[i];
  return 1;
}

void EffectPoolFree(EffectPool* pool) {
  // Needs the old capacity, so it has to run before the struct is reset.
  FreeElements(&pool->elements, pool->capacity);
  TrackedFree(pool->entries);
  *pool = EffectPool{};
}

void EffectsInit() {
  EffectsShutdown();
  InitDecals(&ScorchMarks, kScorchListSize, kScorchElementSize);
  InitDecals(&Wrecks, kWreckListSize, kWreckElementSize);
  EffectPoolInit(&SmallEffects, kSmallPoolSize, kSmallPoolReserve, kSmallElementSize, kSmallElementSize);
  EffectPoolInit(&LargeEffects, kLargePoolSize, kLargePoolReserve, kLargeElementSize, kLargeElementSize);
}

void EffectsShutdown() {
  EffectPoolFree(&SmallEffects);
  EffectPoolFree(&LargeEffects);
  FreeDecals(&ScorchMarks);
  FreeDecals(&Wrecks);
}

void LoadDebrisSprites() {
  // The snapshot is taken once per loader, as building it walks the whole cache.
  const auto cached = CachedSprites();
  for (int v = 0; v < kDebrisVariants; ++v)
    for (int f = 0; f < kDebrisFrames; ++f) Hold(gDebris[v][f], 100 + v, f, 4224, cached);
}

void LoadFlashSprites() {
  const auto cached = CachedSprites();
  for (int r = 0; r < kFlashRows; ++r)
    for (int f = 0; f < kFlashFrames; ++f) Hold(gFlashes[r][f], 200 + r, f, 4096, cached);
}

void LoadScorchSprites() {
  const auto cached = CachedSprites();
  for (int f = 0; f < kScorchFrames; ++f) {
    Hold(gScorch[f], 400, f, 512, cached);
    if (Sprite* s = gScorch[f]) {
      // Half the width is used for both axes, which puts the hot spot in the centre of a square
      // picture.
      const int half = (s->size.right - s->size.left) / 2;
      s->hotX = static_cast<int16_t>(half);
      s->hotY = static_cast<int16_t>(half);
    }
  }
}

void EffectsLoadSprites() {
  LoadDebrisSprites();
  LoadFlashSprites();
  LoadScorchSprites();
  // Taken anew, because the three loaders above may have changed the cache.
  const auto cached = CachedSprites();
  for (int r = 0; r < kTrailRows; ++r)
    for (int f = 0; f < kTrailFrames; ++f) Hold(gTrail[r][f], 300 + r, f, 4096, cached);
  for (int f = 0; f < kPuffStages; ++f) Hold(gPuffs[f], 420, f, 512, cached);
  for (int v = 0; v < kFlameVariants; ++v)
    for (int f = 0; f < kFlameFrames; ++f) Hold(gFlames[v][f], 450 + v, f, 4096, cached);
}

void EffectsFreeSprites() {
  const auto cached = CachedSprites();
  for (int v = 0; v < kDebrisVariants; ++v)
    for (int f = 0; f < kDebrisFrames; ++f) Drop(gDebris[v][f], 100 + v, f, cached);
  for (int r = 0; r < kFlashRows; ++r)
    for (int f = 0; f < kFlashFrames; ++f) Drop(gFlashes[r][f], 200 + r, f, cached);
  for (int r = 0; r < kTrailRows; ++r)
    for (int f = 0; f < kTrailFrames; ++f) Drop(gTrail[r][f], 300 + r, f, cached);
  for (int f = 0; f < kScorchFrames; ++f) Drop(gScorch[f], 400, f, cached);
  for (int f = 0; f < kPuffStages; ++f) Drop(gPuffs[f], 420, f, cached);
  for (int v = 0; v < kFlameVariants; ++v)
    for (int f = 0; f < kFlameFrames; ++f) Drop(gFlames[v][f], 450 + v, f, cached);
}

int EffectPoolRemove(EffectPool* pool, int index) {
  return ChainRemove(pool->entries, pool->used, pool->newest, index);
}

void EffectPoolMakeRoom(EffectPool* pool) {
  // The quota equals the reserve, so one trim wins back as much space as the reserve sets aside.
  ChainTrim(pool->entries, pool->used, pool->reserve, [pool](int i) { return EffectPoolRemove(pool, i); });
}

int ScorchListRemove(int index) { return ChainRemove(ScorchMarks.entries, ScorchMarks.count, ScorchMarks.newest, index); }
void ScorchListTrim() { ChainTrim(ScorchMarks.entries, ScorchMarks.count, kScorchTrimQuota, ScorchListRemove); }
int WreckListRemove(int index) { return ChainRemove(Wrecks.entries, Wrecks.count, Wrecks.newest, index); }
void WreckListTrim() { ChainTrim(Wrecks.entries, Wrecks.count, kWreckTrimQuota, WreckListRemove); }

void EffectsUpdate() {
  // The small pool goes first: its smoke columns put puffs into the large pool, which get their
  // first update in the same frame.
  EffectPoolUpdate(&SmallEffects);
  EffectPoolUpdate(&LargeEffects);
}

void EffectPoolUpdate(EffectPool* pool) {
  if (!pool->entries) return;
  // Keeps PoolAdd from trimming this pool while the walk holds a slot index and a reference into
  // it.
  pool->updating = 1;
  const int step = static_cast<int>(GameInfo.FrameStepMs);
  int index = pool->entries[0].next;
  while (index != 0) {
    EffectEntry& e = pool->entries[index];
    // An interval of zero marks an entry that the walk never ages or removes.
    if (e.interval == 0) {
      index = e.next;
      continue;
    }
    if (!InPlayArea(e.element->position)) {
      index = EffectPoolRemove(pool, index);
      continue;
    }
    bool removed = false;
    // After this e refers to a slot that may hold another entry, so each case leaves at once.
    auto remove = [&] {
      index = EffectPoolRemove(pool, index);
      removed = true;
    };
    switch (e.kind) {
      case kEffectDebris: removed = UpdateDebris(pool, index, e); break;
      case kEffectAttached:
        // Shown for exactly one frame.
        if (e.count == 0) {
          e.count = 1;
          DisplayElementShow(e.element);
          Refresh(e.element);
        } else {
          remove();
        }
        break;
      case kEffectSmokePuff: removed = UpdateSmokePuff(pool, index, e); break;
      case kEffectSmokeColumn:
        e.age += step;
        if (e.age > e.interval) {
          remove();
          break;
        }
        e.stepTimer += static_cast<uint32_t>(step);
        if (e.stepTimer >= kColumnStep) {
          e.stepTimer = 0;
          const uint32_t at = e.element->position;
          // A column gives off a puff every 300 ms or so, 15 above the ground and shifted by -4, 0
          // or 4 pixels.
          SpawnSmokePuff(PackPoint(PointX(at) + 4 * (RandBelow(3) - 1), PointY(at)), 15);
        }
        break;
      case kEffectFlame:
        e.age += step;
        e.stepTimer += static_cast<uint32_t>(step);
        if (e.age > e.interval) {
          remove();
          break;
        }
        if (e.stepTimer >= kFlameStep) {
          e.stepTimer = 0;
          DisplayElement* el = e.element;
          // Frames 0 to 5 loop while the flame burns, and 6 and 7 are kept for its end. With 1000
          // ms to live, a step after 900 shows frame 6 and one after 950 shows frame 7.
          if (e.interval - e.age < kFlameStep)
            el->frameIndex = static_cast<uint8_t>(6 + (e.age > e.interval - kFlameStep / 2 ? 1 : 0));
          else
            el->frameIndex = static_cast<uint8_t>((el->frameIndex + 1) % 6);
          SetImage(e, gFlames[e.variant][el->frameIndex]);
          Refresh(el);
        }
        break;
      case kEffectBurningFire: {
        e.age += step;
        if (e.age > e.interval) {
          remove();
          break;
        }
        e.stepTimer += static_cast<uint32_t>(step);
        if (e.stepTimer < kFireStep) break;
        e.stepTimer = 0;
        const uint32_t at = e.element->position;
        // The sideways shift lies between -16 and 14 and is often 0, so the flames crowd around
        // the centre.
        const int across = RandBelow(3) * (RandBelow(16) - 8);
        SpawnFlame(PackPoint(PointX(at) + across, PointY(at) - RandBelow(16)), RandBelow(kFlameVariants), e.altitude);
        // The spawn may not move entries while the walk runs, so e stays.
        const bool hurtOthers = ++e.count >= 10;
        // Units burn at each step, other items only at every tenth, roughly every three seconds.
        if (hurtOthers) e.count = 0;
        // A copy, so the owner and damage values stay fixed whatever the damage sets off in the
        // pools.
        const EffectEntry fire = e;
        BurnAround(fire, hurtOthers);
        break;
      }
      default: break;
    }
    // Read only now, since the step may have appended entries. A flame spawned by the newest fire
    // is therefore visited in this same walk.
    if (!removed) index = pool->entries[index].next;
  }
  pool->updating = 0;
}

void SpawnDebris(uint32_t point, const uint8_t* remap, int variant, int spread, int altitude, int direction) {
  if (!InPlayArea(point) || variant < 0 || variant >= kDebrisVariants) return;
  EffectEntry* e = PoolAdd(&SmallEffects, kEffectDebris);
  if (!e) return;
  const int s = spread, half = spread >> 1;
  // A spread of 9 without a direction gives steps of -4 to 4 on both axes. The upward speed is 4
  // to 7 with or without one.
  if (direction < 0) {
    e->xStep = RandBelow(s) - half;
    e->yStep = RandBelow(s) - half;
  } else {
    e->xStep = static_cast<int>(s * DirectionDX(direction & 255));
    e->yStep = static_cast<int>(s * DirectionDYScaled(direction & 255));
  }
  e->zStep = RandBelow(half) + half;
  // Each piece gets its own pace of 25 to 99 ms, so pieces flung together do not move in step.
  e->interval = 25 + RandBelow(75);
  e->baseAltitude = altitude;
  e->variant = static_cast<uint8_t>(variant);
  const DebrisLook& look = kDebrisLook[variant];
  e->height = look.height;
  e->altitude = look.height + altitude;
  DisplayElement* el = e->element;
  ResetElement(el, nullptr, PackPoint(PointX(point) + look.dx, PointY(point) + look.dy));
  el->flags = 0x8400;
  el->remap = remap;
  // One below the depth for its altitude. It is set here and not changed as the piece flies.
  el->depth = ElevToDepth(e->altitude) - 1;
  SetImage(*e, gDebris[variant][0]);
  Place(*e, el->position);
}

void SpawnDeathDebris(Item* unit) {
  if (!unit) return;
  const DisplayElement* main = ItemElement(unit);
  const uint8_t* remap = main ? main->remap : nullptr;
  const uint32_t at = PackPoint(unit->X, unit->Y);
  // Variants 0 to 5 fly once each, followed by 6 to 10 pieces picked from 7 to 9, so 12 to 16 in
  // all.
  for (int v = 0; v <= 5; ++v) SpawnDebris(at, remap, v, 9, unit->Altitude, -1);
  const int more = 6 + RandBelow(5);
  for (int i = 0; i < more; ++i) SpawnDebris(at, remap, 7 + RandBelow(3), 9, unit->Altitude, -1);
}

void SpawnHitDebris(uint32_t point, const uint8_t* remap, int, int altitude) {
  if (!DetailOn()) return;
  const int roll = RandBelow(10);
  // Six hits in ten throw one piece, three throw two and one throws three.
  const int pieces = roll < 6 ? 1 : roll < 9 ? 2 : 3;
  for (int i = 0; i < pieces; ++i) SpawnDebris(point, remap, 7 + RandBelow(3), 11, altitude, -1);
}

void SpawnDirectionalDebris(uint32_t point, int angle, const uint8_t* remap, int altitude) {
  // Rounds the angle to the nearest eighth of a 256-step circle: 15 gives row 0, and 16 to 47 give
  // row 1.
  const int row = (angle + 16) >> 5;
  if (row < 0 || row > 7) return;
  const DirectionalRow& r = kDirectionalRows[row];
  for (int i = 0; i < r.count; ++i) {
    const int v = r.variants[i];
    const int offset = kDirectionalOffset[v];
    SpawnDebris(point, remap, v, 7, altitude, offset == -1 ? -1 : (offset + row) & 255);
  }
}

void SpawnMuzzleFlash(int x, int y, int height, int direction, int row, int altitude, Item* owner,
                      uint32_t elementFlags) {
  if (!DetailOn() || row < 0 || row >= kFlashRows) return;
  EffectEntry* e = PoolAdd(&LargeEffects, kEffectAttached);
  if (!e) return;
  const int n = kFlashFrames, h = 256 / n;
  // Rounds the direction to one of 32 frames, 8 steps each. Direction 3 gives frame 0 and 4 gives
  // frame 1, while 252 wraps round to 0.
  int frame = ((direction + h / 2) & 255) / h;
  if (frame >= n) frame -= n;
  // Only has to be above zero, so that the update walk does not skip the entry. The flash is shown
  // by one walk and removed by the next, whatever the value.
  e->interval = kFlashInterval;
  e->ownerUid = owner ? owner->Uid : 0;
  e->height = height;
  e->altitude = altitude;
  DisplayElement* el = e->element;
  ResetElement(el, nullptr, PackPoint(x, y + 1));
  el->flags = elementFlags | 0x8400;
  el->owner = owner;
  const DisplayElement* main = owner ? ItemElement(owner) : nullptr;
  // The flash takes the depth of the owner's element, so that the two sort together; without one,
  // the altitude decides.
  el->depth = main ? main->depth : ElevToDepth(altitude);
  SetImage(*e, gFlashes[row][frame]);
  Place(*e, el->position);
}

void SpawnSmokePuff(uint32_t point, int height) {
  if (!DetailOn() || !InPlayArea(point)) return;
  EffectEntry* e = PoolAdd(&LargeEffects, kEffectSmokePuff);
  if (!e) return;
  // Each step drifts 3 pixels right and 1 up, on top of the 3 the update adds to the height.
  e->xStep = 3;
  e->yStep = -1;
  e->interval = kPuffInterval;
  e->count = 1;
  e->height = height;
  e->altitude = height + GroundHeight(PosToTileIndex(point));
  DisplayElement* el = e->element;
  ResetElement(el, nullptr, point);
  el->flags = kDispShown;
  el->shadeTable = ShadeTable;
  el->depth = 1010;
  SetImage(*e, gPuffs[0]);
  Place(*e, point);
}

void SpawnSmokeEmitter(uint32_t point, int value, int duration) {
  if (!DetailOn() || !InPlayArea(point)) return;
  EffectEntry* e = PoolAdd(&SmallEffects, kEffectSmokeColumn);
  if (!e) return;
  e->value = value;
  // A duration of zero or less means the default of 95 seconds.
  e->interval = duration > 0 ? duration : kColumnDuration;
  e->altitude = GroundHeight(PosToTileIndex(point));
  ResetElement(e->element, nullptr, point);
  e->element->depth = 30000;
  Place(*e, point);
}

void SpawnFlame(uint32_t point, int variant, int altitude) {
  if (!InPlayArea(point) || variant < 0 || variant >= kFlameVariants) return;
  EffectEntry* e = PoolAdd(&SmallEffects, kEffectFlame);
  if (!e) return;
  e->variant = static_cast<uint8_t>(variant);
  e->interval = kFlameDuration;
  e->altitude = altitude;
  // The caller gives an absolute altitude; the lift is what remains above the ground at that
  // point.
  e->height = altitude - GroundHeight(PosToTileIndex(point));
  DisplayElement* el = e->element;
  ResetElement(el, nullptr, point);
  el->flags = kDispShown;
  el->depth = ElevToDepth(altitude) + 1010;
  SetImage(*e, gFlames[variant][0]);
  Place(*e, point);
}

void SpawnBurningFire(uint32_t point, uint32_t ownerUid, int, int altitude, int duration, int unitDamage,
                      int otherDamage) {
  if (!InPlayArea(point)) return;
  EffectEntry* e = PoolAdd(&SmallEffects, kEffectBurningFire);
  if (!e) return;
  e->ownerUid = ownerUid;
  e->interval = duration > 0 ? duration : kFireDuration;
  e->unitDamage = unitDamage;
  e->otherDamage = otherDamage;
  e->altitude = altitude;
  DisplayElement* el = e->element;
  ResetElement(el, gFlames[0][0], point);
  el->depth = ElevToDepth(altitude);
  Place(*e, point);
  // The first flame appears at once instead of after the first 300 ms step. This has to stay last:
  // outside an update it may trim the pool and move the fire's entry, leaving e stale.
  SpawnFlame(point, RandBelow(kFlameVariants), altitude);
}

void AddScorchMark(int x, int y, int frame) {
  if (frame < 0 || frame >= kScorchFrames) return;
  const uint16_t tile = PosToTileIndex(PackPoint(x, y));
  // The mark is given up if its own tile or one of the eight around it is water, so that it does
  // not reach over a shore.
  const int column = TileColumn(tile), row = TileRow(tile);
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc)
      if (TileIsWater(column + dc, row + dr)) return;
  // A temporary element carries picture and position; AddDecal copies what it needs from it.
  DisplayElement look;
  DisplayElementInit(&look, gScorch[frame], x, y);
  AddDecal(&ScorchMarks, kScorchTrimAbove, ScorchListTrim, look, 0, ElevToDepth(GroundHeight(tile)) - 998);
}

void LeaveWreckDecal(DisplayElement* element) {
  if (!element) return;
  const uint16_t tile = PosToTileIndex(element->position);
  // On water or blocked ground no wreck stays; an explosion effect takes its place.
  if ((MapTileTrig(tile) & kTrigWater) || TileMove(tile) >= kMoveBlocked) {
    CreateExplosion(PointX(element->position), PointY(element->position), 0, kWreckSplash, LocalArmy, 0, 0, 0, 0, 0);
    return;
  }
  if (const Item* owner = element->owner; owner && owner->Type == kItemTypeTrooper) {
    const NameTableEntry* name = NameTableAt(owner->NameIndex);
    // Troopers whose table name begins with 111 leave no wreck.
    if (name && std::strncmp(name->name, "111", 3) == 0) return;
  }
  // One less than the original's depth, so that the wreck does not tie with the element it is
  // copied from.
  AddDecal(&Wrecks, kWreckTrimAbove, WreckListTrim, *element, 0, element->depth - 1);
}

int EffectFrameByAge(DisplayElement* element, int facing) {
  // Unsigned subtraction keeps the age right even when the clock wraps.
  const uint32_t age = GameInfo.GameClockMs - element->frameStart;
  // Each frame lasts 200 ms, so an age of 450 gives frame 2, and from 1400 on it stays at 7.
  const int frame = static_cast<int>(std::min<uint32_t>(age / 200, kTrailFrames - 1));
  const int row = DirIndexFromBits(facing, 3) & (kTrailRows - 1);
  if (gTrail[row][frame]) DispSetImage(element, gTrail[row][frame], &MapDisplayGrid);
  // Returns 0 once the last frame is reached, telling the caller that the sequence is over, even
  // if a picture is missing.
  return frame < kTrailFrames - 1 ? 1 : 0;
}
