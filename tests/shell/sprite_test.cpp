/*
 * Checks how sprites are loaded, shared, drawn, hit-tested and freed, using two tiny archives and
 * picture files made on the spot. SetUp gives the game, the archives and the pictures the same
 * palette, so colour indices come through loading unchanged, and drawn pixels can be compared with
 * the Stripes pattern the image was made from. Sprites from archives and named files sit in one
 * cache ordered by key and carry a user count, so the cache is emptied before and after each test.
 * Run-length sprites need the target surface locked before they are drawn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/surface.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/sprite.h"
#include "tests/shell/display_env.h"
#include "testkit/archives.h"
#include "testkit/datadir.h"

namespace {

using testkit::PackImageId;

// Colours 1..n in diagonal stripes on a transparent (0) field, with the
// left column and top row left clear.
std::vector<uint8_t> Stripes(int w, int h, int n = 40) {
  // With the default n the colours run from 20 to 59; (1, 1) gives 20 + 3 = 23. Background colours
  // such as 1 and 3 are thus never part of the pattern. An n above 236 would overflow the byte.
  std::vector<uint8_t> p(static_cast<size_t>(w) * h, 0);
  for (int y = 1; y < h; ++y)
    for (int x = 1; x < w; ++x) p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(20 + (x + 2 * y) % n);
  return p;
}

class Sprites : public DisplayEnv {
 protected:
  // The cache and the archives are reset first, since both outlive a single test. The current
  // directory is set before InitBasePath, because picture paths are built from the base path it
  // stores.
  void SetUp() override {
    DisplayEnv::SetUp();
    FileioReset();
    FreeAllSprites();
    plat::SetCurrentDir(root.Path());
    InitBasePath();
    // A palette of distinct colours: pictures and archives keep their
    // indices.
    for (int i = 0; i < 256; ++i) {
      // The same three values go to the file colours and to the game palette. If they differed,
      // loading would map the pixels to other indices and the comparisons would fail.
      colours.push_back(testkit::Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
      Set(CurrentPalette, i, i, 255 - i, (i * 7) & 255);
    }
    colours[0] = testkit::Rgb{0, 0, 0};
    Set(CurrentPalette, 0, 0, 0, 0);
    SetGamePalette(CurrentPalette);

    testkit::Archive title;
    title.fileId = testkit::kTitleDatId;
    title.colours = testkit::ArchiveColours(colours);
    title.records.push_back(testkit::RleRecord(PackImageId(3, 12, 4), Stripes(10, 6), 10, 6, testkit::kRleSmall));
    testkit::ArchiveRecord raw = testkit::RawRecord(PackImageId(3, 1, 0), Stripes(7, 5), 7, 5);
    // A hotspot away from the corner shows whether a drawing position is taken as the hotspot or
    // as the corner.
    raw.hotX = 2;
    raw.hotY = 1;
    title.records.push_back(raw);
    testkit::ArchiveRecord shadowed = testkit::RleRecord(PackImageId(3, 2, 0), Stripes(8, 8), 8, 8, testkit::kRleSmall);
    // The shadow mask covers all 64 pixels, including those the image leaves clear, so the
    // shadow's effect can be seen apart from the image.
    std::vector<uint8_t> covered(64, 1);
    shadowed.shadow = testkit::EncodeRleMask(covered, 8, 8);
    title.records.push_back(shadowed);
    std::vector<uint8_t> bytes = testkit::WriteArchive(title);
    ASSERT_EQ(OpenDataFileFromBytes(kDataFileTitle, bytes.data(), bytes.size()), 1);

    testkit::Archive objects;
    objects.fileId = testkit::kObjectsDatId;
    objects.colours = title.colours;
    // This image lies in the folder that private picture keys also use;
    // PrivateKeysNeverRepeatAnArchiveKey needs it.
    objects.records.push_back(testkit::RleRecord(PackImageId(99, 2, 0), Stripes(4, 4), 4, 4, testkit::kRleSmall));
    bytes = testkit::WriteArchive(objects);
    ASSERT_EQ(OpenDataFileFromBytes(kDataFileObjects, bytes.data(), bytes.size()), 1);
  }
  void TearDown() override {
    // Sprites go first, while the display that holds their surfaces still exists.
    FreeAllSprites();
    FileioReset();
    DisplayEnv::TearDown();
  }

  // A picture file in the data root.
  void PutPicture(const char* name, int w, int h, int32_t hotX, int32_t hotY) {
    // hotX and hotY are the raw 32-bit fields of the file: the hotspot in the low half and the
    // attach point in the high half.
    testkit::BmpImage im;
    im.width = w;
    im.height = h;
    im.pixels = Stripes(w, h);
    im.colours = colours;
    im.hotX = hotX;
    im.hotY = hotY;
    root.Put(name, testkit::WriteBmp(im));
  }

  static std::vector<uint8_t> Row(plat::Surface* s, int y, int x0, int x1) {
    std::vector<uint8_t> out;
    for (int x = x0; x < x1; ++x) out.push_back(PixelOf(s, x, y));
    return out;
  }

  testkit::ScratchDataDir root;
  std::vector<testkit::Rgb> colours;
};

TEST_F(Sprites, UsersAreCountedAndTheLastReleaseFrees) {
  Sprite* a = GetSprite(3, 12, 4, 0, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->key, MakeSpriteKey(3, 12, 4));
  EXPECT_EQ(GetSprite(3, 12, 4, 0, 1), a);
  EXPECT_EQ(a->refCount, 2);
  EXPECT_EQ(GetSpriteByKey(MakeSpriteKey(3, 12, 4), 0, 0), a);  // in use: no new user
  EXPECT_EQ(a->refCount, 2);
  ASSERT_EQ(SpriteCacheCount(), 1);
  EXPECT_EQ(ReleaseSprite(a), 0);  // still in use: its slot, 0
  EXPECT_EQ(SpriteCacheEntry(0), a);
  EXPECT_EQ(ReleaseSprite(a), 0);
  EXPECT_EQ(SpriteCacheEntry(0), nullptr);  // freed; the index entry stays
  EXPECT_EQ(SpriteCacheCount(), 1);

  // Asked again, it is loaded anew into the same slot.
  Sprite* b = GetSprite(3, 12, 4, 0, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->refCount, 1);
  EXPECT_EQ(SpriteCacheCount(), 1);
  EXPECT_EQ(SpriteCacheEntry(0), b);

  // Without addRef a sprite in use keeps its count.
  GetSprite(3, 12, 4, 0, 1);
  GetSprite(3, 12, 4, 0, 1);
  EXPECT_EQ(b->refCount, 3);
  GetSprite(3, 12, 4, 0, 0);
  EXPECT_EQ(b->refCount, 3);

  // The second slot goes in the index by key.
  Sprite* raw = GetSprite(3, 1, 0, 0, 1);
  ASSERT_NE(raw, nullptr);
  ASSERT_EQ(SpriteCacheCount(), 2);
  EXPECT_EQ(SpriteCacheEntry(0), raw);
  EXPECT_EQ(SpriteCacheEntry(1), b);
  EXPECT_EQ(ReleaseSprite(nullptr), 0);
}

TEST_F(Sprites, MissingAndOutOfRangeImagesGiveNothing) {
  // Number 5 is not in the archive, though 4 is. The other calls go outside the range a key can
  // hold and must be stopped before a key is made, or they could find another image. No failed
  // request may leave a cache entry.
  EXPECT_EQ(GetSprite(3, 12, 5, 0, 1), nullptr);
  EXPECT_EQ(GetSprite(3, 1024, 0, 0, 1), nullptr);  // would be the key of folder 5
  EXPECT_EQ(GetSprite(-1, 0, 0, 0, 1), nullptr);
  EXPECT_EQ(GetSprite(3, 12, 128, 0, 1), nullptr);
  EXPECT_EQ(SpriteCacheCount(), 0);
  EXPECT_EQ(LoadSpriteFile(nullptr, 0, 1), nullptr);
  EXPECT_EQ(LoadSpriteFile("", 0, 1), nullptr);
}

TEST_F(Sprites, FileNamesNameArchiveImagesOrPrivatePictures) {
  // The numbers at the front of the name, 3, 12 and 4, choose the archive image and the rest of
  // the name is ignored. No such file exists, and the result is the same cached sprite that
  // GetSprite returns.
  Sprite* byName = LoadSpriteFile("03_012_04_anything.bmp", 0, 1);
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName, GetSprite(3, 12, 4, 0, 1));

  PutPicture("title.bmp", 9, 4, 0, 0);
  Sprite* pic = LoadSpriteFile("title.bmp", 0, 1);
  ASSERT_NE(pic, nullptr);
  // The first private key. The next picture's key is 128 higher, even when its file is missing, as
  // the sprite below shows.
  EXPECT_EQ(pic->key, (405505u + 1u) * 128u);
  EXPECT_EQ(pic->refCount, 1);
  EXPECT_EQ(std::string(pic->path), root.Path() + "\\title.bmp");
  EXPECT_EQ(pic->format, kSpriteSurface);
  EXPECT_EQ(pic->size.right, 9);
  ASSERT_EQ(SpriteCacheCount(), 2);

  // A missing file still gives a (private) sprite, without pixels.
  Sprite* none = LoadSpriteFile("none.bmp", 0, 1);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->image, nullptr);
  EXPECT_EQ(none->key, (405505u + 2u) * 128u);
  EXPECT_EQ(ReleaseSprite(none), 0);
  EXPECT_EQ(ReleaseSprite(pic), 0);
}

// Private keys lie in folder 99; an archive image loaded there first must
// not share its key with a picture (two records under one key would leave
// one outside the index, to be freed twice or never).
TEST_F(Sprites, PrivateKeysNeverRepeatAnArchiveKey) {
  // Loaded first so that it already holds (405505 + 1) * 128, the key the first picture would get.
  // The picture has to pass over it, and the archive image must still be found under its own key.
  Sprite* archived = GetSprite(99, 2, 0, 0, 1);
  ASSERT_NE(archived, nullptr);
  ASSERT_EQ(archived->key, (405505u + 1u) * 128u);
  PutPicture("pic.bmp", 5, 5, 0, 0);
  Sprite* pic = LoadSpriteFile("pic.bmp", 0, 1);
  ASSERT_NE(pic, nullptr);
  EXPECT_NE(pic->key, archived->key);
  EXPECT_EQ(SpriteCacheCount(), 2);
  EXPECT_EQ(GetSprite(99, 2, 0, 0, 0), archived);
  EXPECT_EQ(ReleaseSprite(pic), 0);
  EXPECT_EQ(ReleaseSprite(archived), 0);
}

TEST_F(Sprites, PictureHotspotsAndAttachPointsAreUnpacked) {
  struct Case {
    int32_t hotXField, hotYField;
    int hotX, hotY, attachX, attachY;
  };
  // Each field packs two signed 16-bit numbers, and each is set to 0 if it lies beyond 2048 either
  // way. In the third case 0xFFF9 is -7 and the high half is 5; in the other field 2049 is too
  // large and gives 0, while 0xFFFF gives -1. The value -2048 is 0xFFFFF800, so its attach point
  // reads -1.
  const Case cases[] = {
      {3000, 7, 0, 7, 0, 0},                                 // beyond 2048: 0
      {-2048, 2048, -2048, 2048, -1, 0},                     // the limits stay; the sign fills the high half
      {int32_t(5u << 16 | 0xFFF9u), int32_t(0xFFFFu << 16 | 2049u), -7, 0, 5, -1},
      {int32_t(2049u << 16 | 4u), 1, 4, 1, 0, 0},            // attach beyond 2048: 0
  };
  for (const Case& c : cases) {
    PutPicture("hot.bmp", 6, 3, c.hotXField, c.hotYField);
    // A sprite loaded by path stays outside the cache, with no key and no users, so it belongs to
    // the caller. FreeSpritePtr frees it and clears the pointer, and accepts a null argument.
    Sprite* s = LoadSpriteFromPath("hot.bmp", kBitmapMakeRle);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->key, 0u);
    EXPECT_EQ(s->refCount, 0);
    EXPECT_EQ(s->format, kSpriteRleSmall);
    EXPECT_EQ(s->flags & 0x1C, 0x08u);
    EXPECT_EQ(s->hotX, c.hotX);
    EXPECT_EQ(s->hotY, c.hotY);
    EXPECT_EQ(s->attachX, c.attachX);
    EXPECT_EQ(s->attachY, c.attachY);
    FreeSpritePtr(&s);
    EXPECT_EQ(s, nullptr);
  }
  FreeSpritePtr(nullptr);
  EXPECT_EQ(LoadSpriteFromPath("none.bmp", 0), nullptr);
}

TEST_F(Sprites, DrawingClipsToTheScreen) {
  struct Case {
    int x, y;  // drawing position (the hotspot is 0, 0)
  };
  Sprite* rle = GetSprite(3, 12, 4, 0, 1);  // 10 x 6
  ASSERT_NE(rle, nullptr);
  std::vector<uint8_t> pixels = Stripes(10, 6);
  // One case for each edge: left and right cut off five of the ten columns, top and bottom three
  // of the six rows.
  const Case cases[] = {{-5, 2}, {795, 3}, {40, -3}, {100, 597}};
  for (const Case& c : cases) {
    // Colour 1 does not occur in the image, so a clear pixel shows as 1 and a drawn one as its
    // stripe colour.
    FillSurface(BackBuffer, 1);
    SetDrawSurface(BackBuffer);
    ASSERT_EQ(LockSurface(BackBuffer), 1);
    EXPECT_EQ(DrawSprite(rle, c.x, c.y, 0), 1);
    UnlockSurface();
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 10; ++x) {
        int sx = c.x + x, sy = c.y + y;
        if (sx < 0 || sy < 0 || sx >= 800 || sy >= 600) continue;
        uint8_t want = pixels[static_cast<size_t>(y) * 10 + x];
        EXPECT_EQ(PixelOf(BackBuffer, sx, sy), want ? want : 1) << c.x << "," << c.y << " at " << x << "," << y;
      }
    }
  }
  // Wholly off screen, or nothing to draw.
  ASSERT_EQ(LockSurface(BackBuffer), 1);
  // At x = -10 the last of the ten columns is at -1, and at x = 800 the first is just past the
  // right edge. Both return 0 because nothing is drawn.
  EXPECT_EQ(DrawSprite(rle, -10, 0, 0), 0);
  EXPECT_EQ(DrawSprite(rle, 800, 0, 0), 0);
  EXPECT_EQ(DrawSprite(nullptr, 0, 0, 0), 0);
  UnlockSurface();
  // Run-length images draw only into a locked surface.
  Rect all{0, 0, 10, 6};
  EXPECT_EQ(BlitSprite(rle, 0, 0, all, 0), 0);
}

TEST_F(Sprites, SurfaceSpritesBlitWithTheirColourKey) {
  // Drawn at (2, 1), its own hotspot, the image has its corner at (0, 0), so screen and image
  // coordinates agree in the checks below.
  Sprite* raw = GetSprite(3, 1, 0, 0, 1);  // 7 x 5, hotspot (2, 1)
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->format, kSpriteSurface);
  FillSurface(BackBuffer, 1);
  SetDrawSurface(BackBuffer);
  ASSERT_EQ(LockSurface(BackBuffer), 1);
  EXPECT_EQ(DrawSprite(raw, 2, 1, 0), 1);  // unlocks for the blit
  EXPECT_EQ(SurfaceLocked, 0);
  std::vector<uint8_t> pixels = Stripes(7, 5);
  for (int x = 0; x < 7; ++x) {
    EXPECT_EQ(PixelOf(BackBuffer, x, 0), 1);  // the top row is the key colour
    EXPECT_EQ(PixelOf(BackBuffer, x, 3), pixels[3 * 7 + x] ? pixels[3 * 7 + x] : 1);
  }
}

TEST_F(Sprites, ShadowsDrawThroughTheirShadeTable) {
  Sprite* s = GetSprite(3, 2, 0, 0, 1);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->shadow, nullptr);
  uint8_t table[256];
  // The results lie between 200 and 206, apart from the background and the stripe colours, so
  // every shaded pixel can be recognised; background 3 becomes 203.
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(200 + i % 7);
  s->shadeTable = table;
  FillSurface(BackBuffer, 3);
  SetDrawSurface(BackBuffer);
  ASSERT_EQ(LockSurface(BackBuffer), 1);
  DrawSprite(s, 0, 0, 0);
  // The sprite's own table is in force only while it is drawn; afterwards the general one must be
  // back, or the next shadow would be shaded wrongly.
  EXPECT_EQ(CurrentShadeTable, ShadeTable);
  UnlockSurface();
  // The shadow covers everything, the image pixels too.
  EXPECT_EQ(PixelOf(BackBuffer, 0, 0), table[3]);
  // The image goes down first and the shadow then shades it: stripe colour 31 becomes 203. In the
  // opposite order 31 would remain.
  EXPECT_EQ(PixelOf(BackBuffer, 3, 4), table[Stripes(8, 8)[4 * 8 + 3]]);
}

TEST_F(Sprites, HitTests) {
  // A run-length sprite is hit only on its drawn pixels, a surface sprite anywhere in its
  // rectangle. Both use half-open bounds, so x = 10 misses an image 10 wide.
  Sprite* rle = GetSprite(3, 12, 4, 0, 1);
  Sprite* raw = GetSprite(3, 1, 0, 0, 1);
  EXPECT_EQ(SpriteHitTest(rle, PackPoint(0, 0)), 0);  // the clear corner
  EXPECT_EQ(SpriteHitTest(rle, PackPoint(1, 1)), 1);
  EXPECT_EQ(SpriteHitTest(rle, PackPoint(10, 1)), 0);
  EXPECT_EQ(SpriteHitTest(rle, PackPoint(-1, 1)), 0);
  EXPECT_EQ(SpriteHitTest(raw, PackPoint(0, 0)), 1);  // anywhere inside
  EXPECT_EQ(SpriteHitTest(raw, PackPoint(7, 0)), 0);
  EXPECT_EQ(SpriteHitTest(nullptr, 0), 0);
}

TEST_F(Sprites, LostSurfacesAreReloadedOnTheirNextBlit) {
  Sprite* raw = GetSprite(3, 1, 0, 0, 1);
  PutPicture("pic.bmp", 9, 4, 0, 0);
  Sprite* pic = LoadSpriteFile("pic.bmp", 0, 1);
  ASSERT_NE(raw, nullptr);
  ASSERT_NE(pic, nullptr);
  plat::SetCurrentDir(root.Path() + "/..");  // restoring must not depend on it
  // Counted once both sprites are loaded, so a restore that makes a new surface without freeing
  // the lost one raises the total checked at the end.
  const int surfaces = plat::LiveSurfaceCount();
  // One sprite comes back from its archive and the other from its picture file.
  for (Sprite* s : {raw, pic}) {
    plat::TestLoseSurface(static_cast<plat::Surface*>(s->image), 9);
    FillSurface(BackBuffer, 1);
    SetDrawSurface(BackBuffer);
    Rect all = s->size;
    // The first blit finds the surface lost and restores it; the pixels are checked after the
    // second. BlitSprite places the image's corner at the position and not its hotspot, so row 2
    // of the screen is row 2 of the image for both sprites.
    EXPECT_EQ(BlitSprite(s, 0, 0, all, 0), plat::kDisplayOk);  // the restore's result
    ASSERT_NE(s->image, nullptr);
    EXPECT_FALSE(plat::IsSurfaceLost(static_cast<plat::Surface*>(s->image)));
    EXPECT_EQ(BlitSprite(s, 0, 0, all, 0), plat::kDisplayOk);
    std::vector<uint8_t> pixels = Stripes(s->size.right, s->size.bottom);
    for (int x = 1; x < s->size.right; ++x) EXPECT_EQ(PixelOf(BackBuffer, x, 2), pixels[2 * s->size.right + x]);
  }
  EXPECT_EQ(plat::LiveSurfaceCount(), surfaces);  // the picture's old surface went
}

}  // namespace
