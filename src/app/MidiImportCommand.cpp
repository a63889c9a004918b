/*
 * Turns a MIDI file into a new score, either straight away with given options or after the user
 * has set them in a dialog. Both ways load the whole file into memory first and end in the same
 * conversion, which fills the document that OpenImportedScore hands over. A cancelled chooser or
 * dialog gives null without a message; an unreadable file gives null after one.
 */
#include "app/MidiImportCommand.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>

#include <memory>
#include <new>

#include "StringIds.h"
#include "StringTable.h"
#include "app/DocumentTemplate.h"
#include "app/ImportedScore.h"
#include "app/MidiImportDlg.h"
#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "platform/Message.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/FileChooser.h"

namespace {

bool ReadMidiBytes(const std::string& path, std::string& bytes) {
  std::string error;
  if (partiva::ReadWholeFile(path, bytes, error)) return true;
  partiva::ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(midi_import_text::kReadFailed),
                                               partiva::DisplayPath(path) + "\n" + error));
  return false;
}

DocumentHost* Import(DocumentTemplate& docTemplate, const std::string& path, const std::string& bytes,
                     const partiva::import::MidiImportOptions& options) {
  // On failure the converter's reason goes out through `why`; its report on fingers and grid is
  // not used here, only in the dialog's preview.
  return OpenImportedScore(docTemplate, path, midi_import_text::kReadFailed, [&](COrviDTMDoc& doc, std::string& why) {
    partiva::import::MidiImportResult result;
    if (partiva::import::ImportMidi(bytes, options, doc, result)) return true;
    why = result.error;
    return false;
  });
}

}  // namespace

bool IsMidiFileName(const std::string& path) {
  // Only the part after the last dot counts, in lower case: "song.MID" gives "mid" and passes,
  // "song.mid.bak" gives "bak" and does not.
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
  return suffix == "mid" || suffix == "midi";
}

DocumentHost* ImportMidiFile(DocumentTemplate& docTemplate, const std::string& path,
                             const partiva::import::MidiImportOptions& options) {
  std::string bytes;
  if (!ReadMidiBytes(path, bytes)) return nullptr;
  return Import(docTemplate, path, bytes, options);
}

DocumentHost* RunMidiImportCommand(DocumentTemplate& docTemplate, QWidget* pParent) {
  partiva::FileRequest req;
  req.kind = partiva::FileRequest::Kind::OpenFile;
  req.parent = pParent;
  req.title = partiva::LoadResourceString(midi_import_text::kChooserTitle);
  req.filter = partiva::LoadResourceString(midi_import_text::kFilter);
  const std::string path = partiva::ChooseFile(req);
  if (path.empty()) return nullptr;
  std::string bytes;
  // The check, the dialog and the import all work on these bytes, so a file changed on disk
  // meanwhile cannot make preview and score differ.
  if (!ReadMidiBytes(path, bytes)) return nullptr;
  // A file that is not MIDI is said so before the dialog.
  {
    // A trial read with default choices. Its score and info are dropped; the dialog reads the
    // bytes again and relies on this check having passed.
    partiva::import::ImportedScore score;
    partiva::import::MidiFileInfo info;
    std::string error;
    if (!partiva::import::ReadMidiFile(bytes, {}, score, info, error)) {
      partiva::ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(midi_import_text::kReadFailed),
                                                   partiva::DisplayPath(path) + "\n" + error));
      return nullptr;
    }
  }
  CMidiImportDlg dlg(bytes, pParent);
  if (partiva::RunModalDialog(dlg) != QDialog::Accepted) return nullptr;
  return Import(docTemplate, path, bytes, dlg.Options());
}
