#pragma once
// "ファイル ▸ インポート ▸ MusicXML...": asks for a MusicXML file (".musicxml",
// ".xml", or compressed ".mxl") and opens its import as a new score that was
// never saved, named after the file. Such a file opened any other way
// (command line, drag and drop, hand-over from a second start) is imported
// the same way.
#include <string>

class DocumentHost;
class DocumentTemplate;
class QWidget;

namespace musicxml_import_text {
constexpr unsigned kCommand = 34101;
constexpr unsigned kChooserTitle = 62300;
constexpr unsigned kFilter = 62301;
constexpr unsigned kReadFailed = 62302;  // %1 = the file and the reason
}  // namespace musicxml_import_text

// Whether `path` names a MusicXML file by its extension (any case).
bool IsMusicXmlFileName(const std::string& path);

// Reads `path` and opens its import as a new score named after the file;
// null (after a message saying why) when the file is refused.
DocumentHost* ImportMusicXmlFile(DocumentTemplate& docTemplate, const std::string& path);

// The menu command: file chooser, then the import.
DocumentHost* RunMusicXmlImportCommand(DocumentTemplate& docTemplate, QWidget* pParent);
