#include "app/MusicXmlExportCommand.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>

#include <new>

#include "StringIds.h"
#include "StringTable.h"
#include "model/OrviDTMDoc.h"
#include "app/UnplayableNotice.h"
#include "perform/MusicXmlExport.h"
#include "platform/FileIO.h"
#include "platform/Message.h"
#include "platform/qt/FileChooser.h"

namespace {

constexpr const char* kExtension = ".musicxml";

std::string SuggestedPath(const std::string& strDocPath, const std::string& strDocTitle) {
  if (strDocPath.empty()) return strDocTitle + kExtension;
  const QFileInfo info(QString::fromStdString(strDocPath));
  return (info.dir().filePath(info.completeBaseName()) + kExtension).toStdString();
}

}  // namespace

std::string RunMusicXmlExport(const COrviDTMDoc& doc, const std::string& strDocPath,
                              const std::string& strDocTitle, QWidget* pParent) {
  partiva::FileRequest req;
  req.kind = partiva::FileRequest::Kind::SaveFile;
  req.parent = pParent;
  req.title = partiva::LoadResourceString(musicxml_text::kChooserTitle);
  req.filter = partiva::LoadResourceString(musicxml_text::kFilter);
  req.defaultSuffix = std::string(kExtension + 1);
  req.initialPath = SuggestedPath(strDocPath, strDocTitle);
  std::string path = partiva::ChooseFile(req);
  if (path.empty()) return {};
  if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) path += kExtension;

  // A large score takes a moment to write: the wait cursor shows meanwhile.
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  std::string error;
  bool bWritten = false;
  partiva::perform::MusicXmlSummary summary;
  try {
    // The text's pieces go to the file one after another: a large score is
    // hundreds of megabytes, and joining them would copy it all once more.
    const partiva::perform::MusicXmlText text =
        partiva::perform::BuildMusicXml(doc, partiva::perform::Selection{}, &summary);
    bWritten = partiva::WriteFileAtomically(path, text.Pieces(), error);
  } catch (const std::bad_alloc&) {
    error = partiva::LoadResourceString(partiva::str::kOutOfMemory);  // the score and the editor stay as they are
  }
  QApplication::restoreOverrideCursor();
  if (!bWritten) {
    partiva::ShowMessage(
        partiva::FormatMessage1(partiva::LoadResourceString(musicxml_text::kWriteFailed), path + "\n" + error));
    return {};
  }
  if (summary.unplayable.count) partiva::ShowMessage(UnplayableNotice(summary.unplayable));
  return path;
}
