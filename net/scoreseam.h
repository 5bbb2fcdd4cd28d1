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
// Sends this machine's load status.
void SendLoadMsg(int percent);
// Clears the session's flag that this machine reported its load.
void ClearNetLoadReport();
// Clears every player slot's per-game counter.
void ClearPlayerGameCounters();
void ReportBandwidth();
void LobbyNotifyResults();
void LobbyNotifyEnd();
// The score box's symbols of an army slot, set by the mission script.
void QueueScoreIcon(int army, int symbol);
void RemoveScoreIcon(int army, int symbol);
void ClearScoreIcons(int army);
