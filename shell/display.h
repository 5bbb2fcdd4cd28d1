#pragma once
// Run-length images, bitmaps and the software drawing primitives. Everything
// draws into the locked DrawSurface of the display module (directdraw.h).
//
// RleImage layout, little-endian: u16 width, u16 height, then one row offset
// per row (u16 in the small form, u32 in the large form) counted from the
// image start, then the rows. Pixel-run rows are groups {u8 skip, u8 count,
// count pixel bytes}; mask-run rows are pairs {u8 skip, u8 run}. A row ends
// when its groups reach the width.
#include <cstddef>
#include <cstdint>

#include "shell/maths.h"

namespace plat {
struct Surface;
}

// Pixel runs with 16-bit row offsets (small form), with 32-bit ones (large
// form), and mask runs (shadows, glyphs).
enum class RleLayout { PixelRuns16, PixelRuns32, MaskRuns };

// Images of more pixels than this are encoded in the large form.
constexpr int32_t kRleSmallMaxPixels = 59999;
// Working-buffer limits of the encoders: larger results are refused.
constexpr size_t kRleSmallMaxBytes = 200000;
constexpr size_t kRleLargeMaxBytes = 500000;

// True when the size bytes at image hold a complete image of the layout:
// the header and offset table fit, and every row's groups lie inside the
// bytes and reach the width. Blitters and hit tests read nothing outside a
// validated image. (The archive reader's RleImageValid accepts a subset:
// rows in order and never past the width; its images are just as safe.)
bool RleValidate(const uint8_t* image, size_t size, RleLayout layout);
// The width and height in an image header.
int32_t RleWidth(const uint8_t* image);
int32_t RleHeight(const uint8_t* image);

// Bitmap flags.
enum : uint32_t {
  kBitmapNoColourKey = 0x0001,
  kBitmapRleLarge = 0x0004,
  kBitmapRleSmall = 0x0008,
  kBitmapRleArmy = 0x0010,  // small form, colours 0..9 kept for an army remap
  kBitmapSystemMemory = 0x0040,
  kBitmapKeepArmyColours = 0x0080,
  kBitmapMakeRle = 0x1000,
};

struct Bitmap {
  void* data;        // plat::Surface*, or the tracked block of an RleImage
  int32_t width;
  int32_t height;    // positive: bottom-up source
  int32_t hotX;
  int32_t hotY;
  uint32_t flags;
  int32_t colourKey;
};

// The information header of a device-independent bitmap with its colour
// table, as the bitmap reader gives it (fileio.h). MakeBitmap reads width,
// height, the two pixels-per-metre fields (the hotspot), the bit count and
// the colours.
struct BitmapInfo;

// Encode an 8-bit bitmap (rows padded to 4 bytes, bottom-up when height is
// positive) into the small or large pixel-run form, through remap when
// given; the top-left pixel is the transparent colour. The image goes into
// a new tracked block in bitmap->data; returns its size, or 0 (data null)
// when the image is empty, larger than 65535 in a side, or too large for the
// form.
int32_t EncodeRle(const uint8_t* bits, Bitmap* bitmap, int32_t width, int32_t height, const uint8_t* remap);
int32_t EncodeRleLarge(const uint8_t* bits, Bitmap* bitmap, int32_t width, int32_t height, const uint8_t* remap);

// Makes a drawable bitmap (a surface, or a run-length image with
// kBitmapMakeRle) from a header and its pixel rows; the flags of bitmap
// carry the requests. Returns a non-zero byte count, 0 on failure.
int32_t MakeBitmap(const BitmapInfo* header, const uint8_t* bits, Bitmap* bitmap, const uint8_t* remap);
// Frees what MakeBitmap made and clears data.
void FreeBitmap(Bitmap* bitmap);

// Blitters into the locked DrawSurface: image rows firstRow..endRow-1 and
// columns clipLeft..clipRight-1, with (x, y) the surface position of column
// clipLeft of row firstRow. They also keep to the image and to the locked
// surface, so a validated image never draws outside it.
void RleBlit(int32_t x, int32_t y, const uint8_t* image, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
             int32_t endRow);
void RleBlitLarge(int32_t x, int32_t y, const uint8_t* image, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                  int32_t endRow);
void RleBlitRemap(int32_t x, int32_t y, const uint8_t* image, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                  int32_t endRow, const uint8_t* remap);
// Mask runs: covered pixels become CurrentShadeTable[pixel].
void RleBlitShade(int32_t x, int32_t y, const uint8_t* image, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                  int32_t endRow);
// Mask runs: covered pixels become colour.
void RleBlitSolid(int32_t x, int32_t y, const uint8_t* image, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                  int32_t endRow, uint8_t colour);

// A copy plan of a pixel-run image, built once beside it and drawn in its
// place by RlePlanBlit with the same pixels as RleBlit / RleBlitLarge. It
// holds the image decoded into whole rows (transparent pixels in a colour no
// opaque pixel uses) and, per row, the spans to copy outright and the spans
// to blend where short transparent gaps lie between opaque pixels. The image
// it was built from must stay unchanged while the plan is used.
struct RlePlan;
// Null when the image is null or memory runs out. The image is trusted as
// the blitters trust it (validated on load or made by the encoders).
RlePlan* BuildRlePlan(const uint8_t* image, bool large);
void FreeRlePlan(RlePlan* plan);
// The image the plan was built from.
const uint8_t* RlePlanImage(const RlePlan* plan);
void RlePlanBlit(int32_t x, int32_t y, const RlePlan* plan, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                 int32_t endRow);
// Draws the image through remap as RleBlitRemap does (the large form read
// as large). The plan keeps the picture through each of the last few
// tables it was drawn with, matched by the table's address and content.
void RlePlanBlitRemap(int32_t x, int32_t y, RlePlan* plan, int32_t clipLeft, int32_t firstRow, int32_t clipRight,
                      int32_t endRow, const uint8_t* remap);

// A shade plan of a mask-run image: its coverage as bits, drawn by
// RleShadePlanBlit with the same pixels as RleBlitShade. The image must stay
// unchanged while the plan is used; null when the image is null or memory
// runs out.
struct RleShadePlan;
RleShadePlan* BuildRleShadePlan(const uint8_t* image);
void FreeRleShadePlan(RleShadePlan* plan);
const uint8_t* RleShadePlanImage(const RleShadePlan* plan);
void RleShadePlanBlit(int32_t x, int32_t y, const RleShadePlan* plan, int32_t clipLeft, int32_t firstRow,
                      int32_t clipRight, int32_t endRow);

// 1 when image pixel (x, y) is opaque, 0 when transparent or outside.
int RleHitTest(int32_t x, int32_t y, const uint8_t* image);
int RleHitTestLarge(int32_t x, int32_t y, const uint8_t* image);

// Primitives. All but FillRect and GdiDrawLine lock DrawSurface when no
// surface is locked and leave it locked for the caller.
void PutPixel(int32_t x, int32_t y, uint8_t colour);
void DrawDot(int32_t x, int32_t y, uint8_t colour);
void DrawMarker(int32_t x, int32_t y, uint8_t colourA, uint8_t colourB, int32_t shape);
void DrawPinMarker(int32_t x, int32_t y, uint8_t colour);
void DrawVLine(int32_t x, int32_t y1, int32_t y2, uint8_t colour);
void DrawHLine(int32_t y, int32_t x1, int32_t x2, uint8_t colour);
// point: signed 16-bit x in the low half, y in the high half.
void DrawCross(uint32_t point, int32_t halfSize, uint8_t colour);
// right and bottom inclusive.
void DrawRectFrame(const Rect& rect, uint8_t colour);
// A colour fill (right and bottom exclusive) while no surface is locked;
// returns the fill's result code, or 1 (nothing drawn) while locked.
int32_t FillRect(const Rect& rect, uint8_t colour);
void RemapRect(const Rect& rect);
void ShadeRect(const Rect& rect);
// Angles in 4096 steps a turn.
void DrawArc(int32_t cx, int32_t cy, int32_t angleFrom, int32_t angleTo, int32_t radiusFrom, int32_t radiusTo,
             uint8_t colour);
void ShadeArc(int32_t cx, int32_t cy, int32_t angleFrom, int32_t angleTo, int32_t radiusFrom, int32_t radiusTo);
void DrawCircle(int32_t cx, int32_t cy, int32_t radius, uint8_t colour);
// The part of circle (cx, cy, radius) inside circle (otherX, otherY,
// otherRadius).
void DrawCircleInside(int32_t cx, int32_t cy, int32_t radius, uint8_t colour, int32_t otherX, int32_t otherY,
                      int32_t otherRadius);
// A one-pixel line on an unlocked surface in a 0x00BBGGRR colour, the last
// point left out; with worldCoordinates the ends are map points clipped to
// the map view first.
void GdiDrawLine(plat::Surface* deviceContext, uint32_t from, uint32_t to, uint32_t colour, int worldCoordinates);
