/*
 * Plays two kinds of sound: effects from numbered rows of short waves held in memory, and named
 * waves on a fixed set of channels, one per channel. InitAudio has to run first; it reads the name
 * lists and sets AudioReady, without which nothing is loaded or started. PlaySfx fixes an effect's
 * volume when it is requested, while StartChannelSound records an emitter or origins that
 * UpdateSoundOrigins, called regularly, uses to follow the camera and to notice sounds that have
 * ended. Loading changes the current folder, which the whole program shares. AudioSave and
 * AudioLoad carry the looping channels through a saved game.
 */
#include "shell/audio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/files.h"
#include "net/comm.h"
#include "shell/fileio.h"
#include "shell/endian.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"

int AudioReady = 0;
SfxRow SfxRows[kSfxRows];
std::vector<std::string> SfxNames[kSfxRows];
std::vector<std::string> VoiceNames[kVoiceRows];
SoundChannel SoundChannels[kSoundChannels];
std::unique_ptr<SoundBuffer> ChannelBuffer[kSoundChannels];

namespace {

// Volumes are in hundredths of a decibel with 0 the loudest; a volume setting at or below this
// counts as muted.
constexpr int kSilent = -10000;
constexpr int kSfxRange = 600;
constexpr int kChannelRange = 800;
// With a base of 0 an effect at 600 pixels plays at -1800 and a channel at 800 pixels at -2400.
// Past the range the sound is cut off at once, not faded out.
constexpr int kVolumePerPixel = 3;
// Longest name a saved game may give a channel.
constexpr uint32_t kMaxSavedName = 1024;

RandomGen gAudioRandom;

const char* CodeSfxFolder() { return "audio/codesfx"; }
const char* ChannelFolder(int channel) {
  return channel == kVoiceChannel ? "audio/voice" : "audio/scriptsfx";
}
int ChannelKindVolume(int channel) {
  return channel == 0 || channel == kVoiceChannel ? GameInfo.VoiceVolume : GameInfo.EffectsVolume;
}

bool ValidChannel(int channel) { return channel >= 0 && channel < kSoundChannels; }
bool ValidRow(int row) { return row >= 0 && row < kSfxRows; }

uint32_t CameraCentrePoint() { return PackPoint(MapState.CameraCentre.x, MapState.CameraCentre.y); }

int CameraDistance(int x, int y) { return PointDistance(CameraCentrePoint(), PackPoint(x, y)); }

// Position of the live item of a uid; false when it no longer exists.
bool ItemPositionFromUid(uint32_t uid, uint32_t* point) {
  // Uids are kept and not item pointers, because the item may be gone by the next update.
  const Item* item = ItemFromUid(uid);
  if (!item) return false;
  *point = PackPoint(item->X, item->Y);
  return true;
}

// The volume of a sound d pixels from the camera within range.
int DistanceVolume(int base, int d, int range) {
  if (d > range) return kSilent;
  int v = base - kVolumePerPixel * d;
  return v < kSilent ? kSilent : v;
}

// Reads a list file of the current folder: each line a row of wave names.
// Lines past the table, words past kListWords and the rest of an over-long
// line are ignored.
void ReadSoundList(const char* fileName, std::vector<std::string>* rows, int rowCount) {
  FILE* f = plat::OpenFile(fileName, "rt");
  if (!f) {
    DebugPrint("Failed to open %s for reading\n", fileName);
    return;
  }
  char line[320];
  int row = 0;
  // Names are appended, so the rows must be empty beforehand; InitAudio sees to that through
  // AudioReset.
  while (row < rowCount && plat::ReadLine(line, sizeof line, f)) {
    size_t n = std::strlen(line);
    // A full buffer without a newline means the line goes on; the rest is read away so that it is
    // not taken for the next row.
    if (n == sizeof line - 1 && line[n - 1] != '\n') {
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
    }
    // A blank line uses up a row as well, which keeps row numbers equal to line numbers counted
    // from 0.
    std::vector<std::string>& names = rows[row++];
    char* save = nullptr;
    // Runs of separators count as one, so "a, b" gives a.wav and b.wav.
    for (char* word = strtok_r(line, " ,\t\n", &save); word; word = strtok_r(nullptr, " ,\t\n", &save)) {
      if (static_cast<int>(names.size()) >= kListWords) break;
      names.push_back(std::string(word) + ".wav");
    }
  }
  std::fclose(f);
}

void ReleaseSoundBuffer(std::unique_ptr<SoundBuffer>& b) {
  if (!b) return;
  plat::SoundStop(b->buffer);
  plat::SoundRelease(b->buffer);
  b.reset();
}

// Leaves inUse set, so ReloadSfxRows can load the row again.
void FreeSfxRow(SfxRow& row) {
  for (SfxVariant& v : row.variants) ReleaseSoundBuffer(v.buffer);
  row.variants.clear();
  row.count = 0;
}

// The name goes with the buffer, since a matching name is what lets StartChannelSound reuse one.
// Priority, origins and emitter stay.
void FreeChannel(int channel) {
  ReleaseSoundBuffer(ChannelBuffer[channel]);
  SoundChannels[channel].name.clear();
}

// The offset may take the volume past either end; it is held inside, so a
// quiet far sound never keeps the louder volume it had before.
void SetChannelVolume(int channel, int volume) {
  volume = std::clamp(volume, kSilent, 0);
  if (ChannelBuffer[channel]) plat::SoundSetVolume(ChannelBuffer[channel]->buffer, volume);
}

// A null name matches nothing; an empty one matches a channel that has no name.
bool ChannelNameIs(int channel, const char* name) {
  return name && SoundChannels[channel].name == name;
}

// Asks the platform. The playing field instead records that a sound was started, and
// UpdateSoundOrigins compares the two to find sounds that ran out.
bool BufferPlaying(const SoundBuffer* b) { return b && plat::SoundIsPlaying(b->buffer); }

void StartChannelSound(const char* name, int flags, int x, int y, int channel, int priority,
                       uint32_t emitterUid, int radius, const char* folder);

}  // namespace

// Walks the chunks of a RIFF image and gives the format and the place of the samples, as an offset
// from the start of the image. The outputs may be partly written when it returns 0.
int ParseWaveImage(const uint8_t* bytes, size_t size, plat::PcmFormat* format, uint32_t* dataOffset,
                   uint32_t* dataSize) {
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return 0;
  // The RIFF size leaves out its own 8-byte header. The sum is 64-bit, so a huge size cannot wrap
  // round and pass the test below.
  uint64_t end = 8ull + ReadLe32(bytes + 4);
  if (end > size) return 0;
  bool haveFormat = false, haveData = false;
  uint64_t pos = 12;
  while (pos + 8 <= end && !(haveFormat && haveData)) {
    const uint8_t* chunk = bytes + pos;
    uint32_t chunkSize = ReadLe32(chunk + 4);
    // The loop condition guarantees pos + 8 <= end, so this subtraction cannot go below zero.
    if (chunkSize > end - pos - 8) return 0;
    const uint8_t* body = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunkSize < 16) return 0;
      format->formatTag = ReadLe16(body);
      format->channels = ReadLe16(body + 2);
      format->samplesPerSec = ReadLe32(body + 4);
      format->avgBytesPerSec = ReadLe32(body + 8);
      format->blockAlign = ReadLe16(body + 12);
      format->bitsPerSample = ReadLe16(body + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      *dataOffset = static_cast<uint32_t>(pos + 8);
      *dataSize = chunkSize;
      haveData = true;
    }
    // Chunks are padded to an even length: a body of 5 bytes takes 8 + 5 + 1 = 14. With a 16-byte
    // format chunk at 12, the next chunk is at 36 and its body at 44.
    pos += 8ull + chunkSize + (chunkSize & 1);
  }
  return haveFormat && haveData ? 1 : 0;
}

int LoadWaveFile(const char* path, WaveFile* out) {
  out->image.clear();
  if (path && plat::ReadWholeFile(path, &out->image, 256u * 1024u * 1024u) &&
      ParseWaveImage(out->image.data(), out->image.size(), &out->format, &out->dataOffset,
                     &out->dataSize)) {
    return 1;
  }
  // Reached for a missing or oversized file as well as for a malformed one. The memory is given
  // back too, so a failed WaveFile holds nothing.
  DebugPrint("not a riff compatible file!\n");
  out->image.clear();
  out->image.shrink_to_fit();
  return 0;
}

plat::SoundId CreateWaveBuffer(const WaveFile& wave) {
  plat::SoundId id = plat::SoundCreateBuffer(wave.format, wave.dataSize);
  if (id == 0) return 0;
  // Never writes more than the buffer really holds, in case it came out smaller than asked.
  if (!plat::SoundWrite(id, 0, wave.Data(), std::min(wave.dataSize, plat::SoundBufferBytes(id)))) {
    plat::SoundRelease(id);
    return 0;
  }
  return id;
}

int InitAudio() {
  // AudioReset drops the buffer records without going through ReleaseSoundBuffer, so audio that is
  // already open is shut down first.
  if (AudioReady) ShutdownAudio();
  AudioReset();
  if (!plat::SoundOpen()) return 0;
  // Must be set before the rows below are loaded, as LoadSfxRow does nothing without it.
  AudioReady = 1;
  RandomInit(&gAudioRandom, plat::TickCount());
  ChangeToDataDir("audio");
  ReadSoundList("CodeSFX.txt", SfxNames, kSfxRows);
  ReadSoundList("Voice.txt", VoiceNames, kVoiceRows);
  // These rows are loaded at once; the others wait for PreloadSfxRow, ReloadSfxRows or their first
  // play.
  for (int row : {1, 0, 3, 2}) {
    SfxRows[row].inUse = 1;
    LoadSfxRow(row);
  }
  return 1;
}

void ShutdownAudio() {
  for (int c = 0; c < kSoundChannels; ++c) FreeChannel(c);
  StopMusic(1);
  for (SfxRow& row : SfxRows) FreeSfxRow(row);
  for (auto& names : SfxNames) names.clear();
  for (auto& names : VoiceNames) names.clear();
  // The device is closed last, after every buffer made from it has been released.
  plat::SoundClose();
  AudioReady = 0;
}

// Silences everything but keeps the effect rows loaded; the channels lose their buffers and must
// read their files again.
void StopSound() {
  StopAllSfx();
  for (int c = 0; c < kSoundChannels; ++c) {
    if (ChannelBuffer[c]) plat::SoundStop(ChannelBuffer[c]->buffer);
    FreeChannel(c);
  }
  StopMusic(0);
}

void PauseChannelSounds() {
  StopAllSfx();
  for (auto& b : ChannelBuffer) {
    if (!b) continue;
    // Noted before the stop, which would make it 0. For the same reason a second pause without a
    // resume in between forgets what was playing. UpdateSoundOrigins should not run while paused,
    // as it would take these sounds for ended.
    b->wasPlaying = BufferPlaying(b.get()) ? 1 : 0;
    plat::SoundStop(b->buffer);
  }
}

// Restarts the channels marked by the pause, without moving their position. Effects stopped by the
// pause do not come back.
void ResumeChannelSounds() {
  StopAllSfx();
  for (int c = 0; c < kSoundChannels; ++c) {
    auto& b = ChannelBuffer[c];
    if (b && b->wasPlaying) plat::SoundPlay(b->buffer, SoundChannels[c].loop != 0);
  }
}

// Marks a row as wanted and returns whether it was already. Unless the event system is on, the
// file reading is left to ReloadSfxRows.
int PreloadSfxRow(int row) {
  if (!ValidRow(row)) return 0;
  int was = SfxRows[row].inUse;
  SfxRows[row].inUse = 1;
  if (!was && GameInfo.EventSystemOn) {
    DebugPrint("***WARNING- dynamic sound load %d\n", row);
    LoadSfxRow(row);
  }
  return was;
}

void ReloadSfxRows() {
  // A row whose load gave no variant still has count 0, so it is tried again on each call.
  for (int row = 0; row < kSfxRows; ++row)
    if (SfxRows[row].inUse && SfxRows[row].count == 0) LoadSfxRow(row);
}

void LoadSfxRow(int row) {
  if (!AudioReady || !ValidRow(row)) return;
  SfxRow& r = SfxRows[row];
  if (r.count > 0) return;
  // Entered only here, when a file is read: plays of loaded rows leave the
  // current folder alone.
  ChangeToDataDir(CodeSfxFolder());
  r.variants.clear();
  for (const std::string& name : SfxNames[row]) {
    WaveFile wave;
    if (!LoadWaveFile(name.c_str(), &wave)) {
      DebugPrint("Unable to fill sound buffer data [%d] %s\n", row, name.c_str());
      // The variants loaded so far stay usable: if the second of three names fails, the row plays
      // its first alone.
      break;
    }
    plat::SoundId id = CreateWaveBuffer(wave);
    if (id == 0) {
      DebugPrint("Unable to fill sound buffer data [%d] %s\n", row, name.c_str());
      break;
    }
    SfxVariant v;
    v.buffer = std::make_unique<SoundBuffer>();
    v.buffer->buffer = id;
    v.size = plat::SoundBufferBytes(id);
    r.variants.push_back(std::move(v));
  }
  r.count = static_cast<int32_t>(r.variants.size());
}

void StopAllSfx() {
  for (SfxRow& row : SfxRows)
    for (SfxVariant& v : row.variants)
      if (v.buffer) {
        plat::SoundStop(v.buffer->buffer);
        v.buffer->playing = 0;
      }
}

// An x of 0 means no position, and the effect then plays at the full effects volume.
void PlaySfx(int row, int flags, int, int x, int y) {
  if (!AudioReady || GameInfo.EffectsVolume <= kSilent || !ValidRow(row)) return;
  int volume = GameInfo.EffectsVolume;
  if (x != 0) {
    int d = CameraDistance(x, y);
    if (d > kSfxRange) return;
    volume = GameInfo.EffectsVolume - kVolumePerPixel * d;
  }
  if (volume < kSilent) volume = kSilent;
  SfxRow& r = SfxRows[row];
  // The first play of an unmarked row marks it. With the event system off it stays silent until
  // ReloadSfxRows has run.
  if (r.count == 0 && !r.inUse) {
    r.inUse = 1;
    if (GameInfo.EventSystemOn) LoadSfxRow(row);
  }
  if (r.count == 0) return;
  uint32_t now = plat::TickCount();
  // The tick count picks the variant: tick 1001 with 3 variants gives 1001 % 3 = 2.
  SfxVariant& v = r.variants[r.count == 1 ? 0 : now % static_cast<uint32_t>(r.count)];
  if (!v.buffer) {
    if (!r.failReported) {
      DebugPrint("**unable to play %d %s\n", row,
                 SfxNames[row].empty() ? "" : SfxNames[row].front().c_str());
      r.failReported = 1;
    }
    return;
  }
  plat::SoundId id = v.buffer->buffer;
  bool playing = plat::SoundIsPlaying(id);
  // A playing effect keeps its volume for a while unless the new one is
  // louder, so a burst of far repeats cannot mute a near one.
  if (!playing || now - v.lastStartTick > v.size / 22 || volume > v.lastVolume) {
    plat::SoundSetVolume(id, volume);
    v.lastVolume = volume;
    v.lastStartTick = now;
  }
  if (playing) {
    // There is one buffer per variant, so it cannot overlap itself. Flag 1 lets it run on and
    // rewinds it only when fewer than 4400 bytes are left, flag 2 leaves it alone, and with
    // neither it starts over.
    if (flags & 1) {
      uint32_t cursor = 0;
      plat::SoundGetPosition(id, &cursor);
      if (v.size - std::min(cursor, v.size) < 4400) plat::SoundSetPosition(id, 0);
    } else if (flags & 2) {
      return;
    } else {
      plat::SoundSetPosition(id, 0);
    }
  }
  plat::SoundPlay(id, false);
  v.buffer->playing = 1;
}

void PlaySound(const char* name, int flags, int, int x, int y, int channel, int priority,
               uint32_t emitterUid, int radius) {
  // This mute test and the folder change are what PlayChannelSound does without.
  if (!ValidChannel(channel) || ChannelKindVolume(channel) <= kSilent) return;
  StartChannelSound(name, flags, x, y, channel, priority, emitterUid, radius, ChannelFolder(channel));
}

void PlayChannelSound(const char* name, int flags, int, int x, int y, int channel, int priority,
                      uint32_t emitterUid, int radius) {
  StartChannelSound(name, flags, x, y, channel, priority, emitterUid, radius, nullptr);
}

namespace {

// folder: entered just before a wave file is read; null reads from the
// current folder.
void StartChannelSound(const char* name, int flags, int x, int y, int channel, int priority,
                       uint32_t emitterUid, int radius, const char* folder) {
  if (!AudioReady || !ValidChannel(channel)) return;
  if (!name) name = "";
  // A live emitter's position replaces x and y. If the item is gone, the sound falls back to the
  // fixed point given.
  if (emitterUid != 0) {
    uint32_t at = 0;
    if (ItemPositionFromUid(emitterUid, &at)) {
      x = PointX(at);
      y = PointY(at);
    } else {
      emitterUid = 0;
    }
  }
  int d = 0;
  // The radius may come from a saved game.
  if (x != 0) d = static_cast<int>(std::clamp<int64_t>(int64_t{CameraDistance(x, y)} - radius, 0, INT32_MAX));
  SoundChannel& ch = SoundChannels[channel];
  std::unique_ptr<SoundBuffer>& buf = ChannelBuffer[channel];
  bool reuse = false;
  if (buf && BufferPlaying(buf.get())) {
    // An empty name is a request to stop; the buffer and its name stay for a later reuse.
    if (!*name) {
      plat::SoundStop(buf->buffer);
      return;
    }
    // The stored priority is never raised, so any request above 0 leaves a
    // playing sound alone.
    if (priority > ch.priority) return;
  }
  if (buf) {
    // The same name again needs no file. The voice channel always loads afresh, which also gives
    // it the wave bytes that GetChannelSoundLevel needs.
    if (channel != kVoiceChannel && *name && ch.name == name) {
      plat::SoundStop(buf->buffer);
      reuse = true;
    } else {
      plat::SoundStop(buf->buffer);
      if (!*name) return;
      FreeChannel(channel);
    }
  }
  if (!reuse) {
    if (!*name) return;
    auto record = std::make_unique<SoundBuffer>();
    ch.name = name;
    auto wave = std::make_unique<WaveFile>();
    plat::SoundId id = 0;
    if (folder) ChangeToDataDir(folder);
    if (LoadWaveFile(name, wave.get())) {
      id = CreateWaveBuffer(*wave);
      if (id == 0) DebugPrint("Unable to fill sound buffer data for %s\n", name);
    }
    if (id == 0) {
      DebugPrint("***WARNING- failed to load  %s\n", name);
      buf.reset();
      return;
    }
    record->buffer = id;
    // The samples are kept beside the platform buffer because GetChannelSoundLevel reads them.
    record->data = std::move(wave);
    buf = std::move(record);
  }
  ch.volumeOffset = 0;
  int volume = ChannelKindVolume(channel);
  // A distance of 500 with radius 200 leaves d at 300, so the volume is 900 below the base.
  if (x != 0) volume = DistanceVolume(volume, d, kChannelRange);
  for (SoundOrigin& o : ch.origins) o = SoundOrigin{};
  if (emitterUid != 0) {
    ch.emitter = emitterUid;
  } else {
    // With x 0 this slot still counts as free, so UpdateSoundOrigins finds no origin and leaves
    // the volume as set here.
    ch.origins[0] = SoundOrigin{static_cast<int16_t>(x), static_cast<int16_t>(y), radius};
    ch.emitter = 0;
  }
  SetChannelVolume(channel, volume);
  // A reused sound restarts from its beginning, wherever it was stopped.
  plat::SoundSetPosition(buf->buffer, 0);
  ch.loop = (flags & 1) ? 1 : 0;
  plat::SoundPlay(buf->buffer, ch.loop != 0);
  buf->playing = 1;
}

}  // namespace

// A null or empty name stops whatever the channel plays; any other name must match, so a script
// cannot stop a sound that has since replaced its own.
void StopChannelSound(int channel, const char* name) {
  if (!ValidChannel(channel)) return;
  if (name && *name && !ChannelNameIs(channel, name)) return;
  auto& b = ChannelBuffer[channel];
  if (!b) return;
  plat::SoundStop(b->buffer);
  b->playing = 0;
  // The buffer and name stay, so the same name can start again without its file. Restarted that
  // way it has no wave bytes, and its level reads as 0.
  b->data.reset();
}

void StopSoundByName(const char* name) {
  if (!name || !*name) return;
  for (int c = 0; c < kSoundChannels; ++c)
    if (ChannelNameIs(c, name)) StopChannelSound(c, name);
}

int ChannelSoundState(const char* name, int channel) {
  if (!ValidChannel(channel) || !ChannelNameIs(channel, name)) return 0;
  return BufferPlaying(ChannelBuffer[channel].get()) ? 1 : 0;
}

void AddSoundOrigin(int channel, const char* name, uint32_t point, int radius) {
  if (!ValidChannel(channel) || !ChannelNameIs(channel, name)) return;
  for (SoundOrigin& o : SoundChannels[channel].origins) {
    // An x of 0 marks a free slot. When all slots are taken the new origin is dropped.
    if (o.x == 0) {
      o = SoundOrigin{PointX(point), PointY(point), radius};
      return;
    }
  }
}

void SubSoundOrigin(int channel, const char* name, int x) {
  if (!ValidChannel(channel) || !ChannelNameIs(channel, name)) return;
  for (SoundOrigin& o : SoundChannels[channel].origins) {
    // Matches on x alone and clears the first hit, so of two origins with the same x the earlier
    // slot goes.
    if (o.x == x) {
      o = SoundOrigin{};
      return;
    }
  }
}

void SetSoundOriginRadius(int channel, const char* name, uint32_t point, int radius) {
  if (!ValidChannel(channel) || !ChannelNameIs(channel, name)) return;
  for (SoundOrigin& o : SoundChannels[channel].origins) {
    if (o.x == PointX(point) && o.y == PointY(point)) {
      o.radius = radius;
      return;
    }
  }
}

// Changes no volume by itself: UpdateSoundOrigins adds the offset on its next pass, and only for a
// sound with an emitter or an origin.
void SetChannelVolumeOffset(int channel, const char* name, int offset) {
  if (!ValidChannel(channel) || !ChannelNameIs(channel, name)) return;
  // Added to a volume in hundredths of a decibel; from a script or a saved
  // game, so held far beyond any audible change but clear of overflow.
  SoundChannels[channel].volumeOffset = std::clamp(offset, -1000000, 1000000);
}

void PlayVoice(int row, int army) {
  if (army != LocalArmy || row < 0 || row >= kVoiceRows || VoiceNames[row].empty()) return;
  const auto& names = VoiceNames[row];
  // Drawn before the mute test, so the random sequence does not depend on the volume setting.
  const std::string& name = names[RandomNext(&gAudioRandom, static_cast<uint32_t>(names.size()))];
  if (GameInfo.VoiceVolume <= kSilent) return;
  StartChannelSound(name.c_str(), 0, 0, 0, kVoiceChannel, 2, 0, 0, ChannelFolder(kVoiceChannel));
}

// Returns the peak of up to 64 samples around the play position, read as 16-bit values: 0 for
// silence, at most 32768.
int GetChannelSoundLevel(const char* name, int channel) {
  if (!ValidChannel(channel) || !ChannelNameIs(channel, name)) return 0;
  const SoundBuffer* b = ChannelBuffer[channel].get();
  if (!BufferPlaying(b) || !b->data) return 0;
  uint32_t cursor = 0;
  if (!plat::SoundGetPosition(b->buffer, &cursor)) return 0;
  // With the cursor at 200 the window covers bytes 136 to 263. It is cut short at the end of the
  // data.
  uint32_t start = cursor < 65 ? cursor : cursor - 64;
  const WaveFile& w = *b->data;
  int peak = 0;
  for (uint32_t i = 0; i < 64; ++i) {
    uint32_t at = start + i * 2;
    if (at + 2 > w.dataSize) break;
    int v = static_cast<int16_t>(ReadLe16(w.Data() + at));
    peak = std::max(peak, v < 0 ? -v : v);
  }
  return peak;
}

void UpdateSoundOrigins() {
  for (int c = 0; c < kSoundChannels; ++c) {
    auto& b = ChannelBuffer[c];
    if (!b) continue;
    SoundChannel& ch = SoundChannels[c];
    // Started but no longer playing means the sound ran out. Its samples are freed, while the
    // buffer stays for reuse.
    if (b->playing && !plat::SoundIsPlaying(b->buffer)) {
      b->playing = 0;
      plat::SoundStop(b->buffer);
      b->data.reset();
      continue;
    }
    if (!b->playing || c == kVoiceChannel) continue;
    if (ch.emitter != 0) {
      uint32_t at = 0;
      if (ItemPositionFromUid(ch.emitter, &at)) {
        int d = PointDistance(CameraCentrePoint(), at);
        SetChannelVolume(c, DistanceVolume(GameInfo.EffectsVolume, d, kChannelRange) + ch.volumeOffset);
      } else {
        // The emitter no longer exists, so its sound ends with it.
        ch.emitter = 0;
        plat::SoundStop(b->buffer);
        b->playing = 0;
      }
      continue;
    }
    // The nearest origin sets the volume, with radii taken off first: 500 away with radius 100
    // counts as 400 and beats 450 with radius 0. Out of range the sound plays on silently, ready
    // for the camera's return.
    int best = -1;
    for (const SoundOrigin& o : ch.origins) {
      if (o.x == 0) continue;
      const int d = static_cast<int>(std::clamp<int64_t>(int64_t{CameraDistance(o.x, o.y)} - o.radius, 0, INT32_MAX));
      if (best < 0 || d < best) best = d;
    }
    if (best >= 0)
      SetChannelVolume(c, DistanceVolume(GameInfo.EffectsVolume, best, kChannelRange) + ch.volumeOffset);
  }
}

int AudioSave(SaveStream* stream) {
  WriteU32(stream, kAudioSaveTag);
  for (int c = 0; c < kVoiceChannel; ++c) {
    const SoundChannel& ch = SoundChannels[c];
    const SoundBuffer* b = ChannelBuffer[c].get();
    // Only looping sounds are worth restoring. A length of 0 stands for a channel without one, and
    // AudioLoad must read the fields in exactly this order.
    if (!(BufferPlaying(b) && ch.loop)) {
      WriteU32(stream, 0);
      continue;
    }
    WriteU32(stream, static_cast<uint32_t>(ch.name.size()));
    WriteBytes(stream, ch.name.data(), ch.name.size());
    WriteU32(stream, static_cast<uint32_t>(ch.priority));
    WriteU32(stream, ch.emitter);
    for (const SoundOrigin& o : ch.origins) {
      WriteU32(stream, PackPoint(o.x, o.y));
      WriteU32(stream, static_cast<uint32_t>(o.radius));
    }
    WriteU32(stream, static_cast<uint32_t>(ch.volumeOffset));
  }
  return 1;
}

int AudioLoad(SaveStream* stream) {
  if (!ReadCheckU32(stream, kAudioSaveTag, __FILE__, __LINE__)) return 0;
  for (int c = 0; c < kVoiceChannel; ++c) {
    uint32_t length = 0;
    if (!ReadU32(stream, &length)) return 0;
    if (length == 0) continue;
    // Checked before the string is allocated, so a damaged length cannot ask for a huge block.
    if (length > kMaxSavedName) return 0;
    std::string name(length, '\0');
    uint32_t priority = 0, emitter = 0, offset = 0;
    uint32_t points[kSoundOrigins], radii[kSoundOrigins];
    if (!ReadBytes(stream, name.data(), length) || !ReadU32(stream, &priority) ||
        !ReadU32(stream, &emitter))
      return 0;
    for (int i = 0; i < kSoundOrigins; ++i)
      if (!ReadU32(stream, &points[i]) || !ReadU32(stream, &radii[i])) return 0;
    if (!ReadU32(stream, &offset)) return 0;
    // A name with a NUL inside could never have been saved.
    if (name.find('\0') != std::string::npos) return 0;
    // The skip comes after the whole record has been read, so the stream stays in step for the
    // next channel.
    if (!AudioReady || ChannelKindVolume(c) <= kSilent) continue;
    // Flag 1 makes it loop again. The emitter is looked up at once, so items must be restored
    // before the audio; otherwise the sound is tied to the first saved point.
    StartChannelSound(name.c_str(), 1, PointX(points[0]), PointY(points[0]), c,
                      static_cast<int32_t>(priority), emitter, static_cast<int32_t>(radii[0]),
                      ChannelFolder(c));
    // Gaps close up here: origins saved in slots 0 and 2 return in slots 0 and 1.
    for (int i = 1; i < kSoundOrigins; ++i)
      if (PointX(points[i]) != 0) AddSoundOrigin(c, name.c_str(), points[i], static_cast<int32_t>(radii[i]));
    // Starting the sound cleared the offset; the script's value comes back.
    SetChannelVolumeOffset(c, name.c_str(), static_cast<int32_t>(offset));
  }
  return 1;
}

// Puts all state back to its starting values, including the row marks that ShutdownAudio leaves.
// Open audio has to be shut down before this call.
void AudioReset() {
  for (int c = 0; c < kSoundChannels; ++c) {
    ChannelBuffer[c].reset();
    SoundChannels[c] = SoundChannel{};
  }
  for (SfxRow& row : SfxRows) row = SfxRow{};
  for (auto& names : SfxNames) names.clear();
  for (auto& names : VoiceNames) names.clear();
  AudioReady = 0;
  gAudioRandom = RandomGen{};
}
