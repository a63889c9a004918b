#pragma once
// Ids of the autosave and recovery strings in the string table.
namespace recovery_text {
constexpr unsigned kWriteFailed = 61850;     // %1 = reason (status bar)
constexpr unsigned kFolderRefused = 61851;   // %1 = reason (status bar)
constexpr unsigned kDialogTitle = 61852;
constexpr unsigned kDialogText = 61853;
constexpr unsigned kColumnName = 61854;
constexpr unsigned kColumnPath = 61855;
constexpr unsigned kColumnTime = 61856;
constexpr unsigned kColumnState = 61857;
constexpr unsigned kNeverSaved = 61858;
constexpr unsigned kRestorable = 61859;
constexpr unsigned kRestore = 61860;
constexpr unsigned kDiscard = 61861;
constexpr unsigned kLater = 61862;
constexpr unsigned kConfirmDiscard = 61863;
constexpr unsigned kNotAScore = 61864;       // %1 = reason
constexpr unsigned kInfoDamaged = 61865;     // %1 = reason
constexpr unsigned kAdoptFailed = 61866;     // %1 = reason (status bar)
constexpr unsigned kOptionsGroup = 61867;
constexpr unsigned kOptionsInterval = 61868;
constexpr unsigned kOptionsSeconds = 61869;
}  // namespace recovery_text
