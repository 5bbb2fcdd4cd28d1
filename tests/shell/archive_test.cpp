/*
 * Writes archives in memory from known pixel patterns, opens them through the game's file code and
 * checks that images, shadows and masks come back the same. Three archives can be open side by
 * side, title, shared and one mission's objects, and an image's category decides which of them is
 * searched. Loaded pixels pass through a remap table that follows the installed palette. Other
 * tests damage headers, index entries or records and check how much is lost: the archive, one
 * image, or the mask alone. The last test feeds hand-written run-length images straight to the
 * validator and decoder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "shell/fileio.h"
#include "shell/memory.h"
#include "shell/sprite.h"
#include "tests/shell/display_env.h"
#include "testkit/archives.h"
#include "testkit/bytes.h"
#include "testkit/datadir.h"

namespace {

using testkit::Archive;
using testkit::ArchiveRecord;
using testkit::PackImageId;

// A disc of colours 1..(modulo) on a transparent (0) field, with a few long
// transparent stretches when the image is wide.
std::vector<uint8_t> Disc(int w, int h, int modulo = 250) {
  // The squared radius is a twelfth of the squared diagonal. For 13 x 5 it is (169 + 25) / 12 =
  // 16, so the disc reaches 4 pixels either side of column 6 and is cut off at the top and bottom.
  std::vector<uint8_t> p(static_cast<size_t>(w) * h, 0);
  int cx = w / 2, cy = h / 2, r2 = (w * w + h * h) / 12;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2)
        p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(1 + (x * 3 + y * 5) % modulo);
  return p;
}

std::vector<uint8_t> Covered(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> c(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) c[i] = pixels[i] != 0;
  return c;
}

// The shadow and mask of an image drawn from its opaque pixels.
ArchiveRecord WithShadowAndMask(ArchiveRecord r, const std::vector<uint8_t>& pixels) {
  r.shadow = testkit::EncodeRleMask(Covered(pixels), r.width, r.height);
  r.mask = testkit::PackMaskBits(Covered(pixels), r.width, r.height);
  return r;
}

// Transparent pixels are filled with 0, so the result compares directly with the source pixels.
// Callers pass as size the length of the same pixels encoded again.
std::vector<uint8_t> Decode(const void* image, size_t size, RleLayout layout) {
  std::vector<uint8_t> out;
  int w = 0, h = 0;
  EXPECT_TRUE(RleImageDecode(static_cast<const uint8_t*>(image), size, layout, 0, &out, &w, &h));
  return out;
}

size_t RleSize(const std::vector<uint8_t>& encoded) { return encoded.size(); }

// The pixels of a surface, top row first, without its row padding.
std::vector<uint8_t> SurfaceBytes(void* image) {
  auto* surface = static_cast<plat::Surface*>(image);
  std::vector<uint8_t> out;
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  // A null surface or a failed lock gives an empty vector, which then fails the caller's
  // comparison instead of crashing.
  if (!surface || plat::Lock(surface, &bits, &pitch) != plat::kDisplayOk) return out;
  for (int y = 0; y < plat::SurfaceHeight(surface); ++y)
    out.insert(out.end(), bits + y * pitch, bits + y * pitch + plat::SurfaceWidth(surface));
  plat::Unlock(surface);
  return out;
}

// The pixel sources are kept next to the archives made from them, so tests compare loaded images
// with the very data that was written. Widths such as 13 and 33 leave padding at the end of raw
// rows and mask rows.
struct Fixture {
  std::vector<uint8_t> raw = Disc(13, 5);
  std::vector<uint8_t> small = Disc(40, 30);
  std::vector<uint8_t> large = Disc(300, 210);
  std::vector<uint8_t> army = Disc(20, 6, 12);  // colours 1..12: army slots and beyond
  std::vector<uint8_t> object = Disc(33, 17);
  std::vector<uint8_t> objectRaw = Disc(6, 6);
  std::vector<testkit::Rgb> palette = testkit::StandardPalette();

  Archive Title() const {
    Archive a;
    a.fileId = testkit::kTitleDatId;
    a.colours = testkit::ArchiveColours(palette);
    ArchiveRecord r = testkit::RawRecord(PackImageId(1, 0, 0), raw, 13, 5);
    r.hotX = 3;
    r.hotY = -4;
    r.flags = 0x100;  // kept as is
    a.records.push_back(r);
    a.records.push_back(testkit::RleRecord(PackImageId(2, 3, 1), small, 40, 30, testkit::kRleSmall));
    return a;
  }
  Archive Shared() const {
    Archive a;
    a.fileId = testkit::kSharedDatId;
    a.colours = testkit::ArchiveColours(palette);
    a.records.push_back(testkit::RleRecord(PackImageId(0, 5, 0), large, 300, 210, testkit::kRleLarge));
    a.records.push_back(
        WithShadowAndMask(testkit::RleRecord(PackImageId(10, 1, 2), army, 20, 6, testkit::kRleArmy), army));
    return a;
  }
  Archive Objects() const {
    Archive a;
    a.fileId = testkit::kObjectsDatId;
    a.colours = testkit::ArchiveColours(palette);
    a.records.push_back(
        WithShadowAndMask(testkit::RleRecord(PackImageId(20, 7, 3), object, 33, 17, testkit::kRleSmall), object));
    a.records.push_back(WithShadowAndMask(testkit::RawRecord(PackImageId(25, 1, 0), objectRaw, 6, 6), objectRaw));
    return a;
  }
};

// Raw images become offscreen surfaces, so the display is up.
class Archives : public DisplayEnv {
 protected:
  void SetUp() override {
    DisplayEnv::SetUp();
    FileioReset();
    root.Put("title.dat", testkit::WriteArchive(fx.Title()));
    // Upper case here and a capital in Mission1 below, though tests ask for shared and mission1:
    // names are matched without regard to case.
    root.Put("SHARED.DAT", testkit::WriteArchive(fx.Shared()));
    root.Put("Mission1/Objects/objects.dat", testkit::WriteArchive(fx.Objects()));
    root.MakeDir("bitmaps");
    plat::SetCurrentDir(root.Path());
    InitBasePath();
  }
  void TearDown() override {
    // Raw images are surfaces, so they are released while the display is still up. Sprites
    // declared locally in a test are not in this list and are freed there.
    for (Sprite& s : sprites) FreeDataFileImage(&s);
    FileioReset();
    DisplayEnv::TearDown();
  }
  Sprite* NewSprite() {
    // The result points into the vector, so growth would invalidate earlier ones; tests that hold
    // several sprites reserve 8 places first.
    sprites.emplace_back();
    std::memset(&sprites.back(), 0, sizeof(Sprite));
    return &sprites.back();
  }
  void OpenAll() {
    ASSERT_EQ(OpenDataFile("title"), 1);
    ASSERT_EQ(OpenDataFile("shared"), 1);
    ASSERT_EQ(OpenDataFile("mission1"), 1);
  }

  testkit::ScratchDataDir root;
  Fixture fx;
  std::vector<Sprite> sprites = std::vector<Sprite>();
};

TEST_F(Archives, EveryRecordFormatReadsBackAsWritten) {
  sprites.reserve(8);
  OpenAll();
  // Opening a mission leaves the current directory in its objects folder, with the folder names
  // spelled as they are on disk.
  EXPECT_EQ(plat::CurrentDir(), root.Path() + "/Mission1/Objects");

  Sprite* raw = NewSprite();
  // Arguments after the sprite are the three parts of the id, category first, and then flags that
  // are joined with the record's own.
  ASSERT_EQ(LoadDataFileImage(raw, 1, 0, 0, 0), 1);
  EXPECT_EQ(raw->format, 0);
  EXPECT_EQ(raw->key, PackImageId(1, 0, 0));
  EXPECT_EQ(raw->flags, 0x100u);
  EXPECT_EQ(raw->hotX, 3);
  EXPECT_EQ(raw->hotY, -4);
  EXPECT_EQ(raw->size.right, 13);
  EXPECT_EQ(raw->size.bottom, 5);
  ASSERT_NE(raw->image, nullptr);
  EXPECT_EQ(SurfaceBytes(raw->image), fx.raw);
  EXPECT_EQ(plat::SurfaceKey(static_cast<plat::Surface*>(raw->image)), 0);

  Sprite* small = NewSprite();
  ASSERT_EQ(LoadDataFileImage(small, 2, 3, 1, 1), 1);
  EXPECT_EQ(small->format, 2);
  EXPECT_EQ(small->flags, testkit::kRleSmall | 1u);
  // Encoded again only to learn the block's length, which Decode needs as its limit.
  std::vector<uint8_t> smallRle = testkit::EncodeRlePixels(fx.small, 40, 30, 0, false);
  EXPECT_EQ(Decode(small->image, RleSize(smallRle), RleLayout::PixelRuns16), fx.small);

  Sprite* large = NewSprite();
  ASSERT_EQ(LoadDataFileImage(large, 0, 5, 0, 0), 1);
  EXPECT_EQ(large->format, 1);
  std::vector<uint8_t> largeRle = testkit::EncodeRlePixels(fx.large, 300, 210, 0, true);
  EXPECT_EQ(Decode(large->image, RleSize(largeRle), RleLayout::PixelRuns32), fx.large);

  Sprite* army = NewSprite();
  ASSERT_EQ(LoadDataFileImage(army, 10, 1, 2, 0), 1);
  // The formats seen here are 0 for raw, 1 for 32-bit row offsets, 2 for 16-bit ones and 3 for
  // army colours.
  EXPECT_EQ(army->format, 3);
  std::vector<uint8_t> armyRle = testkit::EncodeRlePixels(fx.army, 20, 6, 0, false);
  EXPECT_EQ(Decode(army->image, RleSize(armyRle), RleLayout::PixelRuns16), fx.army);
  std::vector<uint8_t> shadowRle = testkit::EncodeRleMask(Covered(fx.army), 20, 6);
  ASSERT_NE(army->shadow, nullptr);
  EXPECT_EQ(Decode(army->shadow, shadowRle.size(), RleLayout::MaskRuns), Covered(fx.army));

  Sprite* object = NewSprite();
  ASSERT_EQ(LoadDataFileImage(object, 20, 7, 3, 0), 1);
  EXPECT_EQ(object->format, 2);
  std::vector<uint8_t> objectRle = testkit::EncodeRlePixels(fx.object, 33, 17, 0, false);
  EXPECT_EQ(Decode(object->image, objectRle.size(), RleLayout::PixelRuns16), fx.object);

  ObjectMask mask;
  ASSERT_EQ(LoadDataFileMask(&mask, 20, 7, 3), 1);
  EXPECT_EQ(mask.width, 33);
  EXPECT_EQ(mask.height, 17);
  std::vector<uint8_t> bits = testkit::PackMaskBits(Covered(fx.object), 33, 17);
  ASSERT_EQ(mask.bitsSize, bits.size());
  EXPECT_EQ(std::vector<uint8_t>(mask.bits, mask.bits + mask.bitsSize), bits);
  // The mask bits are handed over to the caller, who releases them with TrackedFree.
  TrackedFree(mask.bits);
}

TEST_F(Archives, CategoryChoosesTheArchive) {
  sprites.reserve(8);
  OpenAll();
  // Category 25 is in objects.dat; the same id under category 1..9 or 10..19
  // is looked up in title.dat or shared.dat, which do not hold it.
  EXPECT_EQ(LoadDataFileImage(NewSprite(), 25, 1, 0, 0), 1);
  EXPECT_EQ(LoadDataFileImage(NewSprite(), 1, 0, 0, 0), 1);
  EXPECT_EQ(LoadDataFileImage(NewSprite(), 0, 5, 0, 0), 1);
  EXPECT_EQ(LoadDataFileImage(NewSprite(), 1, 0, 1, 0), 0);  // missing variant
  Sprite* missing = NewSprite();
  missing->image = reinterpret_cast<void*>(1);  // cleared even when not found
  EXPECT_EQ(LoadDataFileImage(missing, 20, 7, 4, 0), 0);
  EXPECT_EQ(missing->image, nullptr);
}

TEST_F(Archives, PixelsAreRemappedToTheInstalledPalette) {
  sprites.reserve(8);
  // The installed palette has the army ramp at 100..108 and what the
  // archive has at 100..108 in slots 1..9.
  GamePalette installed{};
  // Slots 1 to 9 and 100 to 108 trade places: slot 1 takes the archive's colour 100 and slot 100
  // its colour 1. Both forms of the palette are filled, the entries and the packed values with red
  // in the low byte.
  for (int i = 0; i < 256; ++i) {
    int from = (i >= 1 && i <= 9) ? i + 99 : (i >= 100 && i <= 108) ? i - 99 : i;
    const testkit::Rgb& c = fx.palette[from];
    installed.entries[i] = PaletteEntry{c.r, c.g, c.b, 0};
    installed.colorRefs[i] = c.r | (c.g << 8) | (c.b << 16);
  }
  // The expected result, worked out separately from the loader: archive colour 5 now sits in slot
  // 104, and colour 104 in slot 5.
  auto mapped = [](uint8_t p) -> uint8_t {
    if (p == 0) return 0;
    if (p >= 1 && p <= 9) return static_cast<uint8_t>(p + 99);
    if (p >= 100 && p <= 108) return static_cast<uint8_t>(p - 99);
    if (p == 10) return 0;  // black: the lower index wins
    return p;
  };
  OpenAll();
  // Installed after the archives are open, so their remap tables have to follow the change; the
  // loads below read through them.
  SetGamePalette(&installed);

  Sprite* small = NewSprite();
  ASSERT_EQ(LoadDataFileImage(small, 2, 3, 1, 0), 1);
  std::vector<uint8_t> want = fx.small;
  for (uint8_t& p : want) p = mapped(p);
  std::vector<uint8_t> enc = testkit::EncodeRlePixels(fx.small, 40, 30, 0, false);
  EXPECT_EQ(Decode(small->image, enc.size(), RleLayout::PixelRuns16), want);

  // Army-colour images keep 0..9 and remap the rest.
  Sprite* army = NewSprite();
  ASSERT_EQ(LoadDataFileImage(army, 10, 1, 2, 0), 1);
  want = fx.army;
  // The image uses colours 1 to 12. Of these, 1 to 9 stay as army slots, 10 is black and goes to
  // 0, and 11 and 12 map to themselves.
  for (uint8_t& p : want) p = p < 10 ? p : mapped(p);
  enc = testkit::EncodeRlePixels(fx.army, 20, 6, 0, false);
  EXPECT_EQ(Decode(army->image, enc.size(), RleLayout::PixelRuns16), want);

  Sprite* raw = NewSprite();
  ASSERT_EQ(LoadDataFileImage(raw, 1, 0, 0, 0), 1);
  want = fx.raw;
  for (uint8_t& p : want) p = mapped(p);
  EXPECT_EQ(SurfaceBytes(raw->image), want);

  // Without a palette the archives keep their own colours.
  FreeDataFileImage(raw);
  ShutdownDirectDraw();
  EXPECT_EQ(DataFiles[kDataFileTitle].remap[5], 5);
  EXPECT_EQ(DataFiles[kDataFileShared].remapKeep10[200], 200);
}

TEST_F(Archives, MaskBoundingBoxCountsNonZeroBytes) {
  struct Case {
    std::vector<std::pair<int, int>> setBytes;  // (row, byte index)
    int left, top, right, bottom;
  };
  // Columns are counted in whole bytes, 8 pixels each, and the right edge is the last byte's first
  // column: byte 2 of row 5 gives left and right 2 * 8 = 16, and bytes 0, 4 and 7 give 0 to 56. An
  // empty mask gives all zeros.
  const Case cases[] = {
      {{{5, 2}}, 16, 5, 16, 5},
      {{{1, 0}, {6, 4}, {3, 7}}, 0, 1, 56, 6},
      {{}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ArchiveRecord r;
    r.id = PackImageId(30, 1, 0);
    r.width = 60;  // rows of 8 bytes
    r.height = 8;
    r.mask.assign(64, 0);
    for (auto [row, byte] : c.setBytes) r.mask[row * 8 + byte] = 0x01;
    Archive a = fx.Objects();
    a.records = {r};
    std::vector<uint8_t> bytes = testkit::WriteArchive(a);
    ASSERT_EQ(OpenDataFileFromBytes(kDataFileObjects, bytes.data(), bytes.size()), 1);
    ObjectMask mask;
    ASSERT_EQ(LoadDataFileMask(&mask, 30, 1, 0), 1);
    EXPECT_EQ(mask.left, c.left);
    EXPECT_EQ(mask.top, c.top);
    EXPECT_EQ(mask.right, c.right);
    EXPECT_EQ(mask.bottom, c.bottom);
    TrackedFree(mask.bits);
  }
  // A record without a mask block gives no bits.
  ASSERT_EQ(OpenDataFile("title"), 1);
  ObjectMask mask;
  // Success with null bits: the record exists and its size is filled in. That tells it apart from
  // the unknown id below, where the call gives 0.
  ASSERT_EQ(LoadDataFileMask(&mask, 1, 0, 0), 1);
  EXPECT_EQ(mask.bits, nullptr);
  EXPECT_EQ(mask.width, 13);
  EXPECT_EQ(LoadDataFileMask(&mask, 1, 0, 9), 0);
}

TEST_F(Archives, OpeningKeepsOrReplacesTheRightFile) {
  ASSERT_EQ(OpenDataFile("title"), 1);
  std::filesystem::remove(root.Path() + "/title.dat");
  EXPECT_EQ(OpenDataFile("title"), 1);  // the same file stays open

  Archive second = fx.Objects();
  // One record under a new id, so a lookup shows which mission's archive is open: 20, 7, 3 belongs
  // to mission1 and 21, 0, 0 to mission2.
  second.records.resize(1);
  second.records[0].id = PackImageId(21, 0, 0);
  root.Put("mission2/objects/objects.dat", testkit::WriteArchive(second));
  ASSERT_EQ(OpenDataFile("mission1"), 1);
  ASSERT_EQ(OpenDataFile("mission2"), 1);
  Sprite s{};
  EXPECT_EQ(LoadDataFileImage(&s, 20, 7, 3, 0), 0);
  EXPECT_EQ(LoadDataFileImage(&s, 21, 0, 0, 0), 1);
  FreeDataFileImage(&s);

  // An unknown folder, a bare parent step and a path with separators are all refused. A refusal
  // leaves no objects archive open, not even the mission2 one from before.
  EXPECT_EQ(OpenDataFile("nomission"), 0);
  EXPECT_EQ(OpenDataFile(".."), 0);
  EXPECT_EQ(OpenDataFile("mission1\\..\\mission2"), 0);
  EXPECT_EQ(DataFiles[kDataFileObjects].open, 0);

  CloseDataFiles();
  EXPECT_EQ(OpenDataFile("title"), 0);  // read again, and it is gone now
  EXPECT_EQ(OpenDataFile("shared"), 1);
}

TEST_F(Archives, FallbackRootHoldsMissionFolders) {
  testkit::ScratchDataDir second;
  second.Put("mission3/objects/objects.dat", testkit::WriteArchive(fx.Objects()));
  EXPECT_EQ(OpenDataFile("Mission3"), 0);
  FileioReset();
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  SetFallbackDataPath(second.Path().c_str());
  EXPECT_EQ(OpenDataFile("Mission3"), 1);
}

TEST_F(Archives, ReloadAfterALostSurface) {
  OpenAll();
  Sprite s{};
  ASSERT_EQ(LoadDataFileImage(&s, 25, 1, 0, 0), 1);
  auto* surface = static_cast<plat::Surface*>(s.image);
  // A restored surface has its memory back but not its picture, so the pixels have to be read from
  // the archive again.
  plat::TestLoseSurface(surface, 7);
  ASSERT_EQ(plat::RestoreSurface(surface), plat::kDisplayOk);
  EXPECT_NE(SurfaceBytes(surface), fx.objectRaw);
  ASSERT_EQ(ReloadDataFileImage(&s, 0), 1);
  // The pixels go back into the same surface, so pointers to it held elsewhere stay good.
  EXPECT_EQ(s.image, surface);
  EXPECT_EQ(SurfaceBytes(surface), fx.objectRaw);
  EXPECT_NE(s.shadow, nullptr);

  // A run-length sprite has nothing to reload: it is emptied.
  Sprite r{};
  ASSERT_EQ(LoadDataFileImage(&r, 20, 7, 3, 0), 1);
  EXPECT_EQ(ReloadDataFileImage(&r, 0), 0);
  EXPECT_EQ(r.image, nullptr);
  EXPECT_EQ(r.shadow, nullptr);

  // A sprite without pixels is loaded afresh from its key.
  Sprite e{};
  e.key = PackImageId(1, 0, 0);
  ASSERT_EQ(ReloadDataFileImage(&e, 0), 1);
  EXPECT_NE(e.image, nullptr);
  FreeDataFileImage(&s);
  FreeDataFileImage(&e);
}

// Archive headers and indexes that do not match their bytes.
TEST_F(Archives, BadArchivesAreRefusedWhole) {
  std::vector<uint8_t> good = testkit::WriteArchive(fx.Shared());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Overwrites 4 bytes in little-endian order. The file starts with a 4-byte id, then 256 colours
  // of 4 bytes, so the image count is at 1028 and the index begins at 1032.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  cases.push_back({"title id in shared.dat", patched(0, testkit::kTitleDatId)});
  cases.push_back({"objects id in shared.dat", patched(0, testkit::kObjectsDatId)});
  cases.push_back({"count beyond the file", patched(1028, 1000)});
  cases.push_back({"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 1000)});
  cases.push_back({"empty", {}});
  Archive unsorted = fx.Shared();
  // The writer sorts the index unless told not to, and sorting would undo the swap on the next
  // line.
  unsorted.sortIndex = false;
  std::swap(unsorted.records[0], unsorted.records[1]);
  cases.push_back({"index out of order", testkit::WriteArchive(unsorted)});
  Archive twice = fx.Shared();
  twice.records[1].id = twice.records[0].id;
  cases.push_back({"the same id twice", testkit::WriteArchive(twice)});
  Archive negative = fx.Shared();
  negative.sortIndex = false;
  // As an unsigned number this id is the largest and the order looks right; as a signed one it is
  // negative and belongs first.
  negative.records[1].id = 0x80000001u;  // sorts before the others as a signed id
  cases.push_back({"unsigned order", testkit::WriteArchive(negative)});

  for (const Case& c : cases) {
    root.Put("shared.dat", c.bytes);
    // An archive that is already open would be kept without reading the new file, so the state is
    // cleared for each case.
    FileioReset();
    plat::SetCurrentDir(root.Path());
    EXPECT_EQ(OpenDataFile("shared"), 0) << c.what;
    EXPECT_EQ(DataFiles[kDataFileShared].open, 0) << c.what;
    Sprite s{};
    EXPECT_EQ(LoadDataFileImage(&s, 0, 5, 0, 0), 0) << c.what;
  }
  negative.sortIndex = true;
  std::vector<uint8_t> sorted = testkit::WriteArchive(negative);
  EXPECT_EQ(OpenDataFileFromBytes(kDataFileShared, sorted.data(), sorted.size()), 1);
}

// Archives written by other tools: a count of 0 or less opens an archive
// without images, and a bad index offset loses only its own image.
TEST_F(Archives, OnlyTheBadPartIsLost) {
  std::vector<uint8_t> good = testkit::WriteArchive(fx.Shared());
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  // Read as signed numbers, these counts are 0, -1 and the lowest 32-bit value.
  for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    std::vector<uint8_t> b = patched(1028, count);
    EXPECT_EQ(OpenDataFileFromBytes(kDataFileShared, b.data(), b.size()), 1) << count;
    Sprite s{};
    EXPECT_EQ(LoadDataFileImage(&s, 0, 5, 0, 0), 0) << count;
  }
  // An index entry is an id followed by an offset, so 1032 + 4 is the first entry's offset. The
  // values point at the end of the file, 20 bytes before it, at the archive's own header and far
  // outside.
  for (uint32_t offset : {static_cast<uint32_t>(good.size()), static_cast<uint32_t>(good.size() - 20), 0u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> b = patched(1032 + 4, offset);
    ASSERT_EQ(OpenDataFileFromBytes(kDataFileShared, b.data(), b.size()), 1) << offset;
    Sprite bad{}, fine{};
    EXPECT_EQ(LoadDataFileImage(&bad, 0, 5, 0, 0), 0) << offset;
    EXPECT_EQ(LoadDataFileImage(&fine, 10, 1, 2, 0), 1) << offset;
    EXPECT_NE(fine.image, nullptr);
    FreeDataFileImage(&fine);
  }
}

// A mask block too short for the image's box costs the mask alone; extra
// bytes after the rows are not read.
TEST_F(Archives, ShortMaskLosesOnlyTheMask) {
  ArchiveRecord r =
      WithShadowAndMask(testkit::RleRecord(PackImageId(20, 1, 0), fx.object, 33, 17, testkit::kRleSmall), fx.object);
  ASSERT_EQ(r.mask.size(), 8u * 17u);
  // Against the 136 bytes needed, the blocks have 135, 36 and 141. Added bytes are 0xFF, which
  // would show in the comparison below if they were read.
  for (int extra : {-1, -100, 5}) {
    ArchiveRecord spoilt = r;
    spoilt.mask.resize(static_cast<size_t>(136 + extra), 0xFF);
    Archive a = fx.Objects();
    a.records = {spoilt};
    std::vector<uint8_t> bytes = testkit::WriteArchive(a);
    ASSERT_EQ(OpenDataFileFromBytes(kDataFileObjects, bytes.data(), bytes.size()), 1);
    Sprite s{};
    EXPECT_EQ(LoadDataFileImage(&s, 20, 1, 0, 0), 1) << extra;
    EXPECT_NE(s.image, nullptr) << extra;
    EXPECT_NE(s.shadow, nullptr) << extra;
    FreeDataFileImage(&s);
    ObjectMask m;
    EXPECT_EQ(LoadDataFileMask(&m, 20, 1, 0), extra > 0 ? 1 : 0) << extra;
    if (extra > 0) {
      EXPECT_EQ(std::vector<uint8_t>(m.bits, m.bits + m.bitsSize), r.mask);
    } else {
      EXPECT_EQ(m.bits, nullptr);
    }
    TrackedFree(m.bits);
  }
}

// Records whose sizes, runs or blocks do not add up: the image is refused
// and the sprite is left without pixels.
TEST_F(Archives, BadRecordsAreRefused) {
  ArchiveRecord base =
      WithShadowAndMask(testkit::RleRecord(PackImageId(20, 1, 0), fx.object, 33, 17, testkit::kRleSmall), fx.object);
  struct Case {
    const char* what;
    void (*spoil)(ArchiveRecord&);
  };
  // The image header is 4 bytes, then come 17 row offsets of 2 bytes: indexes 4 and 5 hold the
  // first row's offset, 6 and 7 the second's, and row data starts at 4 + 2 * 17 = 38. A first skip
  // of 34 there goes past the width of 33.
  const Case cases[] = {
      {"width differs from the image", [](ArchiveRecord& r) { r.width += 1; }},
      {"height differs from the image", [](ArchiveRecord& r) { r.height -= 1; }},
      {"negative width", [](ArchiveRecord& r) { r.width = -33; }},
      {"row offset beyond the block",
       [](ArchiveRecord& r) { r.image[4] = 0xFF, r.image[5] = 0xFF; }},
      {"row offset inside the offset table", [](ArchiveRecord& r) { r.image[4] = 6, r.image[5] = 0; }},
      {"rows overlapping", [](ArchiveRecord& r) { r.image[6] = r.image[4], r.image[7] = r.image[5]; }},
      {"block cut short", [](ArchiveRecord& r) { r.image.resize(r.image.size() - 1); }},
      {"offset table cut short", [](ArchiveRecord& r) { r.image.resize(20); }},
      {"runs beyond the width", [](ArchiveRecord& r) { r.image[4 + 2 * 17] = 34; }},
      {"32-bit flag on a 16-bit image", [](ArchiveRecord& r) { r.flags = testkit::kRleLarge; }},
      {"shadow of another size", [](ArchiveRecord& r) {
         r.shadow = testkit::EncodeRleMask(std::vector<uint8_t>(32 * 17, 1), 32, 17);
       }},
      {"shadow runs beyond the width", [](ArchiveRecord& r) { r.shadow[4 + 2 * 17] = 40; }},
      {"raw pixels short of the rows", [](ArchiveRecord& r) {
         r.flags = 0;
         // Raw rows are padded to 4 bytes, so a width of 33 takes 36. One byte under 36 * 17 is
         // refused, and so are 4 bytes over it in the next case.
         r.image.assign(36 * 17 - 1, 1);
       }},
      {"raw pixels beyond the rows", [](ArchiveRecord& r) {
         r.flags = 0;
         r.image.assign(36 * 17 + 4, 1);
       }},
      {"raw image of width 0", [](ArchiveRecord& r) {
         r.flags = 0;
         r.width = 0;
         r.shadow.clear();
         r.mask.clear();
       }},
      {"oversized side", [](ArchiveRecord& r) {
         r.flags = 0;
         // The height of 0 makes the byte total 0, which matches the empty block, so it takes a
         // limit on the side itself to refuse this width.
         r.width = 70000;
         r.height = 0;
         r.image.clear();
         r.shadow.clear();
         r.mask.clear();
       }},
  };
  for (const Case& c : cases) {
    ArchiveRecord r = base;
    c.spoil(r);
    Archive a = fx.Objects();
    a.records = {r};
    std::vector<uint8_t> bytes = testkit::WriteArchive(a);
    // The archive itself opens in each case: a record is checked when its image or mask is asked
    // for, not at open.
    ASSERT_EQ(OpenDataFileFromBytes(kDataFileObjects, bytes.data(), bytes.size()), 1) << c.what;
    Sprite s{};
    EXPECT_EQ(LoadDataFileImage(&s, 20, 1, 0, 0), 0) << c.what;
    EXPECT_EQ(s.image, nullptr) << c.what;
    EXPECT_EQ(s.shadow, nullptr) << c.what;
    ObjectMask m;
    EXPECT_EQ(LoadDataFileMask(&m, 20, 1, 0), 0) << c.what;
    EXPECT_EQ(m.bits, nullptr) << c.what;
  }
  // The unspoilt record loads, so each case above fails for its own fault.
  Archive a = fx.Objects();
  a.records = {base};
  std::vector<uint8_t> bytes = testkit::WriteArchive(a);
  ASSERT_EQ(OpenDataFileFromBytes(kDataFileObjects, bytes.data(), bytes.size()), 1);
  Sprite s{};
  EXPECT_EQ(LoadDataFileImage(&s, 20, 1, 0, 0), 1);
  FreeDataFileImage(&s);

  // A record whose id differs from its index entry.
  bytes[1040] ^= 1;
  ASSERT_EQ(OpenDataFileFromBytes(kDataFileObjects, bytes.data(), bytes.size()), 1);
  EXPECT_EQ(LoadDataFileImage(&s, 20, 1, 0, 0), 0);
}

TEST_F(Archives, EveryTruncationFailsCleanly) {
  Archive a = fx.Objects();
  std::vector<uint8_t> good = testkit::WriteArchive(a);
  for (size_t n = 0; n < good.size(); ++n) {
    bool opened = OpenDataFileFromBytes(kDataFileObjects, good.data(), n) == 1;
    int loaded = 0;
    for (const ArchiveRecord& r : a.records) {
      Sprite s{};
      // Takes the id apart again: category from bit 19 up, the middle number in 10 bits from bit
      // 7, and the variant in the low 7 bits.
      loaded += LoadDataFileImage(&s, static_cast<int>(r.id >> 19), static_cast<int>((r.id >> 7) & 0x3FF),
                                  static_cast<int>(r.id & 0x7F), 0);
      FreeDataFileImage(&s);
    }
    // A shorter file cuts into at least one of the two records, so both can never load; one still
    // may, once its own bytes are complete.
    EXPECT_LT(loaded, 2) << n;
    if (n < 1032) {
      EXPECT_FALSE(opened) << n;
    }
  }
}

TEST(RleImages, LayoutRules) {
  auto image = [](std::initializer_list<int> bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    RleLayout layout;
    bool valid;
  };
  // The bytes are width, height, one offset per row counted from the start of the image, then
  // pairs of skip and run. 44, 1 is 300 as a 16-bit number, made up by skips of 255 and 45. Pixel
  // runs are followed by their pixels; mask runs are not.
  const Case cases[] = {
      // 300 transparent pixels: a skip longer than 255 is split.
      {"long skip", image({44, 1, 1, 0, 6, 0, 255, 0, 45, 0}), RleLayout::PixelRuns16, true},
      {"long skip, 32-bit", image({44, 1, 1, 0, 8, 0, 0, 0, 255, 0, 45, 0}), RleLayout::PixelRuns32, true},
      {"skip short of the width", image({44, 1, 1, 0, 6, 0, 255, 0}), RleLayout::PixelRuns16, false},
      {"literal pixels", image({3, 0, 1, 0, 6, 0, 1, 2, 9, 9}), RleLayout::PixelRuns16, true},
      {"literal cut short", image({3, 0, 1, 0, 6, 0, 1, 2, 9}), RleLayout::PixelRuns16, false},
      {"mask runs", image({3, 0, 2, 0, 8, 0, 10, 0, 1, 2, 3, 0}), RleLayout::MaskRuns, true},
      {"mask run past the width", image({3, 0, 1, 0, 6, 0, 1, 3}), RleLayout::MaskRuns, false},
      {"empty groups then the row", image({2, 0, 1, 0, 6, 0, 0, 0, 0, 0, 2, 0}), RleLayout::PixelRuns16, true},
      {"zero-size image", image({0, 0, 0, 0}), RleLayout::PixelRuns16, true},
      {"zero-width rows", image({0, 0, 2, 0, 8, 0, 8, 0}), RleLayout::MaskRuns, true},
      {"header only", image({1, 0}), RleLayout::PixelRuns16, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RleImageValid(c.bytes.data(), c.bytes.size(), c.layout), c.valid) << c.what;
  }
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  // Case 3 is the literal-pixel image, so this index depends on the table's order. The row skips 1
  // pixel, which is filled with the 7 passed here, then copies two 9s.
  ASSERT_TRUE(RleImageDecode(cases[3].bytes.data(), cases[3].bytes.size(), RleLayout::PixelRuns16, 7, &pixels, &w, &h));
  EXPECT_EQ(pixels, image({7, 9, 9}));
}

}  // namespace
