// The single-instance hand-over: the request format, the socket's refusal of
// other users and of malformed requests, and files handed to a running
// editor opening there as score windows.
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AppFixture.h"
#include "app/SingleInstance.h"

namespace {

using partiva::DecodeOpenRequest;
using partiva::EncodeOpenRequest;
using partiva::FilesToHandOver;
using partiva::HandOverFiles;
using partiva::InstanceServer;

// Sends `bytes` as they are over a plain connection (no check of the peer),
// then ends the sending side; true when the answer 'K' comes back.
bool SendRaw(const std::string& socketPath, const std::string& bytes) {
  // The path has to be shorter than sun_path: nothing here checks its length, and the NUL that
  // ends it comes from the zeroed address.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  bool acked = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    size_t sent = 0;
    // A stream socket may take only part of the bytes at once, so the loop sends the rest. A
    // server that drops a bad request early makes send fail. MSG_NOSIGNAL turns that into an error
    // return instead of a SIGPIPE that would kill the test program, and the code still goes on to
    // look for an answer.
    while (sent < bytes.size()) {
      ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    // Only the sending side is closed. The server then sees the end of the input, which is how a
    // request cut short differs from one still on its way, and the answer can still come back.
    shutdown(fd, SHUT_WR);
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    // A connection closed without an answer also wakes poll, and recv then returns 0. A refusal
    // therefore gives false at once, and the 3 seconds are used up only when the server does
    // nothing at all.
    if (poll(&p, 1, 3000) > 0 && recv(fd, &c, 1, 0) == 1) acked = c == 'K';
  }
  close(fd);
  return acked;
}

// Runs `client` on a thread while this thread serves events; its result.
bool WhileServing(const std::function<bool()>& client) {
  // -1 means the client is still running. The value is atomic because the client's thread writes
  // it while this one polls it.
  std::atomic<int> result{-1};
  // The client blocks until it is answered, and the answer comes from this thread's event loop.
  // Called directly, it would wait for a server that has no chance to run.
  std::thread t([&] { result = client() ? 1 : 0; });
  // This must not leave the function early: destroying a std::thread that was not joined ends the
  // whole program. So a timeout is only noted, and join below still waits for the client.
  EXPECT_TRUE(QTest::qWaitFor([&] { return result >= 0; }, 10000));
  t.join();
  // One more pass handles events still queued when the client finished, before the caller looks at
  // what was received.
  QCoreApplication::processEvents();
  return result == 1;
}

// Each test gets its own folder, so sockets of different tests never meet. `socketPath` is built
// from `dir` and must stay declared after it.
class InstanceSocketTest : public ::testing::Test {
 protected:
  TempFolder dir;
  std::string socketPath = dir / "editor.socket";
  std::vector<std::vector<std::string>> received;
  // Adds one entry per request, so a test can check the number and order of requests as well as
  // their paths. It captures `this`, so a server that uses it must not outlive the fixture.
  InstanceServer::OpenHandler record = [this](const std::vector<std::string>& p) { received.push_back(p); };
};

// The decoder answers 0 for "more bytes needed", 1 for a whole request and -1 for one that can
// never become valid. The paths hold Japanese text, bytes that are not UTF-8 and a line break,
// because a file name is handed over as plain bytes.
TEST(OpenRequest, EveryPrefixOfARequestIsIncompleteAndTheWholeDecodesBack) {
  const std::vector<std::string> paths = {"/home/u/曲.ptv", std::string("/tmp/\xff\xfe raw\nname.ptv"), "/a"};
  const std::string request = EncodeOpenRequest(paths);
  // Starts with the empty string and stops one byte short of the whole. The null output shows that
  // a caller may ask for the state alone.
  for (size_t n = 0; n < request.size(); ++n)
    ASSERT_EQ(DecodeOpenRequest(request.substr(0, n), nullptr), 0) << "prefix of " << n << " bytes";
  std::vector<std::string> back;
  ASSERT_EQ(DecodeOpenRequest(request, &back), 1);
  EXPECT_EQ(back, paths);
}

// Writes the number with its lowest byte first, as the request format has it: 258 becomes the
// bytes 02 01 00 00.
std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// `what` names the broken rule in the failure message, as the bytes themselves would say little.
struct Malformed {
  const char* what;
  std::string bytes;
};

// The layout under test is an eight-byte magic, the number of paths, then each path as its length
// and its bytes. Most cases break a single rule and keep the rest in order. The path that is too
// long, for example, really carries kMaxPathBytes + 1 bytes, so its length field is true and only
// the limit is exceeded.
std::vector<Malformed> MalformedRequests() {
  const std::string valid = EncodeOpenRequest({"/tmp/a.ptv"});
  return {
      {"another magic", "PTVOPEN2" + U32(1) + U32(2) + "/a"},
      {"no files", "PTVOPEN1" + U32(0)},
      {"too many files", "PTVOPEN1" + U32(partiva::kMaxPaths + 1) + U32(2) + "/a"},
      {"an empty path", "PTVOPEN1" + U32(1) + U32(0)},
      {"a path too long", "PTVOPEN1" + U32(1) + U32(partiva::kMaxPathBytes + 1) + "/" +
                              std::string(partiva::kMaxPathBytes, 'a')},
      {"a relative path", "PTVOPEN1" + U32(1) + U32(5) + "a.ptv"},
      {"a NUL in the path", "PTVOPEN1" + U32(1) + U32(4) + std::string("/a\0b", 4)},
      {"bytes after the request", valid + "x"},
      {"text", "open /tmp/a.ptv\n"},
  };
}

// The answer has to be -1 and not 0, even where announced data has not come. "Too many files"
// carries one path only, yet must fail on its count instead of waiting for the others.
TEST(OpenRequest, MalformedRequestsCanNeverComplete) {
  for (const Malformed& m : MalformedRequests())
    EXPECT_EQ(DecodeOpenRequest(m.bytes, nullptr), -1) << m.what;
}

TEST_F(InstanceSocketTest, HandedOverPathsArriveByteForByte) {
  InstanceServer server(record, geteuid());
  ASSERT_TRUE(server.Listen(socketPath));
  struct stat st;
  ASSERT_EQ(stat(socketPath.c_str(), &st), 0);
  // 077 picks the permission bits of the group and of everybody else. Mode 0600 leaves 0 here,
  // while 0660 would leave 060.
  EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is for its user alone";
  const std::vector<std::string> paths = {"/x/score one.ptv", std::string("/x/\xe6\x9b\xb2\xff.ptv")};
  EXPECT_TRUE(WhileServing([&] { return HandOverFiles(socketPath, paths); }));
  // Both paths belong to one request, so the handler must run once with the two together.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], paths);
}

TEST_F(InstanceSocketTest, MalformedRequestsAreDroppedUnansweredAndTheServerGoesOn) {
  InstanceServer server(record, geteuid());
  ASSERT_TRUE(server.Listen(socketPath));
  std::vector<Malformed> cases = MalformedRequests();
  // Fifteen bytes are the magic (8), the count (4) and three of the four bytes of the path's
  // length. The decoder calls this incomplete, not malformed, so it cannot stand in
  // MalformedRequests(). Here the end of the input is what must make the server drop it.
  cases.push_back({"a request cut short", EncodeOpenRequest({"/tmp/a.ptv"}).substr(0, 15)});
  for (const Malformed& m : cases) {
    EXPECT_FALSE(WhileServing([&] { return SendRaw(socketPath, m.bytes); })) << m.what;
    EXPECT_TRUE(received.empty()) << m.what;
  }
  // The same server object has been through every bad request by now, so this shows that none of
  // them left it stuck.
  EXPECT_TRUE(WhileServing([&] { return SendRaw(socketPath, EncodeOpenRequest({"/tmp/b.ptv"})); }));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], std::vector<std::string>{"/tmp/b.ptv"});
}

// Giving the server a user id one higher makes this process the stranger, so the check can be
// tested without root. SendRaw repeats the attempt without looking at the peer, so that refusal
// has to come from the server itself.
TEST_F(InstanceSocketTest, APeerOfAnotherUserIdIsRefused) {
  // The server here belongs to another user id than this test's.
  InstanceServer server(record, geteuid() + 1);
  ASSERT_TRUE(server.Listen(socketPath));
  EXPECT_FALSE(WhileServing([&] { return HandOverFiles(socketPath, {"/tmp/a.ptv"}); }));
  EXPECT_FALSE(WhileServing([&] { return SendRaw(socketPath, EncodeOpenRequest({"/tmp/a.ptv"})); }));
  EXPECT_TRUE(received.empty());
}

TEST_F(InstanceSocketTest, AnotherUserIsRefusedEvenWhereTheSocketFileLetsHimConnect) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  InstanceServer server(record, geteuid());
  ASSERT_TRUE(server.Listen(socketPath));
  // Open the folder and the socket to everybody: only the credentials check
  // is left to refuse him.
  chmod(dir.path().c_str(), 0755);
  // On Linux, connecting needs write permission on the socket file and search permission on its
  // folder. Without both changes the child would fail in connect and the server's check would
  // never be reached.
  chmod(socketPath.c_str(), 0777);
  const std::string request = EncodeOpenRequest({"/tmp/a.ptv"});
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since after setuid the process no longer has the right to change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    // _exit ends the child without running destructors or exit handlers. A normal return would
    // carry on with the test in a second process and remove the folder the parent is using.
    _exit(SendRaw(socketPath, request) ? 0 : 1);
  }
  int status = -1;
  // The parent is also the server, so it polls with WNOHANG while events run. A blocking waitpid
  // would keep the child's request from being served.
  EXPECT_TRUE(QTest::qWaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 10000));
  // If the child was never collected, `status` is still -1, which does not count as a normal exit,
  // and the test stops here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "0: accepted, 3: could not become the other user";
  EXPECT_TRUE(received.empty());
  // The same request from the socket's own user is taken.
  EXPECT_TRUE(WhileServing([&] { return SendRaw(socketPath, request); }));
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(InstanceSocketTest, ALeftOverSocketFileIsReplacedALiveOneIsNot) {
  {
    // A socket file whose editor is gone.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
    // bind creates the socket file and close does not remove it. What stays is a file that refuses
    // connections, as after an editor that crashed.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  InstanceServer first(record, geteuid());
  ASSERT_TRUE(first.Listen(socketPath));
  std::vector<std::vector<std::string>> second;
  // This server records into its own list, so a request that reached the wrong server would show
  // up in `second`.
  InstanceServer other([&](const std::vector<std::string>& p) { second.push_back(p); }, geteuid());
  EXPECT_FALSE(other.Listen(socketPath));
  // The failed Listen must also leave the first server's file in place, and this hand-over proves
  // it by arriving there.
  EXPECT_TRUE(WhileServing([&] { return HandOverFiles(socketPath, {"/tmp/a.ptv"}); }));
  EXPECT_EQ(received.size(), 1u);
  EXPECT_TRUE(second.empty());
}

TEST(FilesToHandOver, FilesAreMadeAbsoluteAsBytesAndSwitchesSkipped) {
  TempFolder dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // The folder is asked for again after chdir because getcwd gives the path with symbolic links
  // resolved, which may differ from dir.path().
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string raw("\xff\xfe.ptv");
  // "/dde" and "/abs/b.ptv" both begin with a slash, yet the first has to be skipped as a switch
  // and the second kept as a path.
  auto files = FilesToHandOver({"--unknown", "a.ptv", "/abs/b.ptv", "/dde", raw});
  EXPECT_EQ(files, (std::vector<std::string>{std::string(here) + "/a.ptv", "/abs/b.ptv", std::string(here) + "/" + raw}));
  EXPECT_TRUE(FilesToHandOver({"/p", "/abs/b.ptv"}).empty()) << "a print start runs on its own";
  EXPECT_TRUE(FilesToHandOver({"-pt", "/abs/b.ptv", "printer"}).empty());
  EXPECT_TRUE(FilesToHandOver({}).empty());
  // The working folder belongs to the whole process, so it is put back for the tests that follow.
  ASSERT_EQ(chdir(old), 0);
}

// The whole road in one editor: it listens at start-up, and the files a
// later start names open as score windows beside the one it has.
TEST_F(AppTest, FilesHandedToTheRunningEditorOpenAsScoreWindows) {
  TempFolder runtime;
  chmod(runtime.path().c_str(), 0700);
  // Pointing XDG_RUNTIME_DIR at a private folder keeps the test away from the socket of an editor
  // the user may have running.
  ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path());
  WriteText(ini, kReadyIni);
  std::string a = MakeScoreFile("a.ptv"), b = MakeScoreFile("b.ptv"), c = MakeScoreFile("c c.ptv");
  char program[] = "partiva";
  char* argv[] = {program, nullptr};
  // This has to exist before Start(). No file is named, so there is nothing to hand over and this
  // process becomes the one that listens.
  partiva::SingleInstance instance(1, argv);
  ASSERT_FALSE(instance.HandedOver());
  ASSERT_TRUE(Start({QString::fromStdString(a)}));
  ASSERT_EQ(Docs()->GetDocumentCount(), 1u);
  const std::string socketPath = partiva::InstanceSocketPath();
  EXPECT_EQ(socketPath, runtime / "partiva-editor.socket");
  EXPECT_TRUE(WhileServing([&] { return HandOverFiles(socketPath, {b, c}); }));
  // The client is answered when the request is taken, which may be before the files are open, so
  // the count is waited for: one score from the start and two handed over.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Docs()->GetDocumentCount() == 3u; }, 5000));
  EXPECT_EQ(Docs()->GetDocuments()[1]->GetPathName(), b);
  EXPECT_EQ(Docs()->GetDocuments()[2]->GetPathName(), c);
  EXPECT_TRUE(log.messages.empty());
}

// The missing file stands between two good ones, so the test also shows that it neither stops the
// later file nor leaves a gap in the list of documents.
TEST_F(AppTest, SeveralFilesOnTheCommandLineOpenEach) {
  WriteText(ini, kReadyIni);
  std::string a = MakeScoreFile("a.ptv"), b = MakeScoreFile("b.ptv");
  ASSERT_TRUE(Start({QString::fromStdString(a), QString::fromStdString(dir / "missing.ptv"), QString::fromStdString(b)}));
  ASSERT_EQ(Docs()->GetDocumentCount(), 2u);
  EXPECT_EQ(Docs()->GetDocuments()[0]->GetPathName(), a);
  EXPECT_EQ(Docs()->GetDocuments()[1]->GetPathName(), b);
  EXPECT_EQ(log.messages.size(), 1u) << "the missing one is reported";
}

}  // namespace

namespace {

// Connects to `socketPath` and sends nothing: a connection the server reads.
int Idle(const std::string& socketPath) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // The kernel completes the connection as soon as it is queued at the listening socket, so this
  // works without the server's event loop running. The caller owns the descriptor it gets.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// While the editor cannot open files, requests wait, but only so many and
// with so many paths in all; one more is refused unanswered (its start
// opens the files itself). Once it can, they are opened in their order.
TEST_F(InstanceSocketTest, WaitingRequestsAreCappedAndOpenedInOrderOnceTheEditorCan) {
  bool ready = false;
  InstanceServer server(record, geteuid(), [&] { return ready; });
  ASSERT_TRUE(server.Listen(socketPath));
  // A request that has to wait is still answered with success, because the running editor has
  // taken charge of its files.
  for (size_t i = 0; i < partiva::kMaxPendingRequests; ++i) {
    const std::vector<std::string> one = {"/tmp/" + std::to_string(i) + ".ptv"};
    EXPECT_TRUE(WhileServing([&] { return HandOverFiles(socketPath, one, 3000); })) << i;
  }
  EXPECT_FALSE(WhileServing([&] { return HandOverFiles(socketPath, {"/tmp/late.ptv"}, 3000); }))
      << "one request more than may wait";
  EXPECT_TRUE(received.empty()) << "nothing opens while a dialog is up";
  // Nothing tells the server of the change. It has to ask the callback again by itself while
  // events run.
  ready = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == partiva::kMaxPendingRequests; }, 5000));
  for (size_t i = 0; i < received.size(); ++i)
    EXPECT_EQ(received[i], std::vector<std::string>{"/tmp/" + std::to_string(i) + ".ptv"});

  // Paths in all: a full request waits, then not even one path more.
  ready = false;
  received.clear();
  std::vector<std::string> many;
  // All these paths go in one request, which works only while kMaxPendingPaths is no larger than
  // kMaxPaths, since a higher count would be malformed.
  for (size_t i = 0; i < partiva::kMaxPendingPaths; ++i) many.push_back("/tmp/many/" + std::to_string(i));
  EXPECT_TRUE(WhileServing([&] { return HandOverFiles(socketPath, many, 3000); }));
  EXPECT_FALSE(WhileServing([&] { return HandOverFiles(socketPath, {"/tmp/one.ptv"}, 3000); }));
  ready = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1u; }, 5000));
  EXPECT_EQ(received[0], many);
  // Passes only if opening the waiting request also gave back its share of the path total.
  EXPECT_TRUE(WhileServing([&] { return HandOverFiles(socketPath, {"/tmp/one.ptv"}, 3000); }));
}

// Connections that send nothing are read only so many at a time.
TEST_F(InstanceSocketTest, ConnectionsBeyondTheLimitAreClosedAtOnce) {
  InstanceServer server(record, geteuid());
  ASSERT_TRUE(server.Listen(socketPath));
  std::vector<int> idle;
  for (size_t i = 0; i < partiva::kMaxConnections; ++i) idle.push_back(Idle(socketPath));
  // Lets the server accept the idle connections first, so that the next one is the one over the
  // limit.
  QTest::qWait(100);
  EXPECT_FALSE(WhileServing([&] { return SendRaw(socketPath, EncodeOpenRequest({"/tmp/a.ptv"})); }));
  for (int fd : idle) close(fd);
  // The server learns of the closed connections through its event loop and needs this time to free
  // their places.
  QTest::qWait(100);
  EXPECT_TRUE(WhileServing([&] { return SendRaw(socketPath, EncodeOpenRequest({"/tmp/a.ptv"})); }));
  EXPECT_EQ(received.size(), 1u);
}

// Many missing files handed over are named in one message, not one box each,
// and the files that are there open.
TEST_F(AppTest, MissingFilesHandedOverAreSaidInOneMessage) {
  TempFolder runtime;
  chmod(runtime.path().c_str(), 0700);
  ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path());
  WriteText(ini, kReadyIni);
  const std::string b = MakeScoreFile("b.ptv");
  char program[] = "partiva";
  char* argv[] = {program, nullptr};
  partiva::SingleInstance instance(1, argv);
  ASSERT_TRUE(Start());
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) paths.push_back(dir / ("missing-" + std::to_string(i) + ".ptv"));
  // The one file that exists comes last, so all 300 missing ones have to be passed over before it
  // opens.
  paths.push_back(b);
  EXPECT_TRUE(WhileServing([&] { return HandOverFiles(partiva::InstanceSocketPath(), paths); }));
  // Start() without a file made one new score, and b.ptv is the second.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Docs()->GetDocumentCount() == 2u; }, 5000));
  ASSERT_EQ(log.messages.size(), 1u);
  const std::string& said = log.messages[0];
  EXPECT_NE(said.find("見つからない"), std::string::npos) << said;
  EXPECT_NE(said.find("missing-0.ptv"), std::string::npos);
  // Twenty names are listed, missing-0 to missing-19, and the rest is given as a number: 300 - 20
  // = 280.
  EXPECT_NE(said.find("missing-19.ptv"), std::string::npos);
  EXPECT_EQ(said.find("missing-20.ptv"), std::string::npos) << "only the first ones are named";
  EXPECT_NE(said.find("ほか 280 個"), std::string::npos) << said;
}
