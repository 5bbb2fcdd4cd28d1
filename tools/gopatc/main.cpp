// Build-time pattern compiler: turns the pattern source into the C++ table
// of database records the engine links, or reviews records as text.
//   gopatc SOURCE OUTPUT.cpp   compile
//   gopatc --decompile SOURCE  print the compiled records back as text
//   gopatc --eyes              print the generated eye-shape classes
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "boardgame/go/goeyesolve.h"
#include "boardgame/go/gopatlang.h"

namespace {

bool ReadFile(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *text = ss.str();
  return true;
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08xu", v);
  return buf;
}

std::string Generate(const PatternSource& src, const char* name) {
  std::string out = "// Generated from " + std::string(name) + " by gopatc; do not edit.\n";
  out += "#include \"boardgame/go/gopattern.h\"\n\nnamespace {\n";
  for (int c = 1; c < kPatternClassCount; ++c) {
    if (src.classes[c].empty()) continue;
    out += "const PatternRecord kClass" + std::to_string(c) + "[] = {\n";
    for (const PatternRecord& r : src.classes[c]) {
      out += "    {" + Hex(r.header) + ", " + Hex(r.inner0) + ", " + Hex(r.inner1) + ", " +
             Hex(r.inner2) + ", " + Hex(r.outer0) + ", " + Hex(r.outer1) + ", " + Hex(r.outer2) +
             "},\n";
    }
    out += "    {0, 0, 0, 0, 0, 0, 0}};\n";
  }
  out += "}  // namespace\n\nconst PatternRecord* const PatternClassTable[kPatternClassCount] = {\n";
  for (int c = 0; c < kPatternClassCount; ++c) {
    out += "    " + (src.classes[c].empty() ? std::string("nullptr") : "kClass" + std::to_string(c)) +
           ",\n";
  }
  out += "};\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--eyes") {
    std::fputs(EyeShapeClassesText().c_str(), stdout);
    return 0;
  }
  bool decompile = argc == 3 && std::string(argv[1]) == "--decompile";
  if (argc != 3) {
    std::fprintf(stderr, "usage: gopatc SOURCE OUTPUT.cpp | gopatc --decompile SOURCE | gopatc --eyes\n");
    return 2;
  }
  const char* source = decompile ? argv[2] : argv[1];
  std::string text;
  if (!ReadFile(source, &text)) {
    std::fprintf(stderr, "gopatc: cannot read %s\n", source);
    return 1;
  }
  // The eye-shape classes are generated, not written by hand.
  text += "\n" + EyeShapeClassesText();
  PatternSource src;
  std::string error;
  if (!PatternCompile(text, &src, &error)) {
    std::fprintf(stderr, "%s:%s\n", source, error.c_str() + 4);
    return 1;
  }
  if (decompile) {
    for (int c = 1; c < kPatternClassCount; ++c) {
      if (!src.classes[c].empty()) std::fputs(PatternDecompileClass(c, src.classes[c]).c_str(), stdout);
    }
    return 0;
  }
  std::string out = Generate(src, source);
  std::string old;
  // Rewriting an unchanged table would rebuild the engine for nothing.
  if (ReadFile(argv[2], &old) && old == out) return 0;
  std::ofstream f(argv[2], std::ios::binary | std::ios::trunc);
  f << out;
  if (!f) {
    std::fprintf(stderr, "gopatc: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
