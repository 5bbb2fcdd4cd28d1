#pragma once
// Definition files: one record per line, a keyword and its values. One
// keyword table serves every file kind; each keyword's handler belongs to
// the module that owns its table and reads its values with the token
// readers below.
#include <cstdint>
#include <cstdio>

// handler(keyword id, rest of the lower-cased line) -> 0 when the record
// was accepted, else the number of the offending token (the keyword is 1).
using DefHandler = int (*)(int32_t id, char* line);

struct DefKeyword {
  const char* keyword;
  int32_t id;
  DefHandler handler;
};

// 208 rows in their fixed order, then a row whose keyword is "".
constexpr int kDefKeywordCount = 208;
extern DefKeyword DefKeywordTable[kDefKeywordCount + 1];

// Longest line read at once; longer lines are read in pieces.
constexpr int kDefMaxLine = 319;

// Reads a definition file of the current folder: 1 when the whole file was
// read, 0 when it is missing or stopped at an unknown keyword or a rejected
// record (what was read before stays).
int DefParseInfoFile(const char* path);
// The same for an open text stream, which it closes in every case.
int DefParseStream(FILE* stream);
// Row index of a keyword (case-sensitive; "#" is row 0), or -1.
int DefLookupKeyword(const char* word);

// Token readers: each continues the tokenising of the current line. The
// separators are blank, tab, line feed, semicolon and comma.
char* NextToken();
int NextTokenInt(int32_t* out, int* count);
int NextTokenBool(int32_t* out, int* count);
// Decimal, or hexadecimal after "0x"; values beyond 32 bits are refused.
int ParseInt(int32_t* out, const char* token);
int ParseFloat(float* out, const char* token);
int ParseBool(int32_t* out, const char* token);
int ParseChar(char* out, const char* token);

// Sorts the tables the definition files filled, after a mission's files
// were read.
void SortDefinitionTables();
