#pragma once
// Writers of the items section of saved games and of the army messages of
// items, laid out field by field.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testkit/bytes.h"

struct Item;

namespace testkit {

// An army message of a fixed size: zeroes with fields put at their offsets.
struct ArmyMsgFixture {
  std::vector<uint8_t> b;
  explicit ArmyMsgFixture(size_t size) : b(size, 0) {}
  ArmyMsgFixture& u8(size_t at, uint8_t v);
  ArmyMsgFixture& u16(size_t at, uint16_t v);
  ArmyMsgFixture& u32(size_t at, uint32_t v);
  // The 8-byte header: the message's size, its kind and the item's uid.
  ArmyMsgFixture& head(uint16_t kind, uint32_t uid);
};

// The saved 152 bytes of an item header.
struct SavedItemFixture {
  uint32_t type = 1;
  uint32_t uid = 1000;
  uint32_t flags = 1;
  uint32_t state = 0;
  int32_t nameIndex = -1;
  int8_t army = 0;
  int16_t height = 0;
  int32_t fullHealth = 100;
  int16_t x = 100, y = 100;
  int16_t altitude = 0;
  uint8_t facing = 0;
  uint32_t timer = 0;
  int32_t health = 100;
};
void SavedItemHeader(Bytes& out, const SavedItemFixture& item);

// One record: tag 0x06660000, the header, the kind's section bytes and,
// when forceFlag is 0 or 1, the force section (1: a 76-byte record of
// the given kind).
Bytes SavedItemRecord(const SavedItemFixture& item, const std::vector<uint8_t>& kindSection, int forceFlag = -1,
                      int32_t forceKind = 0);
// Tag 0x06660007, the records, tag 0x06660001.
Bytes ItemsSection(const std::vector<Bytes>& records);

// Seeds of the fuzz targets "itemsection" and "itemmsg" (the messages of
// one seed back to back, each starting with its length).
std::vector<std::pair<std::string, std::vector<uint8_t>>> ItemFuzzSeeds(std::string_view target);

}  // namespace testkit
