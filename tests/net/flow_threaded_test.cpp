// Built on its own under ThreadSanitizer as well (scripts/test).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testkit/netrig.h"

using namespace testkit;

namespace {

TEST(ReceiveThread, WakesOnArrivalAndStopsOnShutdown) {
  Rig rig(1, 1, /*threaded=*/true);
  Machine& m = *rig.machines[0];
  auto w = Wire(5, 1, 0);
  rig.peers[0]->Send(m.Id(), 0, w.data(), 12);
  for (int i = 0; i < 2000 && m.Posted(NetIncoming) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(m.Posted(NetIncoming), 1);
  rig.Net(0).ProcessIncomingMsgs();
  EXPECT_EQ(m.games.size(), 1u);
  rig.Net(0).FlowShutdown();  // joins the thread
}


TEST(FlowThreaded, ReceiveThreadsAndMainThreadShareTheFlowsSafely) {
  Rig rig(4, 0, /*threaded=*/true, /*seed=*/7);
  plat::LoopbackNet::Faults f;
  f.lossPercent = f.dupPercent = f.reorderPercent = 20;
  rig.hub.SetFaults(f);
  Soak soak(rig, true);
  // A run takes about 3,000 passes; a stall shows in minutes, not hours.
  ASSERT_TRUE(soak.Run(3000, 200000)) << soak.error;
  EXPECT_GT(soak.minFree, 0);
}

}  // namespace
