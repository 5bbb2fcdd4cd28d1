#include "boardgame/go/gomove.h"

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gopattern.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

uint64_t g_placements = 0;

constexpr int kChangedLimit = 366;

// Undo log places: a point below 0x200, then string words, then flags.
constexpr uint16_t kLogString = 0x200;
constexpr uint16_t kLogExact = 0x400;
constexpr uint32_t kPwStringBits = kPwStringIndex | kPwColour;

// A new position: its own stamp, the last one kept with the history entry.
inline void StampPush(GoEngineState& s) {
  s.stampSaved[s.history[0]] = s.boardStamp;
  s.boardStamp = ++s.stampCounter;
}

// Hash keys by point and colour code (1 white, 2 black, 3 off the board).
struct HashKeys {
  uint64_t key[kGoPointCount][4];
  HashKeys() {
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (auto& point : key) {
      point[0] = 0;
      for (int c = 1; c < 4; ++c) {
        x += 0x9e3779b97f4a7c15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        point[c] = z ^ (z >> 31);
      }
    }
  }
};

const HashKeys& Keys() {
  static const HashKeys keys;
  return keys;
}

// The entry just pushed: its hash from the one before when that one is known
// for the position the entry was pushed on, changed by `delta`.
inline void HashPush(GoEngineState& s, uint64_t delta) {
  const int h = s.history[0];
  if (h > 0 && s.stampSaved[h] != 0 && s.posHashStamp[h - 1] == s.stampSaved[h]) {
    s.posHash[h] = s.posHash[h - 1] ^ delta;
    s.posHashStamp[h] = s.boardStamp;
  } else {
    s.posHashStamp[h] = 0;
  }
}

inline void LogOld(GoEngineState& s, uint16_t where, uint16_t old) {
  if (!s.undoLogging) return;
  // A move that runs past the end is counted, then taken back by recounting.
  if (s.undoLogTop < GoEngineState::kUndoLogSize) s.undoLog[s.undoLogTop] = {where, old};
  ++s.undoLogTop;
}

inline void SetStringWord(GoEngineState& s, uint16_t i, uint16_t w) {
  LogOld(s, kLogString | i, s.strings[i]);
  s.strings[i] = w;
}

inline void SetExact(GoEngineState& s, uint16_t i, uint8_t v) {
  if (s.stringExact[i] == v) return;
  LogOld(s, kLogExact | i, s.stringExact[i]);
  s.stringExact[i] = v;
}

// Sets the string index and colour bits of p.
inline void SetPointString(GoEngineState& s, uint16_t p, uint32_t bits) {
  uint32_t& w = s.points[p];
  if ((w & kPwStringBits) == bits) return;
  LogOld(s, p, static_cast<uint16_t>(w & kPwStringBits));
  w = (w & ~kPwStringBits) | bits;
}

// Neighbour number k (1..4: +19, +1, -19, -1) of p, 0 off the board.
inline uint16_t NeighbourAt(uint16_t p, int k) {
  uint16_t n = 0;
  switch (k) {
    case 1: n = PointAbove(p); break;
    case 2: n = PointRight(p); break;
    case 3: n = PointBelow(p); break;
    default: n = PointLeft(p); break;
  }
  if (n && (S().points[n] & kPwColour) == kGoOffBoard) return 0;
  return n;
}

uint16_t StringAlloc() {
  GoEngineState& s = S();
  uint16_t h = s.strings[0];
  if (h == 0 || h > kGoStringCount) return 0;  // exhausted
  SetStringWord(s, 0, s.strings[h] & 0xff);
  return h;
}

void StringFree(uint16_t i) {
  GoEngineState& s = S();
  if (i == 0 || i > kGoStringCount || s.strings[i] >= kGoStringFree) return;
  SetStringWord(s, i, static_cast<uint16_t>(kGoStringFree | (s.strings[0] & 0xff)));
  SetStringWord(s, 0, i);
}

uint16_t StringWordOf(uint16_t highest, const FillList& fill) {
  int libs = fill.cell[364];
  if (libs > 15) libs = 15;
  return static_cast<uint16_t>(highest | libs << 11 | (fill.cell[0] == 1 ? 0x8000 : 0));
}

// Makes the region of p's colour a string with index idx; with freeMet the
// indexes it held before are released (the strings it merges).
void StringBuild(uint16_t p, uint32_t colour, uint16_t idx, bool freeMet) {
  GoEngineState& s = S();
  uint16_t highest = FloodFill(p, &s.scratchFill, colour, kGoOffBoard, FillCollect);
  SetStringWord(s, idx, StringWordOf(highest, s.scratchFill));
  SetExact(s, idx, 1);
  const uint16_t* cell = s.scratchFill.cell;
  for (int i = 1; i <= cell[0]; ++i) {
    uint16_t old = s.points[cell[i]] & kPwStringIndex;
    if (freeMet && old && old != idx) StringFree(old);
    SetPointString(s, cell[i], colour | idx);
  }
}

// A placed stone with no stone of its colour beside it is a string of its
// own: its liberties are its empty neighbours, no flood needed.
bool StringBuildPlaced(uint16_t p, uint32_t colour, uint16_t idx) {
  GoEngineState& s = S();
  int empties = 0;
  for (int k = 1; k <= 4; ++k) {
    uint16_t n = NeighbourAt(p, k);
    if (n == 0) continue;
    uint32_t c = s.points[n] & kPwColour;
    if (c == colour) return false;
    if (c == 0) ++empties;
  }
  SetPointString(s, p, colour | idx);
  SetStringWord(s, idx, static_cast<uint16_t>(p | empties << 11 | 0x8000));
  SetExact(s, idx, 1);
  return true;
}

// A placed stone joining exactly one string whose stored count is exact:
// the stone takes that string's entry and the new entry idx goes back to
// the free list (the same list as a flood that frees the old entry, with
// the two entries' names exchanged). Its liberties are the string's, less
// the stone's point, plus the stone's empty neighbours that touch no other
// stone of the string. Returns false (nothing changed) in every other case.
bool StringJoinOne(uint16_t p, uint32_t colour, uint16_t idx) {
  GoEngineState& s = S();
  uint16_t old = 0;
  uint16_t empties[4];
  int emptyCount = 0;
  for (int k = 1; k <= 4; ++k) {
    uint16_t n = NeighbourAt(p, k);
    if (n == 0) continue;
    uint32_t w = s.points[n];
    uint32_t c = w & kPwColour;
    if (c == 0) {
      empties[emptyCount++] = n;
    } else if (c == colour) {
      uint16_t i = w & kPwStringIndex;
      if (old && i != old) return false;
      old = i;
    }
  }
  if (old == 0 || !s.stringExact[old]) return false;
  uint16_t word = s.strings[old];
  int libs = ((word >> 11) & 15) - 1;
  for (int e = 0; e < emptyCount; ++e) {
    uint16_t q = empties[e];
    bool known = false;
    for (int k = 1; k <= 4 && !known; ++k) {
      uint16_t n = NeighbourAt(q, k);
      known = n != 0 && n != p && (s.points[n] & kPwColour) == colour &&
              (s.points[n] & kPwStringIndex) == old;
    }
    if (!known) ++libs;
  }
  // A capped count stands for 15 or more: one less is not known.
  if (((word >> 11) & 15) == 15 && libs < 15) return false;
  uint16_t head = word & 0x1ff;
  if (p > head) head = p;
  SetPointString(s, p, colour | old);
  s.joinSaved = word;
  SetStringWord(s, old, static_cast<uint16_t>(head | (libs > 15 ? 15 : libs) << 11));
  SetStringWord(s, idx, 0);  // taken, so that it can be given back
  StringFree(idx);
  return true;
}

// Recounts the string of p in place.
void StringRebuild(uint16_t p) {
  GoEngineState& s = S();
  uint32_t w = s.points[p];
  uint16_t highest = FloodFill(p, &s.scratchFill, w & kPwColour, kGoOffBoard, FillCollect);
  SetStringWord(s, w & kPwStringIndex, StringWordOf(highest, s.scratchFill));
  SetExact(s, w & kPwStringIndex, 1);
}

void SetStoredLiberties(uint16_t idx, int libs) {
  GoEngineState& s = S();
  SetStringWord(s, idx, static_cast<uint16_t>((s.strings[idx] & ~0x7800) | (libs > 15 ? 15 : libs) << 11));
}

// One liberty fewer: a count at the cap becomes a guess.
void LowerStoredLiberties(uint16_t idx, int libs) {
  GoEngineState& s = S();
  if (((s.strings[idx] >> 11) & 15) == 15) {
    SetExact(s, idx, 0);
    // The position this move makes may hold a count short of the true one.
    const uint16_t level = static_cast<uint16_t>(s.history[0] + 1);
    if (s.guessedFrom == 0 || level < s.guessedFrom) s.guessedFrom = level;
  }
  SetStoredLiberties(idx, libs);
}

// Whether the positions of the history up to `level` hold only true counts
// and no colour set by hand is on the board: then a suicide taken back from
// the log leaves what a recount would (the entries aside), for it and for
// every move below it.
bool CountsFollowStones(int level) {
  const GoEngineState& s = S();
  return s.virtualStones == 0 && (s.guessedFrom == 0 || s.guessedFrom > level);
}

struct Heads {
  int n = 0;
  uint16_t h[kGoPointCount];
};

// Copies the other-kind heads of the fill in scratchFill.
void TakeHeads(Heads& heads) {
  const uint16_t* cell = S().scratchFill.cell;
  const uint16_t* list = cell + cell[0] + 1;
  heads.n = list[0];
  for (int i = 0; i < heads.n; ++i) heads.h[i] = list[i + 1];
}

void RebuildAll(const Heads& heads) {
  for (int i = 0; i < heads.n; ++i) StringRebuild(heads.h[i]);
}

// After the region in scratchFill was taken off the board: every string of
// the colour around it gains the taken points beside it as liberties. A
// count that is not known exactly is recounted.
void RaiseAroundCaptured(const Heads& heads, uint32_t colour) {
  GoEngineState& s = S();
  uint8_t gain[kGoStringCount + 1] = {};
  const uint16_t* cell = s.scratchFill.cell;
  for (int i = 1; i <= cell[0]; ++i) {
    uint16_t seen[4];
    int seenCount = 0;
    for (int k = 1; k <= 4; ++k) {
      uint16_t n = NeighbourAt(cell[i], k);
      if (n == 0 || (s.points[n] & kPwColour) != colour) continue;
      uint16_t idx = s.points[n] & kPwStringIndex;
      bool known = false;
      for (int j = 0; j < seenCount; ++j) known = known || seen[j] == idx;
      if (known) continue;
      seen[seenCount++] = idx;
      if (gain[idx] < 255) ++gain[idx];
    }
  }
  for (int i = 0; i < heads.n; ++i) {
    uint16_t idx = s.points[heads.h[i]] & kPwStringIndex;
    int libs = (s.strings[idx] >> 11) & 15;
    if (!s.stringExact[idx]) {
      StringRebuild(heads.h[i]);
    } else if (libs < 15) {
      SetStoredLiberties(idx, libs + gain[idx]);
    }
  }
}

// Removes the region in scratchFill from the board into changed.
int RemoveRegion(uint32_t colour) {
  GoEngineState& s = S();
  const uint16_t* cell = s.scratchFill.cell;
  for (int i = 1; i <= cell[0]; ++i) {
    SetPointString(s, cell[i], 0);
    ListPushBounded(static_cast<uint16_t>(cell[i] | colour), s.changed, kChangedLimit);
  }
  return cell[0];
}

int UndoRegionCollect(uint32_t point) {
  GoEngineState& s = S();
  uint16_t n = static_cast<uint16_t>(point & 0x1ff);
  uint32_t w = s.scratchWord;
  if (n == s.undoPoint) {
    *s.fillBack-- = n;
    s.points[n] |= kPwVisited;
  } else if ((w & kPwColour) == 0) {
    *s.fillFront++ = n;
    s.points[n] |= kPwVisited;
  } else {
    uint16_t h = s.strings[w & kPwStringIndex] & 0x1ff;
    if (!(s.points[h] & kPwVisited)) {
      *s.fillOther++ = h;
      s.points[h] |= kPwVisited;
    }
  }
  return 0;
}

// Puts back the empty region at n (undoPoint excluded) as a string of the
// colour and recounts the strings around it.
void RestoreRegion(uint16_t n, uint32_t colour) {
  GoEngineState& s = S();
  FloodFill(n, &s.scratchFill, 0, 0, UndoRegionCollect);
  Heads heads;
  TakeHeads(heads);
  const uint16_t* cell = s.scratchFill.cell;
  int count = cell[0];
  for (int i = 1; i <= count; ++i) {
    s.points[cell[i]] = (s.points[cell[i]] & ~kPwColour) | colour;
    ListPushBounded(static_cast<uint16_t>(cell[i] | colour), s.changed, kChangedLimit);
  }
  s.capturedCount = static_cast<uint16_t>(s.capturedCount + count);
  // Cannot fail: the move being taken back needed one more entry than this.
  uint16_t idx = StringAlloc();
  StringBuild(n, colour, idx, false);
  RebuildAll(heads);
}

void UndoByRecount(uint16_t p, uint32_t colour);

uint16_t Refuse(uint16_t reason) {
  S().illegalReason = reason;
  return kGoNoPoint;
}

void MapsAfterChange() {
  GoEngineState& s = S();
  PatternCodesAfterMove();
  if (s.lookA == 0) LocalMarksAfterMove();
  if (s.lookB == 0) LinksAfterMove();
  if (s.lookC == 0) {
    s.groups[0] = 0;
    DistanceMapsUpdate();
  }
}

}  // namespace

uint16_t BoardPlaceStone(uint16_t p, uint32_t colour) {
  GoEngineState& s = S();
  s.changed[0] = 0;
  if ((colour != kGoBlack && colour != kGoWhite) || p >= kGoPointCount ||
      s.history[0] >= kGoHistoryMoves || (s.points[p] & kPwColour)) {
    return Refuse(3);
  }
  if (p == 0) {
    ListPush(static_cast<uint16_t>(colour), s.history);
    s.history[s.history[0] + 1] = 0;
    StampPush(s);
    HashPush(s, 0);
    return 0;
  }
  uint16_t last = HistoryLastWord();
  if (IsKoCapture(last) && AreAdjacent(p, last & 0x1ff)) return Refuse(1);
  const uint32_t logStart = s.undoLogTop;
  const bool suicideLoggable = CountsFollowStones(s.history[0]);
  s.undoLogging = 1;
  // A full string table refuses the move rather than sharing an entry.
  uint16_t idx = StringAlloc();
  if (idx == 0) {
    s.undoLogging = 0;
    s.undoLogTop = logStart;
    return Refuse(3);
  }

  s.capturedCount = 0;
  s.moveWord = static_cast<uint16_t>(p | colour);
  s.joinSaved = 0;
  if (!StringBuildPlaced(p, colour, idx) && !StringJoinOne(p, colour, idx)) {
    StringBuild(p, colour, idx, true);
  }
  idx = s.points[p] & kPwStringIndex;

  s.placeOther = colour ^ kGoOffBoard;
  s.capturedHeads[0] = 0;
  for (int k = 1; k <= 4; ++k) {
    uint16_t n = NeighbourAt(p, k);
    if (n == 0 || (s.points[n] & kPwColour) != s.placeOther) continue;
    uint16_t h = StringHead(n);
    if (ListFind(h, s.capturedHeads)) continue;
    ListPushBounded(h, s.capturedHeads, 5);
    uint16_t ni = s.points[n] & kPwStringIndex;
    int libs = ((s.strings[ni] >> 11) & 15) - 1;
    if (libs > 0) {
      LowerStoredLiberties(ni, libs);
      continue;
    }
    FloodFill(n, &s.scratchFill, s.placeOther, kGoOffBoard, FillCollect);
    if (s.scratchFill.cell[364] > 0) {
      SetStoredLiberties(ni, s.scratchFill.cell[364]);
      SetExact(s, ni, 1);
      continue;
    }
    s.moveWord = static_cast<uint16_t>(s.moveWord | 1 << (8 + k));
    StringFree(ni);
    Heads heads;
    TakeHeads(heads);
    s.capturedCount = static_cast<uint16_t>(s.capturedCount + RemoveRegion(s.placeOther));
    RaiseAroundCaptured(heads, colour);
  }

  uint16_t word = s.strings[idx];
  int libs = (word >> 11) & 15;
  bool refuse = false;
  bool suicide = false;
  if (s.capturedCount == 1 && libs == 1 && (word & 0x8000)) {
    s.moveWord |= 0x2000;
    if (s.readDepth >= 0) {
      bool late = s.movesAtCompute > 100 && s.scoreBalance < -10;
      refuse = colour == s.computeSide ? !late : late;
    }
  } else if (libs == 0) {
    suicide = true;
    FloodFill(p, &s.scratchFill, colour, kGoOffBoard, FillCollect);
    StringFree(idx);
    Heads heads;
    TakeHeads(heads);
    int removed = RemoveRegion(colour);
    s.capturedCount = static_cast<uint16_t>(s.capturedCount + removed);
    refuse = removed == 1;
    // A lone stone's suicide is refused and taken back at once: from the log
    // the strings around it need no recount.
    if (!refuse || !suicideLoggable || s.undoLogTop > GoEngineState::kUndoLogSize) RebuildAll(heads);
    s.placeOther = colour;
    s.moveWord |= 0x2000;
  }
  if (s.placeOther == kGoBlack) {
    s.capturedBlack = static_cast<uint16_t>(s.capturedBlack + s.capturedCount);
  } else {
    s.capturedWhite = static_cast<uint16_t>(s.capturedWhite + s.capturedCount);
  }
  s.undoLogging = 0;
  // A suicide is taken back by recounting, unless counts follow the stones:
  // its stones come back region by region in the order of p's neighbours.
  const bool logged = (!suicide || suicideLoggable) && s.undoLogTop <= GoEngineState::kUndoLogSize;
  if (!logged) s.undoLogTop = logStart;
  ListPush(s.moveWord, s.history);
  s.history[s.history[0] + 1] = 0;
  StampPush(s);
  s.joinedWord[s.history[0]] = suicide ? 0 : s.joinSaved;
  s.undoLogStart[s.history[0]] = logged ? static_cast<uint16_t>(logStart) : GoEngineState::kGoUndoUnlogged;
  if (!suicide) ListPushBounded(static_cast<uint16_t>(p | colour), s.changed, kChangedLimit);
  {
    // Every stone that came or went is in the change list, each once; a
    // suicide lists the stone played only with the stones it took off.
    const HashKeys& keys = Keys();
    uint64_t delta = suicide ? keys.key[p][colour >> 14] : 0;
    for (int i = 1; i <= s.changed[0]; ++i) {
      const uint16_t e = s.changed[i];
      delta ^= keys.key[e & 0x1ff][(e & kPwColour) >> 14];
    }
    HashPush(s, delta);
  }
  if (refuse) {
    BoardUndoStone();
    return Refuse(2);
  }
  ++g_placements;
  return p;
}

void BoardUndoStone() {
  GoEngineState& s = S();
  s.changed[0] = 0;
  s.capturedCount = 0;
  if (s.history[0] == 0) {
    s.undoWord = 0;
    s.undoPoint = 0;
    return;
  }
  s.undoWord = ListPop(s.history);
  s.undoPoint = s.undoWord & 0x1ff;
  s.boardStamp = s.stampSaved[s.history[0] + 1];
  if (s.guessedFrom > s.history[0]) s.guessedFrom = 0;
  // The snapshot describes a position that is now gone for good.
  if (s.history[0] < s.snapMoveCount) s.snapValid = 0;
  if (s.undoPoint == 0) return;
  uint16_t p = s.undoPoint;
  uint32_t colour = s.undoWord & kPwColour;
  const uint16_t logStart = s.undoLogStart[s.history[0] + 1];

  const bool suicide = IsSuicideWord(s.undoWord);
  if (logStart != GoEngineState::kGoUndoUnlogged && (!suicide || CountsFollowStones(s.history[0]))) {
    if (suicide) {
      // The stones come back in the recount's order: region by region from
      // p's neighbours, each in the order a fill finds it.
      s.placeOther = colour;
      for (int k = 1; k <= 4; ++k) {
        uint16_t n = NeighbourAt(p, k);
        if (n == 0 || (s.points[n] & kPwColour) != 0) continue;
        FloodFill(n, &s.scratchFill, 0, 0, UndoRegionCollect);
        const uint16_t* cell = s.scratchFill.cell;
        for (int i = 1; i <= cell[0]; ++i) {
          s.points[cell[i]] = (s.points[cell[i]] & ~kPwColour) | colour;
          ListPushBounded(static_cast<uint16_t>(cell[i] | colour), s.changed, kChangedLimit);
        }
        s.capturedCount = static_cast<uint16_t>(s.capturedCount + cell[0]);
      }
      s.capturedCount = static_cast<uint16_t>(s.capturedCount + 1);
    } else {
      // Everything the stone changed goes back from the log. The captured
      // stones come back in the order they were taken, which is the order a
      // fill from p's neighbour finds them in.
      s.placeOther = colour ^ kGoOffBoard;
      for (uint32_t i = logStart; i < s.undoLogTop; ++i) {
        const GoEngineState::UndoEntry& e = s.undoLog[i];
        if (e.where < kLogString && (e.old & kPwColour) == s.placeOther) {
          ListPushBounded(static_cast<uint16_t>(e.where | s.placeOther), s.changed, kChangedLimit);
          ++s.capturedCount;
        }
      }
      ListPushBounded(static_cast<uint16_t>(p | colour), s.changed, kChangedLimit);
    }
    for (uint32_t i = s.undoLogTop; i-- > logStart;) {
      const GoEngineState::UndoEntry& e = s.undoLog[i];
      if (e.where < kLogString) {
        s.points[e.where] = (s.points[e.where] & ~kPwStringBits) | e.old;
      } else if (e.where < kLogExact) {
        s.strings[e.where & 0xff] = e.old;
      } else {
        s.stringExact[e.where & 0xff] = static_cast<uint8_t>(e.old);
      }
    }
    s.undoLogTop = logStart;
  } else {
    ++s.recountUndos;
    UndoByRecount(p, colour);
    // The recount gives other entries than the stones had: the moves below
    // can no longer be taken back from the log.
    s.undoLogTop = 0;
    for (int i = 1; i <= s.history[0]; ++i) s.undoLogStart[i] = GoEngineState::kGoUndoUnlogged;
  }
  if (s.placeOther == kGoBlack) {
    s.capturedBlack = static_cast<uint16_t>(s.capturedBlack - s.capturedCount);
  } else {
    s.capturedWhite = static_cast<uint16_t>(s.capturedWhite - s.capturedCount);
  }
}

namespace {

void UndoByRecount(uint16_t p, uint32_t colour) {
  GoEngineState& s = S();
  if (IsSuicideWord(s.undoWord)) {
    s.placeOther = colour;
    for (int k = 1; k <= 4; ++k) {
      uint16_t n = NeighbourAt(p, k);
      if (n && (s.points[n] & kPwColour) == 0) RestoreRegion(n, colour);
    }
    s.capturedCount = static_cast<uint16_t>(s.capturedCount + 1);
  } else {
    s.placeOther = colour ^ kGoOffBoard;
    uint16_t removed = s.points[p] & kPwStringIndex;
    s.points[p] &= ~(kPwStringIndex | kPwColour);
    // A stone that joined one string leaves that string as it was, in the
    // same entry (a flood would move it to a fresh one and free this one).
    const uint16_t joined = s.joinedWord[s.history[0] + 1];
    if (joined) {
      s.strings[removed] = joined;
      s.stringExact[removed] = 1;
    }
    uint16_t raised[5] = {0};
    for (int k = 1; k <= 4; ++k) {
      uint16_t n = NeighbourAt(p, k);
      if (n == 0) continue;
      uint32_t w = s.points[n];
      if ((w & kPwColour) == colour && (w & kPwStringIndex) == removed) {
        if (joined) continue;
        StringBuild(n, colour, StringAlloc(), false);
      } else if ((w & kPwColour) == s.placeOther) {
        uint16_t h = StringHead(n);
        if (ListFind(h, raised)) continue;
        ListPushBounded(h, raised, 5);
        uint16_t ni = w & kPwStringIndex;
        int libs = (s.strings[ni] >> 11) & 15;
        if (libs < 15) SetStoredLiberties(ni, libs + 1);
      }
    }
    if (!joined) StringFree(removed);
    for (int k = 1; k <= 4; ++k) {
      if (!(s.undoWord & (1 << (8 + k)))) continue;
      uint16_t n = NeighbourAt(p, k);
      if (n) RestoreRegion(n, s.placeOther);
    }
    ListPushBounded(static_cast<uint16_t>(p | colour), s.changed, kChangedLimit);
  }
}

}  // namespace

uint16_t BoardTryMove(uint16_t point, uint32_t colour) {
  uint16_t r = BoardPlaceStone(point, colour);
  if (r == kGoNoPoint) return r;
  MapsAfterChange();
  return r;
}

void BoardUndoMove() {
  GoEngineState& s = S();
  if (s.history[0] == 0) return;
  BoardUndoStone();
  MapsAfterChange();
  if (s.lookC == 0) AnalysisRestore();
}

// ---- String accessors ----


uint16_t StringCollect(uint16_t p) { return StringCollectInto(p, &S().scratchFill); }

uint16_t StringCollectInto(uint16_t p, FillList* fill) {
  return FloodFill(p, fill, S().points[p] & kPwColour, kGoOffBoard, FillCollect);
}

uint16_t StringFirstLiberty(uint16_t p) {
  // The fill meets p's own neighbours first, in this order: an empty one
  // is the first liberty it would list.
  const uint32_t c = p < kGoPointCount ? S().points[p] & kPwColour : 0;
  if (c == kGoBlack || c == kGoWhite) {
    for (int k = 1; k <= 4; ++k) {
      uint16_t n = NeighbourAt(p, k);
      if (n != 0 && (S().points[n] & kPwColour) == 0) return n;
    }
  }
  StringCollect(p);
  return S().scratchFill.cell[364] ? S().scratchFill.cell[363] : 0;
}

void StringEnemyNeighbours(uint16_t p, uint16_t* out, int limit) {
  StringCollect(p);
  uint16_t* cell = S().scratchFill.cell;
  ListCopyLimited(cell + cell[0] + 1, out, limit);
}

void StringLibertyList(uint16_t p, uint16_t* out, int limit) {
  StringCollect(p);
  ListCopyLimited(FillBoundary(&S().scratchFill), out, limit);
}

int AddStringHeadToCandidates(uint32_t point) {
  CandListAdd(StringHead(static_cast<uint16_t>(point & 0x1ff)));
  return 0;
}

uint64_t GoPlacementCount() { return g_placements; }

uint64_t PositionHashRecount() {
  const GoEngineState& s = S();
  const HashKeys& keys = Keys();
  uint64_t h = 0;
  for (int p = 1; p < kGoPointCount; ++p) h ^= keys.key[p][(s.points[p] & kPwColour) >> 14];
  return h;
}

uint64_t PositionHash() {
  GoEngineState& s = S();
  const int h = s.history[0];
  if (s.boardStamp != 0 && s.posHashStamp[h] == s.boardStamp) return s.posHash[h];
  const uint64_t v = PositionHashRecount();
  if (s.boardStamp != 0) {
    s.posHash[h] = v;
    s.posHashStamp[h] = s.boardStamp;
  }
  return v;
}

uint8_t TrialRefusalRule() {
  const GoEngineState& s = S();
  if (s.readDepth < 0) return 0;
  const bool late = s.movesAtCompute > 100 && s.scoreBalance < -10;
  return static_cast<uint8_t>(1 | (late ? 2 : 0) | (s.computeSide == kGoBlack ? 4 : 0) |
                              (s.computeSide == kGoWhite ? 8 : 0));
}

int StringFreeCount() {
  const GoEngineState& s = S();
  int n = 0;
  uint16_t i = s.strings[0];
  while (i != 0 && i <= kGoStringCount && n <= kGoStringCount) {
    ++n;
    i = s.strings[i] & 0xff;
  }
  return n;
}

bool StringTableConsistent() {
  const GoEngineState& s = S();
  uint8_t seen[kGoPointCount] = {};
  bool slotUsed[kGoStringCount + 1] = {};
  int inUse = 0;
  for (uint16_t p = 1; p <= s.lastPoint; ++p) {
    uint32_t colour = s.points[p] & kPwColour;
    if ((colour != kGoBlack && colour != kGoWhite) || seen[p]) continue;
    uint16_t slot = s.points[p] & kPwStringIndex;
    if (slot == 0 || slot > kGoStringCount || slotUsed[slot]) return false;
    slotUsed[slot] = true;
    ++inUse;
    uint16_t stack[kGoPointCount];
    uint8_t lib[kGoPointCount] = {};
    int top = 0, stones = 0, libs = 0;
    bool headFound = false;
    uint16_t word = s.strings[slot];
    if (word >= kGoStringFree) return false;
    stack[top++] = p;
    seen[p] = 1;
    while (top) {
      uint16_t q = stack[--top];
      ++stones;
      if ((s.points[q] & kPwStringIndex) != slot) return false;
      headFound = headFound || q == (word & 0x1ff);
      for (int k = 1; k <= 4; ++k) {
        uint16_t n = NeighbourAt(q, k);
        if (n == 0) continue;
        uint32_t c = s.points[n] & kPwColour;
        if (c == 0 && !lib[n]) {
          lib[n] = 1;
          ++libs;
        } else if (c == colour && !seen[n]) {
          seen[n] = 1;
          stack[top++] = n;
        }
      }
    }
    if (!headFound || ((word >> 11) & 15) != (libs > 15 ? 15 : libs)) return false;
    if (((word & 0x8000) != 0) != (stones == 1)) return false;
  }
  return inUse + StringFreeCount() == kGoStringCount;
}

// ---- Local tests ----

int SnapbackTest(uint16_t p) {
  GoEngineState& s = S();
  uint32_t colour = s.points[p] & kPwColour;
  if (colour == 0 || colour == kGoOffBoard) return 0;
  uint16_t word = s.strings[s.points[p] & kPwStringIndex];
  if (!(word & 0x8000) || ((word >> 11) & 15) != 1) return 0;
  uint16_t lib = StringFirstLiberty(p);
  if (lib == 0) return 0;
  s.snapbackPoint = lib;
  uint32_t other = colour ^ kGoOffBoard;
  for (int k = 1; k <= 4; ++k) {
    uint16_t n = NeighbourAt(p, k);
    if (n == 0 || (s.points[n] & kPwColour) != other) continue;
    uint16_t nw = s.strings[s.points[n] & kPwStringIndex];
    if (((nw >> 11) & 15) != 1 || (nw & 0x8000)) continue;
    if (StringFirstLiberty(n) != lib) continue;
    LookaheadEnter();
    if (BoardPlaceStone(lib, other) != kGoNoPoint) {
      if (StringLiberties(n) == 1) s.snapbackPoint = 0;
      BoardUndoStone();
    }
    LookaheadLeave();
  }
  return s.snapbackPoint == 0 ? 1 : 0;
}

int LibertyClass(uint16_t p) {
  if (!(S().points[p] & kPwColour)) return 0;
  int c = StringLiberties(p);
  if (c == 1 && (SnapbackTest(p) || ((HistoryLastWord() & 0x1e00) && !StringIsMulti(p)))) return 3;
  return c;
}

namespace {

// The liberties a stone of the colour at p would have, counted without
// playing it, when the move is a plain one: legal, capturing nothing and
// left with two liberties or more. -1 when the move must be played to know.
int PlainLibertiesAfter(uint16_t p, uint32_t colour) {
  GoEngineState& s = S();
  if (p >= kGoPointCount || (s.points[p] & kPwColour) || s.history[0] >= kGoHistoryMoves ||
      IsKoCapture(HistoryLastWord()) || s.strings[0] == 0 || s.strings[0] > kGoStringCount) {
    return -1;
  }
  uint32_t other = colour ^ kGoOffBoard;
  // The count is capped at 15 like a string's stored one: the first 15
  // liberties are all that need telling apart.
  uint16_t seen[15];
  int libs = 0;
  auto count = [&](uint16_t q) {
    for (int i = 0; i < libs; ++i) {
      if (seen[i] == q) return;
    }
    seen[libs++] = q;
  };
  uint16_t own[4];
  uint16_t slot = 0;
  int owns = 0;
  for (int k = 1; k <= 4; ++k) {
    uint16_t n = NeighbourAt(p, k);
    if (n == 0) continue;
    uint32_t w = s.points[n];
    if ((w & kPwColour) == 0) {
      count(n);
    } else if ((w & kPwColour) == other) {
      if (((s.strings[w & kPwStringIndex] >> 11) & 15) <= 1) return -1;  // a capture
    } else {
      uint16_t h = s.strings[w & kPwStringIndex] & 0x1ff;
      bool known = false;
      for (int i = 0; i < owns; ++i) known = known || own[i] == h;
      if (!known) {
        own[owns++] = h;
        slot = w & kPwStringIndex;
      }
    }
  }
  // Joining one string whose count is exact: its liberties less p, and p's
  // empty neighbours that touch none of its stones.
  if (owns == 1 && s.stringExact[slot]) {
    const int stored = (s.strings[slot] >> 11) & 15;
    int n = stored - 1;
    for (int i = 0; i < libs; ++i) {
      bool known = false;
      for (int k = 1; k <= 4 && !known; ++k) {
        uint16_t q = NeighbourAt(seen[i], k);
        known = q != 0 && q != p && (s.points[q] & kPwStringIndex) == slot &&
                (s.points[q] & kPwColour) == colour;
      }
      if (!known) ++n;
    }
    if (stored < 15 || n >= 15) {
      if (n > 15) n = 15;
      return n < 2 ? -1 : n;
    }
  }
  FillList fill;
  for (int i = 0; i < owns && libs < 15; ++i) {
    FloodFill(own[i], &fill, colour, kGoOffBoard, FillCollect);
    const uint16_t* b = FillBoundary(&fill);
    for (int j = 1; j <= b[0] && libs < 15; ++j) {
      if (b[j] != p) count(b[j]);
    }
  }
  return libs < 2 ? -1 : libs;
}

}  // namespace

int TryMoveLibs(uint16_t p, uint32_t colour) {
  if (p == 0) return 0;
  GoEngineState& s = S();
  // The answer is the position's own (and the refusal rule's, when a
  // reading runs): patterns ask it of the same point many times over.
  const uint8_t rule = TrialRefusalRule();
  const int c = colour == kGoWhite ? 1 : 0;
  const bool cached = p < kGoPointCount && (colour == kGoBlack || colour == kGoWhite);
  if (cached && s.boardStamp != 0 && s.tryLibsStamp[p][c] == s.boardStamp &&
      s.tryLibsRule[p][c] == rule) {
    return s.tryLibsValue[p][c];
  }
  LookaheadEnter();
  int r = PlainLibertiesAfter(p, colour);
  if (r < 0) {
    // Kept by position while the strings follow from the stones alone.
    GoEngineState::TrialMemo* m = nullptr;
    uint64_t hash = 0;
    uint32_t history = 0;
    const uint8_t colourRule = static_cast<uint8_t>(c << 7 | rule);
    if (cached && s.boardStamp != 0 && s.guessedFrom == 0 && s.virtualStones == 0) {
      hash = PositionHash();
      history = static_cast<uint32_t>(s.history[0]) << 16 | HistoryLastWord();
      const uint64_t mix = hash ^ (static_cast<uint64_t>(p << 1 | c) * 0x9e3779b97f4a7c15ull) ^
                           history ^ (static_cast<uint64_t>(rule) << 40);
      m = &s.trialMemo[(mix ^ (mix >> 32)) & (GoEngineState::kTrialMemoSize - 1)];
    }
    if (m && m->hash == hash && m->history == history && m->point == p &&
        m->colourRule == colourRule) {
      r = m->value;
    } else {
      const uint32_t recounts = s.recountUndos;
      if (BoardPlaceStone(p, colour) == kGoNoPoint) {
        r = S().illegalReason == 1 ? 2 : 0;
      } else {
        r = LibertyClass(p);
        if (r == 1 && !StringIsMulti(p) && CaptureIsKo(p, colour)) r = 3;
        BoardUndoStone();
      }
      if (m && s.recountUndos == recounts) *m = {hash, history, p, colourRule, static_cast<int8_t>(r)};
    }
  }
  LookaheadLeave();
  if (cached) {
    s.tryLibsStamp[p][c] = s.boardStamp;
    s.tryLibsRule[p][c] = rule;
    s.tryLibsValue[p][c] = static_cast<int8_t>(r);
  }
  return r;
}

int CaptureIsKo(uint16_t p, uint32_t colour) {
  uint16_t lib = StringFirstLiberty(p);
  if (lib == 0) return 0;
  LookaheadEnter();
  int r = 0;
  if (BoardPlaceStone(lib, colour ^ kGoOffBoard) != kGoNoPoint) {
    r = IsKoCapture(HistoryLastWord()) ? 1 : 0;
    BoardUndoStone();
  }
  LookaheadLeave();
  return r;
}

int AtariCountAfter(uint16_t p, uint32_t colour) {
  GoEngineState& s = S();
  // A full history has no room for the pass entry.
  if (p == 0 || s.history[0] >= kGoHistoryMoves) return 0;
  LookaheadEnter();
  ListPush(static_cast<uint16_t>(colour ^ kGoOffBoard), s.history);
  s.history[s.history[0] + 1] = 0;
  StampPush(s);
  int count = 0;
  if (BoardPlaceStone(p, colour) != kGoNoPoint) {
    if (LibertyClass(p) >= 2) {
      uint32_t other = colour ^ kGoOffBoard;
      for (int k = 1; k <= 4; ++k) {
        uint16_t n = NeighbourAt(p, k);
        if (n && (s.points[n] & kPwColour) == other && StringLiberties(n) <= 1) ++count;
      }
    }
    BoardUndoStone();
  }
  ListPop(s.history);
  s.boardStamp = s.stampSaved[s.history[0] + 1];
  LookaheadLeave();
  return count;
}

uint16_t NeighbourStringHead(uint16_t p, uint32_t mask) {
  uint16_t head = 0;
  for (int k = 1; k <= 4; ++k) {
    uint16_t n = NeighbourAt(p, k);
    if (n == 0 || !(S().points[n] & mask)) continue;
    uint16_t h = StringHead(n);
    if (head == 0) {
      head = h;
    } else if (h != head) {
      return kGoNoPoint;
    }
  }
  return head;
}

int KoRecently() {
  const uint16_t* h = S().history;
  for (int i = h[0]; i >= 1 && i > h[0] - 3; --i) {
    if (IsKoCapture(h[i])) return 1;
  }
  return 0;
}

int LastCaptureRegion() {
  GoEngineState& s = S();
  uint16_t w = HistoryLastWord();
  uint16_t p = w & 0x1ff;
  if (p == 0) return 0;
  int r = 0;
  for (int k = 1; k <= 4; ++k) {
    if (!(w & (1 << (8 + k)))) continue;
    uint16_t n = NeighbourAt(p, k);
    if (n == 0) continue;
    FloodFill(n, &s.scratchFill, 0, 0, FillEmptyCollect);
    r = s.scratchFill.cell[0];
  }
  return r;
}

int CountAtariNotSnapback(uint32_t point) {
  uint16_t p = static_cast<uint16_t>(point & 0x1ff);
  if ((S().points[p] & kPwColour) && StringLiberties(p) == 1 && !SnapbackTest(p)) ++S().cbCount;
  return 0;
}
