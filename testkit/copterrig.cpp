/*
 * Runs a small world for copter tests, with its own data folder, test definitions and a body
 * animation, and builds seeds for copter messages and saved copters. The constructor resets the
 * game's globals before filling them, Add puts copters in, Clear empties the world for reuse, and
 * the destructor undoes the rest. Because that state is global, only one rig or similar world can
 * be in use at a time.
 */
#include "testkit/resets.h"
#include "testkit/maps.h"
#include "testkit/items.h"
#include "testkit/objects.h"
#include "testkit/copterrig.h"

#include <cstdio>
#include <cstring>

#include "missions/nametable.h"
#include "net/comm.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/army.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/savestream.h"
#include "ui/options.h"
#include "testkit/ani.h"
#include "testkit/combat.h"
#include "units/CopParse.h"
#include "units/copter.h"
#include "units/unitdefs.h"
#include "world/weaponslots.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/itemkind.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/objdefs.h"
#include "world/position.h"
#include "testkit/damage.h"

namespace testkit {

// One frame block is enough: each listed id gets a sequence with the same arguments, so a copter
// can switch animation without needing real art.
std::vector<uint8_t> CopterBodyAni() {
  AniFile file;
  file.frames.push_back(AniBlock(16, 16, 20));
  for (int id : {300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 313, 315, 316, 500, 610})
    file.commands.push_back(AniSequence(id, 0, 1, 1, 100, 0, false));
  return WriteAni(file);
}

CopterRig::CopterRig(int tiles) {
  plat::Init(plat::Backend::Test);
  InitTrigTables();
  GameInfo = GameInfoRecord{};
  LocalArmy = 0;
  testkit::ResetObjects();
  testkit::RecordDamage(true);
  ClearNameTable();
  PositionReset();
  MapReset();
  MapCreateBlank(tiles, tiles);
  const int pixels = tiles * 16;
  MapState.PlayArea = Rect{0, 0, pixels, pixels};
  WorldGridInit(&MapWorldGrid, pixels, pixels);
  DisplayGridInit(&MapDisplayGrid, pixels, pixels);
  // 66 ms a frame goes with 15 frames a second, as 1000 / 15 is about 66.7.
  GameInfo.FrameStepMs = 66;
  GameInfo.FrameSeconds = 0.066f;
  FramesPerSecond = 15;
  FileioReset();
  // The current folder moves to the rig's own root before the base path is set up and the
  // animation is stored there.
  plat::SetCurrentDir(root_.Path());
  InitBasePath();
  root_.Put("data/ani/body.ani", CopterBodyAni());
  UnitDefsReset();
  CopterReset();
  CreateArmyForces();
  DefineTestCopters();
  // The registries are emptied before the weapon templates go in; the other way round the
  // templates would be lost.
  FreeObjectRegistries();
  AddWeaponTemplates();
  // 72 is the weapon type that DefineTestCopters gives each copter. AddWeaponTemplates registers
  // only object templates, so the range in the weapon row has to be set here.
  WeaponInfo[72].range = 300;
}

// All types fly alike and share one body animation; only the slot count differs, 16 for type 2 and
// 8 for the others. Sorting waits until the last definition is in.
void DefineTestCopters() {
  for (int t = 0; t < kCopterTypeCount; ++t) {
    CopterDef d{};
    d.type = t;
    d.slotCount = t == 2 ? 16 : 8;
    d.coastTurnRate = 64;
    d.maxSpeed = 200;
    d.brakeRate = 100;
    d.climbRate = 50;
    d.accelRate = 100;
    d.turnRate = 128;
    d.health = 200;
    d.collisionDamage = 5;
    d.weaponType = 72;
    d.height = 32;
    d.clearance = 40;
    d.thrustTurnRate = 128;
    std::snprintf(d.bodyAni, sizeof d.bodyAni, "body.ani");
    AddCopterDef(d);
  }
  SortCopterDefs();
}

// Returns null when the copter can't be created, and then nothing is recorded.
Copter* CopterRig::Add(const char* name, int x, int y, int altitude, int army, int type) {
  Copter* c = CopterCreate(type, name, x, y, altitude, army, army, kItemMap, 1, 0, 0);
  if (c) copters_.push_back(c);
  return c;
}

// Leaves the map, grids and definitions in place, so new copters can be added straight afterwards.
// The loop ends only because each FreeItem takes its entry out of the index.
void CopterRig::Clear() {
  // Everything in the rig's world, through the item dispatch, so each kind
  // leaves the grid before its record goes.
  while (WorldItemIndex.count > 0) FreeItem(WorldItemIndex.entries[WorldItemIndex.count - 1].item, 1);
  // The loop above has already freed these copters along with everything else, so their pointers
  // are just dropped.
  copters_.clear();
  ItemIndexReset();
  CreateArmyForces();
  ClearNameTable();
  // These globals may still point at items that were just freed.
  GameInfo.ControlledUnit = nullptr;
  GameInfo.CameraFocusItem = nullptr;
  std::memset(GameInfo.NetSlotUnits, 0, sizeof GameInfo.NetSlotUnits);
}

// Clear runs first, because freeing items still needs the grids, definitions and registries that
// go below.
CopterRig::~CopterRig() {
  Clear();
  testkit::RecordDamage(false);
  testkit::ResetObjects();
  FreeObjectRegistries();
  FreeArmyForces();
  CopterReset();
  FreeCopterDefs();
  UnitDefsReset();
  WorldGridFree(&MapWorldGrid);
  DisplayGridFree(&MapDisplayGrid);
  MapReset();
  FreeAnimFrames();
  FileioReset();
}

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

// Uids as the rig makes them: army << 21 | serial from 1000.
constexpr uint32_t Uid(int army, uint32_t serial) { return static_cast<uint32_t>(army) << 21 | serial; }

// The two-byte length in front doesn't count itself: a 28-byte message is preceded by 0x1C, 0x00.
std::vector<uint8_t> Framed(std::vector<uint8_t> message) {
  std::vector<uint8_t> out;
  Put16(out, static_cast<uint32_t>(message.size()));
  out.insert(out.end(), message.begin(), message.end());
  return out;
}

// Here the length does count itself: 8 bytes of header, 4 of flags and serial, then the parts, so
// two bytes of parts give 14.
std::vector<uint8_t> StateBatch(uint32_t serial, uint32_t flags, const std::vector<uint8_t>& parts) {
  std::vector<uint8_t> m;
  Put16(m, static_cast<uint32_t>(8 + 4 + parts.size()));
  Put16(m, kCopterStateMsg);
  Put32(m, 0);
  const uint32_t head = flags | serial;
  // Unlike the other fields, this word goes out high byte first: 0x10000000 with serial 1000 is
  // sent as 10 00 03 E8.
  for (int s = 24; s >= 0; s -= 8) m.push_back(static_cast<uint8_t>(head >> s));
  m.insert(m.end(), parts.begin(), parts.end());
  return m;
}

// The fields add up to 28 bytes, which the size written first has to match.
std::vector<uint8_t> ActionMessage(uint32_t copter, uint32_t item, int kind, int slot) {
  std::vector<uint8_t> m;
  Put16(m, kCopterActionMsgSize);
  Put16(m, eCOPTER_PICKUP_MESSAGE);
  Put32(m, copter);
  Put32(m, item);
  Put16(m, 400);
  Put16(m, 400);
  Put32(m, 0);
  Put32(m, static_cast<uint32_t>(kind));
  Put32(m, static_cast<uint32_t>(slot));
  return m;
}

}  // namespace

std::vector<Seed> CopterFuzzSeeds(std::string_view target) {
  std::vector<Seed> seeds;
  if (target == "coptermsg") {
    // Mode byte: bit 0 host, bits 1..2 the sender's army. The rig's copter
    // of army 1 is serial 1000.
    std::vector<uint8_t> moves{0x02};
    const std::vector<uint8_t> all{0x10, 0x01, 0x20, 0x02, 0x40, 0x80, 0x50, 0x02, 0x01, 0xFE, 0xFF, 100, 0,
                                   0x39, 0, 0, 1, 0, 0, 2, 10, 0, 20, 0, 30, 0, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 6};
    for (auto& b : Framed(StateBatch(1000, 0xFA000000u, all))) moves.push_back(b);
    for (auto& b : Framed(StateBatch(1000, 0x10000000u, {0x42, 1}))) moves.push_back(b);
    seeds.emplace_back("state-batch", moves);
    // 0x03 sets the host bit and names army 1 as the sender.
    std::vector<uint8_t> host{0x03};
    // Uid(1, 1000) is 2097152 + 1000 = 2098152, the rig's copter of army 1.
    for (auto& b : Framed(ActionMessage(Uid(1, 1000), Uid(0, 1001), 0, 2))) host.push_back(b);
    for (auto& b : Framed(ActionMessage(Uid(1, 1000), Uid(0, 1001), 1, 1))) host.push_back(b);
    seeds.emplace_back("host-wants", host);
    // 0x00 is a machine that isn't the host, receiving from army 0.
    std::vector<uint8_t> client{0x00};
    for (auto& b : Framed(ActionMessage(Uid(1, 1000), Uid(0, 1001), 6, 0))) client.push_back(b);
    for (auto& b : Framed(ActionMessage(Uid(1, 1000), Uid(0, 1001), 7, 0))) client.push_back(b);
    seeds.emplace_back("client-answers", client);
    std::vector<uint8_t> bad{0x02};
    for (auto& b : Framed(StateBatch(1000, 0x10000000u, {0x07, 9}))) bad.push_back(b);
    seeds.emplace_back("bad-state", bad);
  } else if (target == "coptersection") {
    // Making this rig resets the global world, so these seeds must not be requested while another
    // fixture's world is in use.
    CopterRig rig;
    // A new copter takes the player's auto-combat option: the seeds are the
    // same whatever an earlier test left it at.
    const int32_t option = AutoCombatOption;
    AutoCombatOption = 1;
    Copter* c = rig.Add("captain", 300, 300, 80, 0);
    // Restored before the null check, so a failed Add can't leave the option changed.
    AutoCombatOption = option;
    if (c) {
      // The item header, then the copter's block.
      SaveStream s;
      WriteBytes(&s, &c->unit.item, kItemSavedSize);
      CopterSave(&s, c);
      seeds.emplace_back("player-copter", s.data);
      std::vector<uint8_t> bad = s.data;
      // Lands 1696 - 208 = 1488 bytes into the copter's block, which follows the item header.
      bad[kItemSavedSize + 1696 - 208] = 9;
      seeds.emplace_back("bad-flight-state", bad);
    }
  }
  return seeds;
}

}  // namespace testkit
