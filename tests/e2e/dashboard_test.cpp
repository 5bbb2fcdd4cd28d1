// The dashboard over the demo mission: the radar with the towers marked,
// the talking heads' briefing with its captions in the console, the item
// selector and the button bar driving the player's helicopter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testkit/messages.h"
#include "net/comm.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/present.h"
#include "platform/sound.h"
#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/winmain.h"
#include "testkit/harness.h"
#include "ui/dashboard.h"
#include "ui/options.h"
#include "units/copter.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/objdefs.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::MakeDemoTree;

// Runs the demo mission on the fake clock (66 ms a pass), the start wait
// dismissed; onRunning sees each running pass with its count.
void RunDemo(const std::string& root, const std::function<bool(int)>& onRunning) {
  e2e::RunHooks hooks;
  hooks.onRunning = onRunning;
  hooks.runningLimit = 2000;
  e2e::RunGame(root, hooks);
}

int Shown(const std::string& text) {
  int n = 0;
  for (const DashMessageRecord& r : DashMessagesShown()) n += r.text == text;
  return n;
}

uint32_t PixelAt(const plat::RgbFrame& f, int x, int y) { return f.pixels[static_cast<size_t>(y) * f.width + x]; }

TEST(DashboardDemo, TheBriefingTheRadarAndTheButtonsRunInPlay) {
  const std::string root = MakeDemoTree("dash");
  testkit::ResetGame();
  int headSeen = 0, mouthOpen = 0, doneAt = 0, dropped = 0;
  uint32_t cargoUid = 0;
  std::vector<int> states;
  plat::RgbFrame frame;
  RunDemo(root, [&](int n) {
    if (!Dashboard || !Console) return n < 5;
    TalkingHeadPanel* head = Dashboard->talkingHead;
    if (head && (states.empty() || states.back() != head->state)) states.push_back(head->state);
    if (head && head->visible && head->state == 4) {
      ++headSeen;
      if (GetChannelSoundLevel(head->voice, 16) > 10921) ++mouthOpen;
    }
    if (!doneAt && head && head->state == 7) doneAt = n;
    if (n == 20) {
      EXPECT_EQ(ObjectiveMarkers.count, 2) << "both towers marked";
      for (int i = 0; i < ObjectiveMarkers.count; ++i) {
        EXPECT_NE(ObjectiveMarkers.entries[i].object, nullptr);
        EXPECT_TRUE(ObjectiveMarkers.entries[i].object->State & kStateRadarMarker);
      }
    }
    if (n == 60) {
      EXPECT_TRUE(plat::CaptureFrame(&frame));
      if (const char* dir = std::getenv("SKYVANE_FRAME_DIR")) plat::WritePng(std::string(dir) + "/dashboard.png", frame);
    }
    Copter* c = GetArmyCopter(LocalArmy);
    if (n == 110 && c && !c->unit.SlotUids[3]) {
      // A rifle taken aboard as cargo.
      Item* rifle = WeaponCreate(nullptr, LocalArmy, TemplateIndexOfId(MakeObjId(45, 9, 0)),
                                 PackPoint(c->unit.item.X, c->unit.item.Y), kItemMap | kItemUndeployed, 1, 1);
      if (rifle) c->unit.SlotUids[3] = rifle->Uid;
    }
    if (n == 120 && c) {
      // Drop Cargo in the air over open ground drops the selected slot's
      // cargo; the button bar's middle button is the same command.
      EXPECT_TRUE(HudButtonsOption);
      for (int slot = 1; slot < c->slotCount && !cargoUid; ++slot)
        if (c->unit.SlotUids[slot]) {
          c->unit.SelectedSlot = slot;
          cargoUid = c->unit.SlotUids[slot];
        }
      if (cargoUid) {
        const Rect& b = Dashboard->buttonBar->buttons[1].rect;
        plat::TestMouseMove((b.left + b.right) / 2 - MouseState.pointerX, (b.top + b.bottom) / 2 - MouseState.pointerY);
      }
    }
    if (n == 121 && cargoUid) plat::TestMouseButton(0, true);
    if (n == 122 && cargoUid) {
      EXPECT_EQ(Dashboard->buttonBar->buttons[1].state, 2);
      EXPECT_TRUE(PointerOverDashboard());
      plat::TestMouseButton(0, false);
    }
    if (n == 124 && cargoUid && c) {
      for (int slot = 0; slot < c->slotCount; ++slot) dropped += c->unit.SlotUids[slot] == cargoUid;
      dropped = dropped == 0 ? 1 : -1;
    }
    return n < 420;
  });
  EXPECT_GT(headSeen, 10) << "a head spoke";
  EXPECT_GT(mouthOpen, 0) << "its mouth followed the voice";
  EXPECT_GT(doneAt, 0) << "the panel slid out after the briefing";
  EXPECT_EQ(Shown("Captain:  Pilot, the tan army watches this island from two radar towers. Bring them down."), 1);
  EXPECT_EQ(Shown("Brask:  My squad waits by the road. Lift us wherever you need us."), 1);
  // Slide in, head up, two lines with a pause after each, head down, slide
  // out, idle.
  const auto in = std::find(states.begin(), states.end(), 1);
  EXPECT_EQ(std::vector<int>(in, states.end()), (std::vector<int>{1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 0}));
  EXPECT_NE(cargoUid, 0u) << "the helicopter had something to drop";
  EXPECT_EQ(dropped, 1) << "the cargo left its slot";
  ASSERT_EQ(frame.width, 800);
  // The radar's bezel and the item slots are drawn over the map.
  EXPECT_NE(PixelAt(frame, 86, 86 - 58), 0u);
  testkit::ResetGame();
}

}  // namespace
