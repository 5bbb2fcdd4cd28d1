/*
 * Carries world items through their lives by switching on the item's type and passing the work to
 * the module that owns that kind, with the shared steps kept around each switch: events, grid
 * links, selection, force data and network messages. WorldItemIndex is the common state; updating,
 * freeing, saving and loading all walk it. Since a kind's hook may free the item it is given,
 * callers copy the uid first and test it again before touching the record. Damage runs from
 * ItemDamage through the hook to the death steps, while a death decided on another machine enters
 * at TriggerItemDestroyed. Loading empties the world before it reads the first record.
 */
#include "world/itemkind.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "missions/event.h"
#include "missions/nametable.h"
#include "missions/pad.h"
#include "missions/compound.h"
#include "net/comm.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "ui/options.h"
#include "units/airmine.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/explosions.h"
#include "units/flyerkind.h"
#include "units/goodies.h"
#include "units/projectile.h"
#include "units/puck.h"
#include "units/weapon.h"
#include "units/winchable.h"
#include "units/selection.h"
#include "units/unit.h"
#include "units/trooper.h"
#include "units/trooperai.h"
#include "units/vehicle.h"
#include "world/force.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemmsg.h"
#include "world/object.h"
#include "world/occupancy.h"
#include "world/position.h"

// Number of the current ItemsUpdateAll pass. An index entry whose updateStamp equals it has had
// its turn in that pass.
uint32_t ItemUpdatePass = 0;

// The second item is optional: without it the event carries 0 for its name, uid and class mask.
// The first is read at once, so it must still be live when this is called.
void RaiseItemEvent(int type, const Item* item, const Item* second, int delayMs, int lowPriority) {
  EventTrigger(type, item->NameIndex, item->Uid, static_cast<int32_t>(ItemClassMask(item)),
               second ? second->NameIndex : 0, second ? second->Uid : 0,
               second ? static_cast<int32_t>(ItemClassMask(second)) : 0, delayMs, 0, lowPriority);
}

namespace {

// How many DamageHook calls are nested at the moment. A hook that damages further items comes back
// through ItemDamage, and this count lets that chain be cut at kMaxDamageDepth before it eats the
// stack.
int gDamageDepth = 0;

bool Networked() { return GameInfo.NetworkMode != 0; }

// Whether the item is still the live record of its uid (a kind's hook may
// have freed it).
bool StillLive(const Item* item, uint32_t uid) { return item && ItemFromUid(uid) == item; }

// Queues delayed respawn events that name the item by uid, so nothing holds its pointer while they
// wait. The two tests are independent: a trooper that passes both, with 0x20 and 0x4 set in the
// flags, gets both events.
void NetworkRespawn(Item* item) {
  if (!Networked() || !IsUnit(item) || TrooperIsHero(item)) return;
  const int flags = GetMpFlags();
  if (item->Type == kItemTypeTrooper && TrooperTypeOf(item) != 7 && !UnitIsAutonomous(item) && (flags & 0x20))
    EventTrigger(kEventControl, TrooperRespawnId, item->Uid, 0, 0, 0, 0, 3000, 0, 1);
  // kItemNoRespawn holds back this event only; the trooper event above does not look at it.
  if (!(item->Flags & kItemNoRespawn) && (flags & 0x4))
    EventTrigger(kEventControl, UnitRespawnId, item->Uid, 0, 0, 0, 0, GetMpRespawnMs(), 0, 1);
}

// The item may be freed by the time this returns, so the caller must check its uid before reading
// it again. Projectiles, explosions and notices fall to the default and take no damage.
void DamageHook(Item* item, int amount, int direction, int kind, uint32_t attackerUid) {
  switch (item->Type) {
    case kItemTypeObject:
    case kItemTypeWeapon: DamageObject(item, amount, direction, kind, attackerUid, 0); break;
    case kItemTypeTrooper: TrooperHit(item, amount, direction, kind, attackerUid); break;
    case kItemTypeVehicle: VehicleDamage(item, amount, direction, kind, attackerUid); break;
    case kItemTypeCopter: CopterDamage(AsCopter(item), amount, direction, kind, attackerUid); break;
    case kItemTypeCreature: CreatureDamage(item, amount, direction, kind, attackerUid); break;
    case kItemTypeBalloon: BalloonDamage(item, amount, direction, kind, attackerUid); break;
    case kItemTypePuck: KickPuck(item, amount, direction); break;
    case kItemTypeWinchable: WinchableDamage(); break;
    case kItemTypeAirmine: AirmineDamage(item, amount, direction, kind, attackerUid); break;
    default: break;
  }
}

// Releases the record itself, so this has to be the last step of FreeItem. A zero unlink means the
// grid links may be left as they are, because FreeEveryItem empties the whole grid afterwards.
void FreeHook(Item* item, int unlink) {
  switch (item->Type) {
    case kItemTypeObject: DestroyObject(item, unlink); break;
    case kItemTypeTrooper: DestroyTrooper(item, unlink); break;
    case kItemTypeVehicle: VehicleFree(item, unlink); break;
    case kItemTypeCopter: CopterFree(AsCopter(item), unlink); break;
    case kItemTypeWeapon: WeaponFree(item, unlink); break;
    case kItemTypeProjectile: DestroyProjectile(item, unlink); break;
    case kItemTypeExplosion: FreeExplosion(item, unlink); break;
    case kItemTypeNotice: DestroyNoticeItem(item, unlink); break;
    case kItemTypeCreature:
    case kItemTypeBalloon:
    case kItemTypePuck:
    case kItemTypeAirmine: CreatureFree(item, unlink); break;
    case kItemTypeWinchable:
      // Its free always unlinks; when everything goes at once the cells are
      // emptied instead, and a neighbour's link may already be freed.
      if (!unlink) DestroyItemObject(item, &MapWorldGrid, 0);
      // Its makers allocate the record with calloc.
      WinchableFree(AsWinchable(item));
      std::free(item);
      break;
    default:
      // No kind owns the record; at least its grid links go.
      DestroyItemObject(item, &MapWorldGrid, unlink);
      break;
  }
}

// The record must come from calloc, since FreeHook gives winchables back with std::free. On
// failure the block is freed here and the caller gets null, with nothing to clean up.
Item* LoadWinchableRecord(SaveStream* stream, const Item* header) {
  auto* record = static_cast<Winchable*>(std::calloc(1, sizeof(Winchable)));
  if (!record) return nullptr;
  if (!WinchableLoad(record, stream, header)) {
    std::free(record);
    return nullptr;
  }
  return &record->item;
}

// A range test, so it leans on the order of the type constants: a new loadable type has to lie
// between object and airmine, and one without a loader inside that range needs an exception like
// the one for kItemTypeAsset.
bool HasLoadHook(uint32_t type) {
  return type >= kItemTypeObject && type <= kItemTypeAirmine && type != kItemTypeAsset;
}

// SaveItem and LoadItem both ask this whether force data follows the kind's own data. Changing the
// list changes the layout of saved games: an older save would then be read out of step from the
// first item of that type.
bool HasForceSection(uint32_t type) {
  switch (type) {
    case kItemTypeTrooper:
    case kItemTypeVehicle:
    case kItemTypeCopter:
    case kItemTypeCreature:
    case kItemTypeBalloon:
    case kItemTypeAirmine: return true;
    default: return false;
  }
}

// Frees every item of the index at once and empties it. Links freed without
// unlinking would leave the grid cells pointing at freed memory, so the
// cells are emptied with them.
void FreeEveryItem() {
  // The index is set aside and the global one emptied before anything is freed, so code run by the
  // hooks meets an empty index and not entries whose records are already gone.
  WorldItemIndexRecord taken = WorldItemIndex;
  WorldItemIndex = WorldItemIndexRecord{};
  // Removals under way can leave holes in the entries, and those have no record to free.
  for (int32_t i = 0; i < taken.count; ++i)
    if (!ItemIndexHole(taken.entries[i].item)) FreeItem(taken.entries[i].item, 0);
  TrackedFree(ItemIndexBlock(taken));
  TrackedFree(taken.uidSlots);
  // Records their kinds made but never put in the index.
  FreeKindRecords();
  WorldGridEmpty(&MapWorldGrid);
}

bool Within16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
bool Within16(float v) { return std::isfinite(v) && v >= INT16_MIN && v <= INT16_MAX; }

// A saved header is read from outside: its army indexes tables, its box is
// placed at its position with 16-bit edges, which must not wrap, and its
// speeds and remainders are added to 16-bit positions.
bool ValidSavedHeader(const Item& header, int carryOver) {
  // Five armies, 0 to 4.
  if (header.Army < 0 || header.Army > 4) return false;
  for (float v : {header.VerticalSpeed, header.XRemainder, header.YRemainder, header.AltitudeRemainder})
    if (!Within16(v)) return false;
  // Worked out in 64 bits so that extreme saved values cannot overflow before they are tested.
  // With X 32000, offset -10 and width 1000 the left edge is 31990, which fits, but the right edge
  // is 32990, past 32767, and the header is refused.
  const int64_t width = int64_t{header.BoxRight} - header.BoxLeft;
  const int64_t height = int64_t{header.BoxBottom} - header.BoxTop;
  const int64_t left = int64_t{header.X} + header.BoxOffsetX, top = int64_t{header.Y} + header.BoxOffsetY;
  if (width < 0 || height < 0 || !Within16(left) || !Within16(top) || !Within16(left + width) ||
      !Within16(top + height))
    return false;
  // The uid rule below is not applied to carried-over items.
  if (carryOver) return true;
  // The bits from 21 up may be at most 4. 8388708 is 4 * 2097152 + 100 and passes that half of the
  // test; 10485760 is 5 * 2097152 and is refused.
  return header.Uid >= kFirstSerial && (header.Uid >> 21) <= 4;
}

}  // namespace

// The previous position, altitude and facing are taken before any early return, so an item that is
// skipped this frame shows no movement instead of repeating its last step.
void ItemUpdate(Item* item) {
  item->PrevX = item->X;
  item->PrevY = item->Y;
  item->PrevAltitude = item->Altitude;
  item->PrevFacing = item->Facing;
  // Troopers are the exception: their own update runs even while they are undeployed.
  if ((item->Flags & kItemUndeployed) && item->Type != kItemTypeTrooper) return;
  if (GameInfo.AiSuspended && !(item->State & kStateAwake)) return;
  // A RevealEnd of 0 means no timed reveal is running. It is cleared once the time has passed even
  // when the item is friendly or invisible and so is not concealed, which keeps this from running
  // again each frame.
  if (item->RevealEnd != 0 && GameInfo.GameClockMs > item->RevealEnd) {
    if (!IsFriendlyToLocalSide(item) && !(item->Flags & kItemInvisible)) ItemConceal(item, 0);
    item->RevealEnd = 0;
  }
  switch (item->Type) {
    case kItemTypeObject: UpdateObject(item); break;
    case kItemTypeTrooper: TrooperUpdate(item); break;
    case kItemTypeVehicle: VehicleUpdate(item); break;
    case kItemTypeCopter: CopterUpdate(AsCopter(item)); break;
    case kItemTypeWeapon: {
      // Taken before GoodieUpdate, which may free the item; reading Uid from the record afterwards
      // would be reading freed memory.
      const uint32_t uid = item->Uid;
      GoodieUpdate(item);
      if (StillLive(item, uid)) UpdateObject(item);
      break;
    }
    case kItemTypeProjectile: UpdateProjectile(item); break;
    case kItemTypeExplosion: ExplosionItemUpdate(item); break;
    case kItemTypeNotice: UpdateNoticeItem(item); break;
    case kItemTypeCreature: CreatureUpdate(item); break;
    case kItemTypeBalloon: BalloonUpdate(item); break;
    case kItemTypePuck: UpdatePuck(item); break;
    case kItemTypeAirmine: AirmineUpdate(item); break;
    default: break;
  }
}

// Gives each item its turn once per frame, and does nothing in a frame of zero length. The count
// and the cursor are read afresh on each turn because updates may add or remove items.
void ItemsUpdateAll() {
  if (GameInfo.FrameStepMs == 0) return;
  // Stamp 0 belongs to entries not yet visited by any pass.
  if (++ItemUpdatePass == 0) {
    // After 4294967295 the counter wraps to 0. Numbering restarts at 1 with all stamps cleared, or
    // an entry still holding an old 1 would be taken as visited and miss its turn.
    ItemUpdatePass = 1;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i) WorldItemIndex.entries[i].updateStamp = 0;
  }
  const uint32_t pass = ItemUpdatePass;
  WorldItemIndex.cursor = 0;
  // Items made during the pass land at their uid's place: after the cursor
  // they are visited now, before it next frame; those they push up carry
  // this pass's stamp already.
  while (WorldItemIndex.cursor < WorldItemIndex.count) {
    // The cursor moves on before the update runs. This reference must not be used after
    // ItemUpdate, which may change the index under it; that is why the item pointer is copied out
    // first.
    ItemIndexEntry& entry = WorldItemIndex.entries[WorldItemIndex.cursor++];
    if (entry.updateStamp == pass) continue;
    entry.updateStamp = pass;
    Item* item = entry.item;
    // Once the end of the mission is requested units stand still, while projectiles, explosions
    // and the other kinds go on updating.
    if (MissionEndRequest && IsUnit(item)) continue;
    ItemUpdate(item);
  }
}

// Work is split between machines: the one that runs the attacker's army applies the hit and sends
// it on, and the one that runs the victim's army announces the death. A hit with fromNetwork set
// is applied whoever the attacker is, and is not sent out again.
void ItemDamage(Item* item, int amount, int kind, uint32_t attackerUid, int direction, int fromNetwork) {
  if (!item || (item->State & kStateGone)) return;
  if (item->Flags & (kItemUndeployed | kItemInvincible)) return;
  Item* attacker = ItemFromUid(attackerUid);
  // Weapon items shrug off damage unless their type is 85, and even those ignore creatures.
  if (item->Type == kItemTypeWeapon &&
      (WeaponTypeOf(item) != 85 || (attacker && attacker->Type == kItemTypeCreature)))
    return;
  // With no live attacker the hit is treated as coming from army 4.
  const int attackerArmy = attacker ? attacker->Army : 4;
  if (!fromNetwork && !ArmyIsLocal(attackerArmy)) return;
  if (gDamageDepth >= kMaxDamageDepth) {
    DebugPrint("Damage to item %u dropped: damage chain too deep\n", item->Uid);
    return;
  }
  // Settled before the hook runs, since the attacker may no longer exist after it.
  const bool sendDamage = Networked() && !fromNetwork && ArmyIsLocalNet(attackerArmy);
  const uint32_t uid = item->Uid;

  // Something already at zero health still reports the hit, but skips the hook and the death steps
  // below, so it cannot die twice.
  if (item->Health <= 0) {
    RaiseItemEvent(kEventItemHit, item, attacker);
    if (sendDamage) itemDamageMessageSend(item, attackerUid, amount, kind, PackPoint(item->X, item->Y), 0);
    return;
  }
  ++gDamageDepth;
  DamageHook(item, amount, direction, kind, attackerUid);
  --gDamageDepth;
  if (!StillLive(item, uid)) return;
  attacker = ItemFromUid(attackerUid);  // the hook may have removed it
  RaiseItemEvent(kEventItemHit, item, attacker);
  // The position is read after the hook, so the message holds where the hit left the item.
  if (sendDamage) itemDamageMessageSend(item, attackerUid, amount, kind, PackPoint(item->X, item->Y), 0);
  if (!StillLive(item, uid) || item->Health > 0) return;

  // Outside network play the infinite life option stops here: the copter has taken the damage, but
  // no kill message, destroyed event or respawn follows.
  if (IsPlayerCopter(item) && !Networked() && InfiniteLifeOption) return;
  ForceClearAccum(item);
  if (ArmyIsLocal(item->Army) && (item->State & kStateSelected)) SelectionRemove(item, 1);
  // If this loss leaves the local player with nothing selected, the side's leader is selected in
  // its place, provided it is deployed.
  if (item->Army == LocalArmy) {
    SelectionPrune();
    int members = 0;
    SelectionGet(&members);
    Item* leader = members == 0 ? SideLeader(LocalArmy) : nullptr;
    if (leader && !(leader->Flags & kItemUndeployed)) SelectionAdd(leader, 1);
  }
  // From here on only the machine that runs the victim's army acts, so the others do not each
  // announce the same death.
  if (!ArmyIsLocal(item->Army)) return;
  itemKillMessageSend(item, attackerUid, kind);
  RaiseItemEvent(kEventItemDestroyed, item, ItemFromUid(attackerUid));
  if (StillLive(item, uid)) NetworkRespawn(item);
}

// Plays out a death that has already been decided, so it tests no ownership and sends no kill
// message of its own. Items already marked gone are ignored, which makes a repeated call for one
// of them harmless.
void TriggerItemDestroyed(Item* item, int kind, uint32_t killerUid) {
  if (!item || (item->State & kStateGone)) return;
  const uint32_t uid = item->Uid;
  // Killed on the machine that runs it: here it dies as any other kill
  // does, or it would stay on the map as it stood.
  item->Health = 0;
  // Kinds not listed have no death routine called here: their health drops to 0 and the destroyed
  // event is raised.
  switch (item->Type) {
    case kItemTypeTrooper: TrooperDie(item, kind, killerUid); break;
    case kItemTypeVehicle: VehicleDie(item, killerUid); break;
    case kItemTypeCreature: CreatureDie(item, kind); break;
    case kItemTypeCopter: CopterDie(AsCopter(item)); break;
    case kItemTypeBalloon: BalloonDie(item, kind, killerUid, 0); break;
    default: break;
  }
  if (!StillLive(item, uid)) return;
  RaiseItemEvent(kEventItemDestroyed, item, ItemFromUid(killerUid));
  if (StillLive(item, uid)) NetworkRespawn(item);
}

// The carrier may be null, in which case the event carries zeros for it; the same holds for a
// drop.
void TriggerItemPickedUp(Item* item, Item* carrier) {
  if (item) RaiseItemEvent(kEventItemPickedup, item, carrier);
}

void TriggerItemDropped(Item* item, Item* carrier) {
  if (item) RaiseItemEvent(kEventItemDropped, item, carrier);
}

// Percent is a share of full health, not of what is missing. Objects and weapons disregard it and
// are repaired whole or not at all.
void ItemHeal(Item* item, int percent, Item* healer) {
  if (!item) return;
  percent = std::clamp(percent, 0, 100);
  if (item->Type == kItemTypeObject || item->Type == kItemTypeWeapon) {
    // A damaged look is undone even at zero health, so a wrecked object can be brought back.
    // Without one, an object that is at full health or at zero is left alone and raises no event.
    if (ObjectDamageVariant(item) > 0) {
      ChangeObjectFrame(item, 0, 0);
      item->Health = item->FullHealth;
    } else if (item->Health > 0 && item->Health < item->FullHealth) {
      item->Health = item->FullHealth;
    } else {
      return;
    }
  } else {
    // Healing does not revive the dead; ItemDeploy with fullHealth is the way to restore their
    // health.
    if (item->Health <= 0) return;
    // With health 30 of 80, 25 percent adds 20 and gives 50; 75 percent adds 60, and the 90 is cut
    // to 80. The 64-bit product keeps a large full health from overflowing.
    const int64_t sum = int64_t{item->Health} + int64_t{item->FullHealth} * percent / 100;
    item->Health = std::min<int32_t>(static_cast<int16_t>(sum), item->FullHealth);
  }
  RaiseItemEvent(kEventItemHealed, item, healer);
}

// Puts an item on the map at a packed point, or moves one already there by undeploying it first,
// which drops its selection and orders. Items of armies run elsewhere move only when fromNetwork
// is set. A facing of -1 keeps the present one, and a call for the spot where a deployed item
// already stands does nothing.
void ItemDeploy(Item* item, uint32_t position, int fullHealth, int fromNetwork, int altitude, int facing) {
  if (!item) return;
  if (!fromNetwork && !ArmyIsLocal(item->Army)) return;
  if (!(item->Flags & kItemUndeployed) && PackPoint(item->X, item->Y) == position) return;
  if (!(item->Flags & kItemUndeployed)) ItemUndeploy(item);
  item->Flags &= ~kItemUndeployed;
  if (fullHealth) item->Health = item->FullHealth;
  if (facing != -1) item->Facing = static_cast<uint8_t>(facing);

  // The size has to be measured before the edges are overwritten. A box from 100 to 130 with
  // offset -15, deployed at x 200, becomes 185 to 215.
  const int32_t width = item->BoxRight - item->BoxLeft, height = item->BoxBottom - item->BoxTop;
  const int x = PointX(position), y = PointY(position);
  item->BoxLeft = x + item->BoxOffsetX;
  item->BoxTop = y + item->BoxOffsetY;
  item->BoxRight = item->BoxLeft + width;
  item->BoxBottom = item->BoxTop + height;
  // The box was written directly, so the grid has to be told. The same call follows the other
  // direct writes to position data in these functions.
  GridItemChanged(item);

  switch (item->Type) {
    case kItemTypeTrooper: DeployTrooper(item, position, altitude, fullHealth); break;
    case kItemTypeVehicle: VehiclePlace(item, x, y, fullHealth, altitude, facing); break;
    case kItemTypeCopter: CopterDeploy(AsCopter(item), x, y, fullHealth); break;
    case kItemTypeCreature: CreatureResurrect(item, x, y, fullHealth); break;
    case kItemTypeBalloon: BalloonDeploy(item, x, y, fullHealth); break;
    case kItemTypePuck: PlacePuck(item, x, y, fullHealth); break;
    case kItemTypeAirmine: AirmineDeploy(item, x, y, fullHealth); break;
    case kItemTypeWinchable: WinchablePlace(AsWinchable(item), x, y, fullHealth, altitude); break;
    default:
      if (altitude != kGroundAltitude) item->Altitude = static_cast<int16_t>(altitude);
      GridItemChanged(item);
      ItemSetPositionEx(item, position, 1);
      if (item->Type == kItemTypeWeapon) {
        // The place of deployment becomes the weapon's home from now on.
        WeaponSetHome(item, position);
        if (DisplayElement* main = ItemElement(item)) DisplayElementShow(main);
      }
      if (fullHealth) DebugPrint("Warning: check if resurrect command works with this object type!\n");
      UpdatePadsForObject(item, 0, 0);
      break;
  }
  // Linking and stamping wait until the kind's own placing is done, so both use the final
  // position.
  ItemLinkWorld(item);
  StampItemFootprint(item);
  ForceClearAccum(item);
  // Deployments that came from the network are not sent back out.
  if (!fromNetwork && Networked() && ArmyIsLocal(item->Army)) itemDeployMessageSend(item, fullHealth);
}

// Selection and orders are dropped before the item leaves the display. An item that is already
// undeployed returns at once, so no second message goes out. When ItemDeploy moves a local item in
// network play, the others receive this undeploy message and then the deploy.
void ItemUndeploy(Item* item) {
  if (!item || (item->Flags & kItemUndeployed)) return;
  if (item->State & kStateSelected) SelectionRemove(item, 1);
  switch (item->Type) {
    case kItemTypeTrooper:
    case kItemTypeVehicle:
    case kItemTypeBalloon:
    case kItemTypePuck:
    case kItemTypeAirmine: UnitClearDestination(item); break;
    case kItemTypeCopter: CopterClearTarget(AsCopter(item)); break;
    case kItemTypeCreature: CreatureClearTarget(item); break;
    default: break;
  }
  ItemRemoveFromDisplay(item);
  if (Networked() && ArmyIsLocal(item->Army)) itemUnDeployMessageSend(item);
}

// Order matters: out of the index first, then the followers list and the force data that hang from
// the record, and the record itself last. Returns 0 with nothing freed if the item was not in the
// index. The removeFromIndex flag also decides whether grid links are undone; only a caller that
// clears index and grid as a whole may pass 0.
int FreeItem(Item* item, int removeFromIndex) {
  if (!item) return 0;
  if (removeFromIndex && !ItemIndexRemove(item)) return 0;
  if (Unit* unit = AsUnit(item)) UidListFree(&unit->Followers);
  FreeItemForce(item);
  FreeHook(item, removeFromIndex);
  return 1;
}

// Collects first and frees afterwards, because freeing changes the index being walked. Items
// beyond kMaxGoneItemsPerFrame keep their gone state and are found by a later call. Those with
// kStateKeep set stay until that bit is cleared. The static arrays mean this must not be entered
// again from within itself.
void RemoveGoneItems() {
  // Uids beside the pointers: freeing one item may free others, which are
  // then no longer in the index and are skipped.
  static ItemIndexEntry gone[kMaxGoneItemsPerFrame];
  // Where each item stood in the index, given back as a hint so that its removal need not search.
  static int32_t goneAt[kMaxGoneItemsPerFrame];
  int n = 0;
  for (int32_t i = 0; i < WorldItemIndex.count && n < kMaxGoneItemsPerFrame; ++i) {
    const ItemIndexEntry& e = WorldItemIndex.entries[i];
    if ((e.item->State & kStateGone) && !(e.item->State & kStateKeep)) {
      goneAt[n] = i;
      gone[n++] = e;
    }
  }
  // One pass closes the index's gaps at the end, not one for each item.
  ItemIndexBeginRemovals();
  while (n > 0) {
    const ItemIndexEntry& e = gone[--n];
    if (!StillLive(e.item, e.uid)) continue;
    // Sent before the free, since the message is built from the record.
    if (Networked() && ArmyIsLocal(e.item->Army)) itemGoneMessageSend(e.item);
    // Holes keep the positions found above, unless freeing made items.
    ItemIndexRemoveHint(goneAt[n]);
    FreeItem(e.item, 1);
  }
  ItemIndexEndRemovals();
}

// Starts uid numbering over for all five armies, so uids remembered from the old world may be
// given to new items.
void FreeAllItems() {
  FreeEveryItem();
  for (int army = 0; army < 5; ++army) GameInfo.NextUidSerial[army] = static_cast<int32_t>(kFirstSerial);
}

// Leaves the uid counters alone, so items made afterwards do not take over the numbers of those
// just freed.
void FreeAllItemsKeepIds() { FreeEveryItem(); }

// A record is the tag, the first kItemSavedSize bytes of Item as they lie in memory, the kind's
// own data, and force data for the types that have it. The head of Item is therefore part of the
// save format: moving or resizing a field there breaks existing saves.
int SaveItem(SaveStream* stream, Item* item) {
  if (!WriteU32(stream, kItemRecordTag) || !WriteBytes(stream, item, kItemSavedSize)) return 0;
  int done = 1;
  switch (item->Type) {
    case kItemTypeObject: done = SaveObject(stream, item); break;
    case kItemTypeTrooper: done = SaveTrooper(stream, item); break;
    case kItemTypeVehicle: done = VehicleSave(stream, item); break;
    case kItemTypeCopter: done = CopterSave(stream, AsCopter(item)); break;
    case kItemTypeWeapon: done = WeaponSave(stream, item); break;
    case kItemTypeProjectile: done = SaveProjectile(stream, item); break;
    case kItemTypeExplosion: done = SaveExplosion(stream, item); break;
    case kItemTypeNotice: done = SaveNoticeItem(stream, item); break;
    case kItemTypeCreature: done = CreatureSave(stream, item); break;
    case kItemTypeBalloon: done = BalloonSave(stream, item); break;
    case kItemTypePuck: done = SavePuck(stream, item); break;
    case kItemTypeWinchable: done = WinchableSave(AsWinchable(item), stream); break;
    case kItemTypeAirmine: done = AirmineSave(stream, item); break;
    default: break;
  }
  if (!done) return 0;
  return HasForceSection(item->Type) ? SaveItemForce(stream, item) : 1;
}

// No count is stored: the reader goes on for as long as it finds record tags. A failed write stops
// at once and leaves the section cut short, so the caller must discard the stream on 0.
int SaveItems(SaveStream* stream) {
  if (!WriteU32(stream, kItemsSectionTag)) return 0;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i)
    if (!SaveItem(stream, WorldItemIndex.entries[i].item)) return 0;
  if (!WriteU32(stream, kItemsSectionEnd)) return 0;
  DebugPrint("Saved %d items\n", WorldItemIndex.count);
  return 1;
}

// ValidSavedHeader does not look at speed or hit box, so they are limited here: a saved speed of
// 40000 becomes 32767.
void KeepRestoredMotionInRange(Item* item) {
  item->Speed = std::clamp<int32_t>(item->Speed, INT16_MIN, INT16_MAX);
  for (int32_t& side : item->HitBox) side = std::clamp<int32_t>(side, INT16_MIN, INT16_MAX);
  GridItemChanged(item);
}

// Expects the record tag to have been read already. The kind's loader builds the item, then the
// shared parts are restored on top. Null means the record was refused and any item half made from
// it has been freed.
Item* LoadItem(SaveStream* stream, int carryOver) {
  // The kinds' loaders see the saved header while they re-create the item.
  Item header{};
  if (!ReadBytes(stream, &header, kItemSavedSize)) return nullptr;
  // The saved bit speaks of the grid the item stood in when it was saved. It is cleared before the
  // loaders see the header, and the footprint is stamped anew below.
  header.State &= ~kStateFootprint;
  if (!ValidSavedHeader(header, carryOver)) {
    DebugPrint("Saved item %u refused: bad uid, army or box\n", header.Uid);
    return nullptr;
  }
  Item* item = nullptr;
  switch (header.Type) {
    case kItemTypeObject: item = LoadObject(stream, &header); break;
    case kItemTypeTrooper: item = LoadTrooper(stream, &header, carryOver); break;
    case kItemTypeVehicle: item = VehicleLoad(stream, &header); break;
    case kItemTypeCopter: item = CopterItemOrNull(CopterLoad(stream, &header, carryOver)); break;
    case kItemTypeWeapon: item = WeaponLoad(stream, &header, carryOver); break;
    case kItemTypeProjectile: item = LoadProjectile(stream, &header); break;
    case kItemTypeExplosion: item = LoadExplosion(stream, &header); break;
    case kItemTypeNotice: item = LoadNoticeItem(stream, &header); break;
    case kItemTypeCreature: item = CreatureLoad(stream, &header); break;
    case kItemTypeBalloon: item = BalloonLoad(stream, &header); break;
    case kItemTypePuck: item = LoadPuck(stream, &header); break;
    case kItemTypeWinchable: item = LoadWinchableRecord(stream, &header); break;
    case kItemTypeAirmine: item = AirmineLoad(stream, &header); break;
    default: DebugPrint("Saved item %u has type %u, which cannot be loaded\n", header.Uid, header.Type); return nullptr;
  }
  if (!item) return nullptr;
  // Boxes are kept in 16 bits: one that crossed the edge has wrapped round,
  // and saved so it could not be read back.
  if (item->BoxRight < item->BoxLeft || item->BoxBottom < item->BoxTop) {
    DebugPrint("Saved item %u refused: its box leaves the map's range\n", header.Uid);
    // By now the item is a full one, so it must leave through FreeItem, which also clears its
    // index entry and grid links.
    FreeItem(item, 1);
    return nullptr;
  }
  if (HasForceSection(item->Type) && !LoadItemForce(stream, item)) {
    FreeItem(item, 1);
    return nullptr;
  }
  KeepRestoredMotionInRange(item);
  // One hanging from a winch had its footprint lifted when it was taken.
  if (!(item->State & kStateCarried)) StampItemFootprint(item);
  // A loaded item starts out unselected, whatever its saved state said.
  item->State &= ~kStateSelected;
  ItemSetAltitude(item, item->Altitude);
  return item;
}

// Replaces the whole world. The old items go first, so a return of 0 leaves the map empty, not as
// it was. GameInfo.NextUidSerial must already hold the saved counters, because they are copied
// before any item is made.
int LoadItems(SaveStream* stream) {
  FreeEveryItem();
  int32_t counters[5];
  std::memcpy(counters, GameInfo.NextUidSerial, sizeof counters);
  if (!ReadCheckU32(stream, kItemsSectionTag, __FILE__, __LINE__)) return 0;
  int loaded = 0;
  for (;;) {
    // Anything but a record tag ends the section (the end tag is written
    // there).
    uint32_t tag = 0;
    if (!ReadU32(stream, &tag) || tag != kItemRecordTag) break;
    Item header{};
    if (SaveStreamRemaining(stream) >= kItemSavedSize) {
      // Only a look ahead: the stream position does not move, and LoadItem reads the same bytes
      // again. A type without a loader has data of unknown length that cannot be stepped over, so
      // the whole load is given up and the counters are put back.
      std::memcpy(&header, stream->data.data() + stream->pos, kItemSavedSize);
      if (!HasLoadHook(header.Type)) {
        DebugPrint("Saved item %u has type %u, which cannot be loaded\n", header.Uid, header.Type);
        FreeEveryItem();
        std::memcpy(GameInfo.NextUidSerial, counters, sizeof counters);
        return 0;
      }
    }
    // A record its kind cannot take is left out; the next word read says
    // whether the section goes on.
    if (!LoadItem(stream, 0)) {
      DebugPrint("Items section: item %d could not be loaded\n", loaded + 1);
      continue;
    }
    ++loaded;
  }
  // Each hinted uid moved its army's counter on by one; the saved counters
  // are taken back, raised only past the serials loaded, so a resumed game
  // numbers its new items as the saved one would have.
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    const uint32_t uid = WorldItemIndex.entries[i].uid;
    const int army = UidOwnerSide(uid);
    // A loaded serial of 120 needs a next value of 121: a counter at 100 is raised to 121, one at
    // 300 stays.
    const int64_t next = int64_t{uid & kSerialMask} + 1;
    if (army < 5 && next > counters[army]) counters[army] = static_cast<int32_t>(next);
  }
  std::memcpy(GameInfo.NextUidSerial, counters, sizeof counters);
  DebugPrint("Loaded %d items\n", loaded);
  return 1;
}

// Stores the text and not the table index. The length counts the closing zero, so "Tank" is
// written as 5, four letters and a 0. Capping the text at one less than the buffer size keeps the
// length within what LoadItemName accepts.
int SaveItemName(SaveStream* stream, Item* item) {
  const NameTableEntry* entry = NameTableAt(item->NameIndex);
  if (!entry) return WriteU32(stream, kItemNoNameTag);
  const uint32_t length = static_cast<uint32_t>(strnlen(entry->name, kItemNameBufferSize - 1)) + 1;
  const uint8_t nul = 0;
  return WriteU32(stream, kItemNameTag) && WriteU32(stream, length) &&
         WriteBytes(stream, entry->name, length - 1) && WriteBytes(stream, &nul, 1);
}

int LoadItemName(SaveStream* stream, Item* item) {
  uint32_t tag = 0;
  if (!ReadU32(stream, &tag)) return 0;
  if (tag == kItemNoNameTag) {
    item->NameIndex = -1;
    return 1;
  }
  uint32_t length = 0;
  // Checked before the read, as the name goes into a fixed buffer. A length of 0 would also put
  // the terminator below in front of the array.
  if (!ReadU32(stream, &length) || length == 0 || length > kItemNameBufferSize) return 0;
  char name[kItemNameBufferSize];
  if (!ReadBytes(stream, name, length)) return 0;
  // The last byte is set here and not taken on trust, so the string ends inside the buffer even if
  // the saved data has no zero.
  name[length - 1] = '\0';
  SetItemScriptName(item, name);
  return 1;
}

// Keeps the items but drops what belongs to the running session: timers, reveal times, query
// stamps and gathered force. RevealEnd is a reading of the game clock and would mean nothing
// against a different clock.
void ResetItemsForLoad() {
  ResetQueryStamps();
  CopterResetGlobals();
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    item->Timer = 0;
    item->RevealEnd = 0;
    item->QueryStamp = 0;
    if (item->Force) {
      ForceClearAccum(item);
      item->Force->kind = 0;
    }
    if (IsUnit(item)) UnitClearTransients(item);
    if (item->Type == kItemTypeWeapon) WeaponClearNextUse(item);
    // Undeployed items and those at zero health skip their kind's own reset; the shared fields
    // above have been cleared for them too.
    if ((item->Flags & kItemUndeployed) || item->Health == 0) continue;
    switch (item->Type) {
      case kItemTypeTrooper: TrooperClearTransient(item); break;
      case kItemTypeCopter: CopterClearOrders(AsCopter(item)); break;
      case kItemTypeCreature: CreatureResetState(item); break;
      case kItemTypeBalloon: BalloonResetTimers(item); break;
      default: break;
    }
  }
}

// Builds the class bits that events carry for an item. The top bit is set for all. A plain trooper
// of colour 0 gets 0x80000000, 0x4000, 0x4 and 0xC, which makes 0x8000400C.
uint32_t ItemClassMask(const Item* item) {
  uint32_t mask = 0x80000000u;
  if (item->Army >= 0 && item->Army <= 3) {
    static const uint32_t kColourBits[4] = {0x4000, 0x8000, 0x20000, 0x10000};
    // The bit follows the army's colour, not its number, so two armies swapping colours swap bits.
    // Army 4 gets none.
    const int colour = GetArmyColor(item->Army);
    if (colour >= 0 && colour <= 3) mask |= kColourBits[colour];
  }
  switch (item->Type) {
    // Falls through on purpose: a weapon also counts as an object, so without a colour it comes to
    // 0x83000000.
    case kItemTypeWeapon: mask |= 0x1000000; [[fallthrough]];
    case kItemTypeObject: mask |= 0x2000000; break;
    default: break;
  }
  if (!IsUnit(item)) return mask;
  mask |= 0x4;
  if (UnitIsAutonomous(item)) mask |= 0x2000;
  const int subtype = UnitSubtype(item);
  switch (item->Type) {
    case kItemTypeTrooper:
      // A hero differs from other troopers only by the extra bit 0x2.
      mask |= TrooperIsHero(item) ? 0xE : 0xC;
      break;
    case kItemTypeVehicle: {
      mask |= 0x20;
      // Subtypes 4, 8 and 9 take 0x100000 in place of 0x1000, then the table adds a bit of their
      // own. Subtype 8 without colour or autonomy ends as 0x80180024.
      mask |= (subtype == 4 || subtype == 8 || subtype == 9) ? 0x100000 : 0x1000;
      static const uint32_t kVehicleBits[10] = {0, 0x10, 0x200, 0x400, 0x800, 0, 0, 0x80000000u, 0x80000, 0x40000};
      if (subtype >= 0 && subtype < 10) mask |= kVehicleBits[subtype];
      break;
    }
    case kItemTypeCreature: {
      mask |= 0x200000;
      if (item->OffGround) mask |= 0x400000;
      static const uint32_t kCreatureBits[8] = {0x80,       0x40000000, 0x40,  0x20000000,
                                                0x10000000, 0x8000000,  0x100, 0x4000000};
      // The bounds test guards the table: a subtype outside 0 to 7 keeps the general creature bits
      // and gets none of its own.
      if (subtype >= 0 && subtype < 8) mask |= kCreatureBits[subtype];
      break;
    }
    case kItemTypePuck: mask |= 0x800000; break;
    default: break;
  }
  return mask;
}

// The next pass will be number 1 again, so an entry kept across this call with stamp 1 would miss
// a turn. It must not run inside a damage hook either: the decrement on the way out would take the
// depth below zero.
void ItemKindReset() {
  ItemUpdatePass = 0;
  gDamageDepth = 0;
}
