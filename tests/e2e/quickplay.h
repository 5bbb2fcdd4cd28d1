#pragma once
#include <functional>
#include <memory>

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
