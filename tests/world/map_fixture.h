#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testkit/maps.h"
#include "platform/files.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "testkit/harness.h"
#include "world/map.h"
#include "testkit/objects.h"
#include "world/object.h"
#include "world/occupancy.h"
#include "world/path.h"
#include "world/region.h"
#include "world/mapview.h"

// A clean game with no map; every test starts and ends here.
class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    GameInfo = GameInfoRecord{};
    MapReset();
    testkit::ResetObjects();
    ItemIndexReset();
  }
  void TearDown() override {
    MapReset();
    testkit::ResetObjects();
    ItemIndexReset();
    FileioReset();
  }

  // A map built in memory: MOVE, TRIG and REGN as given (empty: zero), then
  // the edge ring, the occupancy counts and the regions as a load makes them.
  static void BuildMap(int w, int h, const std::vector<uint8_t>& move, const std::vector<uint8_t>& trig = {},
                       const std::vector<uint8_t>& regn = {}) {
    ASSERT_EQ(MapCreateBlank(w, h), 1);
    MapLayers& l = MapState.Layers;
    if (!move.empty()) std::memcpy(l.Move, move.data(), static_cast<size_t>(w) * h);
    if (!trig.empty()) std::memcpy(l.Trig, trig.data(), static_cast<size_t>(w) * h);
    if (!regn.empty()) std::memcpy(l.Regn, regn.data(), static_cast<size_t>(w) * h);
    FinishMapLayers();
    BuildRegionLinks();
  }

  // Map rows as text: '.' open, '#' blocked (MOVE 15), '~' water; digits in
  // the region rows give regions.
  static std::vector<uint8_t> MoveFromRows(const std::vector<std::string>& rows) {
    std::vector<uint8_t> out;
    for (const std::string& r : rows)
      for (char c : r) out.push_back(c == '#' ? 15 : 0);
    return out;
  }
  static std::vector<uint8_t> TrigFromRows(const std::vector<std::string>& rows) {
    std::vector<uint8_t> out;
    for (const std::string& r : rows)
      for (char c : r) out.push_back(c == '~' ? kTrigWater : 0);
    return out;
  }
  static std::vector<uint8_t> RegnFromRows(const std::vector<std::string>& rows) {
    std::vector<uint8_t> out;
    for (const std::string& r : rows)
      for (char c : r) out.push_back(c >= '1' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : 0);
    return out;
  }

  static uint16_t Tile(int col, int row) { return static_cast<uint16_t>(row * MapState.Header.Width + col); }
};
