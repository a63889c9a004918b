#pragma once
// The recovery folder: copies of modified scores that survive a crash, a kill
// or a power cut, one per score, each with a small description beside it.
//
// Files in the folder, for an instance id I (process id and a random part)
// and a score number N:
//   I.lock    held locked (flock) by the running instance I for its lifetime
//   I_N.ptv   the score's bytes, as a ".ptv" file
//   I_N.info  its description (RecoveryInfo)
// A running instance writes and deletes only its own files. Files of an
// instance whose lock nobody holds are orphans; an instance that lists them
// takes that lock itself first, so two editors starting at once never list,
// take or delete the same orphans.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace partiva {

struct AtomicWriteFaults;

// The folder $XDG_STATE_HOME/partiva/recovery (default ~/.local/state),
// created with mode 0700 where missing. Refused (false with a UTF-8 reason)
// when it or its "partiva" parent is a symbolic link, belongs to another user
// or can be written by other users. `folder` gets no trailing separator.
bool GetRecoveryFolder(std::string& folder, std::string* error = nullptr);

// What the description file says about one recovery file.
struct RecoveryInfo {
  std::string originalPath;  // the score's file (UTF-8); empty when never saved
  std::string name;          // the title it had ("楽譜1" for a never-saved one)
  std::time_t changed = 0;   // time of its last change
  int64_t pid = 0;           // the process that wrote it
  std::string instance;      // the instance id that wrote it
};

std::string FormatRecoveryInfo(const RecoveryInfo& info);
// False with a UTF-8 reason when `text` is not a description.
bool ParseRecoveryInfo(const std::string& text, RecoveryInfo& info, std::string& why);

// One orphaned score found at start-up.
struct RecoveryEntry {
  std::string id;        // "I_N"
  std::string instance;  // "I"
  bool infoOk = false;   // `info` was read
  RecoveryInfo info;
  // The score's file is there and not empty. It is read only when the
  // score is restored (ReadData), so listing many large copies costs nothing.
  bool dataOk = false;
  uint64_t dataSize = 0;
  std::string problem;   // UTF-8, empty when both files were read
};

class RecoveryStore {
 public:
  RecoveryStore() = default;
  ~RecoveryStore();
  RecoveryStore(const RecoveryStore&) = delete;
  RecoveryStore& operator=(const RecoveryStore&) = delete;

  // Takes `folder` (refused unless private) and a new instance id with its
  // lock. False with a UTF-8 reason when either cannot be had.
  bool Open(const std::string& folder, std::string* error = nullptr);
  bool IsOpen() const { return m_nLockFd >= 0; }
  const std::string& GetFolder() const { return m_strFolder; }
  const std::string& GetInstanceId() const { return m_strInstance; }

  std::string DataPath(unsigned nKey) const;
  std::string InfoPath(unsigned nKey) const;

  // Writes score `nKey` (data first, then its description), each with the
  // durable atomic replacement. Safe to call from one worker thread.
  bool Write(unsigned nKey, const std::string& data, const RecoveryInfo& info, std::string& error);
  // Deletes score `nKey`'s files (the description last). True when none is left.
  bool Remove(unsigned nKey);
  // Deletes every file of this instance except its lock (a clean exit).
  void RemoveAllOwn();
  // Gives up the claims and the lock, deleting the lock file. Idempotent.
  void Close();

  // Start-up: the scores of instances that are not running, each such
  // instance now locked by this store; sorted by id. Lock files of dead
  // instances without scores are cleared away. Only the descriptions are read.
  std::vector<RecoveryEntry> ClaimOrphans();
  // The bytes of a claimed orphan's score; false with a UTF-8 reason.
  bool ReadData(const RecoveryEntry& entry, std::string& data, std::string& why) const;
  // Deletes a claimed orphan's files.
  bool Discard(const RecoveryEntry& entry);
  // Makes a claimed orphan score `nKey` of this instance: its score file
  // takes the new name, `info` is written beside it, the orphan's
  // description goes. False (orphan untouched) when that cannot be done.
  bool Adopt(const RecoveryEntry& entry, unsigned nKey, const RecoveryInfo& info, std::string& error);
  // Lets the claimed instances go; the lock and leftovers of those without
  // scores are deleted, the others are kept for a later start.
  void ReleaseClaims();

  // The faults its writes meet (which outlive the store, or until the next
  // call) instead of the process's; nullptr: the process's again.
  void SetWriteFaults(const AtomicWriteFaults* faults) { m_pWriteFaults = faults; }

 private:
  struct Claim {
    std::string instance;
    int fd;
  };
  // Locks instance `id`'s lock file; -1 when it is running (or in doubt).
  int TryLockInstance(const std::string& id) const;
  bool HasScoreFiles(const std::string& instance) const;
  bool IsClaimed(const RecoveryEntry& entry) const;
  void DeleteInstanceFiles(const std::string& instance, bool includeScores) const;
  bool WriteFile(const std::string& path, const std::string& data, std::string& error) const;

  std::string m_strFolder;
  std::string m_strInstance;
  int m_nLockFd = -1;
  std::vector<Claim> m_claims;
  const AtomicWriteFaults* m_pWriteFaults = nullptr;
};

}  // namespace partiva
