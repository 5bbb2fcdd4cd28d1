/*
 * Mixes PCM buffers in software into one 16-bit stereo stream. Buffers are kept by id in a map,
 * and those playing are also listed for the mixer, which resamples each by linear interpolation,
 * adds it to 32-bit sums and clamps the result. With the SDL backend the audio device's callback
 * pulls the stream; with the test backend SoundTestAdvance does, together with the fake clock and
 * timers. SoundOpen has to succeed before buffers can be created, and SoundClose destroys them
 * all.
 */
#include "platform/sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SKYVANE_MIX_AVX2 1
#endif

#include "platform/clock.h"
#include "platform/mmtimer.h"
#include "platform/platform.h"

namespace plat {
namespace {

// Fourteen bits make unity 16384, which still fits a signed 16-bit multiplier lane; fifteen would
// make it 32768 and overflow.
constexpr int kGainShift = 14;
constexpr int32_t kUnityGain = 1 << kGainShift;

// A sound is either static, with a fixed number of frames, or a queue that grows at the end and
// loses its front bytes as they are played.
struct Buffer {
  PcmFormat format;
  std::vector<uint8_t> data;
  uint32_t frames = 0;  // whole frames in data (static buffers)
  bool queue = false;
  uint64_t consumed = 0;  // queue: bytes played and dropped
  bool playing = false;
  bool loop = false;
  bool lost = false;
  uint64_t pos = 0;   // position in source frames, 32.32 fixed point
  // A source at half the mix rate steps by 0x80000000, so each of its frames spans two output
  // frames.
  uint64_t step = 0;  // source frames per output frame, 32.32
  // Volume and pan are in hundredths of a decibel; UpdateGains derives the gains below from them
  // after a change.
  int32_t volume = 0;
  int32_t pan = 0;
  int32_t gainL = kUnityGain;
  int32_t gainR = kUnityGain;
};

// Find, SetPlaying, NewBuffer and MixLocked expect this lock to be held already. It is not
// recursive, so code that holds it must not call a public function that takes it.
std::mutex gMix;
std::unordered_map<SoundId, std::unique_ptr<Buffer>> gBuffers;
// Borrowed pointers to buffers owned by gBuffers: an entry has to leave this list before its
// buffer is erased. Rehashing the map does not move the buffers.
std::vector<Buffer*> gPlaying;
SoundId gNextId = 1;
bool gOpen = false;
SDL_AudioDeviceID gDevice = 0;
bool gSdlAudioInit = false;
bool gFailOpen = false;
bool gCapture = false;
std::vector<int16_t> gCaptured;
uint64_t gTestMs = 0;
std::vector<int32_t> gAccum;

Buffer* Find(SoundId id) {
  auto it = gBuffers.find(id);
  return it == gBuffers.end() ? nullptr : it->second.get();
}

// Keeps the flag and the list in step. The early return stops a second SoundPlay from listing a
// buffer twice, which would mix it twice and advance it at double speed.
void SetPlaying(Buffer* b, bool on) {
  if (b->playing == on) return;
  b->playing = on;
  if (on) {
    gPlaying.push_back(b);
  } else {
    gPlaying.erase(std::remove(gPlaying.begin(), gPlaying.end(), b), gPlaying.end());
  }
}

// Turns hundredths of a decibel into a linear factor: -600 gives 10^-0.3, about 0.501. The bottom
// of the range is made exact silence instead of a tiny remainder.
double DecibelGain(int32_t hundredths) {
  if (hundredths <= -10000) return 0.0;
  return std::pow(10.0, hundredths / 2000.0);
}

void UpdateGains(Buffer* b) {
  double g = DecibelGain(b->volume);
  double l = g, r = g;
  // Pan only weakens the opposite side and never boosts, so gains stay within unity: at full
  // volume a pan of 600 leaves the right at 16384 and lowers the left to 8211.
  if (b->pan > 0) l *= DecibelGain(-b->pan);
  if (b->pan < 0) r *= DecibelGain(b->pan);
  b->gainL = static_cast<int32_t>(std::lround(l * kUnityGain));
  b->gainR = static_cast<int32_t>(std::lround(r * kUnityGain));
}

uint8_t SilenceByte(const PcmFormat& f) { return f.bitsPerSample == 8 ? 0x80 : 0; }

// Reads frame i as two values in the 16-bit range. Mono is copied to both sides, and 8-bit values
// are recentred and scaled: 0 becomes -32768, 128 becomes 0, 255 becomes 32512.
template <bool k16, bool kStereo>
inline void Fetch(const uint8_t* d, uint32_t i, int32_t& l, int32_t& r) {
  if constexpr (k16) {
    if constexpr (kStereo) {
      const uint8_t* p = d + i * 4;
      l = static_cast<int16_t>(p[0] | (p[1] << 8));
      r = static_cast<int16_t>(p[2] | (p[3] << 8));
    } else {
      const uint8_t* p = d + i * 2;
      l = r = static_cast<int16_t>(p[0] | (p[1] << 8));
    }
  } else {
    if constexpr (kStereo) {
      l = (static_cast<int32_t>(d[i * 2]) - 128) << 8;
      r = (static_cast<int32_t>(d[i * 2 + 1]) - 128) << 8;
    } else {
      l = r = (static_cast<int32_t>(d[i]) - 128) << 8;
    }
  }
}

#if defined(__SSE2__)
// The raw bytes of two output frames' neighbours: frames i0, i0 + 1 in the
// low eight bytes, i1, i1 + 1 above them (8-bit formats: packed lower down,
// as Arrange expects).
template <bool k16, bool kStereo>
inline __m128i Gather(const uint8_t* d, uint32_t i0, uint32_t i1) {
  // Each copy takes a frame and its successor in one read, so i0 + 1 and i1 + 1 must lie inside
  // the data.
  if constexpr (k16 && kStereo) {
    uint64_t x, y;
    std::memcpy(&x, d + size_t{i0} * 4, 8);
    std::memcpy(&y, d + size_t{i1} * 4, 8);
    return _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(x)), _mm_cvtsi64_si128(static_cast<int64_t>(y)));
  } else if constexpr (k16 || kStereo) {
    uint32_t x, y;
    std::memcpy(&x, d + size_t{i0} * 2, 4);
    std::memcpy(&y, d + size_t{i1} * 2, 4);
    __m128i vx = _mm_cvtsi32_si128(static_cast<int32_t>(x)), vy = _mm_cvtsi32_si128(static_cast<int32_t>(y));
    return k16 ? _mm_unpacklo_epi64(vx, vy) : _mm_unpacklo_epi32(vx, vy);
  } else {
    uint16_t x, y;
    std::memcpy(&x, d + i0, 2);
    std::memcpy(&y, d + i1, 2);
    return _mm_cvtsi32_si128(static_cast<int32_t>(uint32_t{x} | uint32_t{y} << 16));
  }
}

// Gathered neighbours as 16-bit pairs, one 32-bit lane per channel and
// frame: the later neighbour in the low half, the earlier in the high half
// (what the interpolation's multiply-add wants). Eight-bit samples become
// (v - 128) << 8, as Fetch makes them. Written once for both lane widths;
// the 256-bit ops work on each 128-bit half alike.
#define SKYVANE_ARRANGE(unpacklo8, unpacklo32, xor_, set1_16, zero, shuflo, shufhi)                \
  if constexpr (!k16) v = xor_(unpacklo8(zero(), v), set1_16(-0x8000));                          \
  if constexpr (kStereo) {                                                                       \
    v = shuflo(v, _MM_SHUFFLE(1, 3, 0, 2));                                                      \
    v = shufhi(v, _MM_SHUFFLE(1, 3, 0, 2));                                                      \
  } else if constexpr (k16) {                                                                    \
    v = shuflo(v, _MM_SHUFFLE(0, 1, 0, 1));                                                      \
    v = shufhi(v, _MM_SHUFFLE(0, 1, 0, 1));                                                      \
  } else {                                                                                       \
    v = unpacklo32(v, v);                                                                        \
    v = shuflo(v, _MM_SHUFFLE(2, 3, 0, 1));                                                      \
    v = shufhi(v, _MM_SHUFFLE(2, 3, 0, 1));                                                      \
  }                                                                                              \
  return v

// An 8-bit sample lands in the upper half of its lane and the xor flips the top bit: 0xFF becomes
// 0xFF00, then 0x7F00, or 32512. The shuffle turns stereo L0 R0 L1 R1 into L1 L0 R1 R0.
template <bool k16, bool kStereo>
inline __m128i Arrange(__m128i v) {
  SKYVANE_ARRANGE(_mm_unpacklo_epi8, _mm_unpacklo_epi32, _mm_xor_si128, _mm_set1_epi16, _mm_setzero_si128,
                  _mm_shufflelo_epi16, _mm_shufflehi_epi16);
}

// Mixes run output frames whose neighbours all lie inside the buffer, two
// at a time, with the same integer steps as the one-frame loop: each
// interpolated sample lies between its neighbours, so it and the gains fit
// the 16-bit multiply-adds exactly. Returns the frames left over (0 or 1).
template <bool k16, bool kStereo>
int MixPairs(const uint8_t* d, uint64_t& pos, uint64_t step, int32_t gl, int32_t gr, int32_t*& a, int run) {
  // Gains are non-negative and below 32768, so the upper half of each lane is zero and the
  // multiply-add yields just sample times gain.
  const __m128i gains = _mm_setr_epi32(gl, gr, gl, gr);
  const uint32_t lo = static_cast<uint32_t>(pos);
  const uint32_t st = static_cast<uint32_t>(step);
  // Low halves of the positions, which alone give the fractions.
  __m128i frac = _mm_setr_epi32(static_cast<int32_t>(lo), static_cast<int32_t>(lo), static_cast<int32_t>(lo + st),
                                static_cast<int32_t>(lo + st));
  const __m128i advance = _mm_set1_epi32(static_cast<int32_t>(2 * st));
  for (; run >= 2; run -= 2) {
    uint32_t i0 = static_cast<uint32_t>(pos >> 32);
    uint32_t i1 = static_cast<uint32_t>((pos + step) >> 32);
    __m128i v = Arrange<k16, kStereo>(Gather<k16, kStereo>(d, i0, i1));
    __m128i f = _mm_srli_epi32(frac, 17);
    // The weight is f for the later neighbour and -f for the earlier, so the multiply-add gives
    // their difference times f. Halfway between 100 and 200, f is 16384, the sum 1638400, shifted
    // down 50, and the sample 150.
    __m128i weights = _mm_or_si128(f, _mm_slli_epi32(_mm_sub_epi32(_mm_setzero_si128(), f), 16));
    __m128i s = _mm_add_epi32(_mm_srai_epi32(v, 16), _mm_srai_epi32(_mm_madd_epi16(v, weights), 15));
    __m128i add = _mm_srai_epi32(_mm_madd_epi16(s, gains), kGainShift);
    __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), _mm_add_epi32(acc, add));
    a += 4;
    pos += 2 * step;
    frac = _mm_add_epi32(frac, advance);
  }
  return run;
}

#if defined(SKYVANE_MIX_AVX2)
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// MixPairs four frames at a time, where the processor has 256-bit integer
// lanes.
template <bool k16, bool kStereo>
__attribute__((target("avx2"))) inline __m256i Arrange(__m256i v) {
  SKYVANE_ARRANGE(_mm256_unpacklo_epi8, _mm256_unpacklo_epi32, _mm256_xor_si256, _mm256_set1_epi16,
                  _mm256_setzero_si256, _mm256_shufflelo_epi16, _mm256_shufflehi_epi16);
}

// Up to three frames are left over. pos and a are advanced by reference, so MixPairs and then the
// one-frame loop carry on exactly where this stops.
template <bool k16, bool kStereo>
__attribute__((target("avx2"))) int MixQuads(const uint8_t* d, uint64_t& pos, uint64_t step, int32_t gl,
                                             int32_t gr, int32_t*& a, int run) {
  const __m256i gains = _mm256_setr_epi32(gl, gr, gl, gr, gl, gr, gl, gr);
  const uint32_t lo = static_cast<uint32_t>(pos);
  const uint32_t st = static_cast<uint32_t>(step);
  const int32_t f0 = static_cast<int32_t>(lo), f1 = static_cast<int32_t>(lo + st);
  const int32_t f2 = static_cast<int32_t>(lo + 2 * st), f3 = static_cast<int32_t>(lo + 3 * st);
  __m256i frac = _mm256_setr_epi32(f0, f0, f1, f1, f2, f2, f3, f3);
  const __m256i advance = _mm256_set1_epi32(static_cast<int32_t>(4 * st));
  for (; run >= 4; run -= 4) {
    uint32_t i0 = static_cast<uint32_t>(pos >> 32);
    uint32_t i1 = static_cast<uint32_t>((pos + step) >> 32);
    uint32_t i2 = static_cast<uint32_t>((pos + 2 * step) >> 32);
    uint32_t i3 = static_cast<uint32_t>((pos + 3 * step) >> 32);
    __m256i v = Arrange<k16, kStereo>(
        _mm256_set_m128i(Gather<k16, kStereo>(d, i2, i3), Gather<k16, kStereo>(d, i0, i1)));
    __m256i f = _mm256_srli_epi32(frac, 17);
    __m256i weights = _mm256_or_si256(f, _mm256_slli_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), f), 16));
    __m256i s = _mm256_add_epi32(_mm256_srai_epi32(v, 16), _mm256_srai_epi32(_mm256_madd_epi16(v, weights), 15));
    __m256i add = _mm256_srai_epi32(_mm256_madd_epi16(s, gains), kGainShift);
    __m256i acc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), _mm256_add_epi32(acc, add));
    a += 8;
    pos += 4 * step;
    frac = _mm256_add_epi32(frac, advance);
  }
  return run;
}
#endif
#undef SKYVANE_ARRANGE
#endif

// Mixes output frames from frames [0, count) of d, linear between
// neighbours, until n frames are made or pos reaches count. The neighbour
// of the last frame is frame 0 when wrapping, else the frame itself.
// Returns the frames made.
template <bool k16, bool kStereo>
int MixSpan(const uint8_t* d, uint32_t count, bool wrap, uint64_t& pos, uint64_t step,
            int32_t gl, int32_t gr, int32_t* acc, int n) {
  int made = 0;
  const uint64_t end = static_cast<uint64_t>(count) << 32;
  // Start of the last frame: below it, frame i + 1 exists. The test for zero keeps count - 1 from
  // wrapping round.
  const uint64_t safe = count > 0 ? static_cast<uint64_t>(count - 1) << 32 : 0;
  while (made < n && pos < end) {
    if (pos < safe) {
      // Both neighbours lie inside: no checks in the loop.
      uint64_t fit = (safe - pos + step - 1) / step;
      // The number of steps to safe was rounded up: with 2.5 frames to go and a step of one frame,
      // three outputs still begin before it. The room left in acc limits the run too.
      int run = static_cast<int>(std::min<uint64_t>(fit, static_cast<uint64_t>(n - made)));
      int32_t* a = acc + made * 2;
      made += run;
#if defined(SKYVANE_MIX_AVX2)
      if (HasAvx2()) run = MixQuads<k16, kStereo>(d, pos, step, gl, gr, a, run);
#endif
#if defined(__SSE2__)
      run = MixPairs<k16, kStereo>(d, pos, step, gl, gr, a, run);
#endif
      for (int k = 0; k < run; ++k) {
        uint32_t i = static_cast<uint32_t>(pos >> 32);
        // Fifteen bits keep the products below in range: the widest difference, 65535, times 32767
        // is 2147385345, just under the limit of a signed 32-bit value.
        int32_t f = static_cast<int32_t>((pos >> 17) & 0x7FFF);
        int32_t l0, r0, l1, r1;
        Fetch<k16, kStereo>(d, i, l0, r0);
        Fetch<k16, kStereo>(d, i + 1, l1, r1);
        int32_t l = l0 + (((l1 - l0) * f) >> 15);
        int32_t r = r0 + (((r1 - r0) * f) >> 15);
        a[0] += (l * gl) >> kGainShift;
        a[1] += (r * gr) >> kGainShift;
        a += 2;
        pos += step;
      }
      continue;
    }
    uint32_t i = static_cast<uint32_t>(pos >> 32);
    // At the last frame a loop blends towards its first frame, so the seam is interpolated like
    // other steps; otherwise the frame is held and nothing past the end is read.
    uint32_t j = wrap ? 0 : i;
    int32_t f = static_cast<int32_t>((pos >> 17) & 0x7FFF);
    int32_t l0, r0, l1, r1;
    Fetch<k16, kStereo>(d, i, l0, r0);
    Fetch<k16, kStereo>(d, j, l1, r1);
    int32_t l = l0 + (((l1 - l0) * f) >> 15);
    int32_t r = r0 + (((r1 - r0) * f) >> 15);
    acc[made * 2] += (l * gl) >> kGainShift;
    acc[made * 2 + 1] += (r * gr) >> kGainShift;
    ++made;
    pos += step;
  }
  return made;
}

// Picks the format once per span, so the sample loops carry no format tests. PcmFormatValid admits
// only these four combinations.
int MixSpanAny(const Buffer& b, const uint8_t* d, uint32_t count, bool wrap, uint64_t& pos,
               int32_t* acc, int n) {
  const bool s16 = b.format.bitsPerSample == 16;
  const bool stereo = b.format.channels == 2;
  if (s16 && stereo) return MixSpan<true, true>(d, count, wrap, pos, b.step, b.gainL, b.gainR, acc, n);
  if (s16) return MixSpan<true, false>(d, count, wrap, pos, b.step, b.gainL, b.gainR, acc, n);
  if (stereo) return MixSpan<false, true>(d, count, wrap, pos, b.step, b.gainL, b.gainR, acc, n);
  return MixSpan<false, false>(d, count, wrap, pos, b.step, b.gainL, b.gainR, acc, n);
}

// Advances a buffer by n output frames, adding it into acc. Returns false
// when the buffer stopped.
bool MixBuffer(Buffer& b, int32_t* acc, int n) {
  if (b.lost) return true;
  if (b.queue) {
    uint32_t block = b.format.blockAlign;
    // A partial frame at the tail is not counted; it stays queued until the rest of it is
    // appended.
    uint32_t count = static_cast<uint32_t>(b.data.size() / block);
    if (count > 0) MixSpanAny(b, b.data.data(), count, false, b.pos, acc, n);
    // A step larger than one frame can carry pos past the data, so the drop is limited to what is
    // there. At position 3.25 with five frames queued, three are erased and 0.25 remains.
    uint32_t used = static_cast<uint32_t>(std::min<uint64_t>(b.pos >> 32, count));
    if (used > 0) {
      b.data.erase(b.data.begin(), b.data.begin() + static_cast<size_t>(used) * block);
      b.consumed += static_cast<uint64_t>(used) * block;
      b.pos -= static_cast<uint64_t>(used) << 32;
    }
    // An underrun waits at the start of whatever comes next.
    if (b.data.empty()) b.pos = 0;
    return true;
  }
  int done = 0;
  while (done < n) {
    done += MixSpanAny(b, b.data.data(), b.frames, b.loop, b.pos, acc + done * 2, n - done);
    const uint64_t end = static_cast<uint64_t>(b.frames) << 32;
    if (b.pos >= end) {
      if (!b.loop) {
        // A sound that ran out starts from the beginning next time, while SoundStop leaves the
        // position alone.
        b.pos = 0;
        return false;
      }
      // The overshoot is kept so that looping does not drift: position 100.5 in a 100-frame buffer
      // becomes 0.5. The modulo also covers a step longer than the whole buffer.
      b.pos %= end;
    }
  }
  return true;
}

// Sums everything in 32 bits and clamps once at the end: 20000 + 20000 - 10000 comes out as 30000,
// where clamping after each addition would give 22767. The caller holds the lock.
void MixLocked(int16_t* out, int frames) {
  if (static_cast<int>(gAccum.size()) < frames * 2) gAccum.resize(static_cast<size_t>(frames) * 2);
  int32_t* acc = gAccum.data();
  std::fill(acc, acc + frames * 2, 0);
  for (size_t k = 0; k < gPlaying.size();) {
    Buffer* b = gPlaying[k];
    // A looping buffer without frames would have MixBuffer take the position modulo zero.
    if (b->frames == 0 && !b->queue) {
      ++k;
      continue;
    }
    if (MixBuffer(*b, acc, frames)) {
      ++k;
    } else {
      b->playing = false;
      gPlaying.erase(gPlaying.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  for (int i = 0; i < frames * 2; ++i) {
    int32_t v = acc[i];
    out[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
  }
}

void DeviceCallback(void*, Uint8* stream, int len) {
  SoundMix(reinterpret_cast<int16_t*>(stream), len / 4);
}

Buffer* NewBuffer(const PcmFormat& format, SoundId* idOut) {
  auto b = std::make_unique<Buffer>();
  b->format = format;
  b->step = (static_cast<uint64_t>(format.samplesPerSec) << 32) / kMixRate;
  Buffer* raw = b.get();
  SoundId id = gNextId++;
  // Zero means failure to callers, so it is skipped when the counter wraps.
  if (gNextId == 0) gNextId = 1;
  gBuffers[id] = std::move(b);
  *idOut = id;
  return raw;
}

}  // namespace

bool PcmFormatValid(const PcmFormat& f) {
  if (f.formatTag != 1) return false;
  if (f.channels != 1 && f.channels != 2) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  // The mixer's strides are fixed by channels and sample size while the queue counts in
  // blockAlign, so the two must agree: 16-bit stereo gives 2 * 16 / 8 = 4.
  if (f.blockAlign != f.channels * f.bitsPerSample / 8) return false;
  // The lower bound also keeps the step, by which MixSpan divides, from becoming zero.
  if (f.samplesPerSec < 100 || f.samplesPerSec > 192000) return false;
  return f.avgBytesPerSec != 0 && f.avgBytesPerSec == f.samplesPerSec * f.blockAlign;
}

bool SoundOpen() {
  std::lock_guard<std::mutex> hold(gMix);
  if (gOpen) return true;
  if (IsTestBackend()) {
    if (gFailOpen) return false;
    gOpen = true;
    return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kMixRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = DeviceCallback;
  SDL_AudioSpec have{};
  // With no changes allowed, SDL converts to whatever the hardware wants, and the callback keeps
  // getting the requested format.
  gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (gDevice == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  gSdlAudioInit = true;
  gOpen = true;
  // SDL opens devices paused; a callback that fires at once waits for the lock.
  SDL_PauseAudioDevice(gDevice, 0);
  return true;
}

void SoundClose() {
  // The device callback takes the mixer lock, so the device is closed
  // (which waits for a running callback) before the lock is taken.
  SDL_AudioDeviceID device = 0;
  {
    std::lock_guard<std::mutex> hold(gMix);
    device = gDevice;
    gDevice = 0;
  }
  if (device != 0) SDL_CloseAudioDevice(device);
  std::lock_guard<std::mutex> hold(gMix);
  if (gSdlAudioInit) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gSdlAudioInit = false;
  }
  gPlaying.clear();
  gBuffers.clear();
  gOpen = false;
}

bool SoundIsOpen() {
  std::lock_guard<std::mutex> hold(gMix);
  return gOpen;
}

SoundId SoundCreateBuffer(const PcmFormat& format, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(gMix);
  if (!gOpen || !PcmFormatValid(format)) return 0;
  uint32_t frames = bytes / format.blockAlign;
  if (frames == 0) return 0;
  SoundId id = 0;
  Buffer* b = NewBuffer(format, &id);
  b->frames = frames;
  b->data.assign(static_cast<size_t>(frames) * format.blockAlign, SilenceByte(format));
  return id;
}

SoundId SoundCreateQueue(const PcmFormat& format) {
  std::lock_guard<std::mutex> hold(gMix);
  if (!gOpen || !PcmFormatValid(format)) return 0;
  SoundId id = 0;
  Buffer* b = NewBuffer(format, &id);
  b->queue = true;
  return id;
}

void SoundRelease(SoundId id) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  if (!b) return;
  // Off the playing list before the erase frees it, or the mixer would follow a dangling pointer.
  SetPlaying(b, false);
  gBuffers.erase(id);
}

uint32_t SoundBufferBytes(SoundId id) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  return b ? static_cast<uint32_t>(b->data.size()) : 0;
}

bool SoundWrite(SoundId id, uint32_t offset, const void* data, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  // The offset is checked first and then subtracted, so the difference cannot wrap, as a sum of
  // offset and bytes could.
  if (!b || b->queue || offset > b->data.size() || bytes > b->data.size() - offset) return false;
  if (bytes) std::memcpy(b->data.data() + offset, data, bytes);
  return true;
}

bool SoundFillSilence(SoundId id, uint32_t offset, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  if (!b || b->queue || offset > b->data.size() || bytes > b->data.size() - offset) return false;
  std::memset(b->data.data() + offset, SilenceByte(b->format), bytes);
  return true;
}

bool SoundPlay(SoundId id, bool loop) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  if (!b || b->lost) return false;
  // The position is not touched: a stopped buffer resumes where it was, and one already playing
  // only takes the new loop flag.
  b->loop = loop;
  SetPlaying(b, true);
  return true;
}

bool SoundStop(SoundId id) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  if (!b) return false;
  SetPlaying(b, false);
  return true;
}

bool SoundIsPlaying(SoundId id) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  return b && b->playing;
}

bool SoundIsLooping(SoundId id) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  return b && b->playing && b->loop;
}

bool SoundGetPosition(SoundId id, uint32_t* playCursor) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  if (!b) return false;
  // A queue's cursor counts from the first byte ever appended: with 400 bytes consumed, position
  // 2.5 and 4-byte frames it reads 408. The 32-bit result wraps on long streams.
  if (b->queue) {
    *playCursor = static_cast<uint32_t>(b->consumed + (b->pos >> 32) * b->format.blockAlign);
  } else {
    *playCursor = static_cast<uint32_t>(b->pos >> 32) * b->format.blockAlign;
  }
  return true;
}

bool SoundSetPosition(SoundId id, uint32_t byteOffset) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  if (!b || b->queue || byteOffset > b->data.size()) return false;
  uint32_t frame = byteOffset / b->format.blockAlign;
  // An offset at the very end is accepted and means the start.
  if (frame >= b->frames) frame = 0;
  b->pos = static_cast<uint64_t>(frame) << 32;
  return true;
}

bool SoundSetVolume(SoundId id, int32_t volume) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  if (!b || volume < -10000 || volume > 0) return false;
  b->volume = volume;
  UpdateGains(b);
  return true;
}

int32_t SoundGetVolume(SoundId id) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  return b ? b->volume : -10000;
}

bool SoundSetPan(SoundId id, int32_t pan) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  if (!b || pan < -10000 || pan > 10000) return false;
  b->pan = pan;
  UpdateGains(b);
  return true;
}

bool SoundIsLost(SoundId id) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  return b && b->lost;
}

bool SoundRestore(SoundId id) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  if (!b) return false;
  // Only the flag changes: SoundTestLose stopped the buffer, so it needs SoundPlay again.
  b->lost = false;
  return true;
}

void SoundTestLose(SoundId id) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  if (!b) return;
  b->lost = true;
  SetPlaying(b, false);
}

bool SoundQueueAppend(SoundId id, const void* data, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  if (!b || !b->queue) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  b->data.insert(b->data.end(), p, p + bytes);
  return true;
}

uint32_t SoundQueuedBytes(SoundId id) {
  std::lock_guard<std::mutex> hold(gMix);
  Buffer* b = Find(id);
  return b && b->queue ? static_cast<uint32_t>(b->data.size()) : 0;
}

void SoundMix(int16_t* out, int frames) {
  if (frames <= 0) return;
  std::lock_guard<std::mutex> hold(gMix);
  MixLocked(out, frames);
}

void SoundTestAdvance(uint32_t ms) {
  std::vector<int16_t> step;
  for (uint32_t k = 0; k < ms; ++k) {
    // Taken as the difference of two running totals, so rounding never accumulates. At a rate of
    // 22050, say, nineteen steps make 22 frames each and the twentieth makes 23.
    int frames = static_cast<int>((gTestMs + 1) * kMixRate / 1000 - gTestMs * kMixRate / 1000);
    ++gTestMs;
    bool open;
    {
      // The lock is held for the mix alone: timer callbacks run from TestTimersAdvance may call
      // sound functions, which would deadlock on it. Going one millisecond at a time lets their
      // changes take effect from the next one.
      std::lock_guard<std::mutex> hold(gMix);
      open = gOpen;
      if (open) {
        step.resize(static_cast<size_t>(frames) * 2);
        MixLocked(step.data(), frames);
        if (gCapture) gCaptured.insert(gCaptured.end(), step.begin(), step.end());
      }
    }
    TestClockAdvance(1);
    TestTimersAdvance(1);
  }
}

void SoundTestCapture(bool on) {
  std::lock_guard<std::mutex> hold(gMix);
  gCapture = on;
}

const std::vector<int16_t>& SoundTestCaptured() { return gCaptured; }

void SoundTestClearCaptured() {
  std::lock_guard<std::mutex> hold(gMix);
  gCaptured.clear();
}

int SoundTestPeak() {
  std::lock_guard<std::mutex> hold(gMix);
  int peak = 0;
  for (int16_t s : gCaptured) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

void SoundTestFailOpen(bool fail) {
  std::lock_guard<std::mutex> hold(gMix);
  gFailOpen = fail;
}

int SoundBufferCount() {
  std::lock_guard<std::mutex> hold(gMix);
  return static_cast<int>(gBuffers.size());
}

void SoundReset() {
  // SoundClose takes the lock itself, so it has to run before the lock below.
  SoundClose();
  std::lock_guard<std::mutex> hold(gMix);
  gCapture = false;
  gCaptured.clear();
  gFailOpen = false;
  gTestMs = 0;
  gNextId = 1;
}

}  // namespace plat
