#include "platform/msgbox.h"

#include <SDL.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/window.h"

namespace plat {
namespace {

std::vector<RecordedBox> gBoxes;

}  // namespace

void MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  gBoxes.push_back(RecordedBox{caption, text, flags});
  if (!IsTestBackend() && HasRealDisplay()) {
    Uint32 kind = (flags & MB_ICONHAND) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(kind, caption.c_str(), text.c_str(), WindowHandle()) == 0) return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

const std::vector<RecordedBox>& RecordedBoxes() { return gBoxes; }
void MsgBoxReset() { gBoxes.clear(); }

}  // namespace plat
