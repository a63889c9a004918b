/*
 * Imports a MusicXML file as a new score. The menu command gets a path from the chooser and passes
 * it to the import function, which loads the bytes and leaves opening the score to a shared
 * helper. That helper is given a callback that parses the bytes into the document it supplies. An
 * unreadable file is reported here, while refused content is explained through the reason the
 * callback fills in.
 */
#include "app/MusicXmlImportCommand.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>

#include <memory>
#include <new>

#include "StringIds.h"
#include "StringTable.h"
#include "app/DocumentTemplate.h"
#include "app/ImportedScore.h"
#include "import/MusicXmlImport.h"
#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "platform/Message.h"
#include "platform/qt/FileChooser.h"

namespace {

void SayRefused(const std::string& path, const std::string& why) {
  partiva::ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(musicxml_import_text::kReadFailed),
                                               partiva::DisplayPath(path) + "\n" + why));
}

}  // namespace

bool IsMusicXmlFileName(const std::string& path) {
  // Only the last suffix counts: "a.MXL" matches, "a.mxl.bak" does not.
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
  return suffix == "musicxml" || suffix == "xml" || suffix == "mxl";
}

DocumentHost* ImportMusicXmlFile(DocumentTemplate& docTemplate, const std::string& path) {
  std::string bytes, error;
  if (!partiva::ReadWholeFile(path, bytes, error)) {
    SayRefused(path, error);
    return nullptr;
  }
  // The callback captures the bytes by reference, so it has to run before this function returns.
  // It sets the reason only when it returns false.
  return OpenImportedScore(docTemplate, path, musicxml_import_text::kReadFailed,
                           [&](COrviDTMDoc& doc, std::string& why) {
                             partiva::import::MusicXmlImportResult result;
                             if (partiva::import::ImportMusicXml(bytes, doc, result)) return true;
                             why = result.error;
                             return false;
                           });
}

DocumentHost* RunMusicXmlImportCommand(DocumentTemplate& docTemplate, QWidget* pParent) {
  partiva::FileRequest req;
  req.kind = partiva::FileRequest::Kind::OpenFile;
  req.parent = pParent;
  req.title = partiva::LoadResourceString(musicxml_import_text::kChooserTitle);
  req.filter = partiva::LoadResourceString(musicxml_import_text::kFilter);
  const std::string path = partiva::ChooseFile(req);
  if (path.empty()) return nullptr;
  return ImportMusicXmlFile(docTemplate, path);
}
