#include "platform/FileIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "StringIds.h"
#include "StringTable.h"
#include "platform/RewriteCopy.h"
#include "platform/TextEncoding.h"

namespace partiva {
namespace {

// The faults of the process, met by writers given none of their own (see
// SetAtomicWriteFailureForTesting for why they are the process's).
AtomicWriteFaults g_processFaults;

const AtomicWriteFaults& FaultsOf(const AtomicWriteFaults* faults) { return faults ? *faults : g_processFaults; }

std::string ErrnoText(int err) { return SystemErrorText(err); }

const std::string& Text(unsigned nID) { return LoadResourceString(nID); }

bool Injected(const AtomicWriteFaults* faults, AtomicWriteStep step, std::string& error) {
  const AtomicWriteFaults& f = FaultsOf(faults);
  if (f.beforeStep) f.beforeStep(step);
  if (f.failAt != step) return false;
  error = "書き込みに失敗しました（テスト用の障害）。";
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void SetAtomicWriteFailureForTesting(AtomicWriteStep step) { g_processFaults.failAt = step; }
void SetNamedTemporaryFilesForTesting(bool named) { g_processFaults.namedTemporaryFiles = named; }

namespace {

bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    if (c < 0x80)
      n = 0;
    else if (c >= 0xC2 && c <= 0xDF)
      n = 1;
    else if (c >= 0xE0 && c <= 0xEF)
      n = 2;
    else if (c >= 0xF0 && c <= 0xF4)
      n = 3;
    else
      return false;
    for (size_t k = 1; k <= n; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

std::string DisplayPath(const std::string& path) {
  if (IsUtf8(path)) return path;
  bool ok = false;
  std::string sjis = SjisToUtf8(path, &ok);
  if (ok) return sjis;
  // Neither: keep the valid parts and mark the rest.
  std::string out;
  for (unsigned char c : path) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else
      out += "\xEF\xBF\xBD";
  }
  return out;
}
void SetAtomicWriteStepHookForTesting(void (*hook)(AtomicWriteStep)) {
  g_processFaults.beforeStep = hook ? std::function<void(AtomicWriteStep)>(hook) : nullptr;
}

std::string SystemErrorText(int err) {
  switch (err) {
    case ENOENT:
      return "ファイルまたはフォルダーが見つかりません。";
    case EACCES:
    case EPERM:
      return "アクセスが拒否されました。";
    case EROFS:
      return "読み取り専用のドライブには書き込めません。";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "ディスクの空き容量が足りません。";
    case EISDIR:
      return "同じ名前のフォルダーがあります。";
    case ENOTDIR:
      return "パスの途中にフォルダーではないものがあります。";
    case ENAMETOOLONG:
      return "ファイル名が長すぎます。";
    case EEXIST:
      return "同じ名前のファイルがすでにあります。";
    case EBUSY:
    case ETXTBSY:
      return "ファイルが使用中です。";
    case EMFILE:
    case ENFILE:
      return "開いているファイルが多すぎます。";
    case EIO:
      return "ディスクの読み書きでエラーが発生しました。";
    case EFBIG:
      return "ファイルが大きすぎます。";
    case ELOOP:
      return "シンボリックリンクが多すぎます。";
    case ENOMEM:
      return "メモリが足りません。";
    case EINVAL:
      return "このファイル名は使えません。";
    default:
      return "システムエラー（コード " + std::to_string(err) + "）が発生しました。";
  }
}

#ifndef _WIN32

namespace {

// Retries a call interrupted by a signal.
template <class F>
auto NoIntr(F f) {
  decltype(f()) r;
  do r = f();
  while (r < 0 && errno == EINTR);
  return r;
}

bool WriteAll(int fd, const char* p, size_t left, off_t at = -1) {
  while (left > 0) {
    ssize_t n = NoIntr([&] { return at < 0 ? write(fd, p, left) : pwrite(fd, p, left, at); });
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
    if (at >= 0) at += n;
  }
  return true;
}

// The new contents of a file, in order: one piece for a string, or the
// pieces a caller built without joining them.
using Pieces = std::span<const std::string_view>;

size_t TotalSize(Pieces data) {
  size_t n = 0;
  for (std::string_view piece : data) n += piece.size();
  return n;
}

bool WriteAll(int fd, Pieces data, off_t at = -1) {
  for (std::string_view piece : data) {
    if (!WriteAll(fd, piece.data(), piece.size(), at)) return false;
    if (at >= 0) at += static_cast<off_t>(piece.size());
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

// Eight characters for a temporary name.
std::string RandomSuffix() {
  // One generator per thread: saves may run on a worker thread too.
  thread_local std::mt19937_64 rng{std::random_device{}() ^ static_cast<uint64_t>(getpid())};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s;
  for (int i = 0; i < 8; ++i) s += kChars[rng() % (sizeof kChars - 1)];
  return s;
}

// Temporary names are short and fixed in length, so any name the file
// system accepts for the target can be saved; the process id lets a later
// save clear what a killed one left behind on file systems without unnamed
// files.
constexpr char kTempPrefix[] = ".ptv-save-";

std::string TempNameIn(const std::string& folder) {
  return folder + "/" + kTempPrefix + std::to_string(getpid()) + "-" + RandomSuffix();
}

// Named temporary files of this process, for the signal handler that
// removes them when the process is asked to end.
struct TempSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a path
  char path[4096];
};
constexpr int kTempSlots = 32;
TempSlot g_tempSlots[kTempSlots];
std::atomic<bool> g_tempCleanup{false};

void RememberTemporaryFile(const std::string& path) {
  if (path.empty() || path.size() >= sizeof g_tempSlots[0].path) return;
  for (TempSlot& slot : g_tempSlots) {
    int expected = 0;
    if (!slot.state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(2);
    return;
  }
}

void ForgetTemporaryFile(const std::string& path) {
  if (path.empty()) return;
  for (TempSlot& slot : g_tempSlots) {
    if (slot.state.load() == 2 && path == slot.path) {
      slot.state.store(0);
      return;
    }
  }
}

struct sigaction g_previousTerm[3];
constexpr int kEndSignals[3] = {SIGTERM, SIGINT, SIGHUP};

void OnEndSignal(int sig) {
  for (TempSlot& slot : g_tempSlots)
    if (slot.state.load() == 2) unlink(slot.path);
  for (int i = 0; i < 3; ++i)
    if (kEndSignals[i] == sig) sigaction(sig, &g_previousTerm[i], nullptr);
  raise(sig);
}

// Removes temporary files of saves whose process no longer runs.
void ClearDeadTempFiles(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  const size_t prefix = sizeof kTempPrefix - 1;
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (std::strncmp(name, kTempPrefix, prefix) != 0) continue;
    // Backups of an interrupted in-place save hold the user's old contents.
    const size_t len = std::strlen(name);
    if (len > 4 && std::strcmp(name + len - 4, ".bak") == 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name + prefix, &end, 10);
    if (pid <= 0 || !end || *end != '-') continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::string full = folder + "/" + name;
    struct stat st;
    if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) unlink(full.c_str());
  }
  closedir(d);
}

// Follows symbolic links from `path` to the file they finally name (which
// may not exist yet). Relative link texts count from the link's folder.
bool ResolveLinks(const std::string& path, std::string& target, std::string& error) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0) {
      error = ErrnoText(errno);
      return false;
    }
    link.resize(static_cast<size_t>(n));
    target = (!link.empty() && link[0] == '/') ? link : FolderOf(target) + "/" + link;
  }
  error = ErrnoText(ELOOP);
  return false;
}

// The new contents of a file: pieces in memory, or the whole of a file
// written before (the stream writer's temporary file).
struct NewContents {
  Pieces pieces;
  int fd = -1;
  uint64_t size = 0;
};

// The chunk hashes of the new contents, for the copy of the old ones.
bool HashContents(const NewContents& data, std::vector<uint64_t>& hashes) {
  ChunkHasher hasher;
  if (data.fd < 0) {
    for (std::string_view piece : data.pieces) hasher.Add(piece.data(), piece.size());
  } else {
    std::vector<char> buf(1 << 20);
    for (uint64_t at = 0; at < data.size;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(data.size - at, buf.size()));
      const ssize_t n = NoIntr([&] { return pread(data.fd, buf.data(), want, static_cast<off_t>(at)); });
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return false;
      }
      hasher.Add(buf.data(), static_cast<size_t>(n));
      at += static_cast<uint64_t>(n);
    }
  }
  hashes = hasher.Finish();
  return true;
}

// Writes the new contents over `fd` from its start in slices, telling the
// copy of the old contents after each that the rewrite still runs, then
// cuts the file to the new length.
bool WriteSlices(int fd, const NewContents& data, const RewriteCopy& copy) {
  uint64_t at = 0;
  if (data.fd >= 0) {
    while (at < data.size) {
      const uint64_t n = std::min(data.size - at, kRewriteSlice);
      if (!CopyFileBytes(data.fd, at, fd, at, n)) return false;
      at += n;
      copy.Touch();
    }
  } else {
    for (std::string_view piece : data.pieces) {
      for (size_t done = 0; done < piece.size();) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size() - done, kRewriteSlice));
        if (!WriteAll(fd, piece.data() + done, n, static_cast<off_t>(at))) return false;
        done += n;
        at += n;
        copy.Touch();
      }
    }
  }
  return NoIntr([&] { return ftruncate(fd, static_cast<off_t>(data.size)); }) == 0;
}

// Rewrites `target` in place, so its inode (hard links, owner, group, mode,
// everything else attached to it) stays. A complete copy of the old
// contents goes into the state folder first and stays there until the new
// contents are on disk (see RewriteCopy); without it nothing is written. A
// failure puts the old contents back.
bool WriteInPlace(const std::string& target, const NewContents& data, std::string& error,
                  const AtomicWriteFaults* faults) {
  int fd = NoIntr([&] { return open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  if (fd < 0) {
    error = ErrnoText(errno);
    return false;
  }
  struct stat st;
  std::vector<uint64_t> hashes;
  if (fstat(fd, &st) != 0 || !HashContents(data, hashes)) {
    error = ErrnoText(errno);
    close(fd);
    return false;
  }
  RewriteCopy copy;
  if (!copy.Make(target, fd, st, data.size, hashes, error)) {
    close(fd);
    return false;
  }
  bool ok = !Injected(faults, AtomicWriteStep::Write, error) && WriteSlices(fd, data, copy);
  if (ok && (Injected(faults, AtomicWriteStep::Sync, error) || fsync(fd) != 0)) ok = false;
  if (!ok) {
    const std::string why = error.empty() ? ErrnoText(errno) : error;
    if (copy.PutBack(fd)) {
      error = why + "\n" + Text(str::kWriteFailedRestored);
      copy.Drop();
    } else {
      const std::string kept = copy.Keep(target);
      error = why + "\n" + FormatMessage1(Text(str::kWriteFailedBackupKept), DisplayPath(kept.empty() ? copy.GetPath() : kept));
    }
    close(fd);
    return false;
  }
  close(fd);
  copy.Drop();
  return true;
}

// The file-creation mask, read once while the program starts and no other
// thread runs: reading it means setting it, which must never happen while a
// worker (autosave, export) may be creating a file.
const mode_t kProcessUmask = [] {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}();

enum class TempResult { Ok, Failed, UseInPlace };

// The rename road: the new contents go into a new file beside the target,
// which then takes the target's name.
TempResult WriteByRename(const std::string& target, Pieces data, const struct stat* old, std::string& error,
                         const AtomicWriteFaults* faults) {
  const std::string folder = FolderOf(target);
  ClearDeadTempFiles(folder);
  const mode_t mode = old ? (old->st_mode & 07777) : static_cast<mode_t>(0666 & ~kProcessUmask);

  bool unnamed = false;
  std::string tmp;
  int fd = -1;
  if (Injected(faults, AtomicWriteStep::Create, error)) return TempResult::Failed;
#ifdef O_TMPFILE
  if (!FaultsOf(faults).namedTemporaryFiles)
    fd = NoIntr([&] { return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
  unnamed = fd >= 0;
#endif
  if (fd < 0) {
    const int why = errno;
    if (why == EACCES || why == EPERM) {
      if (old) return TempResult::UseInPlace;  // the folder takes no new files; the file may still be written
      error = ErrnoText(why);
      return TempResult::Failed;
    }
    for (int tries = 0; tries < 16 && fd < 0; ++tries) {
      tmp = TempNameIn(folder);
      fd = NoIntr([&] { return open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      if ((errno == EACCES || errno == EPERM) && old) return TempResult::UseInPlace;
      error = ErrnoText(errno);
      return TempResult::Failed;
    }
    RememberTemporaryFile(tmp);
  }
  // The name is forgotten however this ends (the file is gone or renamed).
  struct Forget {
    std::string& name;
    ~Forget() { ForgetTemporaryFile(name); }
  } forget{tmp};
  auto fail = [&](const std::string& why) {
    error = why;
    close(fd);
    if (!tmp.empty()) unlink(tmp.c_str());
    return TempResult::Failed;
  };
  // Owner and group follow the old file; when they cannot, the old file is
  // rewritten in place instead of being replaced by one of ours.
  if (old && (old->st_uid != geteuid() || old->st_gid != getegid()) && fchown(fd, old->st_uid, old->st_gid) != 0) {
    close(fd);
    if (!tmp.empty()) unlink(tmp.c_str());
    return TempResult::UseInPlace;
  }
  if (fchmod(fd, mode) != 0) return fail(ErrnoText(errno));

  if (Injected(faults, AtomicWriteStep::Write, error)) return fail(error);
  if (!WriteAll(fd, data)) return fail(ErrnoText(errno));
  if (Injected(faults, AtomicWriteStep::Sync, error)) return fail(error);
  if (fsync(fd) != 0) return fail(ErrnoText(errno));
  if (Injected(faults, AtomicWriteStep::Rename, error)) return fail(error);
  if (unnamed) {
    // The complete file gets a name only now; from the name to the rename
    // is two system calls.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    bool linked = false;
    for (int tries = 0; tries < 16 && !linked; ++tries) {
      tmp = TempNameIn(folder);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        linked = true;
        break;
      }
      if (errno == EEXIST) continue;
#ifdef AT_EMPTY_PATH
      if (linkat(fd, "", AT_FDCWD, tmp.c_str(), AT_EMPTY_PATH) == 0) {
        linked = true;
        break;
      }
#endif
      break;
    }
    if (!linked) {
      tmp.clear();
      return fail(ErrnoText(errno));
    }
    RememberTemporaryFile(tmp);
  }
  if (close(fd) != 0) {
    error = ErrnoText(errno);
    unlink(tmp.c_str());
    return TempResult::Failed;
  }
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    const int why = errno;
    unlink(tmp.c_str());
    if ((why == EACCES || why == EPERM || why == EBUSY) && old) return TempResult::UseInPlace;
    error = ErrnoText(why);
    return TempResult::Failed;
  }
  SyncFolder(folder);
  return TempResult::Ok;
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  std::string full;
  if (!path.empty() && path[0] == '/') {
    full = path;
  } else {
    std::string cwd(4096, '\0');
    while (!getcwd(cwd.data(), cwd.size())) {
      if (errno != ERANGE) return path;
      cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    full = cwd + "/" + path;
  }
  // Resolve "." and ".." by name and drop doubled separators.
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= full.size()) {
    size_t slash = full.find('/', pos);
    if (slash == std::string::npos) slash = full.size();
    std::string part = full.substr(pos, slash - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    pos = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string PathAsOnDisk(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) == 0) return path;
  std::string out;
  size_t pos = 0;
  bool changed = false;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(pos, slash - pos);
    std::string next = out + part;
    std::string sjis;
    if (!part.empty() && lstat(next.c_str(), &st) != 0 && IsUtf8(part) && Utf8ToSjis(part, sjis) && sjis != part &&
        lstat((out + sjis).c_str(), &st) == 0) {
      next = out + sjis;
      changed = true;
    }
    out = next;
    if (slash < path.size()) out += '/';
    pos = slash + 1;
  }
  return changed && lstat(out.c_str(), &st) == 0 ? out : path;
}

std::string CanonicalPath(const std::string& path) {
  std::string full = AbsolutePath(path);
  if (char* real = realpath(full.c_str(), nullptr)) {
    std::string out(real);
    std::free(real);
    return out;
  }
  return full;
}

namespace {

// Opens `path` for reading if it is a regular file of at most `maxSize`
// bytes: the descriptor, or -1 with the reason in `error`.
int OpenForReading(const std::string& path, size_t maxSize, struct stat& st, std::string& error) {
  // Without O_NONBLOCK opening a named pipe waits for a writer for ever.
  int fd = NoIntr([&] { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) {
    error = ErrnoText(errno);
    return -1;
  }
  if (fstat(fd, &st) != 0) {
    error = ErrnoText(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = Text(str::kCannotOpenNonRegularFile);
  } else if (static_cast<uint64_t>(st.st_size) > maxSize) {
    error = FormatMessage1(Text(str::kFileTooLarge), std::to_string(maxSize));
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

// Reads what is left of `fd` into `out` (expecting `expected` bytes).
bool ReadRest(int fd, size_t expected, size_t maxSize, std::string& out, std::string& error) {
  bool ok = true;
  try {
    out.reserve(expected);
    char buf[1 << 16];
    for (;;) {
      ssize_t n = NoIntr([&] { return read(fd, buf, sizeof buf); });
      if (n < 0) {
        error = ErrnoText(errno);
        ok = false;
        break;
      }
      if (n == 0) break;
      // The file may grow while it is read.
      if (out.size() + static_cast<size_t>(n) > maxSize) {
        error = FormatMessage1(Text(str::kFileTooLarge), std::to_string(maxSize));
        ok = false;
        break;
      }
      out.append(buf, static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    error = Text(str::kOutOfMemory);
    ok = false;
  }
  if (!ok) std::string().swap(out);
  return ok;
}

// What a FileCutShortGuard reports, read by the signal handler.
struct CutShortReport {
  std::atomic<uintptr_t> begin{0}, end{0};
  const char* text = nullptr;
  size_t length = 0;
  int exitCode = 1;
  struct sigaction previous = {};
};
CutShortReport g_cutShort;

void OnSigbus(int, siginfo_t* info, void*) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  if (at >= g_cutShort.begin.load() && at < g_cutShort.end.load()) {
    for (size_t done = 0; done < g_cutShort.length;) {
      const ssize_t n = write(STDERR_FILENO, g_cutShort.text + done, g_cutShort.length - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(g_cutShort.exitCode);
  }
  // Not the guarded mapping: the handling from before takes over, and the
  // faulting access runs again under it.
  sigaction(SIGBUS, &g_cutShort.previous, nullptr);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& out, std::string& error, size_t maxSize) {
  out.clear();
  struct stat st;
  const int fd = OpenForReading(path, maxSize, st, error);
  if (fd < 0) return false;
  const bool ok = ReadRest(fd, static_cast<size_t>(st.st_size), maxSize, out, error);
  close(fd);
  return ok;
}

FileView::~FileView() {
  if (m_bMapped) munmap(const_cast<char*>(m_pData), m_nSize);
}

bool FileView::Open(const std::string& path, std::string& error, size_t maxSize) {
  struct stat st;
  const int fd = OpenForReading(path, maxSize, st, error);
  if (fd < 0) return false;
  const size_t size = static_cast<size_t>(st.st_size);
  if (size > 0) {
    // The pages are put in place at once: the reader then takes no fault.
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p != MAP_FAILED) {
      close(fd);
      m_pData = static_cast<const char*>(p);
      m_nSize = size;
      m_bMapped = true;
      return true;
    }
  }
  // An empty file, or one the file system cannot map: read.
  const bool ok = ReadRest(fd, size, maxSize, m_Copy, error);
  close(fd);
  m_pData = m_Copy.data();
  m_nSize = m_Copy.size();
  return ok;
}

FileCutShortGuard::FileCutShortGuard(const FileView& view, const std::string& message, int exitCode) {
  if (!view.IsMapped()) return;
  m_Text = message + "\n";
  g_cutShort.text = m_Text.data();
  g_cutShort.length = m_Text.size();
  g_cutShort.exitCode = exitCode;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(view.data());
  g_cutShort.begin.store(begin);
  // The mapping reaches to the end of its last page.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  g_cutShort.end.store((begin + view.size() + page - 1) & ~(page - 1));
  struct sigaction sa = {};
  sa.sa_sigaction = &OnSigbus;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  m_bActive = sigaction(SIGBUS, &sa, &g_cutShort.previous) == 0;
}

FileCutShortGuard::~FileCutShortGuard() {
  if (!m_bActive) return;
  sigaction(SIGBUS, &g_cutShort.previous, nullptr);
  g_cutShort.begin.store(0);
  g_cutShort.end.store(0);
}

namespace {

bool WriteAtomically(const std::string& path, Pieces data, std::string& error, const AtomicWriteFaults* faults) {
  error.clear();
  std::string target;
  if (!ResolveLinks(path, target, error)) return false;
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) {
      error = Text(str::kCannotSaveNonRegularFile);
      return false;
    }
    // The write bits count even for a user the system would let through.
    if ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
      error = Text(str::kReadOnlyFile);
      return false;
    }
  }
  TempResult r = TempResult::UseInPlace;
  if (!exists || st.st_nlink <= 1) r = WriteByRename(target, data, exists ? &st : nullptr, error, faults);
  if (r == TempResult::UseInPlace) {
    error.clear();
    return WriteInPlace(target, NewContents{data, -1, TotalSize(data)}, error, faults);
  }
  return r == TempResult::Ok;
}

// Checks a target before it is replaced: the file the links lead to, and
// whether it exists (`st`). False with the reason of the refusal.
bool CheckTarget(const std::string& path, std::string& target, struct stat& st, bool& exists, std::string& error) {
  if (!ResolveLinks(path, target, error)) return false;
  exists = stat(target.c_str(), &st) == 0;
  if (!exists) return true;
  if (!S_ISREG(st.st_mode)) {
    error = Text(str::kCannotSaveNonRegularFile);
    return false;
  }
  if ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
    error = Text(str::kReadOnlyFile);
    return false;
  }
  return true;
}

// A new file in `folder` for reading and writing: unnamed where the file
// system allows (`tmp` stays empty), else under a temporary name. -1 with
// errno set when the folder takes none.
int MakeTempFile(const std::string& folder, std::string& tmp, const AtomicWriteFaults* faults) {
  tmp.clear();
  int fd = -1;
#ifdef O_TMPFILE
  if (!FaultsOf(faults).namedTemporaryFiles) {
    fd = NoIntr([&] { return open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
    if (fd >= 0) return fd;
    if (errno == EACCES || errno == EPERM) return -1;
  }
#endif
  for (int tries = 0; tries < 16 && fd < 0; ++tries) {
    tmp = TempNameIn(folder);
    fd = NoIntr([&] { return open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) tmp.clear();
  return fd;
}

// Gives the unnamed file `fd` a temporary name in `folder`.
bool NameTempFile(int fd, const std::string& folder, std::string& tmp) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int tries = 0; tries < 16; ++tries) {
    tmp = TempNameIn(folder);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) continue;
#ifdef AT_EMPTY_PATH
    if (linkat(fd, "", AT_FDCWD, tmp.c_str(), AT_EMPTY_PATH) == 0) return true;
#endif
    break;
  }
  tmp.clear();
  return false;
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
  bool expected = false;
  if (!g_tempCleanup.compare_exchange_strong(expected, true)) return;
  for (int i = 0; i < 3; ++i) {
    struct sigaction now {};
    if (sigaction(kEndSignals[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(kEndSignals[i], &sa, &g_previousTerm[i]);
  }
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (m_nFd >= 0) close(m_nFd);
  m_nFd = -1;
  if (!m_strTemp.empty()) unlink(m_strTemp.c_str());
  ForgetTemporaryFile(m_strTemp);
  m_strTemp.clear();
}

bool AtomicFileWriter::Open(const std::string& path, std::string& error) {
  Discard();
  error.clear();
  struct stat st {};
  bool exists = false;
  if (!CheckTarget(path, m_strTarget, st, exists, error)) return false;
  m_bExists = exists;
  m_bInPlace = exists && st.st_nlink > 1;
  if (Injected(m_pFaults, AtomicWriteStep::Create, error)) return false;
  if (!m_bInPlace) {
    const std::string folder = FolderOf(m_strTarget);
    ClearDeadTempFiles(folder);
    m_nFd = MakeTempFile(folder, m_strTemp, m_pFaults);
    if (m_nFd < 0) {
      if (!exists || (errno != EACCES && errno != EPERM)) {
        error = ErrnoText(errno);
        return false;
      }
      m_bInPlace = true;  // the folder takes no new files; the file may still be written
    } else if (exists && (st.st_uid != geteuid() || st.st_gid != getegid()) &&
               fchown(m_nFd, st.st_uid, st.st_gid) != 0) {
      Discard();
      m_bInPlace = true;  // a new file could not keep the owner
    }
  }
  if (m_bInPlace) {
    // The new contents wait in the state folder, then go into the file.
    std::string folder, why;
    if (!GetStateFolder("rewrite", true, folder, &why)) {
      error = FormatMessage1(Text(str::kRewriteNoCopy), why);
      return false;
    }
    ClearDeadTempFiles(folder);
    m_nFd = MakeTempFile(folder, m_strTemp, m_pFaults);
    if (m_nFd < 0) {
      error = ErrnoText(errno);
      return false;
    }
  }
  RememberTemporaryFile(m_strTemp);
  const mode_t mode = exists ? (st.st_mode & 07777) : static_cast<mode_t>(0666 & ~kProcessUmask);
  if (!m_bInPlace && fchmod(m_nFd, mode) != 0) {
    error = ErrnoText(errno);
    Discard();
    return false;
  }
  return true;
}

bool AtomicFileWriter::Commit(std::string& error) {
  error.clear();
  if (m_nFd < 0) {
    error = ErrnoText(EBADF);
    return false;
  }
  auto fail = [&](const std::string& why) {
    error = why;
    Discard();
    return false;
  };
  if (Injected(m_pFaults, AtomicWriteStep::Sync, error)) return fail(error);
  if (fsync(m_nFd) != 0) return fail(ErrnoText(errno));
  struct stat st;
  if (fstat(m_nFd, &st) != 0) return fail(ErrnoText(errno));
  const NewContents data{{}, m_nFd, static_cast<uint64_t>(st.st_size)};
  if (Injected(m_pFaults, AtomicWriteStep::Rename, error)) return fail(error);
  if (!m_bInPlace) {
    const std::string folder = FolderOf(m_strTarget);
    if (m_strTemp.empty()) {
      if (!NameTempFile(m_nFd, folder, m_strTemp)) return fail(ErrnoText(errno));
      RememberTemporaryFile(m_strTemp);
    }
    if (rename(m_strTemp.c_str(), m_strTarget.c_str()) == 0) {
      ForgetTemporaryFile(m_strTemp);
      m_strTemp.clear();
      SyncFolder(folder);
      Discard();
      return true;
    }
    const int why = errno;
    if (!m_bExists || (why != EACCES && why != EPERM && why != EBUSY)) return fail(ErrnoText(why));
  }
  const bool ok = WriteInPlace(m_strTarget, data, error, m_pFaults);
  const std::string reason = error;
  Discard();
  error = reason;
  return ok;
}

bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces, std::string& error) {
  return WriteAtomically(path, pieces, error, nullptr);
}

bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces, std::string& error,
                         const AtomicWriteFaults& faults) {
  return WriteAtomically(path, pieces, error, &faults);
}

#else  // _WIN32

std::string AbsolutePath(const std::string& path) { return path; }
std::string PathAsOnDisk(const std::string& path) { return path; }

std::string CanonicalPath(const std::string& path) { return path; }

bool ReadWholeFile(const std::string& path, std::string& out, std::string& error, size_t maxSize) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = ErrnoText(errno);
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    if (out.size() + n > maxSize) {
      error = FormatMessage1(Text(str::kFileTooLarge), std::to_string(maxSize));
      ok = false;
      break;
    }
    out.append(buf, n);
    if (n < sizeof buf) break;
  }
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

FileView::~FileView() = default;

bool FileView::Open(const std::string& path, std::string& error, size_t maxSize) {
  const bool ok = ReadWholeFile(path, m_Copy, error, maxSize);
  m_pData = m_Copy.data();
  m_nSize = m_Copy.size();
  return ok;
}

FileCutShortGuard::FileCutShortGuard(const FileView&, const std::string&, int) {}
FileCutShortGuard::~FileCutShortGuard() = default;

namespace {

bool WriteAtomically(const std::string& path, std::span<const std::string_view> pieces, std::string& error,
                     const AtomicWriteFaults* faults) {
  error.clear();
  std::wstring wpath;
  int wn = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  wpath.resize(wn > 0 ? wn - 1 : 0);
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wpath.data(), wn);
  std::wstring wtmp = wpath + L".tmp";
  HANDLE h = Injected(faults, AtomicWriteStep::Create, error)
                 ? INVALID_HANDLE_VALUE
                 : CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error.empty()) error = "一時ファイルを作成できません。";
    return false;
  }
  bool ok = !Injected(faults, AtomicWriteStep::Write, error);
  for (std::string_view piece : pieces) {
    // WriteFile takes at most 4 GB at a time.
    for (size_t at = 0; ok && at < piece.size();) {
      const DWORD n = static_cast<DWORD>(std::min<size_t>(piece.size() - at, DWORD{1} << 30));
      DWORD written = 0;
      ok = WriteFile(h, piece.data() + at, n, &written, nullptr) && written == n;
      at += n;
    }
  }
  ok = ok && !Injected(faults, AtomicWriteStep::Sync, error) && FlushFileBuffers(h);
  CloseHandle(h);
  if (ok && !Injected(faults, AtomicWriteStep::Rename, error))
    ok = MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  else
    ok = false;
  if (!ok) {
    if (error.empty()) error = "ファイルに書き込めません。";
    DeleteFileW(wtmp.c_str());
  }
  return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces, std::string& error) {
  return WriteAtomically(path, pieces, error, nullptr);
}

bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces, std::string& error,
                         const AtomicWriteFaults& faults) {
  return WriteAtomically(path, pieces, error, &faults);
}

namespace {
std::wstring Wide(const std::string& path) {
  std::wstring w;
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  w.resize(n > 0 ? n - 1 : 0);
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, w.data(), n);
  return w;
}
}  // namespace

void RemoveTemporaryFilesOnSignals() {}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (m_nFd >= 0) _close(m_nFd);
  m_nFd = -1;
  if (!m_strTemp.empty()) DeleteFileW(Wide(m_strTemp).c_str());
  m_strTemp.clear();
}

bool AtomicFileWriter::Open(const std::string& path, std::string& error) {
  Discard();
  m_strTarget = path;
  m_strTemp = path + ".tmp";
  if (Injected(m_pFaults, AtomicWriteStep::Create, error)) return false;
  m_nFd = _wopen(Wide(m_strTemp).c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (m_nFd < 0) {
    error = "一時ファイルを作成できません。";
    m_strTemp.clear();
    return false;
  }
  return true;
}

bool AtomicFileWriter::Commit(std::string& error) {
  const bool ok = m_nFd >= 0 && !Injected(m_pFaults, AtomicWriteStep::Sync, error) && _commit(m_nFd) == 0 && _close(m_nFd) == 0;
  m_nFd = -1;
  if (!ok || Injected(m_pFaults, AtomicWriteStep::Rename, error) ||
      !MoveFileExW(Wide(m_strTemp).c_str(), Wide(m_strTarget).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    if (error.empty()) error = "ファイルに書き込めません。";
    Discard();
    return false;
  }
  m_strTemp.clear();
  return true;
}

#endif

bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error) {
  const std::string_view piece(data);
  return WriteFileAtomically(path, std::span<const std::string_view>(&piece, 1), error);
}

bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error,
                         const AtomicWriteFaults& faults) {
  const std::string_view piece(data);
  return WriteFileAtomically(path, std::span<const std::string_view>(&piece, 1), error, faults);
}

}  // namespace partiva
