/*
 * Builds definition text line by line, and swaps the handlers in the parser's keyword table for a
 * test's own. Each DefFile writer ends in Raw, which adds the line end chosen by crlf at that
 * moment.
 */
#include "testkit/deffiles.h"

namespace testkit {

DefFile& DefFile::Raw(std::string_view line) {
  text.append(line);
  text.append(crlf ? "\r\n" : "\n");
  return *this;
}

// The separator also follows the keyword: "map" with {"2", "a"} and ", " gives "map, 2, a".
DefFile& DefFile::Record(std::string_view keyword, const std::vector<std::string>& values,
                         std::string_view separator) {
  std::string line(keyword);
  for (const std::string& v : values) {
    line.append(separator);
    line.append(v);
  }
  return Raw(line);
}

DefFile& DefFile::Comment(std::string_view comment) { return Raw("# " + std::string(comment)); }

DefFile& DefFile::Blank() { return Raw(""); }

}  // namespace testkit

namespace {

DefHandler gOwnHandlers[kDefKeywordCount];
bool gReplaced = false;

}  // namespace

void DefSetTestHandler(DefHandler handler) {
  if (!gReplaced) {
    if (!handler) return;
    for (int row = 0; row < kDefKeywordCount; ++row) gOwnHandlers[row] = DefKeywordTable[row].handler;
    gReplaced = true;
  }
  for (int row = 0; row < kDefKeywordCount; ++row)
    if (gOwnHandlers[row]) DefKeywordTable[row].handler = handler ? handler : gOwnHandlers[row];
  if (!handler) gReplaced = false;
}

DefHandler DefOwnHandler(int row) {
  if (row < 0 || row >= kDefKeywordCount) return nullptr;
  return gReplaced ? gOwnHandlers[row] : DefKeywordTable[row].handler;
}
