#pragma once
#include <cstddef>
#include <cstdint>

#include "shell/maths.h"

// World model. (Seam: the world-model work replaces these.)

namespace plat {
struct Surface;
}

void SetConcealment(int on);

// The map view (MapViewRect, WorldToScreen, the tileset surfaces) and
// RestoreTileSet live in the map modules.
#include "world/mapview.h"

// The growable list of uids.
struct UidList {
  int32_t capacity;
  int32_t count;
  uint32_t* array;
};
void UidListInit(UidList* list);
void UidListFree(UidList* list);

// The common header of every item record. Its first 152 bytes are written
// byte for byte into saved games, hence the fixed layout; the kinds' records
// and the header's unsaved tail follow it in the real record.
struct Item {
  uint32_t Type;
  uint32_t Uid;
  uint32_t Flags;
  uint32_t State;
  int32_t NameIndex;  // script name table index, -1 none
  int8_t Army;
  uint8_t spare21;
  int16_t Height;
  int32_t FullHealth;
  int32_t Armour;
  int32_t SpeedSet;
  int32_t BoxOffsetX;
  int32_t BoxOffsetY;
  int32_t BoxLeft;
  int32_t BoxTop;
  int32_t BoxRight;
  int32_t BoxBottom;
  int16_t X;
  int16_t Y;
  int16_t PrevX;
  int16_t PrevY;
  int16_t Altitude;
  int16_t PrevAltitude;
  uint16_t Tile;
  uint16_t spare74;
  uint32_t PrevTile;
  uint8_t Facing;
  uint8_t PrevFacing;
  uint16_t spare82;
  int32_t Speed;
  float VerticalSpeed;
  float XRemainder;
  float YRemainder;
  float AltitudeRemainder;
  int32_t HitBox[4];
  int32_t OffGround;
  int16_t StepOffset;
  uint16_t spare126;
  uint32_t Timer;
  uint32_t RevealEnd;
  int32_t Health;
  uint32_t IgnoredTarget;
  int16_t ListIndex;  // the item's event group: a script LIST index, 0 none
  int16_t Clearance;
  int32_t ProbePosition;
};
static_assert(offsetof(Item, NameIndex) == 16 && offsetof(Item, Army) == 20);
static_assert(offsetof(Item, X) == 60 && offsetof(Item, Facing) == 80);
static_assert(offsetof(Item, HitBox) == 104 && offsetof(Item, Timer) == 128);
static_assert(offsetof(Item, ListIndex) == 144 && sizeof(Item) == 152);

// Item flag word.
enum : uint32_t { kItemMap = 0x1, kItemUndeployed = 0x4 };

// The world item index: the live item of a uid, null for none (and for any
// uid below 1000).
Item* ItemFromUid(uint32_t uid);
// Gives the item its uid (the hint when non-zero) and enters it into the
// index; returns the uid.
uint32_t AllocItemUid(Item* item, uint32_t uidHint);
// Seam only: forgets every entry of the index (the items are not freed).
void ItemIndexReset();

// The map state (camera target and centre among it) lives in the map module.
#include "world/map.h"

// Sends a raised event to the other players as army message 32; nothing in
// a single-player game.
void EventMessageNetSend(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                         int32_t secondId, uint32_t secondUid, int32_t secondMask,
                         int32_t removeFlag);
