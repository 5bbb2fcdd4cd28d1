/*
 * Draws text from run-length glyphs made once per font slot. BuildFont renders the characters 32
 * to 255 one by one into the corner of the back buffer, encodes each from there and packs them
 * into one block with a table of offsets. The drawers and GetTextExtent then walk a string byte by
 * byte, look up each glyph and advance by its width. They give 0 for a slot not yet built, and the
 * drawers also need the draw surface locked. InitTextFadeColors has to run before DrawFadingText,
 * which takes its colours from TextFadeShades.
 */
#include "shell/text.h"

#include <algorithm>
#include <cstring>

#include "platform/fonts.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/memory.h"

FontSlot FontSlots[kFontSlotCount];

const FontRow FontTable[kFontSlotCount] = {
    {"", 8, 400, 0},
    {"", 12, 400, 0},
    {"Arial Narrow", 15, 400, 0},
    {"Arial Black", 18, 400, 0},
    {"", 18, 400, 0},
    {"Arial Black", 24, 400, 0},
    {"Times New Roman", 12, 400, 0},
    {"Times New Roman", 14, 400, 0},
    {"Times New Roman", 16, 400, 0},
};

uint8_t TextFadeShades[8];

namespace {

// A '^' and the byte after it are one escape, and that byte is the palette index itself: "^A"
// selects colour 65.
constexpr uint8_t kCaret = 0x5E;
constexpr int kBackgroundRow = 100;
constexpr int32_t kMaxTextX = 790;
constexpr int32_t kMaxTextY = 590;

bool SlotBuilt(int slot) {
  return slot >= 0 && slot < kFontSlotCount && FontSlots[slot].glyphData && FontSlots[slot].totalSize > 0;
}

// The glyph of a byte; codes below 32 share the space glyph.
const uint8_t* GlyphOf(int slot, uint8_t code) {
  const FontSlot& s = FontSlots[slot];
  uint16_t off = s.glyphOffsets[code < 32 ? 32 : code];
  // The 4 bytes are the width and height at the head of a glyph. The slot is not checked here:
  // callers go through SlotBuilt first.
  if (static_cast<int32_t>(off) + 4 > s.totalSize) return nullptr;
  return s.glyphData + off;
}

int32_t GlyphWidth(const uint8_t* g) { return g ? g[0] | g[1] << 8 : 0; }
int32_t GlyphHeight(const uint8_t* g) { return g ? g[2] | g[3] << 8 : 0; }

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// Client origin added when drawing straight to the primary surface.
void DrawOrigin(int32_t* ox, int32_t* oy) {
  const bool primary = DrawSurface && DrawSurface == PrimarySurface;
  *ox = primary ? ScreenRect.left : 0;
  *oy = primary ? ScreenRect.top : 0;
}

// Draws the part of a glyph at (x, y) inside clip; false when none of it is.
bool BlitGlyph(const uint8_t* g, int32_t x, int32_t y, const Rect& clip, uint8_t colour, int32_t ox, int32_t oy) {
  const int32_t w = GlyphWidth(g), h = GlyphHeight(g);
  const Rect vis = Intersect(Rect{x, y, x + w, y + h}, clip);
  if (vis.left >= vis.right || vis.top >= vis.bottom) return false;
  // The source rectangle counts from the glyph's own corner: a glyph 10 wide at x 95 with the clip
  // ending at 100 draws its columns 0 to 4.
  RleBlitSolid(vis.left + ox, vis.top + oy, g, vis.left - x, vis.top - y, vis.right - x, vis.bottom - y, colour);
  return true;
}

// Shared walk of the clipped drawers: glyphs outside the clip are skipped
// and x still advances; past the clip's right edge nothing more can show.
template <typename ColourOf>
int32_t DrawClippedRun(int32_t x, int32_t y, const char* text, int slot, const Rect& clipRect, bool escapes,
                       ColourOf colourOf) {
  if (!SurfaceLocked || !text || !SlotBuilt(slot)) return 0;
  const Rect clip = Intersect(ClipRect, clipRect);
  int32_t ox, oy;
  DrawOrigin(&ox, &oy);
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const auto* start = p;
  int escapeColour = -1;
  while (*p) {
    if (escapes && p[0] == kCaret && p[1]) {
      escapeColour = p[1];
      p += 2;
      continue;
    }
    if (x >= clip.right) {
      // The undrawn rest still counts, so the result is the full length of the text in bytes,
      // escapes included, however much was clipped.
      p += std::strlen(reinterpret_cast<const char*>(p));
      break;
    }
    const uint8_t* g = GlyphOf(slot, *p);
    if (g) {
      BlitGlyph(g, x, y, clip, colourOf(x + ox, escapeColour), ox, oy);
      x += GlyphWidth(g);
    }
    ++p;
  }
  return static_cast<int32_t>(p - start);
}

void ClearArea(int width, int height, uint8_t background) {
  const int w = std::min(std::max(width, kGlyphScratchSide), static_cast<int>(LockedWidth));
  const int h = std::min(std::max(height, kGlyphScratchSide), static_cast<int>(LockedHeight));
  for (int y = 0; y < h; ++y) std::memset(LockedBits + static_cast<ptrdiff_t>(y) * LockedPitch, background, w);
}

// Draws one character into the back buffer's top-left corner, as the glyph
// renderer of the font system would, and encodes it; its size, or 0.
int32_t RenderGlyph(plat::Font* font, uint8_t code, uint8_t* out, size_t capacity) {
  plat::GlyphPicture pic;
  if (!plat::RenderCharacter(font, code, &pic)) return 0;
  plat::Surface* previous = DrawSurface;
  if (!LockSurface(BackBuffer)) return 0;
  int32_t size = 0;
  if (LockedHeight > kBackgroundRow && LockedWidth > 0) {
    const uint8_t background = LockedBits[static_cast<ptrdiff_t>(kBackgroundRow) * LockedPitch];
    // White text; should the palette give white the background's index,
    // any other index still marks the covered pixels.
    const uint8_t ink = ColorWhite != background ? ColorWhite : static_cast<uint8_t>(background ^ 1);
    const int w = std::min(pic.width, static_cast<int>(LockedWidth));
    // Stops above row 100, so that the background pixel read here is still untouched when
    // EncodeGlyphRle reads it again.
    const int h = std::min(pic.height, std::min(static_cast<int>(LockedHeight), kBackgroundRow));
    for (int y = 0; y < h; ++y) {
      uint8_t* row = LockedBits + static_cast<ptrdiff_t>(y) * LockedPitch;
      for (int x = 0; x < w; ++x)
        if (pic.covered[static_cast<size_t>(y) * pic.width + x]) row[x] = ink;
    }
    size = EncodeGlyphRle(out, capacity, w, h);
  }
  UnlockSurface();
  SetDrawSurface(previous);
  return size;
}

void FreeSlot(FontSlot& s) {
  if (s.glyphData) TrackedFree(s.glyphData);
  s.glyphData = nullptr;
  s.totalSize = 0;
}

}  // namespace

int32_t EncodeGlyphPixels(const uint8_t* pixels, int32_t pitch, int width, int height, uint8_t background,
                          uint8_t* out, size_t capacity) {
  if (!pixels || !out || width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return 0;
  // The layout is width and height, one offset per row, then pairs of skip and run counts. A 5 x 1
  // glyph with ink in columns 2 and 3 has its row at 4 + 2 = 6 and the pairs (2, 2) and (1, 0), 10
  // bytes in all.
  size_t pos = 4 + 2 * static_cast<size_t>(height);
  if (pos > capacity) return 0;
  PutU16(out, static_cast<uint32_t>(width));
  PutU16(out + 2, static_cast<uint32_t>(height));
  for (int y = 0; y < height; ++y) {
    // Row offsets are 16-bit: a glyph cannot reach past them.
    if (pos > 0xFFFF) return 0;
    PutU16(out + 4 + 2 * y, static_cast<uint32_t>(pos));
    const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
    int x = 0;
    while (x < width) {
      // Counts end at 254 to fit a byte, and the row goes on with a further pair: 300 background
      // pixels give (254, 0) and then a skip of 46. Each turn passes at least one pixel, so the
      // loop ends.
      int skip = 0, run = 0;
      while (x < width && row[x] == background && skip < 254) ++skip, ++x;
      while (x < width && row[x] != background && run < 254) ++run, ++x;
      if (pos + 2 > capacity) return 0;
      out[pos++] = static_cast<uint8_t>(skip);
      out[pos++] = static_cast<uint8_t>(run);
    }
  }
  return static_cast<int32_t>(pos);
}

int32_t EncodeGlyphRle(uint8_t* out, size_t capacity, int width, int height) {
  if (!SurfaceLocked || !LockedBits || LockedHeight <= kBackgroundRow) return 0;
  const uint8_t background = LockedBits[static_cast<ptrdiff_t>(kBackgroundRow) * LockedPitch];
  width = std::clamp(width, 0, static_cast<int>(LockedWidth));
  height = std::clamp(height, 0, static_cast<int>(LockedHeight));
  // Encoding comes first, as the clearing below wipes the pixels; the corner is cleared even when
  // encoding fails.
  int32_t size = EncodeGlyphPixels(LockedBits, LockedPitch, width, height, background, out, capacity);
  // The next glyph is drawn over the same corner: clear all of this one,
  // also where it is larger than the usual 25 x 25.
  ClearArea(width, height, background);
  return size;
}

int BuildFont(int slot) {
  if (slot < 0 || slot >= kFontSlotCount) return 0;
  FontSlot& s = FontSlots[slot];
  // glyphData is set only once every glyph has been encoded, so it marks a finished slot, and a
  // failed build can be tried again.
  if (s.glyphData) return 1;
  const FontRow& row = FontTable[slot];
  if (!row.face) return 0;
  // Gives all glyphs one even background, and wipes whatever the back buffer held, so fonts must
  // not be built in the middle of a frame.
  FillSurface(BackBuffer, ColorBlack);
  auto* work = static_cast<uint8_t*>(TrackedAlloc(kFontWorkBufferSize));
  if (!work) return 0;
  plat::Font* font = plat::CreateFont(row.height, row.weight, row.style, row.face);
  if (!font) {
    DebugPrint("BuildFont: no font for slot %d\n", slot);
    TrackedFree(work);
    return 0;
  }
  std::memset(s.glyphOffsets, 0, sizeof s.glyphOffsets);
  size_t used = 0;
  for (int code = 32; code < 256; ++code) {
    s.glyphOffsets[code] = static_cast<uint16_t>(used);
    int32_t n = RenderGlyph(font, static_cast<uint8_t>(code), work + used, kFontWorkBufferSize - used);
    // Even an empty glyph takes 4 bytes, so 0 can only mean failure. One failed glyph gives up the
    // whole font.
    if (n <= 0) {
      DebugPrint("BuildFont: glyph %d of slot %d failed\n", code, slot);
      plat::DeleteFont(font);
      TrackedFree(work);
      std::memset(s.glyphOffsets, 0, sizeof s.glyphOffsets);
      return 0;
    }
    used += static_cast<size_t>(n);
  }
  plat::DeleteFont(font);
  s.glyphData = static_cast<uint8_t*>(TrackedAlloc(used));
  if (s.glyphData) {
    std::memcpy(s.glyphData, work, used);
    s.totalSize = static_cast<int32_t>(used);
  }
  TrackedFree(work);
  return s.glyphData ? 1 : 0;
}

void FreeFonts() {
  for (FontSlot& s : FontSlots) FreeSlot(s);
}

int32_t GetTextExtent(const char* text, int slot, TextSize* sizeOut) {
  if (!text || !SlotBuilt(slot)) {
    if (sizeOut) *sizeOut = TextSize{0, 0};
    return 0;
  }
  // 64 bits keep a very long string from overflowing; the sum is cut to INT32_MAX at the end.
  // Escapes add nothing: "A^BC" measures A and C.
  int64_t width = 0;
  for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    if (*p == kCaret) {
      if (!p[1]) break;
      ++p;
      continue;
    }
    if (*p >= 31) width += GlyphWidth(GlyphOf(slot, *p));
  }
  const int32_t w = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
  if (sizeOut) *sizeOut = TextSize{w, GlyphHeight(GlyphOf(slot, ' '))};
  return w;
}

int32_t GetTextHeight(const char* text, int slot) {
  if (!text || !SlotBuilt(slot)) return 0;
  int64_t height = 0;
  for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    if (p[0] == kCaret && p[1]) {
      ++p;
      continue;
    }
    // Adds up over the characters, so the result is not the height of one line: three glyphs 18
    // high give 3 * 15 = 45.
    height += GlyphHeight(GlyphOf(slot, *p)) - 3;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

int32_t DrawText(int32_t x, int32_t y, const char* text, int slot, uint8_t colour) {
  if (!SurfaceLocked || !text || !SlotBuilt(slot)) return 0;
  x = std::clamp(x, 0, kMaxTextX);
  y = std::clamp(y, 0, kMaxTextY);
  int32_t ox, oy;
  DrawOrigin(&ox, &oy);
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const auto* start = p;
  while (*p) {
    if (p[0] == kCaret && p[1]) {
      colour = p[1];
      p += 2;
      continue;
    }
    const uint8_t* g = GlyphOf(slot, *p);
    // Stops at the first glyph wholly outside ClipRect and returns 0, though the glyphs before it
    // are already drawn; DrawTextClipped skips such glyphs and goes on.
    if (!g || !BlitGlyph(g, x, y, ClipRect, colour, ox, oy)) return 0;
    x += GlyphWidth(g);
    ++p;
  }
  return static_cast<int32_t>(p - start);
}

int32_t DrawTextClipped(int32_t x, int32_t y, const char* text, int slot, Rect clipRect, uint8_t colour) {
  return DrawClippedRun(x, y, text, slot, clipRect, true,
                        [colour](int32_t, int escape) { return escape >= 0 ? static_cast<uint8_t>(escape) : colour; });
}

// Escapes are off, so a '^' is drawn like any other character and only the position picks the
// colour.
int32_t DrawFadingText(int32_t x, int32_t y, const char* text, Rect clipRect, int32_t fadeRef, int32_t fadeMode) {
  return DrawClippedRun(x, y, text, 0, clipRect, false,
                        [=](int32_t glyphX, int) { return TextFadeColor(glyphX, fadeRef, fadeMode); });
}

void InitTextFadeColors() {
  static constexpr int kLevels[8] = {25, 50, 75, 100, 130, 160, 200, 250};
  // The entries are palette indices matched to CurrentPalette as it is now, so a new palette calls
  // for another run.
  for (int i = 0; i < 8; ++i) TextFadeShades[i] = NearestPaletteIndex(CurrentPalette, 0, kLevels[i], 0, 0);
}

uint8_t TextFadeColor(int32_t p, int32_t r, int32_t mode) {
  const uint8_t s100 = TextFadeShades[3], s130 = TextFadeShades[4], s160 = TextFadeShades[5],
                s200 = TextFadeShades[6];
  // Shifts the wider limits by up to 7 pixels with the position, so glyphs do not all change shade
  // at the same distance.
  const int32_t k = p % 8;
  if (mode != 0) {
    if (p > r) {
      if (p < 203 && r < 203) return s200;
      if (p < 253 && r < 253) return s160;
      if (p < 303 && r < 303) return s130;
      return s100;
    }
    // 64 bits keep r + 14 from overflowing. With p 100 and r 150, d is 64 and k is 4: not below 50
    // but below 104, so s160.
    const int64_t e = static_cast<int64_t>(r) + 14;
    const int64_t d = e - p;
    if (e > p && d < 50) return s200;
    if (e > p && d < k + 100) return s160;
    if (e > p && d < k + 150) return s130;
    return s100;
  }
  if (r > p) {
    if (p > 540 && r > 540) return s200;
    if (p > 490 && r > 490) return s160;
    if (p > 440 && r > 440) return s130;
    return s100;
  }
  // p equal to r gives d 0 and falls through to s100. With p 320 and r 200, d is 120 and k is 0:
  // past 100 but below 150, so s130.
  const int64_t d = static_cast<int64_t>(p) - r;
  if (d >= 1 && d <= 49) return s200;
  if (d > 0 && d < k + 100) return s160;
  if (d > 0 && d < k + 150) return s130;
  return s100;
}
