#include "shell/level.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "missions/missionlist.h"
#include "missions/nametable.h"
#include "missions/scenario.h"
#include "missions/compound.h"
#include "missions/objscript.h"
#include "missions/pad.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "missions/timers.h"
#include "net/comm.h"
#include "net/lobby.h"
#include "net/scorebox.h"
#include "platform/clock.h"
#include "shell/ExtnText.h"
#include "shell/anim.h"
#include "shell/armyeffects.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/defparse.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/memory.h"
#include "shell/music.h"
#include "shell/savegame.h"
#include "shell/savestream.h"
#include "shell/sprite.h"
#include "shell/text.h"
#include "ui/dashboard.h"
#include "ui/uiscreen_vorn.h"
#include "units/unitdefs.h"
#include "units/VehParse.h"
#include "units/airmine.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/aiming.h"
#include "units/air.h"
#include "units/carryover.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/projectile.h"
#include "units/selection.h"
#include "units/target.h"
#include "units/trooperplayer.h"
#include "units/puck.h"
#include "units/winchable.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/itemkind.h"
#include "world/item.h"
#include "world/wobject.h"
#include "world/map.h"
#include "world/mapview.h"
#include "world/object.h"
#include "world/path.h"
#include "world/position.h"
#include "world/region.h"

int32_t FlatMap = 0;
int32_t MissionRetryFlag = 0;
int32_t MissionRetries = 0;
char LevelLoadNotice[160] = {};
int32_t ScoreVariableIndex[4] = {-1, -1, -1, -1};

namespace {

// The saved game opened at the start of a load, read once the mission is
// prepared.
SaveStream* gSavedGame = nullptr;

void DropSavedGame() {
  delete gSavedGame;
  gSavedGame = nullptr;
}

// Draws a picture of the "bitmaps" folder centred on the primary surface,
// or the default loading picture when it cannot be read.
void DrawLoadingPicture() {
  ChangeToDataDir("bitmaps");
  Sprite* picture = GameInfo.LoadingPicture[0] ? LoadSpriteFile(GameInfo.LoadingPicture, 0, 1) : nullptr;
  if (!picture || !picture->image) {
    if (picture) ReleaseSprite(picture);
    picture = LoadSpriteFile("load_default.bmp", 0, 1);
  }
  if (picture && picture->image) {
    SetDrawSurface(PrimarySurface);
    DrawPictureCentred(picture);
  }
  if (picture) ReleaseSprite(picture);
}

void DrawPromptBox() {
  SetDrawSurface(PrimarySurface);
  UnlockSurface();
  FillRect(kPromptRect, LoadFillColour());
  // Text is drawn into the locked surface only.
  LockSurface(PrimarySurface);
  DrawTextClipped(kPromptRect.left + 4, kPromptRect.top + 1, GetExtnText(298), 3, kPromptRect, LoadTextColour());
  UnlockSurface();
}

// The picture of the waiting screen; after a re-activation also the bar at
// 100 % and the prompt.
void DrawWaitingScreen(bool full) {
  ChangeToDataDir(GameInfo.MissionFolder);
  LoadPaletteFile("palette.bmp", CurrentPalette);
  if (full) ClearScreen();
  SetGamePalette(CurrentPalette);
  DrawLoadingPicture();
  if (full) {
    DrawLoadProgress(100);
    DrawPromptBox();
  }
}

// A level that cannot be built is not run on half made: the game goes back
// to the menus, which the next frame's tear-down reaches.
void AbandonLevel(const char* why) {
  DropSavedGame();
  if (why) ErrorMessageBox("%s", why);
  GameInfo.MenuState = 0;
  GameInfo.NextMenuState = 0;
  RequestMode(kModeMenus);
}

void FreeCentredPicture() {
  if (GameInfo.CentredPicture) ReleaseSprite(GameInfo.CentredPicture);
  GameInfo.CentredPicture = nullptr;
}

// The player asked for a saved game and is given the mission afresh: he is
// told why, on the console of the mission he finds himself in.
void NoteSavedGameNotLoaded() {
  std::string name = GameInfo.LastSaveName;
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".sav") == 0) name.resize(name.size() - 4);
  const char* why = LastSaveRefusal == SaveRefusal::OtherVersion ? "is of another version"
                    : LastSaveRefusal == SaveRefusal::NotFound  ? "cannot be found"
                                                                 : "cannot be read";
  std::snprintf(LevelLoadNotice, sizeof LevelLoadNotice, "The saved game %s %s and was not loaded.", name.c_str(),
                why);
}

// Each step of the full load goes to the diagnostic trace, so a stalled or
// misordered load can be seen.
void LoadStep(int step) { DebugPrint("LoadLevel step %d\n", step); }

void FullLoad() {
  const bool network = GameInfo.NetworkMode != 0;
  LoadStep(1);
  if (MissionRetryFlag) {
    ++MissionRetries;
    MissionRetryFlag = 0;
  }
  SavingDisabled = 0;
  DestroyCurrentScreen();
  FreeCentredPicture();
  GameInfo.CentredText[0] = '\0';
  ClearScreen();
  PointerScreenRedrawOff = 1;

  LoadStep(2);
  if (!network) GameInfo.GameSeed = InputReset();
  else InputLogActive = 0;

  LoadStep(3);
  bool fallback = false;
  DropSavedGame();
  if (!GameInfo.PilotName[0] || !GameInfo.LastSaveName[0]) {
    GameInfo.ResumeFromSave = 0;
  } else if (GameInfo.ResumeFromSave) {
    gSavedGame = OpenSavedGame();
    if (!gSavedGame) {
      GameInfo.ResumeFromSave = 0;
      GameInfo.MissionNumber = 2;
      GameInfo.MissionPart = 1;
      fallback = true;
    }
  }

  LevelLoadNotice[0] = '\0';
  if (fallback) NoteSavedGameNotLoaded();

  LoadStep(4);
  ReadCampaignFile();
  // The fresh start in place of an unreadable save plays that mission.
  if (fallback) SetCurrentMission(FindMission(GameInfo.MissionNumber));

  LoadStep(5);
  ChangeToDataDir(GameInfo.MissionFolder);
  LoadPaletteFile("palette.bmp", CurrentPalette);
  ClearScreen();
  SetGamePalette(CurrentPalette);
  OpenDataFile(GameInfo.MissionFolder);

  LoadStep(6);
  MemRegistryResetMark();
  SlowGameMode = 0;

  LoadStep(7);
  if (network) {
    ConcealmentOff = 0;
    ClearPlayerGameCounters();
    if (std::strcmp(GameInfo.MpRuleName, "Savage Scavenge") == 0)
      for (int slot = 0; slot < 4; ++slot) gpComm->players[slot].team = GetArmyColor(slot);
  } else {
    ConcealmentOff = 1;
  }

  LoadStep(8);
  FreeAllItems();
  ItemIndexReset();  // nor the last level's uid remap
  ItemKindReset();  // no update pass or damage nesting carried over from the last level
  TrooperNamesReset();  // the last level's troopers are gone, and their names with them
  ObjectsReset();
  DispReset();  // the draw list held the freed items' elements
  // An end, a winner or a save the last mission asked for and never reached
  // must not end or save this one.
  GameFrameReset();
  GameInfo.EventSystemOn = 0;
  GameInfo.FreshStart = !network && !GameInfo.ResumeFromSave ? 1 : 0;

  LoadStep(9);
  DrawLoadingPicture();

  LoadStep(10);
  GameStartReset();
  SelectionFree();

  LoadStep(11);
  ChangeToDataDir(GameInfo.MissionFolder);
  ElevationFactor = 1;
  FlightHeightFactor = 1;
  FlatMap = 0;
  LoadAaiFiles();
  ReleaseAllSprites();

  LoadStep(12);
  InitNameTable();
  ClearPads();
  FreeObjScripts();

  LoadStep(13);
  LoadStep(14);
  PlayMusic(GameInfo.MusicName, 1);
  if (GameInfo.BriefingSound[0]) PlaySound(GameInfo.BriefingSound, 0, 0, 0, 0, 1, 1, 0, 0);

  LoadStep(15);
  DrawLoadProgress(10);
  if (!loadmap(GameInfo.MapName, GameInfo.TilesetName, GameInfo.MissionFolder)) {
    AbandonLevel(nullptr);  // the map loader has shown what is wrong
    return;
  }

  LoadStep(16);
  DrawLoadProgress(20);
  LoadCyclePalettes();
  DrawLoadProgress(30);
  LoadVehicleFix();
  CopterFrameHook();
  DrawLoadProgress(40);
  DrawLoadProgress(50);
  DrawLoadProgress(60);

  LoadStep(17);
  LoadMissileAnim();
  LoadExplosionAnims();
  EffectsLoadSprites();
  AimingLoadSprites();
  if (network) LoadScoreBox();
  DrawLoadProgress(70);

  LoadStep(18);
  AirLoadSprites();
  DrawLoadProgress(75);
  ArmyEffectsLoad();
  EffectsInit();
  InitArmyTables();

  LoadStep(19);
  if (GameInfo.FreshStart) CarryoverLoad();
  if (!GameInfo.ResumeFromSave) SpawnScenarioArmies();

  LoadStep(20);
  DrawLoadProgress(80);
  DashCreate();
  LoadPointers();
  ShowPointer(1);
  MapRedrawAll = 1;
  DrawLoadProgress(90);

  LoadStep(21);
  TimersClear();

  LoadStep(22);
  if (!GameInfo.ResumeFromSave) {
    ReadMissionScript();
  } else {
    SaveStream* stream = gSavedGame;
    gSavedGame = nullptr;
    if (!LoadGameSections(stream)) {
      AbandonLevel("Save file obsolete, ignoring");
      return;
    }
  }

  LoadStep(23);
  DrawLoadProgress(100);

  LoadStep(24);
  ReadRegionFile(GameInfo.MapName);
  BuildRegionLinks();

  LoadStep(25);
  if (!GetArmyCopter(LocalArmy)) {
    SelectionClear();
    GameInfo.CameraFocusItem = nullptr;
    GameInfo.CameraFocusUid = 0;
    GameInfo.CameraFollowState = 0;
    // Without a helicopter the player leads on foot: his hero is the unit
    // he controls, as when the hero is placed again later.
    Item* hero = ItemFromUid(GameInfo.HeroUid);
    if (network && hero && hero->Army == LocalArmy && hero->Health > 0 && !(hero->Flags & kItemUndeployed))
      SelectionAdd(hero, 1);
  }

  LoadStep(26);
  BuildDirDistTable();
  ReloadSfxRows();

  LoadStep(27);
  if (!network) {
    PauseGame(kPauseStartWait);
    DrawPromptBox();
  }

  LoadStep(28);
  GameInfo.NextMenuState = 0;
  GameInfo.ScreenRebuild = 1;
  ClearNetLoadReport();
  SendGamePause(0, 1);

  LoadStep(29);
  if (network) {
    GameInfo.MenuState = 12;
    GameInfo.NetStartLoad = 0;
    ReleaseHeldArmyMsgs();
  } else {
    GameInfo.MenuState = 44;
  }
}

uint8_t Nearest(int r, int g, int b) { return NearestPaletteIndex(CurrentPalette, r, g, b, 9); }

}  // namespace

uint8_t LoadFillColour() { return ColorForestGreen; }
uint8_t LoadBarColour() { return ColorLime; }
uint8_t LoadTextColour() { return ColorWhite; }

void LoadLevel(int arg) {
  if (!GameInfo.NetStartLoad) {
    if (arg == 0) {
      if (GameInfo.PauseFlags != 0) return;
    } else if (arg > 0) {
      if (GameInfo.PauseFlags != 0) {
        DrawWaitingScreen(true);
        return;
      }
    } else {
      DrawWaitingScreen(false);
      if (GameInfo.PauseFlags != 0) return;
    }
  }
  FullLoad();
}

void DrawLoadProgress(int percent) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  SetDrawSurface(PrimarySurface);
  if (percent < 100) {
    RemapRect(kLoadLabelRect);
  } else {
    UnlockSurface();
    FillRect(kLoadLabelRect, LoadFillColour());
  }
  LockSurface(PrimarySurface);
  // A network game starts once every player is ready, never on a key: its
  // finished load asks for none.
  if (percent < 100 || GameInfo.NetworkMode == 0)
    DrawTextClipped(kLoadLabelRect.left + 4, kLoadLabelRect.top + 1, GetExtnText(percent < 100 ? 299 : 300), 3,
                    kLoadLabelRect, LoadTextColour());
  RemapRect(kLoadBarRect);
  DrawBarFrame(kLoadBarRect);
  UnlockSurface();
  const int filled = percent * kLoadSegments / 100;
  for (int k = 0; k < filled; ++k) FillRect(LoadSegmentRect(k), LoadBarColour());
  if (GameInfo.NetworkMode != 0 && percent == 100) SendLoadMsg(100);
}

void DrawBarFrame(const Rect& r) {
  const uint8_t light = Nearest(180, 217, 164), mid = Nearest(63, 138, 47), dark = Nearest(20, 21, 18),
                shadow = Nearest(40, 89, 30);
  const int l = r.left, t = r.top, rt = r.right - 1, b = r.bottom - 1;
  // Outer edge: light on the top and left, dark on the bottom and right;
  // the inner edge one pixel in: mid and shadow.
  DrawHLine(t, l, rt - 1, light);
  DrawVLine(l, t, b - 1, light);
  DrawHLine(b, l + 1, rt, dark);
  DrawVLine(rt, t + 1, b, dark);
  DrawHLine(t + 1, l + 1, rt - 2, mid);
  DrawVLine(l + 1, t + 1, b - 2, mid);
  DrawHLine(b - 1, l + 2, rt - 1, shadow);
  DrawVLine(rt - 1, t + 2, b - 1, shadow);
  // The corners where a light edge meets a dark one.
  PutPixel(rt, t, mid);
  PutPixel(l, b, mid);
  PutPixel(rt - 1, t + 1, shadow);
  PutPixel(l + 1, b - 1, shadow);
}

void DrawPlayerBars() {
  const uint8_t teamColours[5] = {ColorGreen, ColorSand, ColorBlue, ColorGrey, ColorWhite};
  SetDrawSurface(PrimarySurface);
  for (int s = 0; s < 4; ++s) {
    const CommPlayer& p = gpComm->players[s];
    if (p.dpId == 0) continue;
    const uint8_t colour = teamColours[p.team >= 0 && p.team < 4 ? p.team : 4];
    const Rect bar{160, 450 + 20 * s, 388, 463 + 20 * s};
    RemapRect(bar);
    DrawBarFrame(bar);
    char name[64];
    std::snprintf(name, sizeof name, "%s", p.name);
    DrawText(bar.left + 10, bar.top - 10, name, 5, colour);
    UnlockSurface();
    int status = p.loadStatus < 0 ? 0 : p.loadStatus > 100 ? 100 : p.loadStatus;
    for (int k = 0; k < status * kLoadSegments / 100; ++k)
      FillRect(Rect{162 + 4 * k, bar.top + 2, 165 + 4 * k, bar.bottom - 2}, colour);
  }
}

void ReadMissionScript() {
  FreeTokenList(&MainTokenList);
  ChangeToDataDir(GameInfo.MissionFolder);
  char name[96];
  if (GameInfo.NetworkMode != 0) std::snprintf(name, sizeof name, "%s.txt", GameInfo.MpScriptName);
  else if (GameInfo.MissionPart > 0) std::snprintf(name, sizeof name, "%s%d.txt", GameInfo.MapName, GameInfo.MissionPart);
  else std::snprintf(name, sizeof name, "%s.txt", GameInfo.MapName);
  AddNameTableName("gamescorelimit", kNameVariable, MpOptions.goalScore);
  AddNameTableName("gametimelimit", kNameVariable, MpOptions.goalTime);
  const char* scores[4] = {"greenscore", "tanscore", "bluescore", "greyscore"};
  for (int i = 0; i < 4; ++i) ScoreVariableIndex[i] = AddNameTableName(scores[i], kNameVariable, 0);
  LoadScript(name, &MainTokenList);
  EventSystemStart();
}

int DefGameParse(int32_t id, char*) {
  int count = 0;
  int32_t value = 0;
  const bool known = id == 197 || id == 198 || id == 207 || (id >= 115 && id <= 126);
  if (!known) {
    DebugPrint("DefGameParse: Bad Game Constant Type\n");
    return 3;
  }
  if (!NextTokenInt(&value, &count)) return 2;
  switch (id) {
    case 197:
      FlightHeightFactor = value;
      break;
    case 198:
      if (value == 0) {
        FlatMap = 1;
        ElevationFactor = 1;
        FlightHeightFactor = 1;
      } else {
        FlatMap = 0;
        ElevationFactor = value;
      }
      break;
    case 207:
      MpOptions.powerUpRespawnSeconds = value;
      break;
    default:
      break;  // accepted and not used
  }
  return 0;
}

void FreeLevel() {
  uint32_t t = plat::TickCount();
  auto step = [&t](const char* label) {
    const uint32_t now = plat::TickCount();
    DebugPrint(label, static_cast<int>(now - t));
    t = now;
  };
  DestroyCurrentScreen();
  OverlayForgetGame();
  step("DestroyScreen=%d\n");
  StopSound();
  step("StopSound=%d\n");
  FreeObjScripts();
  step("ClearObjScriptData=%d\n");
  ShutDownEventSystem();
  step("ShutDownEventSystem=%d\n");
  FreeTokenList(&MainTokenList);
  ClearPads();
  step("FreeScripts&pads=%d\n");
  FreeArmyForces();
  DropHeldArmyMsgs();
  step("freeforces=%d\n");
  EffectsShutdown();
  AirFreeSprites();
  ArmyEffectsFree();
  step("freeghost&air&const=%d\n");
  step("freepowerups=%d\n");
  EffectsFreeSprites();
  AimingFreeSprites();
  AimingReset();  // no marker of this level shown in the next
  FreeScoreBox();
  step("freeghost&aim&mp=%d\n");
  DashFree();
  ShowPointer(0);
  FreePointers();
  // Its guards are times of this level's clock, which the next restarts.
  TrooperControlReset();
  step("free dash&cursor=%d\n");
  FreeScenario();
  step("freescenario=%d\n");
  UnloadMap();
  PathReset();  // the search nodes were the map's tiles
  PositionReset();  // the platform, rotor and camera correction of this level
  step("freemap=%d\n");
  WinchableTypesFree();
  FreeGoodieAnims();
  StopHeatWave();
  ArmyEffectsReset();  // and the distortion area and effect phases with it
  step("freewinchable&goodie&heat=%d\n");
  FreeExplosionAnims();
  FreeMissileAnim();
  step("freeexplode&projectile=%d\n");
  CreatureFreeAnims();
  BalloonFreeAnims();
  CopterReset();  // its animations, and the beacon and gun state of the level
  FreePuckAnims();
  AirmineFreeAnims();
  step("freecreature,ball,copt,puck,airm=%d\n");
  VehicleTypesFree();
  VehParseReset();  // the footprints and fix rows were built for this level's types
  FreeTrooperAnimations();
  step("freeveh&troop=%d\n");
  FreeAnimFrames();
  AnimReset();  // the next level's missing commands are reported again
  step("freeanimsprites=%d\n");
  FreeAaiTables();
  step("freeaai=%d\n");
  DropSavedGame();
  CompleteModeSwitch();
  step("ModeSwitch=%d\n");
}
