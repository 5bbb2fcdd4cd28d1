/*
 * Plays small generated clips through the movie player and checks file names, volume, drawing,
 * timing, messages and the mode change that follows a movie. The fixture sets up a temporary data
 * folder, a window and the DirectDraw surfaces; tests write clips there, start them with PlayMovie
 * and move the clock with plat::SoundTestAdvance, mostly through Run. CurrentMovie is the movie
 * being shown, while MovieObject can outlive it until the end message is handled. Playback reports
 * its end or failure through the message queue, so tests count messages and empty the queue
 * between steps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/mmtimer.h"
#include "platform/sound.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/smacker.h"
#include "shell/winmain.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"
#include "testkit/movieclip.h"

namespace {

namespace fs = std::filesystem;

// Taking the messages empties the queue, so a later count covers only what was posted since the
// last call.
std::vector<uint32_t> TakeMessages() {
  std::vector<uint32_t> out;
  plat::AppMsg m;
  while (plat::PeekAppMessage(&m)) out.push_back(m.message);
  return out;
}

int Count(const std::vector<uint32_t>& messages, uint32_t which) {
  return static_cast<int>(std::count(messages.begin(), messages.end(), which));
}

class Smacker : public ::testing::Test {
 protected:
  // Order matters: the current directory is set before InitBasePath takes its path from it, and
  // the window and screen size exist before InitDirectDraw builds on them. AppActive must be 1, as
  // an inactive game does not advance its movie.
  void SetUp() override {
    testkit::ResetGame();
    root_ = testkit::MakeTempDir("smacker");
    fs::create_directories(root_ + "/avi");
    plat::SetCurrentDir(root_);
    InitBasePath();
    AppActive = 1;
    ASSERT_TRUE(plat::CreateGameWindow("movie test", 640, 480));
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenRect = Rect{0, 0, 640, 480};
    ASSERT_EQ(InitDirectDraw(), 0);
  }
  // The movie is stopped first, while the audio and the surfaces it uses still exist.
  void TearDown() override {
    StopMovie();
    ShutdownAudio();
    DirectDrawReset();
    fs::remove_all(root_);
  }
  // The primary surface's pixels, row by row.
  static std::vector<uint8_t> Screen() {
    // An empty result means that the surface could not be locked. Rows are stepped by pitch, which
    // may be larger than the width, and only the visible bytes of each are copied, so pixel (x, y)
    // is at y * ScreenWidth + x.
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    std::vector<uint8_t> out;
    if (plat::Lock(PrimarySurface, &bits, &pitch) != plat::kDisplayOk) return out;
    for (int y = 0; y < ScreenHeight; ++y) out.insert(out.end(), bits + y * pitch, bits + y * pitch + ScreenWidth);
    plat::Unlock(PrimarySurface);
    return out;
  }
  static std::vector<PaletteEntry> ScreenPalette() {
    std::vector<PaletteEntry> out(256);
    // Reads the palette attached to the primary surface and not CurrentPalette, because a movie
    // changes the former and leaves the game's record alone.
    plat::GetHwPaletteEntries(plat::AttachedPalette(PrimarySurface), 0, 256,
                              reinterpret_cast<uint8_t*>(out.data()));
    return out;
  }
  static testkit::ClipLayout Clip(int width, int height, int frames) {
    testkit::ClipLayout layout;
    layout.width = width;
    layout.height = height;
    layout.frames = frames;
    // Ten frames a second make one frame last 100 ms; the running times in the tests are worked
    // out from that.
    layout.fps = 10;
    // Gives 1 to 250, never 0, so a clip pixel cannot be mistaken for the cleared screen around
    // it. The frame number shifts every pixel by one: the top left corner is 1 in frame 0 and 2 in
    // frame 1.
    layout.pixel = [](int f, int x, int y) { return static_cast<uint8_t>(1 + (x * 7 + y * 3 + f) % 250); };
    // Red rises by 3 with each index and wraps after 80, green is 0 and blue is 0x77. Index 100
    // gives 20 * 3 = 60 red, so 0x3C0077.
    layout.colour = [](int, int i) { return 0x030000u * static_cast<uint32_t>(i % 80) + 0x77u; };
    return layout;
  }
  // Lets time pass in 10 ms steps, pumping the movie and handling the
  // movie messages as the main loop would; returns every message seen.
  static std::vector<uint32_t> Run(uint32_t ms, bool frames = false) {
    std::vector<uint32_t> seen;
    // Without frames the movie alone is pumped and messages are collected but not acted on. With
    // frames a whole mode frame runs and each message also goes to MainWndProc, which is what lets
    // a sequence move on to its next movie or mode.
    for (uint32_t t = 0; t < ms; t += 10) {
      plat::SoundTestAdvance(10);
      if (frames) {
        RunModeFrame(0);
      } else {
        PumpCurrentMovie();
      }
      plat::AppMsg m;
      while (plat::PeekAppMessage(&m)) {
        seen.push_back(m.message);
        if (frames) MainWndProc(m.message, m.wParam, m.lParam);
      }
    }
    return seen;
  }
  std::string root_;
};

TEST_F(Smacker, FileNames) {
  struct Case {
    const char* name;
    int lowSpec;
    int localAvi;
    const char* file;
  } cases[] = {
      {"act2", 1, 0, "act2.smk"},       {"cine3", 1, 0, "cine3sml.smk"}, {"ostrel", 1, 0, "ostrel.smk"},
      {"credits", 1, 0, "credits.smk"}, {"portal", 1, 0, "portal.smk"},  {"cine3", 0, 0, "cine3.smk"},
      {"cine3", 1, 1, "cine3.smk"},     {"act3", 1, 0, "act3sml.smk"},
  };
  // Only low-spec machines without the local movies get the small version, and not for every name:
  // cine3 becomes cine3sml.smk, while act2, ostrel, credits and portal keep theirs.
  for (const Case& c : cases) {
    LowSpecMachine = c.lowSpec;
    LocalAviFlag = c.localAvi;
    char out[64];
    MovieFileName(out, sizeof out, c.name);
    EXPECT_STREQ(out, c.file) << c.name << " " << c.lowSpec << c.localAvi;
  }
  // Six bytes hold five letters and the terminator, so the name is cut and its extension is lost,
  // but the buffer is not overrun.
  char tiny[6];
  MovieFileName(tiny, sizeof tiny, "cinematic");
  EXPECT_STREQ(tiny, "cinem");
}

TEST_F(Smacker, VolumeMapping) {
  // Above -2000 the result is 0x8000 plus three times the effects volume: 32768 - 3000 = 29768,
  // and 32768 - 5997 = 26771 at -1999. At -2000 it drops straight to 0 instead of going on to
  // 26768.
  EXPECT_EQ(MovieVolumeFromEffects(-1000), 29768);
  EXPECT_EQ(MovieVolumeFromEffects(-2000), 0);
  EXPECT_EQ(MovieVolumeFromEffects(-1999), 26771);
  EXPECT_EQ(MovieVolumeFromEffects(0), 0x8000);
  EXPECT_EQ(MovieVolumeFromEffects(-10000), 0);
}

TEST_F(Smacker, MovieSoundFollowsTheEffectsVolume) {
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/avi/cine2.smk", Clip(16, 8, 20)));
  ASSERT_EQ(InitAudio(), 1);
  plat::SoundTestCapture(true);
  GameInfo.EffectsVolume = -2000;
  PlayMovie("cine2.smk");
  ASSERT_NE(CurrentMovie, nullptr);
  EXPECT_EQ(SmackerHasSound, 1);
  Run(500);
  EXPECT_EQ(plat::SoundTestPeak(), 0) << "-2000 and below: the movie is silent";
  StopMovie();
  GameInfo.EffectsVolume = 0;
  PlayMovie("cine2.smk");
  // Clears what the silent half captured, so the peak measured next belongs to this playback.
  plat::SoundTestClearCaptured();
  Run(500);
  EXPECT_NEAR(plat::SoundTestPeak(), 6000, 2);
}

TEST_F(Smacker, MissingMovieEndsAtOnce) {
  // A missing file counts as finished, not failed, so whatever waits for the movie simply goes on.
  // Its digit must not raise CinematicsSeen, and a path leading out of the movie folder is treated
  // like a missing file.
  PlayMovie("cine7.smk");
  EXPECT_EQ(CurrentMovie, nullptr);
  auto m = TakeMessages();
  EXPECT_EQ(Count(m, kMovieFinishedMessage), 1);
  PlayMovie("../../etc/passwd");
  EXPECT_EQ(Count(TakeMessages(), kMovieFinishedMessage), 1);
  EXPECT_EQ(GameInfo.CinematicsSeen, 0);
}

TEST_F(Smacker, UnreadableOrUnstartableMovieReportsFailure) {
  // The file exists but cannot be read as a movie, which is reported as failed. Just one message
  // may come, or the waiting code would react twice.
  testkit::WriteFileText(root_ + "/avi/cine2.smk", "not a movie");
  PlayMovie("cine2.smk");
  EXPECT_EQ(CurrentMovie, nullptr);
  EXPECT_EQ(MovieObject, nullptr);
  auto m = TakeMessages();
  EXPECT_EQ(Count(m, kMovieFailedMessage), 1);
  EXPECT_EQ(Count(m, kMovieFinishedMessage), 0);
  // A frame timer that cannot start: failed, and nothing left to free twice.
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/avi/cine3.smk", Clip(16, 8, 3)));
  // The clip itself is good, so the failure comes after the movie was opened and its object has to
  // be cleared again. The StopMovie at the end must then find nothing to do.
  plat::TestFailNextTimer();
  PlayMovie("cine3.smk");
  EXPECT_EQ(CurrentMovie, nullptr);
  EXPECT_EQ(MovieObject, nullptr);
  EXPECT_EQ(Count(TakeMessages(), kMovieFailedMessage), 1);
  StopMovie();
}

TEST_F(Smacker, CinematicsSeenOnlyRises) {
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/avi/cine4.smk", Clip(8, 8, 2)));
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/avi/cine1.smk", Clip(8, 8, 2)));
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/avi/cinema.smk", Clip(8, 8, 2)));
  // Starts between the two numbered clips: cine4 raises the value from 2 to 4, and cine1 must not
  // lower it again. In cinema.smk a letter stands where the digit would be.
  GameInfo.CinematicsSeen = 2;
  PlayMovie("cine4.smk");
  EXPECT_EQ(GameInfo.CinematicsSeen, 4);
  PlayMovie("cine1.smk");
  EXPECT_EQ(GameInfo.CinematicsSeen, 4);
  PlayMovie("cinema.smk");
  EXPECT_EQ(GameInfo.CinematicsSeen, 4) << "only a digit counts";
}

TEST_F(Smacker, FrameIsDrawnCentredWithItsPalette) {
  struct Case {
    int width, height, x, y;
  } cases[] = {{32, 24, 304, 228}, {33, 25, 303, 227}, {640, 480, 0, 0}};
  for (const Case& c : cases) {
    // Each size needs a fresh screen and palette, so the fixture is set up again. The corners are
    // half of what is left over, rounded down: (640 - 32) / 2 = 304, and 607 / 2 = 303 for width
    // 33.
    SetUp();
    // Red 9 and a blue equal to the index mark the game's own colours, so a replaced entry can be
    // told from a kept one.
    for (int i = 0; i < 256; ++i) CurrentPalette->entries[i] = PaletteEntry{9, 8, static_cast<uint8_t>(i), 0};
    SetGamePalette(CurrentPalette);
    testkit::ClipLayout layout = Clip(c.width, c.height, 3);
    ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/avi/act2.smk", layout));
    PlayMovie("act2.smk");
    ASSERT_NE(CurrentMovie, nullptr);
    // FrameNum counts on once a frame has been drawn, so it reads 1 while frame 0 is on the
    // screen.
    ASSERT_EQ(CurrentMovie->smack->FrameNum, 1) << "starting showed frame 0";
    const auto screen = Screen();
    ASSERT_EQ(screen.size(), 640u * 480u);
    for (int y = 0; y < 480; y += 1) {
      for (int x = 0; x < 640; x += 1) {
        bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
        uint8_t expected = inside ? layout.pixel(0, x - c.x, y - c.y) : 0;
        ASSERT_EQ(screen[y * 640 + x], expected) << c.width << " at " << x << "," << y;
      }
    }
    const auto pal = ScreenPalette();
    for (int i = 1; i < 256; ++i) {
      uint32_t rgb = layout.colour(0, i);
      // A movie replaces entries 10 to 245; the ten at each end keep the game's colours. Entry 100
      // therefore turns from red 9 to 60, while entry 5 stays at 9.
      bool movie = i >= 10 && i <= 245;
      EXPECT_EQ(pal[i].red, movie ? static_cast<uint8_t>(rgb >> 16) : 9) << i;
      EXPECT_EQ(pal[i].blue, movie ? static_cast<uint8_t>(rgb) : i) << i;
      EXPECT_EQ(pal[i].flags, movie ? kPaletteNoCollapse : 0) << i;
    }
    EXPECT_EQ(CurrentPalette->entries[100].red, 9) << "the game's palette record is left alone";
    StopMovie();
    EXPECT_EQ(Screen()[c.y * 640 + c.x], 0) << "stopping clears the screen";
  }
}

TEST_F(Smacker, PlaysToTheEndAndReportsOnce) {
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/avi/cine2.smk", Clip(16, 8, 5)));
  PlayMovie("cine2.smk");
  ASSERT_NE(CurrentMovie, nullptr);
  EXPECT_EQ(CurrentMovie->timerRunning, 1);
  // Frame 0 is shown at the start and frames 1 to 3 at 100, 200 and 300 ms, so FrameNum is 4 after
  // 350 ms. The last frame and the end message fall in the next 100 ms, and later pumping must not
  // report the end again.
  auto seen = Run(350);
  EXPECT_EQ(CurrentMovie->smack->FrameNum, 4);
  EXPECT_EQ(Count(seen, kMovieFinishedMessage), 0);
  seen = Run(100);
  EXPECT_EQ(Count(seen, kMovieFinishedMessage), 1);
  EXPECT_EQ(CurrentMovie->playing, 0);
  seen = Run(500);
  EXPECT_EQ(Count(seen, kMovieFinishedMessage), 0);
  // The frame timer only marks frames due.
  CurrentMovie->frameDue = 0;
  plat::SoundTestAdvance(50);
  EXPECT_EQ(CurrentMovie->frameDue, 1);
  StopMovie();
  EXPECT_EQ(plat::PeriodicTimerCount(), 0);
}

TEST_F(Smacker, LosingFocusFreezesTheMovie) {
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/avi/cine2.smk", Clip(16, 8, 20)));
  PlayMovie("cine2.smk");
  Run(200);
  int frame = CurrentMovie->smack->FrameNum;
  AppActive = 0;
  // Half a second would be five frames for an active game. None may be shown, and playback goes on
  // from the same frame afterwards.
  Run(500);
  EXPECT_EQ(CurrentMovie->smack->FrameNum, frame);
  AppActive = 1;
  Run(200);
  EXPECT_GT(CurrentMovie->smack->FrameNum, frame);
}

TEST_F(Smacker, LostSurfaceIsRestoredForTheNextFrame) {
  testkit::ClipLayout layout = Clip(16, 8, 6);
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/avi/cine2.smk", layout));
  PlayMovie("cine2.smk");
  ASSERT_NE(CurrentMovie, nullptr);
  plat::TestLoseSurface(CurrentMovie->surface, 99);
  Run(100);
  ASSERT_EQ(CurrentMovie->smack->FrameNum, 2);
  EXPECT_FALSE(plat::IsSurfaceLost(CurrentMovie->surface));
  // Row 236, column 312 is the clip's top left corner: (480 - 8) / 2 and (640 - 16) / 2. It must
  // hold 2; a 1 would be frame 0 still standing there.
  EXPECT_EQ(Screen()[236 * 640 + 312], layout.pixel(1, 0, 0)) << "frame 1 drawn after the restore";
}

TEST_F(Smacker, StopCurrentMovieReportsTheEnd) {
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/avi/cine2.smk", Clip(16, 8, 20)));
  PlayMovie("cine2.smk");
  // Kept because StopCurrentMovie clears CurrentMovie but leaves the object alive. The messages
  // are not dispatched here, so MovieObject still holds it until TearDown stops it. A second call
  // finds no movie and posts nothing.
  SmackerMovie* movie = CurrentMovie;
  StopCurrentMovie();
  EXPECT_EQ(CurrentMovie, nullptr);
  EXPECT_EQ(movie->playing, 0);
  EXPECT_EQ(MovieObject, movie) << "deleted by the end message's handler";
  EXPECT_EQ(Count(TakeMessages(), kMovieFinishedMessage), 1);
  StopCurrentMovie();
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(Smacker, IntroSequenceLogoThenCinematicThenMenus) {
  // The logo is looked for in the data root, the cinematic in the avi folder.
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/ostrel.smk", Clip(24, 16, 3)));
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/avi/cine1.smk", Clip(40, 30, 4)));
  ResetMovieState();
  GameInfo.GameMode = kModeIntro;
  GameInfo.ModeFirstFrame = 1;
  std::vector<std::string> played;
  // The limit of 300 steps, 3 seconds, only guards against a sequence that never ends; the clips
  // have 3 and 4 frames, about 0.7 seconds together.
  for (int t = 0; t < 300 && GameInfo.GameMode == kModeIntro; ++t) {
    plat::SoundTestAdvance(10);
    RunModeFrame(0);
    // A name is noted when it differs from the last one, so each movie appears once however many
    // steps it lasts.
    if (CurrentMovie && (played.empty() || played.back() != CurrentMovie->fileName))
      played.push_back(CurrentMovie->fileName);
    plat::AppMsg m;
    while (plat::PeekAppMessage(&m)) MainWndProc(m.message, m.wParam, m.lParam);
  }
  EXPECT_EQ(played, (std::vector<std::string>{"ostrel.smk", "cine1.smk"}));
  EXPECT_EQ(GameInfo.GameMode, kModeMenus);
  EXPECT_EQ(GetMovieState(), -1);
  EXPECT_EQ(GameInfo.CinematicsSeen, 1);
  EXPECT_EQ(MovieObject, nullptr);
}

TEST_F(Smacker, IntroSequenceWithoutMoviesGoesStraightToTheMenus) {
  ResetMovieState();
  GameInfo.GameMode = kModeIntro;
  GameInfo.ModeFirstFrame = 1;
  // A missing movie finishes at once, so ten frames are enough to run through the whole sequence.
  Run(100, true);
  EXPECT_EQ(GameInfo.GameMode, kModeMenus);
  EXPECT_EQ(GetMovieState(), -1);
}

TEST_F(Smacker, MovieModeRequestsTheModeAfterTheMovie) {
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/avi/cine2sml.smk", Clip(16, 8, 3)));
  // MovieName holds the bare name cine2; on a low-spec machine that resolves to cine2sml.smk, the
  // only clip written here.
  LowSpecMachine = 1;
  std::snprintf(GameInfo.MovieName, sizeof GameInfo.MovieName, "%s", "cine2");
  GameInfo.GameMode = kModeMovie;
  GameInfo.ModeFirstFrame = 1;
  GameInfo.ModeAfterMovie = kModeGame;
  // The game mode is reached; with no mission to load it goes back to the
  // menus a frame later.
  bool reachedGame = false;
  // Checked after every single step, because the game mode lasts too briefly to be seen after a
  // longer run.
  for (uint32_t t = 0; t < 1000 && !reachedGame; t += 10) {
    Run(10, true);
    reachedGame = GameInfo.GameMode == kModeGame;
  }
  EXPECT_TRUE(reachedGame);
  EXPECT_EQ(MovieObject, nullptr);
  EXPECT_EQ(GameInfo.CinematicsSeen, 2);
}

TEST_F(Smacker, CreditsRow) {
  ASSERT_TRUE(testkit::WriteMovieClip(root_ + "/credits.smk", Clip(16, 8, 2)));
  SetMovieState(4);
  MovieSequenceStart();
  ASSERT_NE(CurrentMovie, nullptr);
  EXPECT_EQ(CurrentMovie->fileName, "credits.smk");
  // Called directly where the end message's handler would normally do it. It deletes the movie,
  // resets the state to -1 and asks for the menus.
  MovieSequenceFinish();
  EXPECT_EQ(MovieObject, nullptr);
  EXPECT_EQ(GetMovieState(), -1);
  EXPECT_EQ(GameInfo.NextGameMode, kModeMenus);
  // None of these numbers may leave a movie behind, and the out-of-range ones, such as -1 and 99,
  // must get through both calls.
  for (int row : {2, 3, -1, 5, 99}) {
    SetMovieState(row);
    MovieSequenceStart();
    MovieSequenceFinish();
    EXPECT_EQ(CurrentMovie, nullptr);
  }
}

}  // namespace
