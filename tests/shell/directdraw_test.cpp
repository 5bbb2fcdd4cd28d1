/*
 * Exercises palette installation, palette files, surface locking and flipping, and the copying of
 * bitmap rows. The state under test lives in globals: a palette test fills the record behind
 * CurrentPalette, calls SetGamePalette, then reads back the remap tables, the Color indices and
 * the hardware palette. Surface tests go through LockSurface, which moves DrawSurface and sets
 * SurfaceLocked, LockedBits and LockedPitch. The fixtures build on DisplayEnv, whose SetUp has to
 * run before a test body touches those globals. The plat::Test calls force failed flips, lost
 * surfaces and scarce video memory, so that the error paths run too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "tests/shell/display_env.h"
#include "testkit/bitmaps.h"
#include "testkit/bytes.h"

namespace {

// An 8-bit picture as palette files are written: a colour count of 0 when
// all 256 colours are given.
std::vector<uint8_t> PaletteBmp(const std::vector<testkit::Rgb>& colours, int width, int height,
                                std::vector<uint8_t> pixels) {
  testkit::BmpImage im;
  im.width = width;
  im.height = height;
  im.colours = colours;
  im.pixels = std::move(pixels);
  // Only a full table is written with the count 0; a shorter one keeps its real count, which the
  // reader needs to know where the colours end.
  if (colours.size() == 256) im.colourCountField = 0;
  return testkit::WriteBmp(im);
}

// Adds nothing to DisplayEnv, but relies on it to leave CurrentPalette pointing at a record, since
// the tests write through that pointer at once.
class PaletteTables : public DisplayEnv {};

// Each source colour has its expected result planted at a known index, so a table entry shows
// which arithmetic was used. Entry 52 times 0.7 is (140.7, 7.7, 7.7): truncated it matches 63,
// rounded it would match 64.
TEST_F(PaletteTables, DerivedTablesFollowTheInstalledPalette) {
  GamePalette p = FarPalette();
  Set(&p, 5, 48, 48, 48);      // dark: shades to itself although below 9
  Set(&p, 50, 101, 101, 101);  // shade 0.7 -> (70, 70, 70) truncated
  Set(&p, 60, 70, 70, 70);
  Set(&p, 67, 71, 71, 71);     // what rounding instead of truncation would pick
  Set(&p, 66, 49, 49, 49);     // shade of 60: double shade of 50
  Set(&p, 54, 49, 0, 0);       // one component above 48 -> searched
  Set(&p, 65, 34, 0, 0);
  Set(&p, 52, 201, 11, 11);    // above 160: contrast is 0.7 times -> (140, 7, 7)
  Set(&p, 63, 140, 7, 7);
  Set(&p, 64, 141, 8, 8);
  Set(&p, 55, 100, 100, 100);  // contrast -> (228, 228, 228)
  Set(&p, 61, 228, 228, 228);
  Set(&p, 51, 100, 150, 100);  // contrast -> (228, 255, 228), capped
  Set(&p, 62, 228, 255, 228);
  Set(&p, 56, 205, 105, 45);   // darken by 0.4, 0.5, 0.6, 0.85
  Set(&p, 80, 82, 42, 18);
  Set(&p, 81, 102, 52, 22);
  Set(&p, 82, 123, 63, 27);
  Set(&p, 83, 174, 89, 38);
  Set(&p, 70, 255, 255, 0);
  Set(&p, 71, 214, 239, 41);
  *CurrentPalette = p;
  // This call rebuilds the tables; assigning the record alone does not, so the checks below must
  // come after it.
  SetGamePalette(CurrentPalette);

  EXPECT_EQ(ShadeTable[5], 5);
  EXPECT_EQ(ShadeTable[50], 60);
  // 50 shades to 60, and 60 shades to 66 because 70 times 0.7 is 49.
  EXPECT_EQ(DoubleShadeTable[50], 66);
  EXPECT_EQ(ShadeTable[54], 65);
  EXPECT_EQ(ContrastTable[52], 63);
  EXPECT_EQ(ContrastTable[55], 61);
  EXPECT_EQ(ContrastTable[51], 62);
  // Entry 56 is (205, 105, 45). Times 0.4 it is (82, 42, 18), entry 80; times 0.85 it is (174.25,
  // 89.25, 38.25), which truncates to entry 83.
  EXPECT_EQ(DarkenTables[0][56], 80);
  EXPECT_EQ(DarkenTables[1][56], 81);
  EXPECT_EQ(DarkenTables[2][56], 82);
  EXPECT_EQ(DarkenTables[3][56], 83);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(IdentityRemap[i], i);
    // The yellow remap ignores the source colour and alternates two yellows by the parity of the
    // index, which gives a striped pattern.
    EXPECT_EQ(YellowRemap[i], (i & 1) ? 71 : 70) << i;
    EXPECT_EQ(DoubleShadeTable[i], ShadeTable[ShadeTable[i]]);
    // Every search starts at 9: only the dark self-mapping can go lower.
    if (ShadeTable[i] < 9) {
      EXPECT_EQ(ShadeTable[i], i);
    }
    // Contrast has no self-mapping for dark colours, so its bound holds for all 256 entries.
    EXPECT_GE(ContrastTable[i], 9);
  }
  EXPECT_EQ(CurrentShadeTable, ShadeTable);
}

TEST_F(PaletteTables, StandardColoursNeverComeFromTheLowEntries) {
  GamePalette p = FarPalette();
  // Exact matches below 9 must be passed over.
  Set(&p, 1, 255, 255, 255);
  Set(&p, 2, 0, 0, 0);
  Set(&p, 3, 218, 78, 0);
  // Entries 20 to 22 are near misses of the exact colours at 1 to 3. White must therefore land on
  // 20, although entry 1 matches it perfectly.
  Set(&p, 20, 250, 250, 250);
  Set(&p, 21, 10, 10, 10);
  Set(&p, 22, 210, 80, 0);
  Set(&p, 23, 146, 184, 223);
  *CurrentPalette = p;
  SetGamePalette(CurrentPalette);
  EXPECT_EQ(ColorWhite, 20);
  EXPECT_EQ(ColorRadarWhite, 20);
  EXPECT_EQ(ColorBlack, 21);
  EXPECT_EQ(ColorOrange, 22);
  EXPECT_EQ(ColorSkyBlue, 23);
}

TEST_F(PaletteTables, NearestColourTiesGoToTheLowerIndex) {
  GamePalette p = FarPalette();
  // Entries 40 and 30 each differ from the target by 10 in blue alone, a squared distance of 100;
  // only the index can decide between them.
  Set(&p, 40, 100, 100, 110);
  Set(&p, 30, 100, 100, 90);  // the same distance from (100, 100, 100)
  Set(&p, 200, 100, 100, 100);
  EXPECT_EQ(NearestPaletteIndex(&p, 100, 100, 100, 9), 200);
  // Takes the exact match away, so that the tie between 30 and 40 comes into play.
  Set(&p, 200, 0, 255, 0);
  EXPECT_EQ(NearestPaletteIndex(&p, 100, 100, 100, 9), 30);
  EXPECT_EQ(NearestPaletteIndex(&p, 100, 100, 100, 0), 5);  // grey (100, 100, 100) below 9
  // The last argument is the first index searched: starting at 31 skips entry 30 and leaves 40 as
  // the nearest.
  EXPECT_EQ(NearestPaletteIndex(&p, 100, 100, 100, 31), 40);
  // The packed form is 0x00BBGGRR.
  Set(&p, 90, 1, 2, 250);
  // The low byte 0x01 is red, 0x02 is green and 0xFA, or 250, is blue, which is entry 90 exactly.
  EXPECT_EQ(NearestPaletteIndexRGB(&p, 0x00FA0201u, 0), 90);
  // The top byte 0xAA is dropped, 0x11 and 0x33 change places and 0x22 stays.
  EXPECT_EQ(SwapRedBlue(0xAA112233u), 0x00332211u);
  // The distance is the sum of squares without a root: 9 + 16 + 0 = 25. The differing flags, 9 and
  // 0, do not count.
  EXPECT_EQ(ColourDistance(PaletteEntry{1, 2, 3, 9}, PaletteEntry{4, 6, 3, 0}), 25);
}

TEST_F(PaletteTables, InstallForcesEntryZeroBlackAndSetsTheHardwarePalette) {
  GamePalette p = FarPalette();
  Set(&p, 0, 200, 10, 10);
  Set(&p, 77, 1, 2, 3);
  *CurrentPalette = p;
  SetGamePalette(CurrentPalette);
  // The black entry is written back into the caller's record as well as into the installed copy,
  // so the two agree with the hardware.
  EXPECT_EQ(CurrentPalette->entries[0].red, 0);
  EXPECT_EQ(CurrentPalette->colorRefs[0], 0u);
  EXPECT_EQ(InstalledPalette.entries[0].red, 0);
  EXPECT_EQ(InstalledPalette.entries[77].blue, 3);
  plat::HwPalette* hw = plat::AttachedPalette(PrimarySurface);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(hw, CurrentPalette->ddPalette);
  // Hardware entries are four bytes each, starting with red, green and blue, so e[4] is the red of
  // entry 77 and e[6] its blue.
  uint8_t e[8];
  plat::GetHwPaletteEntries(hw, 0, 1, e);
  plat::GetHwPaletteEntries(hw, 77, 1, e + 4);
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(e[4], 1);
  EXPECT_EQ(e[6], 3);
}

TEST_F(PaletteTables, NullRecordChangesNothing) {
  GamePalette p = FarPalette();
  Set(&p, 50, 101, 101, 101);
  Set(&p, 60, 70, 70, 70);
  *CurrentPalette = p;
  SetGamePalette(CurrentPalette);
  uint8_t shade[256];
  // A snapshot is needed because the tables are globals that an install overwrites in place.
  std::memcpy(shade, ShadeTable, 256);
  uint8_t white = ColorWhite;
  EXPECT_EQ(SetGamePalette(nullptr), 0);
  EXPECT_EQ(std::memcmp(shade, ShadeTable, 256), 0);
  EXPECT_EQ(ColorWhite, white);
}

TEST_F(PaletteTables, Rgb332Ramp) {
  GamePalette p{};
  BuildRgb332Palette(&p);
  const int i = 0b10101110;  // red 5, green 3, blue 2
  // With integer division red is 1275 / 7 = 182 and green 765 / 7 = 109; blue has two bits, so 2
  // of 3 steps gives 170.
  EXPECT_EQ(p.entries[i].red, 5 * 255 / 7);
  EXPECT_EQ(p.entries[i].green, 3 * 255 / 7);
  EXPECT_EQ(p.entries[i].blue, 170);
  EXPECT_EQ(p.colorRefs[i], uint32_t(5 * 255 / 7) | uint32_t(3 * 255 / 7) << 8 | 170u << 16);
  EXPECT_EQ(p.entries[255].red, 255);
  EXPECT_EQ(p.entries[255].blue, 255);
}

TEST_F(PaletteTables, PaletteRangeChangesOnlyTheHardware) {
  GamePalette p = FarPalette();
  *CurrentPalette = p;
  SetGamePalette(CurrentPalette);
  PaletteEntry cycle[256] = {};
  cycle[100] = PaletteEntry{1, 2, 3, 0};
  cycle[101] = PaletteEntry{4, 5, 6, 0};
  cycle[102] = PaletteEntry{7, 8, 9, 0};
  // Both ends of the range are included, and the colours are taken from the same indices of the
  // array, not from its start.
  SetPaletteRange(cycle, 100, 101);
  uint8_t e[12];
  plat::GetHwPaletteEntries(CurrentPalette->ddPalette, 100, 3, e);
  EXPECT_EQ(e[0], 1);
  EXPECT_EQ(e[4], 4);
  EXPECT_EQ(e[8], 255);  // 102 was outside the range
  // The record keeps its old colour, so colour cycling does not alter what the tables were built
  // from.
  EXPECT_EQ(CurrentPalette->entries[100].red, 255);
  // Without a hardware palette nothing happens (and nothing breaks).
  plat::ReleaseHwPalette(CurrentPalette->ddPalette);
  // The null pointer is what marks the hardware palette as absent; the released one must not be
  // left in the record.
  CurrentPalette->ddPalette = nullptr;
  SetPaletteRange(cycle, 0, 255);
}

class PaletteFiles : public DisplayEnv {
 protected:
  void SetUp() override {
    DisplayEnv::SetUp();
    // The test name in the path keeps the tests' directories apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("skyvane_pal_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "Avi");
    // The tests pass relative names to LoadPaletteFile, which resolve against this directory.
    plat::SetCurrentDir(dir_.string());
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    DisplayEnv::TearDown();
  }
  std::filesystem::path dir_;
};

TEST_F(PaletteFiles, ReadsTheColourTableOfABitmap) {
  std::vector<testkit::Rgb> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
  ASSERT_TRUE(testkit::WriteFileBytes((dir_ / "Avi" / "Grey.BMP").string(),
                                      PaletteBmp(colours, 3, 2, {1, 2, 3, 4, 5, 6})));
  GamePalette p = FarPalette();
  ASSERT_EQ(LoadPaletteFile("avi\\greyscale.bmp", &p), 0);  // missing: record unchanged
  EXPECT_EQ(p.entries[40].red, 255);
  // The file was written as Avi/Grey.BMP, so the lookup has to ignore case and accept a backslash
  // as separator.
  ASSERT_EQ(LoadPaletteFile("avi\\grey.bmp", &p), 1);
  EXPECT_EQ(p.entries[40].red, 40);
  EXPECT_EQ(p.entries[40].green, 215);
  EXPECT_EQ(p.entries[40].blue, 20);
  EXPECT_EQ(p.entries[40].flags, 0);
  EXPECT_EQ(p.colorRefs[40], 40u | 215u << 8 | 20u << 16);
}

// Each case damages one thing in a file that otherwise loads, as the last part confirms, so a
// refusal can be put down to that one change.
TEST_F(PaletteFiles, RefusesWhatIsNotAnEightBitBitmap) {
  std::vector<testkit::Rgb> colours(16, testkit::Rgb{9, 9, 9});
  std::vector<uint8_t> good = PaletteBmp(colours, 1, 1, {0});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // 60 bytes hold the 54 bytes of headers but end inside the 64-byte colour table.
  cases.push_back({"short.bmp", std::vector<uint8_t>(good.begin(), good.begin() + 60)});
  auto bits24 = good;
  // Offset 28 is the bits-per-pixel field of the bitmap header; the colour count starts at 46, low
  // byte first.
  bits24[28] = 24;
  cases.push_back({"deep.bmp", bits24});
  auto many = good;
  many[46] = 0x01;
  many[47] = 0x01;  // 257 colours
  cases.push_back({"many.bmp", many});
  auto magic = good;
  magic[0] = 'X';
  cases.push_back({"magic.bmp", magic});
  for (const Case& c : cases) {
    ASSERT_TRUE(testkit::WriteFileBytes((dir_ / c.name).string(), c.bytes));
    GamePalette p = FarPalette();
    EXPECT_EQ(LoadPaletteFile(c.name, &p), 0) << c.name;
    // The file's colours are all 9, so a red of 255 shows that a refused file wrote nothing into
    // the record.
    EXPECT_EQ(p.entries[10].red, 255) << c.name;
  }
  // A short colour table leaves the rest black.
  ASSERT_TRUE(testkit::WriteFileBytes((dir_ / "few.bmp").string(), good));
  GamePalette p = FarPalette();
  ASSERT_EQ(LoadPaletteFile("few.bmp", &p), 1);
  EXPECT_EQ(p.entries[15].red, 9);
  // Index 16 is the first past the file's 16 colours. It held 255 before, so a successful load
  // replaces the whole record.
  EXPECT_EQ(p.entries[16].red, 0);
}

class Surfaces : public DisplayEnv {};

TEST_F(Surfaces, SetUpGivesTheChainAndMapBuffer) {
  EXPECT_TRUE(DirectDrawExists());
  ASSERT_NE(PrimarySurface, nullptr);
  ASSERT_NE(BackBuffer, nullptr);
  ASSERT_NE(MapBufferSurface, nullptr);
  EXPECT_TRUE(plat::SurfaceInSystemMemory(MapBufferSurface));
  EXPECT_EQ(plat::SurfaceKey(MapBufferSurface), -1);
  EXPECT_EQ(DrawSurface, BackBuffer);
  EXPECT_EQ(SurfaceLocked, 0);
  EXPECT_EQ(ClipRect.right, 800);
  EXPECT_EQ(ClipRect.bottom, 600);
  ShutdownDirectDraw();
  EXPECT_FALSE(DirectDrawExists());
  EXPECT_EQ(CurrentPalette, nullptr);
  EXPECT_EQ(PrimarySurface, nullptr);
  // Shutdown must release the surfaces and not merely clear the pointers to them.
  EXPECT_EQ(plat::LiveSurfaceCount(), 0);
}

TEST_F(Surfaces, SetUpNeedsAWindow) {
  DirectDrawReset();
  plat::DestroyGameWindow();
  // A missing window is reported with the out-of-memory code.
  EXPECT_EQ(InitDirectDraw(), plat::kErrOutOfMemory);
}

TEST_F(Surfaces, OneLockAtATime) {
  plat::Surface* other = CreateOffscreenSurface(10, 10, kSurfaceSystemMemory, -1);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(LockSurface(BackBuffer), 1);
  // Locking the surface that is already locked succeeds without counting, while a different
  // surface is refused and the current lock stays as it was.
  EXPECT_EQ(LockSurface(BackBuffer), 1);
  EXPECT_EQ(LockSurface(other), 0);
  EXPECT_EQ(SurfaceLocked, 1);
  EXPECT_EQ(DrawSurface, BackBuffer);
  // Pixel addresses must step by LockedPitch from row to row; the width of 800 would drift into
  // the padding.
  EXPECT_EQ(LockedPitch, plat::SurfacePitch(BackBuffer));
  EXPECT_GT(LockedPitch, 800);  // rows are padded
  // A fill of the locked surface draws nothing.
  LockedBits[0] = 7;
  EXPECT_EQ(FillSurface(BackBuffer, 3), 0);
  EXPECT_EQ(LockedBits[0], 7);
  // Unlike FillSurface, FillRect returns 1 even though nothing was drawn, so its result cannot be
  // used to detect a held lock.
  EXPECT_EQ(FillRect(Rect{0, 0, 10, 10}, 3), 1);
  EXPECT_EQ(LockedBits[0], 7);
  // Locks do not nest: one unlock ends it.
  EXPECT_EQ(UnlockSurface(), 1);
  EXPECT_EQ(SurfaceLocked, 0);
  EXPECT_EQ(LockedBits, nullptr);
  // Unlocking with no lock held also counts as success.
  EXPECT_EQ(UnlockSurface(), 1);
  EXPECT_EQ(LockSurface(other), 1);
  EXPECT_EQ(DrawSurface, other);
  // Releasing the surface that is locked and being drawn to ends the lock and returns DrawSurface
  // to the back buffer, so neither global refers to a released surface.
  ReleaseOffscreenSurface(other);
  EXPECT_EQ(SurfaceLocked, 0);
  EXPECT_EQ(DrawSurface, BackBuffer);
}

TEST_F(Surfaces, ChangingTheTargetEndsALockOnTheOldOne) {
  ASSERT_EQ(LockSurface(BackBuffer), 1);
  SetDrawSurface(PrimarySurface);
  EXPECT_EQ(SurfaceLocked, 0);
  EXPECT_FALSE(plat::IsSurfaceLocked(BackBuffer));
  EXPECT_EQ(LockSurface(PrimarySurface), 1);
  // Setting the same target again keeps the lock; only a change of surface ends it.
  SetDrawSurface(PrimarySurface);
  EXPECT_EQ(SurfaceLocked, 1);
  UnlockSurface();
}

TEST_F(Surfaces, FlipOnlyWhileEnabled) {
  ASSERT_EQ(FillSurface(BackBuffer, 9), 1);
  FlipEnabled = 0;
  FlipScreen();
  EXPECT_EQ(PixelOf(PrimarySurface, 5, 5), 0);
  FlipEnabled = 1;
  FlipScreen();
  EXPECT_EQ(PixelOf(PrimarySurface, 5, 5), 9);
}

TEST_F(Surfaces, FlipFailures) {
  // Empties the message queue first, since a leftover quit would end the retries below too early.
  plat::MessagesReset();
  ASSERT_EQ(FillSurface(BackBuffer, 9), 1);
  // Still drawing: tried again until it goes through.
  plat::TestFailFlips(2, plat::kErrWasStillDrawing);
  FlipScreen();
  EXPECT_EQ(PixelOf(PrimarySurface, 0, 0), 9);
  // Lost: the primary is restored and the frame not shown.
  ASSERT_EQ(FillSurface(BackBuffer, 4), 1);
  plat::TestLoseSurface(PrimarySurface, 1);
  FlipScreen();
  EXPECT_FALSE(plat::IsSurfaceLost(PrimarySurface));
  // The back buffer still holds 4, so no flip took place after the restore.
  EXPECT_EQ(PixelOf(BackBuffer, 0, 0), 4);
  // A quit arriving while the flip waits ends the wait and stays posted.
  plat::MessagesReset();
  plat::PostQuitMessage(0);
  // Far more failures than the wait should get through, so a return shows that the quit ended it.
  plat::TestFailFlips(1000, plat::kErrWasStillDrawing);
  FlipScreen();
  plat::AppMsg msg;
  ASSERT_TRUE(plat::PeekAppMessage(&msg));
  EXPECT_EQ(msg.message, WM_QUIT);
  // Cancels the forced failures still pending, which would otherwise hit later flips.
  plat::TestFailFlips(0, 0);
}

TEST_F(Surfaces, ClearScreenFillsBothBuffers) {
  ASSERT_EQ(FillSurface(PrimarySurface, 5), 1);
  ASSERT_EQ(FillSurface(BackBuffer, 6), 1);
  EXPECT_EQ(PixelOf(PrimarySurface, 799, 599), 5);
  ClearScreen();
  EXPECT_EQ(PixelOf(PrimarySurface, 799, 599), 0);
  EXPECT_EQ(PixelOf(BackBuffer, 0, 0), 0);
}

TEST_F(Surfaces, OffscreenFallsBackToSystemMemory) {
  // At one byte per pixel the 100 x 100 surface needs at least 10000 bytes and goes to system
  // memory, while the 10 x 10 one takes 100 and leaves 900.
  plat::TestSetVideoMemory(1000);
  plat::Surface* s = CreateOffscreenSurface(100, 100, 0, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(plat::SurfaceInSystemMemory(s));
  EXPECT_EQ(plat::SurfaceKey(s), 5);
  plat::Surface* v = CreateOffscreenSurface(10, 10, 0, -1);
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(plat::SurfaceInSystemMemory(v));
  EXPECT_EQ(plat::FreeVideoMemory(), 900);
  SetSurfaceColourKey(v, 12);
  EXPECT_EQ(plat::SurfaceKey(v), 12);
  // Nothing can hold this one: the error box names the call.
  plat::MsgBoxReset();
  EXPECT_EQ(CreateOffscreenSurface(0, 10, 0, -1), nullptr);
  ASSERT_EQ(plat::RecordedBoxes().size(), 1u);
  EXPECT_NE(plat::RecordedBoxes()[0].text.find("CreateSurface()"), std::string::npos);
  // rfind with position 0 can match only at the start, so this checks the prefix of the text.
  EXPECT_EQ(plat::RecordedBoxes()[0].text.rfind("DDERROR ", 0), 0u);
}

TEST_F(Surfaces, LostSurfacesAreRestored) {
  plat::TestLoseAllSurfaces(42);
  EXPECT_TRUE(plat::IsSurfaceLost(PrimarySurface));
  EXPECT_TRUE(plat::IsSurfaceLost(MapBufferSurface));
  // A lock of a lost surface fails and restores the primary.
  EXPECT_EQ(LockSurface(MapBufferSurface), 0);
  EXPECT_EQ(SurfaceLocked, 0);
  EXPECT_FALSE(plat::IsSurfaceLost(PrimarySurface));
  // Only the primary comes back after the failed lock; the surface asked for stays lost until
  // RestoreLostSurfaces runs.
  EXPECT_TRUE(plat::IsSurfaceLost(MapBufferSurface));
  EXPECT_EQ(FillSurface(MapBufferSurface, 1), 0);
  // A primitive's own lock fails the same way and draws nothing.
  SetDrawSurface(MapBufferSurface);
  PutPixel(1, 1, 3);
  EXPECT_EQ(SurfaceLocked, 0);
  RestoreLostSurfaces();
  EXPECT_FALSE(plat::IsSurfaceLost(MapBufferSurface));
  EXPECT_FALSE(plat::IsSurfaceLost(BackBuffer));
  EXPECT_EQ(LockSurface(MapBufferSurface), 1);
  UnlockSurface();
}

TEST(CopyBitmapBits, RowOrderPaddingAndRemap) {
  // There is no fixture here, so the reset has to supply the current palette that reporting the
  // first pixel depends on.
  DirectDrawReset();
  // 3 x 2 source, rows padded to 4 bytes; bottom-up stores the top row last.
  const uint8_t bits[] = {4, 5, 6, 0xEE, 1, 2, 3, 0xEE};
  uint8_t dest[2 * 7];
  std::memset(dest, 0xCC, sizeof dest);
  int32_t first = -1;
  // The result is the destination size, 2 rows of pitch 7, not the 6 pixels copied. A positive
  // height means bottom-up, so the second stored row lands first.
  EXPECT_EQ(CopyBitmapBits(dest, 7, bits, 3, 2, nullptr, &first), 14);
  EXPECT_EQ(dest[0], 1);
  EXPECT_EQ(dest[2], 3);
  EXPECT_EQ(dest[3], 0xCC);
  EXPECT_EQ(dest[7], 4);
  EXPECT_EQ(first, 1);
  uint8_t remap[256];
  for (int i = 0; i < 256; ++i) remap[i] = uint8_t(i + 100);
  // A negative height means the rows are stored top-down, so 4 comes first and is remapped to 104.
  // The first pixel is reported after the remap.
  EXPECT_EQ(CopyBitmapBits(dest, 7, bits, 3, -2, remap, &first), 14);
  EXPECT_EQ(dest[0], 104);
  EXPECT_EQ(dest[9], 103);
  EXPECT_EQ(first, 104);
  // Without a current palette the first pixel is not reported.
  ShutdownDirectDraw();
  CurrentPalette = nullptr;
  first = -1;
  CopyBitmapBits(dest, 7, bits, 3, 2, nullptr, &first);
  EXPECT_EQ(first, -1);
  DirectDrawReset();
}

}  // namespace
