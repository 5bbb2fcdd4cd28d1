#pragma once
// The multiplayer score box (a column of panels at the right edge showing
// every taking-part player), the mission scripts' score symbols, the
// end-of-game ranking and the results log "mplog.txt".

#include <cstdint>

struct Sprite;

void LoadScoreBox();
void FreeScoreBox();
// Draws the panels onto the current drawing surface; only in a network game.
void DrawScoreBox();
// The latency mark of a remote human player on the panel at row.
void DrawPlayerLatencyMark(int row, int slot);
// The value of the score variable of the army's colour.
int GetArmyScore(int slot);

// Score symbols of a player slot: kinds 0..10, others ignored.
void QueueScoreIcon(int slot, int kind);
void RemoveScoreIcon(int slot, int kind);
void ClearScoreIcons(int slot);
// The kinds queued for a slot, oldest first (count, and kind at index).
int ScoreIconCount(int slot);
int ScoreIconKind(int slot, int index);
// Set once any symbol was queued in this level.
extern int ScoreSymbolsUsed;

// The ranking of the last RankPlayers, kept for the log.
struct MpRankEntry {
  int team, score, rank;
};
struct MpRanking {
  int teamEntry[4];  // per slot: index into teams, -1 none
  int teamCount;
  MpRankEntry teams[4];
  int place[4];  // per slot; 100 for a player who left
};
extern MpRanking MpRank;
void RankPlayers();
// Appends the results of the finished game to "mplog.txt" in the save
// folder (at least two players); the current folder is kept. The game is
// dated by its start, the host's, and timed by the host's clock when it
// ended the game, when that came: the same on every machine.
void WriteMpLog();
// The host's game clock when it ended this game, 0 until known; cleared at
// the level's load.
extern uint32_t MpGameTimeMs;
// The host, ending the game: notes its clock and tells the others.
void NoteGameTime();
// A client hears the host's time; the results already logged for this game
// take it.
void GameTimeArrived(uint32_t ms);
