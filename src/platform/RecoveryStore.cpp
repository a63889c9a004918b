/*
 * Keeps recovery copies of scores in a private folder shared by the running instances, and lets a
 * later instance take over what an ended one left. Open picks a random instance id and holds an
 * flock on its lock file; the system drops that lock however the process ends, so a lock that can
 * be taken means its owner is gone or has closed its store. Write and Remove handle the instance's
 * own pairs of data and info files. ClaimOrphans locks ended instances and lists their scores for
 * ReadData, Adopt and Discard, which refuse unclaimed entries; ReleaseClaims gives the locks back.
 */
#include "platform/RecoveryStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>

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

// ParseRecoveryInfo compares the whole first line with this, so changing it makes existing info
// files unreadable.
constexpr const char* kInfoHeader = "Partiva recovery 1";
// Files are named "<instance>_<key>.ptv", "<instance>_<key>.info" and "<instance>.lock".
// InstanceOf cuts at the first '_' or '.', so an instance id must contain neither.
constexpr const char* kDataSuffix = ".ptv";
constexpr const char* kInfoSuffix = ".info";
constexpr const char* kLockSuffix = ".lock";

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The instance part of a file name: everything before the first '_' or '.'.
std::string InstanceOf(const std::string& name) { return name.substr(0, name.find_first_of("_.")); }

// A path may contain line breaks, which would split its "key=value" line. The backslash is escaped
// as well, so that a name holding a backslash and an "n" does not come back with a line break.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      // Both characters are consumed together, so an escaped backslash followed by "n" gives those
      // two characters and no line break. A backslash at the very end stays as it is.
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The text must be a number up to its end, and `v` keeps its value on failure. Empty text is
// refused first because strtoll would read it as 0 without an error.
bool ParseInteger(const std::string& s, int64_t& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success.
  errno = 0;
  long long n = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  v = n;
  return true;
}

#ifndef _WIN32
// Makes one level only, so callers go from the outer folder inwards. Whatever already has the name
// passes here; GetRecoveryFolder checks its last two levels with IsPrivateFolder.
bool MakeFolder(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  if (error) *error = path + ": " + std::strerror(errno);
  return false;
}

// A folder that cannot be opened gives an empty list. The names are gathered before anything is
// done with them, so callers can delete files while going through them, and sorting makes the
// order independent of the file system.
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A lock file opened and locked, still the one under its name.
int LockFile(const std::string& path, bool create) {
  // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold the lock
  // after this process has ended. O_NOFOLLOW refuses a symbolic link in the place of the lock
  // file.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return -1;
  // LOCK_NB returns at once when another holds the lock. The lock belongs to this opening of the
  // file, so a second opening in the same process is refused too.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  // The lock is on the file, not on its name. Holding one on a deleted file would let another
  // instance create and lock a new file under the same name, so device and inode must match.
  struct stat a, b;
  if (fstat(fd, &a) != 0 || lstat(path.c_str(), &b) != 0 || a.st_ino != b.st_ino || a.st_dev != b.st_dev) {
    // Another instance deleted it between the open and the lock.
    close(fd);
    return -1;
  }
  return fd;
}
#endif

}  // namespace

bool GetRecoveryFolder(std::string& folder, std::string* error) {
#ifdef _WIN32
  if (error) *error = "この環境では復元用フォルダを使えません。";
  return false;
#else
  std::string base;
  // A relative value is ignored, as the folder would then depend on the current one.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    std::string local = std::string(home) + "/.local";
    if (!MakeFolder(local, error)) return false;
    base = local + "/state";
  } else {
    if (error) *error = "ホームフォルダがわかりません。";
    return false;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (!MakeFolder(base, error)) return false;
  const std::string app = base + "/partiva";
  const std::string recovery = app + "/recovery";
  // Each level is checked before the next is made inside it, and `folder` is set only when both
  // have passed.
  if (!MakeFolder(app, error) || !IsPrivateFolder(app, error)) return false;
  if (!MakeFolder(recovery, error) || !IsPrivateFolder(recovery, error)) return false;
  folder = recovery;
  return true;
#endif
}

std::string FormatRecoveryInfo(const RecoveryInfo& info) {
  std::string s = std::string(kInfoHeader) + "\n";
  s += "path=" + Escape(info.originalPath) + "\n";
  s += "name=" + Escape(info.name) + "\n";
  s += "changed=" + std::to_string(static_cast<int64_t>(info.changed)) + "\n";
  s += "pid=" + std::to_string(info.pid) + "\n";
  s += "instance=" + Escape(info.instance) + "\n";
  return s;
}

// `info` is filled only after all checks have passed, so a failure leaves it unchanged.
bool ParseRecoveryInfo(const std::string& text, RecoveryInfo& info, std::string& why) {
  std::map<std::string, std::string> values;
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (first) {
      if (line != kInfoHeader) {
        why = "説明ファイルの形式が違います。";
        return false;
      }
      first = false;
      continue;
    }
    // The first '=' splits, so a path may contain more of them. Lines without one are skipped and
    // unknown keys are ignored; of a repeated key the last value counts.
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = Unescape(line.substr(eq + 1));
  }
  // Still true only when the loop never ran, that is, for an empty text.
  if (first) {
    why = "説明ファイルが空です。";
    return false;
  }
  for (const char* key : {"path", "name", "changed", "instance"}) {
    if (!values.count(key)) {
      why = std::string("説明ファイルに \"") + key + "\" がありません。";
      return false;
    }
  }
  int64_t changed = 0, pid = 0;
  if (!ParseInteger(values["changed"], changed)) {
    why = "説明ファイルの変更時刻が読めません。";
    return false;
  }
  // The pid is optional: when it is missing or unreadable, ParseInteger leaves the 0 in place.
  if (values.count("pid")) ParseInteger(values["pid"], pid);
  info.originalPath = values["path"];
  info.name = values["name"];
  info.changed = static_cast<std::time_t>(changed);
  info.pid = pid;
  info.instance = values["instance"];
  return true;
}

RecoveryStore::~RecoveryStore() { Close(); }

std::string RecoveryStore::DataPath(unsigned nKey) const {
  return m_strFolder + "/" + m_strInstance + "_" + std::to_string(nKey) + kDataSuffix;
}

std::string RecoveryStore::InfoPath(unsigned nKey) const {
  return m_strFolder + "/" + m_strInstance + "_" + std::to_string(nKey) + kInfoSuffix;
}

#ifdef _WIN32

bool RecoveryStore::Open(const std::string&, std::string* error) {
  if (error) *error = "この環境では復元用フォルダを使えません。";
  return false;
}
bool RecoveryStore::Write(unsigned, const std::string&, const RecoveryInfo&, std::string& error) {
  error = "この環境では復元用フォルダを使えません。";
  return false;
}
bool RecoveryStore::Remove(unsigned) { return true; }
void RecoveryStore::RemoveAllOwn() {}
void RecoveryStore::Close() {}
std::vector<RecoveryEntry> RecoveryStore::ClaimOrphans() { return {}; }
bool RecoveryStore::Discard(const RecoveryEntry&) { return false; }
bool RecoveryStore::IsClaimed(const RecoveryEntry&) const { return false; }
bool RecoveryStore::ReadData(const RecoveryEntry&, std::string&, std::string& why) const {
  why = "この環境では復元用フォルダを使えません。";
  return false;
}
bool RecoveryStore::Adopt(const RecoveryEntry&, unsigned, const RecoveryInfo&, std::string& error) {
  error = "この環境では復元用フォルダを使えません。";
  return false;
}
void RecoveryStore::ReleaseClaims() {}
int RecoveryStore::TryLockInstance(const std::string&) const { return -1; }
bool RecoveryStore::HasScoreFiles(const std::string&) const { return false; }
void RecoveryStore::DeleteInstanceFiles(const std::string&, bool) const {}

#else

bool RecoveryStore::Open(const std::string& folderIn, std::string* error) {
  Close();
  std::string folder = folderIn;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!IsPrivateFolder(folder, error)) return false;
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  // Only a name that is already taken leads to another try; any other error ends the attempt.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Sixteen digits and the closing NUL.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(gen()));
    // A process id comes round again in time; the random part keeps this instance apart from files
    // that an earlier process with the same id left behind.
    std::string instance = std::to_string(getpid()) + "-" + hex;
    // The lock is taken under a name nobody looks at, then renamed into
    // place: no other instance can find it unlocked and clear it away.
    std::string fresh = folder + "/" + instance + ".newlock";
    int fd = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      if (error) *error = fresh + ": " + std::strerror(errno);
      return false;
    }
    // The rename does not disturb the lock, which stays with the open file.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        rename(fresh.c_str(), (folder + "/" + instance + kLockSuffix).c_str()) != 0) {
      // The message is built before close and unlink, which could change errno.
      if (error) *error = fresh + ": " + std::strerror(errno);
      close(fd);
      unlink(fresh.c_str());
      return false;
    }
    // The members are set only once the lock is in place, so a failed Open leaves the store as
    // Close left it.
    m_strFolder = folder;
    m_strInstance = instance;
    m_nLockFd = fd;
    return true;
  }
  if (error) *error = folder + ": ロックファイルを作れません。";
  return false;
}

bool RecoveryStore::Write(unsigned nKey, const std::string& data, const RecoveryInfo& info, std::string& error) {
  if (!IsOpen()) {
    error = "復元用フォルダが開かれていません。";
    return false;
  }
  // The data goes first, and the info is not written if that fails. A process ended between the
  // two leaves whole files, at worst new data with old info or none.
  return WriteFile(DataPath(nKey), data, error) && WriteFile(InfoPath(nKey), FormatRecoveryInfo(info), error);
}

bool RecoveryStore::WriteFile(const std::string& path, const std::string& data, std::string& error) const {
  return m_pWriteFaults ? WriteFileAtomically(path, data, error, *m_pWriteFaults)
                        : WriteFileAtomically(path, data, error);
}

// A file that is not there counts as removed, and the second file is tried even when the first
// cannot be deleted.
bool RecoveryStore::Remove(unsigned nKey) {
  if (!IsOpen()) return true;
  bool ok = true;
  for (const std::string& p : {DataPath(nKey), InfoPath(nKey)})
    if (unlink(p.c_str()) != 0 && errno != ENOENT) ok = false;
  return ok;
}

void RecoveryStore::RemoveAllOwn() {
  // DeleteInstanceFiles spares the lock file, so the store stays open for further writes.
  if (IsOpen()) DeleteInstanceFiles(m_strInstance, true);
}

// The instance's own score files stay in the folder. Unless Remove or RemoveAllOwn was called
// before, another instance finds them as orphans.
void RecoveryStore::Close() {
  ReleaseClaims();
  if (m_nLockFd >= 0) {
    // The name goes while the lock is still held. After the close another instance could lock the
    // file, and the unlink would then take the name away from its lock.
    unlink((m_strFolder + "/" + m_strInstance + kLockSuffix).c_str());
    close(m_nLockFd);
    m_nLockFd = -1;
  }
}

int RecoveryStore::TryLockInstance(const std::string& id) const {
  // Creates a missing lock file, so that scores whose lock file is gone can still be claimed by
  // one instance alone.
  return LockFile(m_strFolder + "/" + id + kLockSuffix, true);
}

bool RecoveryStore::HasScoreFiles(const std::string& instance) const {
  for (const std::string& n : ListFolder(m_strFolder))
    if (InstanceOf(n) == instance && (EndsWith(n, kDataSuffix) || EndsWith(n, kInfoSuffix))) return true;
  return false;
}

// Without `includeScores` only other leftovers named after the instance go. Lock files are skipped
// because callers delete them by name while holding the lock.
void RecoveryStore::DeleteInstanceFiles(const std::string& instance, bool includeScores) const {
  for (const std::string& n : ListFolder(m_strFolder)) {
    if (InstanceOf(n) != instance || EndsWith(n, kLockSuffix)) continue;
    if (!includeScores && (EndsWith(n, kDataSuffix) || EndsWith(n, kInfoSuffix))) continue;
    unlink((m_strFolder + "/" + n).c_str());
  }
}

std::vector<RecoveryEntry> RecoveryStore::ClaimOrphans() {
  std::vector<RecoveryEntry> entries;
  if (!IsOpen()) return entries;
  std::set<std::string> claimed;
  // Instances claimed by an earlier call are listed again without locking: a second lock attempt
  // would fail against our own and their scores would drop out of the list.
  for (const Claim& c : m_claims) claimed.insert(c.instance);

  // Score ids by instance, and the instances that only left a lock behind.
  std::map<std::string, std::set<std::string>> ids;
  std::set<std::string> lockOnly;
  for (const std::string& n : ListFolder(m_strFolder)) {
    const std::string inst = InstanceOf(n);
    // A name that starts with '_' or '.' has no instance part.
    if (inst.empty() || inst == m_strInstance) continue;
    // Both files of a pair give the same id: "77-ab_3.ptv" and "77-ab_3.info" become "77-ab_3"
    // under "77-ab". A score with one file missing is therefore still listed, with its problem.
    if (EndsWith(n, kDataSuffix))
      ids[inst].insert(n.substr(0, n.size() - std::strlen(kDataSuffix)));
    else if (EndsWith(n, kInfoSuffix))
      ids[inst].insert(n.substr(0, n.size() - std::strlen(kInfoSuffix)));
    else if (EndsWith(n, kLockSuffix))
      lockOnly.insert(inst);
  }
  for (const auto& [inst, set] : ids) lockOnly.erase(inst);

  // A stale lock with nothing to recover: clear it away.
  for (const std::string& inst : lockOnly) {
    if (claimed.count(inst)) continue;
    const std::string path = m_strFolder + "/" + inst + kLockSuffix;
    // Nothing is created here: a lock file that has vanished since the listing should not come
    // back.
    int fd = LockFile(path, false);
    if (fd < 0) continue;  // its instance is running
    // The listing is older than the lock; the instance may have written a score and ended in
    // between, so the folder is read again under the lock.
    if (!HasScoreFiles(inst)) {
      DeleteInstanceFiles(inst, false);
      unlink(path.c_str());
    }
    close(fd);
  }

  for (const auto& [inst, set] : ids) {
    if (!claimed.count(inst)) {
      int fd = TryLockInstance(inst);
      if (fd < 0) continue;  // running: its files are not ours to list
      m_claims.push_back({inst, fd});
    }
    for (const std::string& id : set) {
      RecoveryEntry e;
      e.id = id;
      e.instance = inst;
      std::string text, why;
      const std::string infoPath = m_strFolder + "/" + id + kInfoSuffix;
      const std::string dataPath = m_strFolder + "/" + id + kDataSuffix;
      // An info file above 65536 bytes is refused without being read.
      if (!ReadWholeFile(infoPath, text, why, 1 << 16)) {
        e.problem = "説明ファイルを読めません（" + why + "）。";
      } else if (!ParseRecoveryInfo(text, e.info, why)) {
        e.problem = why;
      } else {
        e.infoOk = true;
      }
      struct stat st;
      // Only the file's state is looked at here; its bytes are read by ReadData. A problem with
      // the data replaces one noted for the info, while infoOk and dataOk stay separate, so a
      // score with unreadable info can still be adopted.
      if (stat(dataPath.c_str(), &st) != 0) {
        e.problem = "復元ファイルを読めません（" + SystemErrorText(errno) + "）。";
      } else if (!S_ISREG(st.st_mode)) {
        e.problem = "復元ファイルを読めません（" + LoadResourceString(str::kCannotOpenNonRegularFile) + "）。";
      } else if (st.st_size == 0) {
        e.problem = "復元ファイルが空です。";
      } else {
        e.dataOk = true;
        e.dataSize = static_cast<uint64_t>(st.st_size);
      }
      entries.push_back(std::move(e));
    }
  }
  return entries;
}

bool RecoveryStore::IsClaimed(const RecoveryEntry& entry) const {
  bool mine = false;
  for (const Claim& c : m_claims) mine |= c.instance == entry.instance;
  return mine;
}

bool RecoveryStore::ReadData(const RecoveryEntry& entry, std::string& data, std::string& why) const {
  // Emptied before the checks, so a refused entry does not leave earlier contents in `data`.
  data.clear();
  std::string reason;
  if (!IsClaimed(entry)) {
    why = "この復元ファイルは引き継げません。";
    return false;
  }
  if (!ReadWholeFile(m_strFolder + "/" + entry.id + kDataSuffix, data, reason)) {
    why = "復元ファイルを読めません（" + reason + "）。";
    return false;
  }
  // Checked again because the file may have changed since ClaimOrphans looked at it.
  if (data.empty()) {
    why = "復元ファイルが空です。";
    return false;
  }
  return true;
}

// The claim itself stays; the lock file goes in ReleaseClaims once the instance has no score files
// left.
bool RecoveryStore::Discard(const RecoveryEntry& entry) {
  if (!IsClaimed(entry)) return false;
  bool ok = true;
  for (const char* suffix : {kDataSuffix, kInfoSuffix}) {
    std::string p = m_strFolder + "/" + entry.id + suffix;
    if (unlink(p.c_str()) != 0 && errno != ENOENT) ok = false;
  }
  return ok;
}

bool RecoveryStore::Adopt(const RecoveryEntry& entry, unsigned nKey, const RecoveryInfo& info, std::string& error) {
  if (!IsOpen() || !IsClaimed(entry) || !entry.dataOk) {
    error = "この復元ファイルは引き継げません。";
    return false;
  }
  // The score's bytes are not copied: its file takes the new name.
  const std::string from = m_strFolder + "/" + entry.id + kDataSuffix;
  // From here on the score belongs to this instance. If the process ends before the info is
  // written, a later instance still finds the data under the new name.
  if (rename(from.c_str(), DataPath(nKey).c_str()) != 0) {
    error = SystemErrorText(errno);
    return false;
  }
  if (!WriteFile(InfoPath(nKey), FormatRecoveryInfo(info), error)) {
    // Puts the data back under its old name, beside its old info, so that the entry can be tried
    // again.
    rename(DataPath(nKey).c_str(), from.c_str());
    return false;
  }
  // The old info goes last, when the new one is already complete.
  unlink((m_strFolder + "/" + entry.id + kInfoSuffix).c_str());
  return true;
}

void RecoveryStore::ReleaseClaims() {
  for (const Claim& c : m_claims) {
    // While scores remain, the lock file stays and is only unlocked, so this or another instance
    // can claim them later. Otherwise it is deleted before the close, for the same reason as in
    // Close.
    if (!HasScoreFiles(c.instance)) {
      DeleteInstanceFiles(c.instance, false);
      unlink((m_strFolder + "/" + c.instance + kLockSuffix).c_str());
    }
    close(c.fd);
  }
  m_claims.clear();
}

#endif

}  // namespace partiva
