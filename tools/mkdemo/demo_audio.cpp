// The demo tree's sounds: short tones and noise made here, the effect and
// voice lists that name them, a few script sounds and a looping title tune.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/wav.h"
#include "tools/mkdemo/demo.h"

namespace {

// A tone that slides from one pitch to another and fades out.
std::vector<int16_t> Sweep(uint32_t rate, uint32_t ms, double fromHz, double toHz, int amplitude) {
  uint32_t n = rate * ms / 1000;
  std::vector<int16_t> out(n);
  double phase = 0;
  for (uint32_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / n;
    phase += 2.0 * M_PI * (fromHz + (toHz - fromHz) * t) / rate;
    out[i] = static_cast<int16_t>(std::lround(amplitude * (1.0 - t) * std::sin(phase)));
  }
  return out;
}

// Noise with a falling envelope (hits and blasts).
std::vector<int16_t> Burst(uint32_t rate, uint32_t ms, int amplitude, uint32_t seed) {
  auto out = testkit::Noise(rate, 1, ms, amplitude, seed);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(out[i] * (1.0 - static_cast<double>(i) / out.size()));
  return out;
}

// A few bars of a simple tune that loops cleanly.
std::vector<int16_t> Tune(uint32_t rate, std::initializer_list<double> notes = {220.0, 277.2, 329.6, 277.2, 246.9,
                                                                                 293.7, 370.0, 293.7},
                          uint32_t notesPerSecond = 2) {
  std::vector<int16_t> out;
  uint32_t noteLength = rate / notesPerSecond;
  for (double hz : notes) {
    for (uint32_t i = 0; i < noteLength; ++i) {
      double env = std::min(1.0, std::min(i, noteLength - i) / (rate * 0.02));
      double v = std::sin(2.0 * M_PI * hz * i / rate) + 0.3 * std::sin(2.0 * M_PI * hz * 2 * i / rate);
      out.push_back(static_cast<int16_t>(std::lround(5000 * env * v)));
    }
  }
  return out;
}

}  // namespace

bool WriteDemoAudio(const std::string& root) {
  const std::string audio = root + "/audio";
  bool ok = true;
  auto wav = [&](const std::string& name, uint16_t bits, uint32_t rate, const std::vector<int16_t>& s) {
    ok = ok && testkit::WriteWav(audio + "/" + name, 1, rate, bits, s);
  };
  wav("codesfx/click.wav", 8, 11025, Sweep(11025, 30, 2000, 1500, 9000));
  wav("codesfx/alert.wav", 16, 22050, Sweep(22050, 250, 400, 300, 9000));
  wav("codesfx/focus.wav", 8, 11025, Sweep(11025, 40, 1200, 1300, 7000));
  wav("codesfx/press.wav", 16, 22050, Sweep(22050, 80, 900, 600, 9000));
  wav("codesfx/signal.wav", 16, 22050, Sweep(22050, 150, 1500, 1500, 6000));
  wav("codesfx/hit1.wav", 8, 11025, Burst(11025, 120, 9000, 7));
  wav("codesfx/hit2.wav", 8, 11025, Burst(11025, 140, 9000, 11));
  wav("codesfx/blast.wav", 16, 22050, Burst(22050, 700, 12000, 3));
  wav("codesfx/powerup.wav", 16, 22050, Sweep(22050, 300, 500, 1500, 8000));
  wav("scriptsfx/AllRight.wav", 16, 22050, Sweep(22050, 400, 600, 900, 9000));
  wav("scriptsfx/RubberDucky.wav", 16, 22050, Sweep(22050, 250, 1800, 900, 9000));
  wav("scriptsfx/wind.wav", 8, 11025, testkit::Noise(11025, 1, 2000, 2500, 5));
  // The dropped beacon's ping, repeated while it calls the troopers.
  wav("scriptsfx/BeaconPing.wav", 16, 22050, Sweep(22050, 160, 1900, 1700, 7000));
  wav("voice/roger.wav", 16, 22050, Sweep(22050, 500, 180, 140, 9000));
  wav("voice/moving.wav", 16, 22050, Sweep(22050, 600, 200, 160, 9000));
  wav("music/title.wav", 16, 22050, Tune(22050));
  // The island's music once the tan army is alerted: lower and quicker.
  wav("music/alert.wav", 16, 22050,
      Tune(22050, {146.8, 146.8, 174.6, 146.8, 196.0, 174.6, 146.8, 130.8, 146.8, 146.8, 220.0, 196.0}, 4));
  // Rows 0 to 3 are the interface sounds, 4 and 5 the talking-head signals,
  // 6 to 27 hits and blasts, 28 a new power-up.
  std::string effects = "click\nalert\nfocus\npress\nsignal\nsignal\n";
  for (int row = 6; row < 28; ++row) effects += row % 3 == 0 ? "blast\n" : "hit1, hit2\n";
  effects += "powerup\n";
  ok = ok && testkit::WriteFileText(audio + "/CodeSFX.txt", effects);
  ok = ok && testkit::WriteFileText(audio + "/Voice.txt", "roger\nmoving roger\n");
  if (!ok) std::fprintf(stderr, "mkdemo: cannot write the demo sounds under %s\n", root.c_str());
  return ok;
}
