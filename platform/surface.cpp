/*
 * Keeps 8-bit surfaces and palettes in ordinary memory and emulates a video memory limit, lost
 * surfaces and page flipping on top of them. Callers create surfaces or a primary chain, draw with
 * Lock, FillRect or BltFast, then call Flip, which exchanges the back buffer's pixels with the
 * primary's. A presenter reads the picture through VisiblePrimary, SurfacePixels and
 * VisiblePaletteLut, and can compare VisibleVersion to see whether it must redraw. Two global
 * lists own the surfaces and palettes; this state has no synchronisation, so calls must not
 * overlap between threads.
 */
#include "platform/surface.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace plat {

struct HwPalette {
  // Entry i starts at byte i * 4, so colour 5 occupies bytes 20 to 23.
  uint8_t entries[1024];
};

struct Surface {
  int width = 0;
  int height = 0;
  int pitch = 0;
  // The raw allocation; pixels points at a 64-byte aligned address inside it, so the two have to
  // move together.
  std::unique_ptr<uint8_t[]> storage;
  uint8_t* pixels = nullptr;
  bool systemMemory = true;
  bool lost = false;
  bool locked = false;
  // Either -1 for no key or an index from 0 to 255.
  int key = -1;
  bool primary = false;
  Surface* back = nullptr;     // the primary's back buffer
  Surface* owner = nullptr;    // the back buffer's primary
  // Not owned: ReleaseHwPalette clears this pointer before it deletes the palette.
  HwPalette* palette = nullptr;
};

namespace {

// A flip waits for the display's next refresh, as a page flip on a real
// display does; this is what paces the main loop. The test backend never
// waits.
constexpr auto kRefreshPeriod = std::chrono::microseconds(16667);
std::chrono::steady_clock::time_point gLastFlip;

// An early caller sleeps to the due time and records that time, not the wake-up time, so
// oversleeping does not add up. A late caller restarts the schedule from now, which avoids a burst
// of unpaced flips. With the last flip at 0, a call at 10000 us waits and records 16667, while one
// at 20000 us returns at once and records 20000.
void WaitForVerticalBlank() {
  if (IsTestBackend()) return;
  auto now = std::chrono::steady_clock::now();
  auto due = gLastFlip + kRefreshPeriod;
  if (now < due) {
    std::this_thread::sleep_until(due);
    gLastFlip = due;
  } else {
    gLastFlip = now;
  }
}

constexpr int64_t kDefaultVideoMemory = 64ll * 1024 * 1024;

std::vector<Surface*> gSurfaces;
std::vector<HwPalette*> gPalettes;
Surface* gVisible = nullptr;
int64_t gVideoMemory = kDefaultVideoMemory;
int64_t gVideoUsed = 0;
uint64_t gVersion = 1;
int gFailFlips = 0;
int32_t gFailFlipCode = kDisplayOk;

// Compares addresses without dereferencing s, so a pointer to a surface already deleted can be
// tested.
bool Live(const Surface* s) {
  return s && std::find(gSurfaces.begin(), gSurfaces.end(), s) != gSurfaces.end();
}

// Drawing to the back buffer or an offscreen surface leaves the counter alone; the visible picture
// changes only once the pixels reach the primary.
void Touch(const Surface* s) {
  if (s && s == gVisible) ++gVersion;
}

// Counts width times height, without row padding. System memory surfaces and both halves of a
// primary chain cost nothing.
int64_t VideoBytes(const Surface* s) {
  return (s->systemMemory || s->primary || s->owner) ? 0 : int64_t{s->width} * s->height;
}

// Rows are padded so the pitch never equals the width by accident: code that
// confuses the two shows up in the tests.
int PitchFor(int width) {
  // Rounds up to a multiple of 64: 641 gives 704 and 640 stays 640. The test backend's extra 64
  // turns 640 into 704.
  int pitch = (width + 63) & ~63;
  if (IsTestBackend()) pitch += 64;
  return pitch;
}

Surface* NewSurface(int width, int height, bool systemMemory) {
  auto s = std::make_unique<Surface>();
  s->width = width;
  s->height = height;
  s->pitch = PitchFor(width);
  // The 64 spare bytes leave room for moving the first pixel up to an aligned address.
  size_t bytes = static_cast<size_t>(s->pitch) * static_cast<size_t>(height) + 64;
  s->storage.reset(new (std::nothrow) uint8_t[bytes]);
  if (!s->storage) return nullptr;
  std::memset(s->storage.get(), 0, bytes);
  uintptr_t p = reinterpret_cast<uintptr_t>(s->storage.get());
  // Skips 0 to 63 bytes: an address with p & 63 equal to 16 moves on by 48, and the outer mask
  // turns 64 into 0 when p is already aligned.
  s->pixels = s->storage.get() + ((64 - (p & 63)) & 63);
  s->systemMemory = systemMemory;
  // Registered while the unique_ptr still owns it, so a throwing push_back does not leak the
  // surface.
  gSurfaces.push_back(s.get());
  return s.release();
}

// A xorshift generator, whose state must not be zero because zero would stay zero. The state is
// passed by reference so that consecutive surfaces get different noise. Row padding is left
// untouched.
void Scramble(Surface* s, uint32_t& state) {
  for (int y = 0; y < s->height; ++y) {
    uint8_t* row = s->pixels + static_cast<size_t>(y) * s->pitch;
    for (int x = 0; x < s->width; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      row[x] = static_cast<uint8_t>(state >> 11);
    }
  }
}

void LoseOne(Surface* s, uint32_t& state) {
  s->lost = true;
  // Loss also ends a lock, so the surface can be locked again straight after RestoreSurface.
  s->locked = false;
  Scramble(s, state);
  Touch(s);
}

// Leaves gVisible and the back buffer link alone; ReleaseSurface deals with those first.
void DeleteSurface(Surface* s) {
  gSurfaces.erase(std::remove(gSurfaces.begin(), gSurfaces.end(), s), gSurfaces.end());
  gVideoUsed -= VideoBytes(s);
  delete s;
}

bool ValidSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

// Clips rect to the surface; false when nothing is left.
bool ClipToSurface(const Surface* s, SurfRect* r) {
  // On a 640 wide surface, left -10 and right 20 become 0 and 20.
  r->left = std::max(r->left, 0);
  r->top = std::max(r->top, 0);
  r->right = std::min(r->right, s->width);
  r->bottom = std::min(r->bottom, s->height);
  return r->left < r->right && r->top < r->bottom;
}

}  // namespace

int32_t CreateSurface(int width, int height, bool systemMemory, Surface** out) {
  *out = nullptr;
  if (!ValidSize(width, height)) return kErrInvalidParams;
  // The product is widened to 64 bits to match the budget. The remainder can be negative after
  // TestSetVideoMemory lowers the limit, and then video memory requests fail.
  if (!systemMemory && int64_t{width} * height > gVideoMemory - gVideoUsed) return kErrOutOfVideoMemory;
  Surface* s = NewSurface(width, height, systemMemory);
  if (!s) return kErrOutOfMemory;
  gVideoUsed += VideoBytes(s);
  *out = s;
  return kDisplayOk;
}

int32_t CreatePrimaryChain(int width, int height, Surface** primary, Surface** backBuffer) {
  *primary = nullptr;
  *backBuffer = nullptr;
  if (!ValidSize(width, height)) return kErrInvalidParams;
  Surface* p = NewSurface(width, height, false);
  if (!p) return kErrOutOfMemory;
  Surface* b = NewSurface(width, height, false);
  if (!b) {
    DeleteSurface(p);
    return kErrOutOfMemory;
  }
  p->primary = true;
  p->back = b;
  b->owner = p;
  // The newest chain becomes the visible one; an earlier chain stays allocated until its own
  // release.
  gVisible = p;
  ++gVersion;
  *primary = p;
  *backBuffer = b;
  return kDisplayOk;
}

void ReleaseSurface(Surface* surface) {
  // Live must come first, because reading owner from a deleted surface would be invalid.
  if (!Live(surface) || surface->owner) return;
  if (surface->back) DeleteSurface(surface->back);
  if (surface == gVisible) {
    gVisible = nullptr;
    ++gVersion;
  }
  DeleteSurface(surface);
}

int SurfaceWidth(const Surface* s) { return s ? s->width : 0; }
int SurfaceHeight(const Surface* s) { return s ? s->height : 0; }
int SurfacePitch(const Surface* s) { return s ? s->pitch : 0; }
bool SurfaceInSystemMemory(const Surface* s) { return s && s->systemMemory; }
bool IsSurfaceLost(const Surface* s) { return s && s->lost; }
bool IsSurfaceLocked(const Surface* s) { return s && s->locked; }
int64_t FreeVideoMemory() { return std::max<int64_t>(0, gVideoMemory - gVideoUsed); }

int32_t RestoreSurface(Surface* s) {
  if (!s) return kErrInvalidParams;
  // The pixels are not cleared, so noise from the loss stays until the caller redraws.
  s->lost = false;
  if (s->back) s->back->lost = false;
  Touch(s);
  return kDisplayOk;
}

void SetSurfaceKey(Surface* s, int key) {
  if (s) s->key = (key < 0 || key > 255) ? -1 : key;
}
int SurfaceKey(const Surface* s) { return s ? s->key : -1; }

int32_t Lock(Surface* s, uint8_t** bits, int32_t* pitch) {
  *bits = nullptr;
  *pitch = 0;
  if (!s) return kErrInvalidParams;
  if (s->lost) return kErrSurfaceLost;
  if (s->locked) return kErrSurfaceBusy;
  s->locked = true;
  *bits = s->pixels;
  *pitch = s->pitch;
  // The caller may write at any moment while holding the lock, so the version moves here and again
  // in Unlock, when the writing is finished.
  Touch(s);
  return kDisplayOk;
}

int32_t Unlock(Surface* s) {
  // A surface released while locked is reported as invalid here; unlocking one that is not locked
  // succeeds.
  if (!Live(s)) return kErrInvalidParams;
  s->locked = false;
  Touch(s);
  return kDisplayOk;
}

int32_t FillRect(Surface* s, const SurfRect* rect, uint8_t colour) {
  if (!s) return kErrInvalidParams;
  if (s->lost) return kErrSurfaceLost;
  if (s->locked) return kErrSurfaceBusy;
  SurfRect r = rect ? *rect : SurfRect{0, 0, s->width, s->height};
  // A rectangle wholly outside the surface counts as success, with nothing drawn.
  if (!ClipToSurface(s, &r)) return kDisplayOk;
  size_t n = static_cast<size_t>(r.right - r.left);
  for (int y = r.top; y < r.bottom; ++y) std::memset(s->pixels + static_cast<size_t>(y) * s->pitch + r.left, colour, n);
  Touch(s);
  return kDisplayOk;
}

namespace {

// Copies a row between two surfaces. Short rows (a map tile's) are copied
// inline: a call per row would cost more than the copy itself.
inline void CopyRow(uint8_t* d, const uint8_t* s, size_t n) {
  // Middle sizes use two fixed blocks that may overlap: for n = 20 they cover bytes 0 to 15 and 4
  // to 19. Both are loaded before either is stored.
  if (n > 32) {
    std::memcpy(d, s, n);
  } else if (n >= 16) {
    uint8_t a[16], b[16];
    std::memcpy(a, s, 16);
    std::memcpy(b, s + n - 16, 16);
    std::memcpy(d, a, 16);
    std::memcpy(d + n - 16, b, 16);
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

}  // namespace

int32_t BltFast(Surface* dst, int x, int y, Surface* src, const SurfRect& srcRect, bool useSourceKey) {
  if (!dst || !src) return kErrInvalidParams;
  if (dst->lost || src->lost) return kErrSurfaceLost;
  if (dst->locked || src->locked) return kErrSurfaceBusy;
  SurfRect r = srcRect;
  // Cut the source to its surface, moving the destination with it.
  if (r.left < 0) { x -= r.left; r.left = 0; }
  if (r.top < 0) { y -= r.top; r.top = 0; }
  r.right = std::min(r.right, src->width);
  r.bottom = std::min(r.bottom, src->height);
  // Then to the destination.
  if (x < 0) { r.left -= x; x = 0; }
  if (y < 0) { r.top -= y; y = 0; }
  // Measured from the already shifted left edge: x = 630 on a 640 wide destination leaves at most
  // 10 columns.
  r.right = std::min(r.right, r.left + (dst->width - x));
  r.bottom = std::min(r.bottom, r.top + (dst->height - y));
  if (r.left >= r.right || r.top >= r.bottom) return kDisplayOk;
  int w = r.right - r.left;
  int h = r.bottom - r.top;
  const uint8_t* from = src->pixels + static_cast<size_t>(r.top) * src->pitch + r.left;
  uint8_t* to = dst->pixels + static_cast<size_t>(y) * dst->pitch + x;
  // A keyed request from a surface without a key becomes a plain copy.
  int key = useSourceKey ? src->key : -1;
  std::vector<uint8_t> staged;
  int fromPitch = src->pitch;
  if (src == dst && key >= 0) {
    // A keyed copy within one surface reads rows it may already have
    // written; take the source aside first.
    staged.resize(static_cast<size_t>(w) * h);
    for (int row = 0; row < h; ++row) std::memcpy(&staged[static_cast<size_t>(row) * w], from + static_cast<size_t>(row) * fromPitch, w);
    from = staged.data();
    fromPitch = w;
  }
  if (key < 0) {
    // memmove per row covers horizontal overlap; the row order covers
    // vertical overlap.
    if (src == dst && y > r.top) {
      for (int row = h - 1; row >= 0; --row)
        std::memmove(to + static_cast<size_t>(row) * dst->pitch, from + static_cast<size_t>(row) * fromPitch, w);
    } else if (src != dst) {
      for (int row = 0; row < h; ++row)
        CopyRow(to + static_cast<size_t>(row) * dst->pitch, from + static_cast<size_t>(row) * fromPitch,
                static_cast<size_t>(w));
    } else {
      for (int row = 0; row < h; ++row)
        std::memmove(to + static_cast<size_t>(row) * dst->pitch, from + static_cast<size_t>(row) * fromPitch, w);
    }
  } else {
    uint8_t k = static_cast<uint8_t>(key);
    for (int row = 0; row < h; ++row) {
      const uint8_t* s = from + static_cast<size_t>(row) * fromPitch;
      uint8_t* d = to + static_cast<size_t>(row) * dst->pitch;
      for (int i = 0; i < w; ++i)
        if (s[i] != k) d[i] = s[i];
    }
  }
  Touch(dst);
  return kDisplayOk;
}

int32_t Flip(Surface* primary) {
  if (!primary || !primary->back) return kErrInvalidParams;
  // Forced failures come before the lost and busy checks and use up one of the count per call.
  if (gFailFlips > 0) {
    --gFailFlips;
    return gFailFlipCode;
  }
  Surface* back = primary->back;
  if (primary->lost || back->lost) return kErrSurfaceLost;
  if (primary->locked || back->locked) return kErrSurfaceBusy;
  // Reached only when the flip will succeed, so a failing flip returns without waiting.
  WaitForVerticalBlank();
  // Only the memory changes hands: the Surface pointers, palette and key stay put. Both surfaces
  // have the same size and pitch, so the swapped pixels fit. A pixel pointer obtained before the
  // flip now belongs to the other surface.
  std::swap(primary->storage, back->storage);
  std::swap(primary->pixels, back->pixels);
  Touch(primary);
  return kDisplayOk;
}

HwPalette* CreateHwPalette(const uint8_t entries[1024]) {
  auto* p = new (std::nothrow) HwPalette;
  if (!p) return nullptr;
  std::memcpy(p->entries, entries, sizeof p->entries);
  gPalettes.push_back(p);
  return p;
}

void ReleaseHwPalette(HwPalette* palette) {
  auto it = std::find(gPalettes.begin(), gPalettes.end(), palette);
  if (it == gPalettes.end()) return;
  gPalettes.erase(it);
  // Detaches the palette wherever it is in use, so no listed surface keeps a pointer to freed
  // memory.
  for (Surface* s : gSurfaces)
    if (s->palette == palette) {
      s->palette = nullptr;
      Touch(s);
    }
  delete palette;
}

void SetHwPaletteEntries(HwPalette* palette, int first, int count, const uint8_t* entries) {
  if (!palette || first < 0 || count <= 0 || first > 255) return;
  // With first = 250 and count = 10, six entries are copied, to bytes 1000 to 1023. The caller's
  // array starts with the data for first, not for entry 0.
  count = std::min(count, 256 - first);
  std::memcpy(palette->entries + first * 4, entries, static_cast<size_t>(count) * 4);
  if (gVisible && gVisible->palette == palette) ++gVersion;
}

void GetHwPaletteEntries(const HwPalette* palette, int first, int count, uint8_t* entries) {
  if (!palette || first < 0 || count <= 0 || first > 255) return;
  count = std::min(count, 256 - first);
  std::memcpy(entries, palette->entries + first * 4, static_cast<size_t>(count) * 4);
}

void AttachPalette(Surface* primary, HwPalette* palette) {
  if (!primary) return;
  primary->palette = palette;
  Touch(primary);
}

HwPalette* AttachedPalette(const Surface* primary) { return primary ? primary->palette : nullptr; }

Surface* VisiblePrimary() { return gVisible; }
const uint8_t* SurfacePixels(const Surface* s) { return s ? s->pixels : nullptr; }

bool VisiblePaletteLut(uint32_t lut[256]) {
  const HwPalette* p = gVisible ? gVisible->palette : nullptr;
  for (int i = 0; i < 256; ++i) {
    if (p) {
      const uint8_t* e = p->entries + i * 4;
      // Bytes 0x12, 0x34, 0x56 become 0x00123456; the fourth byte is not used.
      lut[i] = (uint32_t{e[0]} << 16) | (uint32_t{e[1]} << 8) | e[2];
    } else {
      lut[i] = static_cast<uint32_t>(i) * 0x010101u;
    }
  }
  return p != nullptr;
}

uint64_t VisibleVersion() { return gVersion; }

void TestLoseAllSurfaces(uint32_t seed) {
  // Zero is replaced because the noise generator cannot leave it.
  uint32_t state = seed ? seed : 0x9E3779B9u;
  for (Surface* s : gSurfaces) LoseOne(s, state);
  ++gVersion;
}

void TestLoseSurface(Surface* surface, uint32_t seed) {
  if (!Live(surface)) return;
  uint32_t state = seed ? seed : 0x9E3779B9u;
  LoseOne(surface, state);
}

void TestSetVideoMemory(int64_t bytes) { gVideoMemory = bytes; }

void TestFailFlips(int count, int32_t code) {
  gFailFlips = count;
  gFailFlipCode = code;
}

int LiveSurfaceCount() { return static_cast<int>(gSurfaces.size()); }

void SurfacesReset() {
  // Deletes directly, since DeleteSurface would erase from the list being walked. Surface and
  // palette pointers still held by callers become invalid.
  for (Surface* s : gSurfaces) delete s;
  gSurfaces.clear();
  for (HwPalette* p : gPalettes) delete p;
  gPalettes.clear();
  gVisible = nullptr;
  gVideoMemory = kDefaultVideoMemory;
  gVideoUsed = 0;
  // Moves on instead of restarting at 1, so a reader holding an older value notices the change.
  ++gVersion;
  gFailFlips = 0;
  gFailFlipCode = kDisplayOk;
}

}  // namespace plat
