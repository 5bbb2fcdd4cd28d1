/*
 * Reads trooper lines into TroopDefs and looks them up by type, difficulty and grade.
 * ParseTroopLine appends each good line without checking for an equal key, SortTroopTable puts the
 * rows in key order, and FindTroopRecord comes after that.
 */
#include "units/TrpParse.h"

#include <cctype>
#include <cstdlib>

#include "shell/defparse.h"
#include "shell/memory.h"

DefRowTable<TroopRecord> TroopDefs = {nullptr, 0, 0};

namespace {

// Keyword ids 72..97 in table order; stingerguy and the extras come after
// the numbered types.
constexpr int32_t kFirstTroopId = 72;
// Id 74 is index 2 and gives type 21, while id 75 gives type 2.
constexpr int8_t kTypeOfId[kTrooperTypeCount] = {0, 1, 21, 2, 3, 4, 5, 6, 7, 8, 22, 23, 24,
                                                 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25};

int DifficultyOfLetter(char letter) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'E': return 0;
    case 'M': return 1;
    case 'H': return 2;
    case 'P': return 3;
    default: return -1;
  }
}

}  // namespace

int ParseTroopLine(int32_t id, char*) {
  if (id < kFirstTroopId || id >= kFirstTroopId + kTrooperTypeCount) {
    DebugPrint("Bad Trooper Type\n");
    return 1;
  }
  TroopRecord row{};
  row.type = kTypeOfId[id - kFirstTroopId];
  const char* letter = NextToken();
  if (!letter) return 2;
  // Only the first letter counts, in either case, so "hard" reads as 2.
  row.difficulty = DifficultyOfLetter(letter[0]);
  if (row.difficulty < 0) {
    DebugPrint("Bad difficulty type\n");
    return 2;
  }
  // Keyword and letter are already counted, so a bad grade returns 3.
  int count = 2;
  int32_t* values[] = {&row.grade, &row.health, &row.facingTolerance, &row.weaponRange,
                       &row.outsideRange, &row.reloadPercent, &row.hitReaction, &row.animSpeed};
  for (int32_t* value : values)
    if (!NextTokenInt(value, &count)) return count + 1;
  // A row that cannot be stored is reported like a bad one rather than lost quietly.
  return DefRowAppend(TroopDefs, row, 50) ? 0 : 1;
}

// Sort and lookup share this order and must keep doing so; type weighs most, then difficulty, then
// grade.
int CompareTroopRecords(const void* a, const void* b) {
  const auto* x = static_cast<const TroopRecord*>(a);
  const auto* y = static_cast<const TroopRecord*>(b);
  if (x->type != y->type) return x->type < y->type ? -1 : 1;
  if (x->difficulty != y->difficulty) return x->difficulty < y->difficulty ? -1 : 1;
  if (x->grade != y->grade) return x->grade < y->grade ? -1 : 1;
  return 0;
}

void SortTroopTable() { DefRowSort(TroopDefs, CompareTroopRecords); }

const TroopRecord* FindTroopRecord(int type, int difficulty, int grade) {
  TroopRecord key{};
  key.type = type;
  key.difficulty = difficulty;
  key.grade = grade;
  return DefRowFind(TroopDefs, key, CompareTroopRecords);
}

void FreeTroopTable() { DefRowFree(TroopDefs); }
