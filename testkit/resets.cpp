/*
 * Puts the globals of the game's modules back to fixed starting values, one function per module,
 * so that one test's leftovers do not reach the next. The functions call the module's own
 * routines, write its globals directly, or do both. Where a function both frees and clears, the
 * freeing comes first, while the tables still hold what they held.
 */
#include "testkit/resets.h"

#include <cstring>

#include "boardgame/go.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/gostate.h"
#include "missions/event.h"
#include "platform/clock.h"
#include "shell/army.h"
#include "shell/level.h"
#include "shell/memory.h"
#include "shell/savegame.h"
#include "shell/smacker.h"
#include "shell/text.h"
#include "shell/timer.h"
#include "shell/winmain.h"
#include "ui/UICompound.h"
#include "ui/UIWidget.h"
#include "ui/dashboard.h"
#include "ui/ingamescreens.h"
#include "ui/keybind.h"
#include "ui/options.h"
#include "units/balloon.h"
#include "units/creature.h"
#include "units/orders.h"
#include "units/target.h"
#include "units/trooper.h"
#include "units/unitdefs.h"
#include "units/weapon.h"
#include "world/flight.h"
#include "world/mapview.h"

void ArmyReset() {
  FreeArmyForces();
  // Each army starts with the colour of its own number, so army 2 has colour 2.
  for (int a = 0; a < 4; ++a) ArmyColor[a] = a;
  std::memset(ArmyRemap, 0, sizeof ArmyRemap);
  std::memset(NeutralRemap, 0, sizeof NeutralRemap);
  std::memset(GreyRampRemap, 0, sizeof GreyRampRemap);
  std::memset(ArmyShadeRemap, 0, sizeof ArmyShadeRemap);
}

void BalloonReset() {
  BalloonFreeAnims();
  for (PathMoverState& s : PathMovers) s = PathMoverState{};
}

void CompoundReset() {
  TypewriterPause = 0;
  TypewriterSteps = 0;
  ListBoxLastPressMs = 0;
}

void CreatureReset() { CreatureFreeAnims(); }

void DashboardStateReset() {
  DashFree();
  // Zeroing the count is what empties these two lists; their entries are not written here.
  ObjectiveMarkers.count = 0;
  SonarBuoys.count = 0;
  BladesTimerStart = BladesTimerEnd = ChaffTimerStart = ChaffTimerEnd = 0;
  RadarTargetUid = 0;
  ConsoleTyping = 0;
  PlayerInvulnerable = 0;
  MarkedTextShown = 0;
  TalkSkip = 0;
}

void EventBusReset() {
  // Its cut-off flag is clear whenever no delivery is under way.
  EventClearListeners();
  LastCreatedItem = 0;
}

// The table is the same each time it is built.
void FlightReset() { BuildFeelerTable(); }

void GoEngineReset() {
  // The pointer is only dropped, nothing is freed here, so a state that was set must be released
  // by its owner.
  GoCurrentState = nullptr;
  PatternDatabaseOverride(nullptr);
}

void InGameScreensReset() { ConfirmQuitForm = 1; }

void KeyBindReset() {
  KeyCaptureArmed = 0;
  std::memset(ControlBindingFields, 0, sizeof ControlBindingFields);
  // The reload comes after the wipe, so that nothing it fills in is cleared again.
  LoadControlRows(0);
}

void LevelReset() {
  // The saved game a load opens is taken or dropped before the load returns.
  FlatMap = 0;
  MissionRetryFlag = MissionRetries = 0;
  // -1 cannot be mistaken for an index, while 0 would be the first one.
  for (int32_t& i : ScoreVariableIndex) i = -1;
}

void MapViewReset() {
  MapPaletteReset();
  // Fixed numbers, not ScreenWidth and ScreenHeight: a test on another display size has to set its
  // own rectangle.
  MapViewRect = Rect{0, 0, 800, 600};
}

void MemoryReset() { SetMemoryLogPath("OstrelDELK.txt"); }

void OptionsReset() {
  AutoCombatOption = 0;
  WeaponReadyOption = 0;
  // The one option here that starts switched on, matching hudButtons in OptionsFile.
  HudButtonsOption = 1;
  InfiniteLifeOption = 0;
  MpSavedChoices = SavedMpChoices{};
}

void OrdersReset() { std::memset(FormationSlots, 0, sizeof FormationSlots); }

void SaveGameReset() {
  SavingDisabled = 0;
  SaveLoading = 0;
  LastSaveRefusal = SaveRefusal::None;
}

void SmackerReset() {
  // Stopped before the state below is overwritten, so the movie ends with its own values still in
  // place.
  StopMovie();
  SmackerHasSound = 0;
  MovieState = -1;
  for (auto& e : MoviePalette) e = PaletteEntry{};
}

void TargetSearchReset() {
  std::memset(SightCache, 0, sizeof SightCache);
  TargetSearchStamp = 0;
}

void TextReset() {
  FreeFonts();
  std::memset(FontSlots, 0, sizeof FontSlots);
  std::memset(TextFadeShades, 0, sizeof TextFadeShades);
}

void TimerReset() {
  // Read with the test backend's counter stopped, the frame clock goes back
  // to the tick count.
  const uint64_t frequency = plat::PerfFrequency();
  plat::TestClockSetPerfFrequency(0);
  InitTimer();
  // Put back only once InitTimer has read the clock, which leaves the test clock's frequency as
  // the caller had it.
  plat::TestClockSetPerfFrequency(frequency);
  GameRandSeed(1);
  GameRandCallCount = 0;
}

void TrooperReset() {
  TrooperNamesReset();
  FreeTrooperAnimations();
}

void UnitDefsReset() {
  FreeAaiTables();
  std::memset(WeaponInfo, 0, sizeof WeaponInfo);
  std::memset(TroopStats, 0, sizeof TroopStats);
}

void WeaponReset() { GoReset(); }

void WidgetSwitchesReset() {
  DisplayInfoOpen = 0;
  DisplayInfoShown = 1;
  WidgetShadeOff = 0;
}

void WinMainReset() {
  AppActive = 0;
  ActivatedThisPass = 0;
  NoIntro = 0;
  // Ending the string at its first byte is enough; the characters behind it stay in the buffer.
  InitialMapName[0] = '\0';
  MpConfigFileName[0] = '\0';
  FastMachine = 0;
  LowSpecMachine = 0;
  SetKeyboardLock(1);
  // A hook that refers to a test's own objects must not be called after that test has ended.
  SetIdlePassHook(nullptr);
}
