#pragma once
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testkit/maps.h"
#include "missions/action.h"
#include "missions/blocks.h"
#include "missions/compound.h"
#include "missions/executor.h"
#include "missions/pad.h"
#include "missions/script.h"
#include "missions_fixture.h"
#include "platform/files.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "testkit/harness.h"
#include "shell/anim.h"
#include "shell/disp.h"
#include "testkit/ani.h"
#include "units/flyerkind.h"
#include "units/VehParse.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/weapon.h"
#include "units/vehicle.h"
#include "world/object.h"
#include "world/grid.h"
#include "world/map.h"

// A mission script compiled from text in a folder of its own; the texts of
// its showmessage actions count its runs.
class ScriptTest : public MissionsTest {
 protected:
  bool vehicleWorld = false;
  void SetUp() override {
    MissionsTest::SetUp();
    oldDir = plat::CurrentDir();
    dir = testkit::MakeTempDir("script");
    plat::SetCurrentDir(dir);
    InitBasePath();
    ShutDownEventSystem();
    GameInfo.EventSystemOn = 1;
    InitNameTable();
    ClearPads();
    CompoundCount = 0;
    GameFrameReset();
    FramesPerSecond = 1;
  }
  void TearDown() override {
    if (vehicleWorld) {
      // The items first, through their kinds, while the grids they are
      // linked into still exist; the fixture's own records are not theirs.
      for (const auto& item : items) ItemIndexRemove(item.get());
      MapReset();
      FreeKindRecords();
      VehParseReset();
      FreeAnimFrames();
      WorldGridFree(&MapWorldGrid);
      DisplayGridFree(&MapDisplayGrid);
    }
    ShutDownEventSystem();
    plat::SetCurrentDir(oldDir);
    MissionsTest::TearDown();
  }

  // A flat 64 x 64-tile map on which jeeps and tanks can be made.
  void VehicleWorld() {
    vehicleWorld = true;
    MapReset();
    MapCreateBlank(64, 64);
    WorldGridInit(&MapWorldGrid, 1024, 1024);
    DisplayGridInit(&MapDisplayGrid, 1024, 1024);
    VehParseReset();
    for (int type : {0, 1}) {
      DefRowAppend(VehicleDefs, VehicleDef{type, 4, 80, -40, 100, 50, 100, 30, 2}, 50);
      const std::vector<uint8_t> body = testkit::WriteAni(testkit::VehicleAni(40, 24, 12));
      plat::MakeDirectories(dir + "/data/ani");
      std::ofstream(dir + "/data/ani/" + VehicleTypes[type].bodyAni, std::ios::binary)
          .write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    }
    SortVehicleDefs();
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  // Compiles the text and registers its compounds, as a level load does.
  int Compile(const std::string& text, const std::string& name = "m.txt") {
    Write(name, text);
    TokenList tokens{};
    int r = LoadScript(name.c_str(), &tokens);
    EventSystemStart();
    return r;
  }
  static int32_t Id(const char* name) {
    int32_t i = FindNameTableName(name);
    return i < 0 ? -1 : NameTable.entries[i].value;
  }
  static int32_t Index(const char* name) { return FindNameTableName(name); }
  static void Raise(const char* name, uint32_t uid = 0) {
    EventMessageSend(kEventControl, GetEventId(name), uid, 0, 0, 0, 0, 0, 0);
  }
  // How many console lines equal the text.
  static int Shown(const std::string& text) {
    int n = 0;
    for (const std::string& line : Console()) n += line == text;
    return n;
  }
  static bool ShownContaining(const std::string& part) {
    for (const std::string& line : Console())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // A live item with a script name.
  Item* NamedItem(const char* name, uint32_t uid, uint32_t type = kItemTypeObject) {
    items.push_back(std::make_unique<Item>(MakeItem(uid)));
    Item* item = items.back().get();
    item->Type = type;
    AllocItemUid(item, uid);
    if (name) item->NameIndex = BindItemScriptName(name, uid);
    return item;
  }
  static int CompoundsLinked() {
    int n = 0;
    for (Compound* c = CompoundList; c; c = c->next) ++n;
    return n;
  }

  std::string oldDir;
  std::string dir;
  std::vector<std::unique_ptr<Item>> items;
};
