#pragma once
// The pattern source language: a compiler from the text form to database
// records and a decompiler back to text. Depends on nothing but the record
// layout, so the build-time compiler tool links it alone.
#include <array>
#include <string>
#include <vector>

#include "boardgame/go/gopattern.h"

// A test position written beside a record: a board (rows from the top),
// the anchor, and the point the record must name there, or "fits" for
// records that name none. A "breaks" position must not fit at all.
struct PatternTestPosition {
  int cls = 0;
  int record = 0;  // index of the record within its class
  int line = 0;
  bool breaks = false;
  int size = 0;
  std::string anchor;
  std::string expect;
  int param = 0;
  int flags = 0;
  std::string orientations = "12345678";  // where the record fits
  std::vector<std::string> rows;
};

struct PatternSource {
  // Per class (1..101) its records in order, without the end record.
  std::array<std::vector<PatternRecord>, kPatternClassCount> classes;
  std::vector<PatternTestPosition> tests;
};

// Compiles the text; false with "line N: message" in error on the first
// fault (the output is then incomplete).
bool PatternCompile(const std::string& text, PatternSource* out, std::string* error);

// The text of one class's records (a control record's block is indented);
// the reasons are not kept in records, so each reads "record N".
std::string PatternDecompileClass(int cls, const std::vector<PatternRecord>& records);

// A database table over compiled classes, each ending in an end record.
struct PatternDatabase {
  std::array<std::vector<PatternRecord>, kPatternClassCount> classes;
  const PatternRecord* table[kPatternClassCount] = {};
  explicit PatternDatabase(const PatternSource& source);
};

// Board point of a GTP vertex such as "D4" (column letters skip I), 0 when
// it is not one on a board of the size.
int PatternVertexPoint(const std::string& vertex, int size);
