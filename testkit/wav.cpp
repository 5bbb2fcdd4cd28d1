/*
 * Makes wave files from generated or given samples. Tone and Noise produce interleaved 16-bit
 * samples, WriteWav turns them into 8-bit or 16-bit bytes, and WavBytes wraps those in RIFF
 * chunks, bending the header as WavOptions asks.
 */
#include "testkit/wav.h"

#include <cmath>

#include "testkit/bytes.h"

namespace testkit {

std::vector<uint8_t> WavBytes(uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<uint8_t>& pcm, const WavOptions& options) {
  Bytes b;
  b.Text("RIFF");
  // Placeholder for the RIFF length, patched at offset 4 once the whole size is known.
  b.U32(0);
  b.Text("WAVE");
  b.Text("fmt ");
  b.U32(options.fmtSize);
  Bytes fmt;
  uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  fmt.U16(options.formatTag);
  fmt.U16(channels);
  fmt.U32(rate);
  uint32_t byteRate = options.avgBytesPerSec ? options.avgBytesPerSec : rate * block;
  fmt.U32(options.zeroByteRate ? 0 : byteRate);
  fmt.U16(block);
  fmt.U16(bits);
  // The extension size field takes two bytes itself, hence 18: a chunk of 20 announces 2 extra
  // bytes.
  if (options.fmtSize >= 18) fmt.U16(options.fmtSize - 18);
  while (fmt.Size() < options.fmtSize) fmt.U8(0);
  // Cuts the record when fmtSize is below 16; 14 drops the bits field.
  fmt.data.resize(options.fmtSize);
  b.Raw(fmt.data.data(), fmt.data.size());
  if (options.fmtSize & 1) b.U8(0);
  if (options.listChunk) {
    b.Text("LIST");
    // 8 bytes of "INFOISFT", 4 of length and 1 of text; the pad byte is not counted.
    b.U32(13);
    b.Text("INFOISFT");
    b.U32(1);
    b.Text("x");
    b.U8(0);  // pad to even
  }
  b.Text("data");
  b.U32(static_cast<uint32_t>(pcm.size()));
  b.Raw(pcm.data(), pcm.size());
  if (pcm.size() & 1) b.U8(0);
  b.PutU32At(4, static_cast<uint32_t>(static_cast<int64_t>(b.Size()) - 8 + options.riffLengthDelta));
  return b.data;
}

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
  Bytes b;
  for (int16_t s : samples) b.I16(s);
  return b.data;
}

std::vector<uint8_t> Pcm8(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  out.reserve(samples.size());
  // Keeps the high byte and moves zero to 128: -32768 gives 0, 32767 gives 255.
  for (int16_t s : samples) out.push_back(static_cast<uint8_t>((s >> 8) + 128));
  return out;
}

std::vector<int16_t> Tone(uint32_t rate, uint16_t channels, uint32_t ms, double hz, int amplitude) {
  uint64_t frames = static_cast<uint64_t>(rate) * ms / 1000;
  std::vector<int16_t> out;
  out.reserve(frames * channels);
  for (uint64_t i = 0; i < frames; ++i) {
    double v = amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate);
    for (uint16_t c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(std::lround(v)));
  }
  return out;
}

std::vector<int16_t> Noise(uint32_t rate, uint16_t channels, uint32_t ms, int amplitude, uint32_t seed) {
  // Divides before multiplying by channels, so the count is always whole frames.
  uint64_t count = static_cast<uint64_t>(rate) * ms / 1000 * channels;
  std::vector<int16_t> out;
  out.reserve(count);
  // Xorshift never leaves zero, so a zero seed would give a constant signal.
  uint32_t x = seed ? seed : 1;
  for (uint64_t i = 0; i < count; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Maps to -amplitude..amplitude: with 100, x % 201 is 0..200, less 100.
    int32_t v = static_cast<int32_t>(x % (2u * amplitude + 1)) - amplitude;
    out.push_back(static_cast<int16_t>(v));
  }
  return out;
}

bool WriteWav(const std::string& path, uint16_t channels, uint32_t rate, uint16_t bits,
              const std::vector<int16_t>& samples) {
  auto pcm = bits == 8 ? Pcm8(samples) : Pcm16(samples);
  return WriteFileBytes(path, WavBytes(channels, rate, bits, pcm));
}

}  // namespace testkit
