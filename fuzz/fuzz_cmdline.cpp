// The command line parser on arbitrary text.
#include <cstdint>
#include <cstring>
#include <string>

#include "shell/winmain.h"

// Copies the input into a string so the parser gets a terminated line, then traps if either stored
// name fills its array without a terminator.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  ParseCommandLine(line.c_str());
  if (std::strlen(InitialMapName) >= sizeof InitialMapName) __builtin_trap();
  if (std::strlen(MpConfigFileName) >= sizeof MpConfigFileName) __builtin_trap();
  return 0;
}
