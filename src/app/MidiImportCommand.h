#pragma once
// "ファイル ▸ インポート ▸ MIDIファイル...": asks for a Standard MIDI File,
// lets the user choose the grid, triplets, tracks and channels (with a
// preview of the members and fingers it makes) and opens the result as a new
// score that was never saved. A ".mid" or ".midi" file opened any other way
// (command line, drag and drop, hand-over from a second start) is imported
// with the default choices.
#include <string>

#include "import/MidiImport.h"

class DocumentHost;
class DocumentTemplate;
class QWidget;

namespace midi_import_text {
constexpr unsigned kCommand = 34100;
constexpr unsigned kChooserTitle = 62200;
constexpr unsigned kFilter = 62201;
constexpr unsigned kReadFailed = 62202;  // %1 = the file and the reason
constexpr unsigned kDialogTitle = 62203;
constexpr unsigned kGrid = 62204;
constexpr unsigned kGridFromFile = 62205;
constexpr unsigned kTriplets = 62206;
constexpr unsigned kTripletsOn = 62207;
constexpr unsigned kTripletsOff = 62208;
constexpr unsigned kTracks = 62209;
constexpr unsigned kTrackItem = 62210;    // %1 number, %2 name, %3 notes
constexpr unsigned kChannels = 62211;
constexpr unsigned kChannelItem = 62212;  // %1 number, %2 notes
constexpr unsigned kPreview = 62213;
constexpr unsigned kPreviewFinger = 62214;  // %1 member letter, %2 finger, %3 notes
constexpr unsigned kPreviewNothing = 62215;
constexpr unsigned kPreviewExact = 62216;
constexpr unsigned kPreviewGrid = 62217;    // %1 = 4 .. 64
constexpr unsigned kPreviewDropped = 62218;  // %1 = what (in English, as the tool says it)
constexpr unsigned kOk = 62219;
constexpr unsigned kCancel = 62220;
constexpr unsigned kGridNames = 62221;    // 62221..62225: 1/4 .. 1/64
}  // namespace midi_import_text

// Whether `path` names a MIDI file by its extension (".mid", ".midi", any case).
bool IsMidiFileName(const std::string& path);

// Reads `path` and opens its import as a new score named after the file;
// null (after a message saying why) when the file is refused.
DocumentHost* ImportMidiFile(DocumentTemplate& docTemplate, const std::string& path,
                             const partiva::import::MidiImportOptions& options);

// The menu command: file chooser, dialog, import.
DocumentHost* RunMidiImportCommand(DocumentTemplate& docTemplate, QWidget* pParent);
