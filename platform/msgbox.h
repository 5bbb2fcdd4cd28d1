#pragma once
#include <string>
#include <vector>

namespace plat {

enum : unsigned { MB_OK = 0x0, MB_ICONHAND = 0x10 };

struct RecordedBox {
  std::string caption;
  std::string text;
  unsigned flags = 0;
};

// Shows a modal box (SDL's where a display exists, standard error
// otherwise). Every box is recorded; headless runs never block on one.
void MessageBox(const std::string& text, const std::string& caption, unsigned flags);

const std::vector<RecordedBox>& RecordedBoxes();
void MsgBoxReset();

}  // namespace plat
