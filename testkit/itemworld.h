#pragma once
// The definitions and animations of every unit kind, for tests and fuzz
// targets that make real items of any kind on a map they set up: trooper
// stats and animation files, the four copter types and their body, the
// insect types, every vehicle type, and the balloon, puck and air mine bodies and the log winchable, all in a scratch
// data folder that becomes the current data root. One at a time.
#include <cstdint>
#include <vector>

#include "testkit/datadir.h"

namespace testkit {

class ItemKinds {
 public:
  ItemKinds();
  // Frees the kinds' tables and animations; free the items first.
  ~ItemKinds();
  ItemKinds(const ItemKinds&) = delete;
  ItemKinds& operator=(const ItemKinds&) = delete;

  // Health of the trooper stats rows of a type and grade (0..2), the same
  // at every difficulty: a machine's own army takes other rows than the
  // rest, which would set two machines' copies of one trooper apart.
  static int TrooperHealth(int type, int grade) { return 100 + 10 * type + grade; }
  // Every insect type's health and armour.
  static constexpr int kInsectHealth = 100;
  static constexpr int kInsectArmour = 10;

 private:
  ScratchDataDir root_;
};

// One 16 x 16 frame under each of the commands the flying kinds and the
// creatures show (400..412, 510, 512).
std::vector<uint8_t> FlyerBodyAni();

}  // namespace testkit
