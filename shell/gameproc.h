#pragma once
#include <cstdint>

#include "shell/gameinfo.h"

// Start-up reset of the game state.
void GameInit();
// Asks for a mode change; the running mode's next frame performs it.
void RequestMode(int32_t mode);
// Switches to NextGameMode (the end of every mode's tear-down).
void CompleteModeSwitch();

uint32_t PauseGame(uint32_t bits);
void UnPauseGame(uint32_t bits);
uint32_t GetPauseFlags();

void IntroMovieFrame();
void MenuModeFrame();
void GameModeFrame(int activated);
void MovieFrame();
void QuitFrame();
void MenuModeEnter();
void MenuScreenBuild();
void RedrawAfterRestore();

// Runs the frame of the current GameMode (the main loop's idle pass).
void RunModeFrame(int activated);

// The start-wait dismissal; true when the wait was dismissed this frame.
bool StartWaitDismissal();

// Zeroes the game record and the movie start time (program end).
void GameProcReset();
