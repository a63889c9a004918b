// Files that are not what a score or a settings file should be: named pipes
// on every road a file is opened by, settings files that cannot be read or
// written, a score whose name is not UTF-8, saves over links and read-only
// files. The editor says what happened and keeps working.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AppFixture.h"
#include "CommandIds.h"
#include "app/ChildFrame.h"
#include "StringIds.h"
#include "StringTable.h"
#include "platform/FileIO.h"
#include "platform/Profile.h"

namespace {

class HostileFilesTest : public AppTest {
 protected:
  // A reader that waits on a pipe for a writer would hang the test; this
  // opens the pipe for writing after a while, so the hang turns into a
  // failure instead.
  struct PipeWatchdog {
    std::string path;
    std::atomic<bool> done{false};
    std::thread thread;
    explicit PipeWatchdog(std::string p) : path(std::move(p)) {
      thread = std::thread([this] {
        for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done) return;
        ADD_FAILURE() << "opening " << path << " blocked";
        int fd = open(path.c_str(), O_WRONLY);
        if (fd >= 0) close(fd);
      });
    }
    ~PipeWatchdog() {
      done = true;
      thread.join();
    }
  };

  std::string MakePipe(const std::string& name) {
    std::string path = dir / name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  static bool IsPipe(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  }
  const std::string& NotARegularFile() const {
    return partiva::LoadResourceString(partiva::str::kCannotOpenNonRegularFile);
  }
};

TEST_F(HostileFilesTest, APipeOnTheCommandLineIsRefusedWithAMessage) {
  WriteText(ini, kReadyIni);
  const std::string pipe = MakePipe("pipe.ptv");
  PipeWatchdog watchdog(pipe);
  EXPECT_FALSE(Start({QString::fromStdString(pipe)}));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find("pipe.ptv"), std::string::npos);
  EXPECT_NE(log.messages[0].find(NotARegularFile()), std::string::npos) << log.messages[0];
}

TEST_F(HostileFilesTest, APipeFromTheRecentFilesOrTheOpenDialogLeavesTheEditorWorking) {
  WriteText(ini, kReadyIni);
  ASSERT_TRUE(Start());
  DocumentHost* first = Docs()->GetDocuments().front().get();
  first->GetDocument()->SetModifiedFlag(true);  // unsaved work that must survive
  const std::string pipe = MakePipe("recent.ptv");
  PipeWatchdog watchdog(pipe);
  app->GetRecentFileList().Add(pipe);
  EXPECT_TRUE(Frame()->ExecuteCommand(partiva::cmd::kFileMruFirst));
  chooser.answers = {pipe};
  EXPECT_TRUE(Frame()->ExecuteCommand(partiva::cmd::kFileOpen));
  ASSERT_EQ(log.messages.size(), 2u);
  for (const std::string& m : log.messages) EXPECT_NE(m.find(NotARegularFile()), std::string::npos) << m;
  EXPECT_EQ(app->GetRecentFileList().GetCount(), 0u);  // it did not open, so it leaves the list
  ASSERT_EQ(Docs()->GetDocumentCount(), 1u);
  EXPECT_TRUE(first->GetDocument()->IsModified());
  // Another score still opens.
  EXPECT_NE(app->OpenDocumentFile(MakeScoreFile("good.ptv")), nullptr);
}

TEST_F(HostileFilesTest, ASettingsFileThatCannotBeReadIsKeptAsItIs) {
  // A pipe, and a file larger than the settings reader takes.
  const std::string pipe = MakePipe("pipe.ini");
  std::string big = std::string(kReadyIni) + "[Orvi]\nOrviPath=/opt/orvi\n[Other Program]\n";
  while (big.size() <= (size_t{4} << 20)) big += "Key=" + std::string(100, 'v') + "\n";
  const std::string bigPath = dir / "big.ini";
  WriteText(bigPath, big);
  for (const std::string& path : {pipe, bigPath}) {
    log.messages.clear();
    ScopedEnv env("PARTIVA_INI", path);
    PipeWatchdog watchdog(pipe);
    dialogs.On("267", [](QDialog&) { return int(QDialog::Rejected); });  // the first run is cancelled
    EXPECT_FALSE(Start());
    ASSERT_EQ(log.messages.size(), 1u) << path;
    EXPECT_NE(log.messages[0].find(path), std::string::npos);
    EXPECT_NE(log.messages[0].find("上書きせずにそのまま残します"), std::string::npos) << log.messages[0];
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(log.messages.size(), 1u) << path;
  }
  EXPECT_TRUE(IsPipe(pipe));
  EXPECT_EQ(ReadText(bigPath), big);
}

TEST_F(HostileFilesTest, AReadOnlySettingsFileIsNotReplaced) {
  WriteText(ini, kReadyIni);
  chmod(ini.c_str(), 0444);
  ASSERT_TRUE(Start());
  app->m_nWheelSpeed = 5;
  EXPECT_EQ(Exit(), 1);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find(partiva::LoadResourceString(partiva::str::kReadOnlyFile)), std::string::npos)
      << log.messages[0];
  EXPECT_EQ(ReadText(ini), kReadyIni);
}

TEST_F(HostileFilesTest, AScoreNamedInShiftJisOpensFromTheCommandLine) {
  WriteText(ini, std::string(kReadyIni) + "[Orvi]\nOrviPath=/opt/オルヴィ\n");
  const std::string path = MakeScoreFile("\x8A\x79\x95\x88.ptv");  // "楽譜.ptv", not UTF-8
  app = std::make_unique<COrviDTMApp>();
  app->SetProgramPath(dir / "partiva");
  app->SetArgumentBytes({path});
  ASSERT_TRUE(app->InitInstance({QString::fromLocal8Bit(path.c_str())}));
  EXPECT_TRUE(log.messages.empty()) << log.messages[0];
  ASSERT_EQ(Docs()->GetDocumentCount(), 1u);
  DocumentHost* host = Docs()->GetDocuments().front().get();
  EXPECT_EQ(host->GetPathName(), path);
  EXPECT_EQ(host->GetFrame()->windowTitle(), QStringLiteral("楽譜.ptv"));
  // Saving goes back to the same bytes.
  host->GetDocument()->SetModifiedFlag(true);
  EXPECT_TRUE(Frame()->ExecuteCommand(partiva::cmd::kFileSave));
  EXPECT_FALSE(host->GetDocument()->IsModified());
  EXPECT_TRUE(FileExists(path));
  // The settings file stays UTF-8, so its other texts read back as they were;
  // the name in other bytes is not written into it.
  EXPECT_EQ(Exit(), 0);
  partiva::Profile back(ini);
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(back.GetString("Orvi", "OrviPath"), "/opt/オルヴィ");
  EXPECT_FALSE(back.HasKey("Recent File List", "File1"));
}

TEST_F(HostileFilesTest, SavingOverLinksAndReadOnlyScores) {
  WriteText(ini, kReadyIni);
  ASSERT_TRUE(Start());
  const std::string real = MakeScoreFile("real.ptv");
  const std::string link = dir / "link.ptv";
  const std::string hard = dir / "hard.ptv";
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(::link(real.c_str(), hard.c_str()), 0);
  DocumentHost* host = app->OpenDocumentFile(link);
  ASSERT_NE(host, nullptr);
  host->GetDocument()->GetMusicData(0, 0)->InsertNote(-1, 33, 3, 0);
  host->GetDocument()->SetModifiedFlag(true);
  ASSERT_TRUE(Frame()->ExecuteCommand(partiva::cmd::kFileSave));
  EXPECT_TRUE(log.messages.empty());
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  const std::string saved = host->GetDocument()->SaveToBytes();
  EXPECT_EQ(ReadText(real), saved);
  EXPECT_EQ(ReadText(hard), saved);

  // A read-only score: the save is refused with a message; the file and the
  // unsaved changes stay.
  const std::string locked = MakeScoreFile("locked.ptv");
  const std::string before = ReadText(locked);
  chmod(locked.c_str(), 0444);
  DocumentHost* lockedHost = app->OpenDocumentFile(locked);
  ASSERT_NE(lockedHost, nullptr);
  lockedHost->GetDocument()->GetMusicData(0, 0)->InsertNote(-1, 33, 3, 0);
  lockedHost->GetDocument()->SetModifiedFlag(true);
  EXPECT_FALSE(Frame()->ExecuteCommand(partiva::cmd::kFileSave) && !lockedHost->GetDocument()->IsModified());
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find("locked.ptv"), std::string::npos);
  EXPECT_NE(log.messages[0].find(partiva::LoadResourceString(partiva::str::kReadOnlyFile)), std::string::npos)
      << log.messages[0];
  EXPECT_TRUE(lockedHost->GetDocument()->IsModified());
  EXPECT_EQ(ReadText(locked), before);
}

}  // namespace
