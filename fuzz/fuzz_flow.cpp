// Flow packets, NACKs and other messages from a hostile peer, mixed with the
// local main loop's sends and pumps.
#include <cstdint>
#include <cstdio>

#include "testkit/flowscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string why;
  if (!testkit::RunFlowScript(data, size, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    __builtin_trap();
  }
  return 0;
}
