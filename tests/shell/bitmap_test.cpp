/*
 * Bitmap files are built in memory, run through the shell's readers and compared with the pixels,
 * colours or refusals expected. Most tests start from one generated picture, change a single
 * header field or depth, then serialise it. The result goes to a reader as bytes or through a file
 * in a scratch folder that the fixture makes current. Row buffers handed back by the readers
 * belong to the caller and are released with TrackedFree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/memory.h"
#include "testkit/bitmaps.h"
#include "testkit/datadir.h"

namespace {

using testkit::BmpImage;
using testkit::Rgb;

// Makes one palette index per pixel, top row first and without row padding. Stepping by 7 across
// and 13 down makes neighbouring pixels and rows differ, so a shifted or flipped read shows up: in
// a width of 4 the rows begin 0, 13, 26. With the default modulo the indices stay within 0 to 250.
std::vector<uint8_t> Pattern(int w, int h, int modulo = 251) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x * 7 + y * 13) % modulo);
  return p;
}

// The pixels are held top row first whatever topDown says; the flag only affects how the file is
// written, so tests can compare against im.pixels in either case.
BmpImage Picture(int w, int h, bool topDown = false) {
  BmpImage im;
  im.width = w;
  im.height = h;
  im.topDown = topDown;
  im.pixels = Pattern(w, h);
  im.colours = testkit::StandardPalette();
  return im;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own root, which
// outlives TearDown.
class Bitmaps : public ::testing::Test {
 protected:
  // Order matters: file state is cleared first, and the scratch folder becomes current before
  // InitBasePath, which is given no path of its own.
  void SetUp() override {
    plat::Init(plat::Backend::Test);
    FileioReset();
    plat::SetCurrentDir(root.Path());
    InitBasePath();
  }
  void TearDown() override {
    FileioReset();
    DirectDrawReset();
  }

  testkit::ScratchDataDir root;
};

TEST_F(Bitmaps, BottomUpAndTopDownFilesReadTopRowFirst) {
  for (bool topDown : {false, true}) {
    BmpImage im = Picture(10, 7, topDown);
    root.Put("pic.bmp", testkit::WriteBmp(im));
    BitmapInfo info;
    uint32_t size = 0;
    // Asking for PIC.BMP when pic.bmp was written also checks that names are matched without
    // regard to case.
    uint8_t* rows = ReadBitmapTopDown("PIC.BMP", &info, &size);
    ASSERT_NE(rows, nullptr) << topDown;
    // Rows are padded to a multiple of four bytes, so 10 pixels take 12 bytes. The comparison
    // below therefore steps 12 in the result but 10 in the source and leaves out the two padding
    // bytes.
    ASSERT_EQ(size, 12u * 7u);
    for (int y = 0; y < 7; ++y)
      EXPECT_EQ(0, std::memcmp(rows + 12 * y, im.pixels.data() + 10 * y, 10)) << "row " << y << " topDown " << topDown;
    TrackedFree(rows);
  }
}

TEST_F(Bitmaps, ReadBitmapKeepsTheStoredRowOrder) {
  BmpImage im = Picture(4, 3);
  root.Put("pic.bmp", testkit::WriteBmp(im));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::ReadWholeFile("pic.bmp", &bytes));
  BitmapInfo info;
  uint8_t* rows = ReadBitmapBytes(bytes.data(), bytes.size(), &info);
  ASSERT_NE(rows, nullptr);
  // The picture is 4 wide and 3 high, so its last row starts at index 8.
  EXPECT_EQ(0, std::memcmp(rows, im.pixels.data() + 8, 4));  // bottom row first
  EXPECT_EQ(info.biHeight, 3);
  TrackedFree(rows);
}

TEST_F(Bitmaps, RowSizeComesFromWidthAndDepthWhenImageSizeIsZero) {
  struct Case {
    uint16_t bits;
    uint32_t rowBytes;
  };
  // Ten pixels need 10, 5 and 2 bytes at 8, 4 and 1 bits, which round up to 12, 8 and 4.
  for (Case c : {Case{8, 12}, Case{4, 8}, Case{1, 4}}) {
    BmpImage im = Picture(10, 5);
    im.bits = c.bits;
    im.colours.resize(1u << c.bits);
    // Indices are folded into the shortened palette, since a value such as 7 has no entry at 1 bit
    // and becomes 1.
    for (uint8_t& p : im.pixels) p = static_cast<uint8_t>(p % (1u << c.bits));
    im.imageSizeZero = true;
    std::vector<uint8_t> bytes = testkit::WriteBmp(im);
    BitmapInfo info;
    uint8_t* rows = ReadBitmapBytes(bytes.data(), bytes.size(), &info);
    ASSERT_NE(rows, nullptr) << c.bits;
    // The reader has to fill in the size that the header left at zero: 60, 40 and 20 bytes for the
    // five rows.
    EXPECT_EQ(info.biSizeImage, c.rowBytes * 5) << c.bits;
    TrackedFree(rows);
  }
}

TEST_F(Bitmaps, OneBitMaskReadsTopDown) {
  std::vector<uint8_t> covered(20 * 3, 0);
  // One pixel at each end of the first row's used bytes, then column 19 of the second row and
  // column 8 of the third.
  covered[0] = covered[9] = covered[20 + 19] = covered[40 + 8] = 1;
  root.Put("wave.bmp", testkit::WriteMaskBmp(covered, 20, 3));
  BitmapInfo info;
  uint32_t size = 0;
  uint8_t* rows = ReadBitmapTopDown("wave.bmp", &info, &size);
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(size, 12u);
  // The leftmost pixel is the high bit. Twenty pixels fill 3 bytes, padded to 4, so column 19 of
  // row 1 is bit 0x10 of byte 4 + 2 = 6, and column 8 of row 2 is bit 0x80 of byte 8 + 1 = 9.
  const uint8_t want[12] = {0x80, 0x40, 0, 0, 0, 0, 0x10, 0, 0, 0x80, 0, 0};
  EXPECT_EQ(0, std::memcmp(rows, want, 12));
  TrackedFree(rows);
}

TEST_F(Bitmaps, PaletteFileGivesItsColours) {
  std::vector<Rgb> pal = testkit::StandardPalette();
  // Three different values reveal swapped channels, as BMP palettes store blue first.
  pal[200] = Rgb{1, 2, 3};
  root.Put("bitmaps/palette.bmp", testkit::WritePaletteBmp(pal));
  ChangeToDataDir("Bitmaps");
  BitmapInfo info;
  ASSERT_EQ(ReadBitmapPalette("Palette.bmp", &info), 1);
  EXPECT_EQ(info.biClrUsed, 256u);
  EXPECT_EQ(info.colours[200].red, 1);
  EXPECT_EQ(info.colours[200].green, 2);
  EXPECT_EQ(info.colours[200].blue, 3);
  EXPECT_EQ(ReadBitmapPalette("missing.bmp", &info), 0);
  EXPECT_EQ(ReadBitmapPalette(nullptr, &info), 0);

  // A count of 0 means all 256 colours.
  BmpImage im = Picture(2, 2);
  im.colourCountField = 0;
  std::vector<uint8_t> bytes = testkit::WriteBmp(im);
  ASSERT_EQ(ReadBitmapPaletteBytes(bytes.data(), bytes.size(), &info), 1);
  EXPECT_EQ(info.colours[255].red, im.colours[255].r);
}

TEST_F(Bitmaps, PictureFileKeepsHotspotAndPixels) {
  // Distinct colours, installed as the game palette: the picture maps onto
  // itself.
  BmpImage im = Picture(9, 4, true);
  GamePalette palette{};
  for (int i = 0; i < 256; ++i) {
    // Red equals the index, so no two entries match and a nearest-colour search has one exact
    // answer. The blue product wraps at 256.
    im.colours[i] = Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    if (i == 0) im.colours[i] = Rgb{0, 0, 0};
    palette.entries[i] = PaletteEntry{im.colours[i].r, im.colours[i].g, im.colours[i].b, 0};
  }
  *CurrentPalette = palette;
  // The palette must be installed before the load, because the expected pixels rely on each file
  // colour mapping to its own index.
  SetGamePalette(CurrentPalette);
  im.hotX = 4;
  im.hotY = -2;
  root.Put("bitmaps/cursor.bmp", testkit::WriteBmp(im));
  ChangeToDataDir("bitmaps");
  Bitmap bitmap{};
  bitmap.flags = 0x1;  // no colour key
  ASSERT_EQ(LoadBitmapFile("cursor.bmp", &bitmap), &bitmap);
  EXPECT_EQ(bitmap.hotX, 4);
  EXPECT_EQ(bitmap.hotY, -2);
  EXPECT_EQ(bitmap.width, 9);
  auto* surface = static_cast<plat::Surface*>(bitmap.data);
  ASSERT_NE(surface, nullptr);
  // A key of -1 means the surface has none, as the flag above requested.
  EXPECT_EQ(plat::SurfaceKey(surface), -1);
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  ASSERT_EQ(plat::Lock(surface, &bits, &pitch), plat::kDisplayOk);
  // Surface rows are pitch bytes apart, which may exceed the width, so just the 9 visible bytes of
  // each row are compared.
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(std::vector<uint8_t>(bits + y * pitch, bits + y * pitch + 9),
              std::vector<uint8_t>(im.pixels.begin() + 9 * y, im.pixels.begin() + 9 * y + 9));
  plat::Unlock(surface);
  FreeBitmap(&bitmap);
  EXPECT_EQ(LoadBitmapFile("", &bitmap), nullptr);
  EXPECT_EQ(LoadBitmapFile("none.bmp", &bitmap), nullptr);
}

// Each of these is a clear refusal by every reader, never a wrong read.
TEST_F(Bitmaps, BadFilesAreRefused) {
  // Each case spoils one property of an otherwise good 10 x 7 picture, so a refusal can be put
  // down to that property.
  struct Case {
    const char* what;
    void (*spoil)(BmpImage&);
    bool inPixels = false;  // the palette reader does not look at the pixels
  };
  // The huge count matters because 0x40000000 entries of 4 bytes come to 2^32, which is 0 in
  // 32-bit arithmetic. The image size case is one byte short of the 84 that seven 12-byte rows
  // need.
  const Case cases[] = {
      {"257 colours", [](BmpImage& im) { im.colourCountField = 257; }},
      {"huge colour count", [](BmpImage& im) { im.colourCountField = 0x40000000; }},
      {"image size below rows x height", [](BmpImage& im) { im.imageSizeField = 12 * 7 - 1; }, true},
      {"V4 header", [](BmpImage& im) { im.infoSize = 108; }},
      {"V5 header", [](BmpImage& im) { im.infoSize = 124; }},
      {"run-length compressed", [](BmpImage& im) { im.compression = 1; }},
      {"16 bits", [](BmpImage& im) { im.bits = 16; }},
      {"image size beyond the file", [](BmpImage& im) { im.imageSizeField = 0x7FFFFFFF; }, true},
      {"zero width", [](BmpImage& im) { im.width = 0; im.pixels.clear(); }},
  };
  for (const Case& c : cases) {
    BmpImage im = Picture(10, 7);
    c.spoil(im);
    std::vector<uint8_t> bytes = testkit::WriteBmp(im);
    BitmapInfo info;
    EXPECT_EQ(ReadBitmapBytes(bytes.data(), bytes.size(), &info), nullptr) << c.what;
    EXPECT_EQ(ReadBitmapPaletteBytes(bytes.data(), bytes.size(), &info), c.inPixels ? 1 : 0) << c.what;
    root.Put("bad.bmp", bytes);
    Bitmap bitmap{};
    EXPECT_EQ(LoadBitmapFile("bad.bmp", &bitmap), nullptr) << c.what;
    // Starts non-zero so that the check below proves the failing reader cleared it.
    uint32_t size = 1;
    EXPECT_EQ(ReadBitmapTopDown("bad.bmp", &info, &size), nullptr) << c.what;
    EXPECT_EQ(size, 0u) << c.what;
  }
}

TEST_F(Bitmaps, LowDepthFilesAreRefusedWhereEightBitsAreExpected) {
  for (uint16_t bits : {1, 4}) {
    BmpImage im = Picture(10, 7);
    im.bits = bits;
    im.colours.resize(1u << bits);
    for (uint8_t& p : im.pixels) p = static_cast<uint8_t>(p % (1u << bits));
    std::vector<uint8_t> bytes = testkit::WriteBmp(im);
    BitmapInfo info;
    EXPECT_EQ(ReadBitmapPaletteBytes(bytes.data(), bytes.size(), &info), 0) << bits;
    root.Put("low.bmp", bytes);
    Bitmap bitmap{};
    EXPECT_EQ(LoadBitmapFile("low.bmp", &bitmap), nullptr) << bits;
    uint8_t* rows = ReadBitmapBytes(bytes.data(), bytes.size(), &info);  // the general reader takes them
    EXPECT_NE(rows, nullptr) << bits;
    TrackedFree(rows);
  }
}

TEST_F(Bitmaps, EveryTruncationIsRefused) {
  std::vector<uint8_t> bytes = testkit::WriteBmp(Picture(5, 3));
  // Cuts at each length from empty to one byte short, so the end falls in the headers, the palette
  // and the pixel rows in turn.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    BitmapInfo info;
    EXPECT_EQ(ReadBitmapBytes(cut.data(), cut.size(), &info), nullptr) << n;
  }
}

}  // namespace
