#pragma once
// Trigger pads as the script compiler and the saved listeners use them.
// (Seam: the pad work replaces these; a PAD statement only names its pad.)
#include <cstdint>

struct TokenList;

struct PadRecord {
  int32_t used;
  int32_t number;
  int32_t nameIndex;
  int32_t counting;
  int32_t specificItem;
  int32_t filter;
  int32_t comparison;
  int32_t threshold;
  int32_t activationDelay;
  int32_t deactivationDelay;
  int32_t pendingActivationId;
  int32_t pendingDeactivationId;
  int32_t itemCount;
  int32_t damage;
  int32_t damagePeriod;
  uint32_t nextDamageTime;
  int32_t damageKind;
  int32_t unused68;
  int32_t active;
  uint8_t surfaceMask;
  uint8_t padding77[3];
};
static_assert(sizeof(PadRecord) == 80);

constexpr int kPadTableSize = 512;
extern PadRecord PadTable[kPadTableSize];

// The PAD statement at the cursor.
int ParsePad(TokenList* list);
// Control-event callbacks of delayed pad changes; the argument is the pad.
void PadActivateLater(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                      int32_t secondId, uint32_t secondUid, int32_t secondMask, void* pad);
void PadDeactivateLater(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                        int32_t secondId, uint32_t secondUid, int32_t secondMask, void* pad);
// The centre of a pad's area as a packed point; 0 when unknown.
uint32_t PadAreaCentre(int32_t padIndex);
void ClearPads();
