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
constexpr int kGoReadDepths = 22;  // depths 0..21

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
  PointListOf<20> sideRecords;
  PointListOf<kGoGroupCount> groups;
  uint16_t strings[129];
  // Per string entry: 1 when its stored liberty count is the true count
  // (capped at 15); a count lowered from the cap may not be.
  uint8_t stringExact[129];
  // Per move of the history: the word of the one string the stone joined
  // without a flood (its count exact), to stand again when the stone is
  // taken back; 0 for every other move.
  uint16_t joinedWord[kGoHistoryMoves + 2];
  uint16_t joinSaved;
  // The string machinery's undo log: every point (index and colour bits),
  // string word and exactness flag a placed stone changed, with its old
  // value, so that taking the stone back needs no flood. undoLogStart holds
  // each history move's first entry, kGoUndoUnlogged for a move that must be
  // taken back by recounting (a suicide, a full log).
  struct UndoEntry {
    uint16_t where;  // a point; 0x200 | a string entry; 0x400 | an entry's flag
    uint16_t old;
  };
  static constexpr int kUndoLogSize = 1 << 15;
  static constexpr uint16_t kGoUndoUnlogged = 0xffff;
  UndoEntry undoLog[kUndoLogSize];
  uint32_t undoLogTop;
  uint8_t undoLogging;
  uint16_t undoLogStart[kGoHistoryMoves + 2];
  // The position's stamp: a new one for every history entry pushed and
  // every colour set by hand, the one before back when the entry is taken
  // back (stampSaved, by history entry). The trial liberties counted in the
  // position of a stamp: by point and colour (black, white), with the
  // refusal rule then in force.
  uint32_t boardStamp;
  uint32_t stampCounter;
  uint32_t stampSaved[kGoHistoryMoves + 2];
  uint32_t tryLibsStamp[kGoPointCount][2];
  uint8_t tryLibsRule[kGoPointCount][2];
  int8_t tryLibsValue[kGoPointCount][2];
  // The position's hash (the stones on the board) by history entry, valid
  // while its stamp is the position's: a move's own changes give it from
  // the one before; anything else recounts it when it is asked for.
  uint64_t posHash[kGoHistoryMoves + 2];
  uint32_t posHashStamp[kGoHistoryMoves + 2];
  // Moves taken back by recounting (the string entries renumbered).
  uint32_t recountUndos;
  // The lowest history count whose position may hold a stored liberty count
  // other than the true one (lowered from the cap), 0 for none; and the
  // colours set by hand (virtual stones) now on the board, which no string
  // count follows. Without either, a suicide is taken back from the log:
  // a recount would give the same counts.
  uint16_t guessedFrom;
  uint16_t virtualStones;
  // Ladder answers by position: everything a ladder depends on is in the
  // key, and the window points it added are kept as their extent.
  struct LadderMemo {
    uint64_t hash;
    uint32_t history;  // count << 16 | last history word
    uint16_t str, liberty;
    uint16_t result;
    uint8_t rule;
    uint8_t used;
    uint8_t minCol, maxCol, minRow, maxRow;
  };
  static constexpr int kLadderMemoSize = 4096;
  LadderMemo ladderMemo[kLadderMemoSize];
  // A capture node's view of its string by position: the liberties it can
  // count on with its connections played, its stones, liberties and
  // neighbouring heads then, and the extent of the stones in the window.
  struct ReachMemo {
    uint64_t hash;
    uint32_t history;
    uint16_t head;
    uint16_t safeLibs;
    uint8_t rule;
    uint8_t deep;
    uint8_t used;
    uint8_t minCol, maxCol, minRow, maxRow;
    int16_t effective;
    uint16_t stones[31];
    uint16_t libs[11];
    uint16_t enemies[17];
  };
  static constexpr int kReachMemoSize = 2048;
  ReachMemo reachMemo[kReachMemoSize];
  // Trial liberties that needed the stone played, by position as well: the
  // same position comes back by other orders of the same moves.
  struct TrialMemo {
    uint64_t hash;
    uint32_t history;
    uint16_t point;
    uint8_t colourRule;  // white << 7 | refusal rule
    int8_t value;
  };
  static constexpr int kTrialMemoSize = 4096;
  TrialMemo trialMemo[kTrialMemoSize];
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
  // Points changed by moves whose cells the line codes do not hold yet:
  // trial moves taken back before any window is built need no rewrite.
  // Each point once (codePending), rewritten from its colour then.
  uint16_t codesPending[kGoPointCount];
  uint16_t codesPendingCount;
  uint8_t codePending[kGoPointCount];
  PointListOf<49> suggested;
  // Candidate lists and priorities: the two category sets (a parallel flags
  // list each, the union in cell 0), the proposers' outputs, the saved
  // group-move lists (1..groupMovesCount) and the priority scale.
  PointListOf<49> catSetA;
  uint16_t catFlagsA[51];
  PointListOf<49> catSetB;
  uint16_t catFlagsB[51];
  uint8_t catSetCurrent;  // 0 set A, 1 set B
  PointListOf<14> defendMoves;
  PointListOf<14> attackMoves;
  PointListOf<9> answerMoves;
  PointListOf<29> groupStrings;
  PointListOf<9> groupRegionList;
  PointListOf<9> linksOwnMarked;
  PointListOf<9> linksNearLast;
  PointListOf<9> linksQuiet;
  PointListOf<9> linksNearLast3;
  PointListOf<9> linksOther;
  PointListOf<8> groupMoves[6];
  PointListOf<5> groupAnchors;  // cell 0 mirrors groupMovesCount
  PointListOf<6> groupSamples[6];
  uint8_t groupFlags[6];
  uint16_t groupMovesCount;
  int16_t prioShift;
  int16_t prioMax;
  int16_t prioOffset;
  uint16_t captureFirstMove;
  // Move generation.
  int16_t ownTotal;
  int16_t otherTotal;
  int16_t ownScore;
  int16_t otherScore;
  int16_t handicapValue;
  int16_t weakStringFloor;
  uint16_t sideMoveLength;
  uint32_t sideColour;
  PointListOf<9> groupsDone;
  uint16_t groupDefendFloor;
  uint8_t openAreaCheckDead;
  uint32_t openAreaMask;
  uint16_t openAreaBest;
  uint16_t openAreaPoint;
  uint16_t extendPoint;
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
  PointListOf<20> snapSideRecords;
  PointListOf<365> changed;
  uint16_t distBlack[kGoPointCount];
  uint16_t distWhite[kGoPointCount];
  FillList scratchFill;
  uint8_t deadMark[kGoPointCount];
  uint8_t deadToggled[kGoPointCount];
  uint8_t deadMarksDone;
  // Tactical reading. The depth lists have one spare level: the reading
  // side may still move at depth 20, which opens a node at depth 21.
  uint16_t readType;
  uint16_t readTarget;
  uint16_t readFirstTarget;
  uint32_t readToMove;
  uint32_t readOwner;
  uint8_t readForWhite;
  uint8_t readStopFirst;
  uint16_t readFlags;
  uint16_t readBestMove;
  int16_t depthScore[kGoReadDepths];
  uint16_t windowMinCol;
  uint16_t windowMaxCol;
  uint16_t windowMinRow;
  uint16_t windowMaxRow;
  uint16_t depthMoves[kGoReadDepths][6];
  uint16_t depthNoteA[kGoReadDepths][6];
  uint16_t depthNoteB[kGoReadDepths][6];
  uint16_t depthWindowIn[kGoReadDepths];
  uint16_t depthWindow[kGoReadDepths];
  uint8_t depthFlags[kGoReadDepths];
  uint16_t savedLineStart;
  uint16_t answeredDepth;
  uint16_t noteA;
  uint16_t noteB;
  uint16_t readTargetHead;
  // Capture reading.
  uint16_t captureString;
  uint16_t captureOther;
  uint16_t topLibs;
  uint32_t connColour;
  uint32_t ladderColour;
  uint16_t ladderAtari;
  uint16_t ladderReply;
  // Whole-board analysis: settling passes and the races between groups.
  PointListOf<30> handledGroups;
  PointListOf<19> racePairs;
  uint8_t racePairCode[20];
  uint8_t raceFlags;
  // Eye-space analysis of one region.
  uint32_t regionColour;
  uint32_t regionMask;
  uint8_t regionVital;
  uint8_t regionFewEnds;
  uint8_t regionProps[4];
  uint16_t regionSticky;
  uint16_t regionStored;
  uint16_t eyeSum;
  uint16_t potentialSum;
  uint16_t regionVitalMove;
  uint8_t diagOpponent;
  uint8_t diagFree;
  uint8_t diagHeld;
  // Link and cut evaluation.
  uint16_t linkScanMode;
  uint16_t linkCurrent;
  uint32_t linkRescueColour;
  uint32_t connGroups;
  uint8_t linkCutFound;
  PointListOf<30> cutCandidates;
  int16_t linkCutValue;
  uint16_t linkEvalCurrent;
  uint16_t linkBest;
  int16_t linkBestValue;
  uint16_t cutScanStone;
  uint16_t cutScanFar;
  // Edges and sides: the side record last decoded and the side proposers.
  uint16_t sideStart;
  uint16_t sideEnd;
  uint16_t sideLength;
  int16_t sideAlong;
  int16_t sideInward;
  uint16_t sideStoneA;
  uint16_t sideStoneB;
  uint32_t sideWordA;
  uint32_t sideWordB;
  uint16_t sideLineA;
  uint16_t sideLineB;
  uint32_t sideMoveColour;
  uint16_t sideExtCategory;
  uint8_t* ringMap;
  uint8_t* ringOther;
  uint16_t groupIndexCur;
  // Group geometry and the fight proposers.
  uint16_t escapeBest;
  uint16_t escapeBestAt;
  uint32_t cutColour;
  uint16_t cutAll;
  uint32_t cutSides;
  uint16_t cutPoint;
  uint32_t escapeMoveColour;
  int16_t escapeMoveBase;
  uint16_t twoLibString;
  uint16_t twoLibFirst;
  uint16_t twoLibSecond;
  uint16_t twoLibPoint;
  // Opening library and ko threats.
  uint32_t openingOrientation;
  uint16_t bookMaxColumn;
  uint16_t bookMaxRow;
  uint16_t koValue;
  GoGameBoard* board;
};

// The state every engine routine works on; owned by its GoGameBoard.
extern GoEngineState* GoCurrentState;

// 1-based column and row of every point 0..361 (0 for point 0).
extern const uint8_t GoColumnTable[kGoPointCount];
extern const uint8_t GoRowTable[kGoPointCount];

// 1 black, 2 white, 0 for a word below 0x4000 (empty).
int GoColourCode(uint32_t colour);
