/*
 * Guards a file that is rewritten in place by first saving its old contents in the state folder,
 * so that an interrupted rewrite can be undone. `Make` stores a header (target, sizes, chunk
 * hashes of the new contents) and the old bytes in one locked file; it has to run before the
 * target's first byte changes. The caller then ends with `Drop`, `PutBack` or `Keep`. A copy whose
 * lock nobody holds belongs to a program that ended early: `ResolveInterruptedRewrites` compares
 * the target with header and copy, then restores it or stores the old bytes as a plain file. On
 * Windows making a copy is refused.
 */
#include "platform/RewriteCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "StringIds.h"
#include "StringTable.h"
#include "platform/FileIO.h"
#include "platform/TempFolder.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace partiva {

namespace {
// Offset basis and prime of 64-bit FNV-1a. A later run compares its own hashes with those in a
// copy's header, so changing either value makes existing copies unrecognisable.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
}  // namespace

// How the input is divided into calls does not affect the hashes: a call may end inside a chunk or
// span several. Adding kRewriteChunk + 5 bytes to a fresh hasher stores one hash and leaves 5
// bytes counted in the next chunk.
void ChunkHasher::Add(const char* p, size_t n) {
  while (n > 0) {
    // The hash is reset when a chunk gets its first byte, not when the previous one ends, so input
    // ending on a boundary leaves no empty chunk behind.
    if (m_nInChunk == 0) m_nHash = kFnvOffset;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(n, kRewriteChunk - m_nInChunk));
    uint64_t h = m_nHash;
    // The cast matters where char is signed: a byte from 0x80 up would be sign-extended and flip
    // the upper bits of the hash.
    for (size_t i = 0; i < take; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * kFnvPrime;
    m_nHash = h;
    m_nInChunk += take;
    p += take;
    n -= take;
    if (m_nInChunk == kRewriteChunk) {
      m_hashes.push_back(m_nHash);
      m_nInChunk = 0;
    }
  }
}

// A short last chunk gets a hash of its own; input of an exact multiple of the chunk size, or of
// no bytes, adds none. That gives the rounded-up count `ReadHeader` demands. The list is moved
// out, so take it once per input.
std::vector<uint64_t> ChunkHasher::Finish() {
  if (m_nInChunk > 0) m_hashes.push_back(m_nHash);
  m_nInChunk = 0;
  return std::move(m_hashes);
}

std::string InterruptedRewriteText(const InterruptedRewrite& r) {
  const std::string target = DisplayPath(r.target);
  if (r.restored) return FormatMessage1(LoadResourceString(str::kRewriteRestored), target);
  std::string text = FormatMessage1(LoadResourceString(str::kRewriteOldKept), target);
  // This message names two paths; `FormatMessage1` is given only the target, so the place of the
  // kept file is filled in below.
  const size_t at = text.find("%2");
  if (at != std::string::npos) text.replace(at, 2, DisplayPath(r.keptPath));
  return text;
}

std::string InterruptedRewritesText(const std::vector<InterruptedRewrite>& list) {
  std::string text;
  for (const InterruptedRewrite& r : list) text += (text.empty() ? "" : "\n\n") + InterruptedRewriteText(r);
  return text;
}

#ifdef _WIN32

bool GetStateFolder(const char*, bool, std::string&, std::string* error) {
  if (error) *error = "この環境では状態フォルダを使えません。";
  return false;
}
RewriteCopy::~RewriteCopy() = default;
bool RewriteCopy::Make(const std::string&, int, const struct stat&, uint64_t, const std::vector<uint64_t>&,
                       std::string& error) {
  error = "この環境では状態フォルダを使えません。";
  return false;
}
bool RewriteCopy::PutBack(int) const { return false; }
void RewriteCopy::Drop() {}
std::vector<InterruptedRewrite> ResolveInterruptedRewrites(const std::string*) { return {}; }

#else

namespace {

// First line of every copy. `ReadHeader` refuses a file that starts otherwise, so an incompatible
// layout needs a different text here.
constexpr const char* kHeader = "Partiva rewrite 1";
constexpr const char* kCopySuffix = ".rewrite";
// A name with this suffix means the copy is still being made. The rename to kCopySuffix marks it
// complete, and only complete copies are ever used to restore.
constexpr const char* kPartialSuffix = ".partial";
// A target written to this long after its copy was last touched (see
// kRewriteSlice) was changed by someone else.
constexpr time_t kTouchSlackSeconds = 30;

// `f` must return a signed value, negative with errno set on failure. It is called again as a
// whole, so it must not change its own arguments.
template <class F>
auto NoIntr(F f) {
  decltype(f()) r;
  do r = f();
  while (r < 0 && errno == EINTR);
  return r;
}

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool PWriteAll(int fd, const char* p, size_t n, uint64_t at) {
  while (n > 0) {
    const ssize_t w = NoIntr([&] { return pwrite(fd, p, n, static_cast<off_t>(at)); });
    if (w <= 0) {
      // A write of nothing sets no errno; callers turn errno into their message, so it needs a
      // value.
      if (w == 0) errno = EIO;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
    at += static_cast<uint64_t>(w);
  }
  return true;
}

// Reads exactly `n` bytes at `at`; false at the file's end or an error.
bool PReadFull(int fd, char* p, size_t n, uint64_t at) {
  while (n > 0) {
    const ssize_t r = NoIntr([&] { return pread(fd, p, n, static_cast<off_t>(at)); });
    if (r <= 0) {
      if (r == 0) errno = EIO;
      return false;
    }
    p += r;
    n -= static_cast<size_t>(r);
    at += static_cast<uint64_t>(r);
  }
  return true;
}

// Copies inside the kernel where possible, else through a buffer. Offsets are explicit, so the
// descriptors' file positions are neither used nor moved. On failure `to` may hold part of the
// bytes, and errno tells why.
bool CopyBytes(int from, uint64_t fromAt, int to, uint64_t toAt, uint64_t n) {
  bool plain = false;
  std::vector<char> buf;
  while (n > 0) {
    if (!plain) {
      // The call advances the offsets it is given, so it gets fresh copies each round; fromAt and
      // toAt move only by the count returned.
      loff_t a = static_cast<loff_t>(fromAt), b = static_cast<loff_t>(toAt);
      const ssize_t r = copy_file_range(from, &a, to, &b, static_cast<size_t>(std::min<uint64_t>(n, 1u << 30)), 0);
      if (r > 0) {
        fromAt += static_cast<uint64_t>(r);
        toAt += static_cast<uint64_t>(r);
        n -= static_cast<uint64_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      // The source ended before `n` bytes were copied, which has to count as a failure and not as
      // a short success.
      if (r == 0) {
        errno = EIO;
        return false;
      }
      // These errors mean the kernel copy does not work for this pair of files, so the buffer
      // takes over from the offsets reached so far. Others, such as a full disk, would hit plain
      // writes as well and end the copy.
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF &&
          errno != ETXTBSY && errno != EPERM)
        return false;
      plain = true;
      buf.resize(1 << 20);
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(n, buf.size()));
    if (!PReadFull(from, buf.data(), take, fromAt) || !PWriteAll(to, buf.data(), take, toAt)) return false;
    fromAt += take;
    toAt += take;
    n -= take;
  }
  return true;
}

// A new, renamed or deleted name is only sure to survive a power cut once its folder is synced
// too. This is best effort: failures are not reported.
void SyncFolder(const std::string& folder) {
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A newline in a path would break the line-based header, and two in a row would end it early.
// Backslashes are doubled so that a real backslash followed by "n" does not come back as a
// newline.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Reverses `Escape`. A single backslash at the very end has nothing to escape and is kept as it
// is.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out += n == 'n' ? '\n' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Process id, a dash and 16 hex digits. Each thread has its own generator, so no lock is needed;
// should a name still exist, O_EXCL in `Make` makes the attempt fail instead of reusing the file.
std::string UniqueStem() {
  thread_local std::mt19937_64 rng{std::random_device{}() ^ static_cast<uint64_t>(getpid())};
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(rng()));
  return std::to_string(getpid()) + "-" + hex;
}

// Makes one level only, so parents must come first. Anything already under the name counts as
// success, even a link or a file; `GetStateFolder` checks its last two levels afterwards.
bool MakeFolder(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  if (error) *error = DisplayPath(path) + ": " + SystemErrorText(errno);
  return false;
}

// The parsed start of a copy. Device and inode identify the target even if another file now has
// its path; the hashes describe the new contents, and dataAt is where the old bytes begin.
struct Header {
  std::string path;
  uint64_t device = 0, inode = 0, oldSize = 0, newSize = 0;
  std::vector<uint64_t> hashes;
  uint64_t dataAt = 0;
};

// `st` must describe the target before the rewrite, since its size says how many old bytes follow
// the header.
std::string FormatHeader(const std::string& target, const struct stat& st, uint64_t newSize,
                         const std::vector<uint64_t>& hashes) {
  std::string h = std::string(kHeader) + "\n";
  h += "path=" + Escape(target) + "\n";
  h += "device=" + std::to_string(static_cast<uint64_t>(st.st_dev)) + "\n";
  h += "inode=" + std::to_string(static_cast<uint64_t>(st.st_ino)) + "\n";
  h += "old-size=" + std::to_string(static_cast<uint64_t>(st.st_size)) + "\n";
  h += "new-size=" + std::to_string(newSize) + "\n";
  h += "chunk=" + std::to_string(kRewriteChunk) + "\nhashes=";
  char hex[17];
  for (size_t i = 0; i < hashes.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hashes[i]));
    h += (i ? "," : "") + std::string(hex);
  }
  // The first newline ends the hashes line, the second makes the empty line by which `ReadHeader`
  // finds the end. The old bytes follow directly.
  return h + "\n\n";
}

// The whole text must be the number: empty, overflowing or followed by other characters is
// refused, and `v` then keeps its value. errno is cleared first because strtoull does not reset it
// on success.
bool ParseNumber(const std::string& s, uint64_t& v, int base = 10) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(s.c_str(), &end, base);
  if (errno != 0 || *end != '\0') return false;
  v = n;
  return true;
}

// Accepts a copy only when each required field is there and the sizes agree; `h` may be partly
// filled when it returns false.
bool ReadHeader(int fd, const struct stat& st, Header& h) {
  std::string text;
  std::vector<char> buf(1 << 16);
  size_t end = std::string::npos;
  // A header holds 17 bytes per chunk of new contents at most, and a little more.
  const uint64_t limit = std::min<uint64_t>(static_cast<uint64_t>(st.st_size), (uint64_t{64} << 20));
  while (end == std::string::npos && text.size() < limit) {
    const ssize_t r = NoIntr([&] { return pread(fd, buf.data(), buf.size(), static_cast<off_t>(text.size())); });
    if (r <= 0) return false;
    // Starts one byte back, so an empty line split between two reads is found: after a first read
    // of 65536 bytes the search resumes at 65535.
    const size_t from = text.size() > 0 ? text.size() - 1 : 0;
    text.append(buf.data(), static_cast<size_t>(r));
    end = text.find("\n\n", from);
  }
  if (end == std::string::npos) return false;
  h.dataAt = end + 2;
  // Keeps the first of the two newlines, so the last line ends like the others and the search for
  // '\n' below always succeeds.
  text.resize(end + 1);
  size_t pos = 0;
  bool first = true, chunkOk = false;
  // One bit for each required field: 1 + 2 + 4 + 8 + 16 + 32 = 63. A number that does not parse
  // leaves its bit unset, so the header is refused at the end.
  int seen = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    const std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    uint64_t n = 0;
    if (key == "path") {
      h.path = Unescape(value);
      seen |= 1;
    } else if (key == "device" && ParseNumber(value, h.device)) {
      seen |= 2;
    } else if (key == "inode" && ParseNumber(value, h.inode)) {
      seen |= 4;
    } else if (key == "old-size" && ParseNumber(value, h.oldSize)) {
      seen |= 8;
    } else if (key == "new-size" && ParseNumber(value, h.newSize)) {
      seen |= 16;
    } else if (key == "chunk" && ParseNumber(value, n)) {
      // Hashes over chunks of another size could not be compared with those `Classify` computes.
      chunkOk = n == kRewriteChunk;
    } else if (key == "hashes") {
      for (size_t at = 0; at < value.size();) {
        size_t comma = value.find(',', at);
        if (comma == std::string::npos) comma = value.size();
        if (!ParseNumber(value.substr(at, comma - at), n, 16)) return false;
        h.hashes.push_back(n);
        at = comma + 1;
      }
      seen |= 32;
    }
  }
  // Rounded up: no bytes need no hash, one byte more than a chunk needs two. The exact file size
  // demanded below also rules out a copy that lost its tail.
  const uint64_t chunks = (h.newSize + kRewriteChunk - 1) / kRewriteChunk;
  return seen == 63 && chunkOk && !h.path.empty() && h.path[0] == '/' && h.hashes.size() == chunks &&
         static_cast<uint64_t>(st.st_size) == h.dataAt + h.oldSize;
}

// A read error or an early end of either file counts as different.
bool BytesEqual(int a, uint64_t aAt, int b, uint64_t bAt, uint64_t n) {
  std::vector<char> x(1 << 20), y(1 << 20);
  while (n > 0) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(n, x.size()));
    if (!PReadFull(a, x.data(), take, aAt) || !PReadFull(b, y.data(), take, bAt)) return false;
    if (std::memcmp(x.data(), y.data(), take) != 0) return false;
    aAt += take;
    bAt += take;
    n -= take;
  }
  return true;
}

// kNew is a finished rewrite and kOld an untouched target, so neither needs the copy. kCutShort
// has new bytes followed by old ones and may be restored. kChanged fits none of these and must not
// be overwritten.
enum class TargetState { kNew, kOld, kCutShort, kChanged };

// What the target `t` (of `size` bytes) holds, against the copy `c`.
TargetState Classify(int t, uint64_t size, int c, const Header& h) {
  // How many chunks of the new contents it holds from its start.
  const uint64_t chunks = h.hashes.size();
  // After the loop, chunks 0 to j - 1 match the new contents and chunk j is where writing may have
  // stopped.
  uint64_t j = 0;
  std::vector<char> buf(1 << 16);
  for (; j < chunks; ++j) {
    const uint64_t from = j * kRewriteChunk, to = std::min(h.newSize, from + kRewriteChunk);
    if (to > size) break;
    ChunkHasher hasher;
    bool ok = true;
    for (uint64_t at = from; at < to && ok;) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(to - at, buf.size()));
      ok = PReadFull(t, buf.data(), take, at);
      hasher.Add(buf.data(), take);
      at += take;
    }
    const std::vector<uint64_t> got = hasher.Finish();
    if (!ok || got.size() != 1 || got[0] != h.hashes[j]) break;
  }
  if (j == chunks && size == h.newSize) return TargetState::kNew;
  if (size == h.oldSize && BytesEqual(t, 0, c, h.dataAt, size)) return TargetState::kOld;
  // A rewrite cut short: new bytes from the start, the old ones after them
  // (the file only gets its new length at the end).
  if (size < h.oldSize) return TargetState::kChanged;
  // Chunk j may mix new and old bytes, so it is compared with neither. With j = 2 of 5, chunks 0
  // and 1 are new, chunk 2 is skipped, and from the start of chunk 3 the old bytes must still be
  // there. With all chunks matching, the old rest begins at newSize.
  const uint64_t oldFrom = j == chunks ? h.newSize : (j + 1) * kRewriteChunk;
  // A growing file may be longer than before, but not beyond the end of chunk j or of the new
  // contents.
  if (size > h.oldSize && size > std::min(h.newSize, oldFrom)) return TargetState::kChanged;
  if (oldFrom < h.oldSize && !BytesEqual(t, oldFrom, c, h.dataAt + oldFrom, h.oldSize - oldFrom))
    return TargetState::kChanged;
  return TargetState::kCutShort;
}

// The old contents as a plain file in the "kept" folder, named after the
// target; its path, or empty when it cannot be written.
std::string KeepPlain(int c, uint64_t dataAt, uint64_t oldSize, const std::string& target) {
  std::string folder;
  if (!GetStateFolder("kept", true, folder)) return {};
  std::string base = target.substr(target.find_last_of('/') + 1);
  if (base.empty()) base = "file";
  // A leading dot is no extension: "song.ptv" becomes "song-1.ptv" when taken, ".song" becomes
  // ".song-1".
  const size_t dot = base.find_last_of('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
  for (int n = 0; n < 1000; ++n) {
    const std::string path = folder + "/" + (n == 0 ? base : stem + "-" + std::to_string(n) + ext);
    // O_EXCL keeps an earlier kept file from being overwritten; a taken name moves on to the next
    // number, and after 1000 names it gives up.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    const bool ok = CopyBytes(c, dataAt, fd, 0, oldSize) && fsync(fd) == 0;
    close(fd);
    if (!ok) {
      // A partial file must not pass for the old contents.
      unlink(path.c_str());
      return {};
    }
    SyncFolder(folder);
    return path;
  }
  return {};
}

// A file of the rewrite folder opened and locked, still the one under its name.
int LockEntry(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat a, b;
  // Another process may have settled and deleted the file between the open and the lock. The lock
  // would then be on a file without a name, so the inode under the path is compared again. The
  // lock lasts until the descriptor is closed.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &a) != 0 || lstat(path.c_str(), &b) != 0 ||
      a.st_ino != b.st_ino || a.st_dev != b.st_dev) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool CopyFileBytes(int from, uint64_t fromAt, int to, uint64_t toAt, uint64_t n) {
  return CopyBytes(from, fromAt, to, toAt, n);
}

// `folder` is set only on success. Without `create` nothing is made, and a missing folder is a
// failure.
bool GetStateFolder(const char* leaf, bool create, std::string& folder, std::string* error) {
  std::string base;
  // A relative value is ignored, as it would depend on the current directory.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = std::string(home) + "/.local/state";
    if (create && !MakeFolder(std::string(home) + "/.local", error)) return false;
  } else {
    if (error) *error = "ホームフォルダがわかりません。";
    return false;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string app = base + "/partiva", mine = app + "/" + leaf;
  if (create && (!MakeFolder(base, error) || !MakeFolder(app, error) || !MakeFolder(mine, error))) return false;
  struct stat st;
  if (!create && lstat(mine.c_str(), &st) != 0) {
    if (error) *error = DisplayPath(mine) + ": " + SystemErrorText(errno);
    return false;
  }
  // `MakeFolder` accepts whatever already exists, so both levels are checked here even right after
  // they were made.
  if (!IsPrivateFolder(app, error) || !IsPrivateFolder(mine, error)) return false;
  folder = mine;
  return true;
}

// Only closes, which releases the lock. A copy neither dropped nor kept stays on disk for
// `ResolveInterruptedRewrites` to settle.
RewriteCopy::~RewriteCopy() {
  if (m_nFd >= 0) close(m_nFd);
}

bool RewriteCopy::Make(const std::string& target, int targetFd, const struct stat& st, uint64_t newSize,
                       const std::vector<uint64_t>& newHashes, std::string& error) {
  std::string folder, why;
  if (!GetStateFolder("rewrite", true, folder, &why)) {
    error = FormatMessage1(LoadResourceString(str::kRewriteNoCopy), why);
    return false;
  }
  const std::string stem = folder + "/" + UniqueStem();
  const std::string partial = stem + kPartialSuffix, path = stem + kCopySuffix;
  const int fd = NoIntr([&] { return open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600); });
  if (fd < 0) {
    error = FormatMessage1(LoadResourceString(str::kRewriteNoCopy), SystemErrorText(errno));
    return false;
  }
  const std::string header = FormatHeader(target, st, newSize, newHashes);
  const uint64_t oldSize = static_cast<uint64_t>(st.st_size);
  // The order counts: locked before it has contents, so no other process takes it for abandoned;
  // synced before the rename, so the final name stands for complete bytes. The lock belongs to the
  // open file and survives the rename.
  const bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0 && PWriteAll(fd, header.data(), header.size(), 0) &&
                  CopyBytes(targetFd, 0, fd, header.size(), oldSize) && fsync(fd) == 0 &&
                  rename(partial.c_str(), path.c_str()) == 0;
  if (!ok) {
    // The text is built first, since unlink and close may change errno.
    error = FormatMessage1(LoadResourceString(str::kRewriteNoCopy), SystemErrorText(errno));
    unlink(partial.c_str());
    close(fd);
    return false;
  }
  SyncFolder(folder);
  m_strPath = path;
  m_nFd = fd;
  m_nDataAt = header.size();
  m_nOldSize = oldSize;
  return true;
}

// Writes the old bytes from the start, then cuts off what a longer new version left behind. The
// copy remains, so the caller can still `Keep` it when this fails and should `Drop` it when it
// succeeds.
bool RewriteCopy::PutBack(int targetFd) const {
  return m_nFd >= 0 && CopyBytes(m_nFd, m_nDataAt, targetFd, 0, m_nOldSize) &&
         NoIntr([&] { return ftruncate(targetFd, static_cast<off_t>(m_nOldSize)); }) == 0 && fsync(targetFd) == 0;
}

void RewriteCopy::Drop() {
  if (m_nFd < 0) return;
  // Deleted while still locked, so no other process can claim it in between. A second call does
  // nothing.
  unlink(m_strPath.c_str());
  SyncFolder(FolderOf(m_strPath));
  close(m_nFd);
  m_nFd = -1;
  m_strPath.clear();
}

// Sets the copy's modification time to now. A long rewrite has to call this regularly: with a last
// touch at second 1000, a half-written target modified at 1030 still counts as this rewrite's, at
// 1031 as changed by someone else.
void RewriteCopy::Touch() const {
  if (m_nFd >= 0) futimens(m_nFd, nullptr);
}

std::string RewriteCopy::Keep(const std::string& target) {
  if (m_nFd < 0) return {};
  std::string kept = KeepPlain(m_nFd, m_nDataAt, m_nOldSize, target);
  // The copy goes only once the plain file is written and synced; on failure it stays and the
  // result is empty.
  if (!kept.empty()) Drop();
  return kept;
}

// With `only`, complete copies are handled just for the file with that device and inode, whatever
// path it was saved under; abandoned partial ones are deleted either way.
std::vector<InterruptedRewrite> ResolveInterruptedRewrites(const std::string* only) {
  std::vector<InterruptedRewrite> out;
  std::string folder;
  if (!GetStateFolder("rewrite", false, folder)) return out;
  struct stat onlySt {};
  if (only && stat(only->c_str(), &onlySt) != 0) return out;
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
  }
  // Names are collected before the loop because it deletes entries of this folder; sorting makes
  // the order of the results repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const bool partial = EndsWith(name, kPartialSuffix);
    if (!partial && !EndsWith(name, kCopySuffix)) continue;
    const std::string path = folder + "/" + name;
    const int c = LockEntry(path);
    if (c < 0) continue;  // its program still runs
    struct stat cst;
    Header h;
    if (partial) {
      // Ended while the copy was made: the target was not touched yet.
      unlink(path.c_str());
    } else if (fstat(c, &cst) == 0 && ReadHeader(c, cst, h) &&
               (!only || (h.device == static_cast<uint64_t>(onlySt.st_dev) &&
                          h.inode == static_cast<uint64_t>(onlySt.st_ino)))) {
      // O_NONBLOCK keeps the open from hanging if the path now names a pipe.
      int t = NoIntr([&] { return open(h.path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
      const bool writable = t >= 0;
      // Reading is enough to see that a rewrite had finished or never begun; a cut-short target
      // that cannot be written has its old contents kept aside instead.
      if (t < 0) t = NoIntr([&] { return open(h.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
      struct stat ts;
      // Stays so when the target is gone, is no regular file or is another file under the same
      // path; it is then left alone and the old contents are kept.
      TargetState state = TargetState::kChanged;
      if (t >= 0 && fstat(t, &ts) == 0 && S_ISREG(ts.st_mode) && static_cast<uint64_t>(ts.st_dev) == h.device &&
          static_cast<uint64_t>(ts.st_ino) == h.inode)
        state = Classify(t, static_cast<uint64_t>(ts.st_size), c, h);
      // Written to long after the rewrite's last sign of life: someone else's.
      if (state == TargetState::kCutShort && ts.st_mtime > cst.st_mtime + kTouchSlackSeconds)
        state = TargetState::kChanged;
      bool settled = false;
      if (state == TargetState::kNew || state == TargetState::kOld) {
        settled = true;
      } else if (state == TargetState::kCutShort && writable && CopyBytes(c, h.dataAt, t, 0, h.oldSize) &&
                 NoIntr([&] { return ftruncate(t, static_cast<off_t>(h.oldSize)); }) == 0 && fsync(t) == 0) {
        out.push_back({h.path, true, {}});
        settled = true;
      } else {
        // Also reached when restoring failed partway; the copy itself is only read, so the old
        // contents are still whole.
        const std::string kept = KeepPlain(c, h.dataAt, h.oldSize, h.path);
        if (!kept.empty()) {
          out.push_back({h.path, false, kept});
          settled = true;
        }
      }
      if (t >= 0) close(t);
      // If neither restoring nor keeping worked, the copy stays and a later run tries again.
      if (settled) {
        unlink(path.c_str());
        SyncFolder(folder);
      }
    }
    // Releases the lock, after any deletion above.
    close(c);
  }
  return out;
}

#endif

}  // namespace partiva
