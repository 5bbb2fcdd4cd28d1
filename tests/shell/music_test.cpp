/*
 * Runs the streamed music player from file to sound: WAV files are written under audio/music in a
 * temporary directory, PlayMusic opens them, and SoundTestAdvance moves the test clock while the
 * output is captured. The stream is judged by the loudness of that capture, by the messages posted
 * and by globals such as MusicBuffer and CurrentMusicName. A piece that plays once announces its
 * end with kMusicEndedMessage, and the window procedure then stops the stream. The last test uses
 * the SDL backend with real time and threads instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/mmtimer.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "shell/audio.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/music.h"
#include "shell/winmain.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"
#include "testkit/wav.h"

namespace {

namespace fs = std::filesystem;

int TakeMessages(uint32_t which) {
  int n = 0;
  plat::AppMsg m;
  while (plat::PeekAppMessage(&m))
    if (m.message == which) ++n;
  return n;
}

class Music : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    root_ = testkit::MakeTempDir("music");
    fs::create_directories(root_ + "/audio/music");
    plat::SetCurrentDir(root_);
    InitBasePath();
    ASSERT_EQ(InitAudio(), 1);
    plat::MessagesReset();
    plat::SoundTestCapture(true);
  }
  void TearDown() override {
    ShutdownAudio();
    fs::remove_all(root_);
  }
  // A steady tone, so every stretch of real music is loud.
  void Piece(const std::string& name, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t ms) {
    ASSERT_TRUE(testkit::WriteWav(root_ + "/audio/music/" + name, channels, rate, bits,
                                  testkit::Tone(rate, channels, ms, 1000, 12000)));
  }
  // Milliseconds of captured output since the last clear whose peak is
  // above a small threshold, counted in 10 ms windows.
  static std::vector<bool> LoudWindows() {
    const auto& c = plat::SoundTestCaptured();
    std::vector<bool> out;
    // 441 stereo frames are 10 ms of output at 44100 Hz, so 8000 ms give the 800 windows the
    // looping test counts. A shorter remainder is left out.
    const size_t window = 441 * 2;
    for (size_t at = 0; at + window <= c.size(); at += window) {
      int peak = 0;
      for (size_t i = at; i < at + window; ++i) peak = std::max(peak, std::abs(static_cast<int>(c[i])));
      out.push_back(peak > 1000);
    }
    return out;
  }
  std::string root_;
};

TEST_F(Music, OnceOnlyPiecePlaysOutThenPostsTheEndOnce) {
  struct Case {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    uint32_t ms;
  } cases[] = {
      {1, 22050, 16, 500},   // shorter than the 3 s buffer
      {2, 22050, 8, 700},    // 8-bit: silence is 0x80
      {2, 44100, 16, 4000},  // longer than the 1.5 s buffer: ends in a refill
      {1, 11025, 8, 7300},   // 6 s buffer, ends in a refill
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh reset; the ShutdownAudio at the loop's end pairs with the
    // InitAudio done in here.
    SetUp();
    Piece("once.wav", c.channels, c.rate, c.bits, c.ms);
    PlayMusic("once.wav", 0);
    ASSERT_NE(MusicBuffer, 0u);
    // The size follows the sample rate alone, so the playing time depends on the format: 132300
    // bytes at 22050 Hz last 3 s in mono 16-bit, while 264600 bytes at 44100 Hz last 1.5 s in
    // stereo 16-bit.
    EXPECT_EQ(MusicBufferBytes, 6 * c.rate);
    uint32_t endedAt = 0;
    // The extra 3000 ms bound the wait when no message comes.
    for (uint32_t t = 10; t <= c.ms + 3000 && endedAt == 0; t += 10) {
      plat::SoundTestAdvance(10);
      if (plat::PendingMessageCount() > 0) endedAt = t;
    }
    ASSERT_NE(endedAt, 0u) << c.ms;
    EXPECT_EQ(TakeMessages(kMusicEndedMessage), 1);
    auto loud = LoudWindows();
    int lastLoud = -1;
    for (size_t i = 0; i < loud.size(); ++i)
      if (loud[i]) lastLoud = static_cast<int>(i);
    // All of the piece was heard, once, before the end was announced.
    EXPECT_NEAR(lastLoud * 10, static_cast<int>(c.ms), 20) << c.ms;
    EXPECT_GE(endedAt + 10, c.ms) << "the end message came before the music ended";
    // The end may be noticed late by two waits of MusicQuarterMs / 4, plus 20 ms for the coarse
    // steps of this test.
    EXPECT_LE(endedAt, c.ms + 2 * (MusicQuarterMs / 4) + 20);
    // For the 500 ms piece this stops at window 47, leaving out the last two, where the tone may
    // end partway.
    for (size_t i = 0; i + 2 < loud.size() && i * 10 + 20 < c.ms; ++i) EXPECT_TRUE(loud[i]) << i;
    // The stream keeps running silently until the handler stops it.
    plat::SoundTestAdvance(2000);
    EXPECT_EQ(TakeMessages(kMusicEndedMessage), 0) << "posted once";
    // It is this call, not the end of the data, that frees the buffer, stops the timer and clears
    // the name.
    MainWndProc(kMusicEndedMessage, 0, 0);
    EXPECT_EQ(MusicBuffer, 0u);
    EXPECT_EQ(MusicTimerRunning, 0);
    EXPECT_STREQ(CurrentMusicName, "");
    ShutdownAudio();
  }
}

TEST_F(Music, LoopingPieceKeepsTheBufferFilled) {
  // The buffer lasts 1.5 s in this format (132300 bytes at 88200 a second). One filling must
  // therefore go through the 250 ms piece six times, while the 2600 ms piece reaches its end
  // during a later refill.
  for (uint32_t ms : {250u, 2600u}) {
    SetUp();
    Piece("loop.wav", 2, 22050, 16, ms);
    PlayMusic("loop.wav", 1);
    ASSERT_NE(MusicBuffer, 0u);
    plat::SoundTestAdvance(8000);
    EXPECT_EQ(TakeMessages(kMusicEndedMessage), 0);
    auto loud = LoudWindows();
    ASSERT_EQ(loud.size(), 800u);
    EXPECT_EQ(std::count(loud.begin(), loud.end(), false), 0) << "no gap in a looping piece of " << ms;
    ShutdownAudio();
  }
}

TEST_F(Music, VolumeSilenceStopsAndReturnRestarts) {
  GameInfo.MusicVolume = -1500;
  Piece("title.wav", 1, 22050, 16, 4000);
  PlayMusic("title.wav", 1);
  ASSERT_NE(MusicBuffer, 0u);
  EXPECT_EQ(plat::SoundGetVolume(MusicBuffer), -1500);
  plat::SoundTestAdvance(1000);
  // At -10000 the buffer and its timer are given up instead of playing on unheard. The name and
  // the looping state must outlive them, because the next SetMusicVolume restarts the piece from
  // both.
  SetMusicVolume(-10000, 0);
  EXPECT_EQ(MusicBuffer, 0u);
  EXPECT_EQ(plat::PeriodicTimerCount(), 0);
  EXPECT_STREQ(CurrentMusicName, "title.wav");
  SetMusicVolume(-800, 0);
  ASSERT_NE(MusicBuffer, 0u);
  EXPECT_EQ(MusicLooping, 1);
  EXPECT_EQ(plat::SoundGetVolume(MusicBuffer), -800);
  // Begins at 1 so that a call which leaves it untouched cannot pass for position 0.
  uint32_t at = 1;
  plat::SoundGetPosition(MusicBuffer, &at);
  EXPECT_EQ(at, 0u) << "the piece starts again from its beginning";
  plat::SoundTestAdvance(500);
  EXPECT_TRUE(plat::SoundIsPlaying(MusicBuffer));
  // Volume 0 means the options' music volume.
  SetMusicVolume(0, 0);
  EXPECT_EQ(plat::SoundGetVolume(MusicBuffer), -1500);
}

TEST_F(Music, SilentSettingOnlyRemembersThePiece) {
  GameInfo.MusicVolume = -10000;
  Piece("title.wav", 1, 22050, 16, 1000);
  PlayMusic("title.wav", 1);
  EXPECT_EQ(MusicBuffer, 0u);
  EXPECT_STREQ(CurrentMusicName, "title.wav");
  // The player turns the music up on the sound screen.
  GameInfo.MusicVolume = -500;
  SetMusicVolume(0, 0);
  ASSERT_NE(MusicBuffer, 0u) << "the remembered piece comes in when the music is raised";
  EXPECT_EQ(plat::SoundGetVolume(MusicBuffer), -500);
  EXPECT_TRUE(plat::SoundIsPlaying(MusicBuffer));
}

TEST_F(Music, BadPiecesNeverPlay) {
  auto pcm = testkit::Pcm16(testkit::Tone(22050, 1, 300, 440, 8000));
  testkit::WavOptions adpcm;
  adpcm.formatTag = 2;
  adpcm.fmtSize = 20;
  testkit::WavOptions shortFmt;
  shortFmt.fmtSize = 12;
  testkit::WavOptions zeroRate;
  zeroRate.zeroByteRate = true;
  testkit::WavOptions longRiff;
  longRiff.riffLengthDelta = 100;
  auto bigData = testkit::WavBytes(1, 22050, 16, pcm);
  // Bytes 40 to 43 hold the data chunk's length, lowest byte first. With these two changed it
  // claims over two billion bytes, where the file has 13230 bytes of samples.
  bigData[40] = 0xFF;
  bigData[43] = 0x7F;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"adpcm.wav", testkit::WavBytes(1, 22050, 16, pcm, adpcm)},
      {"short.wav", testkit::WavBytes(1, 22050, 16, pcm, shortFmt)},
      {"zero.wav", testkit::WavBytes(1, 22050, 16, pcm, zeroRate)},
      {"long.wav", testkit::WavBytes(1, 22050, 16, pcm, longRiff)},
      {"big.wav", bigData},
      {"junk.wav", {'R', 'I', 'F', 'F'}},
  };
  for (const Case& c : cases) {
    testkit::WriteFileBytes(root_ + "/audio/music/" + c.name, c.bytes);
    PlayMusic(c.name, 1);
    EXPECT_EQ(MusicBuffer, 0u) << c.name;
    EXPECT_EQ(plat::PeriodicTimerCount(), 0) << c.name;
  }
  PlayMusic("missing.wav", 1);
  EXPECT_EQ(MusicBuffer, 0u);
  // A name that climbs out of the music directory must not start a stream either.
  PlayMusic("../../etc/passwd", 1);
  EXPECT_EQ(MusicBuffer, 0u);
  // An empty data chunk loops without hanging.
  testkit::WriteFileBytes(root_ + "/audio/music/empty.wav", testkit::WavBytes(1, 22050, 16, {}));
  PlayMusic("empty.wav", 1);
  plat::SoundTestAdvance(500);
  StopMusic(1);
}

TEST_F(Music, StopKeepsOrForgetsTheName) {
  Piece("a.wav", 1, 22050, 16, 1000);
  PlayMusic("a.wav", 1);
  StopMusic(0);
  EXPECT_EQ(MusicBuffer, 0u);
  EXPECT_STREQ(CurrentMusicName, "a.wav");
  StopMusic(1);
  EXPECT_STREQ(CurrentMusicName, "");
  EXPECT_EQ(plat::SoundBufferCount(), 0) << "the stream's buffer is released";
}

TEST_F(Music, LostBufferIsRestoredAndRefilled) {
  Piece("a.wav", 1, 22050, 16, 20000);
  PlayMusic("a.wav", 0);
  plat::SoundTestAdvance(1000);
  plat::SoundTestLose(MusicBuffer);
  // One wait of MusicQuarterMs / 4 and 1 ms more lets the refill run after the loss, and that is
  // where the buffer is restored and started again.
  plat::SoundTestAdvance(MusicQuarterMs / 4 + 1);
  EXPECT_FALSE(plat::SoundIsLost(MusicBuffer));
  EXPECT_TRUE(plat::SoundIsPlaying(MusicBuffer));
  // The gap around the loss is allowed, so its output is dropped. The piece lasts 20 s, so its own
  // end cannot cause silence in the 3 s checked next.
  plat::SoundTestClearCaptured();
  plat::SoundTestAdvance(3000);
  auto loud = LoudWindows();
  EXPECT_EQ(std::count(loud.begin(), loud.end(), false), 0);
}

// The real backend: the refill runs on the timer's own thread and the mixer
// in SDL's (dummy) audio callback.
TEST(MusicThreaded, EndMessageArrivesFromTheTimerThread) {
  // The final 0 keeps a driver that the environment already names.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  plat::Init(plat::Backend::Sdl);
  GameProcReset();
  AudioReset();
  MusicReset();
  std::string root = testkit::MakeTempDir("music-thread");
  testkit::WriteWav(root + "/audio/music/short.wav", 1, 22050, 16,
                    testkit::Tone(22050, 1, 200, 500, 9000));
  plat::SetCurrentDir(root);
  InitBasePath();
  if (!InitAudio()) GTEST_SKIP() << "no SDL audio driver";
  PlayMusic("short.wav", 0);
  ASSERT_NE(MusicBuffer, 0u);
  int ended = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The piece lasts only 200 ms; the 10 s limit keeps a missing message from hanging the run.
  while (ended == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ended = TakeMessages(kMusicEndedMessage);
  }
  EXPECT_EQ(ended, 1);
  // The message was counted but not passed to the window procedure, so the stream has to be
  // stopped here.
  StopMusic(1);
  EXPECT_EQ(plat::PeriodicTimerCount(), 0);
  ShutdownAudio();
  fs::remove_all(root);
  testkit::ResetGame();
}

}  // namespace
