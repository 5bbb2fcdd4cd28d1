#pragma once
// The army messages this machine queued for its peers, oldest first, as
// they stand in the outgoing packet. A call takes what the packet holds and
// lets the session queue (a two-player session with an endpoint), so the
// first call, usually a fixture's clear(), starts the capture; the game's
// connected flag stays the test's.
#include <cstdint>
#include <vector>

std::vector<std::vector<uint8_t>>& ArmyMessagesSent();
