#include "units/explosions.h"

#include <cstring>
#include <vector>

#include "shell/audio.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "shell/anim.h"
#include "units/actions.h"
#include "units/air.h"
#include "units/kindimage.h"
#include "units/unit.h"
#include "units/unitdefs.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/position.h"
#include "world/mapview.h"
#include "world/wobject.h"
#include "shell/gameframe.h"

namespace {

// Without the animation data a blast lasts this long.
constexpr uint32_t kPlainBlastMs = 500;

Anim gExplosionAnim{};

bool In(int v, std::initializer_list<int> list) {
  for (int x : list)
    if (x == v) return true;
  return false;
}

bool DealsDamage(const Explosion* e) {
  return e->damage >= 0 && (e->cause != 0 || e->damage > 0 || e->explosionType == 716);
}

constexpr int kDoubleBlast = 133, kDoubleBlastUnder = 134;
constexpr int kSplash = 144;

// What a heavy blast leaves: a scorch mark, a splash on deep water and a
// shake of its strength.
void HeavyBlastMarks(Explosion* e) {
  Item* self = &e->item;
  const int ground = MapTileGroundHeight(self->Tile);
  if (e->blastClass < 5 || (self->Altitude - ground >= 32 && e->explosionType != 716)) return;
  if (e->explosionType != 151 && e->explosionType != 189)
    AddScorchMark(self->X, self->Y - e->drawnHeight, GameRand() % 6);
  const MapLayers& l = MapState.Layers;
  const uint16_t tile = self->Tile;
  if (tile < l.TileCount && l.Trig && l.Move && (l.Trig[tile] & 1) && l.Move[tile] >= 15)
    CreateExplosion(self->X, self->Y, 28, kSplash, self->Army, e->ownerUid, 0, -1, 200, 0);
  AddScreenShake(PackPoint(self->X, self->Y), e->blastClass);
  e->blastClass = 0;
}

// Fires a napalm blast leaves behind.
void NapalmAftermath(const Explosion* e) {
  const Item* self = &e->item;
  if (e->cause == 64) {
    SpawnBurningFire(PackPoint(self->X, self->Y), e->ownerUid, 0, self->Altitude, 10000 + GameRand() % 10000, 1, 15);
  } else if (e->cause == 52 || e->cause == 58) {
    const Rect& map = MapState.MapRect;
    for (int i = 0; i < 4; ++i) {
      const int x = Clamp(self->X + GameRand() % 61 - 30, map.left, map.right);
      const int y = Clamp(self->Y + GameRand() % 61 - 30, map.top, map.bottom);
      SpawnBurningFire(PackPoint(x, y), e->ownerUid, 0, self->Altitude, 250 + GameRand() % 100, 0, 0);
    }
  }
}

// A blast drifts as a force or a speed given to it carries it, at its own
// altitude, and its picture goes along.
void MoveWithItsAir(Item* item) {
  const int x = item->X, y = item->Y, altitude = item->Altitude;
  ItemMoveStep(item, item->Altitude, 0, 0, -1);
  if (item->X != x || item->Y != y || item->Altitude != altitude) ItemSyncElements(item);
}

}  // namespace

Explosion* AsExplosion(Item* item) {
  return item && item->Type == kItemTypeExplosion ? reinterpret_cast<Explosion*>(item) : nullptr;
}

int ExplosionHalfSize(int t) {
  if (In(t, {123, 124, 125, 135, 146, 147, 150, 701, 703, 706, 710, 712, 713})) return 20;
  if (In(t, {128, 143, 138, 714, 189})) return 100;
  if (In(t, {129, 130, 149, 711})) return 60;
  if (In(t, {131, 139, 704, 715})) return 75;
  return 45;
}

int ExplosionClass(int t) {
  if (In(t, {131, 139, 138, 714})) return 9;
  if (In(t, {130, 189, 715, 716})) return 7;
  if (In(t, {140, 148, 149, 711, 704})) return 5;
  return 0;
}

int ExplosionSoundId(int t) {
  static const struct {
    int16_t type, row;
  } kRows[] = {{120, 57}, {140, 57}, {148, 57}, {123, 167}, {124, 165}, {710, 165}, {125, 166}, {703, 166},
               {705, 166}, {129, 53}, {130, 56}, {149, 56}, {131, 58}, {139, 58}, {714, 58}, {135, 44},
               {136, 171}, {137, 171}, {141, 39}, {144, 172}, {147, 161}, {150, 163}, {151, 168}, {700, 168},
               {709, 168}, {189, 51}, {701, 160}, {702, 160}, {706, 160}, {704, 41}, {711, 52}, {715, 55}};
  for (const auto& r : kRows)
    if (r.type == t) return r.row;
  return -1;
}

int ExplosionCauseSound(int cause) {
  if (In(cause, {5, 42, 86})) return 56;
  if (In(cause, {52, 58, 83})) return 50;
  if (In(cause, {78, 97})) return 53;
  switch (cause) {
    case 80: return 54;
    case 82: return 58;
    case 91: return 52;
    case 92: return 51;
    case 93: return 35;
    case 101: return 55;
    default: return -1;
  }
}

void PreloadExplosionSound(int explosionType) {
  const int row = ExplosionSoundId(explosionType);
  if (row >= 0) PreloadSfxRow(row);
}
void PreloadWeaponImpactSound(int weaponType) {
  const int row = ExplosionCauseSound(weaponType);
  PreloadSfxRow(row >= 0 ? row : 0);
}
void PreloadExplosionSounds() {
  PreloadSfxRow(56);
  PreloadSfxRow(50);
}

namespace {
Item* MakeExplosion(int x, int y, int height, int explosionType, int army, uint32_t ownerUid, int cause, int damage,
                    int delayMs, uint32_t uid, bool pairDoubleBlast, uint32_t sparedUid = 0);
}  // namespace

Item* CreateExplosion(int x, int y, int height, int explosionType, int army, uint32_t ownerUid, int cause,
                      int damage, int delayMs, uint32_t uid) {
  return MakeExplosion(x, y, height, explosionType, army, ownerUid, cause, damage, delayMs, uid, true);
}

Item* CreateImpactExplosion(int x, int y, int height, int explosionType, int army, uint32_t shooterUid, int cause) {
  return MakeExplosion(x, y, height, explosionType, army, shooterUid, cause, 0, 0, 0, true, shooterUid);
}

namespace {
Item* MakeExplosion(int x, int y, int height, int explosionType, int army, uint32_t ownerUid, int cause, int damage,
                    int delayMs, uint32_t uid, bool pairDoubleBlast, uint32_t sparedUid) {
  if (x <= 0 || y <= 0 || x >= MapPixelWidth() || y >= MapPixelHeight()) return nullptr;
  if (explosionType == kDoubleBlast && pairDoubleBlast) {
    // A double blast: its under-layer just below, itself just above.
    MakeExplosion(x, y + 4, height, kDoubleBlastUnder, army, ownerUid, cause, damage, 0, 0, true, sparedUid);
    y -= 2;
  }
  Explosion* e = new Explosion{};
  Item* item = &e->item;
  const int half = cause == 101 ? 100 : ExplosionHalfSize(explosionType);
  item->Army = static_cast<int8_t>(army);
  item->Flags = kItemVariableOrder;
  item->SpeedSet = 1;
  if (!ItemInit(item, nullptr, kItemTypeExplosion, PackPoint(x, y), Rect{-8, -8, 8, 8}, 0, uid)) {
    delete e;
    return nullptr;
  }
  item->Altitude = static_cast<int16_t>(MapTileGroundHeight(item->Tile) + height);
  GridItemChanged(item);
  item->PrevAltitude = item->Altitude;
  e->explosionType = explosionType;
  e->cause = cause;
  e->damage = damage;
  e->blastBox[0] = x - half;
  e->blastBox[1] = y - half;
  e->blastBox[2] = x + half;
  e->blastBox[3] = y + half;
  e->blastClass = ExplosionClass(explosionType);
  e->ownerUid = ownerUid;
  e->sparedUid = sparedUid;
  e->drawnHeight = static_cast<int16_t>(height);
  e->startTime = delayMs > 0 ? GameInfo.GameClockMs + static_cast<uint32_t>(delayMs) : 0;
  if (KindImageInit(item, &gExplosionAnim, explosionType, height, e->startTime == 0, nullptr)) {
    // Just in front of what stands at its altitude; the under-layer of a
    // double blast (133) sits behind its partner.
    DisplayElement* image = ItemElement(item);
    image->depth = ElevToDepth(item->Altitude) + (explosionType == 133 ? -1 : 2);
    image->flags |= kDispHeightProfile;
  }
  // Out of sight, or in a struggling game, a heavy blast only does its harm.
  if (!PointInRect(MapState.VisibleRect, PackPoint(x, y)) || (FramesPerSecond < 15 && e->blastClass > 5)) {
    if (DealsDamage(e)) UpdateExplosion(e);
    item->State |= kStateGone;
  }
  return item;
}
}  // namespace

void UpdateExplosion(Explosion* e) {
  if (!e || e->cause == 90 || e->cause == 89) return;
  Item* self = &e->item;
  const Rect box{e->blastBox[0], e->blastBox[1], e->blastBox[2], e->blastBox[3]};
  std::vector<Item*> items;
  for (Item* it = GridQueryRectAll(box, &MapWorldGrid); it; it = it->QueryNext) items.push_back(it);
  const bool hasCause = e->cause > 0 && e->cause < kWeaponTypeCount;
  const WeaponInfoRow* row = hasCause ? &WeaponInfo[e->cause] : nullptr;
  const int half = (e->blastBox[2] - e->blastBox[0]) / 2;
  for (size_t i = items.size(); i-- > 0;) {
    Item* it = items[i];
    // Only what is drawn is in the blast: not shots, blasts or noises.
    if (it == self || it->Type == kItemTypeExplosion || it->Type == kItemTypeProjectile ||
        it->Type == kItemTypeNotice)
      continue;
    // A shot's own burst never harms the one who fired it.
    if (e->sparedUid && it->Uid == e->sparedUid) continue;
    int amount = row ? row->explosionDamage : e->damage;
    if (row && (IsTrooper(it) || IsVehicle(it))) amount = static_cast<int>(amount * row->trooperFactor);
    const int dz = it->Altitude - self->Altitude;
    if (dz > 32 || dz < -32) {
      if (e->cause == 92 && IsVehicle(it) && UnitSubtype(it) == 9)
        amount += 10;
      else if (!(e->cause == 101 && UnitIsAirborne(it)))
        continue;
    }
    if (IsTrooper(it)) {
      if (TrooperActionClass(it) == 2) amount >>= 1;
      if (OctDistance(it->X - self->X, it->Y - self->Y) > half) continue;
    }
    int kind = 3;
    if (e->explosionType == 128) {
      kind = 6;
    } else if (amount != 0) {
      if ((GameRand() & 0x255) >= 64) {
        kind = e->explosionType == 137 ? 1 : 3;
      } else {
        kind = 1;
        if (e->cause == 67) amount = 0;
      }
    }
    ItemDamage(it, amount, kind, e->ownerUid, 1 + GameRand() % 255, 0);
  }
  HeavyBlastMarks(e);
  NapalmAftermath(e);
  if (e->cause == 57) {
    // The boss mortar's shell hatches two spiders.
    for (int side : {-32, 32})
      SpawnArmedTrooper(self->X + side, self->Y + side, self->Army, 0x8000, 14, 0, 55);
  }
  e->damage = -1;
  e->cause = 0;
}

void ExplosionItemUpdate(Item* item) {
  Explosion* e = AsExplosion(item);
  if (!e) return;
  const uint32_t now = GameInfo.GameClockMs;
  if (e->startTime) {
    if (now < e->startTime) return;
    e->startTime = 0;
    KindImagePlace(item, e->drawnHeight);
  }
  if (!e->sounded) {
    int row = ExplosionCauseSound(e->cause);
    if (row < 0) row = ExplosionSoundId(e->explosionType);
    if (row >= 0) {
      // The AI hears what sounds.
      e->sounded = 1;
      MakeNoticeItem(PackPoint(item->X, item->Y), 0, item->Army, item->Facing, 0, 0);
      PlaySfx(row, 0, 0, item->X, item->Y);
    }
  }
  if (DealsDamage(e) && item->Timer < now + 1) {
    // A slow game does the damage of every blast at once.
    UpdateExplosion(e);
  }
  if (ItemElement(item)) {
    // Lingering smoke moves on one frame every 2 s once past frame 7.
    DisplayElement* el = ItemElement(item);
    if (e->cause == 90 && el->frameIndex > 7) {
      if (now < e->timer) return;
      e->timer = now + 2000;
    }
    ItemSetElementFacings(item);
    MoveWithItsAir(item);
    if (e->cause == 68 && el->command != 183 && el->command != 188) return;
    if (AnimIsFinished(el)) item->State |= kStateGone;
    return;
  }
  MoveWithItsAir(item);
  if (e->endTime == 0) e->endTime = now + kPlainBlastMs;
  if (e->cause == 68 || e->cause == 90) return;
  if (now >= e->endTime) item->State |= kStateGone;
}

void FreeExplosion(Item* item, int unlink) {
  Explosion* e = AsExplosion(item);
  if (!e) return;
  FreeItemParts(&item->Parts);
  DestroyItemObject(item, &MapWorldGrid, unlink);
  ItemIndexRemove(item);
  delete e;
}

int SaveExplosion(SaveStream* stream, Item* item) {
  Explosion* e = AsExplosion(item);
  if (!e) return 0;
  uint8_t block[kExplosionSavedSize];
  std::memcpy(block, &e->explosionType, sizeof block);
  return WriteBytes(stream, block, sizeof block);
}

Item* LoadExplosion(SaveStream* stream, const Item* header) {
  if (!header) return nullptr;
  uint8_t block[kExplosionSavedSize];
  if (!ReadBytes(stream, block, sizeof block)) return nullptr;
  Explosion saved{};
  std::memcpy(&saved.explosionType, block, sizeof block);
  const int cause = saved.cause;
  if (cause < 0 || (cause >= kWeaponTypeCount && cause != 101) || saved.damage < -1) return nullptr;
  // No frames measured yet: the blast is made as in a smooth game (the next
  // measurement replaces this).
  FramesPerSecond = 1000;
  // Made harmless: the saved block brings back the damage still to come,
  // which a blast made out of sight would otherwise deal twice.
  // A double blast's under-layer is a saved item of its own, and the blast
  // already stands where it was saved: made again there, alone.
  Item* item = MakeExplosion(header->X, header->Y, 28, saved.explosionType, header->Army, saved.ownerUid, 0, -1, 0,
                             header->Uid, false);
  if (!item) return nullptr;
  Explosion* e = AsExplosion(item);
  // The saved header over it whole (its previous place too, so a resumed
  // game saves what it loaded); the uid, the type and the links to the grid
  // stay the new record's, and so does its box, which stands where it did.
  const Item live = *item;
  std::memcpy(static_cast<void*>(item), header, kItemSavedSize);
  item->Type = kItemTypeExplosion;
  item->Uid = live.Uid;
  item->X = live.X;
  item->Y = live.Y;
  item->Tile = live.Tile;
  item->BoxOffsetX = live.BoxOffsetX;
  item->BoxOffsetY = live.BoxOffsetY;
  item->BoxLeft = live.BoxLeft;
  item->BoxTop = live.BoxTop;
  item->BoxRight = live.BoxRight;
  item->BoxBottom = live.BoxBottom;
  item->State = (header->State & ~kStateLinked) | (live.State & kStateLinked);
  GridItemChanged(item);
  std::memcpy(&e->explosionType, block, sizeof block);
  return item;
}

void LoadExplosionAnims() {
  FreeExplosionAnims();
  AnimLoad("explosions.ani", &gExplosionAnim, nullptr, 0, 0);
}
void FreeExplosionAnims() {
  if (AnimIsLoaded(&gExplosionAnim)) AnimFree(&gExplosionAnim);
}
