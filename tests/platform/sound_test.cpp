/*
 * Exercises the platform's sound mixer and periodic timers, mostly with time advanced by hand so
 * that positions, levels and tick counts come out as exact numbers. The Sound fixture reopens the
 * device and turns capture on; a test then creates a buffer or queue, plays it, advances some
 * milliseconds and reads the last mixed frame or the play cursor. A plain per-sample model of the
 * mixer runs beside the real one on random scenes and must agree bit for bit. The timer tests use
 * the same manual clock, except two that switch to the SDL backend to check real threads.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/mmtimer.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "testkit/harness.h"
#include "testkit/wav.h"

namespace {

// Derives the dependent fields so that they agree with each other: 2 channels at 16 bits give
// blockAlign 4, and at 44100 Hz avgBytesPerSec 176400. The validity check refuses formats where
// these disagree, so change them together.
plat::PcmFormat Format(uint16_t channels, uint32_t rate, uint16_t bits) {
  plat::PcmFormat f;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = bits;
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}

// A buffer of one constant sample value in the format.
plat::SoundId ConstantBuffer(const plat::PcmFormat& f, uint32_t frames, int16_t value) {
  // Samples are interleaved, so a stereo buffer needs two values per frame.
  std::vector<int16_t> samples(static_cast<size_t>(frames) * f.channels, value);
  auto bytes = f.bitsPerSample == 8 ? testkit::Pcm8(samples) : testkit::Pcm16(samples);
  plat::SoundId id = plat::SoundCreateBuffer(f, static_cast<uint32_t>(bytes.size()));
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(plat::SoundWrite(id, 0, bytes.data(), static_cast<uint32_t>(bytes.size())));
  return id;
}

class Sound : public ::testing::Test {
 protected:
  // The device must be open before a test creates a buffer, since creation returns 0 on a closed
  // one. Capture goes on last, and LastFrame depends on it.
  void SetUp() override {
    testkit::ResetGame();
    ASSERT_TRUE(plat::SoundOpen());
    plat::SoundTestCapture(true);
  }
  // Left and right of the last captured frame.
  static std::pair<int, int> LastFrame() {
    // Captured audio is interleaved stereo, so the last two values are one frame. At least one
    // advance must have produced output first, or the indices would wrap below zero.
    const auto& c = plat::SoundTestCaptured();
    return {c[c.size() - 2], c[c.size() - 1]};
  }
};

TEST_F(Sound, VolumeInHundredthsOfADecibel) {
  plat::SoundId id = ConstantBuffer(Format(1, 44100, 16), 44100, 16000);
  ASSERT_TRUE(plat::SoundPlay(id, true));
  // The level follows 10^(volume/2000): -600 gives 0.5012, and 16000 * 0.5012 is 8019; -2000 gives
  // a tenth, 1600. The bottom of the range, -10000, is silence.
  struct Case {
    int32_t volume;
    int expected;
  } cases[] = {{0, 16000}, {-600, 8019}, {-2000, 1600}, {-6000, 16}, {-10000, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(plat::SoundSetVolume(id, c.volume));
    plat::SoundTestAdvance(2);
    EXPECT_NEAR(LastFrame().first, c.expected, 2) << c.volume;
    EXPECT_NEAR(LastFrame().second, c.expected, 2) << c.volume;
  }
  // Out of range values are refused and change nothing.
  ASSERT_TRUE(plat::SoundSetVolume(id, -600));
  // The accepted range is -10000 to 0, and these two calls step just past each end.
  EXPECT_FALSE(plat::SoundSetVolume(id, -10001));
  EXPECT_FALSE(plat::SoundSetVolume(id, 1));
  EXPECT_EQ(plat::SoundGetVolume(id), -600);
  // Mixing again shows that the gain in use survived the refusals, not only the value the getter
  // reports.
  plat::SoundTestAdvance(2);
  EXPECT_NEAR(LastFrame().first, 8019, 2);
}

TEST_F(Sound, PanAttenuatesTheOtherSide) {
  plat::SoundId id = ConstantBuffer(Format(1, 44100, 16), 4410, 10000);
  plat::SoundPlay(id, true);
  // Positive pan lowers the left side only. At 10000 the left is silent and the right keeps its
  // exact level, hence the equality checks without tolerance.
  ASSERT_TRUE(plat::SoundSetPan(id, 10000));
  plat::SoundTestAdvance(1);
  EXPECT_EQ(LastFrame().first, 0);
  EXPECT_EQ(LastFrame().second, 10000);
  // Negative pan lowers the right side: 10000 * 10^(-600/2000) is 5012.
  ASSERT_TRUE(plat::SoundSetPan(id, -600));
  plat::SoundTestAdvance(1);
  EXPECT_EQ(LastFrame().first, 10000);
  EXPECT_NEAR(LastFrame().second, 5012, 2);
  EXPECT_FALSE(plat::SoundSetPan(id, 10001));
}

TEST_F(Sound, FormatsPlayAtTheirOwnRate) {
  struct Case {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
  } cases[] = {{1, 11025, 8}, {2, 22050, 8}, {1, 22050, 16}, {2, 44100, 16}, {2, 48000, 16}};
  for (const Case& c : cases) {
    // The previous case has played only a quarter of its one-second buffer, so without a new
    // set-up it would still be adding to this one's output.
    SetUp();
    plat::PcmFormat f = Format(c.channels, c.rate, c.bits);
    // 12800 is 50 * 256, so it fits an 8-bit sample without losing low bits and both depths can be
    // held to the same level.
    plat::SoundId id = ConstantBuffer(f, c.rate, 12800);  // one second
    plat::SoundPlay(id, false);
    plat::SoundTestAdvance(250);
    uint32_t cursor = 0;
    ASSERT_TRUE(plat::SoundGetPosition(id, &cursor));
    // A quarter of a second in bytes, with the frame count rounded down: 22050 / 4 is 5512 frames,
    // or 11024 bytes for 8-bit stereo. Two frames of slack cover the rounding of the rate
    // conversion.
    uint32_t expected = c.rate / 4 * f.blockAlign;
    EXPECT_NEAR(static_cast<double>(cursor), expected, 2.0 * f.blockAlign) << c.rate << " " << c.bits;
    // The cursor must sit on a frame boundary, or a caller writing at it would split a frame.
    EXPECT_EQ(cursor % f.blockAlign, 0u);
    // 8-bit samples come out at the same level as 16-bit ones.
    EXPECT_NEAR(LastFrame().first, 12800, 1) << c.bits;
    EXPECT_NEAR(LastFrame().second, 12800, 1) << c.bits;
  }
}

TEST_F(Sound, OnceStopsAtTheEndAndLoopWraps) {
  plat::PcmFormat f = Format(1, 22050, 16);
  plat::SoundId once = ConstantBuffer(f, 2205, 1000);  // 100 ms
  plat::SoundId loop = ConstantBuffer(f, 2205, 1000);
  plat::SoundPlay(once, false);
  plat::SoundPlay(loop, true);
  // The buffers last 100 ms, so 99 ms is just before the end and the next 2 ms go past it.
  plat::SoundTestAdvance(99);
  EXPECT_TRUE(plat::SoundIsPlaying(once));
  plat::SoundTestAdvance(2);
  EXPECT_FALSE(plat::SoundIsPlaying(once));
  // Starts at a nonzero value so that the check below fails if the call writes nothing.
  uint32_t cursor = 1;
  plat::SoundGetPosition(once, &cursor);
  EXPECT_EQ(cursor, 0u) << "a finished one-shot is back at its start";
  EXPECT_TRUE(plat::SoundIsPlaying(loop));
  // 150 ms have now passed in total, which puts the loop 50 ms into its second pass: 1102 frames
  // of 2 bytes. A level of 1000 instead of 2000 shows the one-shot is no longer mixed.
  plat::SoundTestAdvance(49);
  plat::SoundGetPosition(loop, &cursor);
  EXPECT_NEAR(static_cast<double>(cursor), 1102 * 2, 6.0);
  EXPECT_EQ(LastFrame().first, 1000) << "only the looping buffer sounds";
}

TEST_F(Sound, StopKeepsThePositionAndMixesNothing) {
  plat::SoundId id = ConstantBuffer(Format(1, 44100, 16), 44100, 3000);
  plat::SoundPlay(id, false);
  plat::SoundTestAdvance(10);
  plat::SoundStop(id);
  uint32_t at = 0;
  plat::SoundGetPosition(id, &at);
  // 10 ms at 44100 Hz is 441 frames of 2 bytes.
  EXPECT_EQ(at, 441u * 2);
  // Drops the audio from before the stop, so the peak covers only what is mixed afterwards.
  plat::SoundTestClearCaptured();
  plat::SoundTestAdvance(10);
  EXPECT_EQ(plat::SoundTestPeak(), 0);
  plat::SoundGetPosition(id, &at);
  EXPECT_EQ(at, 441u * 2);
  EXPECT_TRUE(plat::SoundSetPosition(id, 0));
  plat::SoundGetPosition(id, &at);
  EXPECT_EQ(at, 0u);
}

TEST_F(Sound, VoicesAddAndClip) {
  plat::PcmFormat f = Format(1, 44100, 16);
  plat::SoundId a = ConstantBuffer(f, 4410, 20000);
  plat::SoundId b = ConstantBuffer(f, 4410, 20000);
  plat::SoundId c = ConstantBuffer(f, 4410, -5000);
  plat::SoundPlay(a, true);
  plat::SoundPlay(c, true);
  plat::SoundTestAdvance(1);
  // 20000 - 5000; the sum is plain addition, with no scaling by the number of voices.
  EXPECT_EQ(LastFrame().first, 15000);
  plat::SoundPlay(b, true);
  plat::SoundTestAdvance(1);
  // The sum is now 35000, which must saturate at 32767. Wrapping to 16 bits would give -30536, a
  // loud click.
  EXPECT_EQ(LastFrame().first, 32767);
}

// The mixer as first written, one sample at a time: the faster mixer must
// make exactly its samples.
struct ReferenceVoice {
  plat::PcmFormat format;
  std::vector<uint8_t> data;
  uint32_t frames = 0;
  bool loop = false;
  bool playing = true;
  // Position in source frames as 32.32 fixed point: the high half is the frame index, the low half
  // the fraction between frames.
  uint64_t pos = 0;
  // Source frames per output frame in the same 32.32 scale; equal rates give exactly 1 << 32.
  uint64_t step = 0;
  // Gains carry 14 fraction bits, so 16384 is full level.
  int32_t gainL = 0;
  int32_t gainR = 0;

  // Volume and pan multiply as linear factors, so their decibels add. Pan lowers one side and
  // leaves the other at the volume's level. A volume of -600 with centred pan gives
  // lround(0.501187 * 16384) = 8211 on both sides.
  void SetGains(int32_t volume, int32_t pan) {
    auto db = [](int32_t h) { return h <= -10000 ? 0.0 : std::pow(10.0, h / 2000.0); };
    double l = db(volume), r = db(volume);
    if (pan > 0) l *= db(-pan);
    if (pan < 0) r *= db(pan);
    gainL = static_cast<int32_t>(std::lround(l * 16384));
    gainR = static_cast<int32_t>(std::lround(r * 16384));
  }

  // Reads one frame as signed 16-bit levels whatever the stored depth, copying a mono sample to
  // both sides, so MixFrame needs no format cases.
  void Fetch(uint32_t i, int32_t& l, int32_t& r) const {
    const bool stereo = format.channels == 2;
    if (format.bitsPerSample == 16) {
      const uint8_t* p = &data[size_t{i} * format.blockAlign];
      // Bytes are little-endian, and the cast restores the sign: 0x00 0x80 reads as -32768.
      l = static_cast<int16_t>(p[0] | (p[1] << 8));
      r = stereo ? static_cast<int16_t>(p[2] | (p[3] << 8)) : l;
    } else {
      // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
      // 32512.
      l = (static_cast<int32_t>(data[size_t{i} * format.blockAlign]) - 128) << 8;
      r = stereo ? (static_cast<int32_t>(data[size_t{i} * 2 + 1]) - 128) << 8 : l;
    }
  }

  // Adds one output frame of this voice to acc, then moves on by step. Nothing is clamped here,
  // because the limit applies to the sum of all voices.
  void MixFrame(int32_t* acc) {
    if (!playing) return;
    uint32_t i = static_cast<uint32_t>(pos >> 32);
    // The frame to interpolate towards: a loop joins its end to its start, while a one-shot holds
    // its last frame.
    uint32_t j = i + 1 < frames ? i + 1 : (loop ? 0 : i);
    // The top 15 bits of the fraction; halfway between two frames gives 16384. With 15 bits the
    // largest product below, 65535 * 32767, still fits in int32_t.
    int32_t f = static_cast<int32_t>((pos >> 17) & 0x7FFF);
    int32_t l0, r0, l1, r1;
    Fetch(i, l0, r0);
    Fetch(j, l1, r1);
    int32_t l = l0 + (((l1 - l0) * f) >> 15);
    int32_t r = r0 + (((r1 - r0) * f) >> 15);
    acc[0] += (l * gainL) >> 14;
    acc[1] += (r * gainR) >> 14;
    pos += step;
    const uint64_t end = static_cast<uint64_t>(frames) << 32;
    if (pos >= end) {
      if (loop) {
        // The remainder keeps the fractional overshoot, so a loop does not drift. Modulo is needed
        // rather than one subtraction, because with a rate above kMixRate a step can exceed the
        // whole length of a one-frame buffer.
        pos %= end;
      } else {
        // A finished one-shot rewinds to its start, the same rule the cursor check for one-shots
        // expects.
        pos = 0;
        playing = false;
      }
    }
  }
};

// Each scene builds the same voices twice, once through the sound calls and once as
// ReferenceVoice, then compares whole blocks for equality. Any change to the mixer's rounding,
// order of shifts or wrap rule fails here.
TEST_F(Sound, MixMatchesTheSampleBySampleMixer) {
  // A fixed seed makes a failing scene number reproducible.
  std::mt19937 rng(43);
  // The closing 0 is a marker for a random rate from 100 to 192099.
  const uint32_t rates[] = {8000, 11025, 22050, 44100, 48000, 100, 192000, 0};
  // Edges of the gain formula: -10000 takes the silent case, -9999 goes through the power yet
  // rounds to gain 0, and -1 gives 16365, just under full.
  const int32_t volumes[] = {0, -10000, -9999, -1};
  const int32_t pans[] = {-10000, 10000, 0, 1};
  for (int scene = 0; scene < 40; ++scene) {
    SCOPED_TRACE(::testing::Message() << "scene " << scene);
    // Removes the previous scene's voices, which would otherwise be mixed into this one without a
    // reference beside them.
    plat::SoundReset();
    ASSERT_TRUE(plat::SoundOpen());
    std::vector<ReferenceVoice> voices(1 + rng() % 12);
    for (ReferenceVoice& v : voices) {
      uint32_t rate = rates[rng() % 8];
      if (rate == 0) rate = 100 + rng() % 192000;
      v.format = Format(static_cast<uint16_t>(1 + rng() % 2), rate, rng() % 2 ? 16 : 8);
      // From one frame up; extreme samples (0, 255, -32768, 32767) often.
      v.frames = rng() % 4 == 0 ? 1 + rng() % 4 : 1 + rng() % 3000;
      v.data.resize(size_t{v.frames} * v.format.blockAlign);
      // Bytes are drawn one at a time, so 16-bit data also gets pairs such as 0x00 0x80, the
      // lowest sample.
      for (uint8_t& b : v.data) b = rng() % 3 == 0 ? (rng() % 2 ? 0xFF : 0x00) : (rng() % 2 ? 0x80 : uint8_t(rng()));
      v.loop = rng() % 2 == 0;
      // Truncating division; a step that differed even in its last bit would build up into a
      // different position over the blocks.
      v.step = (static_cast<uint64_t>(rate) << 32) / plat::kMixRate;
      int32_t volume = rng() % 2 ? volumes[rng() % 4] : -static_cast<int32_t>(rng() % 10001);
      int32_t pan = rng() % 2 ? pans[rng() % 4] : static_cast<int32_t>(rng() % 20001) - 10000;
      v.SetGains(volume, pan);
      plat::SoundId id = plat::SoundCreateBuffer(v.format, static_cast<uint32_t>(v.data.size()));
      ASSERT_NE(id, 0u);
      ASSERT_TRUE(plat::SoundWrite(id, 0, v.data.data(), static_cast<uint32_t>(v.data.size())));
      ASSERT_TRUE(plat::SoundSetVolume(id, volume));
      ASSERT_TRUE(plat::SoundSetPan(id, pan));
      uint32_t start = static_cast<uint32_t>(rng() % v.frames);
      // The call takes bytes while the reference counts frames, so the same start is scaled by
      // blockAlign here and shifted left by 32 below.
      ASSERT_TRUE(plat::SoundSetPosition(id, start * v.format.blockAlign));
      v.pos = static_cast<uint64_t>(start) << 32;
      ASSERT_TRUE(plat::SoundPlay(id, v.loop));
    }
    // Blocks of every size, odd and even, down to one frame.
    for (int block = 0; block < 12; ++block) {
      // Voices keep their state from block to block, so an error made at the end of one block
      // shows up in the next.
      int n = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % 4) : 1 + static_cast<int>(rng() % 1500);
      std::vector<int16_t> got(static_cast<size_t>(n) * 2);
      plat::SoundMix(got.data(), n);
      std::vector<int16_t> want(got.size());
      for (int k = 0; k < n; ++k) {
        int32_t acc[2] = {0, 0};
        for (ReferenceVoice& v : voices) v.MixFrame(acc);
        // Clamping waits until all voices are summed: 30000 + 10000 - 20000 must give 20000,
        // whereas clamping after the second voice would give 12767.
        for (int c = 0; c < 2; ++c) want[size_t(k) * 2 + c] = static_cast<int16_t>(std::clamp(acc[c], -32768, 32767));
      }
      ASSERT_EQ(got, want) << "block " << block << " of " << n << " frames";
    }
  }
}

TEST_F(Sound, RefusedFormatsAndSizes) {
  plat::PcmFormat good = Format(2, 22050, 16);
  EXPECT_TRUE(plat::PcmFormatValid(good));
  // Copies the good format and changes a single field, so each refusal has exactly one cause.
  auto broken = [&](auto change) {
    plat::PcmFormat f = good;
    change(f);
    return f;
  };
  std::vector<plat::PcmFormat> bad = {
      broken([](auto& f) { f.formatTag = 2; }),      broken([](auto& f) { f.channels = 3; }),
      broken([](auto& f) { f.channels = 0; }),       broken([](auto& f) { f.bitsPerSample = 24; }),
      broken([](auto& f) { f.blockAlign = 3; }),     broken([](auto& f) { f.avgBytesPerSec = 0; }),
      broken([](auto& f) { f.samplesPerSec = 0; }),  broken([](auto& f) { f.samplesPerSec = 1000000; }),
      broken([](auto& f) { f.avgBytesPerSec = 1; }),
  };
  for (const auto& f : bad) {
    EXPECT_FALSE(plat::PcmFormatValid(f));
    EXPECT_EQ(plat::SoundCreateBuffer(f, 4096), 0u);
  }
  EXPECT_EQ(plat::SoundCreateBuffer(good, 3), 0u) << "less than one frame";
  plat::SoundId id = plat::SoundCreateBuffer(good, 10);
  EXPECT_EQ(plat::SoundBufferBytes(id), 8u) << "cut to whole frames";
  uint8_t data[16] = {};
  // 4 + 8 runs past the 8 bytes the buffer holds.
  EXPECT_FALSE(plat::SoundWrite(id, 4, data, 8));
  // Offset plus size wraps to 0 in 32 bits, so a bounds check on that plain sum would wrongly
  // accept it.
  EXPECT_FALSE(plat::SoundWrite(id, 0xFFFFFFF0u, data, 16));
  EXPECT_FALSE(plat::SoundPlay(12345, false));
}

TEST_F(Sound, QueuePlaysWhatComesAndThenSilence) {
  plat::PcmFormat f = Format(2, 44100, 16);
  plat::SoundId q = plat::SoundCreateQueue(f);
  ASSERT_NE(q, 0u);
  std::vector<int16_t> samples(441 * 2, 7000);  // 10 ms
  auto bytes = testkit::Pcm16(samples);
  plat::SoundQueueAppend(q, bytes.data(), static_cast<uint32_t>(bytes.size()));
  plat::SoundPlay(q, false);
  plat::SoundTestAdvance(5);
  EXPECT_EQ(LastFrame().first, 7000);
  // At 15 ms the 10 ms of data have run out.
  plat::SoundTestAdvance(10);
  EXPECT_EQ(LastFrame().first, 0);
  EXPECT_TRUE(plat::SoundIsPlaying(q)) << "an empty queue waits for more";
  EXPECT_EQ(plat::SoundQueuedBytes(q), 0u);
  uint32_t played = 0;
  plat::SoundGetPosition(q, &played);
  // A queue's position counts all the bytes played so far, here 441 * 4 = 1764, and does not
  // return to 0 when the data ends.
  EXPECT_EQ(played, static_cast<uint32_t>(bytes.size()));
  // Appending alone resumes the sound; no second SoundPlay is needed.
  plat::SoundQueueAppend(q, bytes.data(), static_cast<uint32_t>(bytes.size()));
  plat::SoundTestAdvance(2);
  EXPECT_EQ(LastFrame().first, 7000);
}

TEST_F(Sound, LostBufferIsSilentUntilRestored) {
  plat::SoundId id = ConstantBuffer(Format(1, 44100, 16), 4410, 1234);
  plat::SoundPlay(id, true);
  plat::SoundTestLose(id);
  EXPECT_TRUE(plat::SoundIsLost(id));
  EXPECT_FALSE(plat::SoundPlay(id, true));
  plat::SoundTestAdvance(2);
  EXPECT_EQ(LastFrame().first, 0);
  // Restoring permits playing again, but the voice has to be restarted. The old level of 1234 is
  // then heard without writing the samples anew.
  EXPECT_TRUE(plat::SoundRestore(id));
  EXPECT_TRUE(plat::SoundPlay(id, true));
  plat::SoundTestAdvance(2);
  EXPECT_EQ(LastFrame().first, 1234);
}

TEST_F(Sound, ClosedOrMissingDeviceMakesNoBuffers) {
  plat::SoundClose();
  EXPECT_EQ(plat::SoundCreateBuffer(Format(1, 22050, 16), 100), 0u);
  plat::SoundTestFailOpen(true);
  EXPECT_FALSE(plat::SoundOpen());
}

TEST(Timers, TestBackendFiresOnAdvance) {
  testkit::ResetGame();
  int ticks = 0;
  uint32_t id = plat::StartPeriodicTimer(50, [&] { ++ticks; });
  ASSERT_NE(id, 0u);
  plat::TestTimersAdvance(49);
  EXPECT_EQ(ticks, 0);
  // Brings the total to 200 ms, so ticks fall due at 50, 100, 150 and 200. A long advance must
  // deliver each of them, not one combined tick.
  plat::TestTimersAdvance(151);
  EXPECT_EQ(ticks, 4);
  plat::KillPeriodicTimer(id);
  plat::TestTimersAdvance(100);
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(plat::StartPeriodicTimer(0, [] {}), 0u);
  // The forced failure applies to one start only, as the two calls below show.
  plat::TestFailNextTimer();
  EXPECT_EQ(plat::StartPeriodicTimer(10, [] {}), 0u);
  EXPECT_NE(plat::StartPeriodicTimer(10, [] {}), 0u);
}

// With no thread to be had (a process limit) the real backend reports a
// timer that did not start instead of throwing out of the caller.
TEST(Timers, NoThreadLeftIsAFailedStart) {
  // Runs in a child because the dropped user and the lowered limit would stay with the whole test
  // process.
  int code = testkit::RunInChild(
      [] {
        // Linux does not hold root to the process limit, so root is given up first. The group has
        // to change before the user, since afterwards the right to do so is gone. Exit code 77
        // tells the parent to skip.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 77;
        rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) return 77;
        plat::Init(plat::Backend::Sdl);
        // The count must be 0 too, so a failed start leaves no half-registered timer behind.
        return plat::StartPeriodicTimer(10, [] {}) == 0 && plat::PeriodicTimerCount() == 0 ? 0 : 1;
      },
      20000);
  if (code == 77) GTEST_SKIP() << "the process limit cannot be set here";
  EXPECT_EQ(code, 0);
}

TEST(Timers, SoundAdvanceMovesClockAndTimersTogether) {
  testkit::ResetGame();
  int ticks = 0;
  plat::StartPeriodicTimer(10, [&] { ++ticks; });
  plat::SoundTestAdvance(35);
  EXPECT_EQ(plat::TickCount(), 35u);
  EXPECT_EQ(ticks, 3);
}

TEST(Timers, KillFromItsOwnCallback) {
  testkit::ResetGame();
  int ticks = 0;
  uint32_t id = 0;
  // The callback reads id by reference. That works because ticks come only from the advance below,
  // after the assignment.
  id = plat::StartPeriodicTimer(5, [&] {
    ++ticks;
    plat::KillPeriodicTimer(id);
  });
  plat::TestTimersAdvance(50);
  // Without the kill, 50 ms at a period of 5 would give 10 ticks.
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(plat::PeriodicTimerCount(), 0);
}

// On the real backend the callback runs on its own thread; killing the timer
// must not return while a tick is still running.
TEST(Timers, ThreadedKillWaitsForARunningTick) {
  plat::Init(plat::Backend::Sdl);
  std::atomic<bool> entered{false}, finished{false};
  uint32_t id = plat::StartPeriodicTimer(1, [&] {
    // Only the first tick sleeps; later ones return at once, so finished belongs to the tick that
    // the kill overlaps.
    if (entered.exchange(true)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    finished = true;
  });
  ASSERT_NE(id, 0u);
  while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  plat::KillPeriodicTimer(id);
  EXPECT_TRUE(finished);
  std::atomic<int> self{0};
  // A plain variable, written only once the start call returns, by which time a tick may already
  // run. The callback spins on ready, and that atomic store makes the written id visible to it.
  uint32_t selfId = 0;
  std::atomic<bool> ready{false};
  selfId = plat::StartPeriodicTimer(1, [&] {
    while (!ready) std::this_thread::yield();
    ++self;
    // A timer's own thread cannot wait for itself to finish, so this kill must return without the
    // wait checked above.
    plat::KillPeriodicTimer(selfId);
  });
  ready = true;
  // Polls for at most 400 ms, as the timer's removal may complete after the callback has returned.
  for (int i = 0; i < 200 && plat::PeriodicTimerCount() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(plat::PeriodicTimerCount(), 0);
  // Twenty more periods, enough for a timer that survived its kill to tick again.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(self, 1);
  testkit::ResetGame();
}

}  // namespace
