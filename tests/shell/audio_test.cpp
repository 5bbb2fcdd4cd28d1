#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "net/comm.h"
#include "shell/audio.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/savestream.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"
#include "testkit/wav.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"

namespace {

namespace fs = std::filesystem;

// Rows of the effect list used below.
enum { kRowClick, kRowAlert, kRowFocus, kRowPress, kRowPair, kRowLong, kRowBadTag, kRowUnused };

class Audio : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    root_ = testkit::MakeTempDir("audio");
    Wav("audio/codesfx/click.wav", 50);
    Wav("audio/codesfx/alert.wav", 50);
    Wav("audio/codesfx/focus.wav", 50);
    Wav("audio/codesfx/press.wav", 50);
    Wav("audio/codesfx/pairA.wav", 100);
    Wav("audio/codesfx/pairB.wav", 100);
    Wav("audio/codesfx/long.wav", 1000);
    testkit::WavOptions adpcm;
    adpcm.formatTag = 2;
    testkit::WriteFileBytes(root_ + "/audio/codesfx/adpcm.wav",
                            testkit::WavBytes(1, 22050, 16, testkit::Pcm16(Tone(100)), adpcm));
    Wav("audio/codesfx/spare.wav", 100);
    Wav("audio/scriptsfx/wind.wav", 500);
    Wav("audio/scriptsfx/rain.wav", 500);
    Wav("audio/voice/hello.wav", 500);
    Wav("audio/voice/bye.wav", 500);
    testkit::WriteFileText(root_ + "/audio/CodeSFX.txt",
                           "click\nalert\nfocus\r\npress\npairA, pairB\nlong\nadpcm\nspare\n");
    testkit::WriteFileText(root_ + "/audio/Voice.txt", "hello\thello\nbye\n");
    plat::SetCurrentDir(root_);
    InitBasePath();
    SetCamera(1000, 1000);
  }
  void TearDown() override {
    ShutdownAudio();
    fs::remove_all(root_);
    // The items are the fixture's: they leave the index before it frees them.
    for (Item& item : items_) ItemIndexRemove(&item);
  }

  static std::vector<int16_t> Tone(uint32_t ms) { return testkit::Tone(22050, 1, ms, 440, 8000); }
  void Wav(const std::string& name, uint32_t ms) {
    ASSERT_TRUE(testkit::WriteWav(root_ + "/" + name, 1, 22050, 16, Tone(ms)));
  }
  static void SetCamera(int x, int y) {
    MapState.CameraCentre = MapPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  }
  Item* PlaceItem(uint32_t uid, int x, int y) {
    Item& item = items_.emplace_back();
    item.Army = static_cast<int8_t>(uid >> 21);
    item.X = static_cast<int16_t>(x);
    item.Y = static_cast<int16_t>(y);
    AllocItemUid(&item, uid);
    return &item;
  }
  static plat::SoundId SfxBuffer(int row, int variant = 0) {
    return SfxRows[row].variants[variant].buffer->buffer;
  }
  static plat::SoundId ChannelId(int channel) {
    return ChannelBuffer[channel] ? ChannelBuffer[channel]->buffer : 0;
  }

  std::string root_;
  std::deque<Item> items_;
};

TEST_F(Audio, InitReadsTheListsAndLoadsTheFirstRows) {
  ASSERT_EQ(InitAudio(), 1);
  EXPECT_EQ(AudioReady, 1);
  EXPECT_EQ(SfxNames[kRowPair], (std::vector<std::string>{"pairA.wav", "pairB.wav"}));
  EXPECT_EQ(SfxNames[kRowFocus], (std::vector<std::string>{"focus.wav"})) << "CRLF line";
  EXPECT_EQ(VoiceNames[0].size(), 2u);
  for (int row : {0, 1, 2, 3}) {
    EXPECT_EQ(SfxRows[row].inUse, 1);
    EXPECT_EQ(SfxRows[row].count, 1) << row;
  }
  EXPECT_EQ(SfxRows[kRowLong].count, 0) << "other rows load when wanted";
}

TEST_F(Audio, NoDeviceLeavesTheGameSilent) {
  plat::SoundTestFailOpen(true);
  EXPECT_EQ(InitAudio(), 0);
  EXPECT_EQ(AudioReady, 0);
  PlaySfx(kRowClick, 0, 0, 0, 0);
  PlaySound("wind.wav", 1, 0, 0, 0, 3, 0, 0, 0);
  EXPECT_EQ(ChannelBuffer[3], nullptr);
}

TEST_F(Audio, SoundListLimits) {
  std::string many;
  for (int i = 0; i < 200; ++i) many += "w" + std::to_string(i) + "\n";
  std::string words;
  for (int i = 0; i < 40; ++i) words += "v" + std::to_string(i) + " ";
  std::string longLine(700, 'x');
  testkit::WriteFileText(root_ + "/audio/CodeSFX.txt", many);
  testkit::WriteFileText(root_ + "/audio/Voice.txt", words + "\n" + longLine + " tail\nnext\n");
  ASSERT_EQ(InitAudio(), 1);
  EXPECT_EQ(SfxNames[kSfxRows - 1], (std::vector<std::string>{"w183.wav"})) << "rows past 184 ignored";
  EXPECT_EQ(VoiceNames[0].size(), 32u) << "words past 32 ignored";
  EXPECT_EQ(VoiceNames[2], (std::vector<std::string>{"next.wav"}))
      << "the rest of an over-long line does not become a row";
  fs::remove(root_ + "/audio/Voice.txt");
  ASSERT_EQ(InitAudio(), 1);
  for (const auto& row : VoiceNames) EXPECT_TRUE(row.empty());
}

TEST_F(Audio, WaveReader) {
  auto pcm16 = testkit::Pcm16(Tone(20));
  auto pcm8 = testkit::Pcm8(Tone(20));
  testkit::WavOptions list;
  list.listChunk = true;
  testkit::WavOptions ext;
  ext.fmtSize = 18;
  testkit::WavOptions shortFmt;
  shortFmt.fmtSize = 14;
  testkit::WavOptions longRiff;
  longRiff.riffLengthDelta = 2;
  testkit::WavOptions shortRiff;
  shortRiff.riffLengthDelta = -2;
  auto truncated = testkit::WavBytes(1, 22050, 16, pcm16);
  truncated.resize(truncated.size() - 10);
  auto bigChunk = testkit::WavBytes(1, 22050, 16, pcm16);
  bigChunk[40] = 0xFF;  // "data" size beyond the file
  auto notWave = testkit::WavBytes(1, 22050, 16, pcm16);
  notWave[8] = 'X';
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    uint16_t bits;
  } cases[] = {
      {"16-bit", testkit::WavBytes(1, 22050, 16, pcm16), true, 16},
      {"8-bit", testkit::WavBytes(1, 22050, 8, pcm8), true, 8},
      {"LIST before data", testkit::WavBytes(1, 22050, 16, pcm16, list), true, 16},
      {"format with extra size", testkit::WavBytes(1, 22050, 16, pcm16, ext), true, 16},
      {"format shorter than its record", testkit::WavBytes(1, 22050, 16, pcm16, shortFmt), false, 0},
      {"RIFF length beyond the file", testkit::WavBytes(1, 22050, 16, pcm16, longRiff), false, 0},
      {"data cut by the RIFF length", testkit::WavBytes(1, 22050, 16, pcm16, shortRiff), false, 0},
      {"truncated file", truncated, false, 0},
      {"chunk size beyond the file", bigChunk, false, 0},
      {"not WAVE", notWave, false, 0},
      {"empty", {}, false, 0},
  };
  plat::SetCurrentDir(root_);
  for (const Case& c : cases) {
    testkit::WriteFileBytes(root_ + "/t.wav", c.bytes);
    WaveFile w;
    ASSERT_EQ(LoadWaveFile("t.wav", &w), c.ok ? 1 : 0) << c.what;
    if (!c.ok) {
      EXPECT_TRUE(w.image.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(w.format.bitsPerSample, c.bits) << c.what;
    EXPECT_EQ(w.dataSize, c.bits == 16 ? pcm16.size() : pcm8.size()) << c.what;
    EXPECT_EQ(0, std::memcmp(w.Data(), c.bits == 16 ? pcm16.data() : pcm8.data(), w.dataSize)) << c.what;
  }
  WaveFile none;
  EXPECT_EQ(LoadWaveFile("missing.wav", &none), 0);
  EXPECT_EQ(LoadWaveFile("../t.wav", &none), 0);
}

TEST_F(Audio, RefusedFormatsNeverPlay) {
  ASSERT_EQ(InitAudio(), 1);
  testkit::WavOptions zeroRate;
  zeroRate.zeroByteRate = true;
  testkit::WriteFileBytes(root_ + "/audio/scriptsfx/zero.wav",
                          testkit::WavBytes(1, 22050, 16, testkit::Pcm16(Tone(50)), zeroRate));
  PlaySfx(kRowBadTag, 0, 0, 0, 0);
  GameInfo.EventSystemOn = 1;
  PlaySfx(kRowBadTag, 0, 0, 0, 0);
  EXPECT_EQ(SfxRows[kRowBadTag].count, 0) << "a non-PCM wave makes no variant";
  PlaySound("zero.wav", 0, 0, 0, 0, 2, 0, 0, 0);
  EXPECT_EQ(ChannelBuffer[2], nullptr);
}

TEST_F(Audio, EffectVolumeByDistance) {
  ASSERT_EQ(InitAudio(), 1);
  GameInfo.EffectsVolume = -500;
  struct Case {
    int dx;
    bool plays;
    int volume;
  } cases[] = {{0, true, -500}, {100, true, -800}, {600, true, -2300}, {601, false, 0}};
  for (const Case& c : cases) {
    StopAllSfx();
    PlaySfx(kRowClick, 0, 0, 1000 + c.dx, 1000);
    EXPECT_EQ(plat::SoundIsPlaying(SfxBuffer(kRowClick)), c.plays) << c.dx;
    if (c.plays) {
      EXPECT_EQ(plat::SoundGetVolume(SfxBuffer(kRowClick)), c.volume) << c.dx;
    }
  }
  // x = 0 has no position: full effects volume anywhere.
  StopAllSfx();
  SetCamera(5000, 5000);
  PlaySfx(kRowAlert, 0, 0, 0, 4000);
  EXPECT_TRUE(plat::SoundIsPlaying(SfxBuffer(kRowAlert)));
  EXPECT_EQ(plat::SoundGetVolume(SfxBuffer(kRowAlert)), -500);
  // Far effects at a quiet setting floor at silence.
  GameInfo.EffectsVolume = -9000;
  StopAllSfx();
  PlaySfx(kRowAlert, 0, 0, 5000 + 500, 5000);
  EXPECT_EQ(plat::SoundGetVolume(SfxBuffer(kRowAlert)), -10000);
  GameInfo.EffectsVolume = -10000;
  StopAllSfx();
  PlaySfx(kRowAlert, 0, 0, 0, 0);
  EXPECT_FALSE(plat::SoundIsPlaying(SfxBuffer(kRowAlert)));
}

TEST_F(Audio, EffectRowsLoadWhenWanted) {
  ASSERT_EQ(InitAudio(), 1);
  PlaySfx(kRowLong, 0, 0, 0, 0);
  EXPECT_EQ(SfxRows[kRowLong].inUse, 1);
  EXPECT_EQ(SfxRows[kRowLong].count, 0) << "outside a mission only marked";
  ReloadSfxRows();
  EXPECT_EQ(SfxRows[kRowLong].count, 1);
  GameInfo.EventSystemOn = 1;
  plat::SetCurrentDir(root_ + "/audio/scriptsfx");
  EXPECT_EQ(PreloadSfxRow(kRowUnused), 0);
  EXPECT_EQ(SfxRows[kRowUnused].count, 1) << "loaded at once during a mission";
  EXPECT_EQ(PreloadSfxRow(kRowUnused), 1);
  EXPECT_EQ(PreloadSfxRow(-1), 0);
  EXPECT_EQ(PreloadSfxRow(kSfxRows), 0);
  PlaySfx(kSfxRows, 0, 0, 0, 0);
  PlaySfx(-5, 0, 0, 0, 0);
}

TEST_F(Audio, EffectVariantsByTick) {
  ASSERT_EQ(InitAudio(), 1);
  GameInfo.EventSystemOn = 1;
  ChangeToDataDir("audio/codesfx");
  LoadSfxRow(kRowPair);
  ASSERT_EQ(SfxRows[kRowPair].count, 2);
  plat::TestClockSet(7);
  PlaySfx(kRowPair, 0, 0, 0, 0);
  EXPECT_TRUE(plat::SoundIsPlaying(SfxBuffer(kRowPair, 1)));
  EXPECT_FALSE(plat::SoundIsPlaying(SfxBuffer(kRowPair, 0)));
}

TEST_F(Audio, EffectRestartRules) {
  ASSERT_EQ(InitAudio(), 1);
  ChangeToDataDir("audio/codesfx");
  LoadSfxRow(kRowLong);  // 1 s of 22050 Hz 16-bit: 44100 bytes
  plat::SoundId id = SfxBuffer(kRowLong);
  auto cursor = [&] {
    uint32_t c = 0;
    plat::SoundGetPosition(id, &c);
    return c;
  };
  struct Case {
    int flags;
    uint32_t playedMs;
    bool restarts;
  } cases[] = {
      {0, 300, true},   // plain: always from the start
      {2, 300, false},  // leave a playing one alone
      {1, 300, false},  // far from the end: keeps playing
      {1, 920, true},   // under 4400 bytes (100 ms) left: restarts
      {3, 920, true},   // bit 0 wins over bit 1
  };
  for (const Case& c : cases) {
    StopAllSfx();
    plat::SoundSetPosition(id, 0);
    PlaySfx(kRowLong, 0, 0, 0, 0);
    plat::SoundTestAdvance(c.playedMs);
    uint32_t before = cursor();
    ASSERT_GT(before, 0u);
    PlaySfx(kRowLong, c.flags, 0, 0, 0);
    EXPECT_TRUE(plat::SoundIsPlaying(id));
    EXPECT_EQ(cursor() == 0, c.restarts) << "flags " << c.flags << " after " << c.playedMs;
  }
}

TEST_F(Audio, PlayingEffectHoldsItsVolumeUnlessLouder) {
  ASSERT_EQ(InitAudio(), 1);
  ChangeToDataDir("audio/codesfx");
  LoadSfxRow(kRowLong);
  plat::SoundId id = SfxBuffer(kRowLong);
  uint32_t holdMs = SfxRows[kRowLong].variants[0].size / 22;  // 2004 ms
  PlaySfx(kRowLong, 2, 0, 1000 + 100, 1000);
  EXPECT_EQ(plat::SoundGetVolume(id), -300);
  plat::SoundTestAdvance(10);
  PlaySfx(kRowLong, 2, 0, 1000 + 300, 1000);
  EXPECT_EQ(plat::SoundGetVolume(id), -300) << "quieter repeat while playing";
  PlaySfx(kRowLong, 2, 0, 1000 + 10, 1000);
  EXPECT_EQ(plat::SoundGetVolume(id), -30) << "louder wins at once";
  ASSERT_GT(holdMs, 1000u);
  PlaySfx(kRowLong, 1, 0, 1000 + 300, 1000);
  EXPECT_EQ(plat::SoundGetVolume(id), -30);
}

class AudioChannels : public Audio {
 protected:
  void SetUp() override {
    Audio::SetUp();
    ASSERT_EQ(InitAudio(), 1);
  }
};

TEST_F(AudioChannels, PriorityAndReplacement) {
  PlaySound("wind.wav", 1, 0, 0, 0, 3, 0, 0, 0);
  ASSERT_TRUE(plat::SoundIsPlaying(ChannelId(3)));
  EXPECT_EQ(ChannelSoundState("wind.wav", 3), 1);
  PlaySound("rain.wav", 0, 0, 0, 0, 3, 1, 0, 0);
  EXPECT_EQ(SoundChannels[3].name, "wind.wav") << "priority 1 leaves the playing sound";
  PlaySound("rain.wav", 0, 0, 0, 0, 3, 0, 0, 0);
  EXPECT_EQ(SoundChannels[3].name, "rain.wav") << "priority 0 replaces it";
  EXPECT_EQ(ChannelSoundState("wind.wav", 3), 0);
  EXPECT_EQ(ChannelSoundState("rain.wav", 3), 1);
  EXPECT_EQ(SoundChannels[3].loop, 0);
  PlaySound("", 0, 0, 0, 0, 3, 0, 0, 0);
  EXPECT_FALSE(plat::SoundIsPlaying(ChannelId(3))) << "an empty name stops the channel";
  for (int bad : {-1, 17, 1000}) {
    PlaySound("wind.wav", 0, 0, 0, 0, bad, 0, 0, 0);
    PlayChannelSound("wind.wav", 0, 0, 0, 0, bad, 0, 0, 0);
    StopChannelSound(bad, "wind.wav");
    AddSoundOrigin(bad, "wind.wav", PackPoint(5, 5), 0);
    EXPECT_EQ(ChannelSoundState("wind.wav", bad), 0);
    EXPECT_EQ(GetChannelSoundLevel("wind.wav", bad), 0);
  }
}

TEST_F(AudioChannels, SameNameRestartsWithoutReloading) {
  PlaySound("wind.wav", 0, 0, 0, 0, 4, 0, 0, 0);
  plat::SoundId first = ChannelId(4);
  plat::SoundTestAdvance(200);
  uint32_t at = 0;
  plat::SoundGetPosition(first, &at);
  ASSERT_GT(at, 0u);
  fs::remove(root_ + "/audio/scriptsfx/wind.wav");
  PlaySound("wind.wav", 0, 0, 0, 0, 4, 0, 0, 0);
  EXPECT_EQ(ChannelId(4), first) << "the loaded buffer is reused";
  EXPECT_TRUE(plat::SoundIsPlaying(first));
  plat::SoundGetPosition(first, &at);
  EXPECT_EQ(at, 0u) << "from its beginning";
  // The voice channel always loads afresh.
  PlaySound("hello.wav", 0, 0, 0, 0, kVoiceChannel, 0, 0, 0);
  plat::SoundId voice = ChannelId(kVoiceChannel);
  PlaySound("hello.wav", 0, 0, 0, 0, kVoiceChannel, 0, 0, 0);
  EXPECT_NE(ChannelId(kVoiceChannel), voice);
  // A missing file leaves the channel empty.
  PlaySound("nothing.wav", 0, 0, 0, 0, 5, 0, 0, 0);
  EXPECT_EQ(ChannelBuffer[5], nullptr);
}

TEST_F(AudioChannels, VolumesFollowTheNearestOrigin) {
  GameInfo.EffectsVolume = -100;
  PlaySound("wind.wav", 1, 0, 1000 + 300, 1000, 6, 0, 0, 50);
  EXPECT_EQ(plat::SoundGetVolume(ChannelId(6)), -100 - 3 * 250);
  AddSoundOrigin(6, "wind.wav", PackPoint(1000, 1000 - 200), 20);
  AddSoundOrigin(6, "other.wav", PackPoint(1000, 1001), 0);  // wrong name: ignored
  UpdateSoundOrigins();
  EXPECT_EQ(plat::SoundGetVolume(ChannelId(6)), -100 - 3 * 180);
  SetSoundOriginRadius(6, "wind.wav", PackPoint(1000, 800), 500);
  UpdateSoundOrigins();
  EXPECT_EQ(plat::SoundGetVolume(ChannelId(6)), -100) << "inside the radius: full";
  SubSoundOrigin(6, "wind.wav", 1000);
  SetChannelVolumeOffset(6, "wind.wav", -400);
  UpdateSoundOrigins();
  EXPECT_EQ(plat::SoundGetVolume(ChannelId(6)), -100 - 750 - 400);
  // The offset may take the sum below silence: it is held at silence
  // rather than refused, which kept the older, louder volume.
  GameInfo.EffectsVolume = -9000;
  SetCamera(1300 + 316, 1000);
  UpdateSoundOrigins();
  EXPECT_EQ(plat::SoundGetVolume(ChannelId(6)), -10000);
  GameInfo.EffectsVolume = -100;
  SetCamera(1000 + 300 + 50 + 801, 1000);
  UpdateSoundOrigins();
  EXPECT_EQ(plat::SoundGetVolume(ChannelId(6)), -10000) << "beyond 800 pixels";
  // All 32 origin slots, then no more.
  for (int i = 0; i < 40; ++i) AddSoundOrigin(6, "wind.wav", PackPoint(10 + i, 10), 0);
  int used = 0;
  for (const SoundOrigin& o : SoundChannels[6].origins) used += o.x != 0;
  EXPECT_EQ(used, kSoundOrigins);
}

TEST_F(AudioChannels, FarChannelSoundAtQuietSettingIsSilentNotFull) {
  GameInfo.EffectsVolume = -8000;
  PlaySound("rain.wav", 0, 0, 1000 + 790, 1000, 7, 0, 0, 0);
  EXPECT_EQ(plat::SoundGetVolume(ChannelId(7)), -10000);
  PlaySound("wind.wav", 0, 0, 1000 + 900, 1000, 8, 0, 0, 0);
  EXPECT_EQ(plat::SoundGetVolume(ChannelId(8)), -10000);
}

TEST_F(AudioChannels, EmitterDrivesTheVolumeUntilItIsGone) {
  Item* item = PlaceItem(0x201000, 1000 + 100, 1000);
  PlaySound("wind.wav", 1, 0, 0, 0, 9, 0, 0x201000, 0);
  EXPECT_EQ(SoundChannels[9].emitter, 0x201000u);
  EXPECT_EQ(plat::SoundGetVolume(ChannelId(9)), -300);
  item->X = 1000 + 200;
  item->Y = 1000 + 100;
  UpdateSoundOrigins();
  EXPECT_EQ(plat::SoundGetVolume(ChannelId(9)), -3 * 250);
  ItemIndexReset();
  UpdateSoundOrigins();
  EXPECT_EQ(SoundChannels[9].emitter, 0u);
  EXPECT_FALSE(plat::SoundIsPlaying(ChannelId(9)));
  // A missing emitter falls back to the given point.
  PlaySound("rain.wav", 0, 0, 1000 + 10, 1000, 10, 0, 0x999999, 0);
  EXPECT_EQ(SoundChannels[10].emitter, 0u);
  EXPECT_EQ(SoundChannels[10].origins[0].x, 1010);
}

TEST_F(AudioChannels, FinishedSoundsFreeTheirData) {
  PlaySound("hello.wav", 0, 0, 0, 0, kVoiceChannel, 0, 0, 0);
  ASSERT_NE(ChannelBuffer[kVoiceChannel]->data, nullptr);
  plat::SoundTestAdvance(600);
  UpdateSoundOrigins();
  EXPECT_EQ(ChannelBuffer[kVoiceChannel]->playing, 0);
  EXPECT_EQ(ChannelBuffer[kVoiceChannel]->data, nullptr);
}

TEST_F(AudioChannels, VoicesForTheLocalArmyOnly) {
  LocalArmy = 2;
  PlayVoice(1, 1);
  EXPECT_EQ(ChannelBuffer[kVoiceChannel], nullptr);
  PlayVoice(1, 2);
  EXPECT_EQ(SoundChannels[kVoiceChannel].name, "bye.wav");
  EXPECT_TRUE(plat::SoundIsPlaying(ChannelId(kVoiceChannel)));
  PlayVoice(kVoiceRows, 2);
  PlayVoice(-1, 2);
  PlayVoice(5, 2);  // a row without names
  GameInfo.VoiceVolume = -10000;
  StopChannelSound(kVoiceChannel, "");
  PlayVoice(0, 2);
  EXPECT_EQ(SoundChannels[kVoiceChannel].name, "bye.wav");
}

TEST_F(AudioChannels, MouthLevelFromTheSamplesAtTheCursor) {
  // Quiet first half, loud second half.
  std::vector<int16_t> samples(22050, 0);
  for (size_t i = 11025; i < samples.size(); ++i) samples[i] = (i % 2) ? 9000 : -12000;
  testkit::WriteWav(root_ + "/audio/voice/talk.wav", 1, 22050, 16, samples);
  PlaySound("talk.wav", 0, 0, 0, 0, kVoiceChannel, 0, 0, 0);
  EXPECT_EQ(GetChannelSoundLevel("talk.wav", kVoiceChannel), 0);
  plat::SoundTestAdvance(700);
  EXPECT_EQ(GetChannelSoundLevel("talk.wav", kVoiceChannel), 12000);
  EXPECT_EQ(GetChannelSoundLevel("other.wav", kVoiceChannel), 0);
  plat::SoundTestAdvance(400);
  EXPECT_EQ(GetChannelSoundLevel("talk.wav", kVoiceChannel), 0) << "finished";
}

TEST_F(AudioChannels, PauseAndResume) {
  PlaySound("wind.wav", 1, 0, 0, 0, 1, 0, 0, 0);
  PlaySound("rain.wav", 0, 0, 0, 0, 2, 0, 0, 0);
  StopChannelSound(2, "rain.wav");
  PauseChannelSounds();
  EXPECT_FALSE(plat::SoundIsPlaying(ChannelId(1)));
  ResumeChannelSounds();
  EXPECT_TRUE(plat::SoundIsLooping(ChannelId(1)));
  EXPECT_FALSE(plat::SoundIsPlaying(ChannelId(2))) << "was not playing at the pause";
}

TEST_F(AudioChannels, StopSoundFreesChannelsAndKeepsTheMusicName) {
  PlaySound("wind.wav", 1, 0, 0, 0, 1, 0, 0, 0);
  PlaySfx(kRowClick, 0, 0, 0, 0);
  std::snprintf(CurrentMusicName, sizeof CurrentMusicName, "%s", "title.wav");
  StopSound();
  EXPECT_EQ(ChannelBuffer[1], nullptr);
  EXPECT_TRUE(SoundChannels[1].name.empty());
  EXPECT_FALSE(plat::SoundIsPlaying(SfxBuffer(kRowClick)));
  EXPECT_STREQ(CurrentMusicName, "title.wav");
  StopSoundByName("nothing");
}

TEST_F(AudioChannels, SaveSectionRoundTrip) {
  PlaceItem(0x400100, 1200, 1000);
  PlaySound("wind.wav", 1, 0, 1100, 1000, 2, 0, 0, 40);
  AddSoundOrigin(2, "wind.wav", PackPoint(900, 950), 7);
  SetChannelVolumeOffset(2, "wind.wav", -250);
  PlaySound("rain.wav", 1, 0, 0, 0, 5, 0, 0x400100, 0);
  PlaySound("wind.wav", 0, 0, 0, 0, 6, 0, 0, 0);      // not looping: not saved
  PlaySound("hello.wav", 1, 0, 0, 0, 16, 0, 0, 0);    // voice channel: not saved
  SaveStream out;
  ASSERT_EQ(AudioSave(&out), 1);
  size_t channelRecord = 4 + 4 + 4 + 32 * 8 + 4;
  EXPECT_EQ(out.data.size(), 4 + 14 * 4 + 2 * (channelRecord + 8));
  testkit::Bytes expectHead;
  expectHead.U32(kAudioSaveTag);
  expectHead.U32(0);
  expectHead.U32(0);
  expectHead.U32(8);
  expectHead.Text("wind.wav");
  EXPECT_TRUE(std::equal(expectHead.data.begin(), expectHead.data.end(), out.data.begin()));

  StopSound();
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(AudioLoad(&in), 1);
  EXPECT_EQ(in.pos, out.data.size());
  EXPECT_EQ(ChannelSoundState("wind.wav", 2), 1);
  EXPECT_EQ(SoundChannels[2].loop, 1);
  EXPECT_EQ(SoundChannels[2].origins[0].x, 1100);
  EXPECT_EQ(SoundChannels[2].origins[0].radius, 40);
  EXPECT_EQ(SoundChannels[2].origins[1].x, 900);
  EXPECT_EQ(SoundChannels[2].origins[1].y, 950);
  EXPECT_EQ(SoundChannels[2].origins[1].radius, 7);
  EXPECT_EQ(SoundChannels[2].volumeOffset, -250) << "the script's volume offset survives a reload";
  EXPECT_EQ(ChannelSoundState("rain.wav", 5), 1);
  EXPECT_EQ(SoundChannels[5].emitter, 0x400100u);
  EXPECT_EQ(ChannelBuffer[6], nullptr);
  EXPECT_EQ(ChannelBuffer[16], nullptr);
}

TEST_F(AudioChannels, BadSaveSectionsAreRefused) {
  PlaySound("wind.wav", 1, 0, 1100, 1000, 2, 0, 0, 40);
  SaveStream out;
  AudioSave(&out);
  StopSound();
  // Every cut-short section fails cleanly.
  auto load = [](const std::vector<uint8_t>& bytes, size_t n) {
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data(), n);
    return AudioLoad(&in);
  };
  for (size_t n = 0; n < out.data.size(); n += 7) {
    EXPECT_EQ(load(out.data, n), 0) << n;
    StopSound();
  }
  auto wrongTag = out.data;
  wrongTag[0] ^= 1;
  EXPECT_EQ(load(wrongTag, wrongTag.size()), 0);
  testkit::Bytes huge;
  huge.U32(kAudioSaveTag);
  huge.U32(0);
  huge.U32(0);
  huge.U32(0xFFFFFFF0u);
  EXPECT_EQ(load(huge.data, huge.data.size()), 0);
  // A saved name that leaves its folder plays nothing; one with a NUL
  // inside could not have been written.
  auto section = [](const char* name, size_t length) {
    testkit::Bytes b;
    b.U32(kAudioSaveTag);
    b.U32(0);
    b.U32(static_cast<uint32_t>(length));
    b.Raw(name, length);
    b.Zeros(8 + 32 * 8 + 4);
    for (int c = 2; c < 16; ++c) b.U32(0);
    return b.data;
  };
  auto escape = section("../../x.wav", 11);
  EXPECT_EQ(load(escape, escape.size()), 1);
  EXPECT_EQ(ChannelBuffer[1], nullptr);
  auto nul = section("wind.wav\0x", 10);
  EXPECT_EQ(load(nul, nul.size()), 0);
}

}  // namespace

namespace {

// The demo tree's sounds, as the generator writes them, all load and play.
TEST(DemoAudio, EveryListedSoundLoadsAndTheTitleTunePlays) {
  testkit::ResetGame();
  std::string root = testkit::MakeTempDir("demo-audio");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root).c_str()), 0);
  plat::SetCurrentDir(root);
  InitBasePath();
  ASSERT_EQ(InitAudio(), 1);
  int rows = 0;
  for (int row = 0; row < kSfxRows; ++row) {
    if (SfxNames[row].empty()) continue;
    ++rows;
    SfxRows[row].inUse = 1;
  }
  EXPECT_GE(rows, 29);
  ReloadSfxRows();
  for (int row = 0; row < rows; ++row)
    EXPECT_EQ(SfxRows[row].count, static_cast<int>(SfxNames[row].size())) << row;
  for (int row = 0; row < kVoiceRows && !VoiceNames[row].empty(); ++row) {
    PlayVoice(row, LocalArmy);
    EXPECT_EQ(ChannelSoundState(SoundChannels[kVoiceChannel].name.c_str(), kVoiceChannel), 1) << row;
  }
  PlaySound("AllRight.wav", 0, 0, 0, 0, 0, 3, 0, 0);
  EXPECT_EQ(ChannelSoundState("AllRight.wav", 0), 1);
  PlayMusic("title.wav", 1);
  EXPECT_NE(MusicBuffer, 0u);
  ShutdownAudio();
  fs::remove_all(root);
}

}  // namespace
