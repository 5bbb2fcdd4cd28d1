#pragma once
// Generated map scenes for the display registry's tests and benchmark:
// display elements with run-length images scattered over a region of the
// map's display grid, and the map view's per-frame bookkeeping.
#include <cstdint>
#include <deque>
#include <vector>

#include "shell/anim.h"
#include "shell/maths.h"

namespace testkit {

struct DisplayScene {
  std::deque<Sprite> sprites;
  std::deque<std::vector<uint8_t>> images;
  std::deque<DisplayElement> elements;
  uint32_t rng = 1;

  DisplayScene() = default;
  DisplayScene(const DisplayScene&) = delete;
  DisplayScene& operator=(const DisplayScene&) = delete;
  // Takes every element out of MapDisplayGrid.
  ~DisplayScene();
};

// Adds count shown elements over region: solid-coloured images of 6..48
// pixels with a transparent corner, the hotspot at the bottom centre, flat,
// on one of three elevations, no two at the same point.
void BuildScene(DisplayScene& scene, int count, const Rect& region, uint32_t seed);
// Moves about percent of the elements by up to maxStep pixels (keeping
// points distinct) and updates them in the grid.
void MoveSome(DisplayScene& scene, int percent, int maxStep);

// A blank map of widthTiles x heightTiles (its grids made afresh) with a
// tileset of numbered tiles installed, so the map view draws real
// backgrounds. The display must exist. False when something fails.
bool MakeSceneMap(int widthTiles, int heightTiles);

// Points the map view at (x, y) with the screen's size (MapViewRect at the
// screen's top-left): view rect and screen rect.
void SetMapView(int x, int y);
// What the map view does after drawing a frame: the dirty list emptied, the
// frame's rectangles remembered, the full-redraw flag cleared.
void EndMapFrame();
// One frame as the map view draws it (DrawMapFrame): the background
// cache follows, a full redraw when asked, else the scroll, and the frame
// is remembered.
void DrawMapViewFrame();

// The pixels of a surface's rectangle, row by row.
std::vector<uint8_t> SurfaceRect(void* surface, const Rect& rect);

}  // namespace testkit
