/*
 * Parses PAD statements into PadTable and turns item movement into pad events, damage and healing.
 * A pad number stands for an area drawn in the map's tile layers, and PadLists ties that number to
 * the logical pads sharing it. UpdatePadsForObject compares an item's old and new tile and calls
 * PadObjectEnters or PadObjectLeaves; these raise an event at once or, for a counting pad, change
 * itemCount and let UpdatePadState decide. Delayed changes return through PadActivateLater and
 * PadDeactivateLater. The map layers must be loaded before ParsePad, which computes the pad centre
 * from them.
 */
#include "missions/pad.h"

#include <algorithm>
#include <cstring>

#include "missions/action.h"
#include "missions/event.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/timers.h"
#include "missions/tokenizer.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/savegame.h"
#include "shell/savestream.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/position.h"

// The name table and PadLists refer to a pad by its index here, and delayed listeners hold a
// pointer to its record, so a parsed record must stay in its slot.
PadRecord PadTable[kPadTableSize];
PadList PadLists[kPadNumbers];

namespace {

// The bit is a class bit of PadRecord::filter in the first table and a bit of surfaceMask in the
// second.
struct PadWord {
  const char* word;
  uint32_t bit;
};
// BitHolds needs a case for a bit added here, because its default accepts the item.
const PadWord kFilterWords[] = {
    {"everything", 0x1},        {".brask.", 0x2},          {"unit", 0x4},
    {"trooper", 0x8},           {"tank", 0x10},            {"vehicle", 0x20},
    {"slug", 0x40},             {"roach", 0x80},           {"mutantflea", 0x100},
    {"halftrack", 0x200},       {"convoy", 0x400},         {"boat", 0x800},
    {"groundvehicle", 0x1000},  {"npc", 0x2000},           {"green", 0x4000},
    {"tan", 0x8000},            {"blue", 0x20000},         {"grey", 0x10000},
    {"submarine", 0x40000},     {"destroyer", 0x80000},    {"vessel", 0x100000},
    {"insect", 0x200000},       {"flyinginsect", 0x400000}, {"puck", 0x800000},
    {"weapon", 0x1000000},      {"mutantfireant", 0x4000000}, {"mutantwasp", 0x8000000},
    {"mosquito", 0x10000000},   {"mutantfly", 0x20000000}, {"mutantroach", 0x40000000},
    {"roachcoach", 0x80000000u},
};
// PadAcceptsObject tests these bits directly against the value of ItemSurfaceState, so they have
// to match the kSurface constants.
const PadWord kSurfaceWords[] = {{"air", 4}, {"ground", 1}, {"water", 2}, {"underwater", 8}};

// An id of 0 is refused first, so it cannot match even if the lookup of the word also gives 0.
bool WordIs(int32_t id, const char* word) { return id != 0 && id == FindKeyword(word); }

// Numbers 0 to 7 are bits of the bit-pad layer, so one tile can lie in several of them at once.
// From 8 up the number is the tile's whole value in the number-pad layer, one pad to a tile. An
// absent layer or a tile outside the map gives false.
bool TileInPad(int number, int tile) {
  const MapLayers& layers = MapState.Layers;
  if (tile < 0 || tile >= layers.TileCount) return false;
  if (number < 8) return layers.Bpad && (layers.Bpad[tile] & (1 << number));
  return layers.Npad && layers.Npad[tile] == number;
}

// The mean of the pad's tiles, moved out to the nearest point that lies on
// one of them (a ring-shaped pad's mean is off the pad).
void ComputePadCentre(int number) {
  PadList& list = PadLists[number];
  const int width = MapState.Header.Width;
  const int height = MapState.Header.Height;
  if (width <= 0 || height <= 0) return;
  int64_t n = 0, sumX = 0, sumY = 0;
  // This walks the whole map, which is why ParsePad asks for it just at the first logical pad of a
  // number.
  for (int tile = 0; tile < MapState.Layers.TileCount; ++tile) {
    if (!TileInPad(number, tile)) continue;
    ++n;
    sumX += tile % width;
    sumY += tile / width;
  }
  // A number drawn on no tile keeps the centre it had, which is 0,0 after ClearPads.
  if (n == 0) return;
  const int cx = static_cast<int>((16 * sumX + 8) / n);
  const int cy = static_cast<int>((16 * sumY + 8) / n);
  const int maxX = width * kTileSize - 1, maxY = height * kTileSize - 1;
  const int reach = std::max(maxX, maxY) + kTileSize;
  // Tries growing squares around the mean, one tile size further out each round, and takes the
  // first point on the pad. Round 0 tests the mean itself. Clamping keeps the points on the map,
  // and the reach exceeds the larger map side, so the search can get from one edge to the other.
  for (int r = 0; r <= reach; r += kTileSize) {
    for (int dy = -r; dy <= r; dy += kTileSize) {
      for (int dx = -r; dx <= r; dx += kTileSize) {
        const int x = std::clamp(cx + dx, 0, maxX);
        const int y = std::clamp(cy + dy, 0, maxY);
        if (TileInPad(number, (y / kTileSize) * width + x / kTileSize)) {
          list.centreX = static_cast<int16_t>(x);
          list.centreY = static_cast<int16_t>(y);
          return;
        }
      }
    }
  }
}

// The -1 for other items keeps them from matching subtype 0, which filter bit 0x80 asks for.
int CreatureType(const Item* item) { return IsCreature(item) ? UnitSubtype(item) : -1; }
int VehicleType(const Item* item) { return IsVehicle(item) ? UnitSubtype(item) : -1; }
// The filter bits ask for a colour, not an army slot, so the slot is translated. An army outside 0
// to 3 gives -1 and fails the four colour bits.
int ColourOf(const Item* item) { return item->Army >= 0 && item->Army <= 3 ? GetArmyColor(item->Army) : -1; }

// One generic filter bit; only the tests of the bits given are made.
bool BitHolds(uint32_t bit, const Item* item) {
  switch (bit) {
    case 0x1: return true;
    case 0x2: return TrooperIsHero(item) != 0;
    case 0x4: return IsUnit(item) != 0;
    case 0x8: return IsTrooper(item) != 0;
    case 0x10: return VehicleType(item) == 1;
    case 0x20: return IsVehicle(item) != 0;
    case 0x40: return CreatureType(item) == 2;
    case 0x80: return CreatureType(item) == 0;
    case 0x100: return CreatureType(item) == 6;
    case 0x200: return VehicleType(item) == 2;
    case 0x400: return VehicleType(item) == 3;
    // This depends on where the vehicle is now: it holds while the vehicle is on or below water,
    // whatever its subtype. Bit 0x100000 leaves the question to VehicleIsWatercraft instead.
    case 0x800: {
      if (!IsVehicle(item)) return false;
      const int surface = ItemSurfaceState(item);
      return surface == kSurfaceWater || surface == kSurfaceBelow;
    }
    case 0x1000: return IsVehicle(item) && ItemSurfaceState(item) == kSurfaceGround;
    case 0x2000: return UnitIsAutonomous(item) != 0;
    case 0x4000: return ColourOf(item) == 0;
    case 0x8000: return ColourOf(item) == 1;
    case 0x20000: return ColourOf(item) == 2;
    case 0x10000: return ColourOf(item) == 3;
    case 0x40000: return VehicleType(item) == 9;
    case 0x80000: return VehicleType(item) == 8;
    case 0x100000: return IsVehicle(item) && VehicleIsWatercraft(const_cast<Item*>(item));
    case 0x200000: return IsCreature(item) != 0;
    case 0x400000: return IsCreature(item) && UnitIsAirborne(item);
    case 0x800000: return IsPuck(item) != 0;
    case 0x1000000: return item->Type == kItemTypeWeapon;
    case 0x4000000: return CreatureType(item) == 7;
    case 0x8000000: return CreatureType(item) == 5;
    case 0x10000000: return CreatureType(item) == 4;
    case 0x20000000: return CreatureType(item) == 3;
    case 0x40000000: return CreatureType(item) == 1;
    case 0x80000000u: return VehicleType(item) == 7;
    default: return true;  // 0x2000000 names no class
  }
}

// Every generic filter bit given must hold for the item; npc first, as any
// other item is refused at once.
bool GenericAccepts(uint32_t filter, const Item* item) {
  if ((filter & 0x2000) && !(IsUnit(item) && UnitIsAutonomous(item))) return false;
  // The bits are combined with AND: "tank green" takes green tanks, while "green tan" takes
  // nothing, as an item has one colour. A filter of 0 accepts any item. The loop ends when the
  // shift pushes the top bit out and leaves 0.
  for (uint32_t bit = 1; bit != 0; bit <<= 1)
    if ((filter & bit) && !BitHolds(bit, item)) return false;
  return true;
}

// The event's subject is the pad's name index, not its table index, so listeners have to be
// registered under the name.
void RaisePad(int32_t type, const PadRecord* pad, uint32_t uid) {
  EventTrigger(type, pad->nameIndex, uid, 0, 0, 0, 0, 0, 0, 0);
}

// A delayed change: a Control event of a fresh id whose one-shot listener
// raises the pad's event unless the change was cancelled by then.
int32_t RaiseLater(PadRecord* pad, EventCallbackFn callback, int32_t delay, uint32_t uid) {
  // The fresh id ties the callback to this one change. Say a change gets id 41, is cancelled, and
  // a later one gets id 43: when 41 arrives it no longer equals the pending id and raises nothing.
  // The listener is added before the event it waits for is triggered.
  const int32_t id = NextEventId();
  EventAddListener(kEventControl, id, 0, callback, pad, 0, 0);
  EventTrigger(kEventControl, id, uid, 0, 0, 0, 0, delay, 1, 0);
  return id;
}

// Returns 0 so that the parser can return the call itself. The listed flag is true once the pad
// has been added to its number's list, and the last entry is then taken off again.
int PadError(const char* message, int number, bool listed) {
  if (message) ScriptError(message);
  // The slot goes to the next PAD, which may be on another number: the
  // failed definition must not stay in this number's list.
  if (listed && number >= 0 && number < kPadNumbers && PadLists[number].count > 0) --PadLists[number].count;
  return 0;
}

// A definition whose error was already shown.
int PadDrop(int number) { return PadError(nullptr, number, true); }

// Tile 0 counts as no tile, as does a tile beyond the map; both become -1, which the callers treat
// as off the pads.
int TileOrNone(uint32_t tile) {
  return tile == 0 || tile >= static_cast<uint32_t>(MapState.Layers.TileCount) ? -1 : static_cast<int>(tile);
}

}  // namespace

// Zeroing also clears the pending ids, so a delayed callback that still arrives finds nothing to
// raise.
void ClearPads() {
  std::memset(PadTable, 0, sizeof PadTable);
  std::memset(PadLists, 0, sizeof PadLists);
  GameInfo.PadCount = 0;
}

// Reads a name, a number, then optional filter and surface words, a comparison with a threshold,
// and "delay" with two times. The cursor starts on the PAD keyword and ends on the first token
// that is not part of the statement. PadCount goes up at the very end, so a failed definition
// leaves its slot for the next one.
int ParsePad(TokenList* list) {
  if (!RequireNextToken("Unexpected end of script.\n")) return 0;
  const ScriptToken* t = CursorToken();
  if (t->type != kTokenString) return PadError("expected token of different type \n", -1, false);
  if (FindNameTableName(TokenText(t)) >= 0) return PadError("Duplicate pad name.\n", -1, false);
  const int32_t nameIndex = AddNameTableName(TokenText(t), kNamePad, 0);
  if (nameIndex < 0) return 0;
  if (!RequireNextToken("Unexpected end of script.\n")) return 0;
  t = CursorToken();
  if (t->type != kTokenInteger) return PadError("expected token of different type \n", -1, false);
  const int32_t number = GetTokenInteger();
  if (number < 0 || number >= kPadNumbers) return PadError("Illegal Pad Number\n", -1, false);
  PadList& padList = PadLists[number];
  // The centre belongs to the number, so further logical pads on it share the one found here.
  if (padList.count == 0) ComputePadCentre(number);
  const int32_t index = GameInfo.PadCount;
  if (index < 0 || index >= kPadTableSize) return PadError("Too many pads: the table holds 512\n", -1, false);
  if (padList.count >= kMaxPadsPerNumber)
    return PadError("Physical Pad can't have more than 32 logical pads associated with it\n", -1, false);
  PadRecord& pad = PadTable[index];
  // The slot may hold remains of a definition that failed halfway, so it is reset before use.
  pad = PadRecord{};
  pad.index = index;
  pad.number = number;
  pad.nameIndex = nameIndex;
  padList.pads[padList.count++] = static_cast<int16_t>(index);

  ++ScriptState.cursor;
  uint32_t filter = 0;
  uint8_t surface = 0;
  while ((t = CursorToken())) {
    if (t->type == kTokenString) {
      // The filter field holds either class bits or an item's name index, with specificItem
      // telling which, so the two cannot be mixed.
      if (filter) return PadError("Pad can't have both specific item and generic triggers\n", number, true);
      int32_t item = 0;
      if (!ItemNameFromTokens(list, &item, 0)) return PadDrop(number);
      pad.specificItem = 1;
      filter = static_cast<uint32_t>(item);
      // An item name ends the word list, so surface words have to come before it.
      break;
    }
    if (t->type != kTokenReserved) break;
    bool known = false;
    for (const PadWord& w : kFilterWords)
      if (WordIs(t->value, w.word)) filter |= w.bit, known = true;
    for (const PadWord& w : kSurfaceWords)
      if (WordIs(t->value, w.word)) surface |= static_cast<uint8_t>(w.bit), known = true;
    if (!known) break;
    ++ScriptState.cursor;
  }
  pad.filter = static_cast<int32_t>(filter);
  // With no surface word the mask is 15, which is 1 + 2 + 4 + 8, all four surfaces.
  pad.surfaceMask = surface ? surface : 15;
  if ((t = CursorToken())) {
    // A closing brace is a control token too, but it ends the enclosing block and must not be
    // taken for a comparison.
    if (t->type == kTokenControl && t->value != kw::kRBrace) {
      if (t->value == kw::kLess) pad.comparison = 1;
      else if (t->value == kw::kEqual) pad.comparison = 0;
      else if (t->value == kw::kGreater) pad.comparison = 2;
      else return PadError("Unexpected symbol in pad definition should be '<=>'\n", number, true);
      pad.counting = 1;
      if (!RequireNextToken("Unexpected end of script.\n")) return PadDrop(number);
      if (CursorToken()->type != kTokenInteger) return PadError("expected token of different type \n", number, true);
      pad.threshold = CursorToken()->value;
      ++ScriptState.cursor;
    }
    if ((t = CursorToken()) && t->type == kTokenReserved && WordIs(t->value, "delay")) {
      int32_t delays[2];
      // The two times follow the keyword in a fixed order: "delay 500 2000" gives an activation
      // delay of 500 ms and a deactivation delay of 2000 ms.
      for (int32_t& d : delays) {
        if (!RequireNextToken("Unexpected end of script.\n")) return PadDrop(number);
        if (CursorToken()->type != kTokenInteger) return PadError("expected token of different type \n", number, true);
        d = CursorToken()->value;
      }
      pad.activationDelay = delays[0];
      pad.deactivationDelay = delays[1];
      ++ScriptState.cursor;
    }
    // A condition may hold with nothing on the pad: "< 3" is true for 0 items, so such a pad
    // becomes active here, with uid 0 as the object of its event.
    UpdatePadState(&pad, nullptr);
  }
  NameTable.entries[nameIndex].value = index;
  ++GameInfo.PadCount;
  return 1;
}

// The surface is tested before the filter. An item whose surface state is none of the four known
// ones passes whatever the mask says.
int PadAcceptsObject(int specificItem, int32_t filter, const Item* item, int surfaceMask) {
  if (!item) return 0;
  const int surface = ItemSurfaceState(item);
  if ((surface == kSurfaceGround || surface == kSurfaceWater || surface == kSurfaceAbove ||
       surface == kSurfaceBelow) &&
      !(surfaceMask & surface))
    return 0;
  if (specificItem) {
    // The uid is read from the name table at each test, so the pad follows the name if its value
    // changes.
    const NameTableEntry* entry = NameTableAt(filter);
    return entry && entry->kind == kNameItem && static_cast<uint32_t>(entry->value) == item->Uid;
  }
  return GenericAccepts(static_cast<uint32_t>(filter), item);
}

// Acts on changes of the condition, not on each count: with "> 2" the third item activates the
// pad, a fourth does nothing, and the drop back to 2 deactivates it.
void UpdatePadState(PadRecord* pad, const Item* item) {
  const uint32_t uid = item ? item->Uid : 0;
  const bool holds = (pad->comparison == 0 && pad->itemCount == pad->threshold) ||
                     (pad->comparison == 1 && pad->itemCount < pad->threshold) ||
                     (pad->comparison == 2 && pad->itemCount > pad->threshold);
  if (holds) {
    if (pad->active) return;
    pad->active = 1;
    // Clearing the opposite pending id cancels a deactivation still waiting for its delay, since
    // its callback compares against this field.
    pad->pendingDeactivationId = 0;
    if (pad->activationDelay == 0) RaisePad(kEventPadActivated, pad, uid);
    else pad->pendingActivationId = RaiseLater(pad, PadActivateLater, pad->activationDelay, uid);
  } else {
    if (!pad->active) return;
    pad->active = 0;
    pad->pendingActivationId = 0;
    if (pad->deactivationDelay == 0) RaisePad(kEventPadDeactivated, pad, uid);
    else pad->pendingDeactivationId = RaiseLater(pad, PadDeactivateLater, pad->deactivationDelay, uid);
  }
}

void PadObjectEnters(Item* item, PadList* list) {
  // itemCount is part of the saved table, so counting items as a load puts them back would count
  // them twice.
  if (SaveLoading) return;
  for (int i = 0; i < list->count && i < kMaxPadsPerNumber; ++i) {
    const int index = list->pads[i];
    if (index < 0 || index >= kPadTableSize) continue;
    PadRecord* pad = &PadTable[index];
    if (!PadAcceptsObject(pad->specificItem, pad->filter, item, pad->surfaceMask)) continue;
    if (pad->counting) {
      ++pad->itemCount;
      UpdatePadState(pad, item);
    } else {
      RaisePad(kEventPadActivated, pad, item->Uid);
    }
  }
}

void PadObjectLeaves(Item* item, PadList* list) {
  if (SaveLoading) return;
  for (int i = 0; i < list->count && i < kMaxPadsPerNumber; ++i) {
    const int index = list->pads[i];
    if (index < 0 || index >= kPadTableSize) continue;
    PadRecord* pad = &PadTable[index];
    if (!PadAcceptsObject(pad->specificItem, pad->filter, item, pad->surfaceMask)) continue;
    if (pad->counting) {
      // The count is held at 0, because a negative one would keep "<" conditions true after items
      // enter again.
      if (--pad->itemCount < 0) {
        DebugPrint("pad # %d thinks there are less than zero items on it\n", pad->index);
        pad->itemCount = 0;
      }
      UpdatePadState(pad, item);
    } else {
      RaisePad(kEventPadDeactivated, pad, item->Uid);
    }
  }
}

void PadActivateLater(int32_t, int32_t subject, uint32_t objectUid, int32_t, int32_t, uint32_t, int32_t,
                      void* argument) {
  const auto* pad = static_cast<const PadRecord*>(argument);
  // Raises the event if this is still the change the pad waits for; a cancelled one finds 0 or a
  // newer id.
  if (pad && pad->pendingActivationId != 0 && subject == pad->pendingActivationId)
    RaisePad(kEventPadActivated, pad, objectUid);
}

void PadDeactivateLater(int32_t, int32_t subject, uint32_t objectUid, int32_t, int32_t, uint32_t, int32_t,
                        void* argument) {
  const auto* pad = static_cast<const PadRecord*>(argument);
  if (pad && pad->pendingDeactivationId != 0 && subject == pad->pendingDeactivationId)
    RaisePad(kEventPadDeactivated, pad, objectUid);
}

// Here entered means the item has no previous tile to leave, and left means it has no new one;
// left wins if both are set. Undeployed items are ignored, as are things that are neither units
// nor weapons.
int UpdatePadsForObject(Item* item, int entered, int left) {
  if (!item || (item->Flags & kItemUndeployed) || (item->State & kStateKind80)) return 0;
  if (!IsUnit(item) && item->Type != kItemTypeWeapon) return 0;
  int oldTile, newTile;
  if (left) {
    oldTile = TileOrNone(item->Tile);
    newTile = -1;
  } else {
    newTile = TileOrNone(item->Tile);
    oldTile = entered ? -1 : TileOrNone(item->PrevTile);
  }
  const MapLayers& layers = MapState.Layers;
  // Damage comes before the test for an unchanged tile, so an item that stays on its tile is still
  // hurt or healed when this is called. It goes through the number-pad layer, and damageFlag
  // spares the list walk for numbers without damage.
  if (newTile >= 0 && layers.Npad) {
    const int v = layers.Npad[newTile];
    if (v != 0 && PadLists[v].damageFlag) {
      // The uid is copied first, since the item may be gone after ItemDamage and must not be read
      // then.
      const uint32_t uid = item->Uid;
      const PadList& list = PadLists[v];
      for (int i = 0; i < list.count && i < kMaxPadsPerNumber; ++i) {
        const int index = list.pads[i];
        if (index < 0 || index >= kPadTableSize) continue;
        const PadRecord& pad = PadTable[index];
        if (pad.damage == 0 || pad.nextDamageTime >= GameInfo.GameClockMs ||
            !PadAcceptsObject(pad.specificItem, pad.filter, item, pad.surfaceMask))
          continue;
        if (pad.damage > 0) ItemDamage(item, pad.damage, pad.damageKind, 0, 0, 0);
        else ItemHeal(item, -pad.damage, nullptr);
        // Damage may have destroyed it.
        if (ItemFromUid(uid) != item) return 0;
      }
    }
  }
  if (oldTile == newTile) return 0;
  int changed = 0;
  if (layers.Bpad) {
    // Each bit is compared by itself. With old bits 0011 and new bits 0110, pad 0 is left, pad 1
    // is unchanged and pad 2 is entered.
    const uint8_t b = newTile >= 0 ? layers.Bpad[newTile] : 0;
    const uint8_t c = oldTile >= 0 ? layers.Bpad[oldTile] : 0;
    for (int n = 0; n < 8; ++n) {
      const bool now = b & (1 << n), before = c & (1 << n);
      if (now && !before) PadObjectEnters(item, &PadLists[n]);
      else if (before && !now) PadObjectLeaves(item, &PadLists[n]);
    }
    changed = b != c;
  }
  if (layers.Npad) {
    const uint8_t b = newTile >= 0 ? layers.Npad[newTile] : 0;
    const uint8_t c = oldTile >= 0 ? layers.Npad[oldTile] : 0;
    if (b != c) {
      // Entering is handled before leaving, so a step from pad 12 to pad 13 reaches the pads of 13
      // first. Value 0 means no pad.
      if (b) PadObjectEnters(item, &PadLists[b]);
      if (c) PadObjectLeaves(item, &PadLists[c]);
      changed = 1;
    }
  }
  return changed;
}

void UpdatePadTimers() {
  const int count = std::clamp<int32_t>(GameInfo.PadCount, 0, kPadTableSize);
  for (int i = 0; i < count; ++i) {
    PadRecord& pad = PadTable[i];
    // Uses the same clock test as the damage in UpdatePadsForObject, so a due pad stops being due
    // once its time moves past the clock. With a period of 500, a next time of 1000 and a clock of
    // 1016, the next time becomes 1500.
    if (pad.damagePeriod > 0 && pad.nextDamageTime < GameInfo.GameClockMs)
      pad.nextDamageTime += static_cast<uint32_t>(pad.damagePeriod);
  }
}

uint32_t PadAreaCentre(int32_t padIndex) {
  if (padIndex < 0 || padIndex >= kPadTableSize) return 0;
  const int number = PadTable[padIndex].number;
  if (number < 0 || number >= kPadNumbers) return 0;
  const PadList& list = PadLists[number];
  // x goes in the low 16 bits and y in the high 16: x 40, y 24 gives 0x00180028. The inner cast of
  // y stops a negative value from spreading its sign.
  return static_cast<uint16_t>(list.centreX) | static_cast<uint32_t>(static_cast<uint16_t>(list.centreY)) << 16;
}

// LoadPads reads the tag, count, lists and table in this same order, so the two have to change
// together.
int SavePads(SaveStream* stream) {
  return WriteU32(stream, kPadSectionTag) && WriteU32(stream, static_cast<uint32_t>(GameInfo.PadCount)) &&
         WriteBytes(stream, PadLists, sizeof PadLists) && WriteBytes(stream, PadTable, sizeof PadTable);
}

int LoadPads(SaveStream* stream) {
  // Cleared first, so a section with a wrong tag also leaves empty tables behind.
  ClearPads();
  if (!ReadCheckU32(stream, kPadSectionTag, __FILE__, __LINE__)) return 0;
  uint32_t count = 0;
  if (!ReadU32(stream, &count) || !ReadBytes(stream, PadLists, sizeof PadLists) ||
      !ReadBytes(stream, PadTable, sizeof PadTable)) {
    ClearPads();
    return 0;
  }
  // The lists index the table and the table's numbers index the lists.
  bool sound = count <= static_cast<uint32_t>(kPadTableSize);
  for (const PadList& list : PadLists) {
    if (list.count < 0 || list.count > kMaxPadsPerNumber) sound = false;
    for (int i = 0; sound && i < list.count; ++i)
      if (list.pads[i] < 0 || list.pads[i] >= kPadTableSize) sound = false;
  }
  // The whole table is checked, not just the first count records; unused slots are zeroed and pass
  // with number 0.
  for (const PadRecord& pad : PadTable)
    if (pad.number < 0 || pad.number >= kPadNumbers) sound = false;
  if (!sound) {
    DebugPrint("Save file pad section is damaged, ignoring\n");
    ClearPads();
    return 0;
  }
  GameInfo.PadCount = static_cast<int32_t>(count);
  return 1;
}
