#pragma once
// The Go engine's one record: board, strings, groups, history, incremental
// maps and the working fields of every engine module. All engine routines
// reach it through GoCurrentState.
#include <cstdint>

struct GoGameBoard;
struct PatternRecord;
struct PatternWindow;

// Colours (16-bit words) and special points.
constexpr uint32_t kGoBlack = 0x8000;
constexpr uint32_t kGoWhite = 0x4000;
constexpr uint32_t kGoOffBoard = 0xc000;
constexpr uint16_t kGoPass = 0;
constexpr uint16_t kGoNoPoint = 362;
constexpr int kGoPointCount = 362;  // points 0..361

// Point word bits.
constexpr uint32_t kPwStringIndex = 0x7f;
constexpr uint32_t kPwConsidered = 0x80;
constexpr uint32_t kPwLinkMarks = 0xf00;
constexpr uint32_t kPwOwnerMarks = 0x3000;
constexpr uint32_t kPwColour = 0xc000;
constexpr uint32_t kPwGroupColour = 0x300000;
constexpr uint32_t kPwTerritory = 0xc00000;
constexpr uint32_t kPwBlackTerritory = 0x800000;
constexpr uint32_t kPwWhiteTerritory = 0x400000;
constexpr uint32_t kPwGroupIndex = 0x1f000000;
constexpr uint32_t kPwRegionMarks = 0x60000000;
constexpr uint32_t kPwVisited = 0x80000000;

// Capacities.
constexpr int kGoStringCount = 127;    // string entries 1..127
constexpr int kGoHistoryMoves = 398;
constexpr int kGoGroupCount = 30;
constexpr uint16_t kGoDistNone = 0x7e00;  // distance 63, no point
constexpr uint16_t kGoStringFree = 0xf800;

// A counted list of 16-bit entries with room for N entries: cell 0 holds the
// count, cells 1..N the entries, one spare cell after them.
template <int N>
using PointListOf = uint16_t[N + 2];

// Flood-fill result: region from cell 1 up, the other heads after it, the
// boundary from cell 363 down with its count below it and in cell 364. The
// cells from 365 on hold the other heads while the fill runs.
struct FillList {
  uint16_t cell[365 + 362];
};

// A callback of the iterators: the point in the low bits; a nonzero result
// means something only to ListFilter.
using GoCallback = int (*)(uint32_t point);

struct GoEngineState {
  uint32_t points[kGoPointCount];
  const uint8_t* columnOf;
  const uint8_t* rowOf;
  uint16_t boardSize;
  uint16_t lastPoint;
  uint16_t midLine;
  uint16_t centrePoint;
  uint16_t lastRowStart;
  // Pattern selectors.
  const uint8_t* orientTable;  // the orientation table in use
  uint16_t orientIndex;        // its number 1..8
  uint16_t patClass;
  uint32_t patColour;
  const PatternRecord* patRecords;
  PatternWindow* patWindow;
  // Flood fill write cursors.
  uint16_t* fillFront;
  uint16_t* fillBack;
  uint16_t* fillOther;
  uint8_t modeLetter;
  uint8_t modeFlag;
  uint8_t autoPlay;
  uint8_t reportOn;
  uint8_t readerFlag;
  int16_t komi;
  uint16_t illegalReason;
  uint8_t strategyMode;
  uint16_t* fillCursor;
  uint16_t cbCount;
  uint16_t cbCount2;
  uint16_t iterIndex;
  uint16_t* iterList;
  uint16_t fillPoint;
  int16_t readDepth;  // -1 when no tactical reading runs
  uint8_t readTrace;
  uint16_t snapbackPoint;
  uint32_t deadMask;
  uint8_t deterministic;
  uint16_t freeSeed;
  uint8_t statusChanged;
  uint16_t safeLibs;
  uint32_t genColour;
  uint8_t inReport;
  uint8_t groupBorder[32];
  PointListOf<20> edgeList;
  PointListOf<kGoGroupCount> groups;
  uint16_t strings[129];
  int16_t groupValue[32];
  uint8_t groupAlias[32];
  uint8_t edgeCounts[4];
  uint8_t maxDistWhite;
  uint8_t maxDistBlack;
  uint8_t tactResult[kGoPointCount];
  uint8_t tactWindow[kGoPointCount];
  uint16_t settlePass;
  uint16_t capturedWhite;  // white stones captured (black's prisoners)
  uint16_t capturedBlack;  // black stones captured (white's prisoners)
  int16_t evalBlack;
  int16_t evalWhite;
  int16_t scoreBalance500;
  int16_t activeMode;
  int16_t scoreBalance;
  uint16_t movesAtCompute;
  uint32_t computeSide;
  uint8_t distHistogram[40];
  int16_t influenceBlack;
  int16_t influenceWhite;
  int16_t bonusBlack;
  int16_t bonusWhite;
  int16_t sureWhite;
  int16_t sureBlack;
  PointListOf<4> watchList;
  uint32_t fillMatch;
  uint32_t placeOther;
  uint16_t undoWord;
  uint16_t undoPoint;
  uint16_t moveWord;
  PointListOf<4> capturedHeads;
  uint16_t capturedCount;
  int16_t totalBlackNow;
  int16_t totalWhiteNow;
  int16_t scoreBlack;
  int16_t scoreWhite;
  int16_t areaValueBlack;
  int16_t areaValueWhite;
  // Distance-map selectors.
  uint32_t distColour;
  uint32_t distBlockers;
  uint32_t distOwnMask;
  uint16_t* distOwn;
  uint16_t* distOther;
  uint16_t distValue;
  PointListOf<361> distBoundary;
  uint16_t distQueue[2 * kGoPointCount];
  // Current candidate list and its stack.
  uint16_t* candCurrent;
  uint16_t candLimit;
  uint16_t candDepth;
  uint16_t* candStackList[12];
  uint16_t candStackLimit[12];
  PointListOf<10> patExcluded;
  PointListOf<49> patVetoList;
  uint16_t patParamValue;
  uint16_t patParamFlags;
  PointListOf<20> candForbidden;
  uint16_t candForbiddenMove;
  // Link setup.
  uint16_t linkLow;
  uint16_t linkHigh;
  uint16_t linkMidA;
  uint16_t linkMidB;
  uint16_t linkClass;
  uint32_t linkColour;
  uint32_t linkScanColour;
  uint32_t linkScanFlags;
  uint32_t stonesBlack;
  uint32_t stonesWhite;
  uint32_t computing;
  uint32_t scratchWord;
  uint32_t cbCount3;
  uint8_t lookA;
  uint8_t lookB;
  uint8_t lookC;
  uint16_t lookAStart;
  uint16_t lookBStart;
  uint16_t lookCStart;
  uint16_t patternCodes[8][kGoPointCount];
  uint16_t lineCodeRow[kGoPointCount];
  uint16_t lineCodeColumn[kGoPointCount];
  PointListOf<49> suggested;
  PointListOf<kGoHistoryMoves> history;
  PointListOf<19> groupsChanged;
  uint8_t reportMark[kGoPointCount];
  uint32_t lastSent[kGoPointCount];
  uint32_t seed;
  uint32_t seedCopy;
  // Analysis snapshot.
  uint16_t snapMoveCount;
  uint8_t snapValid;
  int16_t snapScoreBalance500;
  uint8_t snapEdgeCounts[4];
  uint8_t snapMaxDistWhite;
  uint8_t snapMaxDistBlack;
  uint16_t snapHigh[kGoPointCount];
  PointListOf<kGoGroupCount> snapGroups;
  int16_t snapGroupValue[32];
  uint8_t snapGroupAlias[32];
  PointListOf<20> snapEdgeList;
  PointListOf<365> changed;
  uint16_t distBlack[kGoPointCount];
  uint16_t distWhite[kGoPointCount];
  FillList scratchFill;
  uint8_t deadMark[kGoPointCount];
  uint8_t deadToggled[kGoPointCount];
  uint8_t deadMarksDone;
  GoGameBoard* board;
};

// The state every engine routine works on; owned by its GoGameBoard.
extern GoEngineState* GoCurrentState;

// 1-based column and row of every point 0..361 (0 for point 0).
extern const uint8_t GoColumnTable[kGoPointCount];
extern const uint8_t GoRowTable[kGoPointCount];

// 1 black, 2 white, 0 for a word below 0x4000 (empty).
int GoColourCode(uint32_t colour);

// Clears the engine's globals (current state, a replaced pattern database)
// for tests.
void GoEngineReset();
