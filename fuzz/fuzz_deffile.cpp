// The definition-file parser on arbitrary text, with a handler that reads
// its values through every token reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "shell/defparse.h"
#include "testkit/deffiles.h"

namespace {

int ReadingHandler(int32_t id, char*) {
  int count = 1;
  int32_t value;
  float real;
  char letter;
  switch (id % 4) {
    case 0:
      while (NextTokenInt(&value, &count)) {
      }
      break;
    case 1:
      while (NextTokenBool(&value, &count)) {
      }
      break;
    case 2:
      while (char* t = NextToken()) {
        if (!ParseFloat(&real, t)) break;
        ++count;
      }
      break;
    default:
      while (char* t = NextToken()) {
        ParseChar(&letter, t);
        DefLookupKeyword(t);
        ++count;
      }
  }
  return NextToken() ? count + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> copy(data, data + size);
  // Half of the inputs go through the program's own handlers.
  DefSetTestHandler(data[0] & 1 ? ReadingHandler : nullptr);
  FILE* stream = fmemopen(copy.data(), copy.size(), "r");
  if (stream) DefParseStream(stream);
  return 0;
}
