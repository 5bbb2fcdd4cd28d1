/*
 * Queues air requests and flies them one at a time; entry 0 of the parallel arrays in AirSupport
 * is the one in progress. A request runs either as a bomber pass, whose bombs or troops come at
 * its end, or as an interception when a gun was found near the target. Paratroopers and space
 * troopers then move to queues of their own, so a descent goes on while the next request flies.
 * AirSupportUpdate both draws and advances the clocks by the frame step, so calling it twice in a
 * frame would double the speed. The sprites must be loaded beforehand, because the flight path is
 * scaled by their width.
 */
#include "units/air.h"

#include <cmath>
#include <cstring>

#include "net/comm.h"
#include "shell/army.h"
#include "shell/directdraw.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/sprite.h"
#include "shell/timer.h"
#include "units/explosions.h"
#include "units/unit.h"
#include "units/VehParse.h"
#include "units/trooper.h"
#include "units/troopermsg.h"
#include "units/goodies.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/mapview.h"
#include "world/objdefs.h"
#include "world/objdefs.h"
#include "world/position.h"

// Saved as one raw block, so the order and size of its fields are the save format. The sprites and
// the gun's animation frame below are kept outside it for that reason.
AirSupportState AirSupport;

namespace {

constexpr int kBomberPassMs = 2500;
constexpr int kParaDescentMs = 3000;
constexpr int kAttackMs = 2000;
constexpr int kGunAnimMs = 1000;
constexpr int kQueryHalf = 500;
constexpr int kAntiAircraftCategory = 31;
// Offsets from the drop point: the leader lands on it, the other two 48 to either side and 32
// further along y. kDropFacings is read with the same index.
constexpr int kDropOffsets[3][2] = {{0, 0}, {-48, 32}, {48, 32}};
constexpr uint8_t kDropFacings[3] = {0, 96, 160};
// The pixel of each attack frame that is laid on the flight path, so that frames of different
// shape follow one line.
constexpr int kAttackHotspots[11][2] = {{118, 87}, {112, 78}, {109, 67}, {109, 64}, {108, 66}, {105, 68},
                                        {108, 71}, {105, 71}, {101, 67}, {91, 60},  {77, 66}};

struct AirSprites {
  Sprite* plane = nullptr;
  Sprite* saucer[10] = {};
  Sprite* parachute[20] = {};
  Sprite* attack[11] = {};
  // Pixels the plane crosses in one pass; 0 while no sprites are loaded.
  int span = 0;
};
AirSprites gSprites;
// Game clock of the gun's last picture change. StartEntry0 sets it to 0 so that the first step is
// not held back by an earlier interception.
uint32_t gGunFrameTime = 0;
int gGunFrame = 0;

int FrameStep() { return static_cast<int>(GameInfo.FrameStepMs); }

// A uid that no longer resolves counts as army 4, so a request outlives its requester.
int ArmyOfUid(uint32_t uid) {
  Item* item = ItemFromUid(uid);
  return item ? item->Army : 4;
}

void Draw(Sprite* sprite, int x, int y) {
  if (sprite) DrawSprite(sprite, x, y, 0);
}

// Clears each pointer after release, so a second call finds nothing left to release.
void ReleaseAll() {
  auto release = [](Sprite*& s) {
    if (s) ReleaseSprite(s);
    s = nullptr;
  };
  release(gSprites.plane);
  for (Sprite*& s : gSprites.saucer) release(s);
  for (Sprite*& s : gSprites.parachute) release(s);
  for (Sprite*& s : gSprites.attack) release(s);
  gSprites.span = 0;
}

// Sets the clocks for whatever now heads the queue. Zero means idle to AirSupportUpdate, so a
// started clock begins at 1. At most one of bomberProgress and attackProgress is started,
// depending on whether the entry has a gun.
void StartEntry0() {
  if (AirSupport.count <= 0) {
    AirSupport.bomberProgress = 0;
    AirSupport.attackProgress = 0;
    AirSupport.gunTimer = 0;
  } else if (AirSupport.guns[0] != 0) {
    AirSupport.bomberProgress = 0;
    AirSupport.attackProgress = 1;
    AirSupport.gunTimer = 1;
    gGunFrame = 0;
    gGunFrameTime = 0;
  } else {
    AirSupport.bomberProgress = 1;
    AirSupport.attackProgress = 0;
    AirSupport.gunTimer = 0;
  }
}

// Sets all three down at once and hands them to the AI in ignore mode, which AirDropParatrooper
// does not do.
void LandSpaceTroopers(uint32_t point, int army) {
  for (int i = 0; i < 3; ++i) {
    Item* t = SpawnArmedTrooper(PointX(point) + kDropOffsets[i][0], PointY(point) + kDropOffsets[i][1], army,
                                0x42008000, i == 0 ? 11 : 9, kDropFacings[i], i == 0 ? 53 : 51);
    if (Unit* u = AsUnit(t)) {
      u->AiControlled = 1;
      u->AiMode = kAiIgnore;
    }
  }
}

void DrawAttack(int p) {
  // Past 2 s the plane has left the screen; a saved progress beyond that
  // would overflow the path below.
  p = Clamp(p, 0, 2000);
  // The first leg climbs from (110, 520) towards (300, 320) in 800 ms. The middle leg is a
  // parabola around y 240: at p = 1000, y is 240 and x is 340. The last leg runs out past the top
  // left corner, ending at (-6, -100).
  int x, y, frame;
  if (p < 800) {
    frame = 0;
    y = 520 - p * 200 / 800;
    x = 110 + p * 190 / 800;
  } else if (p < 1200) {
    const int q = p - 800;
    y = 320 - q * 160 / 400;
    x = static_cast<int>((y - 240) * (y - 240) / -1440.0 + 340);
    // Adding 100 before dividing by 200 rounds to the nearest frame. q from 0 to 199 gives frames
    // 1 to 6, and q from 200 to 399 gives frames 7 to 9.
    frame = q < 200 ? (5 * q + 100) / 200 + 1 : (100 + 2 * (q - 200)) / 200 + 7;
  } else {
    frame = 10;
    y = 160 - (p - 1200) * 260 / 800;
    x = 300 - (p - 1200) * 306 / 800;
  }
  frame = Clamp(frame, 0, 10);
  Draw(gSprites.attack[frame], x - kAttackHotspots[frame][0], y - kAttackHotspots[frame][1]);
}

}  // namespace

// Returns 1 when the request is queued and 0 for an unknown kind or a full queue. kAirIntercepted
// cannot be asked for; it is assigned here. Space troopers and reconnaissance skip the search for
// a gun, so they always get through.
int DoAirSupport(int kind, uint32_t point, uint32_t requesterUid) {
  if (kind < 0 || kind > kAirRecon) return 0;
  uint32_t gun = 0;
  if (kind != kAirSpaceTroopers && kind != kAirRecon) {
    const int army = ArmyOfUid(requesterUid);
    const Rect box{PointX(point) - kQueryHalf, PointY(point) - kQueryHalf, PointX(point) + kQueryHalf,
                   PointY(point) + kQueryHalf};
    // One living gun of another army within 500 either way on both axes is enough. The kind is
    // replaced, so AirBombRun would have nothing to do for this entry, and the stored uid makes
    // StartEntry0 choose the interception.
    for (Item* it = GridQueryRectAll(box, &MapWorldGrid); it; it = it->QueryNext) {
      if (it->Type == kItemTypeObject && WorldObjectCategory(it) == kAntiAircraftCategory && it->Army != army &&
          it->Health > 0) {
        gun = it->Uid;
        kind = kAirIntercepted;
        break;
      }
    }
  }
  if (AirSupport.count < 0 || AirSupport.count >= kAirMaxRequests) return 0;
  const int i = AirSupport.count++;
  AirSupport.targets[i] = point;
  AirSupport.kinds[i] = kind;
  AirSupport.requesters[i] = requesterUid;
  AirSupport.guns[i] = gun;
  DebugPrint("EndMission  AirSupport.count increasing to: %d\n", AirSupport.count);
  // Later entries wait; AirSupportEndMission starts them when they reach the head.
  if (i == 0) StartEntry0();
  return 1;
}

// Walks the whole world index and passes over units already flagged for the strategic map. The end
// time is counted from the current game clock.
void RevealArea(uint32_t point, int radius, uint32_t durationMs) {
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* it = WorldItemIndex.entries[i].item;
    if (!IsUnit(it) || (it->Flags & kItemStratMap)) continue;
    if (OctDistance(it->X - PointX(point), it->Y - PointY(point)) > radius) continue;
    ItemReveal(it);
    it->RevealEnd = GameInfo.GameClockMs + durationMs;
  }
}

// Carries out entry 0 but leaves it in the queue; the caller removes it with AirSupportEndMission.
// Reconnaissance has no effect here, since its reveal happens in mid-pass.
void AirBombRun() {
  if (AirSupport.count <= 0) return;
  const uint32_t target = AirSupport.targets[0];
  const int kind = AirSupport.kinds[0];
  const uint32_t requester = AirSupport.requesters[0];
  const int army = ArmyOfUid(requester);
  static const int kTypes[6] = {129, 130, 140, 120, 148, 149};
  switch (kind) {
    case kAirStrike:
    case kAirNapalm: {
      const int cause = kind == kAirStrike ? 24 : 64;
      for (int i = 0; i < 18; ++i) {
        // Separate declarations fix the order of the four random draws, which call arguments would
        // not. The blasts form a slanted band with the plane's own slope of 0.43: d = 0 lies 120
        // left and 51 down, d = 239 lies 119 right and 51 up, each with a y scatter of -60 to 59
        // from e.
        const int d = GameRand() % 240, e = GameRand() % 120, f = GameRand() % 300, t = GameRand() % 6;
        CreateExplosion(PointX(target) + d - 120, PointY(target) + e - static_cast<int>((d - 120) * 0.43) - 60, 28,
                        kTypes[t], army, requester, cause, 0, f + 3 * d, 0);
      }
      // One more blast falls exactly on the target, whatever the scatter did.
      CreateExplosion(PointX(target), PointY(target), 28, kTypes[GameRand() % 6], army, requester, cause, 0, 300, 0);
      break;
    }
    case kAirParatroopers:
      // With all drop slots taken the request ends without a drop.
      if (AirSupport.paraCount >= 0 && AirSupport.paraCount < kAirMaxDrops) {
        const int i = AirSupport.paraCount++;
        AirSupport.paraTimers[i] = 1;
        AirSupport.paraPoints[i] = target;
        AirSupport.paraArmies[i] = static_cast<int16_t>(army);
        DebugPrint("DoAirSupport paratroopers where: %d, from %d, army %d, count: %d\n", static_cast<int>(target),
                   static_cast<int>(requester), army, AirSupport.paraCount);
      }
      break;
    case kAirSpaceTroopers:
      if (AirSupport.spaceCount >= 0 && AirSupport.spaceCount < kAirMaxDrops) {
        const int i = AirSupport.spaceCount++;
        AirSupport.spaceFlags[i] = 1;
        AirSupport.spacePoints[i] = target;
        AirSupport.spaceArmies[i] = static_cast<int16_t>(army);
      }
      break;
    default:
      break;
  }
}

Item* SpawnArmedTrooper(int x, int y, int army, uint32_t flags, int trooperType, int facing, int weaponType) {
  // Another machine's troopers stay hidden here unless concealment is off.
  if (army != LocalArmy && !ConcealmentOff) flags |= 0x200;
  Item* t = CreateTrooper("", x, y, GetArmyColor(army), army, static_cast<int>(flags), 0, 0, 1, facing, trooperType,
                          1, 0, -1);
  Unit* u = AsUnit(t);
  if (!u) return nullptr;
  // From here on the trooper is returned even if no weapon could be made; its slot is then left
  // alone and no message is sent.
  u->AimFacing = static_cast<uint8_t>(facing);
  Item* w = WeaponCreate("", army, TemplateIndexOfId(MakeObjId(45, weaponType, 0)), 0, 4, -1, 1);
  if (w) u->SlotUids[0] = w->Uid;
  u->SelectedSlot = 0;
  TrooperTypeForWeapon(t, weaponType);
  if (w) SendTrooperSetWeapon(t, w->Uid, 0);
  return t;
}

// The coin toss gives the leader weapon type 2 or 4; the other two get type 1.
void AirDropParatrooper(uint32_t point, int army) {
  const int first = (GameRand() & 1) ? 2 : 4;
  for (int i = 0; i < 3; ++i) {
    SpawnArmedTrooper(PointX(point) + kDropOffsets[i][0], PointY(point) + kDropOffsets[i][1], army, 0x8000, 0,
                      kDropFacings[i], i == 0 ? first : 1);
  }
}

// Draws and advances all descents, then finishes at most one paratroop drop and one space-trooper
// landing per call.
void AirDropLoad() {
  for (int i = 0; i < AirSupport.paraCount && i < kAirMaxDrops; ++i) {
    const int timer = AirSupport.paraTimers[i];
    // The descent has two halves of 1500 ms, and each plays all 20 frames. A timer of 750 shows
    // frame 10 at 228 pixels above the point; 2250 shows frame 10 again, at 114 pixels.
    const bool first = timer < 1500;
    const int frame = Clamp((first ? timer : timer - 1500) * 20 / 1500, 0, 19);
    uint32_t screen = AirSupport.paraPoints[i];
    WorldToScreen(&screen);
    Draw(gSprites.parachute[frame], PointX(screen), PointY(screen) - (first ? 228 : 114));
    AirSupport.paraTimers[i] += FrameStep();
  }
  // New drops join at the end and all timers advance together, so entry 0 is the furthest along.
  if (AirSupport.paraCount > 0 && AirSupport.paraTimers[0] >= kParaDescentMs) {
    const int army = AirSupport.paraArmies[0];
    // The troopers are created just where the army is local; elsewhere the entry simply leaves the
    // queue.
    if (ArmyIsLocal(army)) AirDropParatrooper(AirSupport.paraPoints[0], army);
    const int n = --AirSupport.paraCount;
    // The ranges overlap, hence memmove. n is already the count left, and all the arrays must
    // shift together or the entries would mix.
    std::memmove(AirSupport.paraTimers, AirSupport.paraTimers + 1, sizeof(int32_t) * n);
    std::memmove(AirSupport.paraPoints, AirSupport.paraPoints + 1, sizeof(uint32_t) * n);
    std::memmove(AirSupport.paraArmies, AirSupport.paraArmies + 1, sizeof(int16_t) * n);
  }
  if (AirSupport.spaceCount > 0) {
    const int army = AirSupport.spaceArmies[0];
    if (ArmyIsLocal(army)) LandSpaceTroopers(AirSupport.spacePoints[0], army);
    const int n = --AirSupport.spaceCount;
    std::memmove(AirSupport.spaceFlags, AirSupport.spaceFlags + 1, sizeof(int32_t) * n);
    std::memmove(AirSupport.spacePoints, AirSupport.spacePoints + 1, sizeof(uint32_t) * n);
    std::memmove(AirSupport.spaceArmies, AirSupport.spaceArmies + 1, sizeof(int16_t) * n);
  }
}

// Drops entry 0, moves the rest up and starts the next one. On an empty queue it just stops the
// clocks.
void AirSupportEndMission() {
  if (AirSupport.count <= 0) {
    AirSupport.count = 0;
    StartEntry0();
    return;
  }
  const int n = --AirSupport.count;
  std::memmove(AirSupport.targets, AirSupport.targets + 1, sizeof(uint32_t) * n);
  std::memmove(AirSupport.kinds, AirSupport.kinds + 1, sizeof(int32_t) * n);
  std::memmove(AirSupport.requesters, AirSupport.requesters + 1, sizeof(uint32_t) * n);
  std::memmove(AirSupport.guns, AirSupport.guns + 1, sizeof(uint32_t) * n);
  // Without this the next pass would count as having made its reveal already.
  AirSupport.released = 0;
  DebugPrint("EndMission  AirSupport.count decreasing to: %d\n", AirSupport.count);
  StartEntry0();
}

void AirSupportUpdate() {
  if (AirSupport.bomberProgress > 0 && AirSupport.count > 0) {
    const int p = AirSupport.bomberProgress;
    // The pass starts at x -278, y 320 and moves right and up. With a span of 1000, half time
    // (1250 ms) puts it at x 222 and y about 105.
    const int x = p * gSprites.span / kBomberPassMs - 278;
    const int y = static_cast<int>(320 - gSprites.span * p * 0.43 / kBomberPassMs);
    if (AirSupport.kinds[0] == kAirSpaceTroopers)
      Draw(gSprites.saucer[(GameInfo.GameClockMs % 100) / 10], x, y);
    else
      Draw(gSprites.plane, x, y);
    AirSupport.bomberProgress += FrameStep();
    const int kind = AirSupport.kinds[0];
    // The reveal comes at half time, on the requester's machine, and released keeps it from
    // repeating in later frames. Reconnaissance uncovers a radius of 5000 for 20 s, the other
    // kinds 320 for 5 s.
    if (ArmyOfUid(AirSupport.requesters[0]) == LocalArmy && AirSupport.guns[0] == 0 && !AirSupport.released &&
        AirSupport.bomberProgress >= kBomberPassMs / 2) {
      const bool recon = kind == kAirRecon;
      RevealArea(AirSupport.targets[0], recon ? 5000 : 320, recon ? 20000 : 5000);
      AirSupport.released = 1;
    }
    if (AirSupport.bomberProgress >= kBomberPassMs) {
      // The effect must come before the removal, because it reads entry 0.
      AirBombRun();
      AirSupportEndMission();
    }
  }
  // Runs with or without a pass, and after it, so a drop queued just above is drawn in the same
  // frame.
  AirDropLoad();
  if (AirSupport.attackProgress > 0) {
    DrawAttack(AirSupport.attackProgress);
    // Looked up by uid in each update because the gun may be destroyed meanwhile; the plane's
    // animation then carries on without it.
    Item* gun = ItemFromUid(AirSupport.count > 0 ? AirSupport.guns[0] : 0);
    if (AirSupport.gunTimer > 0 && gun && gun->Health > 0) {
      // The gun fires: its picture steps through its firing frames.
      if (GameInfo.GameClockMs - gGunFrameTime > 100) {
        gGunFrame = (gGunFrame + 1) % 4;
        gGunFrameTime = GameInfo.GameClockMs;
        ChangeObjectFrame(gun, gGunFrame, 1);
      }
      AirSupport.gunTimer += FrameStep();
      if (AirSupport.gunTimer >= kGunAnimMs) {
        AirSupport.gunTimer = 0;
        gGunFrame = 0;
        ChangeObjectFrame(gun, 0, 1);
      }
    }
    AirSupport.attackProgress += FrameStep();
    if (AirSupport.attackProgress >= kAttackMs) AirSupportEndMission();
  }
}

// Also clears all requests, so a saved state has to be read after this call, not before.
void AirLoadSprites() {
  ReleaseAll();
  AirSupport = AirSupportState{};
  gSprites.plane = GetSprite(19, 2, 0, 0, 1);
  for (int i = 0; i < 10; ++i) gSprites.saucer[i] = GetSprite(19, 7, i, 0, 1);
  for (int i = 0; i < 20; ++i) gSprites.parachute[i] = GetSprite(19, 3, i, 0, 1);
  for (int i = 0; i < 11; ++i) gSprites.attack[i] = GetSprite(19, 6, i, 0, 1);
  // The bomber pass must clear the screen on both sides, so twice the sprite's right extent is
  // added to the screen width.
  const Sprite* wide = gSprites.saucer[0] ? gSprites.saucer[0] : gSprites.plane;
  gSprites.span = ScreenWidth + 2 * (wide ? wide->size.right : 0);
}

void AirFreeSprites() {
  ReleaseAll();
  AirSupport = AirSupportState{};
}

int AirSave(SaveStream* stream) {
  return WriteU32(stream, kAirSaveTag) && WriteBytes(stream, &AirSupport, sizeof AirSupport);
}

// Reads into a local copy and assigns it at the end, so a refused block leaves the running state
// untouched.
int AirLoad(SaveStream* stream) {
  if (!ReadCheckU32(stream, kAirSaveTag, __FILE__, __LINE__)) return 0;
  AirSupportState loaded;
  if (!ReadBytes(stream, &loaded, sizeof loaded)) return 0;
  // Counts index the arrays: a block that overruns them is refused whole.
  if (loaded.count < 0 || loaded.count > kAirMaxRequests || loaded.paraCount < 0 ||
      loaded.paraCount > kAirMaxDrops || loaded.spaceCount < 0 || loaded.spaceCount > kAirMaxDrops)
    return 0;
  for (int i = 0; i < loaded.count; ++i)
    if (loaded.kinds[i] < 0 || loaded.kinds[i] > kAirIntercepted) return 0;
  std::memset(loaded.scratch, 0, sizeof loaded.scratch);
  // The clocks only ever run up to their end, where the pass or drop is over;
  // held there, a damaged one cannot overflow the paths drawn from it.
  loaded.bomberProgress = Clamp(loaded.bomberProgress, 0, kBomberPassMs);
  loaded.attackProgress = Clamp(loaded.attackProgress, 0, kAttackMs);
  loaded.gunTimer = Clamp(loaded.gunTimer, 0, kGunAnimMs);
  for (int32_t& timer : loaded.paraTimers) timer = Clamp(timer, 0, kParaDescentMs);
  AirSupport = loaded;
  return 1;
}
