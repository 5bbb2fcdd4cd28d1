/*
 * Streams one wave piece at a time through a circular sound buffer. PlayMusic stops what was
 * playing, OpenMusicStream checks the file and fills the whole buffer, and StartStream starts
 * playback and a periodic timer. MusicTimerProc then overwrites the part already played, from
 * MusicWritePos up to the play cursor, with more data or with silence. The Music variables are
 * shared with that timer, so StopStream ends it before the file and the buffer go away. The end of
 * a piece is reported by a posted message.
 */
#include "shell/music.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/mmtimer.h"
#include "shell/audio.h"
#include "shell/endian.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"

char CurrentMusicName[256];
int MusicLoop = 0;
plat::SoundId MusicBuffer = 0;
uint32_t MusicBufferBytes = 0;
uint32_t MusicQuarterMs = 0;
uint32_t MusicWritePos = 0;
int MusicLooping = 0;
int MusicDataEnded = 0;
int MusicTailActive = 0;
uint32_t MusicTailBytes = 0;
uint32_t MusicTimerId = 0;
int MusicTimerRunning = 0;
std::atomic<long> MusicBusy{0};
int32_t LastMusicVolume = 0;

namespace {

constexpr int kSilent = -10000;

plat::PcmFormat gFormat;
bool gHaveFormat = false;
// The open piece: reads stay inside its "data" chunk.
FILE* gFile = nullptr;
long gDataStart = 0;
uint32_t gDataSize = 0;
uint32_t gDataRead = 0;
bool gReadError = false;

// 8-bit wave samples are unsigned with their middle at 0x80; wider ones are signed around 0.
uint8_t SilenceByte() { return gFormat.bitsPerSample == 8 ? 0x80 : 0; }

void CloseFile() {
  if (gFile) std::fclose(gFile);
  gFile = nullptr;
  gHaveFormat = false;
}

// Finds a chunk among those in [start, end) of the file; its body's offset
// and size, which must lie inside [start, end).
bool FindChunk(const char* id, long start, long end, long* body, uint32_t* size) {
  long pos = start;
  uint8_t head[8];
  while (pos + 8 <= end) {
    if (std::fseek(gFile, pos, SEEK_SET) != 0 || std::fread(head, 1, 8, gFile) != 8) return false;
    uint32_t n = ReadLe32(head + 4);
    // A chunk running past the end fails the whole search, which also bounds the step below.
    if (n > static_cast<uint64_t>(end - pos - 8)) return false;
    if (std::memcmp(head, id, 4) == 0) {
      *body = pos + 8;
      *size = n;
      return true;
    }
    // Chunk bodies are padded to an even length: a size of 5 at offset 12 puts the next header at
    // 26.
    pos += 8 + static_cast<long>(n) + static_cast<long>(n & 1);
  }
  return false;
}

// Opens the wave, checks it and positions the file at its data.
bool OpenWave(const char* name) {
  // On failure the file may be left open here; OpenMusicStream closes it.
  gFile = plat::OpenFile(name, "rb");
  if (!gFile) return false;
  uint8_t head[12];
  if (std::fread(head, 1, 12, gFile) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  if (std::fseek(gFile, 0, SEEK_END) != 0) return false;
  long fileSize = std::ftell(gFile);
  uint64_t riffEnd = 8ull + ReadLe32(head + 4);
  // riffEnd is 64-bit so that a size near the 32-bit limit cannot wrap and pass this test.
  if (fileSize < 0 || riffEnd > static_cast<uint64_t>(fileSize)) return false;
  long end = static_cast<long>(riffEnd);
  long body = 0;
  uint32_t size = 0;
  if (!FindChunk("fmt ", 12, end, &body, &size) || size < 16) return false;
  uint8_t fmt[16];
  if (std::fseek(gFile, body, SEEK_SET) != 0 || std::fread(fmt, 1, 16, gFile) != 16) return false;
  gFormat.formatTag = ReadLe16(fmt);
  gFormat.channels = ReadLe16(fmt + 2);
  gFormat.samplesPerSec = ReadLe32(fmt + 4);
  gFormat.avgBytesPerSec = ReadLe32(fmt + 8);
  gFormat.blockAlign = ReadLe16(fmt + 12);
  gFormat.bitsPerSample = ReadLe16(fmt + 14);
  gHaveFormat = true;
  if (gFormat.formatTag != 1 || !plat::PcmFormatValid(gFormat)) return false;
  if (!FindChunk("data", 12, end, &body, &size)) return false;
  gDataStart = body;
  // Keeps whole sample blocks: 1003 bytes with a block of 4 become 1000.
  gDataSize = size - size % gFormat.blockAlign;
  gDataRead = 0;
  gReadError = false;
  return std::fseek(gFile, body, SEEK_SET) == 0;
}

// Reads up to n bytes of the data chunk; a failed read sets gReadError.
uint32_t ReadData(uint8_t* out, uint32_t n) {
  uint32_t left = gDataSize - gDataRead;
  if (n > left) n = left;
  if (n == 0) return 0;
  size_t got = std::fread(out, 1, n, gFile);
  if (got < n && std::ferror(gFile)) gReadError = true;
  gDataRead += static_cast<uint32_t>(got);
  return static_cast<uint32_t>(got);
}

bool RewindData() {
  gDataRead = 0;
  return std::fseek(gFile, gDataStart, SEEK_SET) == 0;
}

// Fills out with data, starting over at the data's start when it runs out
// (looping pieces). Returns the bytes that came from the file.
uint32_t ReadLooping(uint8_t* out, uint32_t n) {
  uint32_t got = ReadData(out, n);
  while (got < n && !gReadError) {
    if (!RewindData()) {
      gReadError = true;
      break;
    }
    uint32_t more = ReadData(out + got, n - got);
    if (more == 0) break;  // an empty data chunk
    got += more;
  }
  return got;
}

void PostEndOnce() {
  if (MusicDataEnded) return;
  MusicDataEnded = 1;
  plat::PostAppMessage(kMusicEndedMessage);
}

// MusicLooping must already be set, because it picks between wrapping round and marking the tail.
// For a piece shorter than the buffer, MusicTailBytes is the sound still to be heard before the
// end.
void FillWholeBuffer() {
  std::vector<uint8_t> block(MusicBufferBytes);
  uint32_t got = MusicLooping ? ReadLooping(block.data(), MusicBufferBytes)
                              : ReadData(block.data(), MusicBufferBytes);
  if (gReadError) MusicDataEnded = 1;
  if (got < MusicBufferBytes) {
    if (!MusicLooping) {
      MusicTailActive = 1;
      MusicTailBytes = got;
    }
    std::memset(block.data() + got, SilenceByte(), MusicBufferBytes - got);
  }
  plat::SoundWrite(MusicBuffer, 0, block.data(), MusicBufferBytes);
  MusicWritePos = 0;
}

void StopStream() {
  if (MusicTimerRunning) {
    plat::KillPeriodicTimer(MusicTimerId);
    MusicTimerId = 0;
    // The kill waits for a running tick, so this finds the flag clear; it
    // stays as the guard the tick itself relies on.
    while (MusicBusy.exchange(0) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (MusicBuffer) plat::SoundStop(MusicBuffer);
  CloseFile();
  MusicTimerRunning = 0;
  if (MusicBuffer) plat::SoundRelease(MusicBuffer);
  MusicBuffer = 0;
}

// Starts playing the filled buffer and its refill timer.
void StartStream(int loop) {
  MusicLooping = loop;
  MusicTimerRunning = plat::SoundPlay(MusicBuffer, true) ? 1 : 0;
  // Ticks come sixteen times per buffer length: 6 seconds of sound give 1500 ms per quarter and a
  // tick every 375 ms.
  uint32_t period = MusicQuarterMs / 4;
  MusicTimerId = plat::StartPeriodicTimer(period, MusicTimerProc);
  if (MusicTimerId == 0) {
    plat::SoundStop(MusicBuffer);
    MusicTimerRunning = 0;
  }
}

int MusicVolumeValue(int volume) { return volume == 0 ? GameInfo.MusicVolume : volume; }

}  // namespace

int OpenMusicStream(const char* name) {
  MusicTailActive = 0;
  MusicTailBytes = 0;
  MusicDataEnded = 0;
  if (!name || !OpenWave(name)) {
    CloseFile();
    return -1;
  }
  MusicBuffer = plat::SoundCreateBuffer(gFormat, 6 * gFormat.samplesPerSec);
  if (MusicBuffer == 0) {
    CloseFile();
    return -1;
  }
  MusicBufferBytes = plat::SoundBufferBytes(MusicBuffer);
  MusicQuarterMs = static_cast<uint32_t>(static_cast<uint64_t>(MusicBufferBytes) * 1000 /
                                         gFormat.avgBytesPerSec / 4);
  FillWholeBuffer();
  // PostEndOnce does nothing while this is set, so it is cleared to let the timer report a read
  // that failed during the fill.
  MusicDataEnded = 0;
  return 0;
}

void PlayMusic(const char* name, int loop) {
  if (!AudioReady) return;
  StopStream();
  // Stored before the silence test, since SetMusicVolume reopens the piece by this name.
  std::snprintf(CurrentMusicName, sizeof CurrentMusicName, "%s", name ? name : "");
  MusicLoop = loop == 1 ? 1 : 0;
  if (GameInfo.MusicVolume <= kSilent) {
    // Remembered as silent, so raising the volume brings the piece back.
    LastMusicVolume = GameInfo.MusicVolume;
    return;
  }
  ChangeToDataDir("audio/music");
  MusicLooping = MusicLoop;
  if (OpenMusicStream(CurrentMusicName) != 0) return;
  plat::SoundSetVolume(MusicBuffer, GameInfo.MusicVolume);
  plat::SoundSetPan(MusicBuffer, 0);
  StartStream(MusicLoop);
}

// With forget 0 the name survives, and raising the volume from silence can start the piece again.
void StopMusic(int forget) {
  StopStream();
  if (forget) CurrentMusicName[0] = '\0';
}

// A volume of 0 stands for the setting in GameInfo. Going silent closes the stream, so coming
// back, say from -10000 to -500, reopens the current piece and plays it from its start.
void SetMusicVolume(int volume, int pan) {
  if (!AudioReady) return;
  volume = MusicVolumeValue(volume);
  if (volume <= kSilent) {
    StopStream();
    LastMusicVolume = volume;
    return;
  }
  if (LastMusicVolume <= kSilent && CurrentMusicName[0]) {
    StopStream();
    if (GameInfo.MusicVolume > kSilent) {
      ChangeToDataDir("audio/music");
      MusicLooping = MusicLoop;
      if (OpenMusicStream(CurrentMusicName) == 0) StartStream(MusicLoop);
    }
  }
  LastMusicVolume = volume;
  if (MusicBuffer && plat::SoundSetVolume(MusicBuffer, volume)) plat::SoundSetPan(MusicBuffer, pan);
}

void MusicTimerProc() {
  // A tick that finds another still running gives up. From here each return has to release the
  // flag, or later ticks would do nothing.
  if (MusicBusy.exchange(1) == 1) return;
  if (MusicBuffer == 0 || MusicBufferBytes == 0) {
    MusicBusy.exchange(0);
    return;
  }
  bool restored = false;
  if (plat::SoundIsLost(MusicBuffer)) {
    if (!plat::SoundRestore(MusicBuffer)) {
      MusicBusy.exchange(0);
      return;
    }
    // The contents of a restored buffer are not relied on: all of it is refilled from position 0.
    MusicWritePos = 0;
    restored = true;
  }
  uint32_t cursor = 0;
  plat::SoundGetPosition(MusicBuffer, &cursor);
  if (cursor == MusicWritePos && !restored) {
    MusicBusy.exchange(0);
    return;
  }
  if (MusicTailActive && MusicTailBytes == 0) {
    PostEndOnce();
    MusicBusy.exchange(0);
    return;
  }
  // In a buffer of 1000 bytes with the write position at 900 and the cursor at 100, the span is
  // 200: 100 bytes at 900 and 100 at 0. A full lap would look like no movement, so ticks must come
  // more often than that.
  uint32_t span = restored ? MusicBufferBytes
                           : (cursor + MusicBufferBytes - MusicWritePos) % MusicBufferBytes;
  // The two regions of the span, as a lock of a circular buffer gives them.
  uint32_t first = std::min(span, MusicBufferBytes - MusicWritePos);
  uint32_t regions[2][2] = {{MusicWritePos, first}, {0, span - first}};
  if (MusicTailActive) {
    // With a buffer of 1000 and ticks of 200, a count that starts at 800 reaches 0 on the fourth
    // tick and the fifth posts the end.
    MusicTailBytes = MusicTailBytes > span ? MusicTailBytes - span : 0;
    for (auto& r : regions)
      if (r[1]) plat::SoundFillSilence(MusicBuffer, r[0], r[1]);
  } else {
    std::vector<uint8_t> block;
    bool shortRead = false;
    // The order matters: data is read in file order, and the region at the buffer's start is
    // played later.
    for (auto& r : regions) {
      if (r[1] == 0) continue;
      block.resize(r[1]);
      uint32_t got = 0;
      if (!MusicDataEnded) {
        got = MusicLooping ? ReadLooping(block.data(), r[1]) : ReadData(block.data(), r[1]);
        // The end is reported at once; later ticks find MusicDataEnded set and fill with silence.
        if (gReadError) {
          PostEndOnce();
          MusicBusy.exchange(0);
          return;
        }
        if (got < r[1] && !MusicLooping) shortRead = true;
      }
      std::memset(block.data() + got, SilenceByte(), r[1] - got);
      plat::SoundWrite(MusicBuffer, r[0], block.data(), r[1]);
    }
    if (shortRead) {
      // Counted from what was written before this tick; the end is posted
      // one tick after the count runs out, which covers this tick's part.
      MusicTailActive = 1;
      MusicTailBytes = MusicBufferBytes - span;
    }
  }
  MusicWritePos = (MusicWritePos + span) % MusicBufferBytes;
  if (restored) plat::SoundPlay(MusicBuffer, true);
  MusicBusy.exchange(0);
}

void MusicReset() {
  // Must come first: a tick still running divides by MusicBufferBytes, which is zeroed below.
  StopStream();
  CurrentMusicName[0] = '\0';
  MusicLoop = 0;
  MusicBufferBytes = 0;
  MusicQuarterMs = 0;
  MusicWritePos = 0;
  MusicLooping = 0;
  MusicDataEnded = 0;
  MusicTailActive = 0;
  MusicTailBytes = 0;
  MusicBusy = 0;
  LastMusicVolume = 0;
}
