/*
 * Builds byte-exact inputs for the unit fuzz targets, one branch per target name; an unknown name
 * yields an empty list. Several branches assemble one good image, then copy it and change a single
 * byte or cut it short, so that each variant differs from the good one in one respect. The
 * saved-block seeds start from CleanUnitBlock and reach their fields by file offset through At,
 * adding the number of bytes put in front of the block.
 */
#include "testkit/unitseeds.h"

#include "units/trooper.h"

#include <string>

#include "testkit/bytes.h"
#include "testkit/deffiles.h"
#include "testkit/vehiclefix.h"

namespace testkit {

namespace {

constexpr size_t kBlockSize = 1312;  // file offsets 208..1519
// Turns a save file offset into a block index: At(300) is 92. It also holds past 1519 as long as
// later fields are appended directly behind the block. An offset below 208 would wrap, size_t
// being unsigned.
size_t At(size_t fileOffset) { return fileOffset - 208; }

// The extra byte moves every index in the body up by one, so a body is altered before it is
// wrapped.
std::vector<uint8_t> WithSelector(uint8_t selector, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out{selector};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> Text(const DefFile& f) { return std::vector<uint8_t>(f.text.begin(), f.text.end()); }

}  // namespace

// Zero does not mean "none" in the two fields set here, so an all-zero block would not do.
std::vector<uint8_t> CleanUnitBlock() {
  Bytes b;
  b.Zeros(kBlockSize);
  b.PutU32At(At(300), 0xFFFFFFFF);  // no formation slot
  b.PutU32At(At(1508), 5);          // no disguise
  return b.data;
}

// Zeros appends to the copied unit block, giving 1588 bytes for file offsets 208..1795. Both
// fields written lie in the added part: At(1672) is 1464, past the first 1312 bytes.
std::vector<uint8_t> CleanCreatureBlock(int type) {
  Bytes b;
  const std::vector<uint8_t> unit = CleanUnitBlock();
  b.data = unit;
  b.Zeros(1588 - unit.size());
  b.PutU32At(At(1672), static_cast<uint32_t>(type));  // subtype
  b.PutU32At(At(1676), 1);                            // standing
  return b.data;
}

std::vector<Seed> UnitFuzzSeeds(std::string_view target) {
  std::vector<Seed> seeds;
  if (target == "aai") {
    DefFile all;
    // The records vary the spelling on purpose: different separators, decimal and hex numbers, a
    // negative one, and booleans as true/false and t/f.
    all.Comment("one line of every unit and weapon kind")
        .Record("rifleman", {"m", "2", "100", "30", "200", "150", "50", "40", "120"})
        .Record("brask", {"p", "3", "0x100", "64", "300", "100", "100", "30", "150"}, ", ")
        .Record("rifle", {"1", "2", "3", "4", "5", "6", "7", "8", "true", "10", "11", "1.5", "0.5", "2", "1",
                          "false", "17", "18"})
        .Record("half_track", {"6", "110", "-50", "80", "90", "220", "40", "5"}, ";")
        .Record("scout", {"6", "160", "340", "180", "60", "260", "320", "240", "300", "20", "forwardgun", "scout",
                          "scoutgun", "t", "40", "48"})
        .Record("mutantflea", {"90", "100", "60", "600", "200", "25", "4", "1", "1000", "64", "roachbite", "mflea",
                               "f", "0"});
    seeds.push_back({"every-kind.aai", WithSelector('d', Text(all))});
    DefFile bad;
    // The letter q stands where the good records have m or p, and the line ends after two fields
    // where rifleman has nine.
    bad.Record("stingerguy", {"q", "1"}).Record("ackackgun", {"1"});
    seeds.push_back({"bad-difficulty.aai", WithSelector('d', Text(bad))});
    seeds.push_back({"vehicle.fix", WithSelector(0, WriteVehicleFix({{500, 64}, {7, 128}}))});
    // One cell follows a count of 501, so the data ends long before the count is met.
    seeds.push_back({"bad-count.fix", WithSelector(0, WriteVehicleFix({{1, 0}}, 501))});
  } else if (target == "unitsection") {
    std::vector<uint8_t> good = {2, 3};  // army 2, a vehicle
    const std::vector<uint8_t> block = CleanUnitBlock();
    good.insert(good.end(), block.begin(), block.end());
    Bytes followers;  // the count is in the block
    followers.U32(0x4003E8);
    followers.U32(0x4003E9);
    std::vector<uint8_t> withFollowers = good;
    // Index 102 is the count's low byte; the bytes above it are zero, so this makes the count 2.
    // It must match the two references appended next.
    withFollowers[2 + At(308)] = 2;
    withFollowers.insert(withFollowers.end(), followers.data.begin(), followers.data.end());
    seeds.push_back({"vehicle-with-followers.bin", withFollowers});
    std::vector<uint8_t> badRemap = good;
    badRemap[2 + At(1500)] = 9;
    seeds.push_back({"bad-remap.bin", badRemap});
  } else if (target == "creaturesection") {
    std::vector<uint8_t> good = {4};  // the neutral army
    const std::vector<uint8_t> block = CleanCreatureBlock(3);
    good.insert(good.end(), block.begin(), block.end());
    seeds.push_back({"mutant-fly.bin", good});
    std::vector<uint8_t> badMode = good;
    badMode[1 + At(1676)] = 12;
    seeds.push_back({"bad-mode.bin", badMode});
  } else if (target == "creaturemsg") {
    // The army byte, then a kind-40 message: a long reference with every
    // part and a short reference with a position.
    Bytes m;
    m.U8(1);
    // Length without the army byte: 8 for length, kind and the word after them, 19 for the long
    // reference and 6 for the short one, 33 in all. It must change with the byte lists below.
    m.U16(8 + 19 + 6);
    m.U16(40);
    m.U32((1u << 21) | 1000u);
    for (int v : {0xFB, 0x00, 0x03, 0xE8, 0x10, 0x20, 0x01, 0x02, 0x40, 0x41, 0x02, 0x00, 0x50, 0x20, 0x03, 0xE9,
                  0x20, 0x03, 0xEA})
      m.U8(static_cast<uint8_t>(v));
    for (int v : {0x84, 0x01, 0x30, 0x40, 0x00, 0x00}) m.U8(static_cast<uint8_t>(v));
    seeds.push_back({"every-part.bin", m.data});
    std::vector<uint8_t> badKind = m.data;
    // Byte 0 is the army and bytes 1 and 2 the length, so byte 3 is the low byte of the kind.
    badKind[3] = 39;
    seeds.push_back({"bad-kind.bin", badKind});
  } else if (target == "vehiclesection") {
    // A jeep's block with four seats and one rider, no followers.
    std::vector<uint8_t> block = CleanUnitBlock();
    Bytes own;
    // These 184 bytes start at file offset 1520, where the unit block ends, so At stays valid over
    // the joined block.
    own.Zeros(1704 - 1520);
    own.PutU32At(1528 - 1520, 1);  // passengers
    own.PutU32At(1548 - 1520, 4);  // seats
    own.PutU32At(1620 - 1520, 1);  // stopped
    block.insert(block.end(), own.data.begin(), own.data.end());
    Bytes tail;
    tail.U32(0);
    tail.U32(0x4003E8);
    std::vector<uint8_t> good = block;
    good.insert(good.end(), tail.data.begin(), tail.data.end());
    // The first byte picks the header: army 0, or army 1 saved off the map.
    seeds.push_back({"jeep-with-rider.bin", WithSelector(0, good)});
    seeds.push_back({"wreck-off-map.bin", WithSelector(0x09, good)});
    std::vector<uint8_t> over = good;
    // At(1528) is 1320, in the part that came from own: five riders now stand against four seats.
    over[At(1528)] = 5;
    seeds.push_back({"bad-riders-over-seats.bin", WithSelector(0, over)});
  } else if (target == "vehiclemsg") {
    // The sending army, then one message about army 0's vehicle 1000 (slot 1).
    Bytes state;
    for (uint8_t v : {18, 0, 27, 0, 0xE8, 3, 0, 0, 0x80, 0, 3, 0xE8, 0x10, 0x20, 0x21, 0x81, 0x50, 1, 4, 5})
      state.data.push_back(v);
    // The message gives its own length as 18 in its first two bytes, so the buffer is cut to
    // exactly that.
    state.data.resize(18);
    seeds.push_back({"state.bin", WithSelector(0, state.data)});
    Bytes fire;
    // The first word holds the byte length in its low half and the kind in its high half:
    // 0x001C0018 is kind 28 with 24 bytes, the six words here. The two messages below keep the
    // same rule with 12 and 28 bytes.
    for (uint32_t v : {0x001C0018u, 1000u, 0u, 0x00140010u, 0x00800000u, 0x5Au}) fire.U32(v);
    seeds.push_back({"fire.bin", WithSelector(0, fire.data)});
    Bytes enter;
    for (uint32_t v : {0x0024000Cu, 1000u, 0x2003E8u}) enter.U32(v);
    seeds.push_back({"enter.bin", WithSelector(0, enter.data)});
    Bytes want;
    for (uint32_t v : {0x001D001Cu, 1000u, 0x8003E8u, 0u, 0u, 5u, 1u}) want.U32(v);
    seeds.push_back({"want-pickup.bin", WithSelector(0, want.data)});
  } else if (target == "selection") {
    // The selection section, then the group leaders.
    Bytes b;
    for (uint32_t v : {3u, 1000u, 1001u, 0x4003E8u}) b.U32(v);
    for (uint32_t g = 0; g < 12; ++g) b.U32(g == 0 ? 1000 : 0);
    seeds.push_back({"three-members.bin", b.data});
    Bytes over;
    over.U32(65);
    seeds.push_back({"bad-count.bin", over.data});
  } else if (target == "carryover") {
    // A trooper of army 0 at (64, 64) with 40 of 100 health, named "scout".
    Bytes file;
    for (uint32_t v : {0x06660668u, 5u, 208u, 264u, 284u, 1688u, 2300u, 1796u, 1696u, 1520u, 1704u, 1680u})
      file.U32(v);
    const size_t headerSize = file.data.size();
    file.U32(0x06660000);
    // PutU32At counts from the start of the buffer, so the record's start is kept to add field
    // offsets to. It is 52 here: twelve header words and the opening mark.
    const size_t item = file.data.size();
    file.Zeros(152);
    file.PutU32At(item + 0, 2);     // trooper
    file.PutU32At(item + 4, 1000);  // uid
    file.PutU32At(item + 8, 1);     // on the map
    file.PutU32At(item + 16, 0xFFFFFFFF);  // no script name yet
    file.PutU32At(item + 24, 100);  // full health
    file.PutU32At(item + 60, 64 | 64u << 16);
    file.PutU32At(item + 136, 40);  // health
    const std::vector<uint8_t> block = CleanUnitBlock();
    file.data.insert(file.data.end(), block.begin(), block.end());
    file.Zeros(kTrooperBlockSize);  // the trooper's own fields: a rifleman standing
    file.U32(1);                    // slot 0's weapon type; no followers
    file.U8(0);   // no force
    file.U32(0x06660669);
    // Counts the five letters and the closing zero byte.
    file.U32(6);
    for (char c : std::string("scout")) file.U8(static_cast<uint8_t>(c));
    file.U8(0);
    // Copied before the last word is written, so the truncated seed lacks only that word.
    std::vector<uint8_t> cut = file.data;
    file.U32(0x06660001);
    seeds.push_back({"trooper.cof", file.data});
    seeds.push_back({"truncated.cof", cut});  // the trooper read stays
    std::vector<uint8_t> version = file.data;
    // Byte 4 is the low byte of the second header word, which drops from 5 to 4.
    version[4] = 4;
    seeds.push_back({"bad-version.cof", version});
    // A body that ends at once: read, with nothing in it.
    seeds.push_back({"header-only.cof", std::vector<uint8_t>(file.data.begin(), file.data.begin() + headerSize)});
  }
  return seeds;
}

}  // namespace testkit
