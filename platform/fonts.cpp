/*
 * Finds an outline font for a face name, sizes it so that its Windows cell fills a given pixel
 * height, and draws single characters as masks of covered pixels. CreateFont gets a file from
 * fontconfig, opens it with FreeType and works out the ascent and line positions once;
 * RenderCharacter then only loads a glyph, copies it into its box and adds the lines. The FreeType
 * library is shared by the fonts and its lock covers only its creation. Each font owns its face
 * until DeleteFont, and rendering overwrites that face's one glyph slot.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <strings.h>

namespace plat {

// The tops and the ascent are pixel rows counted down from the top of the cell, so the ascent is
// also the row of the baseline.
struct Font {
  FT_Face face = nullptr;
  std::string file;
  int cellHeight = 0;
  int ascent = 0;
  uint32_t style = 0;
  int underlineTop = 0, underlineRows = 0;
  int strikeTop = 0, strikeRows = 0;
};

namespace {

FT_Library gLibrary = nullptr;
bool gFailFonts = false;
std::mutex gLibraryMutex;

FT_Library Library() {
  std::lock_guard<std::mutex> lock(gLibraryMutex);
  // After a failed start the handle is null again, so the next call retries.
  if (!gLibrary && FT_Init_FreeType(&gLibrary) != 0) gLibrary = nullptr;
  return gLibrary;
}

bool FontconfigReady() {
  // The static runs its initializer once, even with several threads; a failure is remembered too,
  // and later calls do not retry.
  static const bool ready = [] {
    if (!FcInit()) return false;
    // Hand back fontconfig's caches at exit, so leak checks stay quiet.
    std::atexit(FcFini);
    return true;
  }();
  return ready;
}

// The file and face index fontconfig offers for a family, and the family it
// chose (its substitute when the named one is missing).
bool MatchPattern(const char* family, int fcWeight, uint32_t style, std::string* file, int* index,
                  std::string* matchedFamily) {
  // Writes the outputs only when a match with a file is found, so MatchFace can try a second
  // family without losing the first answer.
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pat, FC_WEIGHT, fcWeight);
  FcPatternAddInteger(pat, FC_SLANT, (style & kFontItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Fontconfig wants the configured substitutions and then the defaults applied before it matches.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return false;
  // Both strings belong to the match pattern and must be copied before it is destroyed.
  FcChar8* path = nullptr;
  FcChar8* fam = nullptr;
  int idx = 0;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  if (ok) {
    *file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) != FcResultMatch) idx = 0;
    *index = idx;
    matchedFamily->clear();
    if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
      *matchedFamily = reinterpret_cast<const char*>(fam);
  }
  FcPatternDestroy(match);
  return ok;
}

// The Windows cell of a heavy face that fontconfig does not have: its
// stand-in is sized to the em this cell gives, or its letters would come out
// a quarter larger and wider than the named face's, and overrun their place.
struct MissingCell {
  const char* family;
  // In font units; the descent is positive, counted downwards.
  int winAscent, winDescent, unitsPerEm;
};
// This cell is 2254 + 634 = 2888 units on an em of 2048, so a cell of 40 pixels gives an em of
// about 28.4.
constexpr MissingCell kMissingCells[] = {{"Arial Black", 2254, 634, 2048}};

bool MatchFace(const char* face, int weight, uint32_t style, std::string* file, int* index,
               const MissingCell** standInFor) {
  *standInFor = nullptr;
  if (!FontconfigReady()) return false;
  const std::string family = face && *face ? face : "sans-serif";
  // Weight 0 is taken as 400; the rest is held to 1 to 1000 and converted to fontconfig's own
  // scale.
  const int fcWeight = FcWeightFromOpenType(std::clamp(weight == 0 ? 400 : weight, 1, 1000));
  std::string matched;
  if (!MatchPattern(family.c_str(), fcWeight, style, file, index, &matched)) return false;
  // A heavy face that is missing ("Arial Black") is better served by the
  // heaviest cut of its base family than by a plain default face.
  const std::string suffix = " Black";
  // The suffix must match in case, while the found family is compared without it. "Arial Black"
  // becomes "Arial" asked for at black weight; if that lookup fails, the first match stays.
  if (family.size() > suffix.size() && family.compare(family.size() - suffix.size(), suffix.size(), suffix) == 0 &&
      strcasecmp(matched.c_str(), family.c_str()) != 0) {
    std::string base = family.substr(0, family.size() - suffix.size());
    std::string heavyFile, heavyFamily;
    int heavyIndex = 0;
    if (MatchPattern(base.c_str(), FC_WEIGHT_BLACK, style, &heavyFile, &heavyIndex, &heavyFamily)) {
      *file = heavyFile;
      *index = heavyIndex;
    }
    for (const MissingCell& cell : kMissingCells)
      if (strcasecmp(cell.family, family.c_str()) == 0) *standInFor = &cell;
  }
  return true;
}

// Adds half the divisor before dividing: 7 over 2 becomes (14 + 2) / 4 = 4. The 64-bit operands
// leave room for height times 64 times units.
int RoundDiv(int64_t num, int64_t den) { return static_cast<int>((num * 2 + den) / (den * 2)); }

}  // namespace

uint32_t CodePage1252ToUnicode(uint8_t code) {
  static constexpr uint16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
  };
  // Only 0x80 to 0x9F need the table; every other byte equals its Unicode value.
  if (code >= 0x80 && code < 0xA0) return kHigh[code - 0x80];
  return code;
}

// Until the Font exists, each failure after FT_New_Face has to release the face itself. The caller
// owns the result and ends it with DeleteFont.
Font* CreateFont(int cellHeight, int weight, uint32_t style, const char* face) {
  if (gFailFonts || cellHeight <= 0 || cellHeight > 1000) return nullptr;
  FT_Library lib = Library();
  if (!lib) return nullptr;
  std::string file;
  int index = 0;
  const MissingCell* standInFor = nullptr;
  if (!MatchFace(face, weight, style, &file, &index, &standInFor)) return nullptr;
  FT_Face ftFace = nullptr;
  if (FT_New_Face(lib, file.c_str(), index, &ftFace) != 0) return nullptr;
  if (!FT_IS_SCALABLE(ftFace) || ftFace->units_per_EM == 0) {
    FT_Done_Face(ftFace);
    return nullptr;
  }
  // A positive height is the cell: the Windows ascent plus descent of the
  // face (the horizontal header's values when it has no OS/2 table).
  int winAscent = ftFace->ascender, winDescent = -ftFace->descender;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF. A zero cell is passed over so that
  // the header's values stay in use.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    winAscent = os2->usWinAscent;
    winDescent = os2->usWinDescent;
  }
  // The borrowed cell is converted to this face's units: on an em of 1000 it becomes 1101 and 310.
  if (standInFor) {
    winAscent = RoundDiv(int64_t{standInFor->winAscent} * ftFace->units_per_EM, standInFor->unitsPerEm);
    winDescent = RoundDiv(int64_t{standInFor->winDescent} * ftFace->units_per_EM, standInFor->unitsPerEm);
  }
  const int cellUnits = winAscent + winDescent;
  if (cellUnits <= 0) {
    FT_Done_Face(ftFace);
    return nullptr;
  }
  FT_Size_RequestRec req{};
  req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
  // A nominal request sizes the em in 64ths of a pixel. With a cell of 2288 units, an em of 2048
  // and height 16, it is 16 * 64 * 2048 / 2288, rounded to 917, about 14.3 pixels.
  req.height = RoundDiv(static_cast<int64_t>(cellHeight) * 64 * ftFace->units_per_EM, cellUnits);
  req.width = 0;
  if (FT_Request_Size(ftFace, &req) != 0) {
    FT_Done_Face(ftFace);
    return nullptr;
  }
  auto* font = new Font;
  font->face = ftFace;
  font->file = file;
  font->cellHeight = cellHeight;
  // The ascent takes its share of the cell: 1854 of 2288 units at height 16 gives row 13.
  font->ascent = std::clamp(RoundDiv(static_cast<int64_t>(winAscent) * cellHeight, cellUnits), 0, cellHeight);
  font->style = style;
  auto toRows = [&](int units) { return RoundDiv(static_cast<int64_t>(units) * cellHeight, cellUnits); };
  int thickness = std::max(1, toRows(ftFace->underline_thickness));
  // FreeType gives the centre of the underline, measured up from the baseline, so half the
  // thickness is taken off to reach its top row.
  font->underlineTop = font->ascent - toRows(ftFace->underline_position) - thickness / 2;
  font->underlineRows = thickness;
  if (os2 && os2->version != 0xFFFF) {
    font->strikeRows = std::max(1, toRows(os2->yStrikeoutSize));
    // The OS/2 position is already the top of the stroke, so no half is taken off here.
    font->strikeTop = font->ascent - toRows(os2->yStrikeoutPosition);
  } else {
    font->strikeRows = thickness;
    // Without the table the line sits a third of the ascent above the baseline: ascent 13 gives
    // row 13 - 4 = 9.
    font->strikeTop = font->ascent - font->ascent / 3;
  }
  return font;
}

void DeleteFont(Font* font) {
  if (!font) return;
  if (font->face) FT_Done_Face(font->face);
  delete font;
}

std::string FontFile(const Font* font) { return font ? font->file : std::string(); }

bool RenderCharacter(Font* font, uint8_t code, GlyphPicture* out) {
  if (!font || !out) return false;
  FT_Face face = font->face;
  uint32_t ch = CodePage1252ToUnicode(code);
  // A byte the code page leaves undefined shows the face's missing glyph.
  FT_UInt glyph = ch ? FT_Get_Char_Index(face, ch) : 0;
  // The mono target hints for one-bit output. The bitmap lives in the face's slot until the next
  // load, hence the copy below.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) return false;
  // The advance is in 64ths of a pixel and adding 32 rounds it: 453 gives 7. The box is as wide as
  // the advance, so ink reaching beyond it is cut off.
  const int width = std::max(0, static_cast<int>((slot->advance.x + 32) >> 6));
  const int height = font->cellHeight;
  out->width = width;
  out->height = height;
  out->covered.assign(static_cast<size_t>(width) * height, 0);

  const FT_Bitmap& bm = slot->bitmap;
  const int x0 = slot->bitmap_left;
  // bitmap_top counts up from the baseline: ascent 13 and top 10 start the glyph at row 3.
  const int y0 = font->ascent - slot->bitmap_top;
  for (unsigned r = 0; r < bm.rows; ++r) {
    const int y = y0 + static_cast<int>(r);
    if (y < 0 || y >= height) continue;
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    for (unsigned c = 0; c < bm.width; ++c) {
      const int x = x0 + static_cast<int>(c);
      if (x < 0 || x >= width) continue;
      // Mono rows hold eight pixels a byte, leftmost in the highest bit: column 10 is byte 1, bit
      // 5.
      bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[c >> 3] >> (7 - (c & 7))) & 1 : row[c] >= 128;
      if (on) out->covered[static_cast<size_t>(y) * width + x] = 1;
    }
  }
  auto bar = [&](int top, int rows) {
    for (int y = std::max(0, top); y < std::min(height, top + rows); ++y)
      std::fill_n(out->covered.begin() + static_cast<ptrdiff_t>(y) * width, width, 1);
  };
  // The bars span the whole advance, so the lines of neighbouring characters join up.
  if (font->style & kFontUnderline) bar(font->underlineTop, font->underlineRows);
  if (font->style & kFontStrikeOut) bar(font->strikeTop, font->strikeRows);
  return true;
}

// Fonts already created keep working; only CreateFont looks at the flag.
void TestFailFonts(bool fail) { gFailFonts = fail; }

void FontsReset() { gFailFonts = false; }

}  // namespace plat
