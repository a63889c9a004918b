// Reading and saving files on the edges of the file system: named pipes and
// devices, huge files, read-only files, symbolic and hard links, owners,
// killed saves, the longest names, names that are not UTF-8.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "StringIds.h"
#include "StringTable.h"
#include "platform/FileIO.h"

namespace fs = std::filesystem;
using partiva::AtomicWriteStep;

namespace {

class FileIOTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("partiva-fileio-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    partiva::SetAtomicWriteFailureForTesting(AtomicWriteStep::None);
    partiva::SetAtomicWriteStepHookForTesting(nullptr);
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  std::string P(const std::string& name) const { return (dir / name).string(); }
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Get(const std::string& path) {
    std::string out, err;
    EXPECT_TRUE(partiva::ReadWholeFile(path, out, err)) << path << ": " << err;
    return out;
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }
};

// The two ways of reading a whole file: copied, and through a FileView
// (mapped where it can be).
using Reader = bool (*)(const std::string& path, std::string& out, std::string& error, size_t maxSize);
bool ReadThroughView(const std::string& path, std::string& out, std::string& error, size_t maxSize) {
  partiva::FileView view;
  const bool ok = view.Open(path, error, maxSize);
  out.assign(view.data() ? view.data() : "", view.size());
  return ok;
}
constexpr Reader kReaders[] = {&partiva::ReadWholeFile, &ReadThroughView};

// Reads `path` on another thread and gives up after a few seconds, so a read
// that blocks fails the test instead of hanging it.
bool ReadWithin(Reader reader, const std::string& path, std::string& error) {
  auto result = std::async(std::launch::async, [reader, path] {
    std::string out, err;
    bool ok = reader(path, out, err, partiva::kMaxReadFileSize);
    return std::make_pair(ok, err);
  });
  if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Let the blocked reader go so the test can end.
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    ADD_FAILURE() << "reading " << path << " blocked";
    result.wait();
    return true;
  }
  auto [ok, err] = result.get();
  error = err;
  return ok;
}

TEST_F(FileIOTest, ANamedPipeADeviceAndAFolderAreRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(P("pipe.ptv").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.ptv");
  for (Reader reader : kReaders)
    for (const std::string& path : {P("pipe.ptv"), std::string("/dev/zero"), P("folder.ptv")}) {
      std::string error;
      EXPECT_FALSE(ReadWithin(reader, path, error)) << path;
      EXPECT_EQ(error, partiva::LoadResourceString(partiva::str::kCannotOpenNonRegularFile)) << path;
    }
}

TEST_F(FileIOTest, AFileLargerThanTheLimitIsRefusedBeforeReading) {
  // A sparse file: 300 MB long, nothing stored, so reading it would take
  // time and memory while the size check takes neither.
  {
    int fd = open(P("huge.ptv").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{300} << 20), 0);
    close(fd);
  }
  Put(P("small.ptv"), "12345");
  for (Reader reader : kReaders) {
    std::string out, error;
    EXPECT_FALSE(reader(P("huge.ptv"), out, error, partiva::kMaxReadFileSize));
    EXPECT_NE(error.find("268435456"), std::string::npos) << error;
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(reader(P("small.ptv"), out, error, 4));
    EXPECT_TRUE(reader(P("small.ptv"), out, error, 5));
    EXPECT_EQ(out, "12345");
    EXPECT_FALSE(reader(P("missing.ptv"), out, error, 5));
    EXPECT_EQ(error, partiva::SystemErrorText(ENOENT));
  }
}

TEST_F(FileIOTest, AViewMapsTheFileAndHoldsItsBytes) {
  std::string big(3 * 4096 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  const std::pair<const char*, std::string> files[] = {{"empty.ptv", ""}, {"one.ptv", "x"}, {"big.ptv", big}};
  for (const auto& [name, bytes] : files) {
    Put(P(name), bytes);
    partiva::FileView view;
    std::string error;
    ASSERT_TRUE(view.Open(P(name), error)) << name << ": " << error;
    EXPECT_EQ(std::string(view.data(), view.size()), bytes) << name;
    // An empty file has nothing to map.
    EXPECT_EQ(view.IsMapped(), !bytes.empty()) << name;
  }
}

// A guarded view whose file is cut short: reading the lost end ends the
// process with the message and the exit code, not with a crash.
TEST_F(FileIOTest, AFileCutShortUnderAGuardedViewEndsTheProcessWithTheMessage) {
  const std::string path = P("cut.ptv");
  Put(path, std::string(3 * 4096, 'a'));
  EXPECT_EXIT(
      {
        partiva::FileView view;
        std::string error;
        if (!view.Open(path, error) || !view.IsMapped()) std::_Exit(90);
        const partiva::FileCutShortGuard guard(view, "the file was cut short", 7);
        if (truncate(path.c_str(), 100) != 0) std::_Exit(91);
        volatile char c = view.data()[2 * 4096];
        (void)c;
        std::_Exit(92);
      },
      ::testing::ExitedWithCode(7), "the file was cut short");
}

// Once the guard is gone (or for a view that is a copy) SIGBUS has its
// handling from before again.
TEST_F(FileIOTest, AGuardPutsBackTheSignalHandlingItFound) {
  struct sigaction mine = {}, seen = {}, before = {};
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGBUS, &mine, &before), 0);
  Put(P("score.ptv"), "abc");
  {
    partiva::FileView view;
    std::string error;
    ASSERT_TRUE(view.Open(P("score.ptv"), error));
    ASSERT_TRUE(view.IsMapped());
    const partiva::FileCutShortGuard guard(view, "cut", 3);
    sigaction(SIGBUS, nullptr, &seen);
    EXPECT_NE(seen.sa_handler, mine.sa_handler);
  }
  sigaction(SIGBUS, nullptr, &seen);
  EXPECT_EQ(seen.sa_handler, mine.sa_handler);
  {
    partiva::FileView empty;
    std::string error;
    Put(P("empty.ptv"), "");
    ASSERT_TRUE(empty.Open(P("empty.ptv"), error));
    const partiva::FileCutShortGuard guard(empty, "cut", 3);
    sigaction(SIGBUS, nullptr, &seen);
    EXPECT_EQ(seen.sa_handler, mine.sa_handler);
  }
  sigaction(SIGBUS, &before, nullptr);
}

TEST_F(FileIOTest, AReadOnlyFileIsNotReplaced) {
  Put(P("score.ptv"), "old");
  ASSERT_EQ(chmod(P("score.ptv").c_str(), 0444), 0);
  std::string error;
  EXPECT_FALSE(partiva::WriteFileAtomically(P("score.ptv"), "new", error));
  EXPECT_EQ(error, partiva::LoadResourceString(partiva::str::kReadOnlyFile));
  EXPECT_EQ(Get(P("score.ptv")), "old");
  EXPECT_EQ(fs::status(dir / "score.ptv").permissions() & fs::perms::all, fs::perms(0444));
  EXPECT_EQ(Names(), std::set<std::string>{"score.ptv"});
}

TEST_F(FileIOTest, SavingOverASymbolicLinkWritesItsTarget) {
  fs::create_directory(dir / "real");
  Put(P("real/score.ptv"), "old");
  fs::create_symlink("real/score.ptv", dir / "link.ptv");  // relative to the link's folder
  fs::create_symlink(dir / "link.ptv", dir / "link2.ptv");  // a link to the link
  std::string error;
  ASSERT_TRUE(partiva::WriteFileAtomically(P("link2.ptv"), "new", error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir / "link.ptv"));
  EXPECT_TRUE(fs::is_symlink(dir / "link2.ptv"));
  EXPECT_EQ(Get(P("real/score.ptv")), "new");
  EXPECT_EQ(Names(), (std::set<std::string>{"link.ptv", "link2.ptv", "real"}));
  // A link whose target is not there yet creates the target.
  fs::create_symlink("real/later.ptv", dir / "dangling.ptv");
  ASSERT_TRUE(partiva::WriteFileAtomically(P("dangling.ptv"), "first", error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.ptv"));
  EXPECT_EQ(Get(P("real/later.ptv")), "first");
}

TEST_F(FileIOTest, HardLinksModeAndOwnerSeeTheNewContents) {
  Put(P("a.ptv"), "old contents");
  ASSERT_EQ(link(P("a.ptv").c_str(), P("b.ptv").c_str()), 0);
  ASSERT_EQ(chmod(P("a.ptv").c_str(), 0640), 0);
  struct stat before;
  ASSERT_EQ(stat(P("a.ptv").c_str(), &before), 0);
  std::string error;
  ASSERT_TRUE(partiva::WriteFileAtomically(P("a.ptv"), "new", error)) << error;
  struct stat after;
  ASSERT_EQ(stat(P("a.ptv").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(Get(P("b.ptv")), "new");
  EXPECT_EQ(Names(), (std::set<std::string>{"a.ptv", "b.ptv"}));
}

TEST_F(FileIOTest, TheOwnerOfAFileSavedBySomeoneElseStays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to give a file to another user";
  Put(P("theirs.ptv"), "old");
  ASSERT_EQ(chown(P("theirs.ptv").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(P("theirs.ptv").c_str(), 0664), 0);
  std::string error;
  ASSERT_TRUE(partiva::WriteFileAtomically(P("theirs.ptv"), "new", error)) << error;
  struct stat st;
  ASSERT_EQ(stat(P("theirs.ptv").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(Get(P("theirs.ptv")), "new");
}

TEST_F(FileIOTest, AFailedSaveInPlaceLeavesTheOldContents) {
  Put(P("a.ptv"), "the old contents, longer than the new");
  ASSERT_EQ(link(P("a.ptv").c_str(), P("b.ptv").c_str()), 0);
  for (AtomicWriteStep step : {AtomicWriteStep::Write, AtomicWriteStep::Sync}) {
    partiva::SetAtomicWriteFailureForTesting(step);
    std::string error;
    EXPECT_FALSE(partiva::WriteFileAtomically(P("a.ptv"), "new", error));
    EXPECT_NE(error.find(partiva::LoadResourceString(partiva::str::kWriteFailedRestored)), std::string::npos) << error;
    EXPECT_EQ(Get(P("a.ptv")), "the old contents, longer than the new");
    EXPECT_EQ(Get(P("b.ptv")), "the old contents, longer than the new");
    EXPECT_EQ(Names(), (std::set<std::string>{"a.ptv", "b.ptv"}));
  }
}

// Contents given in pieces land as their concatenation on both roads (a new
// file by rename, an existing hard-linked file rewritten in place and cut
// to the new length), and a failure at any step keeps the old contents
// with the same reason the one-string form gives.
TEST_F(FileIOTest, PiecesAreWrittenInOrderOnBothRoadsAndFailLikeOneString) {
  const std::string big(3 << 20, 'b');
  const std::vector<std::string_view> pieces = {"<a>", "", big, "</a>\n", ""};
  const std::string joined = "<a>" + big + "</a>\n";
  const std::string old = joined + "and the old contents were longer";
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "in place" : "by rename");
    Put(P("a.musicxml"), old);
    if (linked) {
      ASSERT_EQ(link(P("a.musicxml").c_str(), P("b.musicxml").c_str()), 0);
    }
    for (AtomicWriteStep step : {AtomicWriteStep::Create, AtomicWriteStep::Write, AtomicWriteStep::Sync,
                                 AtomicWriteStep::Rename}) {
      partiva::SetAtomicWriteFailureForTesting(step);
      std::string errorPieces, errorString;
      const bool okPieces = partiva::WriteFileAtomically(P("a.musicxml"), pieces, errorPieces);
      const bool okString = partiva::WriteFileAtomically(P("a.musicxml"), joined, errorString);
      EXPECT_EQ(okPieces, okString) << static_cast<int>(step);
      EXPECT_EQ(errorPieces, errorString) << static_cast<int>(step);
      if (!okPieces) {
        EXPECT_EQ(Get(P("a.musicxml")), old) << static_cast<int>(step);
      }
      Put(P("a.musicxml"), old);
    }
    partiva::SetAtomicWriteFailureForTesting(AtomicWriteStep::None);
    std::string error;
    ASSERT_TRUE(partiva::WriteFileAtomically(P("a.musicxml"), pieces, error)) << error;
    EXPECT_EQ(Get(P("a.musicxml")), joined);
    if (linked) {
      EXPECT_EQ(Get(P("b.musicxml")), joined);
    }
    EXPECT_EQ(Names(), linked ? (std::set<std::string>{"a.musicxml", "b.musicxml"})
                              : std::set<std::string>{"a.musicxml"});
    fs::remove(P("b.musicxml"));
  }
  // A new file, and no pieces at all: an empty file.
  std::string error;
  ASSERT_TRUE(partiva::WriteFileAtomically(P("new.musicxml"), pieces, error)) << error;
  EXPECT_EQ(Get(P("new.musicxml")), joined);
  ASSERT_TRUE(partiva::WriteFileAtomically(P("new.musicxml"), std::span<const std::string_view>{}, error)) << error;
  EXPECT_EQ(Get(P("new.musicxml")), "");
  // A read-only file is refused with the same reason.
  Put(P("ro.musicxml"), "old");
  ASSERT_EQ(chmod(P("ro.musicxml").c_str(), 0444), 0);
  std::string errorString;
  EXPECT_FALSE(partiva::WriteFileAtomically(P("ro.musicxml"), pieces, error));
  EXPECT_FALSE(partiva::WriteFileAtomically(P("ro.musicxml"), joined, errorString));
  EXPECT_EQ(error, errorString);
  EXPECT_NE(error, "");
  EXPECT_EQ(Get(P("ro.musicxml")), "old");
}

// The child process ends itself at `step`, as a save killed there would.
void DieAt(AtomicWriteStep step, const std::string& path, const std::string& data) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static AtomicWriteStep s_step;
    s_step = step;
    partiva::SetAtomicWriteStepHookForTesting([](AtomicWriteStep now) {
      if (now == s_step) raise(SIGKILL);
    });
    std::string error;
    partiva::WriteFileAtomically(path, data, error);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
}

TEST_F(FileIOTest, AKilledSaveLeavesNothingBehind) {
  Put(P("score.ptv"), "old");
  const std::string big(8 << 20, 'x');
  for (AtomicWriteStep step : {AtomicWriteStep::Write, AtomicWriteStep::Sync, AtomicWriteStep::Rename}) {
    DieAt(step, P("score.ptv"), big);
    EXPECT_EQ(Get(P("score.ptv")), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"score.ptv"}) << static_cast<int>(step);
  }
  // Where the file system has no unnamed files, a named temporary file of
  // a save that was killed goes at the next save in that folder.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  Put(P(".ptv-save-" + std::to_string(gone) + "-abcdefgh"), big);
  std::string error;
  ASSERT_TRUE(partiva::WriteFileAtomically(P("score.ptv"), "new", error)) << error;
  EXPECT_EQ(Names(), std::set<std::string>{"score.ptv"});
}

TEST_F(FileIOTest, EveryNameTheFileSystemTakesCanBeSaved) {
  for (size_t length : {245u, 250u, 255u}) {
    const std::string name = std::string(length - 4, 'n') + ".ptv";
    std::string error;
    ASSERT_TRUE(partiva::WriteFileAtomically(P(name), "first", error)) << length << ": " << error;
    ASSERT_TRUE(partiva::WriteFileAtomically(P(name), "second", error)) << length << ": " << error;
    EXPECT_EQ(Get(P(name)), "second");
    fs::remove(dir / name);
  }
  EXPECT_TRUE(Names().empty());
}

TEST_F(FileIOTest, PathsStayTheBytesTheSystemGave) {
  // "楽譜" in Shift-JIS: not UTF-8.
  const std::string folder = P("\x8A\x79\x95\x88");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string score = folder + "/\x8A\x79\x95\x88.ptv";
  std::string error;
  ASSERT_TRUE(partiva::WriteFileAtomically(score, "bytes", error)) << error;
  EXPECT_EQ(Get(score), "bytes");
  ASSERT_EQ(chdir(folder.c_str()), 0);
  EXPECT_EQ(partiva::AbsolutePath("\x8A\x79\x95\x88.ptv"), score);
  EXPECT_EQ(partiva::AbsolutePath("./x/../\x8A\x79\x95\x88.ptv"), score);
  EXPECT_EQ(partiva::CanonicalPath("\x8A\x79\x95\x88.ptv"), fs::canonical(score).string());
  ASSERT_EQ(chdir("/"), 0);
  // The same names given in UTF-8 (as a settings file from Windows, read as
  // Shift-JIS, gives them) find the files.
  EXPECT_EQ(partiva::PathAsOnDisk(P("楽譜") + "/楽譜.ptv"), score);
  EXPECT_EQ(partiva::PathAsOnDisk(P("楽譜")), folder);
  EXPECT_EQ(partiva::PathAsOnDisk(score), score);
  EXPECT_EQ(partiva::PathAsOnDisk(P("楽譜") + "/none.ptv"), P("楽譜") + "/none.ptv");
  EXPECT_EQ(partiva::DisplayPath("/tmp/\x8A\x79\x95\x88.ptv"), "/tmp/楽譜.ptv");
  EXPECT_EQ(partiva::DisplayPath("/tmp/楽譜.ptv"), "/tmp/楽譜.ptv");
}

}  // namespace
