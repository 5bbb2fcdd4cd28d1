#pragma once
// The saved form of an item's force. (Seam: the forces work replaces this.)
struct Item;
struct SaveStream;

// A flag byte, then the 76-byte record when the flag is 1. 1 on success.
int SaveItemForce(SaveStream* stream, Item* item);
// Replaces the item's record by the saved one (or none); 0 on a bad flag
// or a short stream.
int LoadItemForce(SaveStream* stream, Item* item);
