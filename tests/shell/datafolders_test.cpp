/*
 * Checks how the data root is taken from the current folder and how folder and file names are then
 * resolved against it, with a second root as fallback. The fixture builds a scratch tree, makes it
 * the current folder and only then calls InitBasePath. BasePath, LocalAviFlag and the current
 * folder are globals changed by these calls, so the steps within a test depend on their order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/platform.h"
#include "shell/fileio.h"
#include "testkit/datadir.h"

namespace {

class DataFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::Init(plat::Backend::Test);
    FileioReset();
    // The mixed case matters: tests ask for "bitmaps" and "AUDIO\\codesfx", which an exact match
    // on a case-sensitive file system would miss.
    root.MakeDir("Bitmaps");
    root.MakeDir("audio/CodeSFX");
    root.MakeDir("avi");
    root.PutText("Strings.txt", "x");
    plat::SetCurrentDir(root.Path());
    InitBasePath();
  }
  void TearDown() override { FileioReset(); }

  testkit::ScratchDataDir root;
};

TEST_F(DataFolders, BasePathIsTheStartFolder) {
  EXPECT_EQ(std::string(BasePath), root.Path());
  plat::SetCurrentDir(root.Path() + "/");
  InitBasePath();
  EXPECT_EQ(std::string(BasePath), root.Path());
}

TEST_F(DataFolders, OverlongBasePathIsFatal) {
  // One slash and 300 letters make 301 characters. BasePath must end up empty, neither cut short
  // nor still holding the path from SetUp.
  plat::SetCurrentDir("/" + std::string(300, 'x'));
  InitBasePath();
  ASSERT_EQ(plat::RecordedBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedBoxes()[0].text, "The base path is longer than 255 characters!\n");
  EXPECT_EQ(BasePath[0], '\0');
}

TEST_F(DataFolders, SubfoldersResolveInAnyCaseWithEitherSeparator) {
  EXPECT_EQ(ChangeToDataDir("bitmaps"), 1);
  EXPECT_EQ(plat::CurrentDir(), root.Path() + "/Bitmaps");
  EXPECT_EQ(ChangeToDataDir("AUDIO\\codesfx"), 1);
  EXPECT_EQ(plat::CurrentDir(), root.Path() + "/audio/CodeSFX");
  EXPECT_EQ(ChangeToDataDir("audio/codesfx"), 1);
  for (const char* root_name : {"", ".", static_cast<const char*>(nullptr)}) {
    ChangeToDataDir("bitmaps");
    EXPECT_EQ(ChangeToDataDir(root_name), 1);
    EXPECT_EQ(plat::CurrentDir(), root.Path());
  }
}

TEST_F(DataFolders, NamesThatLeaveTheRootAreRefusedAndStayPut) {
  ChangeToDataDir("bitmaps");
  // "bitmaps/.." would only lead back to the root and is refused all the same; "strings.txt"
  // exists but is a file.
  for (const char* bad : {"..", "bitmaps/..", "..\\..", "/etc", "\\bitmaps", "c:\\windows", "strings.txt", "missing"}) {
    EXPECT_EQ(ChangeToDataDir(bad), 0) << bad;
    EXPECT_EQ(plat::CurrentDir(), root.Path() + "/Bitmaps") << bad;
  }
}

TEST_F(DataFolders, FallbackRootServesMissingFolders) {
  testkit::ScratchDataDir second;
  second.MakeDir("screens");
  // Both roots have this folder, so a later lookup shows which one is searched first.
  second.MakeDir("bitmaps");
  ChangeToDataDir("bitmaps");
  EXPECT_EQ(ChangeToDataDir("screens"), 0);
  EXPECT_EQ(plat::CurrentDir(), root.Path() + "/Bitmaps");

  SetFallbackDataPath(second.Path().c_str());
  EXPECT_EQ(ChangeToDataDir("screens"), 1);
  EXPECT_EQ(plat::CurrentDir(), second.Path() + "/screens");
  // The first root still wins where it has the folder.
  EXPECT_EQ(ChangeToDataDir("bitmaps"), 1);
  EXPECT_EQ(plat::CurrentDir(), root.Path() + "/Bitmaps");
  EXPECT_EQ(ChangeToDataDir(".."), 0);
}

TEST_F(DataFolders, LocalAviFlagOnlyForTheFirstRoot) {
  testkit::ScratchDataDir second;
  second.MakeDir("avi");
  // As the first root this empty folder offers no "avi", so the lookup goes on to the second root
  // and the flag is 0.
  root.MakeDir("other");
  SetFallbackDataPath(second.Path().c_str());
  plat::SetCurrentDir(root.Path() + "/other");
  InitBasePath();  // a root without "avi": the fallback's is used
  EXPECT_EQ(ChangeToDataDir("avi"), 1);
  EXPECT_EQ(LocalAviFlag, 0);
  FileioReset();
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  EXPECT_EQ(ChangeToDataDir("AVI"), 1);
  EXPECT_EQ(LocalAviFlag, 1);
  ChangeToDataDir("bitmaps");
  EXPECT_EQ(LocalAviFlag, 1);
}

TEST_F(DataFolders, FileExistsLooksInTheCurrentFolder) {
  EXPECT_EQ(FileExists("STRINGS.TXT"), 1);
  EXPECT_EQ(FileExists("nothing.txt"), 0);
  EXPECT_EQ(FileExists("bitmaps"), 0);
  EXPECT_EQ(FileExists(""), 0);
  ChangeToDataDir("bitmaps");
  EXPECT_EQ(FileExists("strings.txt"), 0);
  // The file is there one level up, but a name with ".." is not followed.
  EXPECT_EQ(FileExists("..\\strings.txt"), 0);
}

}  // namespace
