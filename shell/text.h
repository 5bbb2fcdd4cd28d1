#pragma once
// The nine bitmap fonts of the game, rendered once from outline fonts into
// mask-run glyphs, and the text drawers: plain text with colour escapes,
// text clipped to a rectangle, and text whose green shade brightens near a
// moving reference. Text draws into the locked drawing surface.
//
// In every string the caret (0x5E) followed by another byte sets the colour
// of the following glyphs to that byte's palette index; both bytes draw and
// measure nothing. A caret as the last byte is drawn as a glyph.
#include <cstddef>
#include <cstdint>

#include "shell/maths.h"

constexpr int kFontSlotCount = 9;

struct FontSlot {
  int32_t totalSize;           // bytes of glyph data
  uint16_t glyphOffsets[256];  // codes 0..31 hold 0, the space glyph's offset
  uint8_t* glyphData;          // glyphs of codes 32..255; null while unbuilt
};
extern FontSlot FontSlots[kFontSlotCount];

// A row of the font table: face (empty for the system's default
// proportional face), cell height, weight and style bits (1 italic,
// 2 underline, 4 strike-out).
struct FontRow {
  const char* face;
  int32_t height;
  int32_t weight;
  uint32_t style;
};
extern const FontRow FontTable[kFontSlotCount];

// Limits of the building: the glyph data of a slot (as much as 16-bit
// glyph offsets reach, so a substitute face wider than the one the table
// names still fits), and the top-left area of the back buffer a glyph is
// drawn into and cleared from (more when a glyph is larger).
constexpr size_t kFontWorkBufferSize = 65536;
constexpr int kGlyphScratchSide = 25;

// Builds a slot once; 1 when built (at once when it already is), 0 when
// its font cannot be made or a glyph cannot be rendered or stored.
int BuildFont(int slot);
inline int LoadFont(int slot) { return BuildFont(slot); }
void FreeFonts();

// Encodes the width x height glyph at the top-left of the locked surface
// into out (at most capacity bytes); the background is the colour at column
// 0 of row 100. Afterwards the glyph's area (at least 25 x 25) is cleared
// to the background. Returns the size, or 0 when it does not fit.
int32_t EncodeGlyphRle(uint8_t* out, size_t capacity, int width, int height);
// The same from a block of pixels with a given background.
int32_t EncodeGlyphPixels(const uint8_t* pixels, int32_t pitch, int width, int height, uint8_t background,
                          uint8_t* out, size_t capacity);

struct TextSize {
  int32_t cx, cy;
};
// The width in pixels; with sizeOut also the width and the space glyph's
// height. 0 for an unbuilt slot.
int32_t GetTextExtent(const char* text, int slot, TextSize* sizeOut);
// The sum over the glyphs of (glyph height - 3).
int32_t GetTextHeight(const char* text, int slot);

// Bytes processed, or 0 when nothing is locked or a glyph fell outside the
// clip rectangle (drawing stops there). x is kept to 0..790, y to 0..590.
int32_t DrawText(int32_t x, int32_t y, const char* text, int slot, uint8_t colour);
// Draws only inside both ClipRect and clipRect; glyphs outside are skipped
// and drawing goes on. Bytes processed, 0 when nothing is locked.
int32_t DrawTextClipped(int32_t x, int32_t y, const char* text, int slot, Rect clipRect, uint8_t colour);
// Slot 0, no escapes; each glyph in the shade TextFadeColor picks for it.
int32_t DrawFadingText(int32_t x, int32_t y, const char* text, Rect clipRect, int32_t fadeRef, int32_t fadeMode);

// The palette indices nearest to pure greens of level 25, 50, 75, 100, 130,
// 160, 200 and 250.
extern uint8_t TextFadeShades[8];
void InitTextFadeColors();
uint8_t TextFadeColor(int32_t position, int32_t fadeRef, int32_t fadeMode);
