/*
 * Turns an MML text file into a new score window. The menu command asks for a path and hands it to
 * the import function, which can also be called with a path directly. The import reads the whole
 * file, fills a fresh document under the wait cursor, picks an unused title and gives the document
 * to the template. An unreadable file or a lack of memory ends in a message and null; an error
 * inside the MML does not, since the score still opens and its problems are gathered into one
 * message.
 */
#include "app/MmlImportCommand.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>

#include <memory>
#include <new>

#include "StringIds.h"
#include "StringTable.h"
#include "app/DocumentTemplate.h"
#include "import/MmlReader.h"
#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "platform/Message.h"
#include "platform/TextEncoding.h"
#include "platform/qt/FileChooser.h"

namespace {

// Gives the text after the last dot, without the dot and in lower case, so "Song.MML" yields
// "mml".
std::string LowerSuffix(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).suffix().toLower().toStdString();
}

// A name no open score has: the file's base name, else "name (2)" ...
std::string UnusedTitle(const DocumentTemplate& t, const std::string& base) {
  auto taken = [&t](const std::string& name) {
    // Hosts already closed may still be in the list; skipping them frees their titles for reuse.
    for (const auto& h : t.GetDocuments())
      if (!h->IsClosed() && h->GetTitle() == name) return true;
    return false;
  };
  if (!taken(base)) return base;
  // Counting starts at 2 because the bare name is the first: with "tune" and "tune (2)" open, the
  // result is "tune (3)".
  for (int n = 2;; ++n) {
    const std::string name = base + " (" + std::to_string(n) + ")";
    if (!taken(name)) return name;
  }
}

}  // namespace

bool IsMmlImportPath(const std::string& path) {
  const std::string ext = LowerSuffix(path);
  return ext == "mus" || ext == "mml";
}

DocumentHost* ImportMmlFile(DocumentTemplate& docTemplate, const std::string& path) {
  const std::string shown = partiva::DisplayPath(path);
  std::string text, error;
  if (!partiva::ReadWholeFile(path, text, error)) {
    partiva::ShowMessage(
        partiva::FormatMessage1(partiva::LoadResourceString(mml_import_text::kReadFailed), shown + "\n" + error));
    return nullptr;
  }
  std::unique_ptr<COrviDTMDoc> pDoc;
  partiva::import::MmlImportResult result;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  try {
    pDoc = std::make_unique<COrviDTMDoc>();
    pDoc->OnNewDocument();
    result = partiva::import::ReadMml(text, *pDoc);
  } catch (const std::bad_alloc&) {
    // The check below takes a null document as failure, so a half-filled score is dropped here.
    pDoc.reset();
    error = partiva::LoadResourceString(partiva::str::kOutOfMemory);
  }
  // Success and lack of memory both pass here, so the wait cursor is gone before a message
  // appears.
  QApplication::restoreOverrideCursor();
  if (!pDoc) {
    partiva::ShowMessage(
        partiva::FormatMessage1(partiva::LoadResourceString(mml_import_text::kReadFailed), shown + "\n" + error));
    return nullptr;
  }
  const std::string name =
      UnusedTitle(docTemplate, QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString());
  DocumentHost* pHost = docTemplate.OpenRecoveredDocument(std::move(pDoc), std::string(), name);

  // What was not read as notation is said, after the score shows.
  std::string notes;
  if (!result.ok())
    notes += partiva::FormatMessage1(partiva::LoadResourceString(mml_import_text::kStoppedAt),
                                     shown + "\n" + partiva::import::FormatMmlErrorJa(result));
  if (!result.freeTexts.empty()) {
    if (!notes.empty()) notes += "\n\n";
    notes += partiva::FormatMessage1(partiva::LoadResourceString(mml_import_text::kFreeTextKept),
                                     std::to_string(result.freeTexts.size()));
  }
  if (!result.skippedLines.empty()) {
    std::string lines;
    // At most ten numbers are listed: twelve skipped lines give ten and then ", ...", exactly ten
    // give no dots.
    for (size_t i = 0; i < result.skippedLines.size() && i < 10; ++i)
      lines += (i ? ", " : "") + std::to_string(result.skippedLines[i]);
    if (result.skippedLines.size() > 10) lines += ", ...";
    if (!notes.empty()) notes += "\n\n";
    notes += partiva::FormatMessage1(partiva::LoadResourceString(mml_import_text::kLinesLeftOut), lines);
  }
  if (!notes.empty()) partiva::ShowMessage(notes);
  return pHost;
}

DocumentHost* RunMmlImport(DocumentTemplate& docTemplate, QWidget* pParent) {
  partiva::FileRequest req;
  req.kind = partiva::FileRequest::Kind::OpenFile;
  req.parent = pParent;
  req.title = partiva::LoadResourceString(mml_import_text::kChooserTitle);
  req.filter = partiva::LoadResourceString(mml_import_text::kFilter);
  const std::string path = partiva::ChooseFile(req);
  if (path.empty()) return nullptr;
  return ImportMmlFile(docTemplate, path);
}
