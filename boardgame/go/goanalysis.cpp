#include "boardgame/go/goanalysis.h"

namespace {
inline GoEngineState& S() { return *GoCurrentState; }
}  // namespace

void GoAnalysePosition(int final) {
  // The whole analysis (groups, statuses, territory) runs only when the
  // group list is empty; it builds no groups yet.
  PositionEvaluate(final);
}

void PositionEvaluate(int final) {
  GoEngineState& s = S();
  if (s.groups[0] != 0) return;
  s.totalBlackNow = 0;
  s.totalWhiteNow = 0;
  if (!final) return;
  s.areaValueBlack = 0;
  s.areaValueWhite = 0;
  s.scoreBlack = 0;
  s.evalBlack = 0;
  s.evalWhite = 0;
  s.scoreWhite = s.komi;
  s.scoreBalance500 = 500;
}

int GroupIndex(uint16_t p) { return S().groupAlias[(S().points[p] >> 24) & 31]; }

uint16_t GroupWord(uint16_t p) {
  int i = GroupIndex(p);
  return i <= kGoGroupCount ? S().groups[i] : 0;
}

uint16_t GroupPoint(uint16_t p) { return GroupWord(p) & 0x1ff; }
int GroupStatus(uint16_t p) { return (GroupWord(p) >> 9) & 7; }
bool GroupDead(uint16_t p) { return GroupStatus(p) < 2; }
bool GroupWeak(uint16_t p) { return GroupStatus(p) < 4; }
bool GroupUnsettled(uint16_t p) { return GroupStatus(p) < 6; }
int GroupAliasOf(int index) { return S().groupAlias[index & 31]; }

void GroupSetStatus(int index, int status) {
  if (index < 0 || index > kGoGroupCount) return;
  uint16_t& g = S().groups[index];
  g = static_cast<uint16_t>((g & ~0xe00) | (status & 7) << 9);
}
