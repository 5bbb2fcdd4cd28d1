#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/trace.h"

namespace {

// The network's receive thread reports while the main thread does: every
// line is kept whole, and the kept lines stay bounded.
TEST(Trace, LinesFromSeveralThreadsAreKeptWhole) {
  plat::TraceReset();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      const std::string line = "thread " + std::to_string(t) + " reports\n";
      for (int i = 0; i < 5000; ++i) plat::Trace(line.c_str());
    });
  size_t most = 0;
  for (int i = 0; i < 200; ++i) most = std::max(most, plat::TraceLines().size());
  for (std::thread& t : threads) t.join();
  const std::deque<std::string> lines = plat::TraceLines();
  EXPECT_EQ(lines.size(), 4096u);
  EXPECT_LE(most, 4096u);
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
  plat::TraceReset();
  EXPECT_TRUE(plat::TraceLines().empty());
}

}  // namespace
