#pragma once
// The receiving side's dispatch of army messages. (Seam: the multiplayer
// work replaces this with its full routing.)
#include <cstddef>
#include <cstdint>

// Routes one received army message of size bytes: the item kinds to the
// item messages, kind 32 to the event bus; others are dropped.
void ReceiveArmyMsg(const void* message, size_t size, int senderSlot, uint32_t sequence);
