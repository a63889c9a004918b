#pragma once
// The old contents of a file rewritten in place, kept where a killed program
// cannot take them along: a complete copy in the private folder
// $XDG_STATE_HOME/partiva/rewrite (default ~/.local/state) from before the
// first new byte is written until the new contents are on disk.
//
// A copy is one file "PID-RANDOM.rewrite": a text header (the target's path,
// device and inode, the old and new lengths, a hash of every 64 KB of the
// new contents), an empty line, then the old bytes. The program writing it
// holds it locked (flock) while it lives, so a copy that can be locked is one
// whose program has ended. Such a copy is settled at the next start of a
// program (or when its file is opened):
//   the target holds the new contents, or still the old ones: the copy goes;
//   the target holds what a rewrite cut short leaves (new bytes in front of
//     old ones): the old contents are put back, and the user is told;
//   the target has changed since, or is gone: the old contents are kept as a
//     plain file in $XDG_STATE_HOME/partiva/kept, and the user is told where.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct stat;

namespace partiva {

// Size of the pieces of the new contents that are hashed one by one.
inline constexpr uint64_t kRewriteChunk = uint64_t{64} << 10;
// The rewrite goes in slices of this size and touches its copy after each,
// so that a later change of the target by someone else can be told apart.
inline constexpr uint64_t kRewriteSlice = uint64_t{8} << 20;

// Hashes bytes given in any number of spans, one hash per kRewriteChunk bytes
// (the last one for what is left).
class ChunkHasher {
 public:
  void Add(const char* p, size_t n);
  std::vector<uint64_t> Finish();

 private:
  uint64_t m_nHash = 0;
  uint64_t m_nInChunk = 0;
  std::vector<uint64_t> m_hashes;
};

class RewriteCopy {
 public:
  RewriteCopy() = default;
  // A copy neither dropped nor settled stays for the next start.
  ~RewriteCopy();
  RewriteCopy(const RewriteCopy&) = delete;
  RewriteCopy& operator=(const RewriteCopy&) = delete;

  // Copies the whole of `targetFd` (the file `target`, described by `st`)
  // and notes the new contents' length and chunk hashes; durable on return.
  // False with a UTF-8 reason when the copy cannot be made.
  bool Make(const std::string& target, int targetFd, const struct stat& st, uint64_t newSize,
            const std::vector<uint64_t>& newHashes, std::string& error);
  // Writes the old contents back into `targetFd` and flushes them.
  bool PutBack(int targetFd) const;
  // The copy is no longer needed: it goes.
  void Drop();
  // The rewrite is still alive (after each slice).
  void Touch() const;
  // The old contents could not be put back: they become a plain file in the
  // "kept" folder (its path; empty, and the copy stays, when that fails).
  std::string Keep(const std::string& target);
  const std::string& GetPath() const { return m_strPath; }

 private:
  std::string m_strPath;
  int m_nFd = -1;
  uint64_t m_nDataAt = 0;
  uint64_t m_nOldSize = 0;
};

// What became of the copy of one rewrite that did not end.
struct InterruptedRewrite {
  std::string target;  // the file that was rewritten
  bool restored = false;  // its old contents are back in it
  std::string keptPath;   // else where they are kept
};

// Settles the copies of rewrites whose program has ended (every one, or only
// those of the file `only` names). Copies of running programs are left alone.
std::vector<InterruptedRewrite> ResolveInterruptedRewrites(const std::string* only = nullptr);
// The message that tells the user about one of them (UTF-8).
std::string InterruptedRewriteText(const InterruptedRewrite& r);
// All of them in one message; empty when there are none.
std::string InterruptedRewritesText(const std::vector<InterruptedRewrite>& list);

// Copies `n` bytes from the file `from` at `fromAt` into `to` at `toAt`
// (false with errno set when they cannot all be copied).
bool CopyFileBytes(int from, uint64_t fromAt, int to, uint64_t toAt, uint64_t n);

// The private folder $XDG_STATE_HOME/partiva/`leaf`, made when missing
// (`create`). False with a UTF-8 reason when there is none or it is not private.
bool GetStateFolder(const char* leaf, bool create, std::string& folder, std::string* error = nullptr);

}  // namespace partiva
