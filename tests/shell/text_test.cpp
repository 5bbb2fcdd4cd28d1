#include "testkit/resets.h"
#include "shell/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/memory.h"
#include "tests/shell/display_env.h"

namespace {

// Glyph shapes of the synthetic font: code c is 4 + c % 3 pixels wide and
// 10 high, covered everywhere but its first column (so a glyph's first
// pixel shows where it was placed).
int SynthWidth(int code) { return 4 + code % 3; }
constexpr int kSynthHeight = 10;

class TextTest : public DisplayEnv {
 protected:
  void SetUp() override {
    DisplayEnv::SetUp();
    TextReset();
  }
  void TearDown() override {
    if (SurfaceLocked) UnlockSurface();
    TextReset();
    DisplayEnv::TearDown();
  }

  // Builds slot 0 from glyphs drawn into the back buffer and encoded there,
  // as the font builder does with rendered characters.
  void BuildSynthSlot(int slot = 0) {
    ASSERT_EQ(FillSurface(BackBuffer, 0), 1);
    std::vector<uint8_t> work(kFontWorkBufferSize);
    size_t used = 0;
    FontSlot& s = FontSlots[slot];
    ASSERT_EQ(LockSurface(BackBuffer), 1);
    for (int code = 32; code < 256; ++code) {
      s.glyphOffsets[code] = static_cast<uint16_t>(used);
      const int w = SynthWidth(code);
      for (int y = 0; y < kSynthHeight; ++y)
        for (int x = 1; x < w; ++x) LockedBits[y * LockedPitch + x] = 15;
      int32_t n = EncodeGlyphRle(work.data() + used, work.size() - used, w, kSynthHeight);
      ASSERT_EQ(n, 4 + 2 * kSynthHeight + 2 * kSynthHeight);
      used += static_cast<size_t>(n);
    }
    UnlockSurface();
    s.glyphData = static_cast<uint8_t*>(TrackedAlloc(used));
    std::memcpy(s.glyphData, work.data(), used);
    s.totalSize = static_cast<int32_t>(used);
  }

  uint8_t At(int x, int y) { return LockedBits[y * LockedPitch + x]; }
  void LockClean() {
    if (SurfaceLocked) UnlockSurface();
    ASSERT_EQ(FillSurface(BackBuffer, 0), 1);
    ASSERT_EQ(LockSurface(BackBuffer), 1);
  }
  // Columns of row y holding colour, as a string of their x values.
  std::vector<int> ColumnsOf(int y, uint8_t colour, int from = 0, int to = 800) {
    std::vector<int> xs;
    for (int x = from; x < to; ++x)
      if (At(x, y) == colour) xs.push_back(x);
    return xs;
  }
};

TEST_F(TextTest, EncodesMaskRunsFromTheSurface) {
  LockClean();
  // Background from row 100, column 0; anything else is ink.
  LockedBits[100 * LockedPitch] = 7;
  std::memset(LockedBits, 7, 40);
  std::memset(LockedBits + 3, 1, 2);           // row 0: 3 skip, 2 run, 35 skip
  std::memset(LockedBits + 10, 0, 5);           // row 0: ink (0 != 7) at 10..14
  std::memset(LockedBits + LockedPitch, 7, 40);  // row 1: empty
  std::memset(LockedBits + 2 * LockedPitch, 9, 40);
  uint8_t out[64];
  int32_t n = EncodeGlyphRle(out, sizeof out, 40, 3);
  const std::vector<uint8_t> expect = {40, 0, 3, 0,          // width, height
                                       10, 0, 16, 0, 18, 0,  // row offsets
                                       3,  2, 5,  5, 25, 0,  // row 0
                                       40, 0,                // row 1
                                       0,  40};              // row 2
  ASSERT_EQ(n, static_cast<int32_t>(expect.size()));
  EXPECT_EQ(std::vector<uint8_t>(out, out + n), expect);
  // The glyph's area, at least 25 x 25, is background again.
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(At(x, y), 7) << x << "," << y;
  EXPECT_EQ(At(40, 0), 0);
}

TEST_F(TextTest, LongRunsSplitAt254AndSmallBuffersRefuse) {
  LockClean();
  auto paint = [&] {
    std::memset(LockedBits, 3, 600);                    // row 0: all ink
    std::memset(LockedBits + LockedPitch + 300, 3, 1);  // row 1: one ink pixel at 300
  };
  paint();
  uint8_t out[64];
  int32_t n = EncodeGlyphRle(out, sizeof out, 600, 2);
  const std::vector<uint8_t> rows = {0, 254, 0, 254, 0, 92,             // row 0
                                     254, 0, 46, 1, 254, 0, 45, 0};    // row 1
  ASSERT_EQ(n, 8 + static_cast<int32_t>(rows.size()));
  EXPECT_EQ(std::vector<uint8_t>(out + 8, out + n), rows);
  EXPECT_EQ(out[4] | out[5] << 8, 8);
  EXPECT_EQ(out[6] | out[7] << 8, 14);
  paint();
  EXPECT_EQ(EncodeGlyphRle(out, n - 1, 600, 2), 0);
  EXPECT_EQ(EncodeGlyphRle(out, 3, 600, 2), 0);
  // Nothing locked: nothing to encode.
  UnlockSurface();
  EXPECT_EQ(EncodeGlyphRle(out, sizeof out, 4, 4), 0);
}

TEST_F(TextTest, CaretSetsTheColourOfWhatFollows) {
  BuildSynthSlot();
  LockClean();
  // "X^%AB": X in colour 5, then A and B in index 37 ('%' is 37).
  EXPECT_EQ(DrawText(10, 20, "X^%AB", 0, 5), 5);
  const int wx = SynthWidth('X'), wa = SynthWidth('A'), wb = SynthWidth('B');
  for (int x = 11; x < 10 + wx; ++x) EXPECT_EQ(At(x, 20), 5) << x;
  EXPECT_EQ(At(10, 20), 0);  // the glyph's uncovered first column
  const int a = 10 + wx;     // the escape takes no room
  EXPECT_EQ(At(a, 20), 0);
  for (int x = a + 1; x < a + wa; ++x) EXPECT_EQ(At(x, 29), 37) << x;
  for (int x = a + wa + 1; x < a + wa + wb; ++x) EXPECT_EQ(At(x, 20), 37) << x;
  EXPECT_EQ(At(a + wa + wb, 20), 0);
  EXPECT_EQ(At(a + 1, 30), 0);  // glyphs are 10 rows high
}

TEST_F(TextTest, ExtentsSkipEscapes) {
  BuildSynthSlot();
  TextSize size{};
  const int ab = SynthWidth('A') + SynthWidth('B');
  EXPECT_EQ(GetTextExtent("A^xB", 0, &size), ab);
  EXPECT_EQ(size.cx, ab);
  EXPECT_EQ(size.cy, kSynthHeight);
  EXPECT_EQ(GetTextExtent("AB", 0, nullptr), ab);
  // A caret at the end measures nothing; code 31 is a space; lower codes
  // nothing.
  EXPECT_EQ(GetTextExtent("A^", 0, nullptr), SynthWidth('A'));
  EXPECT_EQ(GetTextExtent("\x1f", 0, nullptr), SynthWidth(' '));
  EXPECT_EQ(GetTextExtent("\x01\x1e", 0, nullptr), 0);
  EXPECT_EQ(GetTextExtent("\xe9", 0, nullptr), SynthWidth(0xE9));
  EXPECT_EQ(GetTextHeight("A", 0), kSynthHeight - 3);
  EXPECT_EQ(GetTextHeight("A^%B", 0), 2 * (kSynthHeight - 3));
  // Unbuilt slots and bad slot numbers measure nothing.
  for (int slot : {1, -1, 9, 1000}) {
    EXPECT_EQ(GetTextExtent("AB", slot, &size), 0);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(GetTextHeight("AB", slot), 0);
  }
  EXPECT_EQ(GetTextExtent(nullptr, 0, nullptr), 0);
}

TEST_F(TextTest, DrawTextKeepsToTheScreen) {
  BuildSynthSlot();
  LockClean();
  EXPECT_EQ(DrawText(900, 1000, "A", 0, 9), 1);
  EXPECT_EQ(At(790, 590), 0);
  EXPECT_EQ(At(791, 590), 9);
  EXPECT_EQ(At(791, 599), 9);
  // A caret as the last byte is a glyph; codes below 32 draw the space.
  LockClean();
  EXPECT_EQ(DrawText(0, 0, "A^", 0, 9), 2);
  EXPECT_EQ(At(SynthWidth('A') + 1, 0), 9);
  LockClean();
  EXPECT_EQ(DrawText(0, 0, "\x01" "A", 0, 9), 2);
  EXPECT_EQ(At(SynthWidth(' ') + 1, 0), 9);
}

TEST_F(TextTest, DrawTextStopsAtTheFirstGlyphOutsideTheClip) {
  BuildSynthSlot();
  LockClean();
  ClipRect = Rect{0, 0, 12, 600};
  // A (0..5) and B (6..9) fit, C (10..14) is cut at 12 but partly visible,
  // D (15..20) is out: drawing stops there.
  EXPECT_EQ(DrawText(0, 0, "ABCDA", 0, 9), 0);
  EXPECT_EQ(ColumnsOf(0, 9, 0, 40), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 11}));
  // Text of any length stops at the edge.
  std::string longText(200000, 'A');
  LockClean();
  ClipRect = Rect{0, 0, 800, 600};
  EXPECT_EQ(DrawText(0, 0, longText.c_str(), 0, 9), 0);
  EXPECT_EQ(At(799, 5), 9);
}

TEST_F(TextTest, ClippedTextShowsOnlyTheVisiblePartAtItsPlace) {
  BuildSynthSlot();
  LockClean();
  // The clip's top cuts the glyphs in half: rows 5..9 of each show, at
  // their own rows 105..109.
  Rect clip{0, 105, 200, 300};
  EXPECT_EQ(DrawTextClipped(20, 100, "AB", 0, clip, 9), 2);
  for (int y = 100; y < 105; ++y) EXPECT_TRUE(ColumnsOf(y, 9).empty()) << y;
  for (int y = 105; y < 110; ++y)
    EXPECT_EQ(ColumnsOf(y, 9), (std::vector<int>{21, 22, 23, 24, 25, 27, 28, 29})) << y;
  EXPECT_TRUE(ColumnsOf(110, 9).empty());

  // Glyphs outside are skipped and drawing goes on: left of the clip.
  LockClean();
  Rect right{30, 0, 800, 600};
  EXPECT_EQ(DrawTextClipped(20, 0, "AB^%C", 0, right, 9), 5);
  const int c = 20 + SynthWidth('A') + SynthWidth('B');
  EXPECT_EQ(ColumnsOf(0, 37), (std::vector<int>{c + 1, c + 2, c + 3, c + 4}));
  EXPECT_TRUE(ColumnsOf(0, 9).empty());

  // Far outside, and text of any length, draw nothing and stop cleanly.
  LockClean();
  std::string longText(300000, 'B');
  EXPECT_EQ(DrawTextClipped(-100000, -5, longText.c_str(), 0, Rect{0, 0, 800, 600}, 9),
            static_cast<int32_t>(longText.size()));
  EXPECT_FALSE(ColumnsOf(0, 9).empty());
  EXPECT_EQ(DrawTextClipped(5000, 0, longText.c_str(), 0, Rect{0, 0, 800, 600}, 9),
            static_cast<int32_t>(longText.size()));
}

TEST_F(TextTest, NothingIsDrawnWithoutALockOrAFont) {
  BuildSynthSlot();
  if (SurfaceLocked) UnlockSurface();
  EXPECT_EQ(DrawText(0, 0, "AB", 0, 9), 0);
  EXPECT_EQ(DrawTextClipped(0, 0, "AB", 0, Rect{0, 0, 800, 600}, 9), 0);
  EXPECT_EQ(DrawFadingText(0, 0, "AB", Rect{0, 0, 800, 600}, 0, 0), 0);
  LockClean();
  EXPECT_EQ(DrawText(0, 0, "AB", 3, 9), 0);
  EXPECT_EQ(DrawText(0, 0, "AB", 42, 9), 0);
  EXPECT_EQ(DrawText(0, 0, nullptr, 0, 9), 0);
  EXPECT_TRUE(ColumnsOf(0, 9).empty());
}

TEST_F(TextTest, FadeShades) {
  for (int i = 0; i < 8; ++i) TextFadeShades[i] = static_cast<uint8_t>(100 + i);
  const uint8_t s100 = 103, s130 = 104, s160 = 105, s200 = 106;
  struct Case {
    int p, r, mode;
    uint8_t shade;
  };
  const Case cases[] = {
      {100, 60, 1, s200},  {100, 40, 0, s160},  {100, 60, 0, s200},
      // mode 1, p > r: by how far right both lie.
      {250, 100, 1, s160}, {300, 260, 1, s130}, {400, 100, 1, s100},
      // mode 1, p <= r: e = r + 14 ahead of p.
      // (k = p mod 8 widens the bands: 4 for 100, 0 for 104.)
      {100, 100, 1, s200}, {100, 135, 1, s200}, {100, 136, 1, s160}, {100, 189, 1, s160},
      {100, 190, 1, s130}, {104, 189, 1, s160}, {104, 190, 1, s130}, {100, 239, 1, s130},
      {100, 240, 1, s100}, {100, 2000, 1, s100},
      // mode 0, r > p: by how far right both lie.
      {541, 600, 0, s200}, {500, 600, 0, s160}, {450, 600, 0, s130}, {440, 600, 0, s100},
      // mode 0, r <= p.
      {100, 100, 0, s100}, {100, 51, 0, s200}, {100, 50, 0, s160}, {100, -3, 0, s160},
      {100, -4, 0, s130}, {104, 5, 0, s160}, {104, 4, 0, s130}, {104, 1, 0, s130},
      {104, -46, 0, s100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextFadeColor(c.p, c.r, c.mode), c.shade) << c.p << "," << c.r << "," << c.mode;
}

TEST_F(TextTest, FadeShadesComeFromThePalette) {
  GamePalette pal = FarPalette();
  const int levels[8] = {25, 50, 75, 100, 130, 160, 200, 250};
  for (int i = 0; i < 8; ++i) Set(&pal, 20 + i, 0, levels[i] + 2, 0);
  *CurrentPalette = pal;
  ASSERT_EQ(SetGamePalette(CurrentPalette), 1);
  InitTextFadeColors();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(TextFadeShades[i], 20 + i);

  BuildSynthSlot();
  LockClean();
  // Mode 0, reference -46: the glyph at x 0 is 46 past it (S200), the one
  // at x 6 is 52 past it (S160).
  EXPECT_EQ(DrawFadingText(0, 0, "AA", Rect{0, 0, 800, 600}, -46, 0), 2);
  EXPECT_EQ(At(1, 0), 26);
  EXPECT_EQ(At(SynthWidth('A') + 1, 0), 25);
  // No escapes: the caret is a glyph.
  LockClean();
  EXPECT_EQ(DrawFadingText(0, 50, "^%", Rect{0, 0, 800, 600}, 0, 0), 2);
  EXPECT_EQ(At(1, 50), TextFadeColor(0, 0, 0));
  EXPECT_EQ(At(SynthWidth('^') + 1, 50), TextFadeColor(SynthWidth('^'), 0, 0));
}

class RealFontTest : public TextTest {};

TEST_F(RealFontTest, BuildsSlotsFromInstalledFonts) {
  plat::Font* probe = plat::CreateFont(15, 400, 0, "Arial Narrow");
  if (!probe) GTEST_SKIP() << "no scalable font installed";
  plat::DeleteFont(probe);
  ASSERT_EQ(BuildFont(2), 1);
  const FontSlot& s = FontSlots[2];
  ASSERT_NE(s.glyphData, nullptr);
  ASSERT_GT(s.totalSize, 0);
  ASSERT_LE(s.totalSize, static_cast<int32_t>(kFontWorkBufferSize));
  for (int code = 0; code < 32; ++code) EXPECT_EQ(s.glyphOffsets[code], 0);
  for (int code = 32; code < 256; ++code) {
    const uint8_t* g = s.glyphData + s.glyphOffsets[code];
    EXPECT_EQ(g[2] | g[3] << 8, 15) << code;
    const int32_t end = code < 255 ? s.glyphOffsets[code + 1] : s.totalSize;
    ASSERT_TRUE(RleValidate(g, static_cast<size_t>(end - s.glyphOffsets[code]), RleLayout::MaskRuns)) << code;
  }
  EXPECT_EQ(LoadFont(2), 1);  // already built
  const uint8_t* data = s.glyphData;
  EXPECT_EQ(LoadFont(2), 1);
  EXPECT_EQ(s.glyphData, data);
  TextSize size{};
  EXPECT_GT(GetTextExtent("Wi", 2, &size), 0);
  EXPECT_EQ(size.cy, 15);

  // Every slot of the table builds.
  for (int slot = 0; slot < kFontSlotCount; ++slot) EXPECT_EQ(LoadFont(slot), 1) << slot;
  FreeFonts();
  for (const FontSlot& f : FontSlots) {
    EXPECT_EQ(f.glyphData, nullptr);
    EXPECT_EQ(f.totalSize, 0);
  }
}

TEST_F(RealFontTest, AMissingFontLeavesTheSlotUnbuilt) {
  plat::TestFailFonts(true);
  EXPECT_EQ(BuildFont(6), 0);
  EXPECT_EQ(FontSlots[6].glyphData, nullptr);
  LockClean();
  EXPECT_EQ(DrawText(0, 0, "text", 6, 9), 0);
  EXPECT_EQ(BuildFont(-1), 0);
  EXPECT_EQ(BuildFont(9), 0);
}

}  // namespace
