/*
 * Checks the allocation log and the three message-box helpers by reading back what they leave
 * behind. Each test begins with testkit::ResetGame; the box tests then look at
 * plat::RecordedBoxes, which keeps the texts in the order they were raised, and the log test reads
 * its file whole from a temporary directory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/messages.h"
#include "platform/msgbox.h"
#include "shell/memory.h"
#include "testkit/harness.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(Memory, FailedAllocationsLeaveOneLogLine) {
  testkit::ResetGame();
  std::string log = testkit::MakeTempDir("mem") + "/memlog.txt";
  SetMemoryLogPath(log.c_str());
  EXPECT_EQ(MemRegister("a.cpp", 1, nullptr), nullptr);
  EXPECT_EQ(MemRegisterRealloc(nullptr, "a.cpp", 2, nullptr), nullptr);
  // Both calls above were given a null block and failed, yet the text is expected once: the second
  // failure must not add another line.
  EXPECT_EQ(ReadAll(log), "Not enough memory\n");
  TrackedFree(nullptr);
  void* p = TrackedAlloc(16);
  ASSERT_NE(p, nullptr);
  TrackedFree(p);
}

TEST(Memory, MessageBoxes) {
  testkit::ResetGame();
  DDErrorBox(static_cast<int32_t>(0x887601C2u), "InitDirectDraw");
  ErrorMessageBox("value %d", 7);
  FatalMessageBox("fatal %s", "thing");
  const auto& boxes = plat::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "DDERROR 887601c2: InitDirectDraw");
  EXPECT_EQ(boxes[0].caption, "ERROR");
  EXPECT_EQ(boxes[1].text, "value 7");
  EXPECT_EQ(boxes[2].caption, "Brenmark Gustfall");
  // Only the fatal box closes the window.
  plat::AppMsg m;
  ASSERT_TRUE(plat::PeekAppMessage(&m));
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_FALSE(plat::PeekAppMessage(&m));
}

TEST(Memory, LongTextsAreCutNotOverflowed) {
  testkit::ResetGame();
  std::string huge(5000, 'z');
  ErrorMessageBox("%s", huge.c_str());
  DDErrorBox(1, "%s", huge.c_str());
  ASSERT_EQ(plat::RecordedBoxes().size(), 2u);
  EXPECT_EQ(plat::RecordedBoxes()[0].text.size(), 1023u);
  // The prefix "DDERROR 00000001: " takes 18 of the 1023 characters, so 1005 of the 5000 letters
  // survive.
  EXPECT_EQ(plat::RecordedBoxes()[1].text.size(), 1023u);
  EXPECT_EQ(plat::RecordedBoxes()[1].text.rfind("DDERROR 00000001: zz", 0), 0u);
}

}  // namespace
