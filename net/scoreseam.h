#pragma once
// What the level load and the running frame call of the multiplayer score
// box, the unit state senders, the load reports and the lobby. (Seam: the
// multiplayer work replaces these.)

void LoadScoreBox();
void FreeScoreBox();
// Draws the score box onto the current drawing surface.
void DrawScoreBox();
// The value of an army slot's score variable.
int GetArmyScore(int slot);
// Clears the session's flag that this machine reported its load.
void ClearNetLoadReport();
// Clears every player slot's per-game counter.
void ClearPlayerGameCounters();
void LobbyNotifyResults();
void LobbyNotifyEnd();
