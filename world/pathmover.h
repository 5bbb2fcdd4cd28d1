#pragma once
// The two scripted path movers: the object named "bluecar" follows table A,
// the one named "redcar" table B. The tables are mission data, read from
// the text file "pathmovers.txt" of the mission folder; their state (row
// and next step time) is saved with the balloon module's globals.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Item;

struct PathRow {
  int16_t x, y;  // x 0 ends a table
  int16_t frame;
  uint8_t altitude;
  uint8_t delayMs;
};
static_assert(sizeof(PathRow) == 8);

struct PathMoverState {
  int16_t row;  // -1 once stopped for good
  uint32_t nextStepTime;
};

enum : int { kPathMoverBlue = 0, kPathMoverRed = 1, kPathMoverCount = 2 };
// Rows a table may hold, its terminator not counted.
constexpr int kMaxPathRows = 4096;
constexpr const char* kPathMoverFile = "pathmovers.txt";

extern PathMoverState PathMovers[kPathMoverCount];

// The mover an object name drives (exact name), -1 none.
int PathMoverOf(const char* name);
// The table of a mover, ended by its terminator row.
const std::vector<PathRow>& PathMoverTable(int mover);
// Reads tables from text; on a bad line both tables are left empty, the
// error (with its line number) in *error, and 0 returned.
int ParsePathMoverTables(const char* text, size_t size, std::string* error);
// Reads kPathMoverFile of the current folder; a missing file leaves no
// tables and is no error. 1 unless the file is bad.
int LoadPathMoverTables();
// The step of a mover's object in its update.
void PathMoverStep(Item* object, int mover);
// Tables emptied, both movers back at row 0.
void PathMoversReset();
