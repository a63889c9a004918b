#pragma once
// Whole-file reading and crash-safe file replacement.
#include <cstddef>
#include <string>

namespace partiva {

// Largest file ReadWholeFile accepts; a score is a few megabytes at most.
constexpr size_t kMaxReadFileSize = size_t{256} << 20;

// The reason for a failed file operation with the system error `err`, in
// Japanese like every message of the program ("アクセスが拒否されました。").
std::string SystemErrorText(int err);

// Reads the file at `path` (UTF-8 path) into `out`. On failure returns false
// and puts a UTF-8 reason (without the file name) into `error`.
bool ReadWholeFile(const std::string& path, std::string& out, std::string& error,
                   size_t maxSize = kMaxReadFileSize);

// Replaces the file at `path` with `data` so that either the old or the new
// contents survive a crash or power loss: a temporary file beside the target
// is written and flushed to disk, renamed over the target, and the folder is
// flushed. On failure the old file is untouched, the temporary file removed,
// and `error` holds a UTF-8 reason.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error);

// A writer for the atomic replacement can be made to fail at one of its steps,
// so tests can prove that the old file survives every failure.
enum class AtomicWriteStep { None, Create, Write, Sync, Rename };
void SetAtomicWriteFailureForTesting(AtomicWriteStep step);

}  // namespace partiva
