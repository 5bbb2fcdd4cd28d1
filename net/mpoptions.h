#pragma once
// The multiplayer options (MpOptions, net/comm.h) and their saved choices,
// and the checksums that make sure every machine has the same definition
// files and map.
#include <cstdint>

// Writes the defaults into the saved choices.
void ResetMpOptions();
// Copies the saved choices into the options, resets the slots' colours and
// teams, and reads (once) and applies the lobby configuration file.
void ApplyMpOptions();

// Checksum of a file of the current folder, through a cache of at most 100
// entries keyed by file and folder name; an entry is trusted for 10 s. A
// full cache gives the oldest entry's place to the new file.
uint32_t CachedFileChecksum(const char* fileName, const char* folderName);
void ClearChecksumCache();
int ChecksumCacheCount();
constexpr int kChecksumCacheSize = 100;

// The definition-files checksum: the six definition files of "aai" and
// "data\scripts\mpcommon.txt".
uint32_t DefinitionFilesChecksum();
// Recomputes the map, rule and definition-files checksums of the current
// mission into GameInfo.
void ComputeMpChecksums();
// A client's check of the host's checksums: a map result code (0 all
// equal, 1 map, 2 no map file, 3 rule, 4 definition files, 6 no such
// rule/map entry).
int CheckMpMapFiles(uint32_t defs, uint32_t rule, uint32_t map);
