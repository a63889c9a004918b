#pragma once
// One editor per user: a start that names score files hands them to the
// editor already running for the same user, which opens each as a score
// window; the new start then ends. Without a running editor the start goes
// on as usual and becomes the one that later starts hand their files to.
//
// The editor listens on a local socket in the user's private temporary
// folder ($XDG_RUNTIME_DIR). It answers only peers of its own user (checked
// from the connection's credentials) and drops any message that is not a
// well-formed request. Paths travel as bytes, exactly as the command line
// gave them, made absolute against the starting program's folder.
//
// Request: "PTVOPEN1", a 32-bit little-endian count (1 to kMaxPaths), then
// per path a 32-bit little-endian length (1 to kMaxPathBytes) and the bytes
// (absolute, no NUL). The editor answers the byte 'K' once it has the files.
#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace partiva {

inline constexpr size_t kMaxPaths = 1024;
inline constexpr size_t kMaxPathBytes = 4096;
// While the editor cannot open files (a modal dialog is up), requests wait:
// at most this many, with this many paths in all. A request beyond that is
// refused unanswered, so its start opens the files in an editor of its own.
inline constexpr size_t kMaxPendingRequests = 16;
inline constexpr size_t kMaxPendingPaths = kMaxPaths;
// Connections read at once; one more is closed at once.
inline constexpr size_t kMaxConnections = 8;

std::string EncodeOpenRequest(const std::vector<std::string>& paths);
// Parses a whole request. Returns 1 when `bytes` is one complete request
// (its paths in `paths`), 0 when it is a correct beginning of one, -1 when
// it can never become one.
int DecodeOpenRequest(const std::string& bytes, std::vector<std::string>* paths);

// The socket of this user's editor; empty when the user has no private
// folder for it.
std::string InstanceSocketPath();

// The score files a start names (command-line arguments after the program
// name, as bytes), made absolute. Empty when there are none, and when the
// command line asks for printing (that start runs on its own).
std::vector<std::string> FilesToHandOver(const std::vector<std::string>& args);

// Hands `paths` to the editor listening on `socketPath`. True once that
// editor has confirmed it has them; false when none listens there, it is
// another user's, or it does not answer within `timeoutMs`.
bool HandOverFiles(const std::string& socketPath, const std::vector<std::string>& paths, int timeoutMs = 3000);

// The listening side. `onOpen` gets the paths of each well-formed request
// from a peer whose user id is `allowedUid`, in the order they came, as soon
// as `canOpen` says the editor can open them (always, without it).
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  using OpenHandler = std::function<void(const std::vector<std::string>&)>;
  using ReadyCheck = std::function<bool()>;
  explicit InstanceServer(OpenHandler onOpen, uid_t allowedUid, ReadyCheck canOpen = {});
  ~InstanceServer() override;

  // Listens on `socketPath`; a socket file left behind by an editor that is
  // gone is replaced, a live one is not. False when it cannot listen.
  bool Listen(const std::string& socketPath);

 private:
  void OnNewConnection();
  void OnReadyRead(QLocalSocket* socket);
  // Hands the waiting requests over while the editor can open them.
  void Deliver();

  OpenHandler m_OnOpen;
  uid_t m_AllowedUid;
  ReadyCheck m_CanOpen;
  QLocalServer* m_pServer;
  // What each connection has sent so far.
  std::map<QLocalSocket*, std::string> m_Requests;
  // Answered requests not yet opened, and their paths in all.
  std::deque<std::vector<std::string>> m_Pending;
  size_t m_nPendingPaths = 0;
  QTimer* m_pRetry;
};

// Opens `paths` in the running editor: the files that are not there are
// named in one message, and what opening the others says is gathered into
// one more, rather than one box per file.
void OpenHandedOverFiles(const std::vector<std::string>& paths);

// What main() does at start-up, after the application object of Qt exists:
// hand the command line's files to a running editor (true: this start is
// done), or else listen for later starts' files, which then open in the
// application's main frame.
class SingleInstance {
 public:
  SingleInstance(int argc, char** argv);
  ~SingleInstance();
  bool HandedOver() const { return m_bHandedOver; }

 private:
  bool m_bHandedOver = false;
  std::unique_ptr<InstanceServer> m_pServer;
};

}  // namespace partiva
