#pragma once
// Display registry. (Seam: the display-registry work replaces these; until
// then the map buffer shows the background tiles without the items.)
#include "shell/maths.h"

void DispRedrawAll();
// Set when the map view must redraw its whole rectangle instead of
// scrolling; cleared by the map view after each frame it drew.
extern int MapRedrawAll;
// Redraws one world rectangle of the map buffer.
void MapRedrawRect(const Rect& rect);
// Brings the map buffer from the last drawn view to the current view.
void MapScrollBuffer();
// Empties the dirty list.
void DispClearDirty();
