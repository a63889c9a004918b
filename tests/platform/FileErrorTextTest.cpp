// Reasons for failed file operations are Japanese, like every message.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileIO.h"

namespace {

// The unsigned loop variable matters: where char is signed, UTF-8 bytes would be negative and
// never reach 0x80. An empty string counts as ASCII.
bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

TEST(FileErrorText, EveryReasonIsJapanese) {
  // The last two values, 0 and 9999, check that a number without a usual error meaning still gets
  // Japanese text.
  for (int err : {ENOENT, EACCES, EPERM, EROFS, ENOSPC, EISDIR, ENOTDIR, ENAMETOOLONG, EEXIST, EBUSY, EMFILE,
                  EIO, EFBIG, ELOOP, ENOMEM, EINVAL, EXDEV, 0, 9999}) {
    const std::string text = partiva::SystemErrorText(err);
    EXPECT_FALSE(text.empty()) << err;
    EXPECT_FALSE(IsAscii(text)) << err << ": " << text;
  }
  EXPECT_EQ(partiva::SystemErrorText(EACCES), "アクセスが拒否されました。");
  EXPECT_NE(partiva::SystemErrorText(EXDEV).find(std::to_string(EXDEV)), std::string::npos);
}

TEST(FileErrorText, FailedReadsAndWritesSayWhyInJapanese) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/partiva-errors-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::string out, error;
  EXPECT_FALSE(partiva::ReadWholeFile(dir + "/missing.ptv", out, error));
  EXPECT_EQ(error, "ファイルまたはフォルダーが見つかりません。");
  // Cleared so that text left from the previous failure cannot satisfy the next check.
  error.clear();
  EXPECT_FALSE(partiva::WriteFileAtomically(dir + "/no/such/folder/score.ptv", "x", error));
  EXPECT_EQ(error, "ファイルまたはフォルダーが見つかりません。");
  error.clear();
  EXPECT_FALSE(partiva::ReadWholeFile(dir, out, error));  // a folder
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(IsAscii(error)) << error;
  rmdir(pattern);
}

}  // namespace
