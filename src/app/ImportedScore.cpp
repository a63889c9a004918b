#include "app/ImportedScore.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>

#include <memory>
#include <new>

#include "StringIds.h"
#include "StringTable.h"
#include "app/DocumentTemplate.h"
#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "platform/Message.h"

DocumentHost* OpenImportedScore(DocumentTemplate& docTemplate, const std::string& path, unsigned nRefused,
                                const std::function<bool(COrviDTMDoc& doc, std::string& error)>& build) {
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  std::unique_ptr<COrviDTMDoc> pDoc;
  std::string error;
  try {
    pDoc = std::make_unique<COrviDTMDoc>();
    pDoc->OnNewDocument();
    if (!build(*pDoc, error)) pDoc.reset();
  } catch (const std::bad_alloc&) {
    pDoc.reset();
    error = partiva::LoadResourceString(partiva::str::kOutOfMemory);
  }
  QApplication::restoreOverrideCursor();
  if (!pDoc) {
    partiva::ShowMessage(
        partiva::FormatMessage1(partiva::LoadResourceString(nRefused), partiva::DisplayPath(path) + "\n" + error));
    return nullptr;
  }
  const std::string name = QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
  return docTemplate.OpenRecoveredDocument(std::move(pDoc), std::string(), name);
}
