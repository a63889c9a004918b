#pragma once
// Ids of the string table's texts that the libraries and the editor look up
// (the editor shell's own, autosave's and the MusicXML export's are in
// app/AppTexts.h, app/RecoveryTexts.h and app/MusicXmlExportCommand.h).
namespace partiva::str {

// The main frame and the document template ("\n楽譜\n...": the names, the
// file filter and the extension of the score type).
constexpr unsigned kMainFrame = 128;
constexpr unsigned kDocumentTemplate = 129;
// The ".ptv" file's identifiers.
constexpr unsigned kFileFormatName = 140;  // "PTV File Format Ver.2.0"
constexpr unsigned kFileIdentity = 141;

// Messages.
constexpr unsigned kNotAScoreFile = 200;
constexpr unsigned kUnknownFileFormat = 201;  // %1 = the file's format name
constexpr unsigned kNoObjectAtCursor = 202;
constexpr unsigned kNoTempFolder = 203;
constexpr unsigned kAttributeNotDeletable = 204;
constexpr unsigned kNoAttributeToAdd = 206;
constexpr unsigned kPlayerNotStarted = 207;
constexpr unsigned kEditorNotStarted = 208;
constexpr unsigned kEditorTried = 62101;    // %1 = the program tried (after kEditorNotStarted)
constexpr unsigned kNoEditorFound = 62102;
constexpr unsigned kGenerationStopped = 209;
constexpr unsigned kNoFileName = 210;
constexpr unsigned kFileNotCreated = 211;
constexpr unsigned kFileCreated = 212;
constexpr unsigned kPlayerNotFound = 213;
constexpr unsigned kUnknownFileVersion = 214;

// The application's title and the status bar's idle text.
constexpr unsigned kAppTitle = 57344;
constexpr unsigned kIdleStatus = 57345;
// The tooltip of the status bar's zoom pane.
constexpr unsigned kZoomPane = 62150;

// Reading and writing files.
constexpr unsigned kCannotOpenNonRegularFile = 61900;
constexpr unsigned kFileTooLarge = 61901;  // %1 = the largest size read, in bytes
constexpr unsigned kOutOfMemory = 61902;

// Entry from a MIDI keyboard.
constexpr unsigned kPitchBeyondStaff = 62510;
constexpr unsigned kReadOnlyFile = 61903;
constexpr unsigned kCannotSaveNonRegularFile = 61904;
constexpr unsigned kWriteFailedRestored = 61905;
constexpr unsigned kWriteFailedBackupKept = 61906;  // %1 = the backup's path
// Rewrites in place cut short, open requests, recovery.
constexpr unsigned kRewriteRestored = 62000;     // %1 = the file
constexpr unsigned kRewriteOldKept = 62001;      // %1 = the file, %2 = where its old contents are
constexpr unsigned kRewriteNoCopy = 62002;       // %1 = why no copy of the old contents could be made
constexpr unsigned kRecoveryNotRestored = 62003; // %1 = the copies
constexpr unsigned kFilesNotFound = 62004;       // %1 = the files
constexpr unsigned kAndMore = 62005;             // %1 = how many more
constexpr unsigned kUnreadableIniNotOverwritten = 61908;
constexpr unsigned kOutOfMemoryReading = 61909;
constexpr unsigned kChordTooLong = 61910;
constexpr unsigned kTupletTooLong = 61911;
constexpr unsigned kDataBeyondFileSize = 61912;
constexpr unsigned kFileShrankWhileReading = 61913;

}  // namespace partiva::str
