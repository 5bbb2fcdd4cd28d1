#pragma once
#include "testkit/resets.h"
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "testkit/armycapture.h"
#include "missions/event.h"
#include "missions/timers.h"
#include "shell/army.h"
#include "shell/gameframe.h"
#include "ui/options.h"
#include "testkit/combat.h"
#include "testkit/itemworld.h"
#include "units/airmine.h"
#include "units/balloon.h"
#include "units/explosions.h"
#include "units/vehicle.h"
#include "units/puck.h"
#include "units/weapon.h"
#include "units/winchable.h"
#include "world/objdefs.h"
#include "world/itemkind.h"
#include "world/itemmsg.h"
#include "testkit/objects.h"
#include "world/object.h"
#include "world_fixture.h"

// The world of WorldTest with the event bus on, a single-player game, and
// every kind's definitions and animations, so items are made by their
// kinds' own constructors; events raised are recorded.
class ItemKindTest : public WorldTest {
 public:
  struct Raised {
    int32_t type, subject;
    uint32_t uid;
    int32_t mask, secondId;
    uint32_t secondUid;
  };

  void SetUp() override {
    WorldTest::SetUp();
    ItemKindReset();
    ArmyReset();
    kinds_.emplace();
    BuildObjectWorld();
    testkit::AddWeaponTemplates();  // every weapon type
    EventBusReset();
    TimersClear();
    *gpComm = Comm{};
    gpComm->connected = 1;
    ArmyMessagesSent().clear();
    MpOptions = MpGameOptions{};
    MissionEndRequest = 0;
    InfiniteLifeOption = 0;
    GameInfo.EventSystemOn = 1;
    GameInfo.MenuState = 44;
    GameInfo.NextEventId = 100000;
    raised_.clear();
    for (int type : {kEventControl, kEventItemDestroyed, kEventItemHit, kEventItemHealed, kEventItemPickedup,
                     kEventItemDropped})
      EventAddListener(type, -1, 0, Record, this, 0, 0);
  }

  void TearDown() override {
    FreeAllItems();
    EventBusReset();
    TimersClear();
    kinds_.reset();
    FreeObjectRegistries();
    testkit::ResetObjects();
    GameInfo.NetworkMode = 0;
    *gpComm = Comm{};
    LocalArmy = 0;
    WorldTest::TearDown();
  }

  // Images and definitions of a few objects, the registries made: a rock,
  // a tree, a wall with a damage frame 3, two bridge pieces, a crate with an
  // animation frame 5, the mine and a power-up picture.
  static void BuildObjectWorld() {
    testkit::OpenObjectImages({{20, 1, 0, 16, 16, 8, 8},
                               {22, 1, 0, 16, 32, 8, 30},
                               {26, 2, 0, 32, 16, 16, 8},
                               {26, 2, 3, 32, 16, 16, 8},
                               {27, 1, 0, 32, 16, 16, 8},
                               {27, 2, 0, 32, 16, 16, 8},
                               {43, 3, 0, 16, 16, 8, 8},
                               {43, 3, 5, 16, 16, 8, 8},
                               {29, 11, 0, 8, 8, 4, 4},
                               {45, 4, 0, 16, 16, 8, 8}});
    ASSERT_EQ(testkit::ReadObjectDefinitions("rocks 1 0 0 0x1 10 8 0 0 0 0 0\n"
                                             "trees 1 0 0 0x1001 100 30 0 0 0 0 0\n"
                                             "wall 2 0 0 0x1 40 20 15 0 0 0 0\n"
                                             "wall 2 3 0 0x1 5 20 15 0 0 0 0\n"
                                             "bridge 1 0 0 0x1 100 4 0 0 0 0 0\n"
                                             "bridge 2 0 0 0x1 100 4 0 0 0 0 0\n"
                                             "miscellaneous 3 0 0 0x1 20 10 0 0 0 0 0\n"
                                             "miscellaneous 3 5 0 0x1 20 10 0 0 0 0 0\n"
                                             "barrel 11 0 0 0x1 1 4 0 0 0 0 0\n"),
              1);
    InitObjectRegistries();
  }

  static void Record(int32_t type, int32_t subject, uint32_t uid, int32_t mask, int32_t secondId,
                     uint32_t secondUid, int32_t, void* self) {
    auto* test = static_cast<ItemKindTest*>(self);
    test->raised_.push_back({type, subject, uid, mask, secondId, secondUid});
    // What a script listening to the event does, at once.
    if (test->onRaised_) test->onRaised_(test->raised_.back());
  }

  // A network game hosted here, this machine running army 0; the player of
  // army 1 (id 3) is on another machine. Messages are taken from both.
  static constexpr int32_t kHostId = 2, kPeerId = 3;
  static void HostNetworkGame() {
    GameInfo.NetworkMode = 1;
    gpComm->isHost = 1;
    gpComm->hostId = kHostId;
    gpComm->sessionOpen = 1;
    gpComm->numPlayers = 2;
    gpComm->players[0].dpId = kHostId;
    gpComm->players[0].inUse = 1;
    gpComm->players[1].dpId = kPeerId;
    gpComm->players[1].inUse = 1;
    gpComm->players[1].remote = 1;
    LocalArmy = 0;
  }

  // A unit of a kind, made by its kind's constructor, with 100 health and
  // under the player's control (not AI-controlled): a truck (no weapons of
  // its own) for a vehicle, a trooper with empty hands.
  static Item* Unit(uint32_t type, int army, int x = 200, int y = 200, uint32_t uid = 0) {
    Item* unit = nullptr;
    switch (type) {
      case kItemTypeVehicle: unit = VehicleCreate(3, nullptr, x, y, army, army, kItemMap, 1, uid, 0, kGroundAltitude); break;
      case kItemTypeTrooper: unit = EmptyHanded(Trooper(army, x, y, uid)); break;
      case kItemTypeCreature: unit = Creature(army, x, y, uid); break;
      case kItemTypeBalloon: unit = Balloon(army, x, y, uid); break;
      case kItemTypeCopter: unit = Copter(army, x, y, uid); break;
      case kItemTypePuck: unit = Puck(army, x, y); break;
      case kItemTypeAirmine: unit = Airmine(army, x, y); break;
      default: ADD_FAILURE() << "no unit kind " << type; return nullptr;
    }
    if (!unit) return nullptr;
    unit->Health = unit->FullHealth = 100;
    AsUnit(unit)->AiControlled = 0;
    return unit;
  }
  // The trooper with its slots emptied (the weapons stay in the world).
  static Item* EmptyHanded(Item* trooper) {
    if (trooper)
      for (uint32_t& uid : AsUnit(trooper)->SlotUids) uid = 0;
    return trooper;
  }

  // Real items, made by their kinds' constructors as a load or a message
  // makes them (any army; uid 0: the army's next).
  static Item* Trooper(int army, int x = 200, int y = 200, uint32_t uid = 0, int type = 0, const char* name = nullptr) {
    return CreateTrooper(name, x, y, GetArmyColor(army), army, kItemMap, 1, uid, 0, -1, type, 1, 0, kGroundAltitude);
  }
  static Item* Creature(int army, int x = 200, int y = 200, uint32_t uid = 0, int type = kInsectRoach) {
    return CreatureCreate(type, nullptr, x, y, kGroundAltitude, army, kItemMap, 1, uid);
  }
  static Item* Balloon(int army, int x = 200, int y = 200, uint32_t uid = 0) {
    return BalloonCreate(0, nullptr, x, y, kGroundAltitude, GetArmyColor(army), army, kItemMap, 1, uid, 0);
  }
  static Item* Puck(int army, int x = 200, int y = 200) {
    return MakePuck(0, nullptr, x, y, kGroundAltitude, GetArmyColor(army), army, kItemMap, 1, 0, 0);
  }
  static Item* Airmine(int army, int x = 200, int y = 200) {
    return AirmineCreate(0, nullptr, x, y, kGroundAltitude, GetArmyColor(army), army, kItemMap, 1, 0, 0);
  }
  static Item* Copter(int army, int x = 200, int y = 200, uint32_t uid = 0) {
    return CopterItemOrNull(CopterCreate(0, nullptr, x, y, 0, GetArmyColor(army), army, kItemMap, 1, uid, 0));
  }
  static Item* Winchable(int army, int x = 200, int y = 200, uint32_t uid = 0) {
    auto* record = static_cast<struct Winchable*>(std::calloc(1, sizeof(struct Winchable)));
    if (WinchableCreate(record, 0, nullptr, x, y, 0, army, kItemMap, 0, uid, 0)) return &record->item;
    std::free(record);
    return nullptr;
  }
  // A weapon item of the type and count from its registered template.
  Item* Weapon(int type, int count, int army, int x = 200, int y = 200, uint32_t uid = 0) {
    const int templateIndex = TemplateIndexOfId(MakeObjId(45, type, 0));
    return WeaponCreate(nullptr, army, templateIndex, PackPoint(x, y), kItemMap, count, 1, uid);
  }
  // A plain blast (no picture, no cause) dealing damage around it, in its
  // own name, on its first update; damage 0 deals none.
  static Item* Blast(int army, int x = 200, int y = 200, uint32_t uid = 0, int damage = 0) {
    Item* blast = CreateExplosion(x, y, 0, 140, army, 0, 0, damage, 0, uid);
    if (blast) AsExplosion(blast)->ownerUid = blast->Uid;
    return blast;
  }

  std::vector<int32_t> RaisedTypes() const {
    std::vector<int32_t> types;
    for (const Raised& r : raised_) types.push_back(r.type);
    return types;
  }

  // Kinds of the item messages sent (the event messages left out).
  static std::vector<uint16_t> SentKinds() {
    std::vector<uint16_t> kinds;
    for (const auto& m : ArmyMessagesSent())
      if (m[2] != kMsgEvent) kinds.push_back(static_cast<uint16_t>(m[2] | m[3] << 8));
    return kinds;
  }

  std::vector<Raised> raised_;
  std::function<void(const Raised&)> onRaised_;
  std::optional<testkit::ItemKinds> kinds_;
};
