/*
 * Keeps a grid of 256-pixel cells, each holding the head of a doubly linked list of the display
 * elements whose rectangles reach it. An element owns an array of links, one per cell it may
 * occupy. DispAllocLinks creates that array and must run before an element can enter the grid;
 * DispUpdateElement then moves the links after a change of position, image or lift, and
 * DispUnlinkElement releases them. A link's cell of -1 means it is in no list.
 */
#include "shell/anim_seam10.h"

#include <cstdlib>
#include <cstring>

#include "shell/memory.h"

DisplayGrid MapDisplayGrid;

namespace {

// The most cells a span of this many pixels can straddle. A 300-pixel span gives (298 >> 8) + 2 =
// 3, as when it starts on the last pixel of a cell.
int LinksPerAxis(int size) { return size < 3 ? 2 : ((size - 2) >> 8) + 2; }

// Links are filled from index 0 and the unused rest is taken out, so the first link alone tells
// whether the element is in the grid.
bool IsLinked(const DisplayElement* e) { return e->linkCount > 0 && e->links && e->links[0].cell >= 0; }

void TakeOut(DispGridLink* link, DisplayGrid* grid) {
  if (link->cell < 0) return;
  if (link->prev) {
    // Without a predecessor the link is the head of its cell, so the cell's pointer must move on
    // instead. The bounds test skips that write when the grid has no such cell.
    link->prev->next = link->next;
  } else if (grid->cells && link->cell < grid->width * grid->height) {
    grid->cells[link->cell] = link->next;
  }
  if (link->next) link->next->prev = link->prev;
  link->prev = link->next = nullptr;
  // The -1 makes a second removal do nothing.
  link->cell = -1;
}

// Adds at the head of the cell's list. The link must already be out of its former list, since its
// pointers are overwritten.
void PushInto(DispGridLink* link, int32_t cell, DisplayGrid* grid) {
  link->cell = cell;
  link->prev = nullptr;
  link->next = grid->cells[cell];
  if (link->next) link->next->prev = link;
  grid->cells[cell] = link;
}

void TakeOutAll(DisplayElement* e, DisplayGrid* grid) {
  for (int i = 0; i < e->linkCount; ++i) TakeOut(&e->links[i], grid);
}

// The cell range of a rectangle, false when it lies wholly outside.
bool CellRange(const Rect& r, const DisplayGrid* grid, int& c0, int& c1, int& r0, int& r1) {
  // A grid that was never made, or was freed, contains no rectangle, so the callers link nothing.
  if (!grid->cells || grid->width <= 0 || grid->height <= 0) return false;
  if (r.bottom < 0 || (r.top >> 8) > grid->height - 1 || r.right < 0 ||
      (r.left >> 8) > grid->width - 1)
    return false;
  // Edges beyond the map are clamped to the border cells, and right and bottom count as inclusive.
  // A rectangle from -10 to 600 across covers columns 0 to 2 on a wide enough grid.
  c0 = r.left < 0 ? 0 : r.left >> 8;
  r0 = r.top < 0 ? 0 : r.top >> 8;
  c1 = (r.right >> 8) < grid->width - 1 ? r.right >> 8 : grid->width - 1;
  r1 = (r.bottom >> 8) < grid->height - 1 ? r.bottom >> 8 : grid->height - 1;
  return true;
}

void ComputeRects(DisplayElement* e, int lift) {
  const int x = PointX(e->position), y = PointY(e->position);
  if (e->image) {
    const int w = e->image->size.right - e->image->size.left;
    const int h = e->image->size.bottom - e->image->size.top;
    // A lift raises the image by lowering its top: with y 500, hotY 40 and lift 30 the top is 430.
    e->imageRect = {x - e->image->hotX, y - e->image->hotY - lift, 0, 0};
    e->imageRect.right = e->imageRect.left + w;
    e->imageRect.bottom = e->imageRect.top + h;
  } else {
    e->imageRect = {0, 0, 0, 0};
  }
  // imageRect is set first, so an extent hook can read it from the element.
  e->rect = e->extent ? e->extent(nullptr, e) : e->imageRect;
}

}  // namespace

// The old cells go first, so a size of zero or less, or a failed allocation, leaves an empty grid.
void DisplayGridInit(DisplayGrid* grid, int32_t mapWidth, int32_t mapHeight) {
  DisplayGridFree(grid);
  if (mapWidth <= 0 || mapHeight <= 0) return;
  // Rounds up so that a partial cell at the edge still counts: 1000 pixels need 4 cells.
  const int32_t w = (mapWidth + 255) / 256, h = (mapHeight + 255) / 256;
  grid->cells = static_cast<DispGridLink**>(
      TrackedCalloc(static_cast<size_t>(w) * static_cast<size_t>(h), sizeof(DispGridLink*)));
  if (!grid->cells) return;
  grid->width = w;
  grid->height = h;
}

// The elements' links keep their cell numbers and neighbours, so take elements out before the grid
// goes.
void DisplayGridFree(DisplayGrid* grid) {
  TrackedFree(grid->cells);
  *grid = DisplayGrid{};
}

// Clears the links pointer too, so an element that owns links must be unlinked before it is
// initialised again. It starts hidden, because the flags are zero.
void DisplayElementInit(DisplayElement* element, Sprite* image, int x, int y) {
  std::memset(element, 0, sizeof *element);
  element->image = image;
  element->position = PackPoint(x, y);
}

void DisplayElementShow(DisplayElement* element) { element->flags |= kDispShown; }
void DisplayElementHide(DisplayElement* element) { element->flags &= ~kDispShown; }
int DisplayElementIsShown(const DisplayElement* element) {
  return element && (element->flags & kDispShown) ? 1 : 0;
}

int DispAllocLinks(int w, int h, DisplayElement* element, DisplayGrid* grid) {
  // A 300 x 200 image gets 3 * 2 = 6 links.
  int count = LinksPerAxis(w) * LinksPerAxis(h);
  if (count > 255) count = 255;  // the count is a byte; linking stops at the last link
  auto* links = static_cast<DispGridLink*>(TrackedCalloc(static_cast<size_t>(count), sizeof(DispGridLink)));
  if (!links) return 0;
  for (int i = 0; i < count; ++i) {
    links[i].element = element;
    links[i].cell = -1;
  }
  element->links = links;
  element->linkCount = static_cast<uint8_t>(count);
  ComputeRects(element, 0);
  if (DisplayElementIsShown(element)) DispLinkCells(element, grid);
  return count * static_cast<int>(sizeof(DispGridLink));
}

// Links leave their cells before the array is freed; otherwise the neighbours would point into
// freed memory.
void DispUnlinkElement(DisplayElement* element, DisplayGrid* grid) {
  if (!element->links) return;
  TakeOutAll(element, grid);
  TrackedFree(element->links);
  element->links = nullptr;
  element->linkCount = 0;
}

void DispLinkCells(DisplayElement* element, DisplayGrid* grid) {
  if (element->flags & kDispNoGrid) return;
  TakeOutAll(element, grid);
  int c0, c1, r0, r1;
  if (!CellRange(element->rect, grid, c0, c1, r0, r1)) return;
  int used = 0;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1 && used < element->linkCount; ++c)
      PushInto(&element->links[used++], r * grid->width + c, grid);
}

void DispUpdateElement(DisplayElement* element, int force, DisplayGrid* grid) {
  if (!DisplayElementIsShown(element)) {
    TakeOutAll(element, grid);
    return;
  }
  if (!element->image) return;
  // For an element kept out of the grid, the relink flag records that its links are already out.
  // It also forces a full relink once kDispNoGrid is cleared.
  if (element->flags & kDispNoGrid) {
    if (element->flags & kDispRelink) return;
    TakeOutAll(element, grid);
    element->flags |= kDispRelink;
    return;
  }
  // Must be worked out before the relink flag is cleared and the previous values are overwritten
  // below.
  bool changed = force || element->position != element->previousPosition ||
                 (element->flags & kDispRelink) || element->image != element->previousImage ||
                 element->lift != element->previousLift;
  element->flags &= ~kDispRelink;
  ComputeRects(element, element->lift);
  element->previousImage = element->image;
  element->previousPosition = element->position;
  element->previousLift = element->lift;
  if (!changed && IsLinked(element)) return;
  int c0, c1, r0, r1;
  if (!CellRange(element->rect, grid, c0, c1, r0, r1)) {
    TakeOutAll(element, grid);
    return;
  }
  int used = 0;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1 && used < element->linkCount; ++c) {
      DispGridLink* link = &element->links[used++];
      const int32_t cell = r * grid->width + c;
      // A link already in the right cell keeps its place in that cell's list.
      if (link->cell == cell) continue;
      TakeOut(link, grid);
      PushInto(link, cell, grid);
    }
  // A rectangle that now covers fewer cells leaves links over, which must not stay in their old
  // cells.
  for (; used < element->linkCount; ++used) TakeOut(&element->links[used], grid);
}

void AnimStep(DisplayElement*, int) {}

int AnimSnapDirection(const DisplayElement* element, int facing) {
  const AnimSequence* s = element ? element->sequence : nullptr;
  if (!s || s->dirBits == 0) return facing & 255;
  // Adding half a sector before the shift rounds to the nearest direction, and the mask wraps past
  // 255. With dirBits 3, half is 16 and shift 5: facing 20 becomes 32, and 250 becomes 0.
  const int half = 1 << (7 - s->dirBits), shift = 8 - s->dirBits;
  return ((((facing + half) & 255) >> shift) << shift) & 255;
}

int32_t AnimMoveSpeed(const DisplayElement*) { return 0; }

// Tests the sprite's bounding rectangle only; the pixels are not looked at.
int SpriteHitTest(const Sprite* sprite, uint32_t point) {
  if (!sprite || !sprite->image) return 0;
  return PointInRect(sprite->size, point);
}
