// Run-length images: encoders, bitmaps, validation, blitters and hit tests.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/memory.h"
#include "tests/shell/display_env.h"
#include "testkit/display_fixtures.h"

namespace {

// An image as plain pixels, top row first; opaque[i] says what the
// reference drawer draws.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> opaque;
};

// A device-independent bitmap of a picture: rows padded to 4 bytes,
// bottom-up unless topDown.
std::vector<uint8_t> DibBits(const Picture& p, bool topDown) {
  // Rounds the width up to a multiple of 4, so 5 becomes 8 and 8 stays 8. The padding is filled
  // with 0xEE, so an encoder that strayed into it would produce a wrong picture.
  int stride = (p.width + 3) & ~3;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * p.height, 0xEE);
  for (int y = 0; y < p.height; ++y) {
    int row = topDown ? y : p.height - 1 - y;
    std::memcpy(&bits[static_cast<size_t>(row) * stride], &p.pixels[static_cast<size_t>(y) * p.width], p.width);
  }
  return bits;
}

// Random picture built from runs, long ones included, with the transparent
// colour at the top left as the encoder expects.
Picture RandomPicture(std::mt19937& rng, int maxWidth, int maxHeight) {
  Picture p;
  p.width = 1 + static_cast<int>(rng() % maxWidth);
  p.height = 1 + static_cast<int>(rng() % maxHeight);
  uint8_t transparent = static_cast<uint8_t>(rng());
  // At 0 no run is clear and at 100 every run is, so wholly solid and wholly transparent pictures
  // can both come up.
  int clearPercent = static_cast<int>(rng() % 101);
  size_t n = static_cast<size_t>(p.width) * p.height;
  p.pixels.resize(n);
  p.opaque.resize(n);
  size_t i = 0;
  while (i < n) {
    // One run in four may be as long as 400 pixels, more than the 255 that fit in a one-byte
    // count; the others stop at 12.
    size_t run = 1 + rng() % (rng() % 4 == 0 ? 400 : 12);
    bool clear = static_cast<int>(rng() % 100) < clearPercent;
    for (size_t k = 0; k < run && i < n; ++k, ++i) {
      uint8_t v = static_cast<uint8_t>(rng());
      // An opaque pixel must not carry the transparent colour. Stepping on from 255 wraps to 0,
      // which still differs.
      if (v == transparent) ++v;
      p.pixels[i] = clear ? transparent : v;
    }
  }
  // The encoder reads the transparent colour from this pixel, so it is forced after the runs are
  // laid. The opaque flags are worked out only afterwards, so that they agree with it.
  p.pixels[0] = transparent;
  for (size_t k = 0; k < n; ++k) p.opaque[k] = p.pixels[k] != transparent;
  return p;
}

enum class Op { Copy, CopyLarge, Remap, Shade, Solid };

// Draws the same image with one of the game's blitters and with a plain pixel-by-pixel drawer,
// both from the same starting surface, and compares the results. The target stays locked from
// SetUp on, because the blitters and the checks work on LockedBits.
class RleBlitters : public DisplayEnv {
 protected:
  static constexpr int kSurfW = 71;
  static constexpr int kSurfH = 53;

  void SetUp() override {
    DisplayEnv::SetUp();
    target_ = CreateOffscreenSurface(kSurfW, kSurfH, kSurfaceSystemMemory, -1);
    ASSERT_NE(target_, nullptr);
    SetDrawSurface(target_);
    ASSERT_EQ(LockSurface(target_), 1);
    // Rows need padding beyond the 71 visible pixels, or a write past the right edge would land in
    // the next row instead of on a sentinel.
    ASSERT_GT(LockedPitch, kSurfW);
  }

  // Random surface contents, the padding of each row set to a sentinel.
  void Scribble(std::mt19937& rng) {
    for (int y = 0; y < kSurfH; ++y)
      for (int x = 0; x < LockedPitch; ++x) LockedBits[y * LockedPitch + x] = x < kSurfW ? uint8_t(rng()) : 0xA5;
  }

  // Takes the padding along with the pixels, so comparing two snapshots also catches writes beyond
  // the right edge.
  std::vector<uint8_t> Snapshot() const {
    return std::vector<uint8_t>(LockedBits, LockedBits + static_cast<size_t>(LockedPitch) * kSurfH);
  }

  // The plain drawer the blitters must match.
  static void Reference(std::vector<uint8_t>& surf, int pitch, const Picture& p, int x, int y, int clipLeft,
                        int firstRow, int clipRight, int endRow, Op op, const uint8_t* table, uint8_t colour) {
    // x and y say where the corner of the clip lands, not the corner of the image. With x = 10 and
    // clipLeft = 3, image column 3 falls on surface column 10 and the image's origin is 7.
    int ox = x - clipLeft;
    int oy = y - firstRow;
    // The clip is in image coordinates, with right and end exclusive. It may reach outside the
    // image or be turned round, and then the loops cover only the overlap or nothing.
    for (int r = std::max(firstRow, 0); r < std::min(endRow, p.height); ++r) {
      for (int c = std::max(clipLeft, 0); c < std::min(clipRight, p.width); ++c) {
        size_t i = static_cast<size_t>(r) * p.width + c;
        if (!p.opaque[i]) continue;
        int sx = ox + c;
        int sy = oy + r;
        if (sx < 0 || sy < 0 || sx >= kSurfW || sy >= kSurfH) continue;
        uint8_t& d = surf[static_cast<size_t>(sy) * pitch + sx];
        switch (op) {
          case Op::Copy:
          case Op::CopyLarge: d = p.pixels[i]; break;
          case Op::Remap: d = table[p.pixels[i]]; break;
          // Shade maps what is already on the surface, and Solid writes one colour. Neither looks
          // at the picture's pixel values, which is why their images carry a mask alone.
          case Op::Shade: d = table[d]; break;
          case Op::Solid: d = colour; break;
        }
      }
    }
  }

  void RunRandom(Op op, uint32_t seed, int iterations) {
    // The fixed seed brings a failing iteration up again on the next run.
    std::mt19937 rng(seed);
    uint8_t table[256];
    for (int it = 0; it < iterations; ++it) {
      SCOPED_TRACE(::testing::Message() << "iteration " << it);
      // One picture in five may be up to 300 wide, which is wider than the surface and than a
      // one-byte count.
      Picture p = RandomPicture(rng, rng() % 5 == 0 ? 300 : 90, 70);
      for (auto& t : table) t = static_cast<uint8_t>(rng());
      uint8_t colour = static_cast<uint8_t>(rng());
      std::vector<uint8_t> image;
      bool encoder = rng() % 2 == 0;
      if (op == Op::Shade || op == Op::Solid) {
        image = testkit::MaskRunImage(p.width, p.height, p.opaque, rng() | 1);
        ASSERT_TRUE(RleValidate(image.data(), image.size(), RleLayout::MaskRuns));
      } else if (encoder) {
        // Through the game's own encoder, from either row order.
        Bitmap bm{};
        bool topDown = rng() % 2 == 0;
        std::vector<uint8_t> bits = DibBits(p, topDown);
        // A negative height marks rows stored top-down. DibBits has laid them out to match, so
        // either order must encode to the same picture.
        int32_t h = topDown ? -p.height : p.height;
        int32_t size = op == Op::CopyLarge ? EncodeRleLarge(bits.data(), &bm, p.width, h, nullptr)
                                           : EncodeRle(bits.data(), &bm, p.width, h, nullptr);
        ASSERT_GT(size, 0);
        // The encoder returns the image's size in bytes and leaves the block to the caller, so it
        // is copied and then given back with TrackedFree.
        image.assign(static_cast<uint8_t*>(bm.data), static_cast<uint8_t*>(bm.data) + size);
        TrackedFree(bm.data);
      } else {
        // Groups cut at random places, as other writers may cut them.
        image = testkit::PixelRunImage(p.width, p.height, p.pixels, p.pixels[0], op == Op::CopyLarge, rng() | 1);
      }
      if (op != Op::Shade && op != Op::Solid) {
        // The blitters are handed no length, so they depend on well-formed bytes; a bad image is
        // stopped here before it is drawn.
        ASSERT_TRUE(RleValidate(image.data(), image.size(),
                                op == Op::CopyLarge ? RleLayout::PixelRuns32 : RleLayout::PixelRuns16));
      }

      // For an image 10 wide, the left edge runs from -6 to 15 and the clip's width from -3 to 18,
      // so empty and inverted clips are tried as well.
      int clipLeft = static_cast<int>(rng() % (p.width + 12)) - 6;
      int clipRight = clipLeft + static_cast<int>(rng() % (p.width + 12)) - 3;
      int firstRow = static_cast<int>(rng() % (p.height + 12)) - 6;
      int endRow = firstRow + static_cast<int>(rng() % (p.height + 12)) - 3;
      if (rng() % 3 == 0) {  // the usual case: the whole image
        clipLeft = firstRow = 0;
        clipRight = p.width;
        endRow = p.height;
      }
      // For an image 10 wide, x runs from -20 to 80 on a surface of 71, which covers both sides
      // wholly missed and each edge partly cut.
      int x = static_cast<int>(rng() % (kSurfW + p.width + 20)) - p.width - 10;
      int y = static_cast<int>(rng() % (kSurfH + p.height + 20)) - p.height - 10;

      // RleBlitShade has no table argument and uses the current one, while RleBlitRemap is passed
      // its table.
      CurrentShadeTable = table;
      Scribble(rng);
      // Taken after the scribble and before the blit, so the reference shades the same bytes that
      // the blitter will find.
      std::vector<uint8_t> expected = Snapshot();
      Reference(expected, LockedPitch, p, x, y, clipLeft, firstRow, clipRight, endRow, op, table, colour);
      const uint8_t* img = image.data();
      switch (op) {
        case Op::Copy: RleBlit(x, y, img, clipLeft, firstRow, clipRight, endRow); break;
        case Op::CopyLarge: RleBlitLarge(x, y, img, clipLeft, firstRow, clipRight, endRow); break;
        case Op::Remap: RleBlitRemap(x, y, img, clipLeft, firstRow, clipRight, endRow, table); break;
        case Op::Shade: RleBlitShade(x, y, img, clipLeft, firstRow, clipRight, endRow); break;
        case Op::Solid: RleBlitSolid(x, y, img, clipLeft, firstRow, clipRight, endRow, colour); break;
      }
      // Put back before the ASSERT, which leaves the function when it fails; the global would
      // otherwise go on pointing at this local table.
      CurrentShadeTable = ShadeTable;
      ASSERT_EQ(Snapshot(), expected) << "image " << p.width << "x" << p.height << " at " << x << "," << y
                                      << " clip " << clipLeft << ".." << clipRight << " rows " << firstRow << ".."
                                      << endRow;

      if (op == Op::Copy || op == Op::CopyLarge) {
        for (int k = 0; k < 20; ++k) {
          // Points run from -1 to the width and height themselves, one step outside on each side,
          // where a hit test must answer 0.
          int hx = static_cast<int>(rng() % (p.width + 2)) - 1;
          int hy = static_cast<int>(rng() % (p.height + 2)) - 1;
          int want = (hx >= 0 && hy >= 0 && hx < p.width && hy < p.height) ? p.opaque[hy * p.width + hx] : 0;
          int got = op == Op::Copy ? RleHitTest(hx, hy, img) : RleHitTestLarge(hx, hy, img);
          ASSERT_EQ(got, want) << hx << "," << hy;
        }
      }
    }
  }

  plat::Surface* target_ = nullptr;
};

TEST_F(RleBlitters, CopyMatchesTheReference) { RunRandom(Op::Copy, 1, 400); }
TEST_F(RleBlitters, CopyLargeMatchesTheReference) { RunRandom(Op::CopyLarge, 2, 400); }
TEST_F(RleBlitters, RemapMatchesTheReference) { RunRandom(Op::Remap, 3, 400); }
TEST_F(RleBlitters, ShadeMatchesTheReference) { RunRandom(Op::Shade, 4, 400); }
TEST_F(RleBlitters, SolidMatchesTheReference) { RunRandom(Op::Solid, 5, 400); }

TEST_F(RleBlitters, NothingWithoutALock) {
  Picture p;
  p.width = p.height = 4;
  p.pixels.assign(16, 7);
  p.pixels[0] = 0;
  std::vector<uint8_t> image = testkit::PixelRunImage(4, 4, p.pixels, 0, false);
  UnlockSurface();
  RleBlit(0, 0, image.data(), 0, 0, 4, 4);  // must not touch memory
  ASSERT_EQ(LockSurface(target_), 1);
}

// Damages valid images and accepts two outcomes: RleValidate refuses the bytes, or the blitters
// stay inside the image and the surface. What an accepted image looks like is not checked.
TEST_F(RleBlitters, CorruptImagesAreRefusedOrDrawnInsideTheSurface) {
  std::mt19937 rng(11);
  for (int it = 0; it < 600; ++it) {
    SCOPED_TRACE(::testing::Message() << "iteration " << it);
    Picture p = RandomPicture(rng, 40, 30);
    RleLayout layout = static_cast<RleLayout>(rng() % 3);
    std::vector<uint8_t> image = layout == RleLayout::MaskRuns
                                     ? testkit::MaskRunImage(p.width, p.height, p.opaque, rng() | 1)
                                     : testkit::PixelRunImage(p.width, p.height, p.pixels, p.pixels[0],
                                                              layout == RleLayout::PixelRuns32, rng() | 1);
    // Every cut of a valid image is refused: the last row is always short.
    if (it < 40) {
      for (size_t n = 0; n < image.size(); ++n) ASSERT_FALSE(RleValidate(image.data(), n, layout)) << n;
    }
    int flips = 1 + static_cast<int>(rng() % 4);
    // A change may write the value already there or alter only a pixel, so an image that still
    // passes is no failure.
    for (int f = 0; f < flips; ++f) image[rng() % image.size()] = static_cast<uint8_t>(rng());
    // Exact-size copies, so the sanitizer sees any read past the end.
    std::vector<uint8_t> exact(image);
    if (!RleValidate(exact.data(), exact.size(), layout)) continue;
    Scribble(rng);
    // The header may be among the changed bytes, so the size comes from the image and not from p.
    int w = RleWidth(exact.data());
    int h = RleHeight(exact.data());
    int x = static_cast<int>(rng() % (kSurfW + 2 * w + 1)) - w;
    int y = static_cast<int>(rng() % (kSurfH + 2 * h + 1)) - h;
    switch (layout) {
      case RleLayout::PixelRuns16:
        RleBlit(x, y, exact.data(), 0, 0, w, h);
        // The clip is 3 pixels larger than the image on every side, so the blitter has to hold
        // itself to the image's own size.
        RleBlitRemap(x, y, exact.data(), -3, -3, w + 3, h + 3, IdentityRemap);
        // Adding 1 keeps the divisor above zero for an image with an empty side, and lets the
        // point fall one past the edge.
        RleHitTest(static_cast<int>(rng() % (w + 1)), static_cast<int>(rng() % (h + 1)), exact.data());
        break;
      case RleLayout::PixelRuns32:
        RleBlitLarge(x, y, exact.data(), 0, 0, w, h);
        RleHitTestLarge(static_cast<int>(rng() % (w + 1)), static_cast<int>(rng() % (h + 1)), exact.data());
        break;
      case RleLayout::MaskRuns:
        RleBlitShade(x, y, exact.data(), 0, 0, w, h);
        RleBlitSolid(x, y, exact.data(), 0, 0, w, h, 1);
        break;
    }
    // Scribble left 0xA5 in the padding, so any other value there means a blit ran past column 70.
    for (int row = 0; row < kSurfH; ++row)
      for (int col = kSurfW; col < LockedPitch; ++col) ASSERT_EQ(LockedBits[row * LockedPitch + col], 0xA5);
  }
}

TEST(RleValidate, HeaderAndTableMustFit) {
  // The header promises one row of one pixel, but the bytes end before the row's offset.
  const uint8_t tiny[] = {1, 0, 1, 0};
  EXPECT_FALSE(RleValidate(tiny, sizeof tiny, RleLayout::PixelRuns16));
  EXPECT_FALSE(RleValidate(nullptr, 10, RleLayout::PixelRuns16));
  // With no rows there is no offset table, so the four header bytes are a complete image.
  const uint8_t empty[] = {0, 0, 0, 0};
  EXPECT_TRUE(RleValidate(empty, sizeof empty, RleLayout::PixelRuns16));
  // One row of width 2: a group (0, 2) and two pixels.
  const uint8_t one[] = {2, 0, 1, 0, 6, 0, 0, 2, 9, 9};
  EXPECT_TRUE(RleValidate(one, sizeof one, RleLayout::PixelRuns16));
  // Read as a four-byte offset, 6, 0, 0, 2 becomes 0x02000006, far beyond these ten bytes.
  EXPECT_FALSE(RleValidate(one, sizeof one, RleLayout::PixelRuns32));
  // The same bytes as mask runs: (0, 2) covers the row, the rest unread.
  EXPECT_TRUE(RleValidate(one, 8, RleLayout::MaskRuns));
  // A row offset past the end.
  const uint8_t far[] = {2, 0, 1, 0, 60, 0, 0, 2, 9, 9};
  EXPECT_FALSE(RleValidate(far, sizeof far, RleLayout::PixelRuns16));
}

class RleEncoding : public DisplayEnv {};

TEST_F(RleEncoding, LongTransparentRunsSplitAt255) {
  std::vector<uint8_t> bits(300, 0);
  Bitmap bm{};
  int32_t size = EncodeRle(bits.data(), &bm, 300, 1, nullptr);
  // Four bytes of header, two of row offset and two groups of two bytes: 255 + 45 = 300 clear
  // pixels, with no pixel data behind either group.
  ASSERT_EQ(size, 10);
  const uint8_t* img = static_cast<const uint8_t*>(bm.data);
  const uint8_t want[] = {0x2C, 0x01, 1, 0, 6, 0, 255, 0, 45, 0};
  EXPECT_EQ(std::memcmp(img, want, sizeof want), 0);
  TrackedFree(bm.data);
}

TEST_F(RleEncoding, EncodedPixelsGoThroughTheRemap) {
  // 5 x 2, bottom-up: the top row (stored last) is 0 1 2 0 3.
  const uint8_t bits[] = {4, 4, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 3, 0, 0, 0};
  // Transparency is judged on the source value, which is 0 at the top left. The remapped 10 never
  // appears in the output, since clear pixels are only counted.
  uint8_t remap[256];
  for (int i = 0; i < 256; ++i) remap[i] = uint8_t(i + 10);
  Bitmap bm{};
  int32_t size = EncodeRle(bits, &bm, 5, 2, remap);
  ASSERT_GT(size, 0);
  const uint8_t* img = static_cast<const uint8_t*>(bm.data);
  // Row 0 at offset 8: (1, 2: 11 12), (1, 1: 13).
  const uint8_t row0[] = {1, 2, 11, 12, 1, 1, 13};
  // The header and two offsets fill 8 bytes. Row 0 takes 7, which puts row 1 at 15, and its 6
  // bytes end the image at 21.
  EXPECT_EQ(img[4], 8);
  EXPECT_EQ(std::memcmp(img + 8, row0, sizeof row0), 0);
  // Row 1: 4 4 0 0 0 -> (0, 2: 14 14), (3, 0).
  const uint8_t row1[] = {0, 2, 14, 14, 3, 0};
  EXPECT_EQ(std::memcmp(img + 15, row1, sizeof row1), 0);
  EXPECT_EQ(size, 21);
  TrackedFree(bm.data);
}

TEST_F(RleEncoding, OversizedImagesAreRefused) {
  // Alternating pixels: 1.5 bytes a pixel.
  auto noise = [](int w, int h) {
    int stride = (w + 3) & ~3;
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bits[static_cast<size_t>(y) * stride + x] = (x + y) % 2 ? 5 : 0;
    return bits;
  };
  // 59,750 pixels: small by count, but rows start past 65535 bytes.
  std::vector<uint8_t> bits = noise(250, 239);
  Bitmap bm{};
  // A pointer that is not null, so the null expected below must have been written by the refusing
  // encoder.
  bm.data = reinterpret_cast<void*>(1);
  // Each row needs about 376 bytes, so the 239 rows come to nearly 90,000, more than a 16-bit
  // offset can reach. The same picture fits the large form, whose offsets have 32 bits.
  EXPECT_EQ(EncodeRle(bits.data(), &bm, 250, -239, nullptr), 0);
  EXPECT_EQ(bm.data, nullptr);
  int32_t large = EncodeRleLarge(bits.data(), &bm, 250, -239, nullptr);
  EXPECT_GT(large, 65535);
  EXPECT_TRUE(RleValidate(static_cast<uint8_t*>(bm.data), size_t(large), RleLayout::PixelRuns32));
  TrackedFree(bm.data);
  // Past the large form's working buffer.
  bits = noise(800, 600);
  EXPECT_EQ(EncodeRleLarge(bits.data(), &bm, 800, 600, nullptr), 0);
  EXPECT_EQ(bm.data, nullptr);
  // Sides that do not fit the header, and empty images.
  EXPECT_EQ(EncodeRleLarge(bits.data(), &bm, 70000, 1, nullptr), 0);
  EXPECT_EQ(EncodeRle(bits.data(), &bm, 0, 5, nullptr), 0);
  EXPECT_EQ(EncodeRle(bits.data(), &bm, 5, 0, nullptr), 0);
  EXPECT_EQ(EncodeRle(nullptr, &bm, 5, 5, nullptr), 0);
}

class MadeBitmaps : public DisplayEnv {
 protected:
  // Builds a header for an 8-bit picture with a grey ramp as its colours; a test then overwrites
  // just the entries it cares about.
  static DibHeader Header(int width, int height) {
    DibHeader h{};
    h.size = 40;
    h.width = width;
    h.height = height;
    h.planes = 1;
    h.bitCount = 8;
    for (int i = 0; i < 256; ++i) {
      h.colours[i][0] = uint8_t(i);  // blue
      h.colours[i][1] = uint8_t(i);
      h.colours[i][2] = uint8_t(i);
    }
    return h;
  }
};

TEST_F(MadeBitmaps, RunLengthFormChosenByPixelCount) {
  // The change to the large form lies above 59,760 pixels and no higher than 60,000. The count
  // alone decides, even for pictures like these that pack into very little.
  struct Case {
    int w, h;
    uint32_t flags;
    uint32_t kind;
    RleLayout layout;
  };
  const Case cases[] = {
      {250, 240, 0, kBitmapRleLarge, RleLayout::PixelRuns32},  // 60,000 pixels
      {240, 249, 0, kBitmapRleSmall, RleLayout::PixelRuns16},  // 59,760
      {240, 249, kBitmapKeepArmyColours, kBitmapRleArmy, RleLayout::PixelRuns16},
      {250, -240, 0, kBitmapRleLarge, RleLayout::PixelRuns32},  // top-down counts the same
  };
  for (const Case& c : cases) {
    // The buffer needs the number of rows, while the header keeps the sign that gives their order.
    int rows = c.h < 0 ? -c.h : c.h;
    std::vector<uint8_t> bits(static_cast<size_t>((c.w + 3) & ~3) * rows, 3);
    bits[0] = 0;
    DibHeader h = Header(c.w, c.h);
    Bitmap bm{};
    bm.flags = kBitmapMakeRle | c.flags;
    // 77 is a marker: a run-length image holds its transparency in the runs, and MakeBitmap is
    // expected to set the key to 0.
    bm.colourKey = 77;
    int32_t size = MakeBitmap(&h, bits.data(), &bm, nullptr);
    ASSERT_GT(size, 0) << c.w << "x" << c.h;
    // Afterwards the flags hold the caller's own flag and the kind of image made.
    EXPECT_EQ(bm.flags, c.flags | c.kind) << c.w << "x" << c.h;
    EXPECT_EQ(bm.colourKey, 0);
    EXPECT_TRUE(RleValidate(static_cast<uint8_t*>(bm.data), size_t(size), c.layout));
    FreeBitmap(&bm);
    EXPECT_EQ(bm.data, nullptr);
  }
}

TEST_F(MadeBitmaps, BuiltRemapKeepsArmyColoursWhenAsked) {
  GamePalette p = FarPalette();
  Set(&p, 5, 12, 34, 56);   // exact, but below 10
  Set(&p, 20, 12, 34, 60);  // nearest from 10 up
  Set(&p, 3, 100, 0, 0);
  *CurrentPalette = p;
  SetGamePalette(CurrentPalette);
  DibHeader h = Header(12, 1);
  h.colours[10][2] = 12;  // red
  h.colours[10][1] = 34;
  h.colours[10][0] = 56;
  h.colours[3][2] = 100;
  h.colours[3][1] = 0;
  h.colours[3][0] = 0;
  // One row: 0 3 10 10 ...; top-left 0 is the transparent colour.
  std::vector<uint8_t> bits = {0, 3, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
  auto encodedPixels = [&](uint32_t flags) {
    Bitmap bm{};
    bm.flags = kBitmapMakeRle | flags;
    // No remap is passed, so MakeBitmap builds one by matching the header's colours against the
    // current palette.
    int32_t size = MakeBitmap(&h, bits.data(), &bm, nullptr);
    EXPECT_GT(size, 0);
    const uint8_t* img = static_cast<const uint8_t*>(bm.data);
    // The first group starts at byte 6 with its clear count, 1, and its pixel count, 11, at byte
    // 7. The pixels follow from byte 8, so out[0] stands for source 3 and out[1] for source 10.
    std::vector<uint8_t> out(img + 6 + 2, img + 6 + 2 + img[7]);  // the first group's pixels
    FreeBitmap(&bm);
    return out;
  };
  std::vector<uint8_t> kept = encodedPixels(kBitmapKeepArmyColours);
  ASSERT_EQ(kept.size(), 11u);
  EXPECT_EQ(kept[0], 3);   // army slot copied unmapped
  EXPECT_EQ(kept[1], 20);  // searched from 10 up
  std::vector<uint8_t> mapped = encodedPixels(0);
  EXPECT_EQ(mapped[0], 3);  // exact match at 3
  // Without the flag the low entries are searched too, so the exact match at 5 wins over the near
  // one at 20.
  EXPECT_EQ(mapped[1], 5);
}

TEST_F(MadeBitmaps, SurfaceBitmapTakesTheTopLeftPixelAsKey) {
  std::vector<uint8_t> bits = {
      9, 9, 9, 0,  // bottom row (padded)
      7, 8, 9, 0,  // top row
  };
  DibHeader h = Header(3, 2);
  // The two resolution fields carry the hot spot, and a negative value must come through with its
  // sign.
  h.xPelsPerMeter = -4;
  h.yPelsPerMeter = 11;
  uint8_t remap[256];
  for (int i = 0; i < 256; ++i) remap[i] = uint8_t(255 - i);
  Bitmap bm{};
  int32_t copied = MakeBitmap(&h, bits.data(), &bm, remap);
  ASSERT_GT(copied, 0);
  auto* s = static_cast<plat::Surface*>(bm.data);
  // The result counts whole surface rows, padding included: the pitch times 2, not the 6 visible
  // pixels.
  EXPECT_EQ(copied, plat::SurfacePitch(s) * 2);
  EXPECT_EQ(bm.hotX, -4);
  EXPECT_EQ(bm.hotY, 11);
  // The top-left source pixel is 7, in the last stored row as the picture is bottom-up. The key is
  // its remapped value, 248, because the surface holds remapped pixels.
  EXPECT_EQ(bm.colourKey, 255 - 7);
  EXPECT_EQ(plat::SurfaceKey(s), 255 - 7);
  EXPECT_EQ(PixelOf(s, 1, 0), 255 - 8);
  EXPECT_EQ(PixelOf(s, 0, 1), 255 - 9);
  FreeBitmap(&bm);

  // No key asked for, and no video memory left: system memory.
  plat::TestSetVideoMemory(0);
  bm = Bitmap{};
  bm.flags = kBitmapNoColourKey;
  ASSERT_GT(MakeBitmap(&h, bits.data(), &bm, remap), 0);
  // The fallback to system memory is reported by an added flag, and the caller's own flag stays.
  EXPECT_EQ(bm.flags, kBitmapNoColourKey | kBitmapSystemMemory);
  EXPECT_TRUE(plat::SurfaceInSystemMemory(static_cast<plat::Surface*>(bm.data)));
  EXPECT_EQ(plat::SurfaceKey(static_cast<plat::Surface*>(bm.data)), -1);
  FreeBitmap(&bm);

  // Pictures the display cannot hold are refused.
  h.bitCount = 24;
  EXPECT_EQ(MakeBitmap(&h, bits.data(), &bm, remap), 0);
  // bm still held the flags of the earlier bitmap, but a refused picture must leave no surface in
  // it.
  EXPECT_EQ(bm.data, nullptr);
}

TEST_F(RleEncoding, HitTestAtTheEdges) {
  Picture p;
  p.width = 3;
  p.height = 2;
  // The rows are 0 1 1 and 1 0 1 with 0 as the clear colour, so hits and misses lie next to each
  // other.
  p.pixels = {0, 1, 1, 1, 0, 1};
  std::vector<uint8_t> img = testkit::PixelRunImage(3, 2, p.pixels, 0, false);
  EXPECT_EQ(RleHitTest(1, 0, img.data()), 1);
  EXPECT_EQ(RleHitTest(0, 0, img.data()), 0);
  EXPECT_EQ(RleHitTest(2, 1, img.data()), 1);
  // Column 3, row 2 and column -1 are each one step outside; such points are misses and must not
  // be looked up in the rows.
  EXPECT_EQ(RleHitTest(3, 0, img.data()), 0);
  EXPECT_EQ(RleHitTest(0, 2, img.data()), 0);
  EXPECT_EQ(RleHitTest(-1, 0, img.data()), 0);
}

}  // namespace
