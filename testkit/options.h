#pragma once
// Options.cfg files written field by field, for the options tests, the
// fuzz seeds and the demo.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/corpus.h"

namespace testkit {

struct OptionsFile {
  uint32_t version = 9;
  uint32_t bindingCount = 30;
  int32_t effects = 0, music = 0, voice = 0;
  int32_t progress = 0;
  std::string saveFile;  // written into 64 bytes, cut and padded
  // {scan, mouse, joystick} per action; the game's defaults to start.
  std::array<std::array<uint8_t, 3>, 30> bindings = DefaultBindings();
  int32_t difficulty = 1, cinematics = 0, hudButtons = 1, autoCombat = 0, weaponReady = 0, infiniteLife = 0;
  int32_t mpGoal = 0, mpGoalTime = 0, mpService = 0;
  // Player, game, mission title, rule; each written as its length then
  // its characters. nameLengths, when set, overrides the length written.
  std::array<std::string, 4> names;
  std::array<int64_t, 4> nameLengths = {-1, -1, -1, -1};

  static std::array<std::array<uint8_t, 3>, 30> DefaultBindings();
  // The logical content, then as it lies on disk (CR before every LF).
  std::vector<uint8_t> Content() const;
  std::vector<uint8_t> Disk() const;
};

// Seeds of the "options" fuzz target; "bad-" ones are files the reader
// ignores.
std::vector<Seed> OptionsFuzzSeeds();

}  // namespace testkit
