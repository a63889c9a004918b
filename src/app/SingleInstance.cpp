/*
 * Lets a second start of the program pass its files to the editor already running, over a local
 * socket. SingleInstance turns the command line into absolute paths and tries HandOverFiles; if
 * that gets no acknowledgement, the start goes on by itself and tries to listen as the
 * InstanceServer. On the receiving side the bytes of each connection are collected until
 * DecodeOpenRequest finds a whole request, which is queued, acknowledged and then opened by
 * Deliver as soon as the application is able to. The acknowledgement decides who opens the files,
 * so it must be sent only for a request that has been accepted.
 */
#include "app/SingleInstance.h"

#include <algorithm>
#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "app/MainFrame.h"
#include "app/OrviDTMApp.h"
#include "view/Services.h"
#include "StringIds.h"
#include "StringTable.h"
#include "platform/FileIO.h"
#include "platform/Message.h"
#include "platform/TempFolder.h"

namespace partiva {
namespace {

constexpr char kMagic[] = "PTVOPEN1";
// Leaves out the terminating zero, so 8 bytes are sent and compared.
constexpr size_t kMagicSize = sizeof kMagic - 1;
constexpr char kAck = 'K';
// A connection that has not sent a whole request by then is dropped.
constexpr int kRequestTimeoutMs = 5000;

// Lowest byte first, whatever the machine's own order: 300 is written as 2C 01 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool GetU32(const std::string& in, size_t& pos, uint32_t& v) {
  // pos must not be beyond the end, or the unsigned subtraction would wrap. On failure neither pos
  // nor v is changed.
  if (in.size() - pos < 4) return false;
  v = 0;
  // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the higher
  // bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  pos += 4;
  return true;
}

bool IsPrintSwitch(const std::string& a) {
  return a == "/p" || a == "-p" || a == "/pt" || a == "-pt" || a == "/P" || a == "-P" || a == "/PT" || a == "-PT";
}

// The switches of the old command line that are not files.
bool IsSwitch(const std::string& a) {
  // These have to be listed by name, because other arguments that begin with a slash are taken as
  // absolute paths.
  static const char* const kNames[] = {"/dde", "/automation", "/embedding", "/unregister", "/unregserver"};
  std::string lower;
  for (char c : a) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char* n : kNames)
    if (lower == n) return true;
  // A lone "-" is not a switch and is treated as a file name.
  return a.size() > 1 && a[0] == '-';
}

int64_t NowMs() {
  timespec ts;
  // The monotonic clock is not moved by changes of the system time, so deadlines stay correct.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits until `fd` is ready for `events` or `deadline` passes.
bool WaitFor(int fd, short events, int64_t deadline) {
  for (;;) {
    // Worked out anew on every round, so a wait interrupted by signals does not last longer than
    // the deadline allows.
    int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    // poll also returns here on an error or a hang-up, so true means that the next call will
    // report something, not that it will succeed.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool PeerUid(int fd, uid_t& uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel supplies this identity; it does not depend on anything the other side sends.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  uid = cred.uid;
  return true;
}

// Whether the application can open files now: its main frame is there and
// no modal dialog runs.
bool CanOpenNow() {
  // While this is false the server keeps its requests and asks again by timer.
  COrviDTMApp* app = GetOrviApp();
  return app && app->GetMainFrame() && !QApplication::activeModalWidget();
}

constexpr size_t kMaxNamed = 20;

// `items` one a line, the first kMaxNamed of them, then how many more.
std::string ListOf(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size() && i < kMaxNamed; ++i) {
    // A very long one is cut in the middle.
    QString item = QString::fromStdString(items[i]);
    // 200 UTF-16 units become 80, the ellipsis and 80, which makes 161.
    if (item.size() > 160) item = item.left(80) + QChar(0x2026) + item.right(80);
    text += (i ? "\n" : "") + item.toStdString();
  }
  if (items.size() > kMaxNamed)
    text += "\n" + FormatMessage1(LoadResourceString(partiva::str::kAndMore), std::to_string(items.size() - kMaxNamed));
  return text;
}

}  // namespace

// The layout is the magic, the number of paths, then each path as its length and bytes. The single
// path "/a" takes 8 + 4 + 4 + 2 = 18 bytes. Limits are not checked here; FilesToHandOver applies
// them first.
std::string EncodeOpenRequest(const std::vector<std::string>& paths) {
  std::string out(kMagic, kMagicSize);
  PutU32(out, static_cast<uint32_t>(paths.size()));
  for (const std::string& p : paths) {
    PutU32(out, static_cast<uint32_t>(p.size()));
    out += p;
  }
  return out;
}

// Returns 1 for a whole request, 0 when more bytes are needed and -1 when no further bytes could
// make it valid. It starts from the beginning each time, so the caller passes everything received
// so far.
int DecodeOpenRequest(const std::string& bytes, std::vector<std::string>* paths) {
  // Compares as much of the magic as has arrived, so a stranger is refused at the first wrong byte
  // and an empty buffer just waits.
  size_t have = std::min(bytes.size(), kMagicSize);
  if (bytes.compare(0, have, kMagic, have) != 0) return -1;
  if (bytes.size() < kMagicSize) return 0;
  size_t pos = kMagicSize;
  uint32_t count = 0;
  if (!GetU32(bytes, pos, count)) return 0;
  if (count == 0 || count > kMaxPaths) return -1;
  std::vector<std::string> found;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t len = 0;
    if (!GetU32(bytes, pos, len)) return 0;
    if (len == 0 || len > kMaxPathBytes) return -1;
    size_t avail = std::min<size_t>(bytes.size() - pos, len);
    // Guards path[0] below when the length has arrived but none of the path has.
    if (avail == 0) return 0;
    std::string path = bytes.substr(pos, avail);
    // Checked on a partial path too, so a relative one is refused without waiting for its end.
    if (path[0] != '/' || path.find('\0') != std::string::npos) return -1;
    if (avail < len) return 0;
    pos += len;
    found.push_back(std::move(path));
  }
  // A connection carries exactly one request; extra bytes make it malformed.
  if (pos != bytes.size()) return -1;
  if (paths) *paths = std::move(found);
  return 1;
}

// An empty result means that there is no usable folder; HandOverFiles and Listen both refuse it,
// and the editor then runs without sharing.
std::string InstanceSocketPath() {
  std::string folder;
  if (!GetTempFolder(folder)) return std::string();
  return folder + "partiva-editor.socket";
}

// Returns the files as absolute paths, since the running editor may have another current folder.
// An empty result means that this start does its own work.
std::vector<std::string> FilesToHandOver(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string cwd;
  for (const std::string& a : args) {
    // Printing stays with this start, so one print switch cancels the handing over of all the
    // files.
    if (IsPrintSwitch(a)) return {};
    if (a.empty() || IsSwitch(a)) continue;
    if (a[0] == '/') {
      files.push_back(a);
      continue;
    }
    if (cwd.empty()) {
      std::vector<char> buf(4096);
      while (!getcwd(buf.data(), buf.size())) {
        // ERANGE only means that the buffer is too small, so it is doubled; after another error
        // relative names cannot be resolved.
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
      }
      cwd = buf.data();
      // The root folder already ends in a slash. From "/tmp" the name "a" becomes "/tmp/a", and
      // ".." parts are left as they are.
      if (cwd.back() != '/') cwd += '/';
    }
    files.push_back(cwd + a);
  }
  for (const std::string& f : files)
    if (f.size() > kMaxPathBytes) return {};
  if (files.size() > kMaxPaths) return {};
  return files;
}

constexpr int kAnswerWaitMs = 60000;

bool HandOverFiles(const std::string& socketPath, const std::vector<std::string>& paths, int timeoutMs) {
  if (socketPath.empty() || paths.empty()) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Equal length is refused too, which leaves room for the terminating zero that the cleared
  // structure supplies.
  if (socketPath.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = false;
  uid_t peer = 0;
  // Set before connecting, so the time spent there counts against the sending.
  const int64_t deadline = NowMs() + timeoutMs;
  // Only an editor of this very user is given the files.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && PeerUid(fd, peer) &&
      peer == geteuid()) {
    std::string request = EncodeOpenRequest(paths);
    size_t sent = 0;
    while (sent < request.size() && WaitFor(fd, POLLOUT, deadline)) {
      // MSG_NOSIGNAL makes a closed connection an error return; otherwise SIGPIPE could end the
      // program. A short send is continued from sent.
      ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    // Once the editor holds the whole request it will open the files, however
    // busy it is now: giving up early would open them in two editors. So the
    // answer is awaited far longer than the connection was.
    char answer = 0;
    const int64_t answerDeadline = NowMs() + std::max(timeoutMs, kAnswerWaitMs);
    while (sent == request.size() && WaitFor(fd, POLLIN, answerDeadline)) {
      ssize_t n = recv(fd, &answer, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      // A connection closed without an answer gives n == 0 and so false at once, and the caller
      // opens the files itself.
      ok = n == 1 && answer == kAck;
      break;
    }
  }
  close(fd);
  return ok;
}

void OpenHandedOverFiles(const std::vector<std::string>& paths) {
  COrviDTMApp* app = GetOrviApp();
  CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
  if (!frame) return;
  // Both lists live outside the block, so they can be shown after the earlier message handlers are
  // back in place.
  std::vector<std::string> missing, said;
  {
    // What the opening says, told through the program's services (the
    // documents, the template) or the libraries' message handler (a reader
    // of another format), is gathered into one message.
    auto collect = [&](const std::string& text) { said.push_back(text); };
    ScopedMessageHandler gather(collect);
    Services& services = app->GetServices();
    struct Restore {
      Services& services;
      std::function<void(const std::string&)> previous;
      // Done in a destructor so that the earlier handler returns even if opening a file throws.
      ~Restore() { services.showMessage = std::move(previous); }
    } const restore{services, std::exchange(services.showMessage, collect)};
    for (const std::string& path : paths) {
      struct stat st;
      // Only a file that is not there counts as missing; after other errors, such as a refused
      // permission, OpenDocumentFile still gets its try.
      if (stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        missing.push_back(DisplayPath(path));
        continue;
      }
      app->OpenDocumentFile(path);
    }
  }
  if (!missing.empty()) ShowMessage(FormatMessage1(LoadResourceString(partiva::str::kFilesNotFound), ListOf(missing)));
  if (said.size() == 1) {
    ShowMessage(said.front());
  } else if (!said.empty()) {
    std::vector<std::string> shown;
    // The added line break leaves an empty line between messages once ListOf joins them.
    for (const std::string& text : said) shown.push_back(text + "\n");
    ShowMessage(ListOf(shown));
  }
  if (frame->isMinimized()) frame->showNormal();
  frame->raise();
  frame->activateWindow();
}

InstanceServer::InstanceServer(OpenHandler onOpen, uid_t allowedUid, ReadyCheck canOpen)
    : m_OnOpen(std::move(onOpen)),
      m_AllowedUid(allowedUid),
      m_CanOpen(std::move(canOpen)),
      m_pServer(new QLocalServer(this)),
      m_pRetry(new QTimer(this)) {
  m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_pServer, &QLocalServer::newConnection, this, &InstanceServer::OnNewConnection);
  // Deliver starts the timer again itself for as long as requests are waiting.
  m_pRetry->setSingleShot(true);
  m_pRetry->setInterval(250);
  connect(m_pRetry, &QTimer::timeout, this, &InstanceServer::Deliver);
}

void InstanceServer::Deliver() {
  while (!m_Pending.empty() && (!m_CanOpen || m_CanOpen())) {
    // Taken off the queue before the callback, so that a nested call of Deliver during the opening
    // cannot open the same files twice.
    std::vector<std::string> paths = std::move(m_Pending.front());
    m_Pending.pop_front();
    m_nPendingPaths -= paths.size();
    if (m_OnOpen) m_OnOpen(paths);
  }
  if (!m_Pending.empty() && !m_pRetry->isActive()) m_pRetry->start();
}

InstanceServer::~InstanceServer() {
  // The connections (children of the server) go while their buffers exist.
  m_pServer->close();
  delete m_pServer;
}

bool InstanceServer::Listen(const std::string& socketPath) {
  if (socketPath.empty()) return false;
  const QString name = QString::fromLocal8Bit(socketPath.data(), static_cast<qsizetype>(socketPath.size()));
  // When an editor answers there, it stays the one (listening would put a
  // new socket file in its place). Otherwise a file there was left behind.
  QLocalSocket probe;
  probe.connectToServer(name);
  if (probe.waitForConnected(1000)) {
    probe.abort();
    return false;
  }
  QLocalServer::removeServer(name);
  return m_pServer->listen(name);
}

void InstanceServer::OnNewConnection() {
  while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
    uid_t peer = 0;
    if (!PeerUid(static_cast<int>(socket->socketDescriptor()), peer) || peer != m_AllowedUid ||
        m_Requests.size() >= kMaxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Creates an empty buffer, and its entry counts towards kMaxConnections from now on.
    m_Requests[socket];
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The pointer serves only as a key here, since the socket is already being destroyed.
    connect(socket, &QObject::destroyed, this, [this, socket] { m_Requests.erase(socket); });
    // The limit runs from the accepting, not from the last byte. With the socket as context the
    // timer is dropped if the socket goes first.
    QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    // Bytes that came before readyRead was connected would otherwise raise no signal here.
    if (socket->bytesAvailable() > 0) OnReadyRead(socket);
  }
}

void InstanceServer::OnReadyRead(QLocalSocket* socket) {
  auto it = m_Requests.find(socket);
  if (it == m_Requests.end()) return;
  std::string& buffer = it->second;
  QByteArray data = socket->readAll();
  buffer.append(data.constData(), static_cast<size_t>(data.size()));
  std::vector<std::string> paths;
  int state = DecodeOpenRequest(buffer, &paths);
  if (state == 0) return;
  // A request is answered once; anything more, or anything malformed, ends
  // the connection.
  disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
  // From here on buffer is no longer valid; the paths have already been moved out of it.
  m_Requests.erase(it);
  // A request that cannot wait (too many wait already) is not answered: its
  // start then opens the files itself.
  if (state < 0 || m_Pending.size() >= kMaxPendingRequests || m_nPendingPaths + paths.size() > kMaxPendingPaths) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  // Sent before the files are opened, because opening may have to wait for a dialog to close while
  // the other start is waiting for this byte.
  socket->write(&kAck, 1);
  socket->flush();
  // Unlike abort, this lets a pending acknowledgement go out before closing.
  socket->disconnectFromServer();
  m_nPendingPaths += paths.size();
  m_Pending.push_back(std::move(paths));
  Deliver();
}

SingleInstance::SingleInstance(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const std::string socketPath = InstanceSocketPath();
  std::vector<std::string> files = FilesToHandOver(args);
  // A start without files skips this and goes on to listen.
  if (!files.empty() && HandOverFiles(socketPath, files)) {
    m_bHandedOver = true;
    return;
  }
  m_pServer = std::make_unique<InstanceServer>(
      [](const std::vector<std::string>& paths) { OpenHandedOverFiles(paths); }, geteuid(), &CanOpenNow);
  // Listening also fails when another editor answers at the socket; this one then runs without a
  // server.
  if (!m_pServer->Listen(socketPath)) m_pServer.reset();
}

SingleInstance::~SingleInstance() = default;

}  // namespace partiva
