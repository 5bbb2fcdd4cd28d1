#pragma once
// What the small flying kinds (balloons, air mines, the puck) share: their
// animation pair, the set-up of a fresh record, its two display parts, and
// the raw saved block after the item header.
#include <cstddef>
#include <cstdint>

#include "shell/anim.h"

struct Item;
struct Unit;
struct SaveStream;
struct FlightControl;

struct KindAnims {
  Anim body;
  Anim shadow;
};
// Loads "data\ani\<body>" and "<shadow>" (once); non-zero when the body is loaded.
int KindAnimsLoad(KindAnims* anims, const char* body, const char* shadow);
void KindAnimsFree(KindAnims* anims);

// The records of the built kinds (creatures, balloons, the puck, air mines,
// winchables) are tracked from allocation to their free routine, so that
// the level's end can free what is left of them.
void KindRecordTrack(Item* item);
void KindRecordUntrack(Item* item);
// Frees every tracked record without touching the grids, which go with the
// level (the records must have been allocated with calloc).
void FreeKindRecords();

// A zeroed record of the given size with its unit block set up for the army.
Unit* FlyingKindAlloc(size_t bytes, int army);
// Two display parts (body with bodyFlags, shadow with flag 2) showing command.
void FlyingKindParts(Item* item, KindAnims* anims, uint32_t bodyFlags, int command);
void FlyingKindSetCommand(Item* item, int command);

// The record after the item header: the unit block and the kind's own bytes.
int FlyingKindSave(SaveStream* stream, const Unit* unit, size_t savedBlock);
// Reads savedBlock bytes and checks the unit block and the flyer part's
// floats; 0 when short or out of range.
int FlyingKindRead(SaveStream* stream, const Item* header, uint8_t* block, size_t savedBlock);
// Copies the saved header and block over a re-created record, keeping its
// run-time parts; health kept in 1..full when above 0; followers emptied.
void FlyingKindRestore(Unit* unit, const Item* header, const uint8_t* block, size_t savedBlock);
