#pragma once
// The running game frame and the in-game screens' frames, the mission start
// reset, the drawing of one game frame, the game keys and the mission end.
#include <cstdint>

struct Sprite;

void GameRunFrame();
void OverlayFrame();
// Keeps the game picture on the display as the background of the in-game
// screens, before a screen's palette change clears the display.
void OverlayFreezeGame();
// The game picture of a mission left: the next mission's screens must not
// be drawn over it.
void OverlayForgetGame();
void MapWaitFrame();
void WaitFrame();
void PictureFrame();
void DrawGameFrame();
void GameInput();
void GameStartReset();
void SetMissionResult(int winner, int teamWin);
void EndMissionScreen(int result, int winnerSlot);
void MultiplayerGameOver();

// Draws a picture with its top-left corner at the centre of the screen less
// half its size, on the current drawing surface.
void DrawPictureCentred(Sprite* picture);

extern int MissionEndRequest;
extern int MissionWinner;
extern int TeamWin;
// A save asked for during the frame; written after the flip.
extern char PendingSaveName[64];
// Frames drawn during the last full second (1 before the first measurement).
extern int FramesPerSecond;
// Set when a network game runs too slowly or its notice is shown.
extern int SlowGameMode;
extern int MpResult;
extern int MpWinnerSlot;

// The mission end, the pending save, the result and the frame counters back
// to their start (level load).
void GameFrameReset();
// Restarts the frame-rate count: the second in progress at a level's
// tear-down would take in the whole load and measure a crawl.
void ProfileResetCounters();
