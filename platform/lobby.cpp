#include "platform/lobby.h"

#include <cstdlib>
#include <cstring>

namespace plat {

bool LobbyConnectionSettings(std::string* out) {
  const char* text = std::getenv(kLobbyVariable);
  if (!text || !out) return false;
  // Never more than the settings buffer takes; the caller checks the size.
  *out = std::string(text, strnlen(text, 8197));
  return true;
}

}  // namespace plat
