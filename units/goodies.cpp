/*
 * Places weapon pick-ups on the map, moves and draws them, and picks random power-ups by weight.
 * GoodieInit stores the weapon type and hands over to GoodieSetup, which loads the type's
 * pictures, registers the item and enters it in the table of types in play. GoodieUpdate then
 * advances picture and fall by one step, and GoodieFree clears the entry and the display parts.
 * Display elements point into the shared picture table, so FreeGoodieAnims belongs after their
 * last use. PickRandomPowerup yields a type only after BuildPowerupTable has filled its table.
 */
#include "units/goodies.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shell/anim.h"
#include "shell/disp.h"
#include "world/itemparts.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/timer.h"
#include "units/VehParse.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/position.h"

namespace {

constexpr int kGoodieCategory = 45;
constexpr int kRestCommand = 600;
// Without a picture to measure, a pick-up covers this much.
constexpr Rect kPlainBox{-8, -8, 8, 8};

struct GoodieImages {
  Anim image{};
  Anim shadow{};
  // Set only once the image itself has loaded; a missing shadow or footprint does not hold it
  // back.
  bool loaded = false;
  std::vector<FootprintRecord> footprints;
  Rect footprintRect = kPlainBox;
};
GoodieImages gImages[kWeaponTypeCount];
Weapon* gInPlay[kWeaponTypeCount];
std::vector<int> gPowerups;

bool ValidType(int type) { return type >= 0 && type < kWeaponTypeCount; }

}  // namespace

// Type 0 gives an empty name. An unlisted type falls back to "powerup", which StepPowerupName
// skips.
const char* GoodieImageName(int t) {
  static const struct {
    int8_t type;
    const char* name;
  } kNames[] = {{22, "medKit"},        {72, "forwardgun"},      {73, "fullArmor"},     {74, "partArmor"},
                {75, "ArmorBoost"},    {76, "sideGuns"},        {78, "swarmmissiles"}, {80, "radarMissile"},
                {82, "clusterbomb"},   {83, "Napalm"},          {84, "ecm"},           {85, "ecm2"},
                {86, "fireCracker"},   {87, "cakeslice"},       {88, "greenpaint"},    {91, "torpedo"},
                {92, "depthcharge"},   {93, "sonarbuoy"},       {94, "wingmen"},       {95, "VolcanoPowder"},
                {96, "insecticide"},   {97, "bottleRocket"},    {100, "beacon"},       {101, "airblastmissiles"},
                {102, "weaponUpgrade"}, {103, "whisperBlades"}, {108, "gostoneblk"},   {109, "gostone"},
                {110, "airmine"},      {111, "heatwave"},       {112, "sideGuns"},     {115, "WExtra03"}};
  if (t == 0) return "";
  for (const auto& n : kNames)
    if (n.type == t) return n.name;
  return "powerup";
}

// The subtype sits in the ten bits above the lowest seven: an id of 2816 gives 2816 >> 7 = 22. A
// value outside the weapon types becomes 0, which GoodieInit refuses.
int GoodieTemplateWeaponType(int templateIndex) {
  const int subtype = static_cast<int>((TemplateObjectId(templateIndex) >> 7) & 0x3FF);
  return ValidType(subtype) ? subtype : 0;
}

int LoadGoodieAnims(int weaponType) {
  if (!ValidType(weaponType)) return 0;
  GoodieImages& g = gImages[weaponType];
  if (g.loaded) return 1;
  const std::string file = std::string(GoodieImageName(weaponType)) + ".ani";
  // A failure leaves loaded false, so the next call for this type tries the file again.
  if (!AnimLoad(file.c_str(), &g.image, nullptr, 0, 0)) {
    DebugPrint("Failed to load goodie %s\n", file.c_str());
    return 0;
  }
  AnimLoad("weapon_sha.ani", &g.shadow, nullptr, 0, 0);
  // The resting picture's footprint, with room around it so that a hook or
  // a trooper reaching for the pick-up finds it.
  g.footprints.assign(256, FootprintRecord{});
  Rect r;
  // When no footprint can be built the rectangle stays at kPlainBox. A picture of -10, -12, 10, 6
  // gives -40, -42, 40, 44.
  if (AnimBuildFootprint(&g.image, kRestCommand, g.footprints.data(), &r))
    g.footprintRect = Rect{r.left - 30, r.top - 30, r.right + 30, r.bottom + 38};
  g.loaded = true;
  return 1;
}

Rect GoodieFootprintRect(int weaponType) {
  return ValidType(weaponType) ? gImages[weaponType].footprintRect : kPlainBox;
}

void FreeGoodieAnims() {
  for (GoodieImages& g : gImages) {
    if (AnimIsLoaded(&g.image)) AnimFree(&g.image);
    if (AnimIsLoaded(&g.shadow)) AnimFree(&g.shadow);
    g.loaded = false;
    g.footprints.clear();
    g.footprints.shrink_to_fit();
    g.footprintRect = kPlainBox;
  }
}

void ClearGoodieTable() {
  for (Weapon*& w : gInPlay) w = nullptr;
}

Weapon* GoodieInPlay(int weaponType) { return ValidType(weaponType) ? gInPlay[weaponType] : nullptr; }

int GoodieInit(Weapon* record, int weaponType, const char* name, int x, int y, int templateIndex, int army,
               uint32_t flags, uint32_t uid, int) {
  record->weaponType = weaponType;
  if (weaponType == 0 || !GoodieSetup(record, name, x, y, templateIndex, army, flags, uid)) {
    // GoodieFree looks at this mark: a failed record never reached gInPlay, so freeing it must not
    // clear the entry of another record.
    record->constructionFailed = 1;
    return 0;
  }
  return 1;
}

int GoodieSetup(Weapon* record, const char* name, int x, int y, int templateIndex, int army, uint32_t flags,
                uint32_t uid) {
  const int type = record->weaponType;
  // A missing picture leaves the item without one rather than without the
  // weapon: the pick-up still works.
  if (!LoadGoodieAnims(type)) DebugPrint("Powerup/goodie %d not loaded.\n", type);
  const uint32_t objectId = TemplateObjectId(templateIndex);
  if (objectId == 0) return 0;
  Item* item = &record->item;
  item->Flags = flags | kItemMap | kItemSelfMask;
  item->State = 0;
  item->SpeedSet = 1;
  item->Army = static_cast<int8_t>(army);
  item->Health = item->FullHealth = TemplateHitPoints(templateIndex);
  item->Height = static_cast<int16_t>(TemplateHeight(templateIndex));
  GridItemChanged(item);
  record->object.templateIndex = templateIndex;
  // A pick-up is the power-up object of its weapon type, built as its
  // template says.
  record->object.category = kGoodieCategory;
  record->object.subtype = static_cast<int16_t>(type);
  const ObjectTemplate* templ = ObjectTemplateAt(templateIndex);
  if (templ) {
    item->Armour = templ->armour;
    record->object.movementCost = static_cast<int8_t>(templ->movementCost);
  }
  GoodieImages& g = gImages[type];
  // The box is measured by the LoadGoodieAnims call above, so that call has to come before
  // ItemInit.
  if (!ItemInit(item, name, kItemTypeWeapon, PackPoint(x, y), g.footprintRect, 0, uid)) return 0;
  item->PrevX = item->X;
  item->PrevY = item->Y;
  item->Timer = GameInfo.GameClockMs;
  item->Altitude = static_cast<int16_t>(MapTileGroundHeight(item->Tile));
  GridItemChanged(item);
  // Entered only after ItemInit has succeeded; a later item of the same type replaces the entry.
  gInPlay[type] = record;
  if (g.loaded) {
    const Rect parts[2] = {{0, 0, 64, 64}, {0, 0, 64, 64}};
    if (InitItemParts(&item->Parts, 2, parts, x, y, kPlainBox, templ ? templ->remap : nullptr, item)) {
      DisplayElement* image = ItemElement(item);
      image->anim = &g.image;
      image->flags |= 0x8020;
      AnimSetCommand(image, 600, 1, 100);
      image->lift = -1;
      DisplayElement* shadow = ItemElement2(item);
      shadow->anim = AnimIsLoaded(&g.shadow) ? &g.shadow : nullptr;
      shadow->flags |= 2;
      if (shadow->anim) AnimSetCommand(shadow, 601, 1, 100);
      // The item starts on the ground, where no shadow is shown; GoodieUpdate shows it once the
      // item is raised or carried.
      DisplayElementHide(shadow);
      DispUpdateElement(image, 1, &MapDisplayGrid);
      DispUpdateElement(shadow, 1, &MapDisplayGrid);
    }
  }
  return 1;
}

void GoodieFree(Weapon* record) {
  if (!record) return;
  const int type = record->weaponType;
  if (ValidType(type) && !record->constructionFailed) gInPlay[type] = nullptr;
  FreeItemParts(&record->item.Parts);
}

void GoodieUpdate(Item* item) {
  Weapon* w = AsWeapon(item);
  if (!w) return;
  // All three conditions must hold; otherwise the item plays 521 with its shadow shown. This is
  // judged before the fall below, so an item that lands in this call changes to 600 at the next
  // one.
  const bool resting = !(item->Flags & kItemTargetTop) && !(item->State & kStateCarried) &&
                       item->Altitude <= MapTileGroundHeight(item->Tile);
  if (DisplayElement* image = ItemElement(item)) {
    if (image->anim && image->command != (resting ? 600 : 521)) AnimSetCommand(image, resting ? 600 : 521, 1, 100);
    if (image->anim) AnimStep(image, 100);
    GoodieShowShadow(w, !resting);
  }
  if (item->State & kStateCarried) return;
  if (item->VerticalSpeed != 0.0f) {
    const int ground = MapTileGroundHeight(item->Tile);
    // A loaded record may carry any fall speed: one step stays in range.
    const double step = static_cast<double>(item->VerticalSpeed) * GameInfo.FrameSeconds;
    // The cast drops the fraction: a speed of -10 over 0.25 seconds gives -2.5, so altitude 40
    // becomes 38. A step that is not finite counts as 0.
    int altitude = item->Altitude + static_cast<int>(std::isfinite(step) ? std::clamp(step, -65536.0, 65536.0) : 0.0);
    // Landing snaps to the ground and ends the fall, as later updates skip this block at speed 0.
    if (altitude <= ground) {
      altitude = ground;
      item->VerticalSpeed = 0.0f;
    }
    item->PrevAltitude = item->Altitude;
    item->Altitude = static_cast<int16_t>(altitude);
    GridItemChanged(item);
  }
}

void GoodieResetAnim(Item* item) {
  if (Weapon* w = AsWeapon(item)) GoodieShowShadow(w, true);
}
void GoodieShowShadow(Weapon* record, bool shown) {
  DisplayElement* shadow = record ? ItemElement2(&record->item) : nullptr;
  if (!shadow) return;
  if (shown) DisplayElementShow(shadow);
  else DisplayElementHide(shadow);
  DispUpdateElement(shadow, 1, &MapDisplayGrid);
}
void GoodieHide(Weapon* record) {
  if (!record) return;
  record->item.Flags |= kItemInvisible;
  HideItemParts(&record->item.Parts);
}

namespace {
// Walks the types in a ring of 1 to 116, so 116 goes on to 1, and 1 goes back to 116. The loop
// count bounds the search; when nothing fits, the result is null and *type keeps its value.
const char* StepPowerupName(int* type, int step) {
  if (!type) return nullptr;
  int t = *type;
  for (int i = 0; i < kWeaponTypeCount - 1; ++i) {
    t += step;
    if (t > 116) t = 1;
    if (t < 1) t = 116;
    // Only a type with a picture of its own can be shown: one whose set
    // failed to load has nothing to draw, and "powerup" is every other
    // type's borrowed box.
    if (gInPlay[t] && gImages[t].loaded && std::strcmp(GoodieImageName(t), "powerup") != 0) {
      *type = t;
      return GoodieImageName(t);
    }
  }
  return nullptr;
}
}  // namespace

const char* NextPowerupName(int* type) { return StepPowerupName(type, 1); }
const char* PrevPowerupName(int* type) { return StepPowerupName(type, -1); }

// Each available type is entered as often as its weight says: weights 3 and 1 give four entries
// and about a 3 in 4 chance for the first type. A weight of 0 or less adds none.
void BuildPowerupTable(uint32_t seed) {
  GameRandSeed(seed);
  gPowerups.clear();
  for (int t = 0; t < kWeaponTypeCount; ++t) {
    if (!WeaponTypeAvailable(t)) continue;
    const int weight = WeaponInfo[t].powerupWeight;
    // A weight from a definition file is bounded so one line cannot
    // exhaust memory.
    for (int i = 0; i < weight && i < 10000; ++i) gPowerups.push_back(t);
  }
}

void FreePowerupTable() {
  gPowerups.clear();
  gPowerups.shrink_to_fit();
}

int PowerupTableLength() { return static_cast<int>(gPowerups.size()); }

int PickRandomPowerup(int* count) {
  if (gPowerups.empty()) {
    if (count) *count = 0;
    return 0;
  }
  // With 4 entries a draw of 10 picks entry 2. The empty check above must come first, since a
  // modulo by 0 is undefined.
  const int type = gPowerups[static_cast<size_t>(GameRand()) % gPowerups.size()];
  if (count) *count = WeaponInfo[type].powerupCount;
  return type;
}
