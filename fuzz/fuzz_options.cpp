// Options.cfg as read at start-up and from the main menu. Whatever it
// holds, the values taken are sound (the save name names a file of the
// pilot's folder, every name ends within its field) and written back they
// read the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/gameinfo.h"
#include "shell/savegame.h"
#include "ui/options.h"

namespace {
bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadOptionsBytes(data, size);
  if (!Terminated(GameInfo.LastSaveName, sizeof GameInfo.LastSaveName)) std::abort();
  if (GameInfo.LastSaveName[0] && !SaveNameSafe(GameInfo.LastSaveName)) std::abort();
  for (const char* name : {MpSavedChoices.playerName, MpSavedChoices.gameName, MpSavedChoices.missionTitle,
                           MpSavedChoices.ruleName})
    if (!Terminated(name, 65)) std::abort();
  const std::vector<uint8_t> written = OptionsFileBytes();
  if (!LoadOptionsBytes(written.data(), written.size())) std::abort();
  if (OptionsFileBytes() != written) std::abort();
  return 0;
}
