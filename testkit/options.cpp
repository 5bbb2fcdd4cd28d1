/*
 * Turns the fields of an OptionsFile into file bytes and builds the fuzz corpus from such files.
 * Content writes the fields in one fixed order, Disk expands the line ends of that result, and
 * OptionsFuzzSeeds changes a few fields of a default file and stores its disk form. The order in
 * Content is the format itself: a field moved there shifts all that follow.
 */
#include "testkit/options.h"

#include "testkit/bytes.h"

namespace testkit {

std::array<std::array<uint8_t, 3>, 30> OptionsFile::DefaultBindings() {
  std::array<std::array<uint8_t, 3>, 30> b{};
  const uint8_t keys[30] = {200, 208, 203, 205, 22, 18, 32, 46, 57, 48, 28, 0, 0, 0, 0,
                            0,   14,  0,   12,  13, 2,  3,  4,  5,  6,  7,  8, 9, 10, 11};
  for (int i = 0; i < 30; ++i) b[i] = {keys[i], 0, 0};
  // These four actions get a joystick byte beside their key, so action 8 ends as {57, 0, 1}.
  b[4][2] = 2;  // drop winch
  b[5][2] = 4;  // drop cargo
  b[6][2] = 3;  // beacon
  b[8][2] = 1;  // fire
  return b;
}

std::vector<uint8_t> OptionsFile::Content() const {
  Bytes out;
  out.U32(version);
  out.U32(bindingCount);
  out.I32(effects);
  out.I32(music);
  out.I32(voice);
  out.I32(progress);
  out.Field(saveFile, 64);
  for (const auto& b : bindings) out.Raw(b.data(), 3);
  for (int32_t v : {difficulty, cinematics, hudButtons, autoCombat, weaponReady, infiniteLife, mpGoal, mpGoalTime,
                    mpService})
    out.I32(v);
  for (int i = 0; i < 4; ++i) {
    // A length of 0 or more replaces the real one while the text stays as it is. With 0x7FFFFFFF
    // before an empty name, the file claims characters that do not follow.
    out.U32(nameLengths[i] >= 0 ? static_cast<uint32_t>(nameLengths[i]) : static_cast<uint32_t>(names[i].size()));
    out.Text(names[i]);
  }
  return out.data;
}

std::vector<uint8_t> OptionsFile::Disk() const {
  std::vector<uint8_t> disk;
  for (uint8_t b : Content()) {
    // Numbers are expanded like text: even the default file gains a 0x0D before scan code 10 of
    // action 28.
    if (b == 0x0A) disk.push_back(0x0D);
    disk.push_back(b);
  }
  return disk;
}

std::vector<Seed> OptionsFuzzSeeds() {
  std::vector<Seed> seeds;
  seeds.push_back({"default.cfg", OptionsFile{}.Disk()});
  OptionsFile full;
  full.effects = -2000;
  full.music = -1900;
  full.voice = 0x0A;
  full.progress = 7;
  full.saveFile = "mission2.sav";
  full.bindings[8] = {26, 1, 26};
  full.difficulty = 2;
  full.cinematics = 4;
  full.mpGoal = 10;
  full.mpGoalTime = 900;
  full.names = {"Ace", "Sunday game", "Island Raid", "Capture"};
  seeds.push_back({"full.cfg", full.Disk()});
  OptionsFile longName;
  longName.names[0] = std::string(70, 'n');
  seeds.push_back({"long-name.cfg", longName.Disk()});
  OptionsFile pathName;
  pathName.saveFile = "..\\..\\boot.sav";
  seeds.push_back({"path-name.cfg", pathName.Disk()});
  OptionsFile version;
  version.version = 8;
  seeds.push_back({"bad-version.cfg", version.Disk()});
  std::vector<uint8_t> cut = full.Disk();
  // Cuts into the last name: its length still says 7, but only "Ca" of "Capture" is left.
  cut.resize(cut.size() - 5);
  seeds.push_back({"bad-truncated.cfg", cut});
  OptionsFile huge;
  huge.nameLengths[1] = 0x7FFFFFFF;
  seeds.push_back({"bad-huge-name.cfg", huge.Disk()});
  return seeds;
}

}  // namespace testkit
