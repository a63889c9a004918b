#pragma once
// The per-user folder for temporary files (the test-playback file and the
// like). Fixed-name files are written there, so the folder must be one that
// no other user can write: $XDG_RUNTIME_DIR when it is such a folder, else a
// folder of mode 0700 made for this user under the system's temporary folder
// ($TMPDIR, else /tmp).
#include <string>

namespace partiva {

// On success returns true and puts the folder's path, ending with a
// separator, into `folder`. Fails (with a UTF-8 reason) when no safe folder
// can be had: for example when the per-user folder exists but belongs to
// someone else, is a symbolic link or can be written by other users.
bool GetTempFolder(std::string& folder, std::string* error = nullptr);

// True when `path` (no trailing separator) is a real folder, not a symbolic
// link, that belongs to this user and that no other user may write; else
// false with a UTF-8 reason naming the folder in `why`.
bool IsPrivateFolder(const std::string& path, std::string* why);

}  // namespace partiva
