/*
 * Fills the map's display grid with generated sprites, moves them and does the map view's
 * bookkeeping for a frame, all repeatable from a seed. BuildScene and MoveSome draw from the one
 * generator kept in the scene, so the same calls in the same order give the same scene. Elements
 * point to sprites and sprites to image bytes; the deques keep those addresses valid as they grow.
 */
#include "testkit/scene.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/surface.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/sprite.h"
#include "testkit/display_fixtures.h"
#include "world/map.h"
#include "world/mapview.h"

namespace testkit {

namespace {

// A xorshift step: state 1 gives 270369. State 0 would stay 0 for good, which is why BuildScene
// turns seed 0 into 1.
uint32_t Next(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// Both ends are included: 6 to 48 takes a remainder of 0 to 42 and adds 6. low must not exceed
// high.
int Range(uint32_t& s, int low, int high) { return low + static_cast<int>(Next(s) % uint32_t(high - low + 1)); }

std::set<std::pair<int, int>> Points(const DisplayScene& scene) {
  std::set<std::pair<int, int>> taken;
  for (const DisplayElement& e : scene.elements) taken.insert({PointX(e.position), PointY(e.position)});
  return taken;
}

}  // namespace

// The body runs before the members are destroyed, so the grid lets go of the elements while they
// still exist.
DisplayScene::~DisplayScene() {
  for (DisplayElement& e : elements) DispUnlinkElement(&e, &MapDisplayGrid);
  for (Sprite& s : sprites) DropSpritePlan(&s);
}

void BuildScene(DisplayScene& scene, int count, const Rect& region, uint32_t seed) {
  scene.rng = seed ? seed : 1;
  uint32_t& r = scene.rng;
  // Points from earlier calls count as taken, so a scene can be filled in several calls.
  std::set<std::pair<int, int>> taken = Points(scene);
  for (int i = 0; i < count; ++i) {
    const int w = Range(r, 6, 48), h = Range(r, 6, 48);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, static_cast<uint8_t>(20 + Next(r) % 200));
    // The solid colour lies between 20 and 219, so it differs from the 0 put in the first and last
    // pixel.
    pixels[0] = 0;
    pixels[static_cast<size_t>(w) * h - 1] = 0;
    scene.images.push_back(PixelRunImage(w, h, pixels, 0, false));
    Sprite s{};
    s.format = kSpriteRleSmall;
    s.flags = 0x08;
    s.image = scene.images.back().data();
    s.size = Rect{0, 0, w, h};
    s.hotX = static_cast<int16_t>(w / 2);
    s.hotY = static_cast<int16_t>(h - 1);
    scene.sprites.push_back(s);
    int x, y;
    // Draws until a free point turns up, so the region must have room: 10 by 10 holds at most 100
    // elements.
    do {
      x = Range(r, region.left, region.right - 1);
      y = Range(r, region.top, region.bottom - 1);
    } while (!taken.insert({x, y}).second);
    scene.elements.emplace_back();
    DisplayElement* e = &scene.elements.back();
    DisplayElementInit(e, &scene.sprites.back(), x, y);
    static const int kDepths[3] = {1000, 1625, 3000};
    e->depth = kDepths[Next(r) % 3];
    DisplayElementShow(e);
    DispAllocLinks(w, h, e, &MapDisplayGrid);
    DispUpdateElement(e, 1, &MapDisplayGrid);
  }
}

void MoveSome(DisplayScene& scene, int percent, int maxStep) {
  uint32_t& r = scene.rng;
  std::set<std::pair<int, int>> taken = Points(scene);
  for (DisplayElement& e : scene.elements) {
    // With percent 25 the remainders 0 to 24 move; 0 moves none.
    if (static_cast<int>(Next(r) % 100) >= percent) continue;
    const int x = PointX(e.position) + Range(r, -maxStep, maxStep);
    const int y = PointY(e.position) + Range(r, -maxStep, maxStep);
    // A step of (0, 0) meets the element's own point and is skipped like a collision.
    if (!taken.insert({x, y}).second) continue;
    taken.erase({PointX(e.position), PointY(e.position)});
    e.position = PackPoint(x, y);
    DispUpdateElement(&e, 0, &MapDisplayGrid);
  }
}

void SetMapView(int x, int y) {
  MapState.ViewRect = Rect{x, y, x + (MapViewRect.right - MapViewRect.left), y + (MapViewRect.bottom - MapViewRect.top)};
  // With MapViewRect starting at (32, 16) and the view at (100, 50), the screen starts at map
  // point (68, 34).
  MapState.ScreenRect = Rect{x - MapViewRect.left, y - MapViewRect.top, x - MapViewRect.left + ScreenWidth,
                             y - MapViewRect.top + ScreenHeight};
}

void EndMapFrame() {
  DispClearDirty();
  // With previous and current equal, a next frame without SetMapView shows no movement.
  MapState.PrevScreenRect = MapState.ScreenRect;
  MapState.PrevViewRect = MapState.ViewRect;
  MapRedrawAll = 0;
}

void DrawMapViewFrame() { DrawMapFrame(); }

std::vector<uint8_t> SurfaceRect(void* surface, const Rect& rect) {
  auto* s = static_cast<plat::Surface*>(surface);
  std::vector<uint8_t> out;
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  // A null surface or a failed lock gives an empty result. The rectangle is not clipped, so it
  // must lie within the surface.
  if (!s || plat::Lock(s, &bits, &pitch) != plat::kDisplayOk) return out;
  for (int y = rect.top; y < rect.bottom; ++y)
    out.insert(out.end(), bits + static_cast<ptrdiff_t>(y) * pitch + rect.left, bits + static_cast<ptrdiff_t>(y) * pitch + rect.right);
  plat::Unlock(s);
  return out;
}

}  // namespace testkit
