#pragma once
// The single animated image of a shot or a blast.
#include <cstdint>

struct Item;
struct Anim;

// Gives the item one display part playing the command of the set (once, at
// speed 100) at its position, drawn lift pixels up; hidden when asked.
// Returns 1, or 0 when the set is not loaded (the item then has no image).
int KindImageInit(Item* item, Anim* anim, int command, int lift, bool shown, const uint8_t* remap);
// Gives the item one shown display part without an animation set, for an
// image its owner picks itself; the part's age starts now. 1, or 0 when the
// part could not be made.
int KindImagePlain(Item* item, int lift);
// Moves the image to the item's position and facing at the lift; shows it.
void KindImagePlace(Item* item, int lift);
// Advances the image by the frame; 1 when its command has finished.
int KindImageStep(Item* item);
