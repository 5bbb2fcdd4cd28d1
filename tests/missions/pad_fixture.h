#pragma once
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "testkit/messages.h"
#include "../world/itemkind_fixture.h"
#include "missions/compound.h"
#include "missions/objscript.h"
#include "missions/pad.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "ui/dashboard.h"
#include "platform/files.h"
#include "shell/savestream.h"
#include "testkit/harness.h"

// Real items of every kind on a 64 x 64-tile map, with a mission script
// compiled as a level load does (events off while it compiles); pad and
// object events raised are recorded.
class PadWorldTest : public ItemKindTest {
 protected:
  void SetUp() override {
    ItemKindTest::SetUp();
    InitNameTable();
    ClearPads();
    FreeObjScripts();
    CompoundCount = 0;
    for (int type : {kEventPadActivated, kEventPadDeactivated}) EventAddListener(type, -1, 0, Record, this, 0, 0);
  }
  void TearDown() override {
    FreeObjScripts();
    ClearPads();
    ItemKindTest::TearDown();
  }

  int Compile(const std::string& text) {
    // Scripts are opened below the current folder, as the game opens them.
    std::ofstream(plat::CurrentDir() + "/padtest.txt", std::ios::binary) << text;
    TokenList tokens{};
    GameInfo.EventSystemOn = 0;
    const int r = LoadScript("padtest.txt", &tokens);
    GameInfo.EventSystemOn = 1;
    return r;
  }
  // Marks tiles (x, y in tiles) with a number-pad value, or a bit-pad bit
  // for numbers below 8.
  static void PadTiles(int number, std::initializer_list<std::pair<int, int>> tiles) {
    for (auto [x, y] : tiles) {
      const int tile = y * kTiles + x;
      if (number < 8) MapState.Layers.Bpad[tile] |= static_cast<uint8_t>(1 << number);
      else MapState.Layers.Npad[tile] = static_cast<uint8_t>(number);
    }
  }
  static uint32_t TileCentre(int x, int y) { return PackPoint(x * 16 + 8, y * 16 + 8); }
  // The pad events raised so far as (type, pad name) pairs, then forgotten.
  std::vector<std::pair<int32_t, std::string>> PadEvents() {
    std::vector<std::pair<int32_t, std::string>> out;
    for (const Raised& r : raised_)
      if (r.type == kEventPadActivated || r.type == kEventPadDeactivated)
        out.emplace_back(r.type, NameTableAt(r.subject) ? NameTableAt(r.subject)->name : "?");
    raised_.clear();
    return out;
  }
  static bool ShownContaining(const std::string& part) {
    for (const DashMessageRecord& r : DashMessagesShown())
      if (std::string(r.text).find(part) != std::string::npos) return true;
    return false;
  }
  static const PadRecord& Pad(const char* name) { return PadTable[NameTableAt(FindNameTableName(name))->value]; }
};

// A fuzz seed made by the game's own writer: written afresh with
// SKYVANE_WRITE_CORPUS=1, else the committed one must still load.
inline void CheckSeed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes,
                      int (*load)(SaveStream*)) {
  const std::string path = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/" + target + "/" + name;
  if (std::getenv("SKYVANE_WRITE_CORPUS")) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SaveStream s;
  SaveStreamOpenRead(&s, committed.data(), committed.size());
  EXPECT_EQ(load(&s), 1) << path;
}

using PadEvent = std::pair<int32_t, std::string>;
inline PadEvent On(const char* pad) { return {kEventPadActivated, pad}; }
inline PadEvent Off(const char* pad) { return {kEventPadDeactivated, pad}; }
