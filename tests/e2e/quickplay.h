#pragma once
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "platform/input.h"
#include "shell/gameinfo.h"
#include "ui/uiscreen_vorn.h"

// The player's way to the first mission: on the main menu, Up from the
// focused pilots button to the first one, then Enter; a key a pass.
inline std::function<void()> PressesQuickPlay() {
  auto step = std::make_shared<int>(0);
  return [=] {
    if (GameInfo.MenuState != 1 || !CurrentScreen) return;
    switch ((*step)++) {
      case 0: plat::TestKeyDown(plat::kScanUp); break;
      case 1: plat::TestKeyUp(plat::kScanUp); break;
      case 2: plat::TestKeyDown(plat::kScanEnter); break;
      case 3: plat::TestKeyUp(plat::kScanEnter); break;
      default: break;
    }
  };
}

// Presses the widget at (x, y) of the current screen with Enter: focus,
// key down, key up, one step a pass.
class Presser {
 public:
  // True once the press is complete.
  bool Press(int x, int y) {
    switch (step_) {
      case 0: {
        UIWidget* w = nullptr;
        for (UIWidget* c = CurrentScreen ? CurrentScreen->firstChild : nullptr; c; c = c->nextSibling)
          if (c->x == x && c->y == y) w = c;
        if (!w) return false;
        w->SetFocus(0);
        ++step_;
        return false;
      }
      case 1: plat::TestKeyDown(plat::kScanEnter); ++step_; return false;
      case 2: plat::TestKeyUp(plat::kScanEnter); step_ = 0; return true;
      default: return false;
    }
  }

 private:
  int step_ = 0;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
