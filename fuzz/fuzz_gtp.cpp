// GTP command lines into a session, one input line per command.
#include "testkit/resets.h"
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "boardgame/go/gostate.h"
#include "boardgame/gtp/gtpsession.h"

// Feeds up to 400 input lines to one session until it quits, and traps on a reply that is neither
// empty nor closed by a blank line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8000) return 0;
  GoEngineReset();
  {
    // The inner block destroys the session before the engine is reset below.
    GoGtpSession session;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    int lines = 0;
    for (std::string line; std::getline(in, line) && !session.quit() && lines < 400; ++lines) {
      std::string out = session.Handle(line);
      if (!out.empty() && (out.size() < 3 || out.compare(out.size() - 2, 2, "\n\n") != 0)) {
        __builtin_trap();
      }
    }
  }
  GoEngineReset();
  return 0;
}
