#pragma once
// Sound effects, voices and the 17 sound channels. Code effects are rows of
// "CodeSFX.txt" (each row a set of interchangeable waves), voices rows of
// "Voice.txt"; channels play one named wave each, with volumes that follow
// the camera. Volumes are hundredths of a decibel: 0 full, -10000 silent.
// The streamed music lives in shell/music.h.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "shell/music.h"

struct SaveStream;

constexpr int kSfxRows = 184;
constexpr int kVoiceRows = 39;
constexpr int kListWords = 32;
constexpr int kSoundChannels = 17;
constexpr int kVoiceChannel = 16;
constexpr int kSoundOrigins = 32;
constexpr uint32_t kAudioSaveTag = 0x01326413;

// A wave file read whole: the image, its format and where "data" lies.
struct WaveFile {
  std::vector<uint8_t> image;
  plat::PcmFormat format;
  uint32_t dataOffset = 0;
  uint32_t dataSize = 0;
  const uint8_t* Data() const { return image.data() + dataOffset; }
};

struct SoundBuffer {
  plat::SoundId buffer = 0;
  int playing = 0;
  int wasPlaying = 0;
  // The wave image, kept while a channel sound plays (talking-head mouths
  // read their level from it).
  std::unique_ptr<WaveFile> data;
};

struct SfxVariant {
  std::unique_ptr<SoundBuffer> buffer;
  uint32_t size = 0;
  int32_t lastVolume = 0;
  uint32_t lastStartTick = 0;
};

struct SfxRow {
  int32_t count = 0;
  std::vector<SfxVariant> variants;
  int32_t inUse = 0;
  int32_t failReported = 0;
};

struct SoundOrigin {
  int16_t x = 0;  // 0 marks a free slot
  int16_t y = 0;
  int32_t radius = 0;
};

struct SoundChannel {
  std::string name;
  uint8_t loop = 0;
  int32_t priority = 0;
  uint32_t emitter = 0;
  SoundOrigin origins[kSoundOrigins];
  int32_t volumeOffset = 0;
};

extern int AudioReady;
extern SfxRow SfxRows[kSfxRows];
// Wave names of each list row, ".wav" appended.
extern std::vector<std::string> SfxNames[kSfxRows];
extern std::vector<std::string> VoiceNames[kVoiceRows];
extern SoundChannel SoundChannels[kSoundChannels];
extern std::unique_ptr<SoundBuffer> ChannelBuffer[kSoundChannels];

// 1 when the output opened; on 0 the game stays silent.
int InitAudio();
void ShutdownAudio();
// Level teardown: every effect and channel sound stops, the music stream
// stops but its name is kept.
void StopSound();
void PauseChannelSounds();
void ResumeChannelSounds();
int PreloadSfxRow(int row);
void ReloadSfxRows();
void LoadSfxRow(int row);
void StopAllSfx();
// flags bit 0: restart only near the end; bit 1: leave a playing one alone.
void PlaySfx(int row, int flags, int ignored, int x, int y);
// flags bit 0: loop. emitterUid: an item whose position drives the volume.
void PlaySound(const char* name, int flags, int ignored, int x, int y, int channel, int priority,
               uint32_t emitterUid, int radius);
void PlayChannelSound(const char* name, int flags, int ignored, int x, int y, int channel,
                      int priority, uint32_t emitterUid, int radius);
void StopChannelSound(int channel, const char* name);
// Stops every channel that plays the named wave (the briefing voice).
void StopSoundByName(const char* name);
int ChannelSoundState(const char* name, int channel);
void AddSoundOrigin(int channel, const char* name, uint32_t point, int radius);
void SubSoundOrigin(int channel, const char* name, int x);
void SetSoundOriginRadius(int channel, const char* name, uint32_t point, int radius);
void SetChannelVolumeOffset(int channel, const char* name, int offset);
void PlayVoice(int row, int army);
int GetChannelSoundLevel(const char* name, int channel);
void UpdateSoundOrigins();

// Reads a wave file of the current folder: RIFF "WAVE" with a "fmt " chunk
// of at least 16 bytes and a "data" chunk, every length inside the file.
// On failure "not a riff compatible file!" is traced and 0 returned.
int LoadWaveFile(const char* path, WaveFile* out);
// The same checks on bytes in memory.
int ParseWaveImage(const uint8_t* bytes, size_t size, plat::PcmFormat* format, uint32_t* dataOffset,
                   uint32_t* dataSize);
// Makes a static mixer buffer holding the wave's data; 0 when the mixer
// refuses the format or the size.
plat::SoundId CreateWaveBuffer(const WaveFile& wave);

// The sound section of saved games: the looping channel sounds, each
// restarted from its own folder on load.
int AudioSave(SaveStream* stream);
int AudioLoad(SaveStream* stream);

// Back to the start state (tests).
void AudioReset();
