// The latency mark of a remote player's score panel, drawn on the back
// buffer in the colour of his average acknowledgement time.
#include <gtest/gtest.h>

#include "net/comm.h"
#include "net/netglobal.h"
#include "net/scorebox.h"
#include "platform/clock.h"
#include "platform/netsession.h"
#include "shell/display.h"
#include "shell/gameinfo.h"
#include "tests/shell/display_env.h"

namespace {

class LatencyMark : public DisplayEnv {
 protected:
  void SetUp() override {
    DisplayEnv::SetUp();
    plat::TestClockSet(10000);
    GameInfo = GameInfoRecord{};
    CommReset();
    me_ = loop_.AddPlayer();
    peer_ = loop_.AddPlayer();
    CommAttach(me_, 1);
    CommAddPeer(static_cast<int32_t>(peer_->LocalId()), "peer");
    palette_ = FarPalette();
    Set(&palette_, 20, 0, 255, 0);    // UI green
    Set(&palette_, 21, 255, 255, 0);  // UI yellow
    Set(&palette_, 22, 172, 0, 0);
    Set(&palette_, 23, 218, 78, 0);
    ASSERT_EQ(SetGamePalette(&palette_), 1);
    CurrentPalette = &palette_;
    ClipRect = Rect{0, 0, 800, 600};
  }
  void TearDown() override {
    CommReset();
    GameInfo = GameInfoRecord{};
    DisplayEnv::TearDown();
  }
  // The mark's colour for a peer whose acknowledgements took ms each.
  uint8_t MarkFor(uint32_t ms) {
    FlowQ* flow = Net().FindFlowQ(peer_->LocalId());
    EXPECT_NE(flow, nullptr);
    if (!flow) return 0;
    for (auto& e : flow->latencyRing) e = ms;
    FillSurface(BackBuffer, 0);
    DrawPlayerLatencyMark(1, 1);
    return PixelOf(BackBuffer, 741, 20 + 40 + 5);
  }
  plat::LoopbackNet loop_{nullptr};
  plat::NetEndpoint* me_ = nullptr;
  plat::NetEndpoint* peer_ = nullptr;
  GamePalette palette_;
};

TEST_F(LatencyMark, ColourFollowsTheAverageLatency) {
  EXPECT_EQ(MarkFor(100), 20);
  EXPECT_EQ(MarkFor(750), 20);
  EXPECT_EQ(MarkFor(751), 21);
  EXPECT_EQ(MarkFor(1300), 22);
  EXPECT_EQ(MarkFor(1800), 23);
  // Three pixels wide and eight high from (740, 63).
  EXPECT_EQ(PixelOf(BackBuffer, 742, 70), 23);
  EXPECT_EQ(PixelOf(BackBuffer, 743, 70), 0);
  EXPECT_EQ(PixelOf(BackBuffer, 740, 71), 0);
  // None for the local player's own slot.
  FillSurface(BackBuffer, 0);
  DrawPlayerLatencyMark(0, 0);
  EXPECT_EQ(PixelOf(BackBuffer, 741, 25), 0);
}

// A paused game draws its panels on the display itself: after a remote
// player's mark, his name and score and the panels below go there too.
TEST_F(LatencyMark, DrawingGoesOnWhereItWasAfterTheMark) {
  ASSERT_NE(PrimarySurface, nullptr);
  SetDrawSurface(PrimarySurface);
  DrawPlayerLatencyMark(1, 1);
  EXPECT_EQ(DrawSurface, PrimarySurface);
  SetDrawSurface(BackBuffer);
}

}  // namespace
