/*
 * Exercises file access, the application message queue and the scratch folders of the test kit
 * against the real file system. The file tests build a fresh temporary folder, make it the current
 * one and then use names relative to it. That current folder is shared state: it outlasts a call
 * and a test, so each relative read here sets it first. The writer test puts several ways of
 * producing a file through one sequence of planted links and obstacles, comparing contents and
 * folder listings after each step.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/present.h"
#include "shell/memory.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"

namespace {

// Rooted names, drive letters, the empty name and dot components are refused whichever slash is
// used. "a..b" passes because its dots are only part of a component, so a plain search for ".."
// would be too strict.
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
  // The existing folder keeps its spelling on disk, so DATA becomes Data, while the new file keeps
  // the name it was given.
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
  // Refused although the parent of Data/Ani still lies inside the root: the step up itself is what
  // is rejected.
  EXPECT_FALSE(plat::ChangeDir(".."));
}

TEST(Files, ReadLineDropsCarriageReturns) {
  std::string root = testkit::MakeTempDir("lines");
  // The last line ends in a lone CR with no LF after it, which must be dropped too, giving
  // "three".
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
  // Five bytes hold "one", the CR and the terminator, leaving the LF unread. Getting "one\n"
  // therefore takes a look past what fits in the buffer.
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
  // The file holds 7 bytes and the limit is 3.
  EXPECT_FALSE(plat::ReadWholeFile("save.sav", &bytes, 3)) << "larger than allowed";
}

// Changes the current folder to the file's own as a side effect. The path must contain a slash, or
// the second substr throws. An unreadable file gives a marker text, so it shows up in the caller's
// comparison.
std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string dir = path.substr(0, path.rfind('/'));
  plat::SetCurrentDir(dir);
  if (!plat::ReadWholeFile(path.substr(dir.size() + 1), &bytes)) return "<unreadable>";
  return std::string(bytes.begin(), bytes.end());
}

// Sorted because directory iteration has no set order. Links are listed by their own names,
// whatever they point to.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file the program writes goes through the one safe routine: a planted
// link is replaced, not followed; an old file is replaced, not rewritten in
// place (a hard link to it keeps the old bytes); a failure leaves no
// temporary behind.
TEST(Files, EveryWriterReplacesWholeAndNeverFollowsLinks) {
  struct Writer {
    const char* what;
    std::function<bool(const std::string&)> write;
    // Only a prefix is compared, as a log or an image goes on with content not spelled out here.
    std::string starts;  // what the new file begins with
  };
  plat::RgbFrame frame;
  frame.width = 2;
  frame.height = 1;
  frame.pixels = {0xFF0000, 0x00FF00};
  const Writer writers[] = {
      {"atomic write", [](const std::string& p) { return plat::WriteFileAtomic(p, "new bytes", 9); }, "new bytes"},
      {"memory log",
       [](const std::string& p) {
         // Registering a null block is what makes the log get written. This writer returns true
         // whatever happens, so only the file's contents show whether it worked.
         SetMemoryLogPath(p.c_str());
         MemRegister("x.cpp", 1, nullptr);
         return true;
       },
       "Not enough memory\n"},
      {"screenshot", [&](const std::string& p) { return plat::WritePng(p, frame); }, "\x89PNG"},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    testkit::ResetGame();
    std::string root = testkit::MakeTempDir("writers");
    std::string target = root + "/out.file", victim = root + "/victim", keep = root + "/keep";
    ASSERT_TRUE(testkit::WriteFileText(victim, "victim"));

    ASSERT_TRUE(testkit::WriteFileText(target, "old"));
    // Both names now share one file. Writing in place would change the bytes seen through keep,
    // whereas a replacement gives target a new file and leaves keep with "old".
    ASSERT_EQ(::link(target.c_str(), keep.c_str()), 0);
    ASSERT_TRUE(w.write(target));
    EXPECT_EQ(ReadText(target).rfind(w.starts, 0), 0u);
    EXPECT_EQ(ReadText(keep), "old") << "written in place";

    ASSERT_EQ(::unlink(target.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
    // The second link sits on the target's name plus ".tmp", so a writer that opened that fixed
    // name and followed it would overwrite the victim. The listing below expects this link to be
    // still there.
    ASSERT_EQ(::symlink(victim.c_str(), (target + ".tmp").c_str()), 0);
    ASSERT_TRUE(w.write(target));
    EXPECT_EQ(ReadText(victim), "victim") << "followed a planted link";
    struct stat st;
    // lstat looks at the entry itself. stat would follow a surviving link to the victim and report
    // a regular file.
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(Listing(root), (std::vector<std::string>{"keep", "out.file", "out.file.tmp", "victim"}));

    // A target that cannot be replaced (a folder) fails and leaves nothing.
    std::filesystem::remove_all(root);
    ASSERT_TRUE(plat::MakeDirectories(target + "/inside"));
    // The result is ignored because the memory log writer reports true even here; the listing is
    // the check that holds for all three.
    w.write(target);
    EXPECT_EQ(Listing(root), std::vector<std::string>{"out.file"});
    EXPECT_FALSE(plat::WriteFileAtomic(target, "x", 1));
    EXPECT_EQ(Listing(root), std::vector<std::string>{"out.file"});
  }
}

TEST(Files, ReadingFailsCleanlyWhenMemoryRunsOut) {
  testkit::ResetGame();
  std::string root = testkit::MakeTempDir("nomem");
  ASSERT_TRUE(testkit::WriteFileText(root + "/title.dat", "bytes"));
  plat::SetCurrentDir(root);
  // Filled beforehand, so that finding it empty proves a failed read clears old contents. The
  // simulated shortage covers one read only: the next succeeds with 5 bytes.
  std::vector<uint8_t> bytes{1, 2, 3};
  plat::TestNoMemoryForNextRead();
  EXPECT_FALSE(plat::ReadWholeFile("title.dat", &bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(plat::ReadWholeFile("title.dat", &bytes));
  EXPECT_EQ(bytes.size(), 5u);
}

TEST(Messages, FifoAcrossThreads) {
  plat::MessagesReset();
  std::thread poster([] {
    for (int i = 0; i < 1000; ++i) plat::PostAppMessage(0x464, static_cast<uintptr_t>(i), 0);
  });
  // Joined before the first peek, so the test covers order and hand-over between threads, not
  // posting and peeking at the same time.
  poster.join();
  plat::PostQuitMessage(7);
  plat::AppMsg m;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(plat::PeekAppMessage(&m));
    EXPECT_EQ(m.wParam, static_cast<uintptr_t>(i));
  }
  // The quit message was posted last and must come out after the 1000 others, carrying its exit
  // code in wParam.
  ASSERT_TRUE(plat::PeekAppMessage(&m));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(plat::PeekAppMessage(&m));
}

// The suite's scratch folders go with the process that made them; a child
// that ends normally must not take its parent's with it.
TEST(TempFolders, GoWithTheProcessThatMadeThem) {
  // Made before the fork, so the child starts with a copy of whatever the parent remembers about
  // this folder.
  const std::string parents = testkit::MakeTempDir("tempdirs-parent");
  ASSERT_FALSE(parents.empty());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // Keeps the child's output from mixing with the test program's own.
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    const std::string own = testkit::MakeTempDir("tempdirs-child");
    testkit::WriteFileText(own + "/inside/file.txt", "x");
    (void)!::write(fds[1], own.data(), own.size());
    ::close(fds[1]);
    // std::exit runs exit handlers and static destructors, which _exit would skip. Returning
    // instead would let the child carry on with the parent's test run.
    std::exit(0);
  }
  ::close(fds[1]);
  std::string childs;
  char buffer[512];
  // Reading ends only when no write end is open, so the parent had to close its own copy first or
  // this loop would block forever.
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) childs.append(buffer, static_cast<size_t>(got));
  ::close(fds[0]);
  int status = 0;
  // The pipe closes before the child has finished exiting, so its folder may be looked for only
  // after this wait.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_FALSE(childs.empty());
  EXPECT_FALSE(std::filesystem::exists(childs)) << childs;
  EXPECT_TRUE(std::filesystem::is_directory(parents));
}

}  // namespace
