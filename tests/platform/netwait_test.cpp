#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/netsession.h"

namespace {

constexpr char kChildVariable[] = "SKYVANE_NETWAIT_CHILD";

// What a player runs waits the full time whatever its environment holds:
// only a test shortens the network's clocks, and it does so through the
// program, not through a variable the game would read.
TEST(NetWait, OnlyATestShortensTheWaits) {
  if (std::getenv(kChildVariable)) {
    EXPECT_EQ(plat::NetWaitMs(45000), 45000u);
    return;
  }
  // A fresh process, whose first look at the clocks finds the environment
  // set as a test once set it.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string command = std::string(kChildVariable) + "=1 SKYVANE_TEST_NET_CLOCK_DIVISOR=10 " + self +
                              " --gtest_filter=NetWait.OnlyATestShortensTheWaits >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "the environment shortened the waits";

  plat::SetNetWaitDivisor(10);
  EXPECT_EQ(plat::NetWaitMs(45000), 4500u);
  plat::SetNetWaitDivisor(0);
  EXPECT_EQ(plat::NetWaitMs(45000), 45000u) << "a divisor out of range waits the full time";
  plat::SetNetWaitDivisor(1);
}

}  // namespace
