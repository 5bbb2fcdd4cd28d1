#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

constexpr int kExtnTextLines = 398;

bool ExtnTextLoad();
// The text of line n (0-based); an empty text for numbers outside the table
// or before the table is loaded.
const char* GetExtnText(int n);
void FreeExtnText();

// Forms a text from a table entry that takes one "%s" argument. The entry
// comes from a data file, so it is never used as a printf format: the first
// "%s" takes the argument, "%%" gives "%", anything else is copied as it is.
void FormatExtnText(char* out, size_t size, const char* entry, const char* argument);
// An argument of FormatExtnTextArgs: a text or a number.
struct TextArg {
  TextArg(const char* text) : text(text ? text : "") {}
  TextArg(int64_t number) : number(number) {}
  const char* text = nullptr;
  int64_t number = 0;
};
// The same for entries with several arguments, taken in order: each
// conversion (%s, %d, %i or %u, with an optional '-' or '0' flag and a
// width below 100) prints the next argument as what it is, whatever letter
// names it; a conversion without an argument prints nothing.
void FormatExtnTextArgs(char* out, size_t size, const char* entry, std::initializer_list<TextArg> args);
// True while the table is loaded.
bool ExtnTextLoaded();

// Cleans one line of a text table in place: cut at the line feed, trailing
// tabs removed; a leading double quote is skipped and one closing quote at
// the end removed. Returns the start of the text.
char* CleanTextTableLine(char* line);

// Reads a text table of the current folder: fills up to maxEntries heap
// copies (the rest are counted, not stored) and returns the number of lines
// read, or -1 when the file cannot be opened.
int ReadTextTable(const char* fileName, int bufferSize, char** entries, int maxEntries);
void FreeTextTable(char** entries, int count);
