/*
 * Drives scripted objects along fixed paths read from a text file. Parsing fills one row table per
 * mover, and the step function, given an object and its mover index, uses the game clock to pick a
 * row and puts the object at that row's position, altitude and frame. Progress is kept per mover,
 * not per object, in the shared state array. Until tables are loaded or reset they are empty, and
 * stepping then moves nothing.
 */
#include "world/pathmover.h"

#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "shell/anim.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/map.h"
#include "world/object.h"
#include "world/position.h"

PathMoverState PathMovers[kPathMoverCount] = {};

namespace {

constexpr const char* kMoverNames[kPathMoverCount] = {"bluecar", "redcar"};
// Once loaded or reset, each table ends in one all-zero row, which the row count leaves out.
std::vector<PathRow> gTables[kPathMoverCount];

// Rows without their terminator.
int RowCount(int mover) { return static_cast<int>(gTables[mover].size()) - 1; }

// Advances p only on success. A number too large for long is clamped by strtol and so fails the
// range check as well.
bool ReadField(const char*& p, long low, long high, long* out) {
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  if (end == p || v < low || v > high) return false;
  p = end;
  *out = v;
  return true;
}

// Call once after clearing or filling: a second call would make the first zero row count as a real
// one.
void Terminate() {
  for (std::vector<PathRow>& t : gTables) t.push_back(PathRow{0, 0, 0, 0, 0});
}

}  // namespace

int PathMoverOf(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kPathMoverCount; ++i)
    if (std::strcmp(name, kMoverNames[i]) == 0) return i;
  return -1;
}

const std::vector<PathRow>& PathMoverTable(int mover) { return gTables[mover]; }

int ParsePathMoverTables(const char* text, size_t size, std::string* error) {
  for (std::vector<PathRow>& t : gTables) t.clear();
  // Any error empties both tables, so a bad file never leaves a half-read path behind.
  auto fail = [&](int line, const char* what) {
    for (std::vector<PathRow>& t : gTables) t.clear();
    Terminate();
    if (error) *error = std::string(kPathMoverFile) + " line " + std::to_string(line) + ": " + what;
    return 0;
  };
  int lineNumber = 0;
  size_t pos = 0;
  while (pos < size) {
    size_t end = pos;
    while (end < size && text[end] != '\n') ++end;
    std::string line(text + pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    // The scan below works on a C string and would silently ignore whatever follows a NUL.
    if (line.find('\0') != std::string::npos) return fail(lineNumber, "holds a NUL byte");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0' || *p == '#') continue;
    const char* wordEnd = p;
    while (*wordEnd && *wordEnd != ' ' && *wordEnd != '\t') ++wordEnd;
    const std::string word(p, static_cast<size_t>(wordEnd - p));
    const int mover = PathMoverOf(word.c_str());
    if (mover < 0) return fail(lineNumber, "names no path mover");
    p = wordEnd;
    long x, y, frame, altitude, delay;
    // The ranges keep the narrowing casts below lossless, and x from 1 keeps a real row distinct
    // from the terminator.
    if (!ReadField(p, 1, 32767, &x) || !ReadField(p, 0, 32767, &y) || !ReadField(p, 0, 127, &frame) ||
        !ReadField(p, 0, 255, &altitude) || !ReadField(p, 0, 255, &delay))
      return fail(lineNumber, "needs x (1-32767), y (0-32767), frame (0-127), altitude and delay (0-255)");
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0') return fail(lineNumber, "has more than five numbers");
    if (static_cast<int>(gTables[mover].size()) >= kMaxPathRows) return fail(lineNumber, "too many rows");
    gTables[mover].push_back(PathRow{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(frame),
                                     static_cast<uint8_t>(altitude), static_cast<uint8_t>(delay)});
  }
  Terminate();
  return 1;
}

int LoadPathMoverTables() {
  for (std::vector<PathRow>& t : gTables) t.clear();
  std::vector<uint8_t> bytes;
  // A file that can't be read counts as success with empty paths; only a malformed one returns 0.
  if (!plat::ReadWholeFile(kPathMoverFile, &bytes, 1u << 20)) {
    Terminate();
    return 1;
  }
  std::string error;
  if (ParsePathMoverTables(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &error)) return 1;
  DebugPrint("%s\n", error.c_str());
  return 0;
}

void PathMoverStep(Item* object, int mover) {
  PathMoverState& state = PathMovers[mover];
  const uint32_t clock = GameInfo.GameClockMs;
  if (state.row == -1 || clock <= state.nextStepTime) return;
  // Being carried ends the path for good: row -1 stops every later step until the state is set
  // anew.
  if (object->State & kStateCarried) {
    state.row = -1;
    return;
  }
  const int rows = RowCount(mover);
  if (rows <= 0) return;
  // A late frame skips rows; past the last row (or from a row the table
  // does not have) the path starts again.
  int64_t row = state.row < 0 ? 0 : state.row;
  // Lateness is rounded up to 30 ms units: 1 to 30 ms late advances one row, 31 ms two.
  row += (int64_t{clock} - state.nextStepTime + 29) / 30;
  if (row >= rows) row = 0;
  const PathRow& r = gTables[mover][static_cast<size_t>(row)];
  state.row = static_cast<int16_t>(row);
  // Stored before the map check below, so that time keeps running through rows that are waited
  // out.
  state.nextStepTime = clock + r.delayMs;
  // Rows beyond this map (a path drawn for a larger one) are waited out
  // where the car stands: nothing leaves the map.
  if (r.x >= MapState.Header.PixelWidth || r.y >= MapState.Header.PixelHeight) return;
  object->Altitude = 0;
  GridItemChanged(object);
  ItemSetPosition(object, PackPoint(r.x, r.y));
  object->PrevX = object->X;
  object->PrevY = object->Y;
  object->PrevTile = object->Tile;
  // A row off the map drops the car out of the world grid, and moving it on
  // only shifts links it no longer has: link it again once it is back.
  if (!(object->State & kStateLinked) && r.x < MapState.Header.PixelWidth && r.y < MapState.Header.PixelHeight)
    ItemLinkWorld(object);
  if (r.altitude != object->Altitude) ItemSetAltitude(object, r.altitude);
  ChangeObjectFrame(object, r.frame, 1);
  if (DisplayElement* main = ItemElement(object)) main->lift = 0;
}

// Leaves terminated, empty tables, so a path needs loading again before anything moves.
void PathMoversReset() {
  for (std::vector<PathRow>& t : gTables) t.clear();
  Terminate();
  for (PathMoverState& s : PathMovers) s = PathMoverState{};
}
