#pragma once
// Animation sets loaded from ".ani" files, the global frame table, and the
// display element: one image of an item on the map, which is also the
// image's animation instance. Main thread only.
#include <cstddef>
#include <cstdint>

#include "shell/maths.h"
#include "shell/sprite.h"

struct Item;
struct DisplayElement;
struct DispGridLink;

// One command's frames: per direction framesPerDir entries {display time
// in ms, global frame index}, direction-major.
struct AnimSequence {
  int16_t framesPerDir;
  int16_t dirCount;
  int16_t duration;    // ms at speed 100
  int16_t eventFrame;  // the frame at which the command's event happens
  uint8_t dirBits;     // log2 of dirCount; 0 unless a power of two from 2 up
  int16_t (*frames)[2];
};

struct AnimCommand {
  int32_t id;
  int32_t next;  // -2: hold the last frame
  AnimSequence* sequence;
  int32_t shared;  // 1: the sequence belongs to another command or set
};

// One loaded ".ani" file.
struct Anim {
  int32_t commandCount;
  AnimCommand* commands;
  char name[20];
};

// Element flags. Bits 0..8 are the element's layer among its owner's
// elements; a non-zero value in bits 0..1 makes it an overlay.
enum : uint32_t {
  kDispLayerMask = 0x1FF,
  kDispOverlayMask = 0x0003,
  kDispHanging = 0x0004,        // the owner rides on or hangs from a helicopter
  kDispObjectPosition = 0x0040, // the position comes from the owning object
  kDispObjectPosition2 = 0x0100,
  kDispShown = 0x0400,
  kDispNoGrid = 0x0800,         // kept out of the display grid
  kDispRelink = 0x1000,         // grid links must be rebuilt
  kDispHeightProfile = 0x8000,  // depth and slope take part in the depth tests
};

typedef void (*DisplayDrawHook)(DisplayElement* element, const Rect& visible);
typedef Rect (*DisplayExtentHook)(void* buffer, DisplayElement* element);

struct DisplayElement {
  uint32_t flags;
  Sprite* image;
  Sprite* previousImage;
  Rect rect;       // the area covered: extent's rectangle, else imageRect
  Rect imageRect;  // x - hotX, y - hotY - lift, extended by the image's size
  uint32_t position;  // packed world point
  int16_t subDepth;
  int16_t lift;  // height above the ground; the image is drawn that much higher
  uint32_t previousPosition;
  int16_t previousLift;
  int32_t depth;  // elevation code, 1000 ground level
  float slope;    // height change per pixel along x; 0 when flat
  const uint8_t* remap;
  const uint8_t* shadeTable;
  uint8_t linkCount;
  DispGridLink* links;
  int16_t commandDuration;
  Anim* anim;
  AnimSequence* sequence;
  Anim* pendingAnim;  // replaces anim at the next command start
  int16_t command;    // 0 none, -2 hold, 1000 and up a countdown
  int16_t nextCommand;
  uint8_t facing;
  uint8_t frameIndex;
  uint32_t frameStart;  // game clock at the current frame's start
  uint8_t dirOffset;
  Item* owner;
  DisplayDrawHook preDraw;
  DisplayDrawHook postDraw;
  DisplayExtentHook extent;
  uint8_t listed;  // set while the element sits in the draw list
  // Order of initialisation: exact depth ties go to the later element.
  uint32_t serial;
};

// Loads "data\ani\<fileName>" into anim. Borrowed commands take their
// sequence from sharedAnim (may be null). Colours are mapped to the
// current palette from firstRemapIndex up; loadFlags (0x08 or 0x10) become
// the frames' flags. 1, or 0 with anim left empty.
int AnimLoad(const char* fileName, Anim* anim, const Anim* sharedAnim, int firstRemapIndex, uint32_t loadFlags);
// The same from bytes held in memory; name is kept as the set's name.
int AnimLoadBytes(const uint8_t* data, size_t size, const char* name, Anim* anim, const Anim* sharedAnim,
                  int firstRemapIndex, uint32_t loadFlags);
// Why the last AnimLoad or AnimLoadBytes refused its file ("" after success).
const char* AnimLoadError();
void AnimFree(Anim* anim);
int AnimIsLoaded(const Anim* anim);

// The global frame table: the frames of every loaded file, in load order.
// Frame sprites keep their address for as long as the table holds them.
void FreeAnimFrames();
void ResetAnimFrames();
int AnimFrameCount();
Sprite* AnimFrameSprite(int index);

// The direction offset added to the facing for a command id (0 beyond the
// table).
uint8_t AnimDirOffset(int command);

void DisplayElementInit(DisplayElement* element, Sprite* image, int x, int y);
void DisplayElementShow(DisplayElement* element);
void DisplayElementHide(DisplayElement* element);
int DisplayElementIsShown(const DisplayElement* element);
int DisplayElementTestFlag800(const DisplayElement* element);
// Draws the element's part inside clipRect (world co-ordinates) into the
// locked drawing surface, placed by the map view's origin.
void DisplayElementDraw(DisplayElement* element, const Rect& clipRect);

// Starts a command at speed percent: -2 holds, -1 restarts the current
// one, 0 hides the element. A command missing from the set falls back to
// its first command.
void AnimSetCommand(DisplayElement* element, int command, int force, int speed);
// Advances by the game clock.
void AnimStep(DisplayElement* element, int speed);
int AnimCommandDuration(const DisplayElement* element, int command, int speed);
// The ground speed (pixels per second at speed 100) a sequence walks at: one
// 8-pixel step per picture. A sequence of one picture, or of no length, takes
// no steps (0).
int32_t AnimSequenceMoveSpeed(const AnimSequence* sequence);
// The current command's ground speed; 0 while the element holds its last
// picture, waits for its next command or has none.
int32_t AnimMoveSpeed(const DisplayElement* element);
// The ground speed of a command of the element's set (its first command when
// the set lacks it).
int32_t AnimCommandMoveSpeed(const DisplayElement* element, int command);
int AnimIsFinished(const DisplayElement* element);
void AnimShowLastFrame(DisplayElement* element);
int AnimPastEventFrame(const DisplayElement* element);
int AnimHasCommand(const DisplayElement* element, int command);
Sprite* AnimFrameSpriteFor(const DisplayElement* element, int facing);

// Directions: facings are bytes, a sequence has 1 << bits directions.
int DirIndexFromBits(int facing, int bits);
int AnimDirIndexOf(const DisplayElement* element, int facing);
int AnimDirIndex(const DisplayElement* element);
int AnimDirIndexForFacing(const DisplayElement* element, int turn);
int AnimSnapDirection(const DisplayElement* element, int facing);

// Forgets the once-per-id diagnostics and the element serials (level
// teardown, with the frames).
void AnimReset();
