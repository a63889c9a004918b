#pragma once
// The folder browser shared by the options sheet and the first-run dialog.
#include <string>

class QWidget;

// Flags of the browser; only file-system folders can be chosen either way.
inline constexpr unsigned kBrowseOnlyFileSystemFolders = 0x0001;

// Shows the folder chooser owned by `pOwner` with `prompt` (UTF-8); the
// chosen folder's path, or empty when the user cancelled.
std::string BrowseForFolder(QWidget* pOwner, const std::string& prompt, unsigned nFlags);
