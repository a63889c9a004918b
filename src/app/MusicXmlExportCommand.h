#pragma once
// "ツール ▸ MusicXML書き出し...": asks where to write and writes the whole
// score there as MusicXML (atomically: a failed write leaves an older file
// whole), saying plainly when it cannot.
#include <string>

class COrviDTMDoc;
class QWidget;

// Command id and string-table ids of the command.
namespace musicxml_text {
constexpr unsigned kCommand = 34020;
constexpr unsigned kChooserTitle = 61950;
constexpr unsigned kFilter = 61951;
constexpr unsigned kWriteFailed = 61952;  // %1 = the file and the reason
}  // namespace musicxml_text

// Runs the command for `doc`; the chooser starts beside the score's file
// (`strDocPath`, or the title in the current folder when it has none).
// Returns the path written, or empty when the user cancelled or it failed.
std::string RunMusicXmlExport(const COrviDTMDoc& doc, const std::string& strDocPath,
                              const std::string& strDocTitle, QWidget* pParent);
