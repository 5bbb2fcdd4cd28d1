// Programs of the current folder started without a shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/system.h"
#include "testkit/datadir.h"

namespace {

class StartProgramTest : public ::testing::Test {
 protected:
  // The program is looked up in the current folder, so each test moves into its own scratch folder
  // and remembers where it came from.
  void SetUp() override {
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    saved = here;
    ASSERT_EQ(::chdir(root.Path().c_str()), 0);
  }
  void TearDown() override {
    // Reap whatever was started, so no child outlives the test.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    ASSERT_EQ(::chdir(saved.c_str()), 0);
  }
  // A script of the folder that writes its arguments to "ran".
  void Script(const std::string& name) {
    // The output is renamed into place once complete, so Ran never reads a half-written file.
    root.PutText(name, "#!/bin/sh\necho \"$@\" > ran.tmp && mv ran.tmp ran\n");
    ASSERT_EQ(::chmod((root.Path() + "/" + name).c_str(), 0755), 0);
  }
  // The program runs on its own, so its output is polled for up to 5 seconds; the fallback text
  // then makes the comparison fail readably.
  std::string Ran() {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(root.Path() + "/ran");
      if (in) {
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "(never ran)";
  }
  testkit::ScratchDataDir root;
  std::string saved;
};

TEST_F(StartProgramTest, StartsTheFoldersProgramWithItsArguments) {
  Script("launch.exe");
  ASSERT_TRUE(plat::StartProgram("launch.exe", {"4117", "a b"}));
  EXPECT_EQ(Ran(), "4117 a b\n");
}

TEST_F(StartProgramTest, RefusesMissingProgramsAndOtherFolders) {
  EXPECT_FALSE(plat::StartProgram("missing.exe", {}));
  EXPECT_FALSE(plat::StartProgram("", {}));
  // The script really exists and can run, so only the folder in its name explains the refusal.
  Script("sub/launch.exe");
  EXPECT_FALSE(plat::StartProgram("sub/launch.exe", {}));
  EXPECT_FALSE(plat::StartProgram("../launch.exe", {}));
  // The file is present but gets no execute permission and has no interpreter line.
  root.PutText("plain.exe", "not a program\n");
  EXPECT_FALSE(plat::StartProgram("plain.exe", {}));
}

}  // namespace
