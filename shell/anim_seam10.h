#pragma once
// Display elements, the display grid and the animation calls the world model
// makes. (Seam: the sprite, animation and display-registry work replaces
// this file with the real modules; the records and names are theirs.)
#include <cstdint>

#include "shell/maths.h"
#include "shell/sprite.h"

struct Item;
struct DisplayElement;

struct AnimSequence {
  int16_t framesPerDir;
  int16_t dirCount;
  int16_t duration;
  int16_t eventFrame;
  uint8_t dirBits;
  int16_t (*frames)[2];
};
struct AnimCommand {
  int32_t id;
  int32_t next;
  AnimSequence* sequence;
  int32_t shared;
};
struct Anim {
  int32_t commandCount;
  AnimCommand* commands;
  char name[20];
};

// One link of an element into a display grid cell.
struct DispGridLink {
  DisplayElement* element;
  DispGridLink* prev;
  DispGridLink* next;
  int32_t reserved;
  int32_t cell;  // -1 when not in a cell
};

// The grid of 256-pixel cells holding the shown display elements.
struct DisplayGrid {
  int32_t width;
  int32_t height;
  DispGridLink** cells;
};
extern DisplayGrid MapDisplayGrid;

// DisplayElement flags.
enum : uint32_t {
  kDispLayerMask = 0x1FF,
  kDispHanging = 0x0004,
  kDispShown = 0x0400,
  kDispNoGrid = 0x0800,
  kDispRelink = 0x1000,
  kDispHeightProfile = 0x8000,
};

typedef void (*DisplayDrawHook)(DisplayElement* element, const Rect& visible);
typedef Rect (*DisplayExtentHook)(void* buffer, DisplayElement* element);

struct DisplayElement {
  uint32_t flags;
  Sprite* image;
  Sprite* previousImage;
  Rect rect;
  Rect imageRect;
  uint32_t position;
  int16_t subDepth;
  int16_t lift;
  uint32_t previousPosition;
  int16_t previousLift;
  int32_t depth;
  float slope;
  const uint8_t* remap;
  const uint8_t* shadeTable;
  uint8_t linkCount;
  DispGridLink* links;
  int16_t commandDuration;
  Anim* anim;
  AnimSequence* sequence;
  Anim* pendingAnim;
  int16_t command;
  int16_t nextCommand;
  uint8_t facing;
  uint8_t frameIndex;
  uint32_t frameStart;
  uint8_t dirOffset;
  Item* owner;
  DisplayDrawHook preDraw;
  DisplayDrawHook postDraw;
  DisplayExtentHook extent;
  uint8_t listed;
};

// Frees any previous cells and makes the grid for a map of that pixel size.
void DisplayGridInit(DisplayGrid* grid, int32_t mapWidth, int32_t mapHeight);
// Seam only: frees the cells.
void DisplayGridFree(DisplayGrid* grid);

void DisplayElementInit(DisplayElement* element, Sprite* image, int x, int y);
void DisplayElementShow(DisplayElement* element);
void DisplayElementHide(DisplayElement* element);
int DisplayElementIsShown(const DisplayElement* element);
// Allocates the element's links for an image of w x h, sets its rectangles
// and links it when shown. Returns the links' byte size, 0 on failure.
int DispAllocLinks(int w, int h, DisplayElement* element, DisplayGrid* grid);
void DispUnlinkElement(DisplayElement* element, DisplayGrid* grid);
void DispUpdateElement(DisplayElement* element, int force, DisplayGrid* grid);
void DispLinkCells(DisplayElement* element, DisplayGrid* grid);

void AnimStep(DisplayElement* element, int speed);
int AnimSnapDirection(const DisplayElement* element, int facing);
// The ground speed that the element's current animation walks at.
int32_t AnimMoveSpeed(const DisplayElement* element);

// 1 when the point (image co-ordinates, packed) falls on the sprite.
int SpriteHitTest(const Sprite* sprite, uint32_t point);
