#include "testkit/unitseeds.h"

#include <string>

#include "testkit/bytes.h"
#include "testkit/deffiles.h"
#include "testkit/vehiclefix.h"

namespace testkit {

namespace {

constexpr size_t kBlockSize = 1312;  // file offsets 208..1519
size_t At(size_t fileOffset) { return fileOffset - 208; }

std::vector<uint8_t> WithSelector(uint8_t selector, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out{selector};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> Text(const DefFile& f) { return std::vector<uint8_t>(f.text.begin(), f.text.end()); }

}  // namespace

std::vector<uint8_t> CleanUnitBlock() {
  Bytes b;
  b.Zeros(kBlockSize);
  b.PutU32At(At(300), 0xFFFFFFFF);  // no formation slot
  b.PutU32At(At(1508), 5);          // no disguise
  return b.data;
}

std::vector<Seed> UnitFuzzSeeds(std::string_view target) {
  std::vector<Seed> seeds;
  if (target == "aai") {
    DefFile all;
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
    bad.Record("stingerguy", {"q", "1"}).Record("ackackgun", {"1"});
    seeds.push_back({"bad-difficulty.aai", WithSelector('d', Text(bad))});
    seeds.push_back({"vehicle.fix", WithSelector(0, WriteVehicleFix({{500, 64}, {7, 128}}))});
    seeds.push_back({"bad-count.fix", WithSelector(0, WriteVehicleFix({{1, 0}}, 501))});
  } else if (target == "unitsection") {
    std::vector<uint8_t> good = {2, 3};  // army 2, a vehicle
    const std::vector<uint8_t> block = CleanUnitBlock();
    good.insert(good.end(), block.begin(), block.end());
    Bytes followers;
    followers.U32(2);
    followers.U32(0x4003E8);
    followers.U32(0x4003E9);
    std::vector<uint8_t> withFollowers = good;
    withFollowers.insert(withFollowers.end(), followers.data.begin(), followers.data.end());
    seeds.push_back({"vehicle-with-followers.bin", withFollowers});
    std::vector<uint8_t> badRemap = good;
    badRemap[2 + At(1500)] = 9;
    seeds.push_back({"bad-remap.bin", badRemap});
  }
  return seeds;
}

}  // namespace testkit
