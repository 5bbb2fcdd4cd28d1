#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/messages.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"

namespace {

TEST(Files, SafeNames) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"a.txt", true},        {"data\\ani\\x.ani", true}, {"Data/Ani", true},
      {"", false},            {"/etc/passwd", false},     {"\\windows", false},
      {"C:\\x", false},       {"..\\x", false},           {"a/../../b", false},
      {"a\\..", false},       {"./a", false},             {"a..b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::IsSafeName(c.name), c.safe) << c.name;
}

TEST(Files, CaseInsensitiveResolution) {
  testkit::ResetGame();
  std::string root = testkit::MakeTempDir("files");
  ASSERT_TRUE(testkit::WriteFileText(root + "/Data/Ani/Heli.ANI", "x"));
  auto p = plat::ResolvePath(root, "data\\ani\\heli.ani");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, root + "/Data/Ani/Heli.ANI");
  EXPECT_FALSE(plat::ResolvePath(root, "data\\missing.txt").has_value());
  EXPECT_FALSE(plat::ResolvePath(root, "data\\..\\..\\etc").has_value());
  auto w = plat::ResolveForWrite(root, "DATA/new.txt");
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(*w, root + "/Data/new.txt");

  plat::SetCurrentDir(root);
  EXPECT_TRUE(plat::ChangeDir("DATA"));
  EXPECT_TRUE(plat::ChangeDir("ani"));
  FILE* f = plat::OpenFile("HELI.ani", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(plat::OpenFile("/etc/passwd", "rb"), nullptr);
  EXPECT_FALSE(plat::ChangeDir(".."));
}

TEST(Files, ReadLineDropsCarriageReturns) {
  std::string root = testkit::MakeTempDir("lines");
  ASSERT_TRUE(testkit::WriteFileText(root + "/t.txt", "one\r\ntwo\r\nthree\r"));
  FILE* f = std::fopen((root + "/t.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[64];
  std::vector<std::string> lines;
  while (plat::ReadLine(buf, sizeof buf, f)) lines.push_back(buf);
  std::fclose(f);
  EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "three"}));
  // A CR that falls at the end of a short buffer is joined with its LF.
  f = std::fopen((root + "/t.txt").c_str(), "rb");
  char small[5];
  ASSERT_NE(plat::ReadLine(small, sizeof small, f), nullptr);
  EXPECT_STREQ(small, "one\n");
  std::fclose(f);
}

TEST(Files, AtomicWriteReplacesWholeFile) {
  std::string root = testkit::MakeTempDir("atomic");
  std::string path = root + "/save.sav";
  ASSERT_TRUE(plat::WriteFileAtomic(path, "first", 5));
  ASSERT_TRUE(plat::WriteFileAtomic(path, "second!", 7));
  plat::SetCurrentDir(root);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::ReadWholeFile("SAVE.SAV", &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "second!");
  EXPECT_FALSE(plat::FileExists(path + ".tmp"));
  EXPECT_FALSE(plat::WriteFileAtomic(root + "/no/such/folder/x", "x", 1));
  EXPECT_FALSE(plat::ReadWholeFile("save.sav", &bytes, 3)) << "larger than allowed";
}

TEST(Messages, FifoAcrossThreads) {
  plat::MessagesReset();
  std::thread poster([] {
    for (int i = 0; i < 1000; ++i) plat::PostAppMessage(0x464, static_cast<uintptr_t>(i), 0);
  });
  poster.join();
  plat::PostQuitMessage(7);
  plat::AppMsg m;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(plat::PeekAppMessage(&m));
    EXPECT_EQ(m.wParam, static_cast<uintptr_t>(i));
  }
  ASSERT_TRUE(plat::PeekAppMessage(&m));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(plat::PeekAppMessage(&m));
}

}  // namespace
