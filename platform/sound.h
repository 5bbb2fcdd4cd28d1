#pragma once
// Software sound mixer in place of the sound card's buffers: PCM buffers in
// their own format (any rate, 8 or 16 bits, mono or stereo), played once or
// looping, with volume in hundredths of a decibel and pan. The SDL backend
// mixes in the audio device's callback; the test backend mixes only when the
// test says so (SoundTestAdvance), into memory.
#include <cstdint>
#include <vector>

namespace plat {

struct PcmFormat {
  uint16_t formatTag = 1;  // 1 PCM; anything else is refused
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};

// True when the mixer can play the format: PCM, 1 or 2 channels, 8 or 16
// bits, a rate of 100..192000, and block size and byte rate that agree with
// them (so never a zero byte rate).
bool PcmFormatValid(const PcmFormat& format);

// Opens the output (the audio device, or the in-memory mixer of the test
// backend). False when there is no device.
bool SoundOpen();
// Releases every buffer and the output.
void SoundClose();
bool SoundIsOpen();

using SoundId = uint32_t;  // 0 is no buffer

// A buffer of bytes in the format, zero filled (silence for 16 bits, 0x80
// for 8 bits). The size is cut down to whole frames. 0 when the mixer is
// closed, the format is refused or the size is 0.
SoundId SoundCreateBuffer(const PcmFormat& format, uint32_t bytes);
void SoundRelease(SoundId id);
// Size in bytes (0 for an unknown id).
uint32_t SoundBufferBytes(SoundId id);
// Copies bytes into the buffer at offset; false when they do not fit.
bool SoundWrite(SoundId id, uint32_t offset, const void* data, uint32_t bytes);
// Fills bytes at offset with the format's silence.
bool SoundFillSilence(SoundId id, uint32_t offset, uint32_t bytes);

// Starts playing from the current position (looping or once). A once-only
// buffer that reaches its end stops with its position back at 0.
bool SoundPlay(SoundId id, bool loop);
// Stops; the position stays where it is.
bool SoundStop(SoundId id);
bool SoundIsPlaying(SoundId id);
bool SoundIsLooping(SoundId id);
// Play cursor in bytes of the buffer's own format.
bool SoundGetPosition(SoundId id, uint32_t* playCursor);
bool SoundSetPosition(SoundId id, uint32_t byteOffset);

// Volume in hundredths of a decibel, -10000 (silent) to 0 (full); values
// outside that range are refused and change nothing.
bool SoundSetVolume(SoundId id, int32_t volume);
int32_t SoundGetVolume(SoundId id);
// Pan -10000 (left only) to 10000 (right only); refused outside.
bool SoundSetPan(SoundId id, int32_t pan);

// A lost buffer reports it until restored (the test backend can lose one;
// real buffers are never lost here).
bool SoundIsLost(SoundId id);
bool SoundRestore(SoundId id);
void SoundTestLose(SoundId id);

// Queue buffers: a stream of bytes appended by the producer (movie sound),
// played as they come; an empty queue plays silence. The position is the
// number of bytes consumed.
SoundId SoundCreateQueue(const PcmFormat& format);
bool SoundQueueAppend(SoundId id, const void* data, uint32_t bytes);
uint32_t SoundQueuedBytes(SoundId id);

// The mixer's output: 44100 Hz, stereo, signed 16 bits.
constexpr int kMixRate = 44100;

// Mixes frames of output into out (2 x frames samples), advancing every
// playing buffer. The device callback and the test backend use it;
// benchmarks may call it directly.
void SoundMix(int16_t* out, int frames);

// Test backend: lets ms milliseconds pass in 1 ms steps: mixes each step,
// advances the fake clock and fires due timers (TestTimersAdvance).
void SoundTestAdvance(uint32_t ms);
// Test backend: keep what is mixed so tests can inspect it.
void SoundTestCapture(bool on);
// The captured stereo samples, and clearing them.
const std::vector<int16_t>& SoundTestCaptured();
void SoundTestClearCaptured();
// Largest absolute sample of the captured output.
int SoundTestPeak();
// Test backend: SoundOpen fails (no device).
void SoundTestFailOpen(bool fail);

int SoundBufferCount();
void SoundReset();

}  // namespace plat
