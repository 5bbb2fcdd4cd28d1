#pragma once
// What the level load and the running frame call of the load reports and
// the bandwidth report. (Seam: the network session work replaces these.)

// Clears the session's flag that this machine reported its load.
void ClearNetLoadReport();
// Clears every player slot's per-game counter.
void ClearPlayerGameCounters();
