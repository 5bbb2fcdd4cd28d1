/*
 * Translates between a line-based pattern language and the packed records the pattern matcher
 * reads. The compiler takes one keyword line at a time, gathers a record's body in a draft, checks
 * it and packs it into bit fields; a line that ends a body is held back and read again by the
 * outer loop. The way back writes out only those settings the compiler would not derive from the
 * diagram by itself, so packing and unpacking must change together. The database built from the
 * result ends each class with an all-zero record. A small helper turns board coordinates into
 * point numbers.
 */
#include "boardgame/go/gopatlang.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "boardgame/go/gopatoffsets.h"

namespace {

// Forbidden-class masks of the diagram symbols (4 own, 2 other, 1 empty).
struct Symbol {
  char ch;
  uint32_t mask;
};
// A mask lists what may not be there. X is 3, which forbids other and empty and so demands an own
// stone; x is 2 and only forbids the other colour. # forbids all three and, unlike the other
// tested symbols, asks for no on-board probe.
constexpr Symbol kSymbols[8] = {{'?', 0}, {'X', 3}, {'O', 5}, {'.', 6},
                                {'x', 2}, {'o', 4}, {'*', 1}, {'#', 7}};

int MaskOf(char ch) {
  for (const Symbol& s : kSymbols) {
    if (s.ch == ch) return static_cast<int>(s.mask);
  }
  return -1;
}

char SymbolOf(uint32_t mask) {
  for (const Symbol& s : kSymbols) {
    if (s.mask == mask) return s.ch;
  }
  return '?';
}

// The index of a name is the operation number stored in a condition, so the order must not change
// and a new name belongs at the end, with the count 35 raised here and in the code that uses it.
constexpr const char* kOpNames[35] = {
    "libs<=0",       "libs<=1",      "libs<=2",        "libs<=3",       "libs<=4",
    "libs>1",        "libs>2",       "libs>3",         "libs>4",        "unsettled",
    "own-selfatari", "first-line",   "not-first-line", "own-wall",      "near-own",
    "other-selfatari", "no-area",    "held",           "own-area",      "other-area",
    "far-from-other", "alive",       "far-from-own",   "eye-diagonals", "never",
    "atari-to-liberty", "own-safe",  "sound-extension", "connects",     "anchor-below",
    "other-group",   "short-to-anchor", "store-param", "other-safe",    "few-area-libs"};

// These three codes share the number range of the offset table, so the offsets at entries 46, 34
// and 39 cannot be named as condition cells; CellCode refuses them.
constexpr int kCellAnchor = 46;
constexpr int kCellFlags = 34;
constexpr int kCellParam = 39;

// Table entry of an offset (the first one), -1 when none.
int EntryOf(int dx, int dy) {
  // The axis probes at entries 48 to 63 belong to the same table, so an offset may occur twice and
  // the lower entry wins.
  for (int n = 0; n < 64; ++n) {
    if (kPatOrientation1[n].dx == dx && kPatOrientation1[n].dy == dy) return n;
  }
  return -1;
}

// Probe j for an offset on an axis, -1 when none.
int ProbeOf(int dx, int dy) {
  // Probe j stands in table entry 48 + j and is stored as bit 15 - j of inner2, so probe 0 is bit
  // 15 and probe 15 is bit 0.
  for (int j = 0; j < 16; ++j) {
    const PatOffset& o = kPatOrientation1[48 + j];
    if (o.dx == dx && o.dy == dy) return j;
  }
  return -1;
}

// One record's body as read, before it is packed. Defaults mean "not given", which lets Emit tell
// a missing setting from a written one.
struct Draft {
  enum Kind { kPattern, kVeto, kStop, kGuard } kind = kPattern;
  // The keyword line, so that errors found only when the whole body is known point to the start of
  // the record.
  int line = 0;
  // -1 stands for no value line: a pattern then fails, a veto gets 15, and a stop or guard gets 1.
  int value = -1;
  // 0 is the anchor, otherwise the table entry plus one.
  int position = 0;
  uint32_t conditions[2] = {0, 0};
  int conditionCount = 0;
  int masks[7][7] = {};  // [row dy 3..-3][column dx -3..3]
  bool diagram = false;
  // Corrections to the probes derived from the diagram; a dropped probe wins over an extra one.
  uint32_t extraProbes = 0;
  uint32_t droppedProbes = 0;
  int outerMode = 0;  // 0 automatic, 1 forced on, -1 forced off
};

class Compiler {
 public:
  Compiler(const std::string& text, PatternSource* out) : in_(text), out_(out) {}

  // Each failing step returns at once, so error_ holds the first problem met. A guard still open
  // at the end of the text is reported here because no later line can reveal it.
  bool Run(std::string* error) {
    bool ok = Parse();
    if (ok && !blocks_.empty()) ok = Fail("a guard's block is not closed");
    if (!ok && error) *error = error_;
    return ok;
  }

 private:
  struct Block {
    int cls;
    // An index and not a pointer, since the class's vector grows while the block is open and may
    // move its records.
    size_t guardIndex;  // record index of the guard in its class
  };

  bool Fail(const std::string& message) {
    error_ = "line " + std::to_string(line_) + ": " + message;
    return false;
  }

  // Next line without its comment (from a ';' outside quotes); false at
  // the end.
  bool NextLine(std::string* text) {
    // Blank lines are skipped but counted, so messages give the true line. A returned line holds
    // at least one word, and callers rely on that when they read the first word without a check.
    while (std::getline(in_, *text)) {
      ++line_;
      bool quoted = false;
      for (size_t i = 0; i < text->size(); ++i) {
        if ((*text)[i] == '"') quoted = !quoted;
        if ((*text)[i] == ';' && !quoted) {
          text->erase(i);
          break;
        }
      }
      bool blank = true;
      for (char c : *text) blank = blank && std::isspace(static_cast<unsigned char>(c));
      if (!blank) return true;
    }
    return false;
  }

  static std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream ss(line);
    std::string w;
    while (ss >> w) words.push_back(w);
    return words;
  }

  // At most six characters, sign included, so the sum cannot overflow an int. On failure v is left
  // untouched.
  static bool Number(const std::string& w, int lo, int hi, int* v) {
    if (w.empty() || w.size() > 6) return false;
    int r = 0;
    size_t i = 0;
    bool neg = false;
    if (w[0] == '-') {
      neg = true;
      i = 1;
      if (w.size() == 1) return false;
    }
    for (; i < w.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(w[i]))) return false;
      r = r * 10 + (w[i] - '0');
    }
    if (neg) r = -r;
    if (r < lo || r > hi) return false;
    *v = r;
    return true;
  }

  static bool Offset(const std::string& w, int* dx, int* dy) {
    size_t comma = w.find(',');
    if (comma == std::string::npos) return false;
    return Number(w.substr(0, comma), -4, 4, dx) && Number(w.substr(comma + 1), -4, 4, dy);
  }

  // A diagram cell, the anchor, or the two parameter words.
  bool CellCode(const std::string& w, int* code) {
    if (w == "anchor") {
      *code = kCellAnchor;
      return true;
    }
    int dx = 0, dy = 0;
    if (!Offset(w, &dx, &dy)) return Fail("expected anchor, param, flags or dx,dy: " + w);
    int n = EntryOf(dx, dy);
    if (n < 0) return Fail("no cell at " + w);
    // These entries would be read as anchor, flags or param when the record is matched, so a plain
    // offset must not produce them.
    if (n == kCellFlags || n == kCellParam || n == kCellAnchor) {
      return Fail("cell " + w + " cannot be tested (its code names something else)");
    }
    *code = n;
    return true;
  }

  // Reads one condition from word at onwards and calls itself after "and". The limit of two comes
  // from the record, which has two 12-bit fields for them.
  bool Condition(const std::vector<std::string>& words, size_t at, Draft* d) {
    if (at + 1 >= words.size()) return Fail("a condition needs a cell and an operation");
    if (d->conditionCount == 2) return Fail("a record holds at most two conditions");
    int cell = 0;
    int op = -1;
    const std::string& c = words[at];
    const std::string& o = words[at + 1];
    if (c == "param" || c == "flags") {
      // For param and flags the operation field carries the number to test in place of an
      // operation, which limits it to 63.
      cell = c == "param" ? kCellParam : kCellFlags;
      if (!Number(o, 1, 63, &op)) return Fail("a parameter test needs a number 1..63: " + o);
    } else {
      if (!CellCode(c, &cell)) return false;
      for (int i = 0; i < 35; ++i) {
        if (o == kOpNames[i]) op = i;
      }
      if (op < 0) return Fail("unknown operation " + o);
    }
    // Six bits of operation above six bits of cell: "anchor libs<=1" becomes 1 * 64 + 46 = 110.
    // Operation 0 on table entry 0 would give 0, which means no condition, and is refused.
    uint32_t cond = static_cast<uint32_t>(op << 6 | cell);
    if (cond == 0) return Fail("this condition cannot be written (it reads as none)");
    d->conditions[d->conditionCount++] = cond;
    if (at + 2 < words.size()) {
      if (words[at + 2] != "and") return Fail("expected 'and' after a condition");
      return Condition(words, at + 3, d);
    }
    return true;
  }

  // Rows run from dy 3 at the top to -3 at the bottom. Spaces within a row do not count, and the
  // middle cell must be @ so that a shifted diagram is noticed; its mask stays 0.
  bool Diagram(Draft* d) {
    for (int r = 0; r < 7; ++r) {
      std::string text;
      if (!NextLine(&text)) return Fail("the diagram has fewer than 7 rows");
      std::string cells;
      for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) cells += c;
      }
      if (cells.size() != 7) return Fail("a diagram row has 7 cells");
      for (int c = 0; c < 7; ++c) {
        if (r == 3 && c == 3) {
          if (cells[c] != '@') return Fail("the middle of the diagram is the anchor '@'");
          continue;
        }
        int m = MaskOf(cells[c]);
        if (m < 0) return Fail(std::string("unknown diagram symbol ") + cells[c]);
        d->masks[r][c] = m;
      }
    }
    d->diagram = true;
    return true;
  }

  // Reads a test board and ties it to a record by class and index. The record is not yet stored at
  // this point, so the index is the one it will get when Emit appends it.
  bool TestPosition(const std::vector<std::string>& words, bool breaks, int cls, int record) {
    PatternTestPosition t;
    t.cls = cls;
    t.record = record;
    t.line = line_;
    t.breaks = breaks;
    size_t need = breaks ? 3 : 4;
    if (words.size() < need) {
      return Fail(breaks ? "breaks SIZE ANCHOR" : "test SIZE ANCHOR EXPECT");
    }
    if (!Number(words[1], 3, 19, &t.size)) return Fail("a test board is 3 to 19 wide");
    t.anchor = words[2];
    if (PatternVertexPoint(t.anchor, t.size) == 0) return Fail("no such point " + t.anchor);
    if (!breaks) {
      t.expect = words[3];
      if (t.expect != "fits" && PatternVertexPoint(t.expect, t.size) == 0) {
        return Fail("no such point " + t.expect);
      }
    }
    // The options come in pairs of a word and its value. "in" is handled first because its value
    // is a list of digits such as 135, not a number.
    for (size_t i = need; i < words.size(); i += 2) {
      int v = 0;
      if (words[i] == "in" && i + 1 < words.size()) {
        const std::string& o = words[i + 1];
        bool digits = !o.empty() && o.size() <= 8;
        for (char c : o) digits = digits && c >= '1' && c <= '8';
        if (!digits) return Fail("in lists orientations 1 to 8");
        t.orientations = o;
        continue;
      }
      if (i + 1 >= words.size() || !Number(words[i + 1], 0, 65535, &v)) {
        return Fail("expected param N or flags N");
      }
      if (words[i] == "param") {
        t.param = v;
      } else if (words[i] == "flags") {
        t.flags = v;
      } else {
        return Fail("expected param N, flags N or in DIGITS");
      }
    }
    for (int r = 0; r < t.size; ++r) {
      std::string text;
      if (!NextLine(&text)) return Fail("the test board has too few rows");
      std::string cells;
      for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (c != 'X' && c != 'O' && c != '.') return Fail("test boards hold X, O and . only");
        cells += c;
      }
      if (static_cast<int>(cells.size()) != t.size) return Fail("a test row is as wide as the board");
      t.rows.push_back(cells);
    }
    out_->tests.push_back(t);
    return true;
  }

  // Checks the draft against its kind, then packs it. All fields start at zero and are only or-ed
  // in, so a ? cell needs no bits.
  bool Emit(Draft& d) {
    if (cls_ == 0) return Fail("a record before any class");
    if (cls_ == 42) return Fail("class 42 holds no records");
    if (!d.diagram) return Fail("a record without a diagram");
    PatternRecord r{};
    int value = d.value;
    if (d.kind == Draft::kVeto) {
      if (value >= 0 && value != 15) return Fail("a veto's value is 15");
      value = 15;
    } else if (d.kind == Draft::kPattern) {
      if (value < 0) return Fail("a pattern needs a value");
    } else {
      if (value < 0) value = 1;
      // The control flag with value 15 is how a veto is recognised, so the other control kinds
      // must keep away from it.
      if (value == 15) return Fail("a guard or stop cannot have value 15 (that is a veto)");
      // For a guard these six bits later hold the length of its block, and a stop is told from a
      // guard by their being 0.
      if (d.position != 0) return Fail("a guard or stop proposes no point");
    }
    uint32_t probes = 0;
    uint32_t ringMask[3] = {0, 0, 0};
    bool ringUsed = false;
    for (int r7 = 0; r7 < 7; ++r7) {
      for (int c7 = 0; c7 < 7; ++c7) {
        int dx = c7 - 3;
        int dy = 3 - r7;
        uint32_t m = static_cast<uint32_t>(d.masks[r7][c7]);
        if ((dx == 0 && dy == 0) || m == 0) continue;
        if (m != 7) {
          // On the board exactly when both axis probes are.
          if (dx != 0) probes |= 1u << (15 - ProbeOf(dx, 0));
          if (dy != 0) probes |= 1u << (15 - ProbeOf(0, dy));
        }
        int n = EntryOf(dx, dy);
        // Entries 0 to 8 go to inner0, 9 to 18 to inner1 and 19 to 23 to inner2, three bits each;
        // the low 16 bits of inner2 are left for the probes.
        if (n < 24) {
          uint32_t* word = n < 9 ? &r.inner0 : (n < 19 ? &r.inner1 : &r.inner2);
          *word |= m << PatInnerBase(n);
        } else {
          int j = n - 24;
          ringUsed = true;
          // Ring cells are stored by state instead of by cell: set 0 takes mask bit 4, set 1 bit 2
          // and set 2 bit 1. The 72 bits fill outer0, outer1 and the top byte of outer2.
          for (int set = 0; set < 3; ++set) {
            if (!(m & (4u >> set))) continue;
            PatBit b = PatRingBit(j, set);
            ringMask[b.word] |= 1u << b.bit;
          }
        }
      }
    }
    probes = (probes | d.extraProbes) & ~d.droppedProbes;
    r.inner2 |= probes;
    r.outer0 = ringMask[0];
    r.outer1 = ringMask[1];
    // The low 24 bits of outer2 hold the two conditions, the first in bits 0 to 11 and the second
    // in bits 12 to 23.
    r.outer2 = ringMask[2] | d.conditions[0] | d.conditions[1] << 12;
    // Without an explicit setting the outer words are marked unused exactly when no ring cell is
    // tested.
    bool noOuter = d.outerMode == 0 ? !ringUsed : d.outerMode < 0;
    r.header = static_cast<uint32_t>(d.position) | static_cast<uint32_t>(value) << 6 |
               (d.kind == Draft::kPattern ? 0 : kPatControl) | (noOuter ? kPatNoOuter : 0);
    // A zero header closes a class. A pattern of value 0 at the anchor that tests a ring cell
    // would have one, since none of its fields sets a bit.
    if (r.header == 0) return Fail("this record would read as the end of its class");
    out_->classes[cls_].push_back(r);
    return true;
  }

  // Reads one record's body after its keyword line; stops at the next
  // keyword, which it leaves in pending_.
  bool Record(Draft::Kind kind) {
    Draft d;
    d.kind = kind;
    d.line = line_;
    // The index this record will have once Emit appends it; its tests and, for a guard, its block
    // refer to it.
    int recordIndex = static_cast<int>(out_->classes[cls_].size());
    std::vector<PatternTestPosition> tests;
    std::string text;
    while (NextLine(&text)) {
      std::vector<std::string> w = Words(text);
      const std::string& k = w[0];
      if (k == "value") {
        if (w.size() != 2 || !Number(w[1], 0, 31, &d.value)) return Fail("value 0..31");
      } else if (k == "at") {
        if (w.size() != 2) return Fail("at anchor or at dx,dy");
        if (w[1] == "anchor") {
          d.position = 0;
        } else {
          int dx = 0, dy = 0;
          if (!Offset(w[1], &dx, &dy)) return Fail("at anchor or at dx,dy");
          int n = EntryOf(dx, dy);
          if (n < 0 || (dx == 0 && dy == 0)) return Fail("no cell at " + w[1]);
          // Shifted by one so that 0 stays free for the anchor.
          d.position = n + 1;
        }
      } else if (k == "if") {
        if (!Condition(w, 1, &d)) return false;
      } else if (k == "onboard" || k == "noprobe") {
        int dx = 0, dy = 0;
        if (w.size() != 2 || !Offset(w[1], &dx, &dy) || ProbeOf(dx, dy) < 0) {
          return Fail(k + " needs an offset on an axis, 1 to 4 away");
        }
        uint32_t bit = 1u << (15 - ProbeOf(dx, dy));
        (k == "onboard" ? d.extraProbes : d.droppedProbes) |= bit;
      } else if (k == "outer" || k == "noouter") {
        d.outerMode = k == "outer" ? 1 : -1;
      } else if (k == "diagram") {
        if (d.diagram) return Fail("a second diagram");
        if (!Diagram(&d)) return false;
      } else if (k == "test" || k == "breaks") {
        if (!TestPosition(w, k == "breaks", cls_, recordIndex)) return false;
      } else {
        // The line belongs to the outer loop, which gets it from Take. It has already been
        // counted, so an error about it still names the right line.
        pending_ = text;
        havePending_ = true;
        break;
      }
    }
    // Errors from Emit should name the record's first line, so the counter is set back for the
    // call and restored after it.
    int saved = line_;
    line_ = d.line;
    bool ok = Emit(d);
    line_ = saved;
    if (!ok) return false;
    // "begin" is no body keyword, so it ended the body above and is waiting in pending_. The
    // block's length is not known yet and is filled in at "end".
    if (kind == Draft::kGuard) {
      std::string next;
      if (!Take(&next) || Words(next)[0] != "begin") return Fail("a guard is followed by begin");
      if (blocks_.size() >= 8) return Fail("guards nest at most 8 deep");
      blocks_.push_back({cls_, static_cast<size_t>(recordIndex)});
    }
    return true;
  }

  bool Take(std::string* text) {
    if (havePending_) {
      havePending_ = false;
      *text = pending_;
      return true;
    }
    return NextLine(text);
  }

  bool Parse() {
    std::string text;
    while (Take(&text)) {
      std::vector<std::string> w = Words(text);
      const std::string& k = w[0];
      if (k == "class") {
        int c = 0;
        if (w.size() != 2 || !Number(w[1], 1, kPatternClassCount - 1, &c)) {
          return Fail("class 1..101");
        }
        if (!blocks_.empty()) return Fail("a class inside a guard's block");
        cls_ = c;
      } else if (k == "pattern" || k == "veto" || k == "stop" || k == "guard") {
        // The class is checked before Record runs, because Record looks up the class's size
        // straight away.
        if (cls_ == 0) return Fail("a record before any class");
        if (text.find('"') == std::string::npos) return Fail("a record gives its reason in quotes");
        Draft::Kind kind = k == "pattern" ? Draft::kPattern
                           : k == "veto"  ? Draft::kVeto
                           : k == "stop"  ? Draft::kStop
                                          : Draft::kGuard;
        if (!Record(kind)) return false;
      } else if (k == "end") {
        if (blocks_.empty()) return Fail("end without a guard");
        Block b = blocks_.back();
        blocks_.pop_back();
        std::vector<PatternRecord>& recs = out_->classes[b.cls];
        // Counts what was appended after the guard, nested guards and their blocks included. With
        // the guard at index 4 and 8 records in all this is 3, and 4 is stored. The stored number
        // must fit six bits, hence at most 62 records.
        size_t count = recs.size() - b.guardIndex - 1;
        if (count == 0) return Fail("a guard's block is empty");
        if (count > 62) return Fail("a guard's block holds at most 62 records");
        recs[b.guardIndex].header |= static_cast<uint32_t>(count + 1);
      } else {
        return Fail("unexpected " + k);
      }
    }
    return true;
  }

  std::istringstream in_;
  PatternSource* out_;
  int line_ = 0;
  int cls_ = 0;
  std::vector<Block> blocks_;
  std::string pending_;
  bool havePending_ = false;
  std::string error_;
};

std::string OffsetText(int n) {
  return std::to_string(kPatOrientation1[n].dx) + "," + std::to_string(kPatOrientation1[n].dy);
}

std::string CellText(int code) {
  if (code == kCellAnchor) return "anchor";
  return OffsetText(code);
}

std::string ConditionText(uint32_t c) {
  int cell = c & 63;
  // Numbers from 35 up have no name of their own and are printed as "never".
  int op = (c >> 6) & 63;
  if (cell == kCellParam) return "param " + std::to_string(op);
  if (cell == kCellFlags) return "flags " + std::to_string(op);
  std::string name = op < 35 ? kOpNames[op] : "never";
  return CellText(cell) + " " + name;
}

// Mask of a diagram cell in a record.
uint32_t CellMask(const PatternRecord& r, int n) {
  if (n < 24) {
    uint32_t word = n < 9 ? r.inner0 : (n < 19 ? r.inner1 : r.inner2);
    return (word >> PatInnerBase(n)) & 7;
  }
  // The low 24 bits of outer2 are conditions and must not be taken for ring bits. The loop
  // reverses the three sets that Emit writes.
  const uint32_t words[3] = {r.outer0, r.outer1, r.outer2 & 0xff000000u};
  uint32_t m = 0;
  for (int set = 0; set < 3; ++set) {
    PatBit b = PatRingBit(n - 24, set);
    if (words[b.word] & (1u << b.bit)) m |= 4u >> set;
  }
  return m;
}

}  // namespace

// Empties out before reading. On failure it returns false with the records read so far left in
// out; error may be null.
bool PatternCompile(const std::string& text, PatternSource* out, std::string* error) {
  *out = PatternSource{};
  Compiler c(text, out);
  return c.Run(error);
}

// Expects the records without the closing zero record, which would be printed as a pattern of
// value 0. The open blocks form a stack whose depth also sets the indent.
std::string PatternDecompileClass(int cls, const std::vector<PatternRecord>& records) {
  std::string s = "class " + std::to_string(cls) + "\n";
  std::vector<size_t> blockEnds;  // record index after which a block ends
  for (size_t i = 0; i < records.size(); ++i) {
    const PatternRecord& r = records[i];
    std::string indent(2 * blockEnds.size(), ' ');
    int pos = r.header & 63;
    int value = (r.header >> 6) & 31;
    bool control = (r.header & kPatControl) != 0;
    const char* kind = !control ? "pattern" : value == 15 ? "veto" : pos == 0 ? "stop" : "guard";
    s += indent + kind + " \"record " + std::to_string(i + 1) + "\"\n";
    if (r.header & 0x3ffff800u) s += indent + "  ## header bits 11-29 are set and not kept\n";
    if (!control || value != 15) s += indent + "  value " + std::to_string(value) + "\n";
    // For a guard the low six bits are a block length and not a point, so no "at" line is written.
    bool guard = control && value != 15 && pos != 0;
    if (!guard && pos != 0) s += indent + "  at " + OffsetText(pos - 1) + "\n";
    uint32_t first = r.outer2 & 0xfff;
    uint32_t second = (r.outer2 >> 12) & 0xfff;
    if (first != 0) {
      s += indent + "  if " + ConditionText(first);
      if (second != 0) s += " and " + ConditionText(second);
      s += "\n";
    }
    // Probes the diagram implies against those the record holds.
    uint32_t implied = 0;
    bool ring = false;
    std::string rows;
    for (int dy = 3; dy >= -3; --dy) {
      rows += indent + "   ";
      for (int dx = -3; dx <= 3; ++dx) {
        char ch = '@';
        if (dx != 0 || dy != 0) {
          int n = EntryOf(dx, dy);
          uint32_t m = CellMask(r, n);
          ch = SymbolOf(m);
          if (m != 0 && n >= 24) ring = true;
          if (m != 0 && m != 7) {
            if (dx != 0) implied |= 1u << (15 - ProbeOf(dx, 0));
            if (dy != 0) implied |= 1u << (15 - ProbeOf(0, dy));
          }
        }
        rows += ' ';
        rows += ch;
      }
      rows += "\n";
    }
    uint32_t probes = r.inner2 & 0xffff;
    // Only differences from the derived probes are written: a set probe the diagram does not imply
    // becomes onboard, an implied one that is clear becomes noprobe.
    for (int j = 0; j < 16; ++j) {
      uint32_t bit = 1u << (15 - j);
      if ((probes & bit) && !(implied & bit)) s += indent + "  onboard " + OffsetText(48 + j) + "\n";
      if (!(probes & bit) && (implied & bit)) s += indent + "  noprobe " + OffsetText(48 + j) + "\n";
    }
    bool noOuter = (r.header & kPatNoOuter) != 0;
    // The compiler marks the outer words unused when no ring cell is tested. The two flags being
    // equal means the record departs from that, so the setting has to be spelled out.
    if (noOuter == ring) s += indent + (noOuter ? "  noouter\n" : "  outer\n");
    s += indent + "  diagram\n" + rows;
    if (guard) {
      s += indent + "begin\n";
      // The stored number is the block's record count plus one. A guard at index 4 holding 4
      // covers three records, and its block ends after index 7.
      blockEnds.push_back(i + static_cast<size_t>(pos - 1));
    }
    // Nested blocks may end at the same record, so the loop closes every one that is due,
    // innermost first.
    while (!blockEnds.empty() && blockEnds.back() <= i) {
      blockEnds.pop_back();
      s += std::string(2 * blockEnds.size(), ' ') + "end\n";
    }
  }
  // Closes blocks whose stored length runs past the last record, so the text stays balanced.
  while (!blockEnds.empty()) {
    blockEnds.pop_back();
    s += std::string(2 * blockEnds.size(), ' ') + "end\n";
  }
  return s;
}

// Copies each class and adds the zero record that marks its end, so even an empty class has one
// entry. The table is filled afterwards because adding to a vector may move its data; a later
// change to classes would leave these pointers stale.
PatternDatabase::PatternDatabase(const PatternSource& source) {
  for (int c = 0; c < kPatternClassCount; ++c) {
    classes[c] = source.classes[c];
    classes[c].push_back(PatternRecord{});
  }
  for (int c = 0; c < kPatternClassCount; ++c) table[c] = classes[c].data();
}

int PatternVertexPoint(const std::string& vertex, int size) {
  if (vertex.size() < 2 || vertex.size() > 3 || size < 1 || size > 19) return 0;
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(vertex[0])));
  if (letter < 'A' || letter > 'T' || letter == 'I') return 0;
  int col = letter - 'A' + (letter > 'I' ? 0 : 1);
  int row = 0;
  for (size_t i = 1; i < vertex.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(vertex[i]))) return 0;
    row = row * 10 + (vertex[i] - '0');
  }
  if (col < 1 || col > size || row < 1 || row > size) return 0;
  // Rows are 19 apart whatever the board size: C4 gives 3 + 19 * 3 = 60 on a small board too.
  return col + 19 * (row - 1);
}
