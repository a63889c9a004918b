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
constexpr unsigned kHelpPageMissing = 62100;  // %1 = the linked page's path
// Built-in playback, MIDI and audio export.
constexpr unsigned kNoAudioDevice = 61700;     // %1 = the outputs tried
constexpr unsigned kNoSoundFont = 61701;
constexpr unsigned kBadSoundFont = 61702;      // %1 = the SoundFont's path
constexpr unsigned kSkippedMml = 61703;        // %1 = the commands not played
constexpr unsigned kAudioExportTitle = 61704;
constexpr unsigned kAudioExportFilter = 61705;
constexpr unsigned kAudioExportProgress = 61706;
constexpr unsigned kAudioExportFailed = 61707;  // %1 = path and reason
constexpr unsigned kMidiExportTitle = 61708;
constexpr unsigned kMidiExportFilter = 61709;
constexpr unsigned kMidiExportFailed = 61710;   // %1 = path and reason
constexpr unsigned kAudioExportDone = 61711;    // %1 = path
constexpr unsigned kMidiExportDone = 61712;     // %1 = path
constexpr unsigned kPlayingPosition = 62500;    // %1 = measure, %2 = time m:ss.s
constexpr unsigned kCountingIn = 62501;
constexpr unsigned kUnplayableNotes = 62050;    // %1 = how many and where the first stands
constexpr unsigned kUnplayableCount = 62051;    // %1 = how many
constexpr unsigned kUnplayableFirst = 62052;    // %1 = track, measure and pitch
constexpr unsigned kUnplayableMeasure = 62053;  // %1 = measure number
}  // namespace app_text
