/*
 * Pins which folder is given for temporary files. A private folder named by XDG_RUNTIME_DIR is
 * used as it is; otherwise a folder under TMPDIR is made, named after the effective user id and
 * open to that user only. A folder already there under that name is accepted only if it passes the
 * same demands.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "platform/TempFolder.h"

TEST(TempFolderTest, UsesAPrivateRuntimeFolder) {
  TempFolder dir;
  chmod(dir.path().c_str(), 0700);
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
  std::string folder;
  ASSERT_TRUE(partiva::GetTempFolder(folder));
  EXPECT_EQ(folder, dir.path() + "/");
}

TEST(TempFolderTest, FallsBackToAFolderOfItsOwnWhenTheRuntimeFolderIsShared) {
  TempFolder runtime, tmp;
  chmod(runtime.path().c_str(), 0777);
  ScopedEnv r("XDG_RUNTIME_DIR", runtime.path());
  ScopedEnv t("TMPDIR", tmp.path());
  std::string folder;
  ASSERT_TRUE(partiva::GetTempFolder(folder));
  std::string expected = tmp.path() + "/partiva-" + std::to_string(geteuid()) + "/";
  EXPECT_EQ(folder, expected);
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Asked again, the same folder is accepted.
  std::string again;
  ASSERT_TRUE(partiva::GetTempFolder(again));
  EXPECT_EQ(again, folder);
}

TEST(TempFolderTest, RefusesAPerUserFolderOthersCanWriteOrThatIsALink) {
  TempFolder tmp, elsewhere;
  ScopedEnv r("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv t("TMPDIR", tmp.path());
  std::string own = tmp.path() + "/partiva-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  // The mode is set afterwards with chmod because the umask can take bits away from the one given
  // to mkdir.
  chmod(own.c_str(), 0777);
  std::string folder, error;
  EXPECT_FALSE(partiva::GetTempFolder(folder, &error));
  EXPECT_FALSE(error.empty());
  // The name has to be free again before the link can take it. The link leads to a folder of the
  // test's own and is refused even so.
  rmdir(own.c_str());
  ASSERT_EQ(symlink(elsewhere.path().c_str(), own.c_str()), 0);
  EXPECT_FALSE(partiva::GetTempFolder(folder, &error));
}
