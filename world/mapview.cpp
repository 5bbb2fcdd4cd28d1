/*
 * Keeps the tile picture, a cache surface of the tiles around the screen, and the camera, and puts
 * the map part of each frame together. InstallTileSet makes the picture and the cache.
 * CameraFollow turns the camera centre into the view and screen rectangles of MapState;
 * DrawMapFrame then shakes them, scrolls the cache after them and copies the map buffer to the
 * back buffer. CameraFollow has to run before DrawMapFrame, since it rebuilds the rectangles from
 * the centre and so drops the last frame's shake. MapRedrawAll asks for a full redraw and is
 * cleared once a frame is drawn.
 */
#include "world/mapview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/comm.h"
#include "platform/surface.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "units/copter.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapfile.h"

Rect MapViewRect = {0, 0, 800, 600};

// Indexed by the level AddScreenShake works out, 1 to 10. Row 0 is there so that level and index
// agree.
const ShakeRow kShakeTable[11] = {
    {0, 0, 0, 0},         {250, 25, 12, 2},   {500, 16, 35, 2},   {750, 45, 17, 2},
    {1000, 22, 55, 3},    {1250, 65, 26, 3},  {1500, 29, 75, 3},  {1750, 85, 33, 4},
    {2000, 36, 95, 4},    {2250, 105, 40, 5}, {2500, 43, 115, 5},
};

namespace {

TileSetCache& TS() { return MapState.TileSet; }

bool Empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The picture's rows padded to whole words, top row first, with the header
// the bitmap maker reads.
void DibOf(const TileSetPicture& picture, BitmapInfo* header, std::vector<uint8_t>* rows) {
  *header = BitmapInfo{};
  header->biSize = 40;
  header->biWidth = picture.Width;
  // A negative height marks the rows as top row first, which is the order picture.Pixels has.
  header->biHeight = -picture.Height;
  header->biPlanes = 1;
  header->biBitCount = 8;
  std::memcpy(header->colours, picture.Colours, sizeof header->colours);
  // Rounds up to a multiple of 4: a width of 2 gives 4 bytes a row, a width of 256 stays 256. The
  // padding bytes are 0.
  const size_t stride = (static_cast<size_t>(picture.Width) + 3) & ~size_t{3};
  rows->assign(stride * static_cast<size_t>(picture.Height), 0);
  for (int32_t y = 0; y < picture.Height; ++y)
    std::memcpy(rows->data() + stride * y, picture.Pixels.data() + static_cast<size_t>(y) * picture.Width,
                static_cast<size_t>(picture.Width));
}

// The cache's tiles that hold map tiles, in map pixels.
Rect CachedPixels() {
  Rect tiles;
  IntersectRect(TS().CacheRect, Rect{0, 0, MapState.Header.Width, MapState.Header.Height}, &tiles);
  return Rect{tiles.left * 16, tiles.top * 16, tiles.right * 16, tiles.bottom * 16};
}

void MoveRect(Rect& r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}

}  // namespace

bool InstallTileSet(const TileSetPicture& picture) {
  // The old picture and cache go first, so a failure further down leaves no tile set rather than
  // the previous one.
  ReleaseTileSet();
  TileSetCache& ts = TS();
  BitmapInfo header;
  std::vector<uint8_t> rows;
  DibOf(picture, &header, &rows);
  Bitmap bitmap{};
  if (CurrentPalette && PaletteCycling()) bitmap.flags |= kBitmapKeepArmyColours;
  if (!MakeBitmap(&header, rows.data(), &bitmap, nullptr) || !bitmap.data) return false;
  auto* image = static_cast<TileSetImage*>(TrackedCalloc(1, sizeof(TileSetImage)));
  if (!image) {
    // No TileSetImage owns the surface yet, so ReleaseTileSet could not free it.
    plat::ReleaseSurface(static_cast<plat::Surface*>(bitmap.data));
    return false;
  }
  image->Surface = static_cast<plat::Surface*>(bitmap.data);
  image->Width = picture.Width;
  image->Height = picture.Height;
  ts.Image = image;
  ts.ImageWidthLog2 = Log2OfPower(picture.Width);
  // Two spare tiles, because ScrollTileBackground lets the screen start up to 31 pixels into the
  // cache. For a screen 800 wide this is 50 + 2 = 52 tiles or 832 pixels, enough for 800 + 31.
  ts.CacheWidth = (ScreenWidth + 15) / 16 + 2;
  ts.CacheHeight = (ScreenHeight + 15) / 16 + 2;
  // Without a display (a tool or a test that loads maps only) there is
  // nothing to draw into.
  if (DirectDrawExists()) {
    ts.Cache = CreateOffscreenSurface(ts.CacheWidth * 16, ts.CacheHeight * 16, kSurfaceSystemMemory, -1);
    if (!ts.Cache) {
      ReleaseTileSet();
      return false;
    }
  }
  MapRedrawAll = 1;
  return true;
}

// Refills the existing surface in place, so the picture must have the size it was installed with.
// Returns 1 when the pixels were replaced, 0 when nothing was changed.
int ReloadTileSetPixels(const TileSetPicture& picture) {
  TileSetImage* image = TS().Image;
  if (!image || !image->Surface || picture.Width != image->Width || picture.Height != image->Height) return 0;
  uint8_t map[256];
  for (int i = 0; i < 256; ++i) {
    // While the palette cycles, indices below 10 keep their number and the nearest-colour search
    // starts at 10. Without a current palette every index maps to itself.
    const int first = PaletteCycling() ? 10 : 0;
    if (!CurrentPalette || i < first) map[i] = static_cast<uint8_t>(i);
    else map[i] = NearestPaletteIndex(CurrentPalette, picture.Colours[i][2], picture.Colours[i][1],
                                      picture.Colours[i][0], first);
  }
  BitmapInfo header;
  std::vector<uint8_t> rows;
  DibOf(picture, &header, &rows);
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (plat::Lock(image->Surface, &bits, &pitch) != plat::kDisplayOk) {
    DebugPrint("Error on Lock in RestoreTileSet()\n");
    return 0;
  }
  CopyBitmapBits(bits, pitch, rows.data(), header.biWidth, header.biHeight, map, nullptr);
  plat::Unlock(image->Surface);
  MapRedrawAll = 1;
  return 1;
}

// Clears each pointer after freeing it, so a second call, or one with nothing loaded, does
// nothing.
void ReleaseTileSet() {
  TileSetCache& ts = TS();
  if (ts.Image) {
    plat::ReleaseSurface(ts.Image->Surface);
    TrackedFree(ts.Image);
    ts.Image = nullptr;
  }
  if (ts.Cache) {
    ReleaseOffscreenSurface(ts.Cache);
    ts.Cache = nullptr;
  }
}

// Tests the tile's far edges against the picture. Tile 33 is column 1 of row 1, so it needs a
// picture at least 32 pixels wide and 32 high.
bool TileSetHasTile(int tile) {
  const TileSetImage* image = TS().Image;
  if (!image || tile < 0) return false;
  // Tile t sits at column t & 31 of row t >> 5.
  return (tile & 31) * 16 + 16 <= image->Width && (tile >> 5) * 16 + 16 <= image->Height;
}

plat::Surface* TileSetCacheSurface() { return TS().Cache; }
plat::Surface* TileSetImageSurface() { return TS().Image ? TS().Image->Surface : nullptr; }

// Uses ScreenRect as it stands, so after UpdateScreenShake the result includes the shake.
void WorldToScreen(uint32_t* point) {
  *point = PackPoint(PointX(*point) - MapState.ScreenRect.left, PointY(*point) - MapState.ScreenRect.top);
}

void CameraFollow() {
  MapStateRecord& m = MapState;
  const int viewW = MapViewRect.right - MapViewRect.left, viewH = MapViewRect.bottom - MapViewRect.top;
  const int halfW = viewW >> 1, halfH = viewH >> 1;
  const Rect& play = m.PlayArea;
  // Keeps the whole view inside the play area. With a play area from 0 to 1600 and a view 800
  // wide, the centre stays within 400 to 1199.
  auto clampX = [&](int x) { return Clamp(x, play.left + halfW, play.right - halfW - 1); };
  auto clampY = [&](int y) { return Clamp(y, play.top + halfH, play.bottom - halfH - 1); };
  m.CameraTarget = MapPoint{static_cast<int16_t>(clampX(m.CameraTarget.x)), static_cast<int16_t>(clampY(m.CameraTarget.y))};
  Item* focus = GameInfo.CameraFocusItem;
  auto focusPoint = [&]() {
    uint32_t p = PackPoint(focus->X, focus->Y);
    if (focus->Type == kItemTypeCopter) CopterCameraLead(focus, &p);
    return MapPoint{PointX(p), PointY(p)};
  };
  if (focus && focus->Type == kItemTypeCopter) GameInfo.CameraFollowState = 1;
  // Without a helicopter the player leads his unit on foot: the view keeps
  // to it, or he could not see where he walks, and the pointer kept near
  // the unit while it walks assumes the view is centred on it.
  const bool leadOnFoot = focus && focus == GameInfo.ControlledUnit && !GetArmyCopter(LocalArmy);
  bool jumped = false;
  if (focus) {
    // A jump puts the centre on the item at once and uses up the request. Without a focus item the
    // request stays set for a later call.
    if (GameInfo.CameraJump) {
      m.CameraTarget = focusPoint();
      GameInfo.CameraJump = 0;
      m.CameraCentre = m.CameraTarget;
      jumped = true;
    } else if (GameInfo.CameraFollowState || leadOnFoot) {
      m.CameraTarget = focusPoint();
    }
  }
  if (!jumped) {
    // The farthest the centre may move in this call, in pixels. A frame time of 0 would give no
    // movement at all, so 60 is used then.
    const int limit = GameInfo.FrameSeconds == 0.0f ? 60 : static_cast<int>(kCameraSpeed * GameInfo.FrameSeconds);
    const uint32_t centre = PackPoint(m.CameraCentre.x, m.CameraCentre.y);
    const uint32_t target = PackPoint(m.CameraTarget.x, m.CameraTarget.y);
    const int dist = PointDistance(centre, target);
    int dx = m.CameraTarget.x - m.CameraCentre.x, dy = m.CameraTarget.y - m.CameraCentre.y;
    // Skips the limit once, so the centre covers the whole way to the target in this call.
    if (GameInfo.CameraJumpAll) {
      GameInfo.CameraJumpAll = 0;
    } else if (dist > limit) {
      // Scales both parts alike to keep the direction. With dx 90, dy 120, a distance of 150 and a
      // limit of 60, the step is 36 and 48. The distance is above the limit here, so it is not 0.
      dx = dx * limit / dist;
      dy = dy * limit / dist;
    }
    m.CameraCentre = MapPoint{static_cast<int16_t>(m.CameraCentre.x + dx), static_cast<int16_t>(m.CameraCentre.y + dy)};
  }
  // Needed again after the move, because a target taken from the focus item has not been clamped.
  m.CameraCentre = MapPoint{static_cast<int16_t>(clampX(m.CameraCentre.x)), static_cast<int16_t>(clampY(m.CameraCentre.y))};
  m.ViewRect = Rect{m.CameraCentre.x - halfW, m.CameraCentre.y - halfH, 0, 0};
  m.ViewRect.right = m.ViewRect.left + viewW;
  m.ViewRect.bottom = m.ViewRect.top + viewH;
  // ScreenRect covers the whole screen in map pixels, so its corner lies as far before the view's
  // as the view lies inside the screen.
  m.ScreenRect.left = m.ViewRect.left - MapViewRect.left;
  m.ScreenRect.top = m.ViewRect.top - MapViewRect.top;
  m.ScreenRect.right = m.ScreenRect.left + ScreenWidth;
  m.ScreenRect.bottom = m.ScreenRect.top + ScreenHeight;
  IntersectRect(m.ScreenRect, m.MapRect, &m.VisibleRect);
}

void AddScreenShake(uint32_t point, int strength) {
  if (strength <= 0) return;
  if (strength > 10) strength = 10;
  const Rect& s = MapState.ScreenRect;
  const int d = PointDistance(point, PackPoint(s.left + (s.right - s.left) / 2, s.top + (s.bottom - s.top) / 2));
  if (d >= kShakeReach) return;
  // Past the full-strength distance the force falls by 1/512 a pixel. At 256 pixels short of the
  // reach it is halved, so strength 8 gives level 4.
  const double f = d <= kShakeFullStrength ? 1.0 : (kShakeReach - d) * 0.001953125;
  const int level = static_cast<int>(strength * f);
  if (level < 1) return;
  const ShakeRow& row = kShakeTable[level];
  ScreenShake& sh = MapState.Shake;
  // A new shake merges with a running one by taking the larger of each value. Speeds compare by
  // size alone, as their sign is just the current direction of the swing.
  sh.TimeLeft = std::max(sh.TimeLeft, row.duration);
  if (std::abs(row.xSpeed) > std::abs(sh.XSpeed)) sh.XSpeed = row.xSpeed;
  if (std::abs(row.ySpeed) > std::abs(sh.YSpeed)) sh.YSpeed = row.ySpeed;
  sh.Amplitude = std::max(sh.Amplitude, row.amplitude);
}

void UpdateScreenShake() {
  ScreenShake& sh = MapState.Shake;
  sh.TimeLeft -= static_cast<int32_t>(GameInfo.FrameStepMs);
  // A slow frame rate ends the shake as well, and clearing the record also drops its offsets.
  if (sh.TimeLeft <= 0 || FramesPerSecond < 15) {
    sh = ScreenShake{};
    return;
  }
  int a = sh.Amplitude;
  // Fades out over the last 1024 ms: an amplitude of 4 with 512 ms left gives 2.
  if (sh.TimeLeft < 1024) a = (sh.Amplitude * sh.TimeLeft) >> 10;
  auto swing = [&](float& offset, int32_t& speed) {
    offset += speed * GameInfo.FrameSeconds;
    // At either limit the offset is held there and the speed turns round, which makes the picture
    // swing back.
    if (offset > a) {
      offset = static_cast<float>(a);
      speed = -speed;
    } else if (offset < -a) {
      offset = static_cast<float>(-a);
      speed = -speed;
    }
  };
  swing(sh.XOffset, sh.XSpeed);
  swing(sh.YOffset, sh.YSpeed);
  const int ox = static_cast<int>(sh.XOffset), oy = static_cast<int>(sh.YOffset);
  // CameraCentre is left alone, so the shake does not add up from frame to frame.
  MoveRect(MapState.ScreenRect, ox, oy);
  MoveRect(MapState.ViewRect, ox, oy);
}

// Redraws the given map tiles into the cache, after clipping them to CacheRect and to the map.
// CacheRect must already hold the new position, since cells are placed relative to its corner.
void DrawTileRect(const Rect& tiles) {
  TileSetCache& ts = TS();
  if (!ts.Cache || !ts.Image || !MapState.Layers.Tiles) return;
  const int w = MapState.Header.Width;
  Rect cached, r;
  IntersectRect(tiles, ts.CacheRect, &cached);
  IntersectRect(cached, Rect{0, 0, w, MapState.Header.Height}, &r);
  if (r.left >= r.right || r.top >= r.bottom) return;
  // A full redraw copies some two thousand tiles: with both surfaces locked
  // once, each is sixteen short row copies instead of a checked blit.
  plat::Surface* cache = ts.Cache;
  plat::Surface* image = ts.Image->Surface;
  uint8_t *to = nullptr, *from = nullptr;
  int32_t toPitch = 0, fromPitch = 0;
  // The direct copies below write through raw pointers with no clipping, so the cells and the
  // picture must lie within their surfaces. Otherwise the blits further down do the work.
  const bool fits = (r.right - ts.CacheRect.left) * 16 <= plat::SurfaceWidth(cache) &&
                    (r.bottom - ts.CacheRect.top) * 16 <= plat::SurfaceHeight(cache) &&
                    ts.Image->Width <= plat::SurfaceWidth(image) && ts.Image->Height <= plat::SurfaceHeight(image);
  if (fits && cache != image && plat::Lock(cache, &to, &toPitch) == plat::kDisplayOk) {
    if (plat::Lock(image, &from, &fromPitch) == plat::kDisplayOk) {
      for (int row = r.top; row < r.bottom; ++row) {
        for (int col = r.left; col < r.right; ++col) {
          const int t = MapState.Layers.Tiles[row * w + col];
          uint8_t* d = to + static_cast<ptrdiff_t>((row - ts.CacheRect.top) * 16) * toPitch + (col - ts.CacheRect.left) * 16;
          if (TileSetHasTile(t)) {
            const uint8_t* src = from + static_cast<ptrdiff_t>((t >> 5) * 16) * fromPitch + (t & 31) * 16;
            for (int y = 0; y < 16; ++y) std::memcpy(d + static_cast<ptrdiff_t>(y) * toPitch, src + static_cast<ptrdiff_t>(y) * fromPitch, 16);
          } else {
            // A tile number the picture lacks clears its cell to 0, so old pixels do not stay in
            // the cache.
            for (int y = 0; y < 16; ++y) std::memset(d + static_cast<ptrdiff_t>(y) * toPitch, 0, 16);
          }
        }
      }
      plat::Unlock(image);
      plat::Unlock(cache);
      return;
    }
    // The picture could not be locked, so the cache's lock is given back before the blits use that
    // surface.
    plat::Unlock(cache);
  }
  for (int row = r.top; row < r.bottom; ++row) {
    for (int col = r.left; col < r.right; ++col) {
      const int t = MapState.Layers.Tiles[row * w + col];
      const int x = (col - ts.CacheRect.left) * 16, y = (row - ts.CacheRect.top) * 16;
      if (TileSetHasTile(t)) {
        const plat::SurfRect src{(t & 31) * 16, (t >> 5) * 16, (t & 31) * 16 + 16, (t >> 5) * 16 + 16};
        plat::BltFast(ts.Cache, x, y, ts.Image->Surface, src, false);
      } else {
        const plat::SurfRect dst{x, y, x + 16, y + 16};
        plat::FillRect(ts.Cache, &dst, 0);
      }
    }
  }
}

void ScrollTileBackground() {
  TileSetCache& ts = TS();
  const Rect& s = MapState.ScreenRect;
  const Rect old = ts.CacheRect;
  int left = old.left, top = old.top;
  // The cache stays put while the screen's left edge is within 32 pixels of its own. A cache at
  // column 10 serves 160 to 191; at 192 it moves to column 12, so small moves cost no redraw.
  if (s.left < old.left * 16 || s.left >= old.left * 16 + 32) left = s.left >> 4;
  if (s.top < old.top * 16 || s.top >= old.top * 16 + 32) top = s.top >> 4;
  // Kept to the map. The move is measured between the kept rectangles, so
  // the cache only ever shifts by what it really holds.
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  left = Clamp(left, 0, std::max(w - 1, 0));
  top = Clamp(top, 0, std::max(h - 1, 0));
  // Stored before any drawing, because DrawTileRect reads it. Near the map's right or bottom edge
  // it is smaller than the cache surface.
  ts.CacheRect = Rect{left, top, std::min(left + ts.CacheWidth, w), std::min(top + ts.CacheHeight, h)};
  const int dcol = left - old.left, drow = top - old.top;
  if (!ts.Cache) return;
  // After a move of a whole cache width or height, no old tile is still of use.
  if (MapRedrawAll || std::abs(dcol) >= ts.CacheWidth || std::abs(drow) >= ts.CacheHeight) {
    DrawTileRect(ts.CacheRect);
    return;
  }
  if (dcol == 0 && drow == 0) return;
  // The part that stays valid, in cache pixels. With a width of 52 and a move of 2 columns right,
  // it runs from 32 to 832 and is copied to 0; the last 2 columns are then drawn anew.
  const plat::SurfRect keep{std::max(dcol, 0) * 16, std::max(drow, 0) * 16,
                            (std::max(dcol, 0) + ts.CacheWidth - std::abs(dcol)) * 16,
                            (std::max(drow, 0) + ts.CacheHeight - std::abs(drow)) * 16};
  plat::BltFast(ts.Cache, std::max(-dcol, 0) * 16, std::max(-drow, 0) * 16, ts.Cache, keep, false);
  // The newly exposed columns over the whole height, then the newly exposed
  // rows over the remaining columns.
  int colFrom = left, colTo = left + ts.CacheWidth;
  if (dcol < 0) {
    DrawTileRect(Rect{left, top, left - dcol, top + ts.CacheHeight});
    colFrom = left - dcol;
  } else if (dcol > 0) {
    DrawTileRect(Rect{left + ts.CacheWidth - dcol, top, left + ts.CacheWidth, top + ts.CacheHeight});
    colTo = left + ts.CacheWidth - dcol;
  }
  if (drow < 0) DrawTileRect(Rect{colFrom, top, colTo, top - drow});
  else if (drow > 0) DrawTileRect(Rect{colFrom, top + ts.CacheHeight - drow, colTo, top + ts.CacheHeight});
}

// Takes map pixels and fills the rectangle with 0 first, so whatever the cache does not cover is
// blank and not left from an earlier frame.
void BlitBackgroundRect(int left, int top, int right, int bottom) {
  if (!MapBufferSurface) return;
  const Rect& s = MapState.ScreenRect;
  const Rect want{left, top, right, bottom};
  if (Empty(want)) return;
  const plat::SurfRect dst{left - s.left, top - s.top, right - s.left, bottom - s.top};
  plat::FillRect(MapBufferSurface, &dst, 0);
  TileSetCache& ts = TS();
  if (!ts.Cache) return;
  Rect from;
  if (!IntersectRect(want, CachedPixels(), &from)) return;
  const int ox = ts.CacheRect.left * 16, oy = ts.CacheRect.top * 16;
  const plat::SurfRect src{from.left - ox, from.top - oy, from.right - ox, from.bottom - oy};
  plat::BltFast(MapBufferSurface, from.left - s.left, from.top - s.top, ts.Cache, src, false);
}

// The order matters: the shake moves the rectangles, the cache follows ScreenRect, and the map
// buffer is updated before it is copied to the back buffer.
void DrawMapFrame() {
  UpdateScreenShake();
  ScrollTileBackground();
  if (MapRedrawAll) MapRedrawRect(MapState.ViewRect);
  else MapScrollBuffer();
  DispClearDirty();
  if (BackBuffer && MapBufferSurface) {
    const plat::SurfRect src{MapViewRect.left, MapViewRect.top, MapViewRect.right, MapViewRect.bottom};
    plat::BltFast(BackBuffer, MapViewRect.left, MapViewRect.top, MapBufferSurface, src, false);
  }
  // Saved after the drawing and with the shake included, so the two rectangles match what this
  // frame shows.
  MapState.PrevCameraCentre = MapState.CameraCentre;
  MapState.PrevScreenRect = MapState.ScreenRect;
  MapState.PrevViewRect = MapState.ViewRect;
  // Cleared last, since ScrollTileBackground and the choice above both read it.
  MapRedrawAll = 0;
}

// Paints black over each cached tile whose group is switched on in HiddenGroups. Without a Hidn
// layer it draws nothing.
void DrawHiddenCover() {
  const MapLayers& l = MapState.Layers;
  if (!l.Hidn) return;
  const int w = MapState.Header.Width;
  Rect r;
  IntersectRect(TS().CacheRect, Rect{0, 0, w, MapState.Header.Height}, &r);
  const Rect& s = MapState.ScreenRect;
  for (int row = r.top; row < r.bottom; ++row)
    for (int col = r.left; col < r.right; ++col) {
      const uint8_t group = l.Hidn[row * w + col];
      // Group 0 means the tile belongs to no group, so it stays uncovered even if
      // SetHiddenGroup(0) was called.
      if (group == 0 || !l.HiddenGroups[group]) continue;
      FillRect(Rect{col * 16 - s.left, row * 16 - s.top, col * 16 - s.left + 16, row * 16 - s.top + 16}, ColorBlack);
    }
}

// Covers the group's tiles from the next DrawHiddenCover on. Numbers outside 0 to 255 are ignored,
// as the layer stores a group in one byte.
void SetHiddenGroup(int group) {
  if (group >= 0 && group < 256) MapState.Layers.HiddenGroups[group] = 1;
}

void ClearHiddenGroup(int group) {
  if (group >= 0 && group < 256) MapState.Layers.HiddenGroups[group] = 0;
}
