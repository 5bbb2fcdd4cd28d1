#include "platform/present.h"

#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace plat {
namespace {

RgbFrame gFrame;
uint64_t gShownVersion = 0;
SDL_Renderer* gRenderer = nullptr;
SDL_Texture* gTexture = nullptr;
int gTextureW = 0;
int gTextureH = 0;
bool gRendererFailed = false;
uint32_t gLastRenderTick = 0;

// A window that is uncovered or resized needs the picture again even when
// it did not change.
constexpr uint32_t kRefreshMs = 100;

// SKYVANE_SCREENSHOT=<file.png> keeps a picture of the running game in that
// file, rewritten at most once a second while the picture changes.
constexpr uint32_t kShotIntervalMs = 1000;
std::string gShotPath;
bool gShotPathRead = false;
uint32_t gLastShotTick = 0;

void MaybeWriteShot() {
  if (!gShotPathRead) {
    const char* path = std::getenv("SKYVANE_SCREENSHOT");
    gShotPath = path ? path : "";
    gShotPathRead = true;
  }
  if (gShotPath.empty()) return;
  uint32_t now = TickCount();
  if (gLastShotTick != 0 && now - gLastShotTick < kShotIntervalMs) return;
  gLastShotTick = now ? now : 1;
  SaveScreenshot(gShotPath);
}

bool EnsureTexture(int width, int height) {
  if (gRendererFailed) return false;
  if (!gRenderer) {
    SDL_Window* window = WindowHandle();
    if (!window) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    gRenderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!gRenderer) gRenderer = SDL_CreateRenderer(window, -1, 0);
    if (!gRenderer) {
      gRendererFailed = true;
      return false;
    }
  }
  if (gTexture && gTextureW == width && gTextureH == height) return true;
  if (gTexture) SDL_DestroyTexture(gTexture);
  gTexture = SDL_CreateTexture(gRenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!gTexture) return false;
  gTextureW = width;
  gTextureH = height;
  SDL_RenderSetLogicalSize(gRenderer, width, height);
  return true;
}

// The picture last converted, as palette indices, and its colours: a row
// equal to its copy here needs no conversion again.
std::vector<uint8_t> gShownIndices;
uint32_t gShownLut[256];
int gShownW = 0;
int gShownH = 0;
// Rows of gFrame that the texture has not had yet, [gStaleTop, gStaleBottom).
int gStaleTop = 0;
int gStaleBottom = 0;

// Brings gFrame up to the primary, converting only the rows that differ
// from the last picture converted (all of them when the size or the
// colours changed).
void UpdateFrame(const Surface* primary, const uint32_t lut[256]) {
  const int w = SurfaceWidth(primary), h = SurfaceHeight(primary), pitch = SurfacePitch(primary);
  const uint8_t* src = SurfacePixels(primary);
  const size_t area = static_cast<size_t>(w) * h;
  const bool all = w != gShownW || h != gShownH || gShownIndices.size() != area ||
                   std::memcmp(lut, gShownLut, sizeof gShownLut) != 0;
  if (all) {
    gShownIndices.resize(area);
    gFrame.width = w;
    gFrame.height = h;
    gFrame.pixels.resize(area);
    std::memcpy(gShownLut, lut, sizeof gShownLut);
    gShownW = w;
    gShownH = h;
  }
  int top = h, bottom = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * pitch;
    uint8_t* shown = gShownIndices.data() + static_cast<size_t>(y) * w;
    if (!all && std::memcmp(row, shown, static_cast<size_t>(w)) == 0) continue;
    std::memcpy(shown, row, static_cast<size_t>(w));
    ConvertIndexed(row, pitch, w, 1, lut, gFrame.pixels.data() + static_cast<size_t>(y) * w, w);
    if (y < top) top = y;
    bottom = y + 1;
  }
  if (top < bottom) {
    gStaleTop = gStaleBottom > gStaleTop ? std::min(gStaleTop, top) : top;
    gStaleBottom = std::max(gStaleBottom, bottom);
  }
}

void ForgetShownPicture() {
  gShownIndices.clear();
  gShownW = gShownH = 0;
  gStaleTop = gStaleBottom = 0;
}

void PresentToWindow(const Surface* primary, const uint32_t lut[256], bool changed) {
  int w = SurfaceWidth(primary);
  int h = SurfaceHeight(primary);
  const bool fresh = !gTexture || gTextureW != w || gTextureH != h;
  if (!EnsureTexture(w, h)) return;
  uint32_t now = TickCount();
  if (!changed && now - gLastRenderTick < kRefreshMs) return;
  if (changed) UpdateFrame(primary, lut);
  // A new texture holds nothing yet: it takes the whole picture.
  if (fresh) {
    gStaleTop = 0;
    gStaleBottom = h;
  }
  if (gStaleTop < gStaleBottom) {
    const SDL_Rect rows = {0, gStaleTop, w, gStaleBottom - gStaleTop};
    if (SDL_UpdateTexture(gTexture, &rows, gFrame.pixels.data() + static_cast<size_t>(gStaleTop) * w, w * 4) != 0)
      return;
    gStaleTop = gStaleBottom = 0;
  }
  SDL_SetRenderDrawColor(gRenderer, 0, 0, 0, 255);
  SDL_RenderClear(gRenderer);
  SDL_RenderCopy(gRenderer, gTexture, nullptr, nullptr);
  SDL_RenderPresent(gRenderer);
  gLastRenderTick = now;
}

}  // namespace

void ConvertIndexed(const uint8_t* src, int srcPitch, int width, int height, const uint32_t lut[256],
                    uint32_t* dst, int dstPitch) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcPitch;
    uint32_t* d = dst + static_cast<size_t>(y) * dstPitch;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      uint64_t v;
      std::memcpy(&v, s + x, 8);
      d[x] = lut[v & 0xFF];
      d[x + 1] = lut[(v >> 8) & 0xFF];
      d[x + 2] = lut[(v >> 16) & 0xFF];
      d[x + 3] = lut[(v >> 24) & 0xFF];
      d[x + 4] = lut[(v >> 32) & 0xFF];
      d[x + 5] = lut[(v >> 40) & 0xFF];
      d[x + 6] = lut[(v >> 48) & 0xFF];
      d[x + 7] = lut[v >> 56];
    }
    for (; x < width; ++x) d[x] = lut[s[x]];
  }
}

void Present() {
  const Surface* primary = VisiblePrimary();
  if (!primary) return;
  uint64_t version = VisibleVersion();
  // A primary that is still locked may be drawn on after the last unlock
  // counted, so it is always converted.
  bool changed = version != gShownVersion || IsSurfaceLocked(primary);
  if (HasRealDisplay()) {
    if (!changed && !gRenderer) return;
    uint32_t lut[256];
    VisiblePaletteLut(lut);
    PresentToWindow(primary, lut, changed);
  } else {
    if (!changed) return;
    uint32_t lut[256];
    VisiblePaletteLut(lut);
    UpdateFrame(primary, lut);
  }
  gShownVersion = version;
  MaybeWriteShot();
}

const RgbFrame& PresentedFrame() { return gFrame; }

bool CaptureFrame(RgbFrame* out) {
  const Surface* primary = VisiblePrimary();
  if (!primary) return false;
  uint32_t lut[256];
  VisiblePaletteLut(lut);
  out->width = SurfaceWidth(primary);
  out->height = SurfaceHeight(primary);
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  ConvertIndexed(SurfacePixels(primary), SurfacePitch(primary), out->width, out->height, lut, out->pixels.data(),
                 out->width);
  return true;
}

namespace {

struct PngOutput {
  std::vector<uint8_t> bytes;
  bool failed = false;
};

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  // No exception may cross the library; a failed append spoils the file.
  try {
    out->bytes.insert(out->bytes.end(), data, data + length);
  } catch (const std::exception&) {
    out->failed = true;
  }
}

}  // namespace

bool WritePng(const std::string& path, const RgbFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<size_t>(frame.width) * frame.height)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  PngOutput out;
  std::vector<uint8_t> row(static_cast<size_t>(frame.width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendPngBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    const uint32_t* p = frame.pixels.data() + static_cast<size_t>(y) * frame.width;
    for (int x = 0; x < frame.width; ++x) {
      row[x * 3] = static_cast<uint8_t>(p[x] >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(p[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(p[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Readers of the file only ever see a whole picture.
  return !out.failed && WriteFileAtomic(path, out.bytes.data(), out.bytes.size());
}

bool SaveScreenshot(const std::string& path) {
  RgbFrame frame;
  return CaptureFrame(&frame) && WritePng(path, frame);
}

void ReleasePresentation() {
  if (gTexture) SDL_DestroyTexture(gTexture);
  if (gRenderer) SDL_DestroyRenderer(gRenderer);
  gTexture = nullptr;
  gRenderer = nullptr;
  gTextureW = gTextureH = 0;
  gRendererFailed = false;
  gShownVersion = 0;
  ForgetShownPicture();
}

void PresentReset() {
  ReleasePresentation();
  gFrame = RgbFrame{};
  gLastRenderTick = 0;
  gShotPathRead = false;
  gLastShotTick = 0;
}

}  // namespace plat
