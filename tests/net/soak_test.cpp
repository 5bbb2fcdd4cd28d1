/*
 * Runs a packet soak over a loopback network that loses, duplicates and reorders packets, first
 * with two machines at 50000 packets each in the call, then with four at 25000.
 */
#include <gtest/gtest.h>

#include "testkit/netrig.h"

using namespace testkit;

namespace {

constexpr uint32_t kPackets = 100000;

plat::LoopbackNet::Faults Rough() {
  plat::LoopbackNet::Faults f;
  f.lossPercent = 20;
  f.dupPercent = 20;
  f.reorderPercent = 20;
  f.reorderMs = 30;
  return f;
}

TEST(FlowSoak, EveryPacketOnceAndInOrderOverLossDuplicationAndReordering) {
  for (int machines : {2, 4}) {
    Rig rig(machines, 0, /*threaded=*/false, /*seed=*/machines);
    rig.hub.SetFaults(Rough());
    Soak soak(rig, false);
    ASSERT_TRUE(soak.Run(kPackets / machines, kPackets * 4)) << machines << " machines: " << soak.error;
    auto stats = rig.hub.GetStats();
    // Half the configured 20 percent, so chance variation passes while a run whose faults never
    // took effect fails.
    EXPECT_GT(stats.lost, stats.sent / 10);
    EXPECT_GT(stats.duplicated, stats.sent / 10);
    EXPECT_GT(stats.reordered, stats.sent / 10);
    EXPECT_GT(soak.minFree, kMsgNodeCount / 2) << machines << " machines";
    RecordProperty("min_free_" + std::to_string(machines), soak.minFree);
  }
}

}  // namespace
