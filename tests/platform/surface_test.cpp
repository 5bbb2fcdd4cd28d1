/*
 * Checks the 8-bit surfaces and the path that turns them into RGB frames. Tests write pixels
 * through a lock, run a blit, fill or flip, and read the result back; the blit tests compare it
 * with a slow copy worked out in the test. The presenting tests add a primary and back buffer with
 * a palette, where a picture drawn on the back buffer must be flipped before it is presented.
 * Random cases use fixed seeds, so a reported iteration can be repeated.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "platform/present.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace {

class PlatSurfaces : public ::testing::Test {
 protected:
  void SetUp() override { plat::Init(plat::Backend::Test); }
  // Surfaces from Make are not released by the tests, so the reset here clears them between tests.
  void TearDown() override { plat::SurfacesReset(); }

  // Returns null if creation failed, with the failure already recorded. By default the surface
  // lies in system memory, outside the video memory count.
  static plat::Surface* Make(int w, int h, bool system = true) {
    plat::Surface* s = nullptr;
    EXPECT_EQ(plat::CreateSurface(w, h, system, &s), plat::kDisplayOk);
    return s;
  }
  // Pixel contents, row by row (width bytes of each row).
  static std::vector<uint8_t> Read(plat::Surface* s) {
    uint8_t* bits;
    int32_t pitch;
    EXPECT_EQ(plat::Lock(s, &bits, &pitch), plat::kDisplayOk);
    std::vector<uint8_t> out;
    // Rows lie pitch bytes apart, and pitch exceeds the width, so each row is copied by itself and
    // the padding is left out. The result has exactly width * height bytes.
    for (int y = 0; y < plat::SurfaceHeight(s); ++y)
      out.insert(out.end(), bits + y * pitch, bits + y * pitch + plat::SurfaceWidth(s));
    plat::Unlock(s);
    return out;
  }
  // Expects px to hold width * height bytes without padding. The surface must be neither locked
  // nor lost, or the lock is refused and nothing is written.
  static void Write(plat::Surface* s, const std::vector<uint8_t>& px) {
    uint8_t* bits;
    int32_t pitch;
    ASSERT_EQ(plat::Lock(s, &bits, &pitch), plat::kDisplayOk);
    int w = plat::SurfaceWidth(s);
    for (int y = 0; y < plat::SurfaceHeight(s); ++y) std::memcpy(bits + y * pitch, &px[size_t(y) * w], size_t(w));
    plat::Unlock(s);
  }
};

TEST_F(PlatSurfaces, PitchIsWiderThanTheRow) {
  plat::Surface* s = Make(640, 3);
  // Padding after each row exposes code that steps by width where it should step by pitch.
  EXPECT_GT(plat::SurfacePitch(s), 640);
  EXPECT_EQ(Read(s), std::vector<uint8_t>(640 * 3, 0));
  plat::Surface* bad = nullptr;
  EXPECT_EQ(plat::CreateSurface(0, 5, true, &bad), plat::kErrInvalidParams);
  // One past the largest side is the first size refused. A refused call must also leave the
  // caller's pointer untouched.
  EXPECT_EQ(plat::CreateSurface(5, plat::kMaxSurfaceSide + 1, true, &bad), plat::kErrInvalidParams);
  EXPECT_EQ(bad, nullptr);
}

// Blits within one surface, every direction of overlap, with and without
// the colour key, against a copy made through a separate buffer.
TEST_F(PlatSurfaces, BlitsWithinOneSurfaceAreOverlapSafe) {
  const int w = 23, h = 17;
  plat::Surface* s = Make(w, h);
  std::mt19937 rng(7);
  for (int it = 0; it < 300; ++it) {
    std::vector<uint8_t> px(size_t(w) * h);
    // Only four values, so about a quarter of the pixels match key 2 and the key matters in nearly
    // every blit.
    for (auto& p : px) p = uint8_t(rng() % 4);
    Write(s, px);
    bool keyed = it % 2;
    // -1 removes the key. The blit below still asks for a keyed copy, so every other iteration
    // checks that a surface without a key is copied whole.
    plat::SetSurfaceKey(s, keyed ? 2 : -1);
    // The corner ranges from -3 to near the far edge, and the sizes added below start at 0, so
    // empty rectangles and ones hanging over any side all occur.
    plat::SurfRect r{int(rng() % w) - 3, int(rng() % h) - 3, 0, 0};
    r.right = r.left + int(rng() % (w + 4));
    r.bottom = r.top + int(rng() % (h + 4));
    int x = int(rng() % (w + 6)) - 3;
    int y = int(rng() % (h + 6)) - 3;
    std::vector<uint8_t> want = px;
    for (int sy = std::max(r.top, 0); sy < std::min(r.bottom, h); ++sy) {
      for (int sx = std::max(r.left, 0); sx < std::min(r.right, w); ++sx) {
        // The offset is taken from the unclipped r.left, so cutting the source also shifts where
        // it lands: with r.left = -2 and x = 5, source column 0 goes to column 7.
        int dx = x + (sx - r.left), dy = y + (sy - r.top);
        if (dx < 0 || dy < 0 || dx >= w || dy >= h) continue;
        // Reads from px, never from want, which gives the result of copying the source aside
        // before writing.
        uint8_t v = px[size_t(sy) * w + sx];
        if (keyed && v == 2) continue;
        want[size_t(dy) * w + dx] = v;
      }
    }
    // Empty or fully clipped blits must also report success.
    ASSERT_EQ(plat::BltFast(s, x, y, s, r, true), plat::kDisplayOk);
    ASSERT_EQ(Read(s), want) << "iteration " << it;
  }
}

// Unkeyed copies between two surfaces, at every row width from one pixel
// to past the short-row copies, clipped on every side: each pixel lands
// where a pixel-by-pixel copy puts it and nothing else changes.
TEST_F(PlatSurfaces, BlitsBetweenSurfacesAtEveryRowWidth) {
  const int w = 53, h = 9;
  plat::Surface* from = Make(w, h);
  plat::Surface* to = Make(w, h);
  std::mt19937 rng(16);
  std::vector<uint8_t> src(size_t(w) * h), dst(size_t(w) * h);
  for (auto& p : src) p = uint8_t(1 + rng() % 250);
  Write(from, src);
  for (int width = 1; width <= 40; ++width) {
    // The three shifts clip differently: -5 cuts the source's left and the destination's top, 0
    // cuts nothing at the sides, and 17 runs off the right edge once the width passes 36. At -5,
    // widths up to 5 leave nothing to copy.
    for (int shift : {-5, 0, 17}) {
      // A fresh random background each time makes a stray write outside the target area visible.
      for (auto& p : dst) p = uint8_t(rng());
      Write(to, dst);
      const plat::SurfRect r{shift < 0 ? shift : 3, 1, (shift < 0 ? shift : 3) + width, 8};
      const int x = shift, y = shift < 0 ? -2 : 2;
      std::vector<uint8_t> want = dst;
      for (int sy = std::max(r.top, 0); sy < std::min(r.bottom, h); ++sy)
        for (int sx = std::max(r.left, 0); sx < std::min(r.right, w); ++sx) {
          const int dx = x + (sx - r.left), dy = y + (sy - r.top);
          if (dx >= 0 && dy >= 0 && dx < w && dy < h) want[size_t(dy) * w + dx] = src[size_t(sy) * w + sx];
        }
      ASSERT_EQ(plat::BltFast(to, x, y, from, r, false), plat::kDisplayOk);
      ASSERT_EQ(Read(to), want) << "width " << width << " shift " << shift;
    }
  }
}

// Keyed copies between two surfaces at every row width up to past four
// sixteen-pixel runs, clipped on every side, over pictures from all key to
// no key (runs of either, single pixels, every key value): each row matches
// the pixel-by-pixel keyed copy.
TEST_F(PlatSurfaces, KeyedBlitsMatchThePixelByPixelCopy) {
  const int w = 77, h = 7;
  plat::Surface* from = Make(w, h);
  plat::Surface* to = Make(w, h);
  std::mt19937 rng(21);
  std::vector<uint8_t> src(size_t(w) * h), dst(size_t(w) * h);
  for (int width = 1; width <= 70; ++width) {
    for (int pattern = 0; pattern < 6; ++pattern) {
      // The last pattern fixes the key at 255, the top of the range; the others draw any byte.
      const uint8_t key = uint8_t(pattern == 5 ? 255 : rng());
      const int clearPercent = (pattern * 25) % 101;  // 0, 25, 50, 75, 100, 25
      for (size_t i = 0; i < src.size();) {
        bool clear = int(rng() % 100) < clearPercent;
        // Run lengths are either 1 to 3 or 1 to 40, mixing broken-up groups with stretches that
        // fill whole sixteen-pixel runs.
        for (size_t run = 1 + rng() % (rng() % 2 ? 3 : 40); run > 0 && i < src.size(); --run, ++i) {
          uint8_t v = uint8_t(rng());
          // A random byte equal to the key has its lowest bit flipped, so an opaque run holds no
          // transparent pixel by chance and the 0 percent pattern has no key at all.
          src[i] = clear ? key : (v == key ? uint8_t(v ^ 1) : v);
        }
      }
      for (auto& p : dst) p = uint8_t(rng());
      Write(from, src);
      Write(to, dst);
      // The key belongs to the source surface and is set anew for each picture; the destination
      // has none.
      plat::SetSurfaceKey(from, key);
      const int left = int(rng() % 8) - 3, x = int(rng() % 9) - 4, y = int(rng() % 5) - 2;
      // Top runs from -1 to 1 and bottom from 5 to 7, so rows are clipped as well as columns.
      const plat::SurfRect r{left, int(rng() % 3) - 1, left + width, h - int(rng() % 3)};
      std::vector<uint8_t> want = dst;
      for (int sy = std::max(r.top, 0); sy < std::min(r.bottom, h); ++sy)
        for (int sx = std::max(r.left, 0); sx < std::min(r.right, w); ++sx) {
          const int dx = x + (sx - r.left), dy = y + (sy - r.top);
          const uint8_t v = src[size_t(sy) * w + sx];
          if (v != key && dx >= 0 && dy >= 0 && dx < w && dy < h) want[size_t(dy) * w + dx] = v;
        }
      ASSERT_EQ(plat::BltFast(to, x, y, from, r, true), plat::kDisplayOk);
      ASSERT_EQ(Read(to), want) << "width " << width << " pattern " << pattern;
    }
  }
}

TEST_F(PlatSurfaces, LockedOrLostSurfacesRefuseBlits) {
  plat::Surface* a = Make(8, 8);
  plat::Surface* b = Make(8, 8);
  uint8_t* bits;
  int32_t pitch;
  ASSERT_EQ(plat::Lock(a, &bits, &pitch), plat::kDisplayOk);
  // Locks do not nest: a second one is refused, and a single Unlock below frees the surface again.
  EXPECT_EQ(plat::Lock(a, &bits, &pitch), plat::kErrSurfaceBusy);
  EXPECT_EQ(plat::FillRect(a, nullptr, 1), plat::kErrSurfaceBusy);
  // The locked surface is the source here, so both ends of a blit have to be checked, not only the
  // one written to.
  EXPECT_EQ(plat::BltFast(b, 0, 0, a, plat::SurfRect{0, 0, 8, 8}, false), plat::kErrSurfaceBusy);
  plat::Unlock(a);
  ASSERT_EQ(plat::FillRect(a, nullptr, 1), plat::kDisplayOk);
  // Losing scrambles the pixels; restoring gives the surface back but not
  // its picture.
  plat::TestLoseSurface(a, 99);
  EXPECT_TRUE(plat::IsSurfaceLost(a));
  // Once lost, the surface answers with the lost error rather than the busy one, telling the
  // caller to restore it instead of trying again.
  EXPECT_EQ(plat::Lock(a, &bits, &pitch), plat::kErrSurfaceLost);
  EXPECT_EQ(plat::BltFast(b, 0, 0, a, plat::SurfRect{0, 0, 8, 8}, false), plat::kErrSurfaceLost);
  EXPECT_EQ(plat::FillRect(a, nullptr, 1), plat::kErrSurfaceLost);
  EXPECT_EQ(plat::RestoreSurface(a), plat::kDisplayOk);
  // The fill with 1 must not survive, which reminds callers to redraw after a restore.
  EXPECT_NE(Read(a), std::vector<uint8_t>(64, 1));
}

TEST_F(PlatSurfaces, VideoMemoryIsCounted) {
  plat::TestSetVideoMemory(1000);
  plat::Surface* v = Make(20, 20, false);
  EXPECT_FALSE(plat::SurfaceInSystemMemory(v));
  // 20 * 20 takes 400 of the 1000 bytes: the count uses width times height and leaves out the row
  // padding.
  EXPECT_EQ(plat::FreeVideoMemory(), 600);
  plat::Surface* s = nullptr;
  // 900 bytes do not fit in the 600 left, yet the same request succeeds further down once the
  // first surface is released.
  EXPECT_EQ(plat::CreateSurface(30, 30, false, &s), plat::kErrOutOfVideoMemory);
  plat::ReleaseSurface(v);
  EXPECT_EQ(plat::FreeVideoMemory(), 1000);
  EXPECT_EQ(plat::CreateSurface(30, 30, false, &s), plat::kDisplayOk);
}

TEST_F(PlatSurfaces, FlipExchangesTheBuffers) {
  plat::Surface* primary;
  plat::Surface* back;
  ASSERT_EQ(plat::CreatePrimaryChain(4, 2, &primary, &back), plat::kDisplayOk);
  EXPECT_EQ(plat::VisiblePrimary(), primary);
  plat::FillRect(primary, nullptr, 1);
  plat::FillRect(back, nullptr, 2);
  // The flip swaps the pictures while both pointers keep their roles, so callers go on drawing
  // through the same back pointer.
  ASSERT_EQ(plat::Flip(primary), plat::kDisplayOk);
  EXPECT_EQ(Read(primary), std::vector<uint8_t>(8, 2));
  EXPECT_EQ(Read(back), std::vector<uint8_t>(8, 1));
  plat::ReleaseSurface(back);  // goes only with its primary
  EXPECT_EQ(plat::LiveSurfaceCount(), 2);
  // Releasing the primary frees the back buffer with it and leaves no visible surface.
  plat::ReleaseSurface(primary);
  EXPECT_EQ(plat::LiveSurfaceCount(), 0);
  EXPECT_EQ(plat::VisiblePrimary(), nullptr);
}

// Adds a 5 by 3 buffer chain and a palette whose 256 colours all differ, so a wrong index shows up
// as a wrong colour. The base set-up must run first, since it selects the backend the chain is
// created on.
class Presenting : public PlatSurfaces {
 protected:
  void SetUp() override {
    PlatSurfaces::SetUp();
    ASSERT_EQ(plat::CreatePrimaryChain(5, 3, &primary_, &back_), plat::kDisplayOk);
    uint8_t entries[1024] = {};
    for (int i = 0; i < 256; ++i) {
      // Entries take four bytes each: red, green, blue and one left at 0.
      entries[i * 4] = uint8_t(i);
      entries[i * 4 + 1] = uint8_t(255 - i);
      entries[i * 4 + 2] = uint8_t(i * 3);
    }
    palette_ = plat::CreateHwPalette(entries);
    plat::AttachPalette(primary_, palette_);
  }
  // The expected colour of index i as 0x00RRGGBB, matching the palette above. Index 3 gives
  // 0x0003FC09; the blue part wraps at 256, so index 255 has blue 253.
  static uint32_t Rgb(int i) { return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint8_t(i * 3); }

  plat::Surface* primary_ = nullptr;
  plat::Surface* back_ = nullptr;
  plat::HwPalette* palette_ = nullptr;
};

TEST_F(Presenting, HeadlessPresentGivesTheRgbOfTheVisiblePicture) {
  Write(back_, {0, 1, 2, 3, 4, 10, 20, 30, 40, 50, 200, 201, 202, 203, 255});
  plat::Present();
  // The picture is still on the back buffer, so the primary shows only index 0.
  EXPECT_EQ(plat::PresentedFrame().pixels, std::vector<uint32_t>(15, Rgb(0)));
  ASSERT_EQ(plat::Flip(primary_), plat::kDisplayOk);
  plat::Present();
  const plat::RgbFrame& f = plat::PresentedFrame();
  ASSERT_EQ(f.width, 5);
  ASSERT_EQ(f.height, 3);
  EXPECT_EQ(f.pixels[0], 0x0000FF00u);
  EXPECT_EQ(f.pixels[3], Rgb(3));
  EXPECT_EQ(f.pixels[7], Rgb(30));
  EXPECT_EQ(f.pixels[14], Rgb(255));
  // Drawing straight on the primary shows too, as does a palette change.
  Write(primary_, std::vector<uint8_t>(15, 9));
  plat::Present();
  EXPECT_EQ(plat::PresentedFrame().pixels[14], Rgb(9));
  const uint8_t red[4] = {255, 0, 0, 0};
  // Changes one entry, starting at index 9, the index that now fills the whole primary.
  plat::SetHwPaletteEntries(palette_, 9, 1, red);
  plat::Present();
  EXPECT_EQ(plat::PresentedFrame().pixels[14], 0x00FF0000u);
  plat::RgbFrame now;
  // A direct capture and the last presented frame must hold the same pixels.
  ASSERT_TRUE(plat::CaptureFrame(&now));
  EXPECT_EQ(now.pixels, plat::PresentedFrame().pixels);
}

// Present converts only the rows that changed: over frames that change a
// few rows, every row, nothing or the colours, what it shows is always the
// whole picture converted afresh.
TEST_F(PlatSurfaces, PresentOfChangedRowsMatchesAFullConversion) {
  plat::Surface* primary = nullptr;
  plat::Surface* back = nullptr;
  ASSERT_EQ(plat::CreatePrimaryChain(37, 23, &primary, &back), plat::kDisplayOk);
  uint8_t entries[1024] = {};
  for (int i = 0; i < 1024; ++i) entries[i] = uint8_t(i * 7);
  plat::HwPalette* palette = plat::CreateHwPalette(entries);
  plat::AttachPalette(primary, palette);
  std::mt19937 rng(43);
  std::vector<uint8_t> px(37 * 23);
  for (int frame = 0; frame < 40; ++frame) {
    switch (frame % 5) {
      case 0:  // a few pixels in a few rows
        for (int k = 0; k < 3; ++k) px[rng() % px.size()] = uint8_t(rng());
        break;
      case 1:  // every row
        for (auto& v : px) v = uint8_t(rng());
        break;
      case 2: {  // the colours
        const uint8_t colour[4] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
        plat::SetHwPaletteEntries(palette, int(rng() % 256), 1, colour);
        break;
      }
      case 3:  // the first and last rows
        px[rng() % 37] = uint8_t(rng());
        px[px.size() - 1 - rng() % 37] = uint8_t(rng());
        break;
      default: break;  // nothing
    }
    // The picture goes into both buffers, before and after the flip. Otherwise the next flip would
    // bring in an older picture, and rows would differ for reasons other than the change chosen
    // for that frame.
    Write(back, px);
    ASSERT_EQ(plat::Flip(primary), plat::kDisplayOk);
    Write(back, px);
    plat::Present();
    plat::RgbFrame whole;
    ASSERT_TRUE(plat::CaptureFrame(&whole));
    // A row wrongly taken as unchanged would keep its old colours and differ from the full
    // capture.
    ASSERT_EQ(plat::PresentedFrame().pixels, whole.pixels) << "frame " << frame;
  }
}

// A flip or a write that leaves the picture as it was shows nothing; a
// changed row or colour shows once, converting only what changed.
TEST_F(Presenting, OnlyAChangedPictureIsShown) {
  std::vector<uint8_t> px(15, 4);
  Write(back_, px);
  ASSERT_EQ(plat::Flip(primary_), plat::kDisplayOk);
  plat::Present();
  // The baseline is taken after a first present, so each step counts only its own work.
  plat::PresentStats before = plat::GetPresentStats();
  // presents and rows are the increases expected from this step alone, not running totals.
  struct Step {
    const char* what;
    std::function<void()> change;
    uint64_t presents, rows;
  };
  const uint8_t red[4] = {255, 0, 0, 0};
  // The order matters, as each step builds on the picture left by the one before. Changing pixel 7
  // touches the middle row only. Colour 4 still occurs in all three rows, so changing it converts
  // 3, while a repaint shows the frame again without converting any.
  const Step steps[] = {
      {"the same picture flipped in", [&] { Write(back_, px); plat::Flip(primary_); }, 0, 0},
      {"the primary written with what it holds", [&] { Write(primary_, px); }, 0, 0},
      {"nothing at all", [] {}, 0, 0},
      {"one row", [&] { px[7] = 9; Write(primary_, px); }, 1, 1},
      {"a colour", [&] { plat::SetHwPaletteEntries(palette_, 4, 1, red); }, 1, 3},
      {"a repaint the window asks for", [] { plat::RepaintWindow(); }, 1, 0},
  };
  for (const Step& step : steps) {
    step.change();
    plat::Present();
    const plat::PresentStats now = plat::GetPresentStats();
    EXPECT_EQ(now.presents - before.presents, step.presents) << step.what;
    EXPECT_EQ(now.rowsConverted - before.rowsConverted, step.rows) << step.what;
    // Moves the baseline on, so the next step is measured from here.
    before = now;
  }
  EXPECT_EQ(plat::PresentedFrame().pixels[7], Rgb(9));
  EXPECT_EQ(plat::PresentedFrame().pixels[0], 0x00FF0000u);
}

TEST_F(Presenting, ConversionOfWideRows) {
  // Rows longer than the converter's 8-pixel steps, at odd widths.
  for (int w : {1, 7, 8, 9, 31}) {
    // The source rows lie w + 5 apart and the destination rows w + 3, so mixing up the two pitches
    // or the width misplaces the second row. The last row needs no padding, hence the sizes 2w + 5
    // and 2w + 3.
    std::vector<uint8_t> src(size_t(w) * 2 + 5);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37);
    uint32_t lut[256];
    // Gives every index its own colour, such as 0x00020002 for 2, so any misplaced pixel is
    // noticed.
    for (int i = 0; i < 256; ++i) lut[i] = uint32_t(i) * 0x10001u;
    std::vector<uint32_t> dst(size_t(w) * 2 + 3, 0xDEAD);
    plat::ConvertIndexed(src.data(), w + 5, w, 2, lut, dst.data(), w + 3);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(dst[size_t(y) * (w + 3) + x], lut[src[size_t(y) * (w + 5) + x]]);
  }
}

TEST_F(Presenting, ScreenshotIsAReadablePng) {
  Write(primary_, {0, 1, 2, 3, 4, 10, 20, 30, 40, 50, 200, 201, 202, 203, 255});
  std::string path = (std::filesystem::temp_directory_path() / "skyvane_present_test.png").string();
  ASSERT_TRUE(plat::SaveScreenshot(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_read_info(png, info);
  ASSERT_EQ(png_get_image_width(png, info), 5u);
  ASSERT_EQ(png_get_image_height(png, info), 3u);
  ASSERT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
  // Five pixels of three bytes; PNG rows read this way come without padding.
  std::vector<uint8_t> row(15);
  // Rows can only be read in order, so the first is read and then overwritten by the second.
  png_read_row(png, row.data(), nullptr);
  png_read_row(png, row.data(), nullptr);  // the second row: 10 20 30 40 50
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  std::filesystem::remove(path);
  // Bytes 3 to 5 are the row's second pixel, index 20: red 20, green 255 - 20 = 235 and blue 3 *
  // 20 = 60.
  EXPECT_EQ(row[3], 20);
  EXPECT_EQ(row[4], 235);
  EXPECT_EQ(row[5], 60);
  EXPECT_FALSE(plat::WritePng("/nonexistent-folder/x.png", plat::PresentedFrame()));
}

TEST(PresentSdlDummy, HeadlessSdlConvertsIntoMemory) {
  plat::Init(plat::Backend::Sdl);
  // A machine without any usable video driver skips the test rather than failing it.
  if (!plat::CreateGameWindow("present", 8, 4)) GTEST_SKIP() << "no SDL video driver";
  EXPECT_FALSE(plat::HasRealDisplay());
  plat::Surface* primary;
  plat::Surface* back;
  ASSERT_EQ(plat::CreatePrimaryChain(8, 4, &primary, &back), plat::kDisplayOk);
  uint8_t entries[1024] = {};
  // Only entry 7 gets a colour, with different red, green and blue, so swapped channels would
  // show.
  entries[7 * 4] = 1;
  entries[7 * 4 + 1] = 2;
  entries[7 * 4 + 2] = 3;
  plat::AttachPalette(primary, plat::CreateHwPalette(entries));
  plat::FillRect(primary, nullptr, 7);
  plat::Present();
  ASSERT_EQ(plat::PresentedFrame().pixels.size(), 32u);
  // The last of the 8 * 4 pixels, which shows that conversion reached the end of the picture.
  EXPECT_EQ(plat::PresentedFrame().pixels[31], 0x00010203u);
  plat::Shutdown();
  // Puts the Test backend back, so tests that run later in this process do not start on SDL.
  plat::Init(plat::Backend::Test);
}

}  // namespace
