#include <gtest/gtest.h>

#include <csignal>

#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "testkit/harness.h"

namespace {

// A termination request closes the game at its next pass; a second one,
// while the first is not yet honoured (a load that hangs), ends it at once.
TEST(Window, TerminationClosesThenASecondRequestEnds) {
  int once = testkit::RunInChild(
      [] {
        testkit::ResetGame();
        if (!plat::CreateGameWindow("t", 8, 8)) return 2;
        std::raise(SIGTERM);
        plat::PumpEvents();
        plat::AppMsg m;
        while (plat::PeekAppMessage(&m))
          if (m.message == WM_CLOSE) return 0;
        return 1;
      },
      10000);
  EXPECT_EQ(once, 0);
  int twice = testkit::RunInChild(
      [] {
        testkit::ResetGame();
        if (!plat::CreateGameWindow("t", 8, 8)) return 2;
        std::raise(SIGINT);
        std::raise(SIGINT);
        return 0;
      },
      10000);
  EXPECT_EQ(twice, 128 + SIGINT);
}

}  // namespace
