#pragma once
// Sprite cache. (Seam: the sprite-cache work builds the cache itself; the
// record is here already because the image archives load into it.)
#include <cstdint>

#include "shell/maths.h"

// One cached image. Pixel formats of `image`: 0 surface, 1 run-length with
// 32-bit row offsets, 2 run-length with 16-bit row offsets, 3 like 2 with
// colours 0..9 kept as army colour slots.
struct Sprite {
  uint32_t key;
  int32_t refCount;
  int32_t format;
  uint32_t flags;
  void* image;
  Rect size;
  int16_t hotX, hotY;
  int16_t attachX, attachY;
  int16_t attachCount;
  int16_t attachPoints[16][2];
  uint8_t colourKey;
  uint8_t* shadow;
  const uint8_t* remap;
  const uint8_t* shadeTable;
  char* path;
};

void FreeAllSprites();
