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

// Called after every idle pass of the main loop. Converts only when the
// visible picture or its palette changed since the last call.
void Present();

// The last picture converted by a headless Present.
const RgbFrame& PresentedFrame();
// Converts the visible picture now (any backend); false without a primary.
bool CaptureFrame(RgbFrame* out);

// Converts width x height palette indices (rows srcPitch bytes apart)
// through lut into dst (rows dstPitch pixels apart).
void ConvertIndexed(const uint8_t* src, int srcPitch, int width, int height, const uint32_t lut[256],
                    uint32_t* dst, int dstPitch);

// Writes an RGB PNG; false on any failure.
bool WritePng(const std::string& path, const RgbFrame& frame);
// Captures the visible picture and writes it as a PNG.
bool SaveScreenshot(const std::string& path);

// Frees the renderer and texture (before the window goes).
void ReleasePresentation();
void PresentReset();

}  // namespace plat
