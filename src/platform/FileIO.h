#pragma once
// Whole-file reading and crash-safe file replacement.
#include <cstddef>
#include <span>
#include <functional>
#include <string>
#include <string_view>

namespace partiva {

// Largest file ReadWholeFile accepts; a score is a few megabytes at most.
constexpr size_t kMaxReadFileSize = size_t{256} << 20;

// The reason for a failed file operation with the system error `err`, in
// Japanese like every message of the program ("アクセスが拒否されました。").
std::string SystemErrorText(int err);

// Reads the file at `path` into `out`. Paths are the bytes the system uses
// (not necessarily UTF-8). Only a regular file is read: a named pipe, device
// or folder is refused without waiting on it, and so is a file larger than
// `maxSize` (checked before reading). On failure returns false and puts a
// UTF-8 reason (without the file name) into `error`; running out of memory is
// such a failure too.
bool ReadWholeFile(const std::string& path, std::string& out, std::string& error,
                   size_t maxSize = kMaxReadFileSize);

// The bytes of a whole file, for reading them once, with the checks and
// errors of ReadWholeFile. Where the system allows, the file is mapped into
// memory rather than copied: the pages are those the system already holds
// for the file, so a large file costs neither a copy nor fresh memory. Should
// another program cut the file short while it is mapped, reading its lost end
// raises SIGBUS. That is acceptable only in a program that reads a file and
// ends, under a FileCutShortGuard; a program that keeps running reads with
// ReadWholeFile.
class FileView {
 public:
  FileView() = default;
  ~FileView();
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // On failure returns false with a UTF-8 reason in `error`.
  bool Open(const std::string& path, std::string& error, size_t maxSize = kMaxReadFileSize);
  const char* data() const { return m_pData; }
  size_t size() const { return m_nSize; }
  // Whether the bytes are the file's mapping (rather than a copy).
  bool IsMapped() const { return m_bMapped; }

 private:
  const char* m_pData = nullptr;
  size_t m_nSize = 0;
  bool m_bMapped = false;
  std::string m_Copy;
};

// While it lives, a SIGBUS raised by reading the mapping of `view` writes
// `message` and a line end to standard error and ends the process at once
// with `exitCode`; any other SIGBUS keeps its handling. For a copied view it
// does nothing. One guard at a time.
class FileCutShortGuard {
 public:
  FileCutShortGuard(const FileView& view, const std::string& message, int exitCode);
  ~FileCutShortGuard();
  FileCutShortGuard(const FileCutShortGuard&) = delete;
  FileCutShortGuard& operator=(const FileCutShortGuard&) = delete;

 private:
  std::string m_Text;
  bool m_bActive = false;
};

// The steps of an atomic replacement, and the faults a writer can be made to
// meet at them, so tests can prove that the old file survives every failure.
enum class AtomicWriteStep { None, Create, Write, Sync, Rename };
struct AtomicWriteFaults {
  // The step that fails (None: every step runs).
  AtomicWriteStep failAt = AtomicWriteStep::None;
  // Temporary files get a name from the start, as on file systems without
  // unnamed files.
  bool namedTemporaryFiles = false;
  // Called just before each step (tests end the process there to stand for a
  // killed save).
  std::function<void(AtomicWriteStep)> beforeStep;
};

// Replaces the file at `path` with `data` so that either the old or the new
// contents survive a crash or power loss: a temporary file beside the target
// is written and flushed to disk, renamed over the target, and the folder is
// flushed. The temporary file has no name until it is complete where the
// file system allows, so a killed save leaves nothing behind.
// A symbolic link is followed: its target gets the new contents. A file that
// a rename would separate from what it is (other hard links, an owner or
// group the new file cannot take, a folder that takes no new files) is
// rewritten in place behind a backup copy instead. A read-only file, or one
// that is not a regular file, is refused. On failure the old contents stay,
// nothing temporary is left, and `error` holds a UTF-8 reason.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error);
// The same with the new contents given as pieces written one after another,
// for large texts built in parts: nothing is joined in memory first.
bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces, std::string& error);
// The same meeting `faults` instead of the process's (see
// SetAtomicWriteFailureForTesting).
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error,
                         const AtomicWriteFaults& faults);
bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces, std::string& error,
                         const AtomicWriteFaults& faults);

// The same replacement for contents written as a stream through a file
// descriptor (a sound file's encoder): Open makes the new file (refusing what
// WriteFileAtomically refuses), the caller writes through GetDescriptor()
// (readable, writable and seekable), and Commit puts it in place with the
// same guarantees. Until then the new file has no name where the file system
// allows, so a killed writer leaves nothing; a named one is removed on
// SIGTERM, SIGINT and SIGHUP where RemoveTemporaryFilesOnSignals() was called,
// and cleared by the next write into its folder otherwise. Destroying the
// writer without Commit drops the new file and leaves the old one.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  // A writer meeting `faults` (which outlive it) instead of the process's.
  explicit AtomicFileWriter(const AtomicWriteFaults& faults) : m_pFaults(&faults) {}
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool Open(const std::string& path, std::string& error);
  int GetDescriptor() const { return m_nFd; }
  bool Commit(std::string& error);
  void Discard();

 private:
  std::string m_strTarget, m_strTemp;
  int m_nFd = -1;
  bool m_bExists = false, m_bInPlace = false;
  const AtomicWriteFaults* m_pFaults = nullptr;  // none: the process's
};

// For a program that does not handle the signals itself: SIGTERM, SIGINT and
// SIGHUP, where their handling is the default, first remove the named
// temporary files of unfinished writes, then end the program as before.
void RemoveTemporaryFilesOnSignals();

// The faults a writer meets when it is given none: those of the process,
// which tests set to stand for the file system failing (or the process being
// killed) under whichever writer of the program is at work: the score's
// save, the recovery store behind the autosave, the settings file, the
// exports. Tests reach those through the program's own commands, as a full
// disk would, so these stay settings of the process; a test of one writer
// hands it an AtomicWriteFaults of its own instead.
void SetAtomicWriteFailureForTesting(AtomicWriteStep step);
void SetNamedTemporaryFilesForTesting(bool named);
// nullptr removes it.
void SetAtomicWriteStepHookForTesting(void (*hook)(AtomicWriteStep step));

// `path` made absolute against the current folder, byte for byte (no
// conversion of any kind; "." and ".." parts are resolved by name).
std::string AbsolutePath(const std::string& path);
// A path as UTF-8 text for showing it: UTF-8 names stay, names in Shift-JIS
// (as folders unpacked from Japanese Windows archives have) are converted,
// anything else shows its undecodable bytes as U+FFFD. Never use the result
// to reach the file.
std::string DisplayPath(const std::string& path);
// The path as the file system has it. Names given as UTF-8 (typed, or read
// from a settings file written on Windows and converted) may stand for files
// whose names are Shift-JIS bytes, as folders unpacked from Japanese Windows
// archives have: each part of the path that is not there as given but is
// there in Shift-JIS is taken in that form. A path that exists, or that no
// such form finds, comes back unchanged.
std::string PathAsOnDisk(const std::string& path);
// The absolute path with every symbolic link resolved; the absolute path
// itself when the file does not exist.
std::string CanonicalPath(const std::string& path);

}  // namespace partiva
