// The copter record: creation, the player copter, deploy, damage, the
// crash, footprints, the camera lead and the saved section.
#include "units/copter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "missions/event.h"
#include "missions/nametable.h"
#include "missions/pad.h"
#include "net/comm.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/disp.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "ui/dashboard.h"
#include "ui/options.h"
#include "units/CopParse.h"
#include "units/VehParse.h"
#include "units/WeapParse.h"
#include "units/copterglobals.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "units/orders.h"
#include "units/selection.h"
#include "world/weaponslots.h"
#include "world/itemkind.h"
#include "world/itemmsg.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "units/aiming.h"
#include "units/air.h"
#include "units/carryover.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/projectile.h"
#include "units/selection.h"
#include "units/target.h"
#include "units/trooperplayer.h"
#include "units/unit.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/occupancy.h"
#include "world/position.h"

// State shared by every copter. Display parts point straight at the pictures held here instead of
// owning copies, so freeing them while a copter is still drawn leaves its parts pointing at freed
// pictures.
CopterModuleState CopterGlobals;

namespace {

constexpr int kHoverCommand = 300;
constexpr int kGunFireCommand = 315;
constexpr int kGunIdleCommand = 316;
constexpr int kLightCommand = 610;
constexpr int kChaffWeapon = 84;
constexpr int kBeaconWeapon = 100;

bool NetGame() { return GameInfo.NetworkMode != 0; }
uint32_t Now() { return GameInfo.GameClockMs; }

bool IsCaptainName(const char* name) { return name && (!std::strcmp(name, "captain") || !std::strcmp(name, "Captain")); }

// "body.ani" -> "body_sha.ani".
void ShadowName(const char* name, char* out, size_t size) {
  std::snprintf(out, size, "%s", name);
  // Only the last dot counts, and a name without one simply gets the suffix. Both writes are
  // bounded by the buffer, so a name that is too long comes out cut short.
  char* dot = std::strrchr(out, '.');
  if (dot) *dot = 0;
  const size_t used = std::strlen(out);
  std::snprintf(out + used, size - used, "_sha.ani");
}

// Returns true at once for a set already in memory, which lets copters and types share one.
// Otherwise it changes the current folder to the animation data and leaves it there.
bool LoadAnimOnce(const char* name, Anim* anim) {
  if (AnimIsLoaded(anim)) return true;
  if (!name || !*name || !ChangeToDataDir("data\\ani")) return false;
  // Colours 0..9 are the army's slots, drawn through the copter's table.
  return AnimLoad(name, anim, nullptr, 10, kBitmapRleArmy) != 0;
}

// A set that is not loaded leaves the part with its old picture, but the part is shown all the
// same.
void ShowPart(DisplayElement* e, Anim* anim, int command) {
  if (!e) return;
  if (anim && AnimIsLoaded(anim)) {
    e->anim = anim;
    AnimSetCommand(e, command, 1, 0);
  }
  DisplayElementShow(e);
}

// In a solo game the load is let go at the copter's own position. In a net game the machine
// running the army sends the release as an action, and other machines do nothing. A uid whose item
// is gone is just cleared.
void ReleaseCarriedOnDeath(Copter* c) {
  Item* carried = ItemFromUid(c->carriedUid);
  if (!carried) {
    c->carriedUid = 0;
    return;
  }
  Item* self = CopterItem(c);
  if (!NetGame()) {
    const int ground = GroundHeightAtTile(self->Tile);
    // The platform height counts only when above zero: with platform 0 and ground 40 the load is
    // released to 40.
    const int height = c->flyer.platformHeight > 0 ? c->flyer.platformHeight : ground;
    WinchReleaseItem(c, carried, PackPoint(self->X, self->Y), height);
  } else if (ArmyIsLocal(self->Army)) {
    CopterSendAction(c, carried, WANT_WINCHOFF, 0);
  }
}

// Puts the copter in slot 0 of its army, which is where GetArmyCopter looks, and hands it from the
// AI to a player. Camera, selection and control follow only when the army is the local one.
void BecomePlayerCopter(Copter* c) {
  Item* self = CopterItem(c);
  c->unit.AiControlled = 0;
  c->isPlayerCopter = 1;
  if (self->Army >= 0 && self->Army <= 3) GameInfo.NetSlotUnits[self->Army][0] = self->Uid;
  if (self->Army != LocalArmy) return;
  MapState.CameraTarget = MapState.CameraCentre = MapPoint{self->X, self->Y};
  c->autoCombat = AutoCombatOption;
  // A resumed game already has the focus on this copter: the focus before
  // it stays the previous one.
  if (GameInfo.CameraFocusUid != self->Uid) {
    GameInfo.PrevFocusItem = GameInfo.CameraFocusItem;
    GameInfo.PrevFocusUid = GameInfo.CameraFocusUid;
  }
  GameInfo.CameraFocusItem = self;
  GameInfo.CameraFocusUid = self->Uid;
  GameInfo.CameraFollowState = 1;
  GameInfo.CameraJump = 1;
  // While an input log is active, selection and control are left as they are.
  if (!InputLogActive) {
    SelectionClear();
    SelectionAdd(self, 0);
    SetControlledUnit(self);
  }
}

// Gives the local player control of a living copter that is already marked as the player's.
// Nothing happens while the console is being typed in or an input log is active.
void TakeControlIfLocalPlayer(Copter* c) {
  Item* self = CopterItem(c);
  if (!c->isPlayerCopter || self->Army != LocalArmy || self->Health <= 0) return;
  if (GameInfo.ControlledUnit == self || ConsoleTyping || InputLogActive) return;
  SelectionClear();
  SelectionAdd(self, 0);
  SetControlledUnit(self);
}

// Wiping the flight control also sets the desired facing and heading to 0. CopterCreate and a full
// CopterDeploy therefore write them again after this call; without that the copter would be asked
// to turn to facing 0.
void ClearTimers(Copter* c) {
  c->smokeTime = c->burnTime = c->blinkTime = c->bobTime = c->animChangeTime = 0;
  c->malfunction = 0;
  c->unit.SelectedSlot = 0;
  c->bladesUntil = c->ecmUntil = 0;
  std::memset(&c->flyer.control, 0, sizeof c->flyer.control);
}

// The footprint is chosen by the current facing. It is built from the body picture, so none is
// given while that picture is not loaded.
const FootprintRecord* OwnFootprint(const Item* item) {
  const Copter* c = AsCopter(item);
  if (!c) return nullptr;
  const int type = c->flyer.subtype;
  if (type < 0 || type >= kCopterTypeCount || !AnimIsLoaded(&CopterGlobals.types[type].body)) return nullptr;
  return &CopterGlobals.types[type].footprints[item->Facing];
}

}  // namespace

int IsPlayerCopter(const Item* item) {
  const Copter* c = AsCopter(item);
  return c ? c->isPlayerCopter : 0;
}
// An item that is not a copter reads as landed, so callers need not test the type first. The
// getters below follow the same pattern with their own neutral values.
int32_t CopterFlightState(const Item* item) {
  const Copter* c = AsCopter(item);
  return c ? c->flightState : kLanded;
}
uint32_t CopterCarriedUid(const Item* item) {
  const Copter* c = AsCopter(item);
  return c ? c->carriedUid : 0;
}
// Shifts the copter's altitude by what hangs below it. At altitude 100 this gives 101 with no
// load, 90 with a weapon and 48 with a load 32 high. A load height of exactly -20 is singled out
// and gives 120, where the last formula would give 100.
int CopterMinGroundHeight(const Item* item) {
  const Copter* c = AsCopter(item);
  if (!c) return 0;
  const Item* load = c->carriedUid ? ItemFromUid(c->carriedUid) : nullptr;
  if (!load) return item->Altitude + 1;
  if (load->Type == kItemTypeWeapon) return item->Altitude - 10;
  if (load->Height == -20) return item->Altitude + 20;
  return item->Altitude - load->Height - 20;
}
void CopterSetCarriedUid(Item* item, uint32_t uid) {
  if (Copter* c = AsCopter(item)) c->carriedUid = uid;
}
int32_t CopterWinchState(const Item* item) {
  const Copter* c = AsCopter(item);
  return c ? c->winchState : kRetracted;
}
int16_t CopterHookAltitude(const Item* item) {
  const Copter* c = AsCopter(item);
  return c ? c->hookAltitude : 0;
}
int16_t CopterAltitudeOffset(const Item* item) {
  const Copter* c = AsCopter(item);
  return c ? c->altitudeOffset : 0;
}
// Searches only the copters registered in slot 0 of armies 0 to 3, so a load held by some other
// copter is not found.
Item* PlayerCopterCarrying(const Item* item) {
  if (!item) return nullptr;
  for (int army = 0; army < 4; ++army) {
    Copter* c = GetArmyCopter(army);
    if (c && c->carriedUid == item->Uid) return CopterItem(c);
  }
  return nullptr;
}
void CopterSetExtraDepths(Item* item, int32_t depth) {
  if (Copter* c = AsCopter(item)) c->ropeElement.depth = c->ropeShadowElement.depth = depth;
}

uint32_t CopterStealthEnd(const Item* item) {
  const Copter* c = AsCopter(item);
  return c ? c->bladesUntil : 0;
}
int32_t CopterStealthRadius(const Item* item) {
  const Copter* c = AsCopter(item);
  return c ? c->bladesValue : 0;
}
// CarryoverBuild calls this just before the record is written. Current speed, wanted speed and
// thrust are all zeroed, so the saved copter holds none of them for the next mission.
void CopterClearForCarryover(Item* item) {
  Copter* c = AsCopter(item);
  if (!c) return;
  item->Speed = 0;
  c->flyer.control.desiredSpeed = 0;
  c->flyer.thrust = 0;
}

// Goes through the uid on every call instead of keeping a pointer, so a copter that has been freed
// shows up as null. Army 4 is allowed for copters but has no slot here, so it gives null too.
Copter* GetArmyCopter(int army) {
  if (army < 0 || army > 3) return nullptr;
  return AsCopter(ItemFromUid(GameInfo.NetSlotUnits[army][0]));
}

// Only the body picture decides the result. Shadows, guns and lights may fail to load and the type
// still counts as loaded; CopterCreate then leaves those parts without a picture.
int CopterLoadType(int type) {
  const CopterDef* def = FindCopterDef(type);
  if (!def || type < 0 || type >= kCopterTypeCount) {
    DebugPrint("Copter .ani aai entry not found for type %d", type);
    return 0;
  }
  // The sounds are asked for even when the pictures stayed loaded: the
  // sound rows may have been let go since.
  // The beacon too: a player's copter is made with one, and its sound would
  // otherwise load in the middle of the mission.
  for (int w : {def->weaponType, 102, 113, 114, kChaffWeapon, kBeaconWeapon}) WeaponTypePreload(w);
  // Each column belongs to one copter type: type 2 asks for rows 86, 75, 97, 109 and 113. The
  // third line holds the sounds CopterCrashStep plays at the end of a crash.
  static const int kRows[5][4] = {{84, 85, 86, 87}, {73, 74, 75, 76}, {95, 96, 97, 98}, {107, 108, 109, 110},
                                  {111, 112, 113, 114}};
  for (const auto& row : kRows) PreloadSfxRow(row[type]);
  for (int row : {12, 13, 28, 25, 183, 27, 26}) PreloadSfxRow(row);
  CopterTypeAssets& a = CopterGlobals.types[type];
  if (AnimIsLoaded(&a.body)) return 1;
  char name[kAniNameSize + 8];
  if (!LoadAnimOnce(def->bodyAni, &a.body)) return 0;
  // If no footprint can be built, a blank one stands in and loading goes on.
  if (!AnimBuildFootprint(&a.body, kHoverCommand, a.footprints, &a.footprintRect)) {
    std::memset(a.footprints, 0, sizeof a.footprints);
  }
  ShadowName(def->bodyAni, name, sizeof name);
  LoadAnimOnce(name, &a.bodyShadow);
  if (def->gunAni[0]) {
    LoadAnimOnce(def->gunAni, &a.second);
    ShadowName(def->gunAni, name, sizeof name);
    LoadAnimOnce(name, &a.secondShadow);
  }
  // These three sets are shared by all types, so after the first type has loaded them the calls
  // return at once.
  LoadAnimOnce("attackfwdgun.ani", &CopterGlobals.forwardGuns[0]);
  LoadAnimOnce("scoutfwdgun.ani", &CopterGlobals.forwardGuns[1]);
  LoadAnimOnce("copterblink.ani", &CopterGlobals.lights);
  return 1;
}

// Makes a complete copter, or returns null with nothing left behind. A fresh copter can be made
// only for an army this machine runs; with loading set, any army from 0 to 4 will do. The name
// "captain" turns it into the player's copter, and a null or other name leaves it to the AI.
Copter* CopterCreate(int type, const char* name, int x, int y, int altitude, int colour, int army,
                     uint32_t itemFlags, int loading, uint32_t uid, int facing) {
  if (army < 0 || army > 4) return nullptr;
  if (!loading && !ArmyIsLocal(army)) return nullptr;
  const CopterDef* def = FindCopterDef(type);
  if (!def) {
    DebugPrint("Copter aai entry not found for type %d", type);
    return nullptr;
  }
  if (!CopterLoadType(type)) {
    DebugPrint("Coptertype %d not loaded", type);
    return nullptr;
  }
  Copter* c = new Copter();
  // Fields not set below rely on starting at zero, among them the rope pictures, whose loaded
  // state is tested before they are read in.
  std::memset(static_cast<void*>(c), 0, sizeof *c);
  Item* self = CopterItem(c);
  self->Facing = static_cast<uint8_t>(facing);
  self->Flags |= itemFlags | 0x4000011u;
  self->Army = static_cast<int8_t>(army);
  self->Height = 32;
  GridItemChanged(self);
  self->SpeedSet = 1;
  UnitInitBlock(&c->unit);
  c->unit.SpawnFacing = static_cast<uint8_t>(facing);
  c->unit.StatsType = 0;
  c->unit.StatsDifficulty = 2;
  c->unit.StatsGrade = 1;
  // CopterLoad passes an empty name, so a restored copter starts out as an AI one until its saved
  // block is copied over it.
  if (!IsCaptainName(name)) {
    c->unit.AiControlled = 1;
    c->autoCombat = 1;
  }
  if (IsFriendlyToLocalSide(self)) self->Flags |= kItemStratMap;
  c->flyer.subtype = type;
  const Rect box{-30, -30, 30, 30};
  // This comes before the parts, the army list and the weapons, so on failure only the follower
  // list and the record have to be released.
  if (!ItemInit(self, name && *name ? name : nullptr, kItemTypeCopter, PackPoint(x, y), box, 0, uid)) {
    UidListFree(&c->unit.Followers);
    delete c;
    return nullptr;
  }
  UnitAssignNetSlot(&c->unit);
  c->unit.HomePoint = PackPoint(x, y);
  // In a net game a valid team number replaces the colour passed in. Whatever is still outside the
  // table becomes neutral, so the table lookup gets a valid index.
  int remap = colour;
  if (NetGame() && gpComm && army < 4 && gpComm->players[army].team >= 0 && gpComm->players[army].team < 4)
    remap = gpComm->players[army].team;
  if (remap < 0 || remap >= kRemapCount) remap = kRemapNeutral;
  c->unit.Remap = c->unit.BaseRemap = remap;
  const uint8_t* table = UnitRemapTable(remap);

  Rect parts[kCopterPartCount];
  for (Rect& r : parts) r = Rect{-48, -48, 96, 96};
  InitItemParts(&self->Parts, kCopterPartCount, parts, x, y, box, table, self);
  // Reads the rectangle as four numbers in a row from its left edge, so it depends on the field
  // order of Rect.
  for (int i = 0; i < 4; ++i) self->HitBox[i] = (&box.left)[i];
  GridItemChanged(self);
  // One entry per part, in the same order as the picture list below; a new part needs an entry in
  // both.
  static const uint32_t kPartFlags[kCopterPartCount] = {0x8020, 0x2, 0x8100, 0x1, 0x8040, 0x8080, 0x8080, 0x8080, 0x8080};
  CopterTypeAssets& a = CopterGlobals.types[type];
  Anim* partAnims[kCopterPartCount] = {&a.body, &a.bodyShadow, &a.second, &a.secondShadow, &CopterGlobals.forwardGuns[0],
                                       &CopterGlobals.lights, &CopterGlobals.lights, &CopterGlobals.lights, &CopterGlobals.lights};
  for (int i = 0; i < kCopterPartCount && i < self->Parts.count; ++i) {
    DisplayElement* e = ItemElementAt(self, i);
    e->flags |= kPartFlags[i];
    const int command = i == kCopterPartGun ? kGunIdleCommand : i >= kCopterPartLight0 ? kLightCommand : kHoverCommand;
    if (AnimIsLoaded(partAnims[i])) {
      e->anim = partAnims[i];
      // The gun is started on its fire command with idle queued after it. The other parts go
      // straight to their own command.
      AnimSetCommand(e, i == kCopterPartGun ? kGunFireCommand : command, 1, 0);
      if (i == kCopterPartGun) e->nextCommand = kGunIdleCommand;
    }
  }
  if (army < 4 && ArmyForces[army]) UidListAppend(ArmyForces[army], self->Uid);

  FlyerPart& f = c->flyer;
  f.topSpeed = static_cast<int16_t>(def->maxSpeed);
  f.brakeRate = static_cast<int16_t>(def->brakeRate);
  f.climbRate = static_cast<float>(def->climbRate);
  f.acceleration = static_cast<int16_t>(def->accelRate);
  f.turnRate = static_cast<int16_t>(def->turnRate);
  f.ramDamage = f.ramDamageCopy = static_cast<int16_t>(def->collisionDamage);
  f.flightHeights = def->flightHeightsFlag;
  f.clearance = def->clearance;
  f.height = def->height;
  // The slot count bounds the loop over the slot array in CopterCrashStep, so a larger number from
  // the definition is cut down here.
  c->slotCount = std::clamp(def->slotCount, 0, kMaxCopterSlots);
  c->coastTurnRate = def->coastTurnRate;
  c->thrustTurnRate = static_cast<int16_t>(def->thrustTurnRate);
  self->Health = self->FullHealth = def->health;
  if (def->clearance == 0) DebugPrint("Illegal 0 variance for copter");
  if (IsCaptainName(name)) BecomePlayerCopter(c);

  c->carriedUid = 0;
  // Weapons are made only on the machine that runs the army. The beacon depends on the player
  // mark, so BecomePlayerCopter has to come before this. A count of -1 goes with the main weapon,
  // and 1 with the others.
  if (ArmyIsLocal(army) && def->weaponType > 0 && def->weaponType < kWeaponTypeCount) {
    auto make = [&](int slot, int weaponType, int count) {
      if (Item* w = WeaponCreate(nullptr, army, GetObjectTemplate(45, weaponType, 0), 0, 0, count, 0)) c->unit.SlotUids[slot] = w->Uid;
    };
    make(kSlotMainWeapon, def->weaponType, -1);
    make(kSlotChaff, kChaffWeapon, 1);
    if (c->isPlayerCopter) make(kSlotBeacon, kBeaconWeapon, 1);
  }

  const uint32_t at = PackPoint(x, y);
  // The altitude is raised to the surface before the flight state is chosen from it. Over surface
  // and ground 20 with no platform, a request for 10 becomes 20 and the copter is landed, while 50
  // starts it in take-off.
  if (altitude < SurfaceHeightAt(at)) altitude = SurfaceHeightAt(at);
  const int ground = GroundHeightAtTile(self->Tile);
  c->flightState = (altitude > ground && altitude > f.platformHeight) ? kTakeOff : kLanded;
  ItemSetAltitude(self, altitude);
  self->PrevAltitude = self->Altitude;
  if ((self->Flags & kItemInvisible) || !IsFriendlyToLocalSide(self)) {
    for (int i = 0; i < self->Parts.count; ++i) DisplayElementShow(ItemElementAt(self, i));
  }
  // The parts were made round the part rectangle's corner: each goes to its
  // attach point, and the display grid learns where it is drawn.
  ItemSyncElements(self);
  c->hookAltitude = static_cast<int16_t>(altitude);
  c->bobPhase = 1;
  StampItemFootprint(self);

  DisplayElementInit(&c->ropeElement, nullptr, x, y);
  DisplayElementInit(&c->ropeShadowElement, nullptr, x, y);
  c->ropeElement.flags |= 0x8008;
  c->ropeElement.postDraw = WinchRopeDraw;
  c->ropeElement.extent = WinchRopeBounds;
  c->ropeElement.remap = table;
  c->ropeElement.owner = c->ropeShadowElement.owner = self;
  // Unlike the body pictures, the rope's two sets belong to this one copter, and CopterFree
  // releases them with it.
  if (LoadAnimOnce("winch.ani", &c->ropeAnim)) c->ropeElement.anim = &c->ropeAnim;
  if (LoadAnimOnce("winch_sha.ani", &c->ropeShadowAnim)) c->ropeShadowElement.anim = &c->ropeShadowAnim;
  c->ropeColour[0] = table[3];
  c->ropeColour[1] = table[5];
  ClearTimers(c);
  c->flyer.control.desiredFacing = c->flyer.control.desiredHeading = self->Facing;
  c->flyer.travelHeading = self->Facing;

  if (!(self->State & kStateKind80)) UpdatePadsForObject(self, 1, 0);
  // Other machines are told only once the copter is fully set up. A copter being loaded is not
  // announced.
  if (!loading && NetGame() && ArmyIsLocalNet(army)) itemCreateMessageSend(self);
  TakeControlIfLocalPlayer(c);
  return c;
}

// Undoes CopterCreate. The rope elements leave the display grid before their pictures and the
// record holding them are freed. The global references to the copter have to go before the delete,
// or they would point at freed memory.
void CopterFree(Copter* copter, int unlink) {
  if (!copter) return;
  Item* self = CopterItem(copter);
  DispUnlinkElement(&copter->ropeElement, &MapDisplayGrid);
  DispUnlinkElement(&copter->ropeShadowElement, &MapDisplayGrid);
  AnimFree(&copter->ropeAnim);
  AnimFree(&copter->ropeShadowAnim);
  FreeItemParts(&self->Parts);
  // When the whole world goes, the grid has gone already.
  DestroyItemObject(self, &MapWorldGrid, unlink);
  ItemIndexRemove(self);
  for (int army = 0; army < 4; ++army)
    if (GameInfo.NetSlotUnits[army][0] == self->Uid) GameInfo.NetSlotUnits[army][0] = 0;
  if (GameInfo.ControlledUnit == self) SetControlledUnit(nullptr);
  if (GameInfo.CameraFocusItem == self) GameInfo.CameraFocusItem = nullptr;
  UidListFree(&copter->unit.Followers);
  delete copter;
}

// Puts an existing copter on the map. A full deploy also resets heading and crash flag, sets
// attack mode for armies other than the local one and links the item into the world. A partial one
// leaves those alone, though the wanted heading is still zeroed by ClearTimers.
void CopterDeploy(Copter* c, int x, int y, int full) {
  if (!c) return;
  Item* self = CopterItem(c);
  c->unit.MoveGoal = 0;
  ClearTimers(c);
  if (full) {
    c->flyer.control.desiredFacing = c->flyer.control.desiredHeading = self->Facing;
    if (self->Army != LocalArmy) c->unit.AiMode = kAiAttack;
    c->flyer.control.deadFlag = 0;
  }
  // A copter that was destroyed comes back with full health, while a damaged one keeps its damage.
  if (self->Health <= 0) self->Health = self->FullHealth;
  self->Flags &= ~kItemUndeployed;
  GridItemChanged(self);
  const uint32_t at = PackPoint(x, y);
  // The copter keeps its old altitude unless the new place is higher: 30 over a surface of 45
  // becomes 45.
  const int altitude = std::max<int>(self->Altitude, SurfaceHeightAt(at));
  ItemSetPosition(self, at);
  ItemSetAltitude(self, altitude);
  c->animMode = 1;
  CopterTypeAssets& a = CopterGlobals.types[std::clamp(c->flyer.subtype, 0, kCopterTypeCount - 1)];
  ShowPart(ItemElementAt(self, kCopterPartBody), &a.body, kHoverCommand);
  ShowPart(ItemElementAt(self, kCopterPartSecond), &a.second, kHoverCommand);
  ShowPart(ItemElementAt(self, kCopterPartGun), &CopterGlobals.forwardGuns[c->fwdGunLook ? 1 : 0], kGunIdleCommand);
  for (int i = 0; i < self->Parts.count; ++i) DisplayElementShow(ItemElementAt(self, i));
  ItemSyncElements(self);
  if (full) ItemLinkWorld(self);
  TakeControlIfLocalPlayer(c);
}

// Forgets the load without releasing it: the uid is cleared and the rope hidden, but the carried
// item itself is not touched.
void CopterClearTarget(Copter* c) {
  if (!c) return;
  c->carriedUid = 0;
  c->unit.MoveGoal = 0;
  UnitSetTarget(CopterItem(c), nullptr);
  DisplayElementHide(&c->ropeElement);
  DisplayElementHide(&c->ropeShadowElement);
}

// Starts the crash and does not free the record, which CopterCrashStep still needs. The crashing
// state makes a second call return at once. The footprint is cleared first, while the facing it
// was stamped with still holds.
void CopterDie(Copter* c) {
  if (!c || c->flightState == kCrashing) return;
  Item* self = CopterItem(c);
  self->Health = 0;
  self->XRemainder = self->YRemainder = self->AltitudeRemainder = 0;
  CopterClearFootprint(self);
  c->flightState = kCrashing;
  c->flyer.control.deadFlag = 1;
  DestroyItemObject(self, &MapWorldGrid, 1);
  c->winchState = kRetracted;
  ReleaseCarriedOnDeath(c);
}

// Applies a hit on the machine that runs the army; elsewhere the call does nothing. A player's
// copter under AI control, an invulnerable local army and a copter already at zero health take no
// damage.
void CopterDamage(Copter* c, int amount, int direction, int kind, uint32_t attackerUid) {
  if (!c) return;
  Item* self = CopterItem(c);
  if (!ArmyIsLocal(self->Army)) return;
  if (c->isPlayerCopter && c->unit.AiControlled) return;
  if (self->Army == LocalArmy && PlayerInvulnerable) return;
  if (self->Health <= 0) return;
  self->Health -= amount;
  // The sum is held in 16 bits: 32000 plus 1000 is stored as 32767 instead of wrapping to a
  // negative number.
  c->damageThisFrame = static_cast<int16_t>(std::clamp(c->damageThisFrame + amount, -32768, 32767));
  const bool airborne = c->flightState != kLanded;
  // A hit of kind 3 also shoves the copter, but not on the ground, during landing or during
  // take-off. Half the amount is used in whole numbers, so 40 pushes with 20 and 1 does not push.
  if (airborne && kind == 3 && c->flightState != kLanding && c->flightState != kTakeOff) {
    const int d = direction + 128;
    self->XRemainder += DirectionDX(d) * (amount / 2);
    self->YRemainder += DirectionDYScaled(d) * (amount / 2);
  }
  const Item* attacker = ItemFromUid(attackerUid);
  // A creature of subtype 6 knocks a surviving copter along the creature's own facing. From below
  // it also lifts the copter by 20; otherwise it presses it down by 20, provided the copter is
  // more than 30 above the ground.
  if (attacker && attacker->Type == kItemTypeCreature && UnitSubtype(attacker) == 6 && self->Health > 0 && airborne) {
    self->XRemainder += DirectionDX(attacker->Facing) * 40;
    self->YRemainder += DirectionDYScaled(attacker->Facing) * 40;
    if (attacker->Altitude < self->Altitude)
      self->AltitudeRemainder += 20;
    else if (self->Altitude > GroundHeightAtTile(self->Tile) + 30)
      self->AltitudeRemainder -= 20;
  }
  if (c->isPlayerCopter && amount < 20) PlayVoice(35, self->Army);
  if (self->Health < 0) self->Health = 0;
  if (self->Health == 0) {
    CopterDie(c);
  } else if (c->smokeLevel == 0 && c->smokeTime == 0 && self->Health < self->FullHealth / 8) {
    // Smoke is set off when health drops under an eighth of full: with 400 that is at 49, not at
    // 50. A smoke level or time already set keeps further hits from restarting it.
    c->smokeTime = Now() + 2;
  }
}

// Called again and again during a crash, returning 0 until it is over. The first call picks one of
// two crash animations, later calls wait for the body to play it out, and the last does the sound,
// the undeploy and the dropped weapons before returning 1.
int CopterCrashStep(Copter* c) {
  Item* self = CopterItem(c);
  DisplayElement* body = ItemElementAt(self, kCopterPartBody);
  if (c->animMode != 10 && c->animMode != 11) {
    for (int part : {kCopterPartSecond, kCopterPartSecondShadow, kCopterPartGun})
      if (part < self->Parts.count) DisplayElementHide(ItemElementAt(self, part));
    const int mode = (GameRand() & 1) ? 10 : 11;
    // Mode 10 keeps the speed the copter had and sets a 300 ms pause; mode 11 stops it on the
    // spot.
    if (mode == 10) {
      c->winchPauseUntil = Now() + 300;
    } else {
      self->Speed = 0;
      c->flyer.control.desiredSpeed = 0;
    }
    c->animChangeTime = 0;
    CopterSetAnimMode(c, mode);
    c->animMode = mode;
    return 0;
  }
  // With no body picture there is nothing to wait for, and the crash ends on this call.
  if (body && body->anim && !AnimIsFinished(body)) return 0;
  c->bladesUntil = c->ecmUntil = 0;
  if (body && body->anim) AnimShowLastFrame(body);
  c->flyer.control.deadFlag = 0;
  static const int kCrashRows[4] = {95, 96, 97, 98};
  PlaySfx(kCrashRows[std::clamp(c->flyer.subtype, 0, 3)], 0, 0, self->X, self->Y);
  ItemUndeploy(self);
  // What follows belongs to the machine that runs the army. Others stop here, so the weapons are
  // dropped once and not once per player.
  if (!ArmyIsLocal(self->Army)) return 1;
  // With infinite life the player's copter drops nothing. In a solo game it keeps its slots, while
  // in a net game the slots from 1 up are emptied.
  const bool keep = c->isPlayerCopter && InfiniteLifeOption;
  if (c->isPlayerCopter && !NetGame()) {
    if (InfiniteLifeOption) {
      // The event number comes from the mission's name table; a mission without that name gets no
      // event.
      const int32_t index = FindNameTableName("infinitelife");
      const NameTableEntry* entry = index >= 0 ? NameTableAt(index) : nullptr;
      if (entry) EventTrigger(kEventControl, entry->value, self->Uid, 0, 0, 0, 0, 0, 0, 0);
    } else {
      CopterReleaseCamera();
    }
  }
  // Weapons start at the tile's flight height if the type uses those, otherwise at the higher of
  // ground and platform plus the clearance: ground 20, platform 35 and clearance 60 give 95.
  int dropHeight;
  if (c->flyer.flightHeights)
    dropHeight = MapTileFlightHeight(self->Tile);
  else
    dropHeight = std::max<int>(GroundHeightAtTile(self->Tile), c->flyer.platformHeight) + c->flyer.clearance;
  // Starts at 1, so slot 0 is not dropped. Anything that is not a weapon is merely taken out of
  // its slot.
  for (int slot = 1; slot < c->slotCount; ++slot) {
    if (keep) {
      if (NetGame()) c->unit.SlotUids[slot] = 0;
      continue;
    }
    Item* item = ItemFromUid(c->unit.SlotUids[slot]);
    c->unit.SlotUids[slot] = 0;
    if (!item || item->Type != kItemTypeWeapon) continue;
    item->Altitude = static_cast<int16_t>(dropHeight);
    GridItemChanged(item);
    item->VerticalSpeed = -20;
    // Asked anew for each weapon, after the one before was deployed, so in a solo game the search
    // sees the earlier drops and spreads them out.
    const uint32_t spot = FindClearSpotNear(c);
    ItemDeploy(item, spot, 0, 0, self->Altitude, -1);
    TriggerItemDropped(item, self);
    PlaySfx(28, 0, 0, self->X, self->Y);
  }
  return 1;
}

void CopterAssignToPlayer(Item* item) {
  Copter* c = AsCopter(item);
  if (!c) return;
  BecomePlayerCopter(c);
}

// Returns camera, selection and control to the local army's copter. Unlike BecomePlayerCopter it
// neither marks the copter as the player's nor records the previous focus.
void CameraFollowPlayerCopter() {
  Copter* c = GetArmyCopter(LocalArmy);
  if (!c) return;
  Item* self = CopterItem(c);
  GameInfo.CameraFocusItem = self;
  GameInfo.CameraFocusUid = self->Uid;
  GameInfo.CameraFollowState = 1;
  SelectionClear();
  SelectionAdd(self, 0);
  SetControlledUnit(self);
}

void CopterReleaseCamera() {
  GameInfo.CameraFocusItem = nullptr;
  GameInfo.CameraFocusUid = 0;
  GameInfo.CameraFollowState = 0;
  SetControlledUnit(nullptr);
}

// Works out where the camera should aim, some way ahead of the copter along its facing. The point
// written is the old camera target, moved only as far as needed; MapState itself is read but not
// changed.
void CopterCameraLead(Item* item, uint32_t* point) {
  Copter* c = AsCopter(item);
  if (!c || !point) return;
  const int top = c->flyer.topSpeed;
  const int speed = std::abs(item->Speed);
  // The lead grows with speed up to 50: at speed 100 of a top 200 it is 25. The ease value from
  // earlier calls is added on top, and a top speed of 0 gives no speed part instead of dividing by
  // zero.
  const int lead = (top > 0 ? speed * 50 / top : 0) + CopterGlobals.leadEase;
  const DisplayElement* body = item->Parts.count > 0 ? ItemElementAt(item, kCopterPartBody) : nullptr;
  const int baseY = item->Y - (body ? body->lift : 0);
  const int lx = item->X + static_cast<int>(DirectionDX(item->Facing) * lead);
  const int ly = baseY + static_cast<int>(DirectionDYScaled(item->Facing) * lead);
  int tx = MapState.CameraTarget.x, ty = MapState.CameraTarget.y;
  bool moved = false;
  // Each axis has a dead zone of 100 either way. Beyond it the target is pulled to 100 from the
  // lead point: lead 300 and target 500 give 400.
  auto follow = [&moved](int leadV, int& target) {
    if (leadV < target - 100) {
      target = leadV + std::min(100, (target - leadV + 100) / 2);
      moved = true;
    } else if (leadV > target + 100) {
      target = leadV - std::min(100, (leadV - target + 100) / 2);
      moved = true;
    }
  };
  follow(lx, tx);
  follow(ly, ty);
  if (!moved) {
    CopterGlobals.leadEase = 0;
  } else if (CopterGlobals.leadEase == 0) {
    CopterGlobals.leadEase = 1;
    CopterGlobals.leadStart = Now();
  } else {
    const uint32_t elapsed = std::min<uint32_t>(Now() - CopterGlobals.leadStart, 4000);
    // While the target keeps moving the ease climbs from 1 to 100 over four seconds, with 25 after
    // one second. It is held at 1 or more because 0 means not started and would restart the clock.
    CopterGlobals.leadEase = std::max<int>(1, static_cast<int>(elapsed * 100 / 4000));
  }
  *point = PackPoint(tx, ty);
}

// The copter is given either a point or an item, and setting one clears the other. An x of 0 means
// no point, in which case the item is used; with neither, auto combat is switched on and the old
// target stays.
void CopterSetAutoTarget(Copter* c, uint32_t point, Item* item) {
  if (!c) return;
  c->autoCombat = 1;
  if (PointX(point) != 0) {
    c->autoCombatPoint[0] = PointX(point);
    c->autoCombatPoint[1] = PointY(point);
    c->autoCombatPoint[2] = static_cast<int16_t>(SurfaceHeightAt(point));
    c->autoCombatUid = 0;
  } else if (item) {
    c->autoCombatUid = item->Uid;
    c->autoCombatPoint[0] = c->autoCombatPoint[1] = c->autoCombatPoint[2] = 0;
  }
}

void CopterSetSelectedSlot(Copter* c, int slot) {
  // Malfunction 10 is the jammed weapon selector, so the current slot stays as it is.
  if (!c || c->malfunction == 10 || slot < 0 || slot >= kMaxCopterSlots) return;
  c->unit.SelectedSlot = slot;
}

// Marks the ground only for a copter that is landed or landing, and returns 1 only when something
// was marked.
int CopterMarkFootprint(Item* item) {
  Copter* c = AsCopter(item);
  if (!c || (c->flightState != kLanded && c->flightState != kLanding)) return 0;
  const FootprintRecord* fp = OwnFootprint(item);
  if (!fp) return 0;
  MarkFootprint(item, fp);
  return 1;
}

// Must run before the facing changes, since the record to clear is looked up by the current
// facing. The state bit is dropped even if no footprint is available.
void CopterClearFootprint(Item* item) {
  if (!item || !(item->State & kStateFootprint)) return;
  if (const FootprintRecord* fp = OwnFootprint(item)) ClearFootprint(item, fp);
  item->State &= ~kStateFootprint;
}

// Looks for a place to drop a weapon, trying offsets in steps of 20. A spot must be at least 64
// from the copter, have no weapon found within 48 and, for a copter on the ground, lie at the same
// level. In a net game, or when every offset fails, the copter's own position is the answer.
uint32_t FindClearSpotNear(Copter* c) {
  Item* self = CopterItem(c);
  const uint32_t here = PackPoint(self->X, self->Y);
  if (NetGame()) return here;
  const bool onGround = self->Altitude == GroundHeightAtTile(self->Tile);
  for (const auto& o : CellSearchOffsets) {
    const int x = self->X + o[0] * 20, y = self->Y + o[1] * 20;
    const uint32_t p = PackPoint(x, y);
    const int ground = SurfaceHeightAt(p);
    if (onGround && ground != self->Altitude) continue;
    if (OctDistance(x - self->X, y - self->Y) < 64) continue;
    const Rect box{x - 10, y - 10, x + 10, y + 10};
    bool taken = false;
    for (Item* i = GridQueryRectHeight(box, &MapWorldGrid, ground - 10, self->Altitude + 10, nullptr); i; i = i->QueryNext)
      if (i->Type == kItemTypeWeapon && OctDistance(i->X - x, i->Y - y) < 48) taken = true;
    if (!taken) return p;
  }
  return here;
}

// Differs from ClearTimers in that the selected slot, the malfunction and the two timed effects
// survive, and the wanted heading is set back to the current facing here.
void CopterClearOrders(Copter* c) {
  if (!c) return;
  c->smokeTime = c->burnTime = c->blinkTime = c->bobTime = c->animChangeTime = 0;
  c->winchPauseUntil = 0;
  std::memset(&c->flyer.control, 0, sizeof c->flyer.control);
  c->flyer.control.desiredFacing = c->flyer.control.desiredHeading = CopterItem(c)->Facing;
}

// Clears the running values only; the loaded pictures stay. CopterReset is the one that drops
// both.
void CopterResetGlobals() {
  CopterGlobals.beaconPoint = 0;
  CopterGlobals.ropeFrameCount = 0;
  CopterGlobals.lastSteerFacing = 0;
  CopterGlobals.lastPointer = 0;
  CopterGlobals.leadEase = 0;
  CopterGlobals.leadStart = 0;
}

void CopterStaticInit() { CopterResetGlobals(); }

void CopterFreeAnims() {
  for (CopterTypeAssets& a : CopterGlobals.types) {
    AnimFree(&a.body);
    AnimFree(&a.bodyShadow);
    AnimFree(&a.second);
    AnimFree(&a.secondShadow);
    // The footprints were built from the body picture, so they go with it.
    std::memset(a.footprints, 0, sizeof a.footprints);
  }
  for (Anim& g : CopterGlobals.forwardGuns) AnimFree(&g);
  AnimFree(&CopterGlobals.lights);
}

void CopterFrameHook() { BuildFeelerTable(); }

const char* CopterMalfunctionName(int m) {
  static const char* const kNames[kCopterMalfunctionMax + 1] = {
      "",           "Gun jammed on", "Weapon release failure", "Engine fire", "Winch failure", "Landing gear failure",
      "Steering drift left", "Steering drift right", "Tail rotor failure", "Engine power loss", "Weapon selector jammed"};
  // Zero, -1, which a saved copter may hold, and numbers past the table all give an empty string
  // instead of null.
  return m >= 1 && m <= kCopterMalfunctionMax ? kNames[m] : "";
}

// ---------------------------------------------------------------------------
// The saved section

int CopterSavedBlockValid(const Copter* c) {
  const Item& h = c->unit.item;
  if (h.Type != kItemTypeCopter || h.Army < 0 || h.Army > 4) return 0;
  if (!UnitBlockValid(&c->unit)) return 0;
  if (c->flyer.subtype < 0 || c->flyer.subtype >= kCopterTypeCount) return 0;
  if (c->slotCount < 0 || c->slotCount > kMaxCopterSlots) return 0;
  if (c->flightState < 0 || c->flightState >= kFlightStateCount) return 0;
  if (c->winchState < 0 || c->winchState >= kWinchStateCount) return 0;
  if (c->animMode < 0 || c->animMode >= kAnimModeCount) return 0;
  if (c->malfunction < -1 || c->malfunction > kCopterMalfunctionMax) return 0;
  if (c->bobPhase < 0 || c->bobPhase > 8 || c->smokeLevel > 2) return 0;
  if (c->forcedTurnMode < 0 || c->forcedTurnMode > 2) return 0;
  if (c->wingmanIndex < 0 || c->wingmanIndex > 2 || c->fwdGunLook < 0 || c->fwdGunLook > 1) return 0;
  if (c->aiSlot >= kMaxCopterSlots) return 0;
  if (c->pendingAction && (c->pendingKind < 0 || c->pendingKind >= kPickupRequestCount)) return 0;
  // A uid is either 0 for none or at least the first serial; numbers between are refused.
  for (uint32_t uid : c->unit.SlotUids)
    if (uid != 0 && uid < kFirstSerial) return 0;
  if (c->carriedUid != 0 && c->carriedUid < kFirstSerial) return 0;
  // Written as a negated range so that a value which is not a number fails as well, since every
  // comparison with it is false.
  if (!(c->flyer.climbRate >= 0.0f && c->flyer.climbRate < 1.0e6f)) return 0;
  // The turn rates take part in sums with 512: 16 bits, as the others.
  if (c->coastTurnRate < INT16_MIN || c->coastTurnRate > INT16_MAX) return 0;
  return 1;
}

int CopterSave(SaveStream* file, const Copter* c) {
  if (!file || !c) return 0;
  // The item header before it is the item dispatch's to write.
  return UnitSaveBlock(file, &c->unit) && WriteBytes(file, &c->flyer, kCopterOwnSavedSize);
}

// Reads the saved block into a scratch record, makes a normal copter through CopterCreate and then
// lays the saved state over it. With newUid the copter gets a fresh uid and the old one is
// recorded for remapping.
Copter* CopterLoad(SaveStream* file, const Item* header, int newUid) {
  if (!file || !header) return nullptr;
  // Read and check everything before anything is made.
  Copter* read = new Copter();
  std::memset(static_cast<void*>(read), 0, sizeof *read);
  std::memcpy(&read->unit.item, header, kItemSavedSize);
  bool ok = ReadBytes(file, UnitBlockBytes(&read->unit), kUnitBlockSize) &&
            ReadBytes(file, &read->flyer, kCopterOwnSavedSize) && CopterSavedBlockValid(read) &&
            header->Health >= 0;
  if (!ok) {
    delete read;
    return nullptr;
  }
  const uint32_t savedUid = header->Uid;
  const int army = header->Army;
  const int colour = army < 4 ? GetArmyColor(army) : kRemapNeutral;
  Copter* c = CopterCreate(read->flyer.subtype, "", header->X, header->Y, header->Altitude, colour, army,
                           header->Flags, 1, newUid ? 0 : savedUid, header->Facing);
  if (!c) {
    delete read;
    return nullptr;
  }
  Item* self = CopterItem(c);
  // Creation may have stamped a footprint. It is removed now, because the header copied below can
  // change the state bits that tell of it.
  CopterClearFootprint(self);
  if (newUid) UidRemapAdd(savedUid, self->Uid);
  const uint32_t uid = self->Uid;
  // Whether the item is linked and has a footprint describes this world, not the saved one. Those
  // two bits are kept from the live copter while the rest come from the file, and the live uid is
  // put back as well.
  const uint32_t liveState = self->State & (kStateLinked | kStateFootprint);
  std::memcpy(self, header, kItemSavedSize);
  self->Uid = uid;
  self->State = (self->State & ~(kStateLinked | kStateFootprint)) | liveState;
  GridItemChanged(self);
  // The saved slots replace the weapons creation gave it; those would be
  // left in the world held by nothing.
  for (uint32_t slotUid : c->unit.SlotUids)
    if (Item* made = ItemFromUid(slotUid); made && IsWeapon(made)) FreeItem(made, 1);
  // The block copy would replace the live follower list with the list header read from the file,
  // whose storage belonged to another run. The live list is kept and emptied instead.
  const UidList followers = c->unit.Followers;
  std::memcpy(UnitBlockBytes(&c->unit), UnitBlockBytes(&read->unit), kUnitBlockSize);
  c->unit.Followers = followers;
  c->unit.Followers.count = 0;
  std::memcpy(&c->flyer, &read->flyer, kCopterOwnSavedSize);
  delete read;
  KeepRestoredMotionInRange(self);
  // The bob is at most three times the table's two; a saved one beyond it
  // would carry the target altitude past what an int holds.
  c->bobOffset = std::clamp(c->bobOffset, -6, 6);
  c->flyer.clearance = std::clamp<int32_t>(c->flyer.clearance, INT16_MIN, INT16_MAX);
  c->flyer.height = std::clamp<int32_t>(c->flyer.height, INT16_MIN, INT16_MAX);
  // A living copter ends up between 1 and its full health, so 500 of 400 becomes 400. A dead one
  // stays at 0.
  if (self->Health > 0) self->Health = std::clamp(self->Health, 1, std::max(1, self->FullHealth));
  UnitResetAfterLoad(&c->unit);
  if (newUid) self->State |= kStateRemapSlots;
  // Waits until the saved block is in place, since the player mark and auto combat setting come
  // with it. The header's army and position are needed too.
  if (c->isPlayerCopter) BecomePlayerCopter(c);
  if (self->Parts.count > kCopterPartGun) {
    DisplayElement* gun = ItemElementAt(self, kCopterPartGun);
    // Creation gave the gun the first set because its look was not yet known; the restored look
    // now picks the right one.
    Anim* set = &CopterGlobals.forwardGuns[c->fwdGunLook ? 1 : 0];
    if (AnimIsLoaded(set)) {
      gun->anim = set;
      AnimSetCommand(gun, kGunFireCommand, 1, 0);
      gun->nextCommand = kGunIdleCommand;
    }
  }
  return c;
}

int CopterChaffActive(Item* copter) {
  const Copter* c = AsCopter(copter);
  // Both are needed: the time must still be running and the chaff item must still exist in its
  // slot.
  return c && Now() < c->ecmUntil && ItemFromUid(c->unit.SlotUids[kSlotChaff]) ? 1 : 0;
}

void CopterReset() {
  // The pictures have to be freed before the state is overwritten, or the only references to them
  // would be lost.
  CopterFreeAnims();
  CopterGlobals = CopterModuleState{};
}
