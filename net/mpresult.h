#pragma once
// The screen after a network game: who won, then back to the set-up room
// (or to the multiplayer menu when the host left).

// UI text of the result line: by the result code and whether the local
// player's team had fewer than two players.
int MpResultTextId(int result, bool alone);
// What OK leads to: the menus, the set-up room (11) or, after the host
// left (result 3), the multiplayer menu (6); dropped players are purged.
void MpResultLeave(int result);
