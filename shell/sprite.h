#pragma once
// Sprite cache: every image the game draws, shared by key and counted by
// user. Images come from the image archives (fileio.h) or from picture
// files; surface images that the display loses are reloaded on their next
// blit. Main thread only.
#include <cstdint>

#include "shell/maths.h"

// The 32-bit image identifier: frame in bits 0..6, number in bits 7..16,
// folder (image category) in bits 19..25.
typedef uint32_t SpriteKey;

constexpr int kSpriteMaxFolder = 127;
constexpr int kSpriteMaxNumber = 1023;
constexpr int kSpriteMaxFrame = 127;

inline SpriteKey MakeSpriteKey(int folder, int number, int frame) {
  return (static_cast<uint32_t>(folder) << 19) + static_cast<uint32_t>(number) * 128u + static_cast<uint32_t>(frame);
}
inline int SpriteKeyFolder(SpriteKey key) { return static_cast<int>((key >> 19) & 0x7F); }
inline int SpriteKeyNumber(SpriteKey key) { return static_cast<int>((key >> 7) & 0x3FF); }
inline int SpriteKeyFrame(SpriteKey key) { return static_cast<int>(key & 0x7F); }

// Pixel formats of `image`.
enum : int32_t {
  kSpriteSurface = 0,   // a display surface
  kSpriteRleLarge = 1,  // run-length, 32-bit row offsets
  kSpriteRleSmall = 2,  // run-length, 16-bit row offsets
  kSpriteRleArmy = 3,   // as 2, colours 0..9 drawn through an army remap
};

// One cached image.
struct RlePlan;
struct RleShadePlan;

struct Sprite {
  SpriteKey key;
  int32_t refCount;
  int32_t format;
  uint32_t flags;  // 0x01 no colour key; 0x04/0x08/0x10 the run-length kinds; 0x20 archive kind
  void* image;     // plat::Surface* (format 0) or the run-length pixel image
  Rect size;       // {0, 0, width, height}
  int16_t hotX, hotY;
  int16_t attachX, attachY;
  int16_t attachCount;  // further attach points of animation frames
  int16_t attachPoints[16][2];
  uint8_t colourKey;
  uint8_t* shadow;  // mask-run image of the image's size, or null
  const uint8_t* remap;       // set by the drawing caller before each draw
  const uint8_t* shadeTable;  // null: ShadeTable
  char* path;                 // file of a file-named picture, for restoring
  RlePlan* plan;              // copy plan of the run-length image, made on its first draw
  RleShadePlan* shadowPlan;   // shade plan of the shadow, made on its first draw
};

// Frees the sprite's copy and shade plans; every path that frees or
// replaces a run-length image or a shadow calls it.
void DropSpritePlan(Sprite* sprite);

// Cached sprite of an archive image, loaded on first use. With addRef every
// call adds a user; without it a sprite nobody uses gets one user and one in
// use keeps its count. Null when the image is not found or the numbers are
// out of range.
Sprite* GetSprite(int folder, int number, int frame, uint32_t loadFlags, int addRef);
Sprite* GetSpriteByKey(SpriteKey key, uint32_t loadFlags, int addRef);
// A name of the form "FF_NNN_RR..." names an archive image; any other name
// is a picture file of the current folder, cached under a private key.
Sprite* LoadSpriteFile(const char* fileName, uint32_t loadFlags, int addRef);
// An uncached picture file (key 0, no users), freed only by FreeSpritePtr.
Sprite* LoadSpriteFromPath(const char* fileName, uint32_t loadFlags);
void FreeSpritePtr(Sprite** sprite);
// Drops one user, freeing the sprite with its last one. A sprite the cache
// does not hold under its key is freed at once. Returns the slot of a
// sprite still in use, else 0.
int ReleaseSprite(Sprite* sprite);
// Frees every cached sprite whatever its count, and the cache.
void FreeAllSprites();
void ReleaseAllSprites();

// Loads a picture file into a sprite; 1 or 0 (the sprite then has no image).
int LoadSpriteBitmap(Sprite* sprite, const char* fileName, uint32_t loadFlags);
// Restores a lost surface and reloads its pixels; a display result code.
int32_t RestoreSprite(Sprite* sprite);

// Draws with the hotspot at (x, y), clipped to ClipRect; 0 when nothing was
// visible.
int DrawSprite(Sprite* sprite, int32_t x, int32_t y, int useRemap);
// Draws visibleRect (image co-ordinates, right and bottom exclusive) with
// its top-left at (x, y). Run-length sprites draw into the locked surface
// (nothing without a lock, result 0); surface sprites blit (a display
// result code).
int32_t BlitSprite(Sprite* sprite, int32_t x, int32_t y, const Rect& visibleRect, int useRemap);
// 1 when the packed image point lies on an opaque pixel (anywhere inside a
// surface sprite).
int SpriteHitTest(const Sprite* sprite, uint32_t point);

// The cache's entries in key order (for tests and diagnostics): count, and
// the sprite of an index entry (null for a freed slot).
int SpriteCacheCount();
Sprite* SpriteCacheEntry(int indexPosition);
