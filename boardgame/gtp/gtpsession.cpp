/*
 * Turns text lines into engine commands and engine results into text replies. Handle cleans a
 * line, splits off the optional id and frames the reply; Execute does the work and reports failure
 * through its ok flag. The engine is reached through board_, which carries the request in and the
 * outcome back, so its fields must be filled before each GoEngineCommand and read before the next.
 * Whose turn it is and how many stones were captured are tracked here, beside the engine, and must
 * be updated after each accepted move.
 */
#include "boardgame/gtp/gtpsession.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "boardgame/go/gopatlang.h"
#include "shell/timer.h"

namespace {

constexpr const char* kCommands[] = {
    "protocol_version", "name",     "version",      "known_command",     "list_commands",
    "boardsize",        "clear_board", "komi",      "play",              "genmove",
    "showboard",        "final_status_list", "set_random_seed", "quit"};

constexpr const char* kColumns = "ABCDEFGHJKLMNOPQRST";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// 1 black, 2 white, 0 neither.
int ColourCode(const std::string& word) {
  std::string w = Lower(word);
  if (w == "b" || w == "black") return 1;
  if (w == "w" || w == "white") return 2;
  return 0;
}

// The whole word must be a number within lo and hi; on failure v is left untouched. Eleven
// characters are enough for a sign and ten digits.
bool ParseInt(const std::string& w, long lo, long hi, long* v) {
  if (w.empty() || w.size() > 11) return false;
  char* end = nullptr;
  long r = std::strtol(w.c_str(), &end, 10);
  if (*end != 0 || r < lo || r > hi) return false;
  *v = r;
  return true;
}

std::string Vertex(int x, int y) {
  // Built in place: GCC 12 at -O3 warns (wrongly) about the concatenation.
  std::string v(1, kColumns[x]);
  v += std::to_string(y + 1);
  return v;
}

}  // namespace

GoGtpSession::GoGtpSession() {
  board_.size = static_cast<uint8_t>(size_);
  NewGame();
}

GoGtpSession::~GoGtpSession() { GoEngineCommand(6, &board_); }

// The session's own turn and capture counts are reset together with the engine, or they would
// describe the previous game. size_ is kept, so clear_board stays on the current size.
void GoGtpSession::NewGame() {
  board_.size = static_cast<uint8_t>(size_);
  board_.handicap = 0;
  board_.komiSetting = 0;
  board_.endRequest = 0;
  GoEngineCommand(0, &board_);
  captured_[1] = captured_[2] = 0;
  toMove_ = 1;
}

void GoGtpSession::CountStones(int counts[3]) const {
  counts[0] = counts[1] = counts[2] = 0;
  for (int x = 0; x < size_; ++x) {
    // Cells are stored by column with a fixed stride of 19 whatever the board size: x 3, y 1 is
    // cell 58, on a 9 board too.
    for (int y = 0; y < size_; ++y) ++counts[board_.cells[x * 19 + y] & kGoCellColour];
  }
}

std::string GoGtpSession::Board() const {
  std::string header = "   ";
  for (int x = 0; x < size_; ++x) {
    header += kColumns[x];
    header += ' ';
  }
  std::string s = "\n" + header + "\n";
  for (int y = size_ - 1; y >= 0; --y) {
    char row[16];
    // The padded number and blank take three characters, matching the three blanks that open the
    // header.
    std::snprintf(row, sizeof row, "%2d ", y + 1);
    s += row;
    for (int x = 0; x < size_; ++x) {
      static constexpr char kMarks[4] = {'.', 'X', 'O', '?'};
      s += kMarks[board_.cells[x * 19 + y] & kGoCellColour];
      s += ' ';
    }
    s += std::to_string(y + 1) + "\n";
  }
  s += header + "\n";
  // captured_ is indexed by the colour that was lost, so Black's captures are the white stones in
  // entry 2.
  s += "Black (X) has captured " + std::to_string(captured_[2]) + " stones\n";
  s += "White (O) has captured " + std::to_string(captured_[1]) + " stones";
  return s;
}

std::string GoGtpSession::Handle(const std::string& raw) {
  // Control characters go, tabs become blanks, comments end the line.
  std::string line;
  for (char c : raw) {
    if (c == '#') break;
    if (c == '\t') c = ' ';
    if (static_cast<unsigned char>(c) < 32 || c == 127) continue;
    line += c;
  }
  std::istringstream in(line);
  std::string first;
  // A blank or comment-only line gets no reply at all, not even an empty success.
  if (!(in >> first)) return "";
  std::string id;
  std::string command = first;
  // A leading number is echoed right after the status sign: "7 play b d4" is answered with "=7"
  // when the move is legal. A first word such as "7a" is refused without an id.
  if (std::isdigit(static_cast<unsigned char>(first[0]))) {
    id = first;
    for (char c : id) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return "? syntax error\n\n";
    }
    if (!(in >> command)) return "?" + id + " syntax error\n\n";
  }
  std::string args;
  std::getline(in, args);
  bool ok = true;
  std::string result = Execute(command, args, &ok);
  std::string out = (ok ? "=" : "?") + id;
  if (!result.empty()) out += " " + result;
  return out + "\n\n";
}

std::string GoGtpSession::Execute(const std::string& command, const std::string& args, bool* ok) {
  std::istringstream in(args);
  std::vector<std::string> a;
  for (std::string w; in >> w;) a.push_back(w);
  auto fail = [ok](const std::string& text) {
    *ok = false;
    return text;
  };

  if (command == "protocol_version") return "2";
  if (command == "name") return "Skyvane Go";
  if (command == "version") return "1.0";
  if (command == "known_command") {
    if (a.size() != 1) return fail("syntax error");
    for (const char* c : kCommands) {
      if (a[0] == c) return "true";
    }
    return "false";
  }
  if (command == "list_commands") {
    std::string s;
    for (const char* c : kCommands) s += std::string(s.empty() ? "" : "\n") + c;
    return s;
  }
  if (command == "quit") {
    quit_ = true;
    return "";
  }
  if (command == "boardsize") {
    long n = 0;
    // The wide parse range separates the two errors: 25 is a number and gets "unacceptable size",
    // while "abc" gets "syntax error".
    if (a.size() != 1 || !ParseInt(a[0], -1000000, 1000000, &n)) return fail("syntax error");
    if (n < 9 || n > 19) return fail("unacceptable size");
    size_ = static_cast<int>(n);
    NewGame();
    return "";
  }
  if (command == "clear_board") {
    NewGame();
    return "";
  }
  if (command == "komi") {
    // Accepted; the game always counts komi 5.
    if (a.size() != 1) return fail("syntax error");
    char* end = nullptr;
    std::strtod(a[0].c_str(), &end);
    if (end == a[0].c_str() || *end != 0) return fail("syntax error");
    return "";
  }
  if (command == "set_random_seed") {
    long n = 0;
    if (a.size() != 1 || !ParseInt(a[0], 0, 0x7fffffffL, &n)) return fail("syntax error");
    GameRandSeed(static_cast<uint32_t>(n));
    return "";
  }
  if (command == "play") {
    if (a.size() != 2) return fail("syntax error");
    int colour = ColourCode(a[0]);
    if (colour == 0) return fail("invalid color or coordinate");
    bool pass = Lower(a[1]) == "pass";
    int point = pass ? 0 : PatternVertexPoint(a[1], size_);
    if (!pass && point == 0) return fail("invalid color or coordinate");
    int before[3];
    CountStones(before);
    board_.moveColour = static_cast<uint8_t>(colour);
    board_.movePass = pass ? 1 : 0;
    // Points count from 1 along rows of 19: point 23 gives 22 % 19 = 3 and 22 / 19 = 1, which is
    // D2. Zero is kept for a pass or an unreadable vertex.
    board_.moveX = static_cast<uint8_t>(pass ? 0 : (point - 1) % 19);
    board_.moveY = static_cast<uint8_t>(pass ? 0 : (point - 1) / 19);
    board_.endRequest = 0;
    GoEngineCommand(2, &board_);
    // A refused move returns before toMove_ and captured_ change, so both still match the
    // position.
    if (!board_.moveOk) return fail("illegal move");
    toMove_ = 3 - colour;
    int after[3];
    CountStones(after);
    // Stones that left the board were captured (a suicide takes the mover's).
    for (int c = 1; c <= 2; ++c) {
      int added = (!pass && c == colour) ? 1 : 0;
      // With 12 white stones before Black's move and 10 after, lost is 2 for White; Black's 12 + 1
      // - 13 gives 0.
      int lost = before[c] + added - after[c];
      if (lost > 0) captured_[c] += lost;
    }
    return "";
  }
  if (command == "genmove") {
    if (a.size() != 1) return fail("syntax error");
    int colour = ColourCode(a[0]);
    if (colour == 0) return fail("invalid color");
    // The engine computes for the side to move: the other side's turn is
    // passed first, as a controller asking for that colour expects.
    board_.endRequest = 0;
    if (colour != toMove_) {
      board_.moveColour = static_cast<uint8_t>(toMove_);
      board_.movePass = 1;
      GoEngineCommand(2, &board_);
      if (!board_.moveOk) return fail("cannot play for that colour now");
      // Recorded at once, because the pass has already been played in the engine.
      toMove_ = colour;
    }
    int before[3];
    CountStones(before);
    GoEngineCommand(3, &board_);
    int after[3];
    CountStones(after);
    for (int c = 1; c <= 2; ++c) {
      // On return from the engine movePass says what it chose, so a stone is counted as added only
      // when it did not pass.
      int added = (!board_.movePass && c == colour) ? 1 : 0;
      int lost = before[c] + added - after[c];
      if (lost > 0) captured_[c] += lost;
    }
    toMove_ = 3 - colour;
    if (board_.movePass) return "pass";
    return Vertex(board_.moveX, board_.moveY);
  }
  if (command == "showboard") return Board();
  if (command == "final_status_list") {
    if (a.size() != 1) return fail("syntax error");
    std::string kind = Lower(a[0]);
    if (kind != "dead" && kind != "alive" && kind != "seki") return fail("syntax error");
    std::string s;
    if (kind == "seki") return s;
    for (int y = size_ - 1; y >= 0; --y) {
      for (int x = 0; x < size_; ++x) {
        uint8_t cell = board_.cells[x * 19 + y];
        if ((cell & kGoCellColour) == 0) continue;
        bool dead = (cell & kGoCellDead) != 0;
        // Each stone falls in exactly one of the two lists, by its dead bit; the list runs from
        // the top row down, left to right.
        if (dead == (kind == "dead")) s += (s.empty() ? "" : " ") + Vertex(x, y);
      }
    }
    return s;
  }
  return fail("unknown command");
}
