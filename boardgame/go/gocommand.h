#pragma once
// The Go engine's way in (GoEngineCommand) and way out (the exchange record
// GoGameBoard, written only by the message sink GoEmitMessage).
#include <cstdint>

#include "boardgame/go/gostate.h"

struct GoGameBoard {
  uint8_t size;
  int32_t handicap;
  int32_t komiSetting;
  uint8_t cells[361];  // column-major: cells[x * 19 + y]
  int32_t blackScore;
  int32_t whiteScore;
  int32_t gameOver;
  uint8_t moveX;
  uint8_t moveY;
  uint8_t moveColour;  // 1 black, 2 white
  int32_t movePass;
  int32_t endRequest;
  int32_t changedCells;
  int32_t moveOk;
  GoEngineState* state;
};

// Display cell bits.
constexpr uint8_t kGoCellColour = 0x03;
constexpr uint8_t kGoCellChanged = 0x04;
constexpr uint8_t kGoCellDead = 0x08;

// Commands: 0 new game, 1 legality test, 2 play, 3 computer plays,
// 4 re-analyse, 5 compute without playing, 6 free, 7 toggle dead judgement.
void GoEngineCommand(int command, GoGameBoard* board);

// Command words: opcode in bits 27-31.
void GoPostCommand(uint32_t word);
// Message words: type in bits 27-31.
void GoEmitMessage(uint32_t word);
uint32_t GoPackMessage(int subType, int first, int second);
void GoUnpackPair(uint32_t word, int* first, int* second);
void GoReportError(uint32_t word);
void GoReportPosition(int arg);
void GoPlayCommandMove(uint32_t word);
void GoTakeBackTo(uint16_t point);
void SetTerritoryMark(uint16_t p);
void GoPlaceHandicap(int n);
void GoMarkDeadStones();
// Two passes in a row, or a history that can take no further move.
bool GoGameIsOver();
