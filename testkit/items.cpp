/*
 * Writes item records and item messages as raw bytes and bundles them into named fuzz seeds. For
 * saved games, SavedItemHeader is wrapped by SavedItemRecord, and ItemsSection frames the records
 * between two tags. For messages, ArmyMsgFixture pokes values into a zeroed buffer, and the
 * buffers are joined back to back. ItemFuzzSeeds picks one of the two sets by the target's name.
 */
#include "testkit/items.h"

#include "testkit/unitseeds.h"

namespace testkit {

// The setters write through unchecked indexing, so the offset plus the width of the value must
// stay within the size given to the constructor. Each returns the fixture itself, which lets a
// message be built in one chained expression.
ArmyMsgFixture& ArmyMsgFixture::u8(size_t at, uint8_t v) {
  b[at] = v;
  return *this;
}

ArmyMsgFixture& ArmyMsgFixture::u16(size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
  return *this;
}

ArmyMsgFixture& ArmyMsgFixture::u32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  return *this;
}

// Takes the length from the buffer, so the length field agrees with the bytes present even when
// the size is wrong for the kind of message.
ArmyMsgFixture& ArmyMsgFixture::head(uint16_t kind, uint32_t uid) {
  return u16(0, static_cast<uint16_t>(b.size())).u16(2, kind).u32(4, uid);
}

void SavedItemHeader(Bytes& out, const SavedItemFixture& item) {
  // The header may be appended behind other bytes, so its end is measured from here and not from
  // the start of the buffer.
  const size_t start = out.Size();
  out.U32(item.type);
  out.U32(item.uid);
  out.U32(item.flags);
  out.U32(item.state);
  out.I32(item.nameIndex);
  out.U8(static_cast<uint8_t>(item.army));
  out.U8(0);
  out.I16(item.height);
  out.I32(item.fullHealth);
  out.Zeros(4 + 4 + 4 + 4);  // armour, speed set, box offsets
  out.I32(item.x);           // world box
  out.I32(item.y);
  out.I32(item.x + 16);
  out.I32(item.y + 16);
  out.I16(item.x);
  out.I16(item.y);
  out.I16(item.x);  // previous position
  out.I16(item.y);
  out.I16(item.altitude);
  out.I16(item.altitude);
  out.Zeros(2 + 2 + 4);  // tile, spare, previous tile
  out.U8(item.facing);
  out.U8(item.facing);
  // These 46 bytes run from offset 82 to 127, which puts the timer at 128. A field added above
  // must be taken out of one of the zero runs.
  out.Zeros(2 + 4 + 4 * 4 + 16 + 4 + 2 + 2);  // to the timer at 128
  out.U32(item.timer);
  out.U32(0);  // reveal end
  out.I32(item.health);
  out.Zeros(4 + 2 + 2 + 4);
  // The writes above already add up to 152 bytes. The resize holds the header to that size
  // whatever they add up to, counted from start.
  out.data.resize(start + 152);
}

Bytes SavedItemRecord(const SavedItemFixture& item, const std::vector<uint8_t>& kindSection, int forceFlag,
                      int32_t forceKind) {
  Bytes out;
  out.U32(0x06660000);
  SavedItemHeader(out, item);
  out.Raw(kindSection.data(), kindSection.size());
  // A negative flag leaves the force section out altogether, which is not the same as a flag byte
  // of 0. Values other than 1 write the byte alone.
  if (forceFlag >= 0) out.U8(static_cast<uint32_t>(forceFlag));
  if (forceFlag == 1) {
    out.I32(forceKind);
    out.Zeros(72);
  }
  return out;
}

Bytes ItemsSection(const std::vector<Bytes>& records) {
  Bytes out;
  out.U32(0x06660007);
  for (const Bytes& r : records) out.Raw(r.data.data(), r.data.size());
  out.U32(0x06660001);
  return out;
}

namespace {

// A weapon item's section: the object part (56 bytes of state, the object
// id, the packed position), the last fire time, a reserved word, the count.
std::vector<uint8_t> WeaponSection(int type, int16_t x, int16_t y, int32_t count) {
  Bytes b;
  b.Zeros(56);
  // Packs two numbers into one id, 45 from bit 19 up and the type from bit 7 up: type 4 gives
  // 0x01680200.
  b.U32(static_cast<uint32_t>(45) << 19 | static_cast<uint32_t>(type) << 7);
  // Each coordinate goes through uint16_t first, so a negative x cannot spread its sign bits into
  // the half that holds y. The point 300, 300 becomes 0x012C012C.
  b.U32(static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16 | static_cast<uint16_t>(x));
  b.U32(0);
  b.U32(0);
  b.I32(count);
  return b.data;
}

// A shot's section: its weapon type, shooter and target uids, flight time
// and range.
std::vector<uint8_t> ProjectileSection(int32_t weaponType) {
  Bytes b;
  b.I32(weaponType);
  b.U32(0);
  b.U32(1);
  b.F32(0.5f);
  b.I32(40);
  return b.data;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SectionSeeds() {
  SavedItemFixture notice;
  notice.type = 8;
  notice.uid = 1500;
  SavedItemFixture fly;
  fly.type = 9;
  // The uid carries the army from bit 21 up, so it has to agree with the army field set below.
  fly.uid = 1u << 21 | 1000;
  fly.army = 1;
  SavedItemFixture weapon;
  weapon.type = 5;
  weapon.uid = 1001;
  weapon.x = 300;
  weapon.y = 300;
  weapon.health = weapon.fullHealth = -1;
  SavedItemFixture shot;
  shot.type = 6;
  shot.uid = 1002;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  seeds.push_back({"empty", ItemsSection({}).data});
  seeds.push_back({"mixed", ItemsSection({SavedItemRecord(notice, {}), SavedItemRecord(fly, CleanCreatureBlock(3), 0),
                                          SavedItemRecord(weapon, WeaponSection(4, 300, 300, 5)),
                                          SavedItemRecord(shot, ProjectileSection(5))})
                                .data});
  // A log to winch (type 0, definition 402) beside a lower uid in its cell:
  // freeing the world frees both at once.
  SavedItemFixture log = notice;
  log.type = 13;
  log.army = 4;
  log.uid = 4u << 21 | 1005;
  log.fullHealth = log.health = 1;
  Bytes logSection;
  for (uint32_t v : {0u, 0u, 0u, 402u}) logSection.U32(v);
  SavedItemFixture neighbour = notice;
  neighbour.x = 110;
  seeds.push_back({"winchable", ItemsSection({SavedItemRecord(neighbour, {}), SavedItemRecord(log, logSection.data)})
                                    .data});
  // Cut inside its one record: the record is left out, the section read.
  std::vector<uint8_t> cut = ItemsSection({SavedItemRecord(notice, {})}).data;
  // The section is 164 bytes long: a tag, the record's tag, 152 bytes of header and the end tag.
  // Dropping 10 removes the end tag and the last 6 bytes of the header.
  cut.resize(cut.size() - 10);
  seeds.push_back({"truncated", cut});
  // A creature whose force record names no force kind: it pushes nothing.
  seeds.push_back({"other-force-kind", ItemsSection({SavedItemRecord(fly, CleanCreatureBlock(3), 1, 99)}).data});
  SavedItemFixture asset = notice;
  asset.type = 12;
  seeds.push_back({"bad-asset", ItemsSection({SavedItemRecord(asset, {})}).data});
  return seeds;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> MessageSeeds() {
  auto join = [](std::initializer_list<ArmyMsgFixture> messages) {
    std::vector<uint8_t> out;
    for (const ArmyMsgFixture& m : messages) out.insert(out.end(), m.b.begin(), m.b.end());
    return out;
  };
  // Army 2 in the upper bits of the uid, to be joined with an item number.
  const uint32_t blue = 2u << 21;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  // The second message names uid 1003 at offset 88, an item that only the fourth message creates,
  // so the order of the messages matters to this seed.
  seeds.push_back({"create-each", join({
      ArmyMsgFixture(108).head(18, blue | 1000).u16(72, 2).u16(74, 100).u16(76, 100).u16(84, 25).u8(101, 1),
      ArmyMsgFixture(108).head(18, blue | 1001).u16(72, 3).u16(74, 120).u16(76, 100).u16(84, 1).u32(88, blue | 1003),
      ArmyMsgFixture(108).head(18, blue | 1002).u16(72, 4).u16(74, 140).u16(76, 100).u16(84, 2),
      ArmyMsgFixture(108).head(18, blue | 1003).u16(72, 5).u16(74, 160).u16(76, 100).u16(84, 85).u32(88, 3),
      ArmyMsgFixture(108).head(18, blue | 1004).u16(72, 9).u16(74, 180).u16(76, 100).u16(84, 4),
      ArmyMsgFixture(108).head(18, blue | 1005).u16(72, 1).u16(74, 200).u16(76, 100).u32(88, 29u << 19 | 11u << 7),
  })});
  seeds.push_back({"life-of-a-tank", join({
      ArmyMsgFixture(108).head(18, blue | 1010).u16(72, 3).u16(74, 300).u16(76, 300).u16(84, 1),
      ArmyMsgFixture(24).head(15, blue | 1010).u16(8, 320).u16(10, 330).u8(12, 64),
      ArmyMsgFixture(20).head(17, 1000).u32(8, blue | 1010).u16(12, 320).u16(14, 300).u16(16, 40).u8(18, 2),
      ArmyMsgFixture(20).head(17, blue | 1010).u32(8, 1000).u16(12, 300).u16(14, 330).u16(16, 40).u8(18, 3),
      ArmyMsgFixture(16).head(35, blue | 1010).u32(8, 1000).u8(12, 3),
      ArmyMsgFixture(8).head(16, blue | 1010),
      ArmyMsgFixture(8).head(14, blue | 1010),
  })});
  seeds.push_back({"event", join({ArmyMsgFixture(40).head(32, 0).u8(8, 5).u32(12, 0xFFFFFFFF).u32(16, 1000)})});
  // The kinds are 15 and 17, which the seed above sends with 24 and 20 bytes. Here they have 20
  // and 12, while their length fields still match the bytes that follow.
  seeds.push_back({"bad-lengths", join({ArmyMsgFixture(20).head(15, 1000), ArmyMsgFixture(12).head(17, 1000)})});
  return seeds;
}

}  // namespace

// A name that is neither of the two targets gives an empty list, not an error.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ItemFuzzSeeds(std::string_view target) {
  if (target == "itemsection") return SectionSeeds();
  if (target == "itemmsg") return MessageSeeds();
  return {};
}

}  // namespace testkit
