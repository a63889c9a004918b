#include "app/AutoSave.h"

#include <QCoreApplication>

#include <algorithm>

#include "StringIds.h"
#include "StringTable.h"
#include "app/DocumentTemplate.h"
#include "app/MainFrame.h"
#include "app/OrviDTMApp.h"
#include "app/RecoveryDlg.h"
#include "app/RecoveryTexts.h"
#include "app/SessionSignals.h"
#include "model/OrviDTMDoc.h"
#include "platform/Message.h"
#include "platform/qt/DialogRunner.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Drops the message when there is no application or main frame to show it.
void ShowStatus(COrviDTMApp* pApp, unsigned nID, const std::string& reason) {
  if (CMainFrame* f = pApp ? pApp->GetMainFrame() : nullptr)
    f->ShowStatusError(QString::fromStdString(partiva::FormatMessage1(partiva::LoadResourceString(nID), reason)));
}

// A reader's message as one line, without the line that only names the file
// (the list shows the name already).
std::string OneLine(const std::string& text) {
  std::string out;
  size_t pos = 0;
  // Setting the position past the size ends the loop after the last line. The text "a\r\n\nb"
  // comes out as "a b".
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const bool namesFile = line.rfind("ファイル \"", 0) == 0 && line.find("を読み込めませんでした") != std::string::npos;
    if (line.empty() || namesFile) continue;
    out += (out.empty() ? "" : " ") + line;
  }
  return out;
}

// The list's row of an orphan, from its description alone.
CRecoveryDlg::Row RowOf(const partiva::RecoveryEntry& e) {
  CRecoveryDlg::Row row;
  row.name = e.infoOk ? e.info.name : e.id;
  row.path = e.infoOk ? e.info.originalPath : std::string();
  row.changed = e.infoOk ? e.info.changed : 0;
  row.problem = e.problem;
  row.restorable = e.dataOk;
  if (e.dataOk && !e.infoOk)
    row.problem = partiva::FormatMessage1(partiva::LoadResourceString(recovery_text::kInfoDamaged), e.problem);
  return row;
}

// An orphan's score read from its file, or nullptr with the reason.
std::unique_ptr<COrviDTMDoc> ReadOrphan(partiva::RecoveryStore& store, const partiva::RecoveryEntry& e,
                                        const std::string& name, std::string& why) {
  std::string data;
  if (!store.ReadData(e, data, why)) return nullptr;
  // The reader's messages become the reason, not boxes.
  std::string said;
  auto doc = std::make_unique<COrviDTMDoc>();
  doc->SetMessageSink([&](const std::string& t) { said += (said.empty() ? "" : " ") + OneLine(t); });
  const bool ok = doc->LoadFromBytes(data, name) && doc->m_bLoadOK != 0;
  // Shown again, the score tells its saves' failures as every score does.
  doc->SetMessageSink(nullptr);
  if (!ok) {
    why = partiva::FormatMessage1(partiva::LoadResourceString(recovery_text::kNotAScore), said);
    return nullptr;
  }
  return doc;
}

}  // namespace

CAutoSave::CAutoSave(COrviDTMApp* pApp)
    : m_pApp(pApp), m_quit([] {
        // Ends every event loop running now (a modal dialog's too), and the
        // main one should it not have started yet.
        QCoreApplication::exit(0);
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
      }) {
  // Precision of whole seconds is enough here, as the interval is set in seconds.
  m_timer.setTimerType(Qt::VeryCoarseTimer);
  connect(&m_timer, &QTimer::timeout, this, [this] { SaveNow(); });
}

CAutoSave::~CAutoSave() {
  // The signal callback uses the saver and the saver uses the store, so they are taken down in
  // this order.
  m_pSignals.reset();
  m_pSaver.reset();  // finishes the queued writes
  m_store.Close();
}

void CAutoSave::Start() {
  std::string folder, why;
  if (!partiva::GetRecoveryFolder(folder, &why) || !m_store.Open(folder, &why)) {
    // No recovery without a safe folder; said once, the editor works on.
    ShowStatus(m_pApp, recovery_text::kFolderRefused, why);
    return;
  }
  m_pSaver = std::make_unique<partiva::AutoSaver>(m_store);
  m_pSaver->SetWriteObserver([this](bool bOk) {
    if (!bOk) QMetaObject::invokeMethod(this, [this] { ReportFailures(); }, Qt::QueuedConnection);
  });
  // SIGTERM while the recovery dialog is up still ends the session properly.
  m_pSignals = std::make_unique<CSessionSignals>([this](int) { EndSession(); });
  OfferRecovery();
  SetInterval(m_pApp->m_nAutoSaveSeconds);
}

void CAutoSave::SetInterval(int nSeconds) {
  if (nSeconds <= 0 || !m_pSaver) {
    m_timer.stop();
    return;
  }
  const int ms = nSeconds * 1000;
  // An unchanged interval leaves the running timer alone; restarting it would push the next save
  // back.
  if (!m_timer.isActive() || m_timer.interval() != ms) m_timer.start(ms);
}

std::vector<partiva::DocumentBase*> CAutoSave::OpenDocuments() const {
  std::vector<partiva::DocumentBase*> docs;
  if (DocumentTemplate* t = m_pApp->GetDocTemplate())
    for (const auto& h : t->GetDocuments())
      if (!h->IsClosed()) docs.push_back(h->GetDocument());
  return docs;
}

int CAutoSave::SaveNow() {
  if (!m_pSaver || m_bShutDown) return 0;
  int n = m_pSaver->Save(OpenDocuments());
  ReportFailures();
  return n;
}

void CAutoSave::ReportFailures() {
  std::string why;
  if (m_pSaver && m_pSaver->TakeNewFailure(why)) ShowStatus(m_pApp, recovery_text::kWriteFailed, why);
}

void CAutoSave::OnDocumentSaved(const COrviDTMDoc* pDoc) {
  if (m_pSaver) m_pSaver->OnDocumentSaved(pDoc);
}

void CAutoSave::OnDocumentClosed(const COrviDTMDoc* pDoc) {
  // The saver is told whether the session is ending, because the copies must then outlive the
  // closing of their scores.
  if (m_pSaver && !m_bShutDown) m_pSaver->OnDocumentClosed(pDoc, m_bEnding);
}

void CAutoSave::EndSession() {
  if (m_bEnding || m_bShutDown) return;
  // Set before the writing starts, so a second signal returns at once.
  m_bEnding = true;
  m_timer.stop();
  if (m_pSaver) {
    m_pSaver->Save(OpenDocuments());
    m_pSaver->Flush();
  }
  m_quit();
}

void CAutoSave::Shutdown() {
  if (m_bShutDown) return;
  m_bShutDown = true;
  m_timer.stop();
  m_pSignals.reset();
  if (m_pSaver) {
    const std::vector<partiva::DocumentBase*> docs = OpenDocuments();
    // One modified score is enough to keep the copies: with two scores open and one changed, both
    // go to Save and nothing is removed.
    const bool keep = m_bEnding || std::any_of(docs.begin(), docs.end(), [](partiva::DocumentBase* d) {
                        return d->IsModified();
                      });
    if (keep) m_pSaver->Save(docs);
    m_pSaver->Flush();
    m_pSaver.reset();
    // Comes after the saver is gone, so no queued write can put a copy back once it has been
    // removed.
    if (!keep) m_store.RemoveAllOwn();
  }
  m_store.Close();
}

void CAutoSave::OfferRecovery() {
  std::vector<partiva::RecoveryEntry> entries = m_store.ClaimOrphans();
  if (entries.empty()) {
    m_store.ReleaseClaims();
    return;
  }
  std::vector<CRecoveryDlg::Row> rows;
  for (const partiva::RecoveryEntry& e : entries) rows.push_back(RowOf(e));
  CRecoveryDlg dlg(rows, m_pApp->GetMainFrame());
  const int answer = partiva::RunModalDialog(dlg);
  DocumentTemplate* t = m_pApp->GetDocTemplate();
  if (answer == CRecoveryDlg::kRestore && t && !m_bEnding) {
    // The empty score the start opened gives way to the restored ones.
    DocumentHost* pEmpty = nullptr;
    if (t->GetDocumentCount() == 1) {
      DocumentHost* h = t->GetDocuments().front().get();
      const COrviDTMDoc* d = h->GetDocument();
      if (d->GetPathName().empty() && !d->IsModified() && d->GetChangeCount() == 0) pEmpty = h;
    }
    std::string failed;
    for (size_t i = 0; i < entries.size(); ++i) {
      const partiva::RecoveryEntry& e = entries[i];
      if (!rows[i].restorable) continue;
      // One copy in memory at a time: read, opened, then the next.
      std::string why;
      std::unique_ptr<COrviDTMDoc> doc = ReadOrphan(m_store, e, rows[i].name, why);
      if (!doc) {
        failed += (failed.empty() ? "" : "\n") + rows[i].name.substr(0, 200) + " : " + why;
        continue;
      }
      if (pEmpty) {
        pEmpty->OnCloseDocument();
        pEmpty = nullptr;
      }
      COrviDTMDoc* pDoc = doc.get();
      // Without its description it is a never-saved score with a new name.
      DocumentHost* pHost = t->OpenRecoveredDocument(std::move(doc), rows[i].path, e.infoOk ? rows[i].name : std::string());
      if (!pHost) continue;
      // The copy becomes this instance's before the old one goes.
      partiva::RecoveryInfo info = e.infoOk ? e.info : partiva::RecoveryInfo{};
      info.originalPath = pDoc->GetPathName();
      info.name = pDoc->GetTitle();
      if (info.changed == 0) info.changed = pDoc->GetLastChangeTime();
#ifndef _WIN32
      info.pid = getpid();
#endif
      info.instance = m_store.GetInstanceId();
      const unsigned key = m_pSaver->NewKey();
      if (m_store.Adopt(e, key, info, why))
        m_pSaver->OnDocumentAdopted(pDoc, key);
      else
        ShowStatus(m_pApp, recovery_text::kAdoptFailed, why);
    }
    // What could not be restored stays for a later start, and is said once.
    if (!failed.empty()) partiva::ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(partiva::str::kRecoveryNotRestored), failed));
  } else if (answer == CRecoveryDlg::kDiscard) {
    for (const partiva::RecoveryEntry& e : entries) m_store.Discard(e);
  }
  m_store.ReleaseClaims();
}
