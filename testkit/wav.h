#pragma once
// Wave files for tests and the demo tree, with knobs to break them.
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct WavOptions {
  uint16_t formatTag = 1;
  // 0: the true byte rate; any other value is written as given.
  uint32_t avgBytesPerSec = 0;
  bool zeroByteRate = false;
  // Size of the "fmt " chunk: 16 for plain PCM; more adds zero extra bytes,
  // less cuts the record short.
  uint32_t fmtSize = 16;
  // A "LIST" chunk (odd length, so it is padded) before "data".
  bool listChunk = false;
  // Added to the RIFF length field.
  int32_t riffLengthDelta = 0;
};

// A RIFF WAVE image holding pcm as its "data" chunk.
std::vector<uint8_t> WavBytes(uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<uint8_t>& pcm, const WavOptions& options = {});

// Little-endian bytes of 16-bit samples.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples);
// 8-bit unsigned samples from signed 16-bit ones.
std::vector<uint8_t> Pcm8(const std::vector<int16_t>& samples);

// Interleaved samples: a sine tone, and deterministic noise.
std::vector<int16_t> Tone(uint32_t rate, uint16_t channels, uint32_t ms, double hz, int amplitude);
std::vector<int16_t> Noise(uint32_t rate, uint16_t channels, uint32_t ms, int amplitude, uint32_t seed);

// Writes a 16-bit (or 8-bit) wave of the samples; creates folders.
bool WriteWav(const std::string& path, uint16_t channels, uint32_t rate, uint16_t bits,
              const std::vector<int16_t>& samples);

}  // namespace testkit
