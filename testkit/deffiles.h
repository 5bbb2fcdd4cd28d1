#pragma once
// Writer for definition files: keyword lines, comments and blank lines,
// with a choice of separators and line ends.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/defparse.h"

namespace testkit {

struct DefFile {
  std::string text;
  bool crlf = false;

  // keyword and values joined by `separator` (", ", ";", "\t", " "...).
  DefFile& Record(std::string_view keyword, const std::vector<std::string>& values,
                  std::string_view separator = " ");
  DefFile& Comment(std::string_view text);  // "# text"
  DefFile& Blank();
  DefFile& Raw(std::string_view line);      // a line as given
};

}  // namespace testkit

// While set, every keyword that has a handler goes to this one instead;
// null gives the keywords their own handlers back.
void DefSetTestHandler(DefHandler handler);
// The keyword row's own handler, also while another stands in for it.
DefHandler DefOwnHandler(int row);
