#pragma once
// The common item record, item uids, the world item index, uid lists and
// the uid remapping of carry-over loads.
#include <cstddef>
#include <cstdint>

#include "shell/maths.h"
#include "world/itemparts.h"

enum ItemType : uint32_t {
  kItemTypeNull = 0,
  kItemTypeObject = 1,
  kItemTypeTrooper = 2,
  kItemTypeVehicle = 3,
  kItemTypeCopter = 4,
  kItemTypeWeapon = 5,
  kItemTypeProjectile = 6,
  kItemTypeExplosion = 7,
  kItemTypeNotice = 8,
  kItemTypeCreature = 9,
  kItemTypeBalloon = 10,
  kItemTypePuck = 11,
  kItemTypeAsset = 12,
  kItemTypeWinchable = 13,
  kItemTypeAirmine = 14,
};

// Item flag word.
enum : uint32_t {
  kItemMap = 0x1,
  kItemUndeployed = 0x4,
  kItemStrategic = 0x10,
  kItemLockmove = 0x20,
  kItemChanged = 0x80,
  kItemVisblock = 0x100,
  kItemInvisible = 0x200,
  kItemHorizontal = 0x400,
  kItemStratMap = 0x800,
  kItemWood = 0x1000,
  kItemTargetTop = 0x2000,
  kItemMetal = 0x4000,
  kItemNoRespawn = 0x8000,
  kItemIgnitable = 0x10000,
  kItemSelfMask = 0x20000,
  kItemLandingPad = 0x40000,
  kItemKeepCollide = 0x80000,
  kItemNoAnimLink = 0x100000,
  kItemCrush = 0x200000,
  kItemFireThru = 0x400000,
  kItemWinchableFlag = 0x1000000,
  kItemInvincible = 0x2000000,
  kItemVariableOrder = 0x4000000,
  kItemBeacon = 0x10000000,
  kItemStratSquare = 0x20000000,
  kItemKeepBaseDepth = 0x80000000,
};

// State flag word.
enum : uint32_t {
  kStateLinked = 0x1,
  kStateAwake = 0x2,
  kStateFootprint = 0x4,
  kStateKeep = 0x8,
  kStateRandomPowerup = 0x20,  // comes back as a random power-up
  kStateGone = 0x40,
  kStateKind80 = 0x80,
  kStateSelected = 0x200,
  kStateRemapSlots = 0x800,
  kStateTargetObjects = 0x1000,
  kStateCarried = 0x2000,
  kStateUseMask = 0x20000,
};

struct ItemGridLink;
struct ForceRecord;

// The common header of every item record. Its first 152 bytes are written
// byte for byte into saved games and carry-over files, so they are a file
// layout: fixed widths, fixed offsets, no pointers. The run-time tail after
// them is never written.
struct Item {
  uint32_t Type;
  uint32_t Uid;
  uint32_t Flags;
  uint32_t State;
  int32_t NameIndex;  // script name table index, -1 none
  int8_t Army;        // 0..3, 4 none
  uint8_t spare21;
  int16_t Height;  // top = altitude + height
  int32_t FullHealth;
  int32_t Armour;
  int32_t SpeedSet;  // 0: the speed follows the main image's animation
  int32_t BoxOffsetX;
  int32_t BoxOffsetY;
  int32_t BoxLeft;  // world box in map pixels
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
  int32_t HitBox[4];  // relative to the position for units, map pixels otherwise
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

  // Run-time tail, never saved.
  Item* QueryNext;  // next item of the current spatial query result
  uint32_t spare156;
  ItemPartList Parts;
  uint8_t GridLinkCount;
  ItemGridLink* GridLinks;
  ForceRecord* Force;
  uint32_t QueryStamp;
};

// Bytes of the header that files hold.
constexpr size_t kItemSavedSize = 152;
// Size of the header in the record layouts of files: the kinds' fields are
// placed after it (offset 208 on), whatever the size of the run-time tail of
// this build.
constexpr size_t kItemFileHeaderSize = 208;

#define ITEM_OFFSET(field, off) static_assert(offsetof(Item, field) == (off), "Item offset of " #field)
ITEM_OFFSET(Type, 0);
ITEM_OFFSET(Uid, 4);
ITEM_OFFSET(Flags, 8);
ITEM_OFFSET(State, 12);
ITEM_OFFSET(NameIndex, 16);
ITEM_OFFSET(Army, 20);
ITEM_OFFSET(Height, 22);
ITEM_OFFSET(FullHealth, 24);
ITEM_OFFSET(Armour, 28);
ITEM_OFFSET(SpeedSet, 32);
ITEM_OFFSET(BoxOffsetX, 36);
ITEM_OFFSET(BoxOffsetY, 40);
ITEM_OFFSET(BoxLeft, 44);
ITEM_OFFSET(BoxTop, 48);
ITEM_OFFSET(BoxRight, 52);
ITEM_OFFSET(BoxBottom, 56);
ITEM_OFFSET(X, 60);
ITEM_OFFSET(Y, 62);
ITEM_OFFSET(PrevX, 64);
ITEM_OFFSET(PrevY, 66);
ITEM_OFFSET(Altitude, 68);
ITEM_OFFSET(PrevAltitude, 70);
ITEM_OFFSET(Tile, 72);
ITEM_OFFSET(PrevTile, 76);
ITEM_OFFSET(Facing, 80);
ITEM_OFFSET(PrevFacing, 81);
ITEM_OFFSET(Speed, 84);
ITEM_OFFSET(VerticalSpeed, 88);
ITEM_OFFSET(XRemainder, 92);
ITEM_OFFSET(YRemainder, 96);
ITEM_OFFSET(AltitudeRemainder, 100);
ITEM_OFFSET(HitBox, 104);
ITEM_OFFSET(OffGround, 120);
ITEM_OFFSET(StepOffset, 124);
ITEM_OFFSET(Timer, 128);
ITEM_OFFSET(RevealEnd, 132);
ITEM_OFFSET(Health, 136);
ITEM_OFFSET(IgnoredTarget, 140);
ITEM_OFFSET(ListIndex, 144);
ITEM_OFFSET(Clearance, 146);
ITEM_OFFSET(ProbePosition, 148);
ITEM_OFFSET(QueryNext, kItemSavedSize);
#undef ITEM_OFFSET
static_assert(sizeof(float) == 4, "the saved header holds 32-bit floats");
static_assert(sizeof(void*) != 4 || sizeof(Item) == kItemFileHeaderSize,
              "a 32-bit build lays the whole header out as the files do");
// A kind's record keeps the alignment its file layout gives its fields.
static_assert(sizeof(Item) % 8 == kItemFileHeaderSize % 8);

// The file offset (from the start of the record) of a kind's field, for the
// kinds' static checks of their own layouts.
#define ITEM_RECORD_FILE_OFFSET(Record, field) \
  (offsetof(Record, field) - sizeof(Item) + kItemFileHeaderSize)

// ---------------------------------------------------------------------------
// Uids: army << 21 | serial, serials from 1000 per army.

constexpr uint32_t kFirstSerial = 1000;
constexpr uint32_t kSerialMask = 0x1FFFFF;
// Past this the counter of an army starts again from 1000.
constexpr uint32_t kSerialRestart = 0x1FFC18;

inline int UidOwnerSide(uint32_t uid) { return static_cast<int>((uid >> 21) & 7); }
inline uint32_t UidToNet(uint32_t uid) { return uid; }

// Both 32-bit fields first: 16 bytes an entry, not 24 with padding, for the
// moves of the sorted array and its walks.
struct ItemIndexEntry {
  uint32_t uid;
  uint32_t updateStamp;
  Item* item;
};
static_assert(sizeof(ItemIndexEntry) == 16);

// The registry of live items, sorted by uid (unsigned), no duplicates. It
// owns the items; only FreeItem removes them.
// The entries need not start at the block's start: an insertion or a
// removal moves whichever side of it is shorter, so the free slots lie on
// either side (front of them before the first entry).
struct WorldItemIndexRecord {
  int32_t capacity;  // slots in the block; grows by 100 once every slot holds an entry
  int32_t count;
  int32_t cursor;  // position of the update pass
  int32_t front;
  ItemIndexEntry* entries;
  // Every live entry's uid and item again, in an open-addressed table of
  // 2^uidBits slots (uid 0 marks a free one) for ItemFromUid; none (null)
  // when memory ran out, and lookups then search the entries.
  int32_t uidBits;
  struct UidSlot {
    uint32_t uid;
    Item* item;
  }* uidSlots;
};
extern WorldItemIndexRecord WorldItemIndex;
// The allocated block of an index's entries (null for none).
inline ItemIndexEntry* ItemIndexBlock(const WorldItemIndexRecord& index) {
  return index.entries ? index.entries - index.front : nullptr;
}

// Gives the item its uid (the hint when non-zero), writes it into the header
// and enters the item into the index. Returns the uid, or 0 when the hint is
// below 1000 or already in the index (the item is then not entered and its
// uid is 0).
uint32_t AllocItemUid(Item* item, uint32_t uidHint);
// Entry index of the uid, or -1 with the insertion point in *insertAt.
int32_t FindUidIndex(uint32_t uid, int32_t* insertAt);
// The live item of a uid; null for none and for any value below 1000.
Item* ItemFromUid(uint32_t uid);
// The type of the uid's item, 0 when there is none.
uint32_t ItemTypeOfUid(uint32_t uid);
// The item's script name, or "Item <uid>"; one static buffer that the next
// call overwrites.
const char* ItemDisplayName(const Item* item);

// Common initialisation of every kind's constructor, on a cleared record:
// type, uid, script name, position (packed), tile, box (relative to the
// position) and the first linking into the world grid. Returns 1, or 0 when
// the uid was refused (the item is then neither named nor linked).
int ItemInit(Item* item, const char* name, uint32_t type, uint32_t position, const Rect& box,
             int ignored, uint32_t uidHint);

// Takes the item's entry out of the index (for FreeItem); 0 when it has none.
int ItemIndexRemove(Item* item);
// Where a removal looks first (a caller that walked the index knows where
// its items lie); the entry there is taken only when it is the item's own,
// else the index is searched.
void ItemIndexRemoveHint(int32_t position);
// A removal batch: between the two calls, ItemIndexRemove leaves a hole at
// the entry (an item record of type 0 marked gone, which no uid finds)
// instead of closing the gap, and the last end closes every gap in one
// pass. Freeing many items in one frame then costs one walk of the index
// instead of one for each item. Batches nest.
void ItemIndexBeginRemovals();
void ItemIndexEndRemovals();
// True for the hole a removal batch left in an entry.
bool ItemIndexHole(const Item* item);
// Empties the index without freeing the items (they belong to their kinds'
// free routines), sets the counters of armies 0..4 to 1000 and drops the uid
// remap list.
void ItemIndexReset();

// A growable list of uids.
struct UidList {
  int32_t capacity;
  int32_t count;
  uint32_t* array;
};
void UidListInit(UidList* list);
void UidListFree(UidList* list);
// 1, or 0 when the list cannot grow.
int UidListAppend(UidList* list, uint32_t uid);
void UidListRemoveAt(UidList* list, int32_t index);

// Carry-over loads: the file's uids are replaced by fresh ones.
void UidRemapClear();
// 1, or 0 when the list cannot grow.
int UidRemapAdd(uint32_t savedUid, uint32_t newUid);
void UidRemapApply();
