#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"

namespace {

class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::Init(plat::Backend::Test); }
};

// Adds the bytes up, so the sum is a pixel count only while a covered pixel is stored as 1, which
// the full-row test below also relies on.
int Covered(const plat::GlyphPicture& g) {
  int n = 0;
  for (uint8_t c : g.covered) n += c;
  return n;
}

TEST_F(FontsTest, CodePage1252) {
  // Codes 0x80 to 0x9F are where this code page leaves Latin-1: 0x92 becomes 0x2019, for instance.
  // The five codes without a character must give 0.
  const std::pair<int, uint32_t> cases[] = {{0x20, 0x20}, {0x41, 0x41},    {0x7F, 0x7F},   {0x80, 0x20AC},
                                            {0x81, 0},    {0x8D, 0},       {0x8F, 0},      {0x90, 0},
                                            {0x9D, 0},    {0x92, 0x2019},  {0x9F, 0x178},  {0xA0, 0xA0},
                                            {0xE9, 0xE9}, {0xFF, 0xFF}};
  for (auto [code, uni] : cases) EXPECT_EQ(plat::CodePage1252ToUnicode(static_cast<uint8_t>(code)), uni) << code;
}

TEST_F(FontsTest, RendersEveryCodeIntoItsCell) {
  plat::Font* font = plat::CreateFont(15, 400, 0, "Arial Narrow");
  if (!font) GTEST_SKIP() << "no scalable font installed";
  for (int code = 32; code < 256; ++code) {
    plat::GlyphPicture g;
    ASSERT_TRUE(plat::RenderCharacter(font, static_cast<uint8_t>(code), &g)) << code;
    EXPECT_EQ(g.height, 15) << code;
    EXPECT_GE(g.width, 0);
    // Twice the cell height of 15 is a loose upper bound that still catches a runaway width.
    EXPECT_LE(g.width, 30) << code;
    EXPECT_EQ(g.covered.size(), static_cast<size_t>(g.width) * g.height);
  }
  plat::GlyphPicture space, a, w, i;
  ASSERT_TRUE(plat::RenderCharacter(font, ' ', &space));
  ASSERT_TRUE(plat::RenderCharacter(font, 'A', &a));
  ASSERT_TRUE(plat::RenderCharacter(font, 'W', &w));
  ASSERT_TRUE(plat::RenderCharacter(font, 'i', &i));
  EXPECT_GT(space.width, 0);
  EXPECT_EQ(Covered(space), 0);
  // Some ink is required here, or the check for an empty last row would pass on a blank cell.
  EXPECT_GT(Covered(a), 5);
  EXPECT_GT(w.width, i.width);
  // Capitals stand on the baseline: nothing in the last row of the cell.
  for (int x = 0; x < a.width; ++x) EXPECT_EQ(a.covered[static_cast<size_t>(14) * a.width + x], 0);
  plat::DeleteFont(font);
}

TEST_F(FontsTest, MetricCompatibleFacesStandInForTheirNames) {
  if (!std::filesystem::exists("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"))
    GTEST_SKIP() << "fonts-liberation is not installed";
  const std::pair<const char*, const char*> rows[] = {
      {"Times New Roman", "LiberationSerif-Regular"},
      {"Arial Narrow", "LiberationSansNarrow-Regular"},
      {"Arial", "LiberationSans-Regular"},
      // No heavy face of that name: the heaviest cut of its base family.
      {"Arial Black", "LiberationSans-Bold"},
  };
  for (auto [face, file] : rows) {
    plat::Font* font = plat::CreateFont(16, 400, 0, face);
    ASSERT_NE(font, nullptr) << face;
    // Only part of the path is compared, so folder and extension are free to differ.
    EXPECT_NE(plat::FontFile(font).find(file), std::string::npos) << face << " -> " << plat::FontFile(font);
    plat::DeleteFont(font);
  }
  // Without a face of that name, some face still stands in.
  plat::Font* other = plat::CreateFont(12, 400, 0, "No Such Face Anywhere");
  EXPECT_NE(other, nullptr);
  plat::DeleteFont(other);
}

// The dashboard writes "AutoCombat" at x 10 and "Engaged" at x 125 in the
// 24-row heavy face: its stand-in keeps to the named face's size, so the
// first ends before the second begins.
TEST_F(FontsTest, AHeavyFacesStandInKeepsItsSize) {
  if (!std::filesystem::exists("/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"))
    GTEST_SKIP() << "fonts-liberation is not installed";
  plat::Font* font = plat::CreateFont(24, 400, 0, "Arial Black");
  ASSERT_NE(font, nullptr);
  int width = 0, capRows = 0;
  for (const char* c = "AutoCombat"; *c; ++c) {
    plat::GlyphPicture g;
    ASSERT_TRUE(plat::RenderCharacter(font, static_cast<uint8_t>(*c), &g));
    // Cell widths add up to the length of the text, because each character starts where the
    // previous cell ends.
    width += g.width;
    if (*c == 'A') {
      EXPECT_EQ(g.height, 24);
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
          if (g.covered[static_cast<size_t>(y) * g.width + x]) {
            // One hit settles a row, so capRows counts inked rows and not pixels. The word holds a
            // single capital A, so the count belongs to one glyph.
            ++capRows;
            break;
          }
    }
  }
  // Starting at x 10, the ten cells may take 114 columns at most.
  EXPECT_LT(10 + width, 125);
  EXPECT_GE(capRows, 11) << "still a heading's size";
  plat::DeleteFont(font);
}

TEST_F(FontsTest, UnderlineAndStrikeOutCoverWholeRows) {
  plat::Font* font = plat::CreateFont(18, 400, plat::kFontUnderline | plat::kFontStrikeOut, "");
  if (!font) GTEST_SKIP() << "no scalable font installed";
  plat::GlyphPicture g;
  // A space has no ink of its own, so what is covered here comes from the two lines.
  ASSERT_TRUE(plat::RenderCharacter(font, ' ', &g));
  int fullRows = 0;
  for (int y = 0; y < g.height; ++y) {
    int n = 0;
    for (int x = 0; x < g.width; ++x) n += g.covered[static_cast<size_t>(y) * g.width + x];
    if (n == g.width) ++fullRows;
    else EXPECT_EQ(n, 0);
  }
  // Two is the least that an underline and a strike-out on separate rows can give.
  EXPECT_GE(fullRows, 2);
  plat::DeleteFont(font);
}

TEST_F(FontsTest, FailuresGiveNoFont) {
  plat::TestFailFonts(true);
  EXPECT_EQ(plat::CreateFont(12, 400, 0, "Arial"), nullptr);
  // Must be switched off before the size checks, or their null results would prove nothing about
  // zero and negative heights.
  plat::TestFailFonts(false);
  EXPECT_EQ(plat::CreateFont(0, 400, 0, "Arial"), nullptr);
  EXPECT_EQ(plat::CreateFont(-12, 400, 0, "Arial"), nullptr);
  plat::GlyphPicture g;
  EXPECT_FALSE(plat::RenderCharacter(nullptr, 'A', &g));
  // Has no result to compare: the test passes by returning from the call.
  plat::DeleteFont(nullptr);
}

}  // namespace
