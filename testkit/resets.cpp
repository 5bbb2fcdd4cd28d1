#include "testkit/resets.h"

#include <cstring>

#include "boardgame/go.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/gostate.h"
#include "shell/army.h"
#include "shell/savegame.h"
#include "shell/smacker.h"
#include "shell/text.h"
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
#include "world/mapview.h"

void ArmyReset() {
  FreeArmyForces();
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
  ObjectiveMarkers.count = 0;
  SonarBuoys.count = 0;
  BladesTimerStart = BladesTimerEnd = ChaffTimerStart = ChaffTimerEnd = 0;
  RadarTargetUid = 0;
  ConsoleTyping = 0;
  PlayerInvulnerable = 0;
  MarkedTextShown = 0;
  TalkSkip = 0;
}

void GoEngineReset() {
  GoCurrentState = nullptr;
  PatternDatabaseOverride(nullptr);
}

void InGameScreensReset() { ConfirmQuitForm = 1; }

void KeyBindReset() {
  KeyCaptureArmed = 0;
  std::memset(ControlBindingFields, 0, sizeof ControlBindingFields);
  LoadControlRows(0);
}

void MapViewReset() {
  MapPaletteReset();
  MapViewRect = Rect{0, 0, 800, 600};
}

void OptionsReset() {
  AutoCombatOption = 0;
  WeaponReadyOption = 0;
  HudButtonsOption = 1;
  InfiniteLifeOption = 0;
  MpSavedChoices = SavedMpChoices{};
}

void OrdersReset() { std::memset(FormationSlots, 0, sizeof FormationSlots); }

void SaveGameReset() {
  SavingDisabled = 0;
  SaveLoading = 0;
}

void SmackerReset() {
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
