#include <gtest/gtest.h>

#include "net/comm.h"
#include "net/netglobal.h"
#include "platform/messages.h"

namespace {

// The game's context: a full pool, and the out-of-buffers close goes to the
// window once until the connection is released.
TEST(GameNetContext, ClosesTheWindowOnceForLackOfBuffers) {
  // Whatever an earlier session left queued goes back to the pool.
  CommReset();
  plat::MessagesReset();
  Net().fatalPosted = false;
  EXPECT_EQ(ListSize(Net().freelist), kMsgNodeCount);
  NetFatalExit();
  NetFatalExit();
  int closes = 0;
  plat::AppMsg msg;
  while (plat::PeekAppMessage(&msg)) closes += msg.message == WM_CLOSE;
  EXPECT_EQ(closes, 1);
  Net().fatalPosted = false;
  EXPECT_EQ(DestroyFlow(-1), 0);
}

}  // namespace
