#pragma once
// Carry-over files: the troopers riding in the player's copter at the end
// of a campaign mission, the copter and its cargo, kept in the pilot's save
// folder for the next mission's fresh start.
#include <cstddef>
#include <cstdint>

struct SaveStream;

constexpr uint32_t kCarryoverMagic = 0x06660668;
constexpr uint32_t kCarryoverVersion = 5;
// The record sizes the file was written with, in header order.
constexpr uint32_t kCarryoverRecordSizes[10] = {208, 264, 284, 1688, 2300, 1796, 1696, 1520, 1704, 1680};
constexpr size_t kCarryoverHeaderSize = 48;
// A file larger than this is refused unread.
constexpr size_t kCarryoverMaxBytes = 4u * 1024u * 1024u;

// 1 when the file was written.
int CarryoverSave();
// 1 when a file was read through.
int CarryoverLoad();

// The file's bytes as CarryoverSave writes them (taking the carried units
// off the map); 1 when every entry was written.
int CarryoverBuild(SaveStream* out);
// Loads the units of a carry-over file held in memory; 1 when it was read
// through to its end tag. A refused file leaves nothing of it in the world.
int CarryoverLoadBytes(const uint8_t* data, size_t size);
