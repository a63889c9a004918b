#pragma once
// Ids of the editor shell's own strings in the string table.
namespace app_text {
constexpr unsigned kOpenTitle = 61440;
constexpr unsigned kSaveAsTitle = 61441;
constexpr unsigned kAskToSave = 61442;      // %1 = the score's title
constexpr unsigned kAllFilesFilter = 61443;
constexpr unsigned kIniUnreadable = 61444;  // %1 = path and reason
constexpr unsigned kIniWriteFailed = 61445;  // %1 = path and reason
constexpr unsigned kIniUnreadableKept = 61907;  // %1 = path and reason; the file is kept
constexpr unsigned kHelpOpenFailed = 61446;  // %1 = the help file's path
}  // namespace app_text
