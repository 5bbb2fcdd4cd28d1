#pragma once
// The display registry and the map view's buffer: the grid of 256-pixel
// cells that holds every shown display element, the list of dirty world
// rectangles, and the drawing of a rectangle's elements in depth order.
// Main thread only.
#include <cstdint>

#include "shell/anim.h"
#include "shell/maths.h"

// One link of an element into a grid cell (an element has linkCount).
struct DispGridLink {
  DisplayElement* element;
  DispGridLink* prev;
  DispGridLink* next;
  int32_t reserved;
  int32_t cell;  // -1 when not in a cell
  // A link of an element owned by an object is also in its cell's list of
  // such links, in the same order as in the cell's list.
  bool inObjectList;
  DispGridLink* objectPrev;
  DispGridLink* objectNext;
};

// A cell's elements in its list's order, each with copies of its rect and
// imageRect, so that a drawn or queried rectangle is tested against the
// copies side by side and reaches only the elements it meets. A table is
// made afresh from its list when it is next drawn after any change of the
// list or of a listed element's rectangles (the change only marks the cell
// stale), so moving elements nobody draws cost no more than a byte each.
struct DispCellTable {
  Rect* rects;
  Rect* imageRects;
  DisplayElement** elements;
  int32_t count;
  int32_t capacity;  // -1 once an allocation failed: the cell's list serves
};

// The grid over the map: width x height cells of 256 x 256 pixels, each the
// head of its list of links; cell index = row x width + column.
struct DisplayGrid {
  int32_t width;
  int32_t height;
  DispGridLink** cells;
  // The links of object-owned elements alone, for the point queries that
  // look for an object among many units; null when it could not be had.
  DispGridLink** objectCells = nullptr;
  // One table per cell and whether each is stale; null when they could not
  // be had (the lists serve).
  DispCellTable* tables = nullptr;
  uint8_t* stale = nullptr;
};

// The cell's table when it holds what the cell's list holds now, else null
// (the list is to be walked).
const DispCellTable* DispCurrentTable(const DisplayGrid* grid, int32_t cell);
// The cell's table made current first where it is stale; null where no
// table can be had.
const DispCellTable* DispCellTableOf(DisplayGrid* grid, int32_t cell);

// The map's grid (made by the map loader).
extern DisplayGrid MapDisplayGrid;

// Set when the map view must redraw its whole rectangle on its next frame
// instead of scrolling; the map view clears it after drawing.
extern int MapRedrawAll;

constexpr int kDispCellShift = 8;
constexpr int kDirtyPoolSize = 1023;
constexpr int kDrawListSize = 500;
constexpr int kOverlayListSize = 500;

// Frees any previous cells and makes the grid for a map of that pixel size.
void DisplayGridInit(DisplayGrid* grid, int32_t mapWidth, int32_t mapHeight);
// Frees the cells (map teardown); links of elements stay with the elements.
void DisplayGridFree(DisplayGrid* grid);

// Allocates the element's links for an image of w x h (enough for every
// placement), sets its rectangles from position and image and links it when
// shown. Returns the links' byte size, 0 on failure.
int DispAllocLinks(int w, int h, DisplayElement* element, DisplayGrid* grid);
// Takes the element out of the grid (marking its rectangle dirty) and frees
// its links.
void DispUnlinkElement(DisplayElement* element, DisplayGrid* grid);
// Gives the element a new image (null does nothing), growing its links
// when the image needs more.
void DispSetImage(DisplayElement* element, Sprite* sprite, DisplayGrid* grid);
// Called after an owner changed an element's position, image, lift or
// visibility: relinks it and marks its old and new rectangles dirty.
void DispUpdateElement(DisplayElement* element, int force, DisplayGrid* grid);
// Links an element into the cells of its rect (nothing for flag 0x0800).
void DispLinkCells(DisplayElement* element, DisplayGrid* grid);

// The dirty list: pairwise disjoint world rectangles, clipped to the last
// drawn view. Overflow sets MapRedrawAll.
void DispClearDirty();
void DispAddDirtyRect(const Rect& rect);
void DispDirtyAll();
// The listed rectangles in list order; returns how many (at most max).
int DispDirtyRects(Rect* out, int max);

// 0 when the draw list is full, else 1 (an element missing rect is left out).
int DispAddToDrawList(DisplayElement* element, const Rect& rect);
// Collects, orders and draws every element meeting rect into the locked
// drawing surface; a full list splits rect in two unless noSplit.
void DispDrawRect(const Rect& rect, DisplayGrid* grid, int noSplit);
// 1 when a is drawn in front of b, -1 behind, 0 when either is null.
int DispCompareDepth(const DisplayElement* a, const DisplayElement* b);
// The two height tests of the depth pass.
int DispCompareFloatDepth(const DisplayElement* a, const DisplayElement* b);
int DispCompareFloatDepth2(const DisplayElement* a, const DisplayElement* b);

// Redraws one world rectangle of the map buffer: background, then elements.
void MapRedrawRect(const Rect& rect);
// Brings the map buffer from the last drawn view to the current view.
void MapScrollBuffer();

// Empties the dirty list and the draw lists and clears MapRedrawAll: a
// level load, once the last level's items are freed.
void DispReset();
