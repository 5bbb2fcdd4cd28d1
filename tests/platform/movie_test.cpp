/*
 * Writes small clips with known pixels, colours and sound, then plays them through the movie
 * player and compares the results. A clip is opened from a file or from memory, MovieToBuffer says
 * where to draw, MovieDoFrame draws the current frame, and MovieNextFrame moves on and feeds the
 * sound. Timing and sound are checked with a test clock and a captured mixer, so no test waits in
 * real time for a frame. Broken, cut-off and special files are covered too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"
#include "testkit/movieclip.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and makes it the player's current folder, which is why the tests
// can open clips by bare name.
class Movie : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    root_ = testkit::MakeTempDir("movie");
    plat::SetCurrentDir(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Frames 0 and 1 share a palette; frame 2 brings another.
  static testkit::ClipLayout Layout() {
    testkit::ClipLayout layout;
    layout.width = 20;
    layout.height = 12;
    layout.frames = 4;
    layout.fps = 10;
    // Frames lie 40 apart at the same spot, so a wrong frame cannot pass for the right one. In
    // frame 3, x 7 and y 5 give 10 + 120 + 12 = 142. Larger layouts go past 255 and wrap in the
    // cast.
    layout.pixel = [](int f, int x, int y) { return static_cast<uint8_t>(10 + f * 40 + x + y); };
    // The mask keeps the products inside a byte: the largest is 3 * 63 = 189. Entry 77 is 0x0D1A27
    // in frames 0 and 1, as 77 & 63 is 13, and 0xFF004D from frame 2 on.
    layout.colour = [](int f, int i) {
      return f < 2 ? 0x010203u * static_cast<uint32_t>(i & 63) : 0xFF0000u | static_cast<uint32_t>(i);
    };
    return layout;
  }
  std::string root_;
};

TEST_F(Movie, DecodesPalettedFramesAndPalettes) {
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/clip.smk", Layout()));
  // The file on disk is in lower case, so this also checks that names match regardless of case.
  plat::Movie* m = plat::MovieOpen("CLIP.SMK", false);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Width, 20);
  EXPECT_EQ(m->Height, 12);
  EXPECT_EQ(m->Frames, 4);
  // A target smaller than the movie, drawn at an offset: cut to fit.
  std::vector<uint8_t> target(16 * 10, 0xEE);
  // From offset 3,2 a 16x10 target has room for 13 columns and 8 rows of the 20x12 movie.
  plat::MovieToBuffer(m, 3, 2, 16, 16, 10, target.data());
  for (int f = 0; f < 4; ++f) {
    ASSERT_EQ(m->FrameNum, f);
    // Set just for the frames that bring a different palette, so frames 1 and 3 must leave it
    // clear.
    EXPECT_EQ(m->NewPalette, f == 0 || f == 2) << f;
    uint32_t c = Layout().colour(f, 77);
    // Three bytes per entry in the order red, green, blue. They are already right before the frame
    // is drawn.
    EXPECT_EQ(m->Palette[77 * 3], static_cast<uint8_t>(c >> 16)) << f;
    EXPECT_EQ(m->Palette[77 * 3 + 1], static_cast<uint8_t>(c >> 8)) << f;
    EXPECT_EQ(m->Palette[77 * 3 + 2], static_cast<uint8_t>(c)) << f;
    plat::MovieDoFrame(m);
    // This pixel lies above and left of the offset, so it must keep its filler value.
    EXPECT_EQ(target[0], 0xEE);
    EXPECT_EQ(target[2 * 16 + 3], Layout().pixel(f, 0, 0)) << f;
    // The target's last pixel, 15,9, shows movie pixel 12,7 once the offset is taken off.
    EXPECT_EQ(target[9 * 16 + 15], Layout().pixel(f, 12, 7)) << f;
    plat::MovieNextFrame(m);
  }
  // The loop steps once more from frame 3, and that step must neither wrap to 0 nor run past the
  // end.
  EXPECT_EQ(m->FrameNum, 3) << "the last frame stays";
  plat::MovieClose(m);
}

TEST_F(Movie, FramesComeAtTheirRate) {
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/clip.smk", Layout()));
  plat::Movie* m = plat::MovieOpen("clip.smk", false);
  ASSERT_NE(m, nullptr);
  plat::TestClockSet(5000);
  EXPECT_EQ(plat::MovieWait(m), 0) << "the first frame is due at once";
  plat::MovieNextFrame(m);
  // At 10 frames a second a frame lasts 100 ms, so frame 1 is still early at 99 and due at 100.
  plat::TestClockAdvance(99);
  EXPECT_NE(plat::MovieWait(m), 0);
  plat::TestClockAdvance(1);
  EXPECT_EQ(plat::MovieWait(m), 0);
  plat::MovieClose(m);
}

TEST_F(Movie, SoundTrackGoesToTheMixer) {
  ASSERT_TRUE(plat::SoundOpen());
  testkit::ClipLayout layout = Layout();
  // Layout gives four frames, too few for the five steps below.
  layout.frames = 10;
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/clip.smk", layout));
  plat::Movie* m = plat::MovieOpen("clip.smk", true);
  ASSERT_NE(m, nullptr);
  plat::SoundTestCapture(true);
  // Stepping is enough to hand over the sound; nothing has to be drawn.
  for (int f = 0; f < 5; ++f) plat::MovieNextFrame(m);
  plat::SoundTestAdvance(300);
  EXPECT_NEAR(plat::SoundTestPeak(), layout.soundLevel, 2);
  plat::MovieVolumePan(m, 0x2000, 0, 32768);
  // Drops what was captured at the old volume, or its louder peak would hide the change.
  plat::SoundTestClearCaptured();
  plat::SoundTestAdvance(100);
  EXPECT_EQ(plat::SoundTestPeak(), 0);
  plat::MovieVolumePan(m, 0x2000, 16384, 32768);  // half: -6 dB
  plat::SoundTestClearCaptured();
  plat::SoundTestAdvance(100);
  EXPECT_NEAR(plat::SoundTestPeak(), layout.soundLevel / 2, 5);
  plat::MovieClose(m);
  // Closing the movie must also release the mixer buffer it played through.
  EXPECT_EQ(plat::SoundBufferCount(), 0);
  // Without sound asked for, nothing reaches the mixer.
  m = plat::MovieOpen("clip.smk", false);
  EXPECT_EQ(plat::SoundBufferCount(), 0);
  plat::MovieClose(m);
}

TEST_F(Movie, MissingOrUnreadableFilesDoNotOpen) {
  testkit::WriteFileText(root_ + "/junk.smk", "this is no movie at all");
  testkit::WriteFileBytes(root_ + "/empty.smk", {});
  EXPECT_EQ(plat::MovieOpen("missing.smk", false), nullptr);
  EXPECT_EQ(plat::MovieOpen("junk.smk", false), nullptr);
  EXPECT_EQ(plat::MovieOpen("empty.smk", false), nullptr);
  EXPECT_EQ(plat::MovieOpen("../clip.smk", false), nullptr);
  EXPECT_EQ(plat::MovieOpen(nullptr, false), nullptr);
  // Only regular files reach the decoder: a FIFO nobody writes to would
  // block its open for ever (checked in a child that is killed if it hangs).
  ASSERT_EQ(::mkfifo((root_ + "/pipe.smk").c_str(), 0600), 0);
  fs::create_directory(root_ + "/folder.smk");
  int code = testkit::RunInChild(
      [] {
        // Success is 0 here, so that the -1 of a killed child and the 1 of a wrongly opened file
        // both fail the check.
        return plat::MovieOpen("pipe.smk", false) == nullptr && plat::MovieOpen("folder.smk", false) == nullptr
                   ? 0
                   : 1;
      },
      10000);
  EXPECT_EQ(code, 0) << "-1: the open blocked";
}

TEST_F(Movie, ClipInMemoryPlaysLikeTheFile) {
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/clip.smk", Layout()));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::ReadWholeFile("clip.smk", &bytes));
  plat::Movie* m = plat::MovieOpenBytes(bytes.data(), bytes.size(), false);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Width, 20);
  EXPECT_EQ(m->Frames, 4);
  std::vector<uint8_t> target(20 * 12);
  plat::MovieToBuffer(m, 0, 0, 20, 20, 12, target.data());
  // Three frames are passed without being drawn, and frame 3 must still come out right, with 142
  // at x 7, y 5.
  for (int f = 0; f < 3; ++f) plat::MovieNextFrame(m);
  plat::MovieDoFrame(m);
  EXPECT_EQ(target[5 * 20 + 7], Layout().pixel(3, 7, 5));
  plat::MovieClose(m);
  // The first 100 bytes are a real beginning of a clip but not enough to open.
  EXPECT_EQ(plat::MovieOpenBytes(bytes.data(), 100, false), nullptr);
}

// The fuzz target's seeds: small clips as the player meets them. Clips
// depend on the encoder's version, so they are checked by playing them, not
// byte for byte; SKYVANE_WRITE_CORPUS=1 writes them afresh.
TEST_F(Movie, FuzzSeedClipsPlay) {
  const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/movie/";
  testkit::ClipLayout palettes = Layout();
  palettes.sound = false;
  testkit::ClipLayout sound = Layout();
  sound.width = 64;
  sound.height = 40;
  sound.frames = 6;
  sound.soundRate = 11025;
  const std::pair<const char*, const testkit::ClipLayout*> clips[] = {{"palettes.avi", &palettes},
                                                                       {"sound.avi", &sound}};
  // Both clips are opened with sound asked for, the silent one too, so the mixer has to be open
  // first.
  ASSERT_TRUE(plat::SoundOpen());
  for (const auto& [name, layout] : clips) {
    // Writing comes before reading, so a run that renews the clips also plays the new ones.
    if (std::getenv("SKYVANE_WRITE_CORPUS")) {
      ASSERT_TRUE(testkit::WriteMovieClip(dir + name, *layout));
    }
    // The bare names below are looked up in the current folder, so it has to move from the test's
    // own folder to the seeds.
    plat::SetCurrentDir(dir);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(plat::ReadWholeFile(name, &bytes)) << name;
    plat::Movie* m = plat::MovieOpenBytes(bytes.data(), bytes.size(), true);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->Frames, layout->frames) << name;
    plat::MovieClose(m);
  }
}

TEST_F(Movie, FileEndingEarlyShortensTheMovie) {
  testkit::ClipLayout layout = Layout();
  layout.width = 64;
  layout.height = 48;
  layout.frames = 8;
  // Without sound the bytes at the end of the file are mostly picture, which lets the cut be
  // reckoned in frames.
  layout.sound = false;
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/clip.smk", layout));
  // Cut off the index and about three and a half frames.
  auto size = fs::file_size(root_ + "/clip.smk");
  // A frame takes 64 * 48 = 3072 bytes at one byte a pixel, so 10752 bytes go.
  fs::resize_file(root_ + "/clip.smk", size - 64 * 48 * 7 / 2);
  plat::Movie* m = plat::MovieOpen("clip.smk", false);
  ASSERT_NE(m, nullptr);
  // More steps than the clip ever had, so playing is sure to run into the cut.
  for (int i = 0; i < 20; ++i) plat::MovieNextFrame(m);
  EXPECT_LT(m->Frames, 8);
  // Callers can tell the end by comparing FrameNum with Frames, so the count has to drop to what
  // could be read, or the last frame would never be reached.
  EXPECT_EQ(m->FrameNum + 1, m->Frames) << "the movie still reaches its last frame";
  plat::MovieClose(m);
}

}  // namespace
