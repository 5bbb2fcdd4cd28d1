// The running frame on the loaded demo mission: the mission-end branches,
// the in-game keys and waits, the multiplayer ranking, the frame-rate
// measurement and what it switches, and the mission start reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testkit/messages.h"
#include "missions/action.h"
#include "missions/nametable.h"
#include "missions/presentation.h"
#include "net/comm.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/present.h"
#include "shell/army.h"
#include "shell/gameframe.h"
#include "shell/input.h"
#include "shell/level.h"
#include "shell/sprite.h"
#include "testkit/bitmaps.h"
#include "testkit/datadir.h"
#include "tests/shell/level_env.h"
#include "ui/dashboard.h"
#include "ui/pointer.h"
#include "ui/uiscreen_vorn.h"
#include "world/map.h"
#include "world/mapview.h"

namespace {

// Seven missions; 3 has failure movies, 5 a win movie and a progress value.
constexpr const char* kCampaign =
    "map isle one m1 t false none none none none none none false none none none\n"
    "map isle two m1 t false none none none none none none false none none none\n"
    "map isle three m1 t false none none none none none none false fa fb fc\n"
    "map isle four m1 t false none none none none none none false none none none\n"
    "map isle five m1 t false win5 none none none none none false none none none 50\n"
    "map sixth six m6 t true none none none none none none false none none none\n"
    "map isle seven m1 t false none none none none none none false none none none\n";

// Loads the demo level, runs its first frame, and only then swaps the campaign list for the small
// one above. The tests so get a real running map together with mission rows whose outcome they
// know.
class RunningFrame : public LevelEnv {
 protected:
  void SetUp() override {
    LevelEnv::SetUp();
    LoadLevel(0);
    ASSERT_TRUE(MapLoaded());
    GameInfo.PauseFlags = 0;
    GameInfo.ModeFirstFrame = 0;
    GameRunFrame();  // the first frame after the load
    ASSERT_EQ(GameInfo.ScreenRebuild, 0);
    // The island's radio briefing would hold a mission's end back until
    // its talking heads are done: these tests end missions at once.
    if (Dashboard && Dashboard->talkingHead) Dashboard->talkingHead->Reset();
    list_.PutText("campaign.txt", kCampaign);
    list_.PutText("data/m1/isle2.txt", "IF markparttwo THEN trigger x\n");
    // The level is already loaded, so the current directory can move to the scratch folder.
    // InitBasePath has to follow the move and come before ReadCampaignFile, or the campaign would
    // be looked for in the old place.
    plat::SetCurrentDir(list_.Path());
    InitBasePath();
    ReadCampaignFile();
  }
  // Poses as the given mission and part, clears what an earlier ending may have left, posts the
  // result and runs the one frame that acts on it. ModeAfterMovie and NextMenuState are not
  // cleared, so a caller that checks them must reset them first.
  void EndMission(int number, int part, int winner, bool standalone) {
    GameInfo.MissionNumber = number;
    GameInfo.MissionPart = part;
    std::snprintf(GameInfo.MapName, sizeof GameInfo.MapName, "isle");
    std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "data\\m1");
    GameInfo.StandaloneMission = standalone;
    GameInfo.ModeChangeRequested = 0;
    GameInfo.NextGameMode = -1;
    GameInfo.MovieName[0] = '\0';
    SetMissionResult(winner, 0);
    GameRunFrame();
  }
  // A member, so that the folder lasts as long as the tests that have it as their current
  // directory.
  testkit::ScratchDataDir list_;
};

// The ending takes two frames. The first finds isle2.txt for part 1 of map isle and only marks the
// next part as pending; the second compiles that script and clears the mark. No mode change is
// asked for, which is what keeps the level loaded.
TEST_F(RunningFrame, StandaloneMissionGoesOnToItsNextPartInTheSameLevel) {
  EndMission(1, 1, 0, true);
  EXPECT_EQ(GameInfo.NextPartPending, 1);
  EXPECT_EQ(GameInfo.MissionPart, 2);
  EXPECT_STREQ(GameInfo.NextPartScript, "isle2.txt");
  EXPECT_EQ(GameInfo.ModeChangeRequested, 0);
  GameRunFrame();
  EXPECT_EQ(GameInfo.NextPartPending, 0);
  EXPECT_GE(FindNameTableName("markparttwo"), 0) << "the part's script was compiled";
  EXPECT_EQ(GameInfo.EventSystemOn, 1);
  EXPECT_TRUE(MapLoaded()) << "items and map stay";
}

TEST_F(RunningFrame, MissionEndBranches) {
  // Part 2 is the last one here, as the scratch folder holds no isle3.txt. Winning mission 5 moves
  // on to 6, whose row exists; winning 7 gives number 8, which has no row, so the menus follow. A
  // loss keeps the number. Mission 1 of the campaign counts as lost even with winner 0.
  struct Case {
    const char* what;
    int number, part, winner;
    bool standalone;
    int nextMode, afterMovie, numberAfter, nextMenu;
    const char* movie;
  } cases[] = {
      {"standalone, last part, no movie", 1, 2, 0, true, kModeMenus, -1, 1, -1, ""},
      {"standalone mission with a win movie", 5, 2, 0, true, kModeMovie, kModeMenus, 5, -1, "win5"},
      {"won 5 with a movie, 6 exists", 5, 2, 0, false, kModeMovie, kModeGame, 6, -1, "win5"},
      {"won 4 without a movie", 4, 2, 0, false, kModeGame, -1, 5, -1, ""},
      {"won the last mission", 7, 2, 0, false, kModeMenus, -1, 8, -1, ""},
      {"lost without failure movies", 4, 2, 2, false, kModeMovie, kModeMenus, 4, 26, "grave"},
      {"mission 1 of the campaign ends as a loss", 1, 2, 0, false, kModeMovie, kModeMenus, 1, 26, "grave"},
  };
  for (const Case& c : cases) {
    // EndMission leaves these two alone; without the reset a case could pass on the value of the
    // case before it.
    GameInfo.ModeAfterMovie = -1;
    GameInfo.NextMenuState = -1;
    EndMission(c.number, c.part, c.winner, c.standalone);
    EXPECT_EQ(GameInfo.ModeChangeRequested, 1) << c.what;
    EXPECT_EQ(GameInfo.NextGameMode, c.nextMode) << c.what;
    EXPECT_EQ(GameInfo.ModeAfterMovie, c.afterMovie) << c.what;
    EXPECT_EQ(GameInfo.MissionNumber, c.numberAfter) << c.what;
    EXPECT_EQ(GameInfo.NextMenuState, c.nextMenu) << c.what;
    EXPECT_STREQ(GameInfo.MovieName, c.movie) << c.what;
  }
  // Run once more for what the table does not check: the progress of 50 comes from the last field
  // of mission five's row, while map and folder come from the row of mission six, which starts at
  // part 1.
  EndMission(5, 2, 0, false);
  EXPECT_EQ(GameInfo.CampaignProgress, 50);
  EXPECT_EQ(GameInfo.MissionPart, 1);
  EXPECT_STREQ(GameInfo.MapName, "sixth") << "the next mission became the current one";
  EXPECT_STREQ(GameInfo.MissionFolder, "data\\m6");
}

TEST_F(RunningFrame, LostMissionPicksAFailureMovieByTheClock) {
  for (uint32_t clock : {3000u, 3001u, 3002u}) {
    // One step early, because the frame inside EndMission moves the clock on before the movie is
    // picked. The expected name is worked out from the clock as it stands afterwards: a remainder
    // of 0 by 3 gives fa, 1 gives fb and 2 gives fc.
    GameInfo.GameClockMs = clock - GameInfo.FrameStepMs;
    EndMission(3, 2, 1, false);
    const char* expected[3] = {"fa", "fb", "fc"};
    EXPECT_STREQ(GameInfo.MovieName, expected[GameInfo.GameClockMs % 3]);
    EXPECT_EQ(GameInfo.NextMenuState, 26);
  }
}

TEST_F(RunningFrame, GameKeys) {
  // Polls once with the key down and once with it up, so the input code sees both changes.
  // GameInput runs after that, which means the keys tested here act when the key is already up.
  auto release = [](int scan) {
    plat::TestKeyDown(scan);
    InputPoll();
    plat::TestKeyUp(scan);
    InputPoll();
  };
  release(plat::kScanF1);
  GameInput();
  EXPECT_EQ(GameInfo.MenuState, 40) << "mission information";
  // 44 is the state of play with no screen open, so an F1 that did nothing leaves it as it is.
  GameInfo.MenuState = 44;
  GameInfo.NetworkMode = 1;
  release(plat::kScanF1);
  GameInput();
  EXPECT_EQ(GameInfo.MenuState, 44) << "not in a network game";
  GameInfo.NetworkMode = 0;
  release(plat::kScanEscape);
  GameInput();
  EXPECT_EQ(GameInfo.MenuState, 31);
  EXPECT_EQ(GameInfo.ScreenRebuild, 1);

  // A centred text goes on a click.
  GameInfo.MenuState = 44;
  std::snprintf(GameInfo.CentredText, sizeof GameInfo.CentredText, "Hello");
  plat::TestMouseButton(0, true);
  InputPoll();
  GameInput();
  EXPECT_STREQ(GameInfo.CentredText, "");
  EXPECT_EQ(MouseState.leftConsumed, 1);
  plat::TestMouseButton(0, false);
  InputPoll();

  // Esc while paused leaves the mission for the menus.
  GameInfo.PauseFlags = 0x10;
  release(plat::kScanEscape);
  // While the mission is paused the key is handled by the wait frame, not by GameInput.
  MapWaitFrame();
  EXPECT_EQ(GameInfo.PauseFlags, 0u);
  EXPECT_EQ(GameInfo.NextGameMode, kModeMenus);
  EXPECT_EQ(GameInfo.ModeChangeRequested, 1);
}

TEST_F(RunningFrame, FrameRateIsMeasuredAndSwitchesTheCheapModes) {
  // The value before a first full second has been counted; the checks below need the rate to start
  // from there.
  ASSERT_EQ(FramesPerSecond, 1);
  // The platform clock and the game's step move by the same amount, so the measured rate and the
  // game time agree.
  auto runFrames = [](int count, uint32_t stepMs) {
    for (int i = 0; i < count; ++i) {
      plat::TestClockAdvance(stepMs);
      GameInfo.FrameStepMs = stepMs;
      GameRunFrame();
    }
  };
  // 45 frames of 25 ms make 1125 ms, just enough to complete one count.
  runFrames(45, 25);  // 40 frames a second
  EXPECT_NEAR(FramesPerSecond, 40, 1);
  AddScreenShake(PackPoint(MapState.CameraCentre.x, MapState.CameraCentre.y), 10);
  // The shake is kept or dropped by the frame that runs after it was added, so one more frame is
  // needed before looking.
  runFrames(1, 25);
  EXPECT_GT(MapState.Shake.TimeLeft, 0) << "a fast game keeps its shake";
  // 2.5 seconds, because the count under way still holds fast frames; this leaves room for a whole
  // second of slow ones.
  runFrames(25, 100);  // 10 frames a second
  EXPECT_NEAR(FramesPerSecond, 10, 1);
  AddScreenShake(PackPoint(MapState.CameraCentre.x, MapState.CameraCentre.y), 10);
  runFrames(1, 100);
  EXPECT_EQ(MapState.Shake.TimeLeft, 0) << "a slow game drops it";
}

TEST_F(RunningFrame, ALevelLoadIsNotCountedAsASlowSecond) {
  auto runFrames = [](int count, uint32_t stepMs) {
    for (int i = 0; i < count; ++i) {
      plat::TestClockAdvance(stepMs);
      GameInfo.FrameStepMs = stepMs;
      GameRunFrame();
    }
  };
  runFrames(60, 25);  // 40 frames a second, half a second into the next count
  ASSERT_NEAR(FramesPerSecond, 40, 1);
  // Starts the count afresh. Without it the 20 frames already counted would be spread over the
  // load's five seconds as well, and the rate would come out near 4.
  ProfileResetCounters();  // the level's tear-down
  plat::TestClockAdvance(5000);  // the next level loads
  // 750 ms is less than a full count, so the earlier reading of 40 has to stand.
  runFrames(30, 25);
  EXPECT_NEAR(FramesPerSecond, 40, 1) << "the load's seconds are no frame's";
  // Brings the time since the load to 1125 ms, so this reading is a new one, made of frames after
  // the load only.
  runFrames(15, 25);
  EXPECT_NEAR(FramesPerSecond, 40, 1);
}

TEST_F(RunningFrame, SlowNetworkGameSendsItsNoticeOnce) {
  GameInfo.NetworkMode = 1;
  // The mission may already have written to the console, so the list and the shown mark start
  // empty.
  DashMessagesShown().clear();
  MarkedTextShown = 0;
  for (int i = 0; i < 400; ++i) {  // 10 frames a second for 40 s of game time
    plat::TestClockAdvance(100);
    GameInfo.FrameStepMs = 100;
    GameRunFrame();
    // Puts the state back to play after each frame, so a screen opened on the way does not carry
    // over into the next one.
    GameInfo.MenuState = 44;
  }
  EXPECT_EQ(SlowGameMode, 1);
  int notices = 0;
  // The notice is the marked text: the console shows external text 396.
  for (const auto& m : DashMessagesShown()) notices += m.text == GetExtnText(396);
  // The game stays slow for many counted seconds, yet the notice must not be repeated. Other
  // messages are allowed, which is why only those with this text are counted.
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(MarkedTextShown, 1);
}

// PendingSaveName is the request: a name placed there is taken up by the next DrawGameFrame, which
// empties it. A name that climbs out of its folder with ../ is refused, and the player gets
// exactly one message about it.
TEST_F(RunningFrame, PendingSaveIsWrittenAfterTheFlipOrReported) {
  std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "FramePilot");
  std::snprintf(PendingSaveName, sizeof PendingSaveName, "frame.sav");
  DrawGameFrame();
  EXPECT_STREQ(PendingSaveName, "");
  EXPECT_STREQ(GameInfo.LastSaveName, "frame.sav");
  DashMessagesShown().clear();
  std::snprintf(PendingSaveName, sizeof PendingSaveName, "../frame.sav");
  DrawGameFrame();
  EXPECT_EQ(DashMessagesShown().size(), 1u) << "a failed save is said so";
}

TEST(MultiplayerRanking, ResultsByTeam) {
  struct Case {
    const char* what;
    int teams[4];
    int inUse[4];
    int localSlot;
    // Result 0 is a win for the local player's team, 1 a win for another team and 2 a draw. The
    // winner's slot is named only for result 1 and is -1 otherwise.
    int result, winnerSlot;
  } cases[] = {
      // No score variables: every army scores 0 and every present team ties.
      {"two teams tie: a draw", {0, 1, 0, 1}, {1, 1, 1, 1}, 0, 2, -1},
      {"one team alone wins", {2, 2, 2, 2}, {1, 1, 0, 0}, 1, 0, -1},
      {"a player with no team neither scores nor wins", {-1, 3, 3, 3}, {1, 1, 0, 0}, 0, 1, 1},
      // Slots 2 and 3 play for team 0 alone; counting by slot number would
      // see two tied teams.
      {"teams are not slots", {3, 3, 0, 0}, {0, 0, 1, 1}, 2, 0, -1},
  };
  for (const Case& c : cases) {
    testkit::ResetGame();
    Comm& comm = *gpComm;
    for (int s = 0; s < 4; ++s) {
      comm.players[s].team = c.teams[s];
      comm.players[s].inUse = c.inUse[s];
      // A present player gets a nonzero id and an absent one 0, in step with inUse.
      comm.players[s].dpId = c.inUse[s] ? 100 + s : 0;
    }
    comm.localSlot = c.localSlot;
    MultiplayerGameOver();
    EXPECT_EQ(MpResult, c.result) << c.what;
    EXPECT_EQ(MpWinnerSlot, c.winnerSlot) << c.what;
    EXPECT_EQ(GameInfo.MenuState, 13) << c.what;
    // The player table is shared through gpComm, so it is emptied for whatever runs next.
    for (CommPlayer& p : comm.players) p = CommPlayer{};
  }
}

// The winner is the team with the highest summed score of its armies.
TEST(MultiplayerRanking, ResultsByTeamScore) {
  // Teams {1, 1, 2, 3} with {10, 5, 12, 14} sum to 15, 12 and 14: team 1 wins though its best army
  // has only 10, and slot 0 is named as its first. In the third case 10 + 10 beats a single 19.
  // With all scores below zero -2 wins, so the search for the best may not start from 0.
  struct Case {
    const char* what;
    int teams[4];
    int scores[4];
    int localSlot;
    int result, winnerSlot;
  } cases[] = {
      {"the local team's sum wins", {1, 1, 2, 3}, {10, 5, 12, 14}, 0, 0, -1},
      {"another team's sum wins: its first slot is named", {1, 1, 2, 3}, {10, 5, 12, 14}, 2, 1, 0},
      {"the best single army does not win alone", {1, 2, 2, 3}, {15, 10, 10, 19}, 0, 1, 1},
      {"equal sums draw", {1, 2, 1, 2}, {7, 3, 3, 7}, 1, 2, -1},
      {"negative scores count", {0, 1, 2, 3}, {-5, -2, -9, -3}, 1, 0, -1},
  };
  const char* names[4] = {"greenscore", "tanscore", "bluescore", "greyscore"};
  for (const Case& c : cases) {
    testkit::ResetGame();
    ClearNameTable();
    AddNameTableName("gamescorelimit", kNameVariable, 0);  // index 0 reads as 0
    Comm& comm = *gpComm;
    for (int s = 0; s < 4; ++s) {
      // Army s gets colour s, so that the score names, listed in colour order, line up with the
      // slots.
      SetArmyColor(s, s);
      ScoreVariableIndex[s] = AddNameTableName(names[s], kNameVariable, c.scores[s]);
      comm.players[s].team = c.teams[s];
      comm.players[s].inUse = 1;
      comm.players[s].dpId = 100 + s;
    }
    comm.localSlot = c.localSlot;
    MultiplayerGameOver();
    EXPECT_EQ(MpResult, c.result) << c.what;
    EXPECT_EQ(MpWinnerSlot, c.winnerSlot) << c.what;
    for (CommPlayer& p : comm.players) p = CommPlayer{};
  }
  ClearNameTable();
}

TEST(MissionStart, GameStartResetAlliesTeamsAndRestartsTheCounters) {
  testkit::ResetGame();
  // Values a fresh mission must not have, so that the checks below show the reset really wrote
  // them.
  GameInfo.NextEventId = 5;
  GameInfo.GameClockMs = 999;
  GameInfo.InputLock = 1;
  Comm& comm = *gpComm;
  // Slots 0 and 1 share a team and must be allied both ways. Slots 2 and 3 hold equal values too,
  // but -1 must not match -1; an army is still its own ally.
  const int teams[4] = {1, 1, -1, -1};
  for (int s = 0; s < 4; ++s) {
    comm.players[s].team = teams[s];
    comm.players[s].inUse = 1;
  }
  GameStartReset();
  EXPECT_EQ(GameInfo.NextEventId, 100000);
  EXPECT_EQ(GameInfo.GameClockMs, 0u);
  EXPECT_EQ(GameInfo.InputLock, 0);
  EXPECT_EQ(GameInfo.CameraJump, 1);
  EXPECT_EQ(GetArmyAlliance(0, 1), 1);
  EXPECT_EQ(GetArmyAlliance(1, 0), 1);
  EXPECT_EQ(GetArmyAlliance(2, 3), 0) << "no team is no alliance";
  EXPECT_EQ(GetArmyAlliance(2, 2), 1);
  for (CommPlayer& p : comm.players) p = CommPlayer{};
}

TEST(EndMission, ScreenClearsThePlayersPauseBits) {
  testkit::ResetGame();
  // The two named bits are waits that ending the mission must not release; every other bit set
  // here has to go.
  GameInfo.PauseFlags = 0x1E78F0 | kPauseStartWait | kPauseLowBuffers;
  GameInfo.ModeFirstFrame = 1;
  EndMissionScreen(3, -1);
  EXPECT_EQ(GameInfo.PauseFlags, kPauseStartWait | kPauseLowBuffers);
  EXPECT_EQ(GameInfo.MenuState, 13);
  EXPECT_EQ(MpResult, 3);
  EXPECT_EQ(MpWinnerSlot, -1);
}

}  // namespace

namespace {

// The in-game menu freezes the mission behind it: the clock stands until
// Escape closes it, then the mission runs on.
TEST_F(RunningFrame, TheInGameMenuFreezesTheMissionUntilItCloses) {
  GameInfo.MenuState = 31;
  GameInfo.ScreenRebuild = 1;
  GameInfo.ModeFirstFrame = 0;
  GameInfo.FrameStepMs = 66;
  const uint32_t clock = GameInfo.GameClockMs;
  // 330 ms pass on the platform clock, which would show in the mission's clock if any of these
  // frames ran the game.
  for (int i = 0; i < 5; ++i) {
    plat::TestClockAdvance(66);
    InputPoll();
    GameModeFrame(0);
  }
  EXPECT_EQ(GameInfo.MenuState, 31);
  EXPECT_NE(CurrentScreen, nullptr);
  EXPECT_EQ(GameInfo.GameClockMs, clock) << "frozen";
  // One frame with the key down and one with it up, as the screen needs to see both before it
  // closes.
  for (bool down : {true, false}) {
    if (down) plat::TestKeyDown(plat::kScanEscape);
    else plat::TestKeyUp(plat::kScanEscape);
    plat::TestClockAdvance(66);
    InputPoll();
    GameModeFrame(0);
  }
  plat::TestClockAdvance(66);
  InputPoll();
  GameModeFrame(0);
  EXPECT_EQ(GameInfo.MenuState, 44);
  EXPECT_EQ(CurrentScreen, nullptr);
  plat::TestClockAdvance(66);
  // The frames above only close the menu; this one lets the mission's clock move again.
  GameModeFrame(0);
  EXPECT_GT(GameInfo.GameClockMs, clock) << "running again";
}

// The block of s at (x, y), w x h, as palette indices.
std::vector<uint8_t> BlockOf(plat::Surface* s, int x, int y, int w, int h) {
  std::vector<uint8_t> out;
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  EXPECT_EQ(plat::Lock(s, &bits, &pitch), plat::kDisplayOk);
  // Rows are stepped by pitch, which may be wider than the picture. If the lock gave no bits the
  // loop is skipped and the block comes back empty.
  for (int row = y; bits && row < y + h; ++row) out.insert(out.end(), bits + row * pitch + x, bits + row * pitch + x + w);
  plat::Unlock(s);
  return out;
}

// Writes the position straight into MouseState, with no poll, so the next drawn frame uses it as
// it is.
void PointerTo(int x, int y) {
  MouseState.pointerX = x;
  MouseState.pointerY = y;
}

// The screens draw their own pointer over the game picture they keep: the
// game's pointer of the last frame is not part of it.
TEST_F(RunningFrame, TheFrozenGamePictureHoldsNoPointer) {
  ASSERT_TRUE(Pointer.shown && Pointer.current);
  constexpr int kX = 300, kY = 200;
  // Far outside the 80 by 80 block around (300, 200), so the first copy of the block has no
  // pointer in it.
  PointerTo(600, 100);
  GameRunFrame();
  const std::vector<uint8_t> bare = BlockOf(PrimarySurface, kX - 40, kY - 40, 80, 80);
  PointerTo(kX, kY);
  GameRunFrame();
  // Without this check the test could pass with a pointer that was never drawn in the block at
  // all.
  ASSERT_NE(BlockOf(PrimarySurface, kX - 40, kY - 40, 80, 80), bare) << "the pointer is drawn";
  PointerTo(600, 100);
  // No frame has run since the pointer moved away, so the primary surface still shows it at (300,
  // 200); the picture left in the back buffer must not.
  OverlayFreezeGame();
  EXPECT_EQ(BlockOf(BackBuffer, kX - 40, kY - 40, 80, 80), bare);
  OverlayForgetGame();
}

// A mission left while a screen was open does not lend its picture to the
// next mission's screens.
TEST_F(RunningFrame, AMissionLeftTakesItsGamePictureAlong) {
  ShowPointer(0);
  // A flat 11 stands for the old mission's picture and 22 for the new one, so a single pixel tells
  // which was kept.
  FillSurface(PrimarySurface, 11);
  OverlayFreezeGame();
  GameInfo.ModeChangeRequested = 1;
  GameModeFrame(0);  // the level is torn down
  // The fixture left the current directory in the scratch folder, and the level's files are in the
  // demo's.
  plat::SetCurrentDir(DemoRoot());
  InitBasePath();
  ChooseMission(1);
  GameInfo.ModeChangeRequested = 0;
  GameInfo.PauseFlags = 0;
  LoadLevel(0);
  ASSERT_TRUE(MapLoaded());
  ShowPointer(0);
  FillSurface(PrimarySurface, 22);
  GameInfo.MenuState = 44;
  GameInfo.ScreenRebuild = 1;
  GameInfo.MenuTransition = 0;
  OverlayFrame();  // no screen: the kept picture alone
  EXPECT_EQ(PixelOf(PrimarySurface, 5, 5), 22);
  EXPECT_EQ(PixelOf(PrimarySurface, 400, 300), 22);
  OverlayForgetGame();
}

}  // namespace

namespace {

TEST_F(RunningFrame, RestoreRedrawsTheCentredPictureAndGameInitForgetsAPendingSave) {
  ChangeToDataDir("");
  plat::SetCurrentDir(DemoRoot());
  InitBasePath();
  ChangeToDataDir("bitmaps");
  GameInfo.CentredPicture = LoadSpriteFile("mapwait.bmp", 0, 1);
  ASSERT_NE(GameInfo.CentredPicture, nullptr);
  GameInfo.MenuState = 30;  // the full-screen picture: no game frame under it
  FillSurface(PrimarySurface, 77);
  RedrawAfterRestore();
  // The centre has changed and the corner has not: the picture is smaller than the screen and is
  // not stretched over it.
  EXPECT_NE(PixelOf(PrimarySurface, 400, 300), 77) << "the picture, centred";
  EXPECT_EQ(PixelOf(PrimarySurface, 10, 10), 77);
  ReleaseSprite(GameInfo.CentredPicture);
  GameInfo.CentredPicture = nullptr;

  // DrawGameFrame would write this save in the next game's first frames if GameInit did not drop
  // the request.
  std::snprintf(PendingSaveName, sizeof PendingSaveName, "left.sav");
  GameInit();
  EXPECT_STREQ(PendingSaveName, "");
}

// Surfaces restored over a running mission get the game frame back; over an
// open screen, or while the mission waits, the screen's own drawing does.
TEST_F(RunningFrame, RestoreRepaintsTheRunningGame) {
  // The repaint depends on all four of these, so they are checked first; the last part of the test
  // then breaks just the pause condition.
  ASSERT_EQ(GameInfo.MenuState, 44);
  ASSERT_EQ(GameInfo.GameMode, kModeGame);
  ASSERT_EQ(GameInfo.ModeFirstFrame, 0);
  ASSERT_EQ(GameInfo.PauseFlags, 0u);
  FillSurface(PrimarySurface, 77);
  RedrawAfterRestore();
  // The grid has 14 by 10 points, 140 in all. More than 100 must differ rather than all, since the
  // map may itself use colour 77 in places.
  int changed = 0;
  for (int y = 50; y < 550; y += 50)
    for (int x = 50; x < 750; x += 50) changed += PixelOf(PrimarySurface, x, y) != 77;
  EXPECT_GT(changed, 100) << "the map view drawn again";
  GameInfo.PauseFlags = kPauseStartWait;
  FillSurface(PrimarySurface, 77);
  RedrawAfterRestore();
  EXPECT_EQ(PixelOf(PrimarySurface, 400, 300), 77);
  GameInfo.PauseFlags = 0;
}

// showbitmapnopause: the picture is drawn centred over the running game,
// which goes on under it.
TEST_F(RunningFrame, ScriptPictureShowsCentredOverThePlay) {
  testkit::BmpImage image;
  image.width = 64;
  image.height = 32;
  image.colours = testkit::StandardPalette();
  const uint8_t colour = testkit::StandardCube(4, 1, 0);
  image.pixels.assign(64 * 32, colour);
  image.pixels[0] = testkit::StandardCube(0, 0, 5);  // the top-left pixel is the see-through colour
  list_.Put("bitmaps/scriptpic.bmp", testkit::WriteBmp(image));
  // Left is 368 and top 284 on the 800 by 600 screen.
  const int left = (800 - 64) / 2, top = (600 - 32) / 2;
  uint32_t lut[256];
  // The captured frame holds colours, not palette indices, so the picture's index is looked up in
  // the visible palette. That table is read again with each capture, in case the palette has
  // changed.
  auto covered = [&](const plat::RgbFrame& f, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += f.pixels[static_cast<size_t>(y) * f.width + x] == lut[colour];
    return n;
  };
  // The pointer, drawn over everything, stays clear of the picture.
  MouseState.pointerX = 40;
  MouseState.pointerY = 40;
  plat::RgbFrame frame;
  GameRunFrame();
  ASSERT_TRUE(plat::CaptureFrame(&frame));
  ASSERT_TRUE(plat::VisiblePaletteLut(lut));
  // Makes sure the map does not already show this colour all over the spot, or the later count
  // would prove nothing.
  EXPECT_LT(covered(frame, left, top, 64, 32), 64 * 32);

  ThingToDo show{};
  show.code = 3;
  show.text = const_cast<char*>("scriptpic.bmp");
  ExecutePresentationAction(show, 0);
  ASSERT_NE(ScriptPicture, nullptr);
  GameRunFrame();
  GameRunFrame();
  EXPECT_EQ(GameInfo.MenuState, 44);
  ASSERT_TRUE(plat::CaptureFrame(&frame));
  ASSERT_TRUE(plat::VisiblePaletteLut(lut));
  // The first column is left out because its top pixel has the see-through colour; the other 63
  // columns must be covered in full.
  EXPECT_EQ(covered(frame, left + 1, top, 63, 32), 63 * 32);
  EXPECT_LT(covered(frame, left - 8, top, 8, 32), 8 * 32) << "nothing beside it";
  // ScriptPicture is a global that outlives the test, so it is released here.
  FreeSpritePtr(&ScriptPicture);
}

}  // namespace
