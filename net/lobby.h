#pragma once
// Starting from a lobby, the lobby configuration file ("-mpconfig:") and
// the lobby notifications.
#include <cstdint>

// Tell the lobby that the game started, ended, and its results; no lobby
// object exists, so only the results log is written.
void LobbyNotifyStart();
void LobbyNotifyEnd();
void LobbyNotifyResults();
