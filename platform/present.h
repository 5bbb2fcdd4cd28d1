#pragma once
// Shows the game's 8-bit picture: the primary surface goes through its
// attached hardware palette into 0x00RRGGBB pixels. With a real display they
// are streamed into a texture scaled to the window with the aspect ratio
// kept; headless runs (test backend, SDL dummy video) keep them in memory.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct RgbFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row after row
};

// Called after every idle pass of the main loop. Converts only the rows
// of the visible picture that changed (all of them when its palette did),
// and shows a picture only when something changed or the window asks.
void Present();

// Pictures shown (kept, headless) and rows converted since the reset.
struct PresentStats {
  uint64_t presents = 0;
  uint64_t rowsConverted = 0;
};
PresentStats GetPresentStats();
// The window was uncovered or resized: the next Present shows the picture
// even when it did not change.
void RepaintWindow();

// The last picture converted by a headless Present.
const RgbFrame& PresentedFrame();
// Converts the visible picture now (any backend); false without a primary.
bool CaptureFrame(RgbFrame* out);

// Converts width x height palette indices (rows srcPitch bytes apart)
// through lut into dst (rows dstPitch pixels apart).
void ConvertIndexed(const uint8_t* src, int srcPitch, int width, int height, const uint32_t lut[256],
                    uint32_t* dst, int dstPitch);

// A point of a window of winW x winH onto a picture of picW x picH shown in
// it scaled with the aspect kept and centred; points on the bars or outside
// land on the nearest edge of the picture.
void MapWindowToPicture(int wx, int wy, int winW, int winH, int picW, int picH, int* px, int* py);
// The other way: the window point over the middle of picture pixel
// (px, py), which MapWindowToPicture takes back to that pixel.
void MapPictureToWindow(int px, int py, int winW, int winH, int picW, int picH, int* wx, int* wy);
// Picture pixel (px, py) of the picture shown onto the window, as the
// renderer places it; false without a picture or a window.
bool PictureToWindowPoint(int px, int py, int* wx, int* wy);
// A mouse position of an SDL event onto the picture shown: the renderer has
// already scaled it once it draws with its logical size.
void EventPointToPicture(int wx, int wy, int* px, int* py);

// Writes an RGB PNG; false on any failure.
bool WritePng(const std::string& path, const RgbFrame& frame);
// Captures the visible picture and writes it as a PNG.
bool SaveScreenshot(const std::string& path);

// Frees the renderer and texture (before the window goes).
void ReleasePresentation();
void PresentReset();

}  // namespace plat
