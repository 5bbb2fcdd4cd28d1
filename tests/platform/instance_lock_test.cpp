#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/system.h"
#include "testkit/harness.h"

namespace {

// Runs with no runtime folder and the temporary folder of the test, so the
// lock's own private folder is made there.
class InstanceLock : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    if (const char* x = std::getenv("XDG_RUNTIME_DIR")) savedXdg = x;
    if (const char* t = std::getenv("TMPDIR")) savedTmp = t;
    tmp = testkit::MakeTempDir("lock");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", tmp.c_str(), 1);
    privateDir = tmp + "/skyvane-" + std::to_string(::geteuid());
  }
  void TearDown() override {
    plat::ReleaseInstanceLock();
    if (savedXdg.empty()) unsetenv("XDG_RUNTIME_DIR");
    else setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
    if (savedTmp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", savedTmp.c_str(), 1);
  }

  // Whether another process can take the lock now.
  static bool OtherProcessGetsIt() {
    return testkit::RunInChild(
               [] {
                 plat::ReleaseInstanceLock();  // the copy inherited from this process
                 return plat::AcquireInstanceLock("Mutex") ? 1 : 0;
               },
               10000) == 1;
  }

  std::string savedXdg, savedTmp, tmp, privateDir;
};

TEST_F(InstanceLock, MakesAPrivateFolderAndKeepsOthersOut) {
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(plat::AcquireInstanceLock("Mutex"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  struct stat st;
  ASSERT_EQ(::lstat(privateDir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(OtherProcessGetsIt()) << "a second instance must stop";
  plat::ReleaseInstanceLock();
  EXPECT_TRUE(OtherProcessGetsIt());
}

// A folder or lock file that someone else could have planted is never used;
// the game runs on and says why.
TEST_F(InstanceLock, RefusesWhatIsNotPrivateAndSaysWhy) {
  ASSERT_EQ(::mkdir(privateDir.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(privateDir.c_str(), 0777), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(plat::AcquireInstanceLock("Mutex"));
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("open to other users"), std::string::npos) << said;
  EXPECT_TRUE(OtherProcessGetsIt()) << "no lock was taken in the shared folder";
  plat::ReleaseInstanceLock();

  if (::geteuid() != 0) return;  // handing files to another user needs root
  ASSERT_EQ(::chmod(privateDir.c_str(), 0700), 0);
  std::string lockFile = privateDir + "/Mutex-" + std::to_string(::geteuid()) + ".lock";
  ASSERT_TRUE(plat::AcquireInstanceLock("Mutex"));
  plat::ReleaseInstanceLock();
  ASSERT_EQ(::chown(lockFile.c_str(), 65534, 65534), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(plat::AcquireInstanceLock("Mutex"));
  said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("not a file of this user"), std::string::npos) << said;
  plat::ReleaseInstanceLock();

  ASSERT_EQ(::chown(privateDir.c_str(), 65534, 65534), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(plat::AcquireInstanceLock("Mutex"));
  said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("belongs to another user"), std::string::npos) << said;
}

}  // namespace
