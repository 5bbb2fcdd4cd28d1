#pragma once
// The item messages of a network game: what happens to an item on the
// machine that decides it is told to the others as a small army message.
// Every message starts with the 8-byte army message header (u16 length, u16
// kind, u32 uid); fields are little-endian at fixed offsets.
#include <cstddef>
#include <cstdint>

struct Item;

enum ArmyMsgKind : uint16_t {
  kMsgItemGone = 14,
  kMsgItemDeploy = 15,
  kMsgItemUndeploy = 16,
  kMsgItemDamage = 17,
  kMsgItemCreate = 18,
  kMsgEvent = 32,
  kMsgItemKill = 35,
};

constexpr size_t kArmyMsgHeaderSize = 8;
constexpr size_t kItemGoneMsgSize = 8;
constexpr size_t kItemDeployMsgSize = 24;
constexpr size_t kItemUndeployMsgSize = 8;
constexpr size_t kItemDamageMsgSize = 20;
constexpr size_t kItemKillMsgSize = 16;
constexpr size_t kItemCreateMsgSize = 108;
constexpr size_t kItemCreateNameSize = 64;

// Senders: each does nothing outside a network game.
void itemGoneMessageSend(Item* item);
void itemDeployMessageSend(Item* item, int fullHealth);
void itemUnDeployMessageSend(Item* item);
void itemDamageMessageSend(Item* item, uint32_t attackerUid, int amount, int kind, uint32_t position, int ignored);
void itemKillMessageSend(Item* item, uint32_t killerUid, int kind);
void itemCreateMessageSend(Item* item);
void EventMessageNetSend(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                         int32_t secondId, uint32_t secondUid, int32_t secondMask, int32_t removeFlag);

// The message writers behind the senders; each fills out (of the kind's
// size) and returns the size.
size_t WriteItemGoneMessage(uint8_t* out, const Item* item);
size_t WriteItemDeployMessage(uint8_t* out, const Item* item, int fullHealth);
size_t WriteItemUndeployMessage(uint8_t* out, const Item* item);
size_t WriteItemDamageMessage(uint8_t* out, const Item* item, uint32_t attackerUid, int amount, int kind,
                              uint32_t position);
size_t WriteItemKillMessage(uint8_t* out, const Item* item, uint32_t killerUid, int kind);
size_t WriteItemCreateMessage(uint8_t* out, Item* item);

// Applies a received item message of size bytes (as a hostile peer may send
// it). 1 for the item kinds (applied, or refused and dropped whole), 0 for
// any other kind, which is left alone.
int itemMessageReceive(const void* message, size_t size, int side);
// Message 18; 1 when an item was made.
int itemCreateMessageReceive(const uint8_t* message, size_t size);
