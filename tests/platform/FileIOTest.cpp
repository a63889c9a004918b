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
#include "platform/RewriteCopy.h"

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
    // Copies of files rewritten in place go to a state folder of the test's own.
    state = dir.string() + "-state";
    fs::remove_all(state);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
    fs::remove_all(state, ec);
  }
  std::string state;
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
    partiva::AtomicWriteFaults faults;
    faults.failAt = step;
    std::string error;
    EXPECT_FALSE(partiva::WriteFileAtomically(P("a.ptv"), "new", error, faults));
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
      partiva::AtomicWriteFaults faults;
      faults.failAt = step;
      std::string errorPieces, errorString;
      const bool okPieces = partiva::WriteFileAtomically(P("a.musicxml"), pieces, errorPieces, faults);
      const bool okString = partiva::WriteFileAtomically(P("a.musicxml"), joined, errorString, faults);
      EXPECT_EQ(okPieces, okString) << static_cast<int>(step);
      EXPECT_EQ(errorPieces, errorString) << static_cast<int>(step);
      if (!okPieces) {
        EXPECT_EQ(Get(P("a.musicxml")), old) << static_cast<int>(step);
      }
      Put(P("a.musicxml"), old);
    }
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
    partiva::AtomicWriteFaults faults;
    faults.beforeStep = [step](AtomicWriteStep now) {
      if (now == step) raise(SIGKILL);
    };
    std::string error;
    partiva::WriteFileAtomically(path, data, error, faults);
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

namespace {

// Files in a folder (none when it is not there).
std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

// A child rewrites `path` in place (it has a second name) and, where the
// writer starts on the new contents, puts the first `written` bytes of them
// into the file itself and then is killed, or with `stay` waits to be.
pid_t RewriteCutShort(const std::string& path, const std::string& data, size_t written, bool stay) {
  pid_t child = fork();
  if (child == 0) {
    partiva::AtomicWriteFaults faults;
    faults.beforeStep = [&](AtomicWriteStep now) {
      if (now != AtomicWriteStep::Write) return;
      const int fd = open(path.c_str(), O_WRONLY);
      if (pwrite(fd, data.data(), written, 0) != static_cast<ssize_t>(written)) _exit(3);
      fsync(fd);
      if (stay) {
        (void)!write(STDOUT_FILENO, "", 0);
        for (;;) pause();
      }
      raise(SIGKILL);
    };
    std::string error;
    partiva::WriteFileAtomically(path, data, error, faults);
    _exit(0);
  }
  return child;
}

void Reap(pid_t child) {
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
}

}  // namespace

// What a rewrite in place killed at different points leaves, and how the
// next start settles it: the file ends up old or new, the copy goes, and
// only a file that was put back or kept elsewhere is told about.
TEST_F(FileIOTest, AKilledRewriteInPlaceIsSettledAtTheNextStart) {
  const std::string old = std::string(3 << 20, 'o') + "the end of the old contents";
  const std::string fresh = std::string(2 << 20, 'n') + "new";
  struct Case {
    const char* what;
    size_t written;    // new bytes in the file when the writer was killed
    std::string after; // what the file then holds
    bool told;
  };
  const std::vector<Case> cases = {
      {"killed before the first new byte", 0, old, false},
      {"killed in the first chunk", 1000, old, true},
      {"killed after two megabytes", 2 << 20, old, true},
      {"killed with all new bytes written, not yet cut", fresh.size(), old, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(P("a.ptv"), old);
    fs::remove(P("b.ptv"));
    ASSERT_EQ(link(P("a.ptv").c_str(), P("b.ptv").c_str()), 0);
    Reap(RewriteCutShort(P("a.ptv"), fresh, c.written, false));
    EXPECT_EQ(NamesIn(state + "/partiva/rewrite").size(), 1u) << "the copy outlives the writer";
    const std::vector<partiva::InterruptedRewrite> settled = partiva::ResolveInterruptedRewrites();
    EXPECT_EQ(Get(P("a.ptv")), c.after);
    EXPECT_EQ(Get(P("b.ptv")), c.after);
    ASSERT_EQ(settled.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_TRUE(settled[0].restored);
      EXPECT_EQ(settled[0].target, P("a.ptv"));
      EXPECT_NE(partiva::InterruptedRewriteText(settled[0]).find("a.ptv"), std::string::npos);
    }
    EXPECT_TRUE(NamesIn(state + "/partiva/rewrite").empty());
    EXPECT_EQ(Names(), (std::set<std::string>{"a.ptv", "b.ptv"})) << "nothing beside the file";
  }
  // Killed after the new contents were complete: they stay, nothing is said.
  Put(P("a.ptv"), old);
  pid_t child = fork();
  if (child == 0) {
    partiva::AtomicWriteFaults faults;
    faults.beforeStep = [](AtomicWriteStep now) {
      if (now == AtomicWriteStep::Sync) raise(SIGKILL);
    };
    std::string error;
    partiva::WriteFileAtomically(P("a.ptv"), fresh, error, faults);
    _exit(0);
  }
  Reap(child);
  EXPECT_TRUE(partiva::ResolveInterruptedRewrites().empty());
  EXPECT_EQ(Get(P("b.ptv")), fresh);
  EXPECT_TRUE(NamesIn(state + "/partiva/rewrite").empty());
}

// A copy whose writer still runs is nobody else's to settle; one whose file
// changed after the writer ended, or is gone, is not put back but kept as a
// plain file, and said where.
TEST_F(FileIOTest, ACopyIsSettledOnlyOnceItsWriterIsGoneAndNeverOverAnotherChange) {
  const std::string old = "old contents of the score, long enough " + std::string(100000, 'o');
  const std::string fresh = std::string(200000, 'n');
  Put(P("a.ptv"), old);
  ASSERT_EQ(link(P("a.ptv").c_str(), P("b.ptv").c_str()), 0);
  pid_t child = RewriteCutShort(P("a.ptv"), fresh, 5000, true);
  // Wait for the writer to stand at its cut.
  for (int i = 0; i < 500 && Get(P("a.ptv")).substr(0, 5000) != fresh.substr(0, 5000); ++i) usleep(10000);
  EXPECT_TRUE(partiva::ResolveInterruptedRewrites().empty());
  EXPECT_EQ(NamesIn(state + "/partiva/rewrite").size(), 1u);
  kill(child, SIGKILL);
  Reap(child);
  // Only the file named is settled by an open.
  Put(P("other.ptv"), "x");
  const std::string other = P("other.ptv");
  EXPECT_TRUE(partiva::ResolveInterruptedRewrites(&other).empty());
  EXPECT_EQ(NamesIn(state + "/partiva/rewrite").size(), 1u);
  // Someone else wrote the file meanwhile: that stays, the old contents are kept.
  Put(P("a.ptv"), "the user's own new text");
  const std::string target = P("a.ptv");
  const std::vector<partiva::InterruptedRewrite> settled = partiva::ResolveInterruptedRewrites(&target);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_FALSE(settled[0].restored);
  EXPECT_EQ(Get(P("b.ptv")), "the user's own new text");
  EXPECT_EQ(Get(settled[0].keptPath), old);
  EXPECT_EQ(fs::path(settled[0].keptPath).parent_path(), fs::path(state) / "partiva" / "kept");
  const std::string text = partiva::InterruptedRewriteText(settled[0]);
  EXPECT_NE(text.find(settled[0].keptPath), std::string::npos) << text;
  EXPECT_TRUE(NamesIn(state + "/partiva/rewrite").empty());

  // A file gone since: kept under a name of its own beside the first.
  Put(P("gone.ptv"), old);
  ASSERT_EQ(link(P("gone.ptv").c_str(), P("gone2.ptv").c_str()), 0);
  Reap(RewriteCutShort(P("gone.ptv"), fresh, 100, false));
  fs::remove(P("gone.ptv"));
  fs::remove(P("gone2.ptv"));
  const std::vector<partiva::InterruptedRewrite> gone = partiva::ResolveInterruptedRewrites();
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_FALSE(gone[0].restored);
  EXPECT_EQ(Get(gone[0].keptPath), old);
  EXPECT_EQ(NamesIn(state + "/partiva/kept"), (std::set<std::string>{"a.ptv", "gone.ptv"}));
}

// Without a place for the copy, a file that must be rewritten in place is
// not touched, and the reason says so; a file replaced by rename needs none.
TEST_F(FileIOTest, WithoutAPlaceForTheCopyARewriteInPlaceIsRefused) {
  Put(P("a.ptv"), "old");
  ASSERT_EQ(link(P("a.ptv").c_str(), P("b.ptv").c_str()), 0);
  Put(state, "a file where the state folder should be");
  std::string error;
  EXPECT_FALSE(partiva::WriteFileAtomically(P("a.ptv"), "new", error));
  EXPECT_EQ(error.rfind(partiva::LoadResourceString(62002).substr(0, 30), 0), 0u) << error;
  EXPECT_EQ(Get(P("b.ptv")), "old");
  ASSERT_TRUE(partiva::WriteFileAtomically(P("single.ptv"), "new", error)) << error;
  fs::remove(state);
}

// The stream writer: contents written through its descriptor land on both
// roads; given up, or killed, it leaves the old file and nothing else.
TEST_F(FileIOTest, TheStreamWriterKeepsTheGuaranteesOfTheWholeFileWriter) {
  const std::string big(3 << 20, 's');
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "in place" : "by rename");
    Put(P("a.wav"), "old");
    if (linked) ASSERT_EQ(link(P("a.wav").c_str(), P("b.wav").c_str()), 0);
    {
      partiva::AtomicFileWriter w;
      std::string error;
      ASSERT_TRUE(w.Open(P("a.wav"), error)) << error;
      ASSERT_EQ(write(w.GetDescriptor(), "given up", 8), 8);
    }
    EXPECT_EQ(Get(P("a.wav")), "old");
    pid_t child = fork();
    if (child == 0) {
      partiva::AtomicFileWriter w;
      std::string error;
      if (!w.Open(P("a.wav"), error)) _exit(3);
      if (write(w.GetDescriptor(), big.data(), big.size()) != static_cast<ssize_t>(big.size())) _exit(4);
      raise(SIGKILL);
    }
    Reap(child);
    EXPECT_EQ(Get(P("a.wav")), "old");
    partiva::AtomicFileWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(P("a.wav"), error)) << error;
    ASSERT_EQ(write(w.GetDescriptor(), big.data(), big.size()), static_cast<ssize_t>(big.size()));
    ASSERT_EQ(lseek(w.GetDescriptor(), 0, SEEK_SET), 0);
    ASSERT_EQ(write(w.GetDescriptor(), "head", 4), 4);
    ASSERT_TRUE(w.Commit(error)) << error;
    EXPECT_EQ(Get(P("a.wav")), "head" + big.substr(4));
    if (linked) EXPECT_EQ(Get(P("b.wav")), Get(P("a.wav")));
    EXPECT_EQ(Names(), linked ? (std::set<std::string>{"a.wav", "b.wav"}) : std::set<std::string>{"a.wav"});
    EXPECT_TRUE(NamesIn(state + "/partiva/rewrite").empty());
    fs::remove(P("b.wav"));
  }
}

// A named temporary file (a file system without unnamed ones) goes when the
// program is asked to end by a signal, with or without the stream writer;
// without the handler it stays until the next write into its folder.
TEST_F(FileIOTest, NamedTemporaryFilesGoOnSigterm) {
  for (bool handled : {true, false}) {
    for (bool stream : {false, true}) {
      SCOPED_TRACE(std::string(handled ? "handled" : "default") + (stream ? ", stream" : ", whole file"));
      pid_t child = fork();
      if (child == 0) {
        if (handled) partiva::RemoveTemporaryFilesOnSignals();
        partiva::AtomicWriteFaults faults;
        faults.namedTemporaryFiles = true;
        faults.beforeStep = [](AtomicWriteStep now) {
          if (now == AtomicWriteStep::Sync) {
            (void)!write(STDOUT_FILENO, "", 0);
            for (;;) pause();
          }
        };
        std::string error;
        if (stream) {
          partiva::AtomicFileWriter w(faults);
          if (!w.Open(P("score.wav"), error)) _exit(3);
          if (write(w.GetDescriptor(), "sound", 5) != 5) _exit(4);
          w.Commit(error);
        } else {
          partiva::WriteFileAtomically(P("score.ptv"), std::string(1 << 20, 'x'), error, faults);
        }
        _exit(0);
      }
      // Wait until the temporary file is there.
      for (int i = 0; i < 500 && Names().empty(); ++i) usleep(10000);
      ASSERT_EQ(Names().size(), 1u);
      EXPECT_EQ(Names().begin()->rfind(".ptv-save-", 0), 0u);
      usleep(50000);
      kill(child, SIGTERM);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGTERM) << "the signal still ends the program";
      if (handled) {
        EXPECT_TRUE(Names().empty());
      } else {
        EXPECT_EQ(Names().size(), 1u);
        std::string error;
        ASSERT_TRUE(partiva::WriteFileAtomically(P("next.ptv"), "x", error)) << error;
        EXPECT_EQ(Names(), std::set<std::string>{"next.ptv"}) << "cleared by the next write";
        fs::remove(P("next.ptv"));
      }
    }
  }
}

// Faults handed to one writer are that writer's alone: a writer given none
// meets the process's (none here), and the process's reach only writers
// given none.
TEST_F(FileIOTest, FaultsGivenToAWriterStayWithIt) {
  Put(P("a.ptv"), "old");
  Put(P("b.ptv"), "old");
  std::vector<AtomicWriteStep> seen;
  partiva::AtomicWriteFaults faults;
  faults.failAt = AtomicWriteStep::Rename;
  faults.beforeStep = [&](AtomicWriteStep now) { seen.push_back(now); };
  std::string error;
  EXPECT_FALSE(partiva::WriteFileAtomically(P("a.ptv"), "new", error, faults));
  EXPECT_EQ(seen, (std::vector<AtomicWriteStep>{AtomicWriteStep::Create, AtomicWriteStep::Write,
                                                AtomicWriteStep::Sync, AtomicWriteStep::Rename}));
  EXPECT_TRUE(partiva::WriteFileAtomically(P("b.ptv"), "new", error)) << error;
  EXPECT_EQ(seen.size(), 4u);
  {
    partiva::AtomicFileWriter faulty(faults), plain;
    ASSERT_TRUE(faulty.Open(P("a.wav"), error)) << error;
    ASSERT_TRUE(plain.Open(P("b.wav"), error)) << error;
    EXPECT_FALSE(faulty.Commit(error));
    EXPECT_TRUE(plain.Commit(error)) << error;
  }
  EXPECT_EQ(Get(P("a.ptv")), "old");
  EXPECT_EQ(Get(P("b.ptv")), "new");
  EXPECT_EQ(Names(), (std::set<std::string>{"a.ptv", "b.ptv", "b.wav"}));

  // The process's faults meet the writers given none, and only them.
  partiva::SetAtomicWriteFailureForTesting(AtomicWriteStep::Write);
  const partiva::AtomicWriteFaults none;
  EXPECT_FALSE(partiva::WriteFileAtomically(P("b.ptv"), "newer", error));
  EXPECT_TRUE(partiva::WriteFileAtomically(P("a.ptv"), "newer", error, none)) << error;
  partiva::SetAtomicWriteFailureForTesting(AtomicWriteStep::None);
  EXPECT_EQ(Get(P("a.ptv")), "newer");
  EXPECT_EQ(Get(P("b.ptv")), "new");
}
