#pragma once
// Small paletted movie clips for tests and the demo tree, encoded with
// libavcodec (8-bit paletted raw video and 16-bit PCM in an AVI container,
// which the movie player's decoder reads like a Smacker file).
#include <cstdint>
#include <functional>
#include <string>

namespace testkit {

struct ClipLayout {
  int width = 32;
  int height = 24;
  int frames = 4;
  int fps = 10;
  bool sound = true;
  int soundRate = 22050;
  int soundLevel = 6000;  // a square wave of this amplitude
  // Palette index of a pixel: (frame, x, y). Default (x + y + frame) & 255.
  std::function<uint8_t(int, int, int)> pixel;
  // Colour 0xRRGGBB of palette index i in a frame: (frame, i). Default a
  // grey ramp.
  std::function<uint32_t(int, int)> colour;
};

bool WriteMovieClip(const std::string& path, const ClipLayout& layout);

}  // namespace testkit
