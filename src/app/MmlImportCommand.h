#pragma once
// "ファイル ▸ インポート ▸ MML...", and .mus / .mml files named on the command
// line or dropped on the window: the player's MML read back into a new,
// never-saved score named after the file. What the reader could not take is
// said in a message; a score read up to an error still opens.
#include <string>

class DocumentHost;
class DocumentTemplate;
class QWidget;

// Command id and string-table ids of the command.
namespace mml_import_text {
constexpr unsigned kCommand = 34102;
constexpr unsigned kChooserTitle = 62450;
constexpr unsigned kFilter = 62451;
constexpr unsigned kReadFailed = 62452;   // %1 = the file and the reason
constexpr unsigned kStoppedAt = 62453;    // %1 = the file, the place and what was expected
constexpr unsigned kFreeTextKept = 62454; // %1 = how many objects
constexpr unsigned kLinesLeftOut = 62455; // %1 = the line numbers
}  // namespace mml_import_text

// Whether a file opened from the command line or by dropping is read as MML
// (".mus" and ".mml", any case); ".txt" is read as MML only from the menu.
bool IsMmlImportPath(const std::string& path);

// Reads the MML file at `path` into a new score window; none when the file
// cannot be read (the reason was shown).
DocumentHost* ImportMmlFile(DocumentTemplate& docTemplate, const std::string& path);

// The menu command: asks for a file and imports it.
DocumentHost* RunMmlImport(DocumentTemplate& docTemplate, QWidget* pParent);
