#pragma once
// Writer for ".ani" animation files: the file's palette, frame records
// (run-length image and shadow, hotspot, attach point or list) and command
// records (own frame sequences or borrowed ones).
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace testkit {

struct AniFrame {
  int width = 0, height = 0;
  int hotX = 0, hotY = 0;
  int attachX = 0, attachY = 0;
  // With a list the attach point is written as 0x7FFF and the list follows.
  bool attachList = false;
  std::vector<std::pair<int, int>> attachPoints;
  int pointCountField = -1;  // >= 0: this count instead of the list's size
  std::vector<uint8_t> image;   // pixel runs, 16-bit row offsets (may be empty)
  std::vector<uint8_t> shadow;  // mask runs (may be empty)
};

struct AniCommand {
  int id = 1;
  int next = 0;  // 0: hold the last frame
  int kind = 1;  // 1: own frames; anything else borrows and writes nothing more
  int framesPerDir = 1;
  int dirCount = 1;
  int duration = 100;
  int eventFrame = 0;
  // Direction-major {display time ms, frame index in this file}; written
  // as given, so a list of another length makes a bad file.
  std::vector<std::pair<int, int>> frames;
};

struct AniFile {
  std::array<uint32_t, 256> colours{};  // red in the low byte
  std::vector<AniFrame> frames;
  std::vector<AniCommand> commands;
  int64_t frameCountField = -1;    // >= 0: written instead of frames.size()
  int64_t commandCountField = -1;  // >= 0: written instead of commands.size()
};

std::vector<uint8_t> WriteAni(const AniFile& file);

// A frame made from pixels (top row first, 0 transparent) with its image
// and, when asked, a shadow of the same coverage.
AniFrame AniFrameFromPixels(int width, int height, const std::vector<uint8_t>& pixels, int hotX, int hotY,
                            bool withShadow);
// The shadow set of a body set: each frame's coverage as a mask-run shadow
// with no picture of its own, so it is drawn only as a darkening of what
// lies under it; hot spots, attach points and commands as in the body.
AniFile AniShadowOf(const AniFile& body);
// A solid rectangle of one colour, hotspot at its bottom centre.
AniFrame AniBlock(int width, int height, uint8_t colour, bool withShadow = false);

// A command whose every direction shows frames first, first + 1, ... for
// framesPerDir frames (first + d x framesPerDir for direction d when
// perDirection is set), each for time ms.
AniCommand AniSequence(int id, int next, int framesPerDir, int dirCount, int time, int first, bool perDirection);

// The demo and seed sprites: a set whose commands cover every kind (own
// frames over 8 directions with attach lists and shadows, a loop, a hold,
// a borrowed command), drawing in the army colour slots 1..9 and in
// colours from firstColour up.
AniFile DemoAni(uint8_t firstColour);

}  // namespace testkit

namespace testkit {

// A vehicle's body (or turret) set: 8 directions of a solid block long
// along the facing (length x width, hotspot at its centre, army colour slot
// 3 with a darker rim of colour rim), shown by every command the vehicles
// play.
AniFile VehicleAni(int length, int width, uint8_t rim);

}  // namespace testkit
