/*
 * Keeps a fixed-size table of texts read from a data file and builds messages from its entries.
 * ExtnTextLoad empties the table, then lets ReadTextTable clean each line and store a heap copy; a
 * failed load leaves the table empty. GetExtnText lends pointers into the table, so they end with
 * FreeExtnText or the next load. The two formatters work on the caller's buffer alone: they cut
 * what does not fit and end the text with a zero unless size is 0.
 */
#include "shell/ExtnText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/fileio.h"
#include "shell/memory.h"

namespace {

// A slot stays null while nothing is loaded or when its copy could not be allocated.
char* gTexts[kExtnTextLines];
bool gLoaded = false;

}  // namespace

char* CleanTextTableLine(char* line) {
  if (char* lf = std::strchr(line, '\n')) *lf = '\0';
  size_t n = std::strlen(line);
  while (n > 0 && line[n - 1] == '\t') line[--n] = '\0';
  // A closing quote is dropped only when the line also opened with one. The result may point one
  // past the start of the buffer, so it is not a pointer to free.
  if (line[0] != '"') return line;
  char* text = line + 1;
  n = std::strlen(text);
  if (n > 0 && text[n - 1] == '"') text[n - 1] = '\0';
  return text;
}

int ReadTextTable(const char* fileName, int bufferSize, char** entries, int maxEntries) {
  FILE* f = plat::OpenFile(fileName, "rt");
  if (!f) return -1;
  std::vector<char> buffer(static_cast<size_t>(bufferSize));
  int count = 0;
  while (plat::ReadLine(buffer.data(), bufferSize, f)) {
    if (buffer[0] == '\0') break;
    // Lines beyond the table are still counted, so the caller can tell a file that is too long
    // from one that fits.
    if (count < maxEntries) {
      const char* text = CleanTextTableLine(buffer.data());
      size_t len = std::strlen(text);
      char* copy = static_cast<char*>(TrackedAlloc(len + 1));
      if (copy) std::memcpy(copy, text, len + 1);
      entries[count] = copy;
    }
    ++count;
  }
  std::fclose(f);
  return count;
}

void FreeTextTable(char** entries, int count) {
  for (int i = 0; i < count; ++i) {
    TrackedFree(entries[i]);
    entries[i] = nullptr;
  }
}

bool ExtnTextLoad() {
  FreeExtnText();
  ChangeToDataDir("strings");
  int lines = ReadTextTable("strings.txt", 512, gTexts, kExtnTextLines);
  if (lines < 0) {
    plat::MessageBox("Invalid installation. The file 'strings\\strings.txt' cannot be read.",
                     "Brenmark Gustfall", plat::MB_ICONHAND);
    DebugPrint("Failed to open strings.txt for reading in ExtnTextLoad\n");
    return false;
  }
  // Texts are found by line number, so one line too many or too few could shift those after it;
  // the whole table is dropped.
  if (lines != kExtnTextLines) {
    plat::MessageBox(
        "Invalid installation. The file 'strings\\strings.txt' contains the wrong number of strings.",
        "Brenmark Gustfall", plat::MB_ICONHAND);
    DebugPrint("Read %d lines from strings.txt, expected %d\n", lines, kExtnTextLines);
    FreeExtnText();
    return false;
  }
  gLoaded = true;
  return true;
}

const char* GetExtnText(int n) {
  if (n < 0 || n >= kExtnTextLines || !gTexts[n]) return "";
  return gTexts[n];
}

void FreeExtnText() {
  FreeTextTable(gTexts, kExtnTextLines);
  gLoaded = false;
}

bool ExtnTextLoaded() { return gLoaded; }

void FormatExtnTextArgs(char* out, size_t size, const char* entry, std::initializer_list<TextArg> args) {
  if (size == 0) return;
  size_t n = 0;
  auto put = [&](char c) {
    // The last byte is held back for the terminator.
    if (n + 1 < size) out[n++] = c;
  };
  const TextArg* next = args.begin();
  for (const char* p = entry ? entry : ""; *p; ++p) {
    if (p[0] != '%') {
      put(*p);
      continue;
    }
    if (p[1] == '%') {
      put('%');
      ++p;
      continue;
    }
    const char* q = p + 1;
    const bool left = *q == '-';
    if (left) ++q;
    const bool zero = !left && *q == '0';
    if (zero) ++q;
    int width = 0;
    // At most two digits are taken. In "%100d" the third digit fails the letter test below, so the
    // percent sign and what follows come out as plain text.
    for (int digits = 0; digits < 2 && *q >= '0' && *q <= '9'; ++digits) width = width * 10 + (*q++ - '0');
    if (*q != 's' && *q != 'd' && *q != 'i' && *q != 'u') {
      put(*p);  // not a conversion: copied as it stands
      continue;
    }
    p = q;
    if (next == args.end()) continue;
    char number[24];
    const char* text = next->text;
    if (!text) {
      std::snprintf(number, sizeof number, "%lld", static_cast<long long>(next->number));
      text = number;
    }
    ++next;
    const int length = static_cast<int>(strnlen(text, size));
    // next[-1] is the argument just taken; only numbers are padded with zeros.
    const char pad = zero && !next[-1].text ? '0' : ' ';
    int fill = width > length ? width - length : 0;
    // The sign goes before the zeros: "%04d" with -7 has length 2 and fill 2, and gives "-007".
    if (pad == '0' && *text == '-') put(*text++);
    if (!left)
      for (; fill > 0; --fill) put(pad);
    for (; *text; ++text) put(*text);
    for (; fill > 0; --fill) put(' ');
  }
  out[n] = '\0';
}

void FormatExtnText(char* out, size_t size, const char* entry, const char* argument) {
  if (size == 0) return;
  size_t n = 0;
  bool argumentUsed = false;
  auto put = [&](char c) {
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* p = entry; *p; ++p) {
    // Only the entry is scanned, so percent signs inside the argument come out unchanged, and a
    // second "%s" is copied as it stands.
    if (p[0] == '%' && p[1] == 's' && !argumentUsed) {
      for (const char* a = argument; *a; ++a) put(*a);
      argumentUsed = true;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else {
      put(*p);
    }
  }
  out[n] = '\0';
}
