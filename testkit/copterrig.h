#pragma once
// A small world for helicopters outside the test fixtures (fuzz targets,
// benchmarks): a flat map with its grids, the four copter types defined
// and their body animation in a scratch data folder. One rig at a time.
#include <cstdint>
#include <string_view>
#include <vector>

#include "testkit/corpus.h"
#include "testkit/datadir.h"

struct Copter;

namespace testkit {

class CopterRig {
 public:
  explicit CopterRig(int tiles = 64);
  ~CopterRig();
  CopterRig(const CopterRig&) = delete;
  CopterRig& operator=(const CopterRig&) = delete;

  // A copter of the army ("captain" makes the army's player copter); null
  // when refused.
  Copter* Add(const char* name, int x, int y, int altitude, int army, int type = 0);
  // Frees every copter made and the items of the index, and starts the
  // uids again.
  void Clear();
  const std::vector<Copter*>& Copters() const { return copters_; }

 private:
  ScratchDataDir root_;
  std::vector<Copter*> copters_;
};

// The body animation every rig type shows: one frame under each command.
std::vector<uint8_t> CopterBodyAni();
// Defines the four copter types the rigs fly, all showing "body.ani".
void DefineTestCopters();

// Seeds of "coptermsg" (a mode byte, then army messages, each with its
// u16 length first) and "coptersection" (a saved copter section: the
// 152-byte header, then the 1720-byte block).
std::vector<Seed> CopterFuzzSeeds(std::string_view target);

}  // namespace testkit
