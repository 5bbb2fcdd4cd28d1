#pragma once
// Trigger pads: named areas of the map, drawn in the bit-pad and number-pad
// tile layers, that raise PadActivated / PadDeactivated as items enter and
// leave them, and may damage or heal what stands on them.
#include <cstddef>
#include <cstdint>

struct Item;
struct SaveStream;
struct TokenList;

// One logical pad (a PAD statement). Saved as it lies in memory.
struct PadRecord {
  int32_t index;  // own index in the pad table
  int32_t number;
  int32_t nameIndex;  // the subject of its events
  int32_t counting;
  int32_t specificItem;
  int32_t filter;      // class bits, or the item's name index
  int32_t comparison;  // 0 equal, 1 less, 2 greater
  int32_t threshold;
  int32_t activationDelay;  // ms
  int32_t deactivationDelay;
  int32_t pendingActivationId;
  int32_t pendingDeactivationId;
  int32_t itemCount;
  int32_t damage;  // per period; negative heals
  int32_t damagePeriod;
  uint32_t nextDamageTime;
  int32_t damageKind;
  int32_t unused68;
  int32_t active;
  uint8_t surfaceMask;  // 1 ground, 2 water, 4 air, 8 below water
  uint8_t padding77[3];
};
static_assert(sizeof(PadRecord) == 80);
static_assert(offsetof(PadRecord, pendingActivationId) == 40 && offsetof(PadRecord, nextDamageTime) == 60);
static_assert(offsetof(PadRecord, active) == 72 && offsetof(PadRecord, surfaceMask) == 76);

constexpr int kMaxPadsPerNumber = 32;

// The logical pads of one pad number. Saved as it lies in memory.
struct PadList {
  int16_t count;
  int16_t pads[kMaxPadsPerNumber];
  int16_t centreX;  // map pixels
  int16_t centreY;
  int16_t padding70;
  int32_t damageFlag;
};
static_assert(sizeof(PadList) == 76);
static_assert(offsetof(PadList, centreX) == 66 && offsetof(PadList, damageFlag) == 72);

constexpr int kPadTableSize = 512;
constexpr int kPadNumbers = 256;
constexpr uint32_t kPadSectionTag = 0x06660005;
constexpr size_t kPadSectionSize = 8 + sizeof(PadList) * kPadNumbers + sizeof(PadRecord) * kPadTableSize;

extern PadRecord PadTable[kPadTableSize];
extern PadList PadLists[kPadNumbers];
// The pad count is GameInfo.PadCount.

// The PAD statement at the cursor; 1, or 0 after its error was shown.
int ParsePad(TokenList* list);
void ClearPads();
int PadAcceptsObject(int specificItem, int32_t filter, const Item* item, int surfaceMask);
void UpdatePadState(PadRecord* pad, const Item* item);
void PadObjectEnters(Item* item, PadList* list);
void PadObjectLeaves(Item* item, PadList* list);
// Control-event callbacks of delayed pad changes; the argument is the pad.
void PadActivateLater(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                      int32_t secondId, uint32_t secondUid, int32_t secondMask, void* pad);
void PadDeactivateLater(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                        int32_t secondId, uint32_t secondUid, int32_t secondMask, void* pad);
// Called whenever an item is placed, moves or leaves the map; 1 when a pad
// layer changed under it.
int UpdatePadsForObject(Item* item, int entered, int left);
// Once per running frame: moves each damaging pad's next damage time on.
void UpdatePadTimers();
// The centre of a pad (by table index) as a packed point, 0 when unknown.
uint32_t PadAreaCentre(int32_t padIndex);
// The saved-game section; 1 on success. A section that does not hold a
// sound table leaves both tables empty and gives 0.
int SavePads(SaveStream* stream);
int LoadPads(SaveStream* stream);
