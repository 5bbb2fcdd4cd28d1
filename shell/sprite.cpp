/*
 * Keeps loaded images in a cache and draws them. Sprite pointers sit in gSlots in the order of
 * their first load, while gIndex, sorted by key, leads from a key to its slot. GetSprite and
 * LoadSpriteFile look up or load a record and count a user; ReleaseSprite frees the record after
 * the last user but leaves its index entry, so the next load of that key refills the same slot.
 * DrawSprite clips and passes on to BlitSprite, which blits surface images with the surface
 * unlocked and draws run-length images into a locked one, building their plans on the way.
 */
#include "shell/sprite.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/surface.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/memory.h"

namespace {

struct KeyEntry {
  uint32_t key;
  int32_t slot;
};

constexpr int kCacheGrowth = 50;
// Pictures loaded by file name are cached under keys from here up.
constexpr uint32_t kPrivateKeyBase = 405505;
constexpr int32_t kHotspotLimit = 2048;

// The slots (one sprite pointer per key) and the key index sorted by key;
// both hold gCount entries.
Sprite** gSlots = nullptr;
KeyEntry* gIndex = nullptr;
// Counts the keys entered since the last FreeAllSprites, those of released sprites included, and
// is also the next free slot number.
int gCount = 0;
int gCapacity = 0;

// Position of key in the index, or where it would go (found false).
int FindKey(uint32_t key, bool* found) {
  int lo = 0, hi = gCount;
  // Halves the range [lo, hi) down to the first key not below the wanted one. With keys 10, 20, 30
  // and key 25, mid 1 gives lo 2 and mid 2 gives hi 2, so the result is 2 with found false.
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (gIndex[mid].key < key) lo = mid + 1;
    else hi = mid;
  }
  *found = lo < gCount && gIndex[lo].key == key;
  return lo;
}

// Both arrays grow by a step; the new blocks are filled before the old ones
// go, so a failed allocation leaves the cache as it was.
bool Grow() {
  if (gCount < gCapacity) return true;
  const int capacity = gCapacity + kCacheGrowth;
  auto* slots = static_cast<Sprite**>(TrackedAlloc(sizeof(Sprite*) * static_cast<size_t>(capacity)));
  auto* index = static_cast<KeyEntry*>(TrackedAlloc(sizeof(KeyEntry) * static_cast<size_t>(capacity)));
  if (!slots || !index) {
    TrackedFree(slots);
    TrackedFree(index);
    return false;
  }
  // On the first growth there are no old arrays, and memcpy must not be given null pointers even
  // for zero bytes.
  if (gCount) {
    std::memcpy(slots, gSlots, sizeof(Sprite*) * static_cast<size_t>(gCount));
    std::memcpy(index, gIndex, sizeof(KeyEntry) * static_cast<size_t>(gCount));
  }
  TrackedFree(gSlots);
  TrackedFree(gIndex);
  gSlots = slots;
  gIndex = index;
  gCapacity = capacity;
  return true;
}

// Appends the sprite to the slots and enters its key into the index; false
// when memory fails or the key is already there.
bool Insert(Sprite* sprite) {
  bool found;
  int at = FindKey(sprite->key, &found);
  // Grow keeps the order of the entries, so the position found before it still holds. On false
  // nothing was stored and the caller still owns the sprite.
  if (found || !Grow()) return false;
  gSlots[gCount] = sprite;
  std::memmove(gIndex + at + 1, gIndex + at, sizeof(KeyEntry) * static_cast<size_t>(gCount - at));
  gIndex[at] = KeyEntry{sprite->key, gCount};
  ++gCount;
  return true;
}

Sprite* NewSprite() { return static_cast<Sprite*>(TrackedCalloc(1, sizeof(Sprite))); }

bool IsRunLength(const Sprite* s) { return s->format != kSpriteSurface; }

}  // namespace

// Must come before the image or shadow is freed: a new block may get the old address, and the
// pointer comparison in BlitSprite would then accept a plan made for other pixels.
void DropSpritePlan(Sprite* sprite) {
  if (!sprite) return;
  FreeRlePlan(sprite->plan);
  sprite->plan = nullptr;
  FreeRleShadePlan(sprite->shadowPlan);
  sprite->shadowPlan = nullptr;
}

namespace {

void FreeImage(Sprite* s) {
  DropSpritePlan(s);
  if (s->image) {
    if (IsRunLength(s)) TrackedFree(s->image);
    else ReleaseOffscreenSurface(static_cast<plat::Surface*>(s->image));
  }
  s->image = nullptr;
  TrackedFree(s->shadow);
  s->shadow = nullptr;
}

void FreeSprite(Sprite* s) {
  if (!s) return;
  FreeImage(s);
  TrackedFree(s->path);
  TrackedFree(s);
}

void CountUser(Sprite* s, int addRef) {
  if (addRef || s->refCount <= 0) ++s->refCount;
}

// Loads an archive image into a fresh record; null when neither an image
// nor a shadow is found.
Sprite* LoadArchiveSprite(int folder, int number, int frame, uint32_t loadFlags) {
  Sprite* s = NewSprite();
  if (!s) return nullptr;
  // A shadow alone is enough, since DrawSprite and BlitSprite also draw sprites without an image.
  if (!LoadDataFileImage(s, folder, number, frame, loadFlags) || (!s->image && !s->shadow)) {
    FreeSprite(s);
    return nullptr;
  }
  return s;
}

// Values out of range become 0 rather than the limit: 2048 stays 2048, 2049 gives 0.
int16_t Hotspot(int32_t value) {
  return (value < -kHotspotLimit || value > kHotspotLimit) ? 0 : static_cast<int16_t>(value);
}

char* CopyText(const std::string& text) {
  char* copy = static_cast<char*>(TrackedAlloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

Sprite* GetSpriteByKey(SpriteKey key, uint32_t loadFlags, int addRef) {
  return GetSprite(SpriteKeyFolder(key), SpriteKeyNumber(key), SpriteKeyFrame(key), loadFlags, addRef);
}

Sprite* GetSprite(int folder, int number, int frame, uint32_t loadFlags, int addRef) {
  // Numbers beyond their fields would give the key of another image.
  if (folder < 0 || folder > kSpriteMaxFolder || number < 0 || number > kSpriteMaxNumber || frame < 0 ||
      frame > kSpriteMaxFrame) {
    DebugPrint("GetSprite: no image %d %d %d\n", folder, number, frame);
    return nullptr;
  }
  SpriteKey key = MakeSpriteKey(folder, number, frame);
  bool found;
  int at = FindKey(key, &found);
  if (found) {
    int32_t slot = gIndex[at].slot;
    if (Sprite* s = gSlots[slot]) {
      CountUser(s, addRef);
      return s;
    }
    // An index entry with an empty slot is left by ReleaseSprite. The image is loaded again into
    // that slot, so neither array grows.
    Sprite* s = LoadArchiveSprite(folder, number, frame, loadFlags);
    if (!s) return nullptr;
    s->key = key;
    s->refCount = 1;
    gSlots[slot] = s;
    return s;
  }
  Sprite* s = LoadArchiveSprite(folder, number, frame, loadFlags);
  if (!s) return nullptr;
  s->key = key;
  s->refCount = 1;
  if (!Insert(s)) {
    FreeSprite(s);
    return nullptr;
  }
  return s;
}

// Picture files are not looked up by name: two calls with the same file give two sprites with a
// user each, and addRef counts only for archive names.
Sprite* LoadSpriteFile(const char* fileName, uint32_t loadFlags, int addRef) {
  if (!fileName || !*fileName) return nullptr;
  int folder, number, frame;
  if (ParseIdName(fileName, folder, number, frame)) return GetSprite(folder, number, frame, loadFlags, addRef);
  Sprite* s = NewSprite();
  if (!s) return nullptr;
  LoadSpriteBitmap(s, fileName, loadFlags);  // a failed load still gives a sprite
  s->path = CopyText(plat::CurrentDir() + "\\" + fileName);
  s->refCount = 1;
  // A key is never given twice: a loaded archive image may already hold the
  // next private key, and two records under one key would leave one of them
  // outside the index.
  bool found;
  // Each entry raises gCount, so the start moves on with the cache. Times 128 leaves the frame
  // bits zero: the lowest private key, 405505 * 128 = 51904640, is also the key of folder 99,
  // number 1, frame 0, which is why the loop has to check.
  uint32_t n = kPrivateKeyBase + static_cast<uint32_t>(gCount);
  do {
    s->key = n++ * 128u;
    FindKey(s->key, &found);
  } while (found);
  if (!Insert(s)) {
    FreeSprite(s);
    return nullptr;
  }
  return s;
}

Sprite* LoadSpriteFromPath(const char* fileName, uint32_t loadFlags) {
  if (!fileName || !*fileName) return nullptr;
  Sprite* s = NewSprite();
  if (!s) return nullptr;
  if (!LoadSpriteBitmap(s, fileName, loadFlags)) {
    FreeSprite(s);
    return nullptr;
  }
  s->path = CopyText(plat::CurrentDir() + "\\" + fileName);
  return s;
}

// Does not touch the cache, so it must not be given a cached sprite: the slot would keep pointing
// at freed memory.
void FreeSpritePtr(Sprite** sprite) {
  if (!sprite || !*sprite) return;
  FreeSprite(*sprite);
  *sprite = nullptr;
}

int ReleaseSprite(Sprite* sprite) {
  if (!sprite) return 0;
  bool found;
  int at = FindKey(sprite->key, &found);
  int32_t slot = found ? gIndex[at].slot : -1;
  // The pointer is compared too, because an uncached sprite has key 0, which is also the key of
  // folder 0, number 0, frame 0.
  if (slot >= 0 && gSlots[slot] == sprite) {
    if (sprite->refCount > 0) --sprite->refCount;
    if (sprite->refCount > 0) return slot;
    gSlots[slot] = nullptr;
  } else {
    DebugPrint("ReleaseSprite: sprite %08x is not the cached one\n", sprite->key);
  }
  FreeSprite(sprite);
  return 0;
}

void FreeAllSprites() {
  // Slots emptied by ReleaseSprite are null, which FreeSprite skips. Sprite pointers still held by
  // callers are invalid from here on.
  for (int i = 0; i < gCount; ++i) FreeSprite(gSlots[i]);
  TrackedFree(gSlots);
  TrackedFree(gIndex);
  gSlots = nullptr;
  gIndex = nullptr;
  gCount = 0;
  gCapacity = 0;
}

void ReleaseAllSprites() { FreeAllSprites(); }

int LoadSpriteBitmap(Sprite* sprite, const char* fileName, uint32_t loadFlags) {
  if (!sprite) return 0;
  sprite->image = nullptr;
  Bitmap bitmap{};
  bitmap.flags = loadFlags;
  if (!fileName || !LoadBitmapFile(fileName, &bitmap) || !bitmap.data) return 0;
  sprite->image = bitmap.data;
  sprite->colourKey = static_cast<uint8_t>(bitmap.colourKey);
  // A bitmap height may be negative, for rows stored top down; -64 still means 64 rows.
  int32_t rows = bitmap.height < 0 ? -bitmap.height : bitmap.height;
  sprite->size = Rect{0, 0, bitmap.width, rows};
  // The pixels-per-metre fields pack the hotspot (low half) and the attach
  // point (high half).
  sprite->hotX = Hotspot(static_cast<int16_t>(bitmap.hotX & 0xFFFF));
  // The cast back to 16 bits restores the sign: 0xFFF6000A gives a hotspot of 10 and an attach
  // point of -10.
  sprite->attachX = Hotspot(static_cast<int16_t>((static_cast<uint32_t>(bitmap.hotX) >> 16) & 0xFFFF));
  sprite->hotY = Hotspot(static_cast<int16_t>(bitmap.hotY & 0xFFFF));
  sprite->attachY = Hotspot(static_cast<int16_t>((static_cast<uint32_t>(bitmap.hotY) >> 16) & 0xFFFF));
  sprite->flags |= (bitmap.flags & (kBitmapRleLarge | kBitmapRleSmall | kBitmapRleArmy)) | (loadFlags & 1);
  if (bitmap.flags & kBitmapRleLarge) sprite->format = kSpriteRleLarge;
  else if (bitmap.flags & kBitmapRleSmall) sprite->format = kSpriteRleSmall;
  else if (bitmap.flags & kBitmapRleArmy) sprite->format = kSpriteRleArmy;
  else sprite->format = kSpriteSurface;
  return 1;
}

int32_t RestoreSprite(Sprite* sprite) {
  if (!sprite || !sprite->image || IsRunLength(sprite)) return plat::kDisplayOk;
  auto* surface = static_cast<plat::Surface*>(sprite->image);
  int32_t hr = plat::RestoreSurface(surface);
  if (hr != plat::kDisplayOk) {
    DebugPrint("RestoreSprite: restore failed %08x\n", static_cast<uint32_t>(hr));
    return hr;
  }
  // 0x1D keeps 0x01, 0x04, 0x08 and 0x10, the no-colour-key flag and the run-length kinds, and
  // drops the archive flag 0x20.
  uint32_t flags = sprite->flags & 0x1D;
  int ok;
  if (sprite->path) {
    // The picture is made anew; the restored surface would be left behind.
    ReleaseOffscreenSurface(surface);
    sprite->image = nullptr;
    const char* path = sprite->path;
    std::string folder(path);
    std::string name = folder;
    size_t cut = folder.find_first_of('\\');
    if (cut != std::string::npos) {
      name = folder.substr(cut + 1);
      folder.resize(cut);
    }
    // The folder is switched only for the load and put back before the result is checked, so a
    // failed reload does not leave it changed.
    std::string previous = plat::CurrentDir();
    plat::SetCurrentDir(folder);
    ok = LoadSpriteBitmap(sprite, name.c_str(), flags);
    plat::SetCurrentDir(previous);
  } else {
    ok = ReloadDataFileImage(sprite, flags);
  }
  if (!ok) {
    DebugPrint("RestoreSprite: reload of %08x failed\n", sprite->key);
    return plat::kErrSurfaceLost;
  }
  return plat::kDisplayOk;
}

int DrawSprite(Sprite* sprite, int32_t x, int32_t y, int useRemap) {
  if (!sprite || (!sprite->image && !sprite->shadow)) return 0;
  // Moves from the hotspot to the image's top-left corner. With x 5 and hotX 10, px is -5; if the
  // columns from 5 on are visible, drawing starts at -5 + 5 = 0.
  int32_t px = x - sprite->hotX;
  int32_t py = y - sprite->hotY;
  Rect visible;
  if (!ClipRectTo(sprite->size, ClipRect, px, py, visible)) return 0;
  if (visible.left >= visible.right || visible.top >= visible.bottom) return 0;
  BlitSprite(sprite, px + visible.left, py + visible.top, visible, useRemap);
  return 1;
}

int32_t BlitSprite(Sprite* sprite, int32_t x, int32_t y, const Rect& visibleRect, int useRemap) {
  if (!sprite) return 0;
  if (DrawSurface && DrawSurface == PrimarySurface) {
    x += ScreenRect.left;
    y += ScreenRect.top;
  }
  if (!IsRunLength(sprite)) {
    if (!sprite->image) return 0;
    // Surface blits are made with the surface unlocked, so a caller has to lock it again before
    // the next run-length sprite or text.
    UnlockSurface();
    if (!DrawSurface) return plat::kErrInvalidParams;
    plat::SurfRect source{visibleRect.left, visibleRect.top, visibleRect.right, visibleRect.bottom};
    int32_t hr = plat::BltFast(DrawSurface, x, y, static_cast<plat::Surface*>(sprite->image), source,
                               !(sprite->flags & kBitmapNoColourKey));
    // The picture is reloaded but not drawn again in this call; it shows with the next blit.
    if (hr == plat::kErrSurfaceLost) return RestoreSprite(sprite);
    return hr;
  }
  if (!SurfaceLocked) return 0;
  const auto* image = static_cast<const uint8_t*>(sprite->image);
  const Rect& v = visibleRect;
  if (image) {
    // An army sprite uses its remap table whenever one is set, a small one only when useRemap asks
    // for it, and a large one not at all.
    const bool remapped = sprite->format != kSpriteRleLarge && sprite->remap &&
                          (useRemap || sprite->format != kSpriteRleSmall);
    // Draws go through the copy plan, made once and drawn with the same
    // pixels; without memory for one, the runs are walked.
    if (sprite->plan && RlePlanImage(sprite->plan) != image) DropSpritePlan(sprite);
    // One plan serves remapped and plain draws, as the table is passed in with each draw. If
    // building fails, the next draw tries again.
    if (!sprite->plan) sprite->plan = BuildRlePlan(image, sprite->format == kSpriteRleLarge);
    if (remapped) {
      if (sprite->plan) RlePlanBlitRemap(x, y, sprite->plan, v.left, v.top, v.right, v.bottom, sprite->remap);
      else RleBlitRemap(x, y, image, v.left, v.top, v.right, v.bottom, sprite->remap);
    } else {
      if (sprite->plan) RlePlanBlit(x, y, sprite->plan, v.left, v.top, v.right, v.bottom);
      else if (sprite->format == kSpriteRleLarge) RleBlitLarge(x, y, image, v.left, v.top, v.right, v.bottom);
      else RleBlit(x, y, image, v.left, v.top, v.right, v.bottom);
    }
  }
  if (sprite->shadow) {
    // The shade table is shared state, so the sprite's own one is set just for its shadow and the
    // default put back below.
    CurrentShadeTable = sprite->shadeTable ? sprite->shadeTable : ShadeTable;
    if (sprite->shadowPlan && RleShadePlanImage(sprite->shadowPlan) != sprite->shadow) {
      FreeRleShadePlan(sprite->shadowPlan);
      sprite->shadowPlan = nullptr;
    }
    if (!sprite->shadowPlan) sprite->shadowPlan = BuildRleShadePlan(sprite->shadow);
    if (sprite->shadowPlan) RleShadePlanBlit(x, y, sprite->shadowPlan, v.left, v.top, v.right, v.bottom);
    else RleBlitShade(x, y, sprite->shadow, v.left, v.top, v.right, v.bottom);
    CurrentShadeTable = ShadeTable;
  }
  return 1;
}

// The point counts from the image's top-left corner, not from the hotspot, and a shadow does not
// count as a hit.
int SpriteHitTest(const Sprite* sprite, uint32_t point) {
  if (!sprite || !sprite->image) return 0;
  int32_t x = PointX(point), y = PointY(point);
  switch (sprite->format) {
    case kSpriteRleLarge: return RleHitTestLarge(x, y, static_cast<const uint8_t*>(sprite->image));
    case kSpriteRleSmall:
    case kSpriteRleArmy: return RleHitTest(x, y, static_cast<const uint8_t*>(sprite->image));
    default: return PointInRect(sprite->size, point);
  }
}

int SpriteCacheCount() { return gCount; }

Sprite* SpriteCacheEntry(int indexPosition) {
  if (indexPosition < 0 || indexPosition >= gCount) return nullptr;
  return gSlots[gIndex[indexPosition].slot];
}
