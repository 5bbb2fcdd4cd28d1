#include "platform/present.h"

#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>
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
// A window that was uncovered or resized needs the picture again even when
// it did not change.
bool gRepaint = false;
PresentStats gStats;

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
// colours changed); the number of rows converted.
int UpdateFrame(const Surface* primary, const uint32_t lut[256]) {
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
  int top = h, bottom = 0, rows = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * pitch;
    uint8_t* shown = gShownIndices.data() + static_cast<size_t>(y) * w;
    if (!all && std::memcmp(row, shown, static_cast<size_t>(w)) == 0) continue;
    std::memcpy(shown, row, static_cast<size_t>(w));
    ConvertIndexed(row, pitch, w, 1, lut, gFrame.pixels.data() + static_cast<size_t>(y) * w, w);
    if (y < top) top = y;
    bottom = y + 1;
    ++rows;
  }
  if (top < bottom) {
    gStaleTop = gStaleBottom > gStaleTop ? std::min(gStaleTop, top) : top;
    gStaleBottom = std::max(gStaleBottom, bottom);
  }
  return rows;
}

void ForgetShownPicture() {
  gShownIndices.clear();
  gShownW = gShownH = 0;
  gStaleTop = gStaleBottom = 0;
}

void PresentToWindow(int w, int h) {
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
  // counted, so it is always compared.
  const bool touched = version != gShownVersion || IsSurfaceLocked(primary);
  bool window = HasRealDisplay();
  const int w = SurfaceWidth(primary), h = SurfaceHeight(primary);
  bool fresh = false;
  if (window) {
    fresh = !gTexture || gTextureW != w || gTextureH != h;
    if (!EnsureTexture(w, h)) window = false;
  }
  if (!touched && !fresh && !gRepaint) return;
  int rows = 0;
  if (touched || fresh) {
    uint32_t lut[256];
    VisiblePaletteLut(lut);
    rows = UpdateFrame(primary, lut);
    gShownVersion = version;
  }
  // A frame in which nothing changed shows nothing: a surface written with
  // what it already held is no change.
  if (rows == 0 && !fresh && !gRepaint) return;
  gRepaint = false;
  ++gStats.presents;
  gStats.rowsConverted += static_cast<uint64_t>(rows);
  if (window) {
    // A new texture holds nothing yet: it takes the whole picture.
    if (fresh) {
      gStaleTop = 0;
      gStaleBottom = h;
    }
    PresentToWindow(w, h);
  }
  MaybeWriteShot();
}

PresentStats GetPresentStats() { return gStats; }

void RepaintWindow() { gRepaint = true; }

const RgbFrame& PresentedFrame() { return gFrame; }

void MapWindowToPicture(int wx, int wy, int winW, int winH, int picW, int picH, int* px, int* py) {
  if (winW <= 0 || winH <= 0 || picW <= 0 || picH <= 0) {
    *px = wx;
    *py = wy;
    return;
  }
  // The same fit as the renderer's logical size: the smaller scale of the
  // two, the picture centred on the other axis.
  const double scale = std::min(static_cast<double>(winW) / picW, static_cast<double>(winH) / picH);
  const double left = (winW - picW * scale) / 2, top = (winH - picH * scale) / 2;
  const auto onto = [](double v, int size) {
    const int i = static_cast<int>(std::floor(v));
    return std::clamp(i, 0, size - 1);
  };
  *px = onto((wx - left) / scale, picW);
  *py = onto((wy - top) / scale, picH);
}

void EventPointToPicture(int wx, int wy, int* px, int* py) {
  const Surface* primary = VisiblePrimary();
  const int picW = primary ? SurfaceWidth(primary) : 0, picH = primary ? SurfaceHeight(primary) : 0;
  int logicalW = 0, logicalH = 0;
  if (gRenderer) SDL_RenderGetLogicalSize(gRenderer, &logicalW, &logicalH);
  int winW = 0, winH = 0;
  if (logicalW > 0 || picW <= 0 || !WindowClientSize(&winW, &winH)) {
    *px = picW > 0 ? std::clamp(wx, 0, picW - 1) : wx;
    *py = picH > 0 ? std::clamp(wy, 0, picH - 1) : wy;
    return;
  }
  MapWindowToPicture(wx, wy, winW, winH, picW, picH, px, py);
}

void MapPictureToWindow(int px, int py, int winW, int winH, int picW, int picH, int* wx, int* wy) {
  if (winW <= 0 || winH <= 0 || picW <= 0 || picH <= 0) {
    *wx = px;
    *wy = py;
    return;
  }
  const double scale = std::min(static_cast<double>(winW) / picW, static_cast<double>(winH) / picH);
  const double left = (winW - picW * scale) / 2, top = (winH - picH * scale) / 2;
  // The middle of the pixel's area, so that the way back lands on it
  // whatever the rounding of the window's edges.
  *wx = std::clamp(static_cast<int>(std::floor(left + (std::clamp(px, 0, picW - 1) + 0.5) * scale)), 0, winW - 1);
  *wy = std::clamp(static_cast<int>(std::floor(top + (std::clamp(py, 0, picH - 1) + 0.5) * scale)), 0, winH - 1);
}

bool PictureToWindowPoint(int px, int py, int* wx, int* wy) {
  const Surface* primary = VisiblePrimary();
  if (!primary) return false;
  const int picW = SurfaceWidth(primary), picH = SurfaceHeight(primary);
  int logicalW = 0, logicalH = 0;
  if (gRenderer) SDL_RenderGetLogicalSize(gRenderer, &logicalW, &logicalH);
  if (logicalW > 0) {
    // The renderer's own placement, which its mouse events are scaled by.
    const float cx = static_cast<float>(std::clamp(px, 0, picW - 1)) + 0.5f;
    const float cy = static_cast<float>(std::clamp(py, 0, picH - 1)) + 0.5f;
    SDL_RenderLogicalToWindow(gRenderer, cx, cy, wx, wy);
    return true;
  }
  int winW = 0, winH = 0;
  if (!WindowClientSize(&winW, &winH)) return false;
  MapPictureToWindow(px, py, winW, winH, picW, picH, wx, wy);
  return true;
}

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
  gRepaint = false;
  gStats = PresentStats{};
  gShotPathRead = false;
  gLastShotTick = 0;
}

}  // namespace plat
