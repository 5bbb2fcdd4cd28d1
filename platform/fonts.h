#pragma once
// Outline fonts rendered the way the game's fonts were made: a face chosen
// by name (fontconfig's match, so a metric-compatible face stands in for a
// missing one), sized by cell height (ascent plus descent, as a positive
// height asks), each character of the Western code page drawn monochrome
// at (0, 0) into a box as large as its text extent.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct Font;

// Style bits of a font row.
enum : uint32_t { kFontItalic = 1, kFontUnderline = 2, kFontStrikeOut = 4 };

// Null when no face can be found or loaded. An empty face name asks for the
// system's default proportional face.
Font* CreateFont(int cellHeight, int weight, uint32_t style, const char* face);
void DeleteFont(Font* font);
// The file the face was loaded from (for diagnostics).
std::string FontFile(const Font* font);

// One character: its extent and the covered pixels of that box, row by
// row (1 covered, 0 not).
struct GlyphPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> covered;
};
// False when the character cannot be rendered.
bool RenderCharacter(Font* font, uint8_t code, GlyphPicture* out);

// The Unicode character of a byte of the Western (1252) code page; 0 for
// the five bytes it leaves undefined.
uint32_t CodePage1252ToUnicode(uint8_t code);

// Test backend: every CreateFont fails while set.
void TestFailFonts(bool fail);
void FontsReset();

}  // namespace plat
