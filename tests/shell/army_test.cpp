#include "testkit/resets.h"
#include <gtest/gtest.h>

#include "net/comm.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "tests/shell/display_env.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"

namespace {

class Army : public DisplayEnv {
 protected:
  void SetUp() override {
    DisplayEnv::SetUp();
    ArmyReset();
    GameProcReset();
    *gpComm = Comm{};
    MpOptions = MpGameOptions{};
    LocalArmy = 0;
  }
  void TearDown() override {
    ArmyReset();
    *gpComm = Comm{};
    DisplayEnv::TearDown();
  }

  // Ramps at their palette places, with copies from 100 up (which the
  // searches must find) and copies below 100 (which they must not).
  void InstallRampPalette() {
    GamePalette p = FarPalette();
    const int bases[4] = {206, 216, 186, 196};
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i < 10; ++i) {
        int r = 20 * c + 5, g = 10 * i + 3 * c, b = 200 - 7 * i;
        Set(&p, bases[c] + i, r, g, b);
        Set(&p, 100 + 10 * c + i, r, g, b);
        Set(&p, 10 + 10 * c + i, r, g, b);
      }
    }
    for (int i = 0; i < 10; ++i) {
      Set(&p, 176 + i, 250, 5 * i, 40);  // neutral ramp
      Set(&p, 140 + i, 250, 5 * i, 40);  // the same colour, lower
      Set(&p, 150 + i, 72 - 8 * i, 80 - 8 * i, 81 - 8 * i);  // near the grey ramp colours
      Set(&p, 60 + i, 72 - 8 * i, 80 - 8 * i, 80 - 8 * i);   // exact, but below 100
    }
    *CurrentPalette = p;
    SetGamePalette(CurrentPalette);
  }
};

TEST_F(Army, ColourTablesSearchFromIndex100) {
  InstallRampPalette();
  InitArmyTables();
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ArmyRemap[c][i], 100 + 10 * c + i) << c << " " << i;
    for (int i = 10; i < 256; ++i) ASSERT_EQ(ArmyRemap[c][i], i);
  }
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(NeutralRemap[i], 140 + i);
    EXPECT_EQ(GreyRampRemap[i], 150 + i);
  }
  EXPECT_EQ(NeutralRemap[200], 200);
  EXPECT_EQ(GreyRampRemap[10], 10);
  // Tan, step 7: entries 7 and 2 take grey's first ramp colour, the rest
  // of 0..9 tan's, everything else the step.
  const uint8_t* t = ArmyShadeRemap[1][7];
  EXPECT_EQ(t[7], ArmyRemap[3][0]);
  EXPECT_EQ(t[2], ArmyRemap[3][0]);
  for (int i : {0, 1, 3, 4, 5, 6, 8, 9}) EXPECT_EQ(t[i], ArmyRemap[1][i]) << i;
  for (int i = 10; i < 256; ++i) ASSERT_EQ(t[i], 7);
  EXPECT_EQ(ArmyShadeRemap[0][0][0], ArmyRemap[3][0]);
  EXPECT_EQ(ArmyShadeRemap[0][0][5], ArmyRemap[3][0]);
}

TEST_F(Army, TablesTakeTheRampColoursFromTheInstalledCopy) {
  InstallRampPalette();
  // A later change to the record, not installed, does not count.
  CurrentPalette->entries[206] = PaletteEntry{0, 0, 0, 0};
  InstalledPalette.entries[206] = PaletteEntry{90, 90, 90, 0};
  CurrentPalette->entries[120] = PaletteEntry{90, 90, 91, 0};
  BuildArmyColorTables();
  EXPECT_EQ(ArmyRemap[0][0], 120);
}

TEST_F(Army, ForceListsLiveFromLoadToTeardown) {
  CreateArmyForces();
  for (UidList* list : ArmyForces) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0);
  }
  CreateArmyForces();  // again: the old lists are not leaked
  FreeArmyForces();
  for (UidList* list : ArmyForces) EXPECT_EQ(list, nullptr);
  FreeArmyForces();
}

TEST_F(Army, AlliancesAndColours) {
  SetArmyAlliance(0, 2, 1);
  EXPECT_EQ(GetArmyAlliance(0, 2), 1);
  EXPECT_EQ(GameInfo.Alliance[0][2], 1);
  EXPECT_EQ(GetArmyAlliance(2, 0), 0);
  SetArmyAlliance(1, 4, 1);
  SetArmyAlliance(-1, 9, 1);
  EXPECT_EQ(GetArmyAlliance(4, 2), 0);
  EXPECT_EQ(GetArmyAlliance(1, 4), 0);
  EXPECT_EQ(GetArmyAlliance(7, 1), 0);

  EXPECT_EQ(FindArmyByColor(2), 2);
  EXPECT_EQ(FindArmyByColor(4), 4);
  SetArmyColor(2, 0);
  SetArmyColor(0, 3);
  EXPECT_EQ(FindArmyByColor(0), 2);
  EXPECT_EQ(FindArmyByColor(2), 0);  // nobody has it
  EXPECT_EQ(GetArmyColor(0), 3);
  EXPECT_EQ(GetArmyColor(4), 4);
  SetArmyColor(4, 1);
  EXPECT_EQ(GetArmyColor(4), 4);
}

TEST_F(Army, WhoRunsWhichArmy) {
  LocalArmy = 2;
  EXPECT_EQ(ArmyIsLocal(3), 1);  // single player: every army runs here
  EXPECT_EQ(ArmyIsLocalNet(3), 0);
  EXPECT_EQ(IsNetHost(), 0);
  EXPECT_EQ(ArmyIsHuman(2), 1);
  EXPECT_EQ(ArmyIsHuman(1), 0);
  gpComm->players[2].inUse = 1;
  gpComm->players[1].inUse = 1;
  EXPECT_EQ(ArmyPlayerKind(2), 1);
  EXPECT_EQ(ArmyPlayerKind(1), 2);
  EXPECT_EQ(ArmyPlayerKind(0), 0);

  GameInfo.NetworkMode = 1;
  gpComm->isHost = 1;
  EXPECT_EQ(IsNetHost(), 1);
  EXPECT_EQ(ArmyIsLocal(2), 1);
  EXPECT_EQ(ArmyIsLocal(3), 0);
  gpComm->players[1].dpId = 77;
  gpComm->players[2].dpId = -1;
  EXPECT_EQ(ArmyIsHuman(1), 1);
  EXPECT_EQ(ArmyIsHuman(2), 0);
  EXPECT_EQ(ArmyPlayerKind(1), 1);
  EXPECT_EQ(ArmyPlayerKind(2), 2);
  SetArmyColor(1, 3);
  SetArmyColor(3, 1);
  EXPECT_EQ(ColorHasPlayer(3), 1);  // army 1 has grey
  EXPECT_EQ(ColorHasPlayer(1), 0);  // army 3 is not in use
  EXPECT_EQ(ArmyIsHuman(4), 0);
  EXPECT_EQ(ArmyPlayerKind(4), 0);
}

TEST_F(Army, MultiplayerOptions) {
  MpOptions.options1 = 0x22;
  MpOptions.options2 = 5;
  MpOptions.options3 = 6;
  MpOptions.unitRespawnSeconds = 30;
  MpOptions.powerUpRespawnSeconds = 12;
  EXPECT_EQ(GetMpFlags(), 0x22);
  EXPECT_EQ(GetMpAllowedItems(), 5);
  EXPECT_EQ(GetMpOption3(), 6);
  EXPECT_EQ(GetMpRespawnMs(), 30000);
  EXPECT_EQ(GetMpItemRespawnMs(), 12000);
}

}  // namespace
