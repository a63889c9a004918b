/*
 * Opens, saves and closes scores, each held by a host that owns the document and points to the
 * child frame showing it. Every way of opening ends in ShowDocument, which makes the host and
 * frame first and the view last, because the view takes its document and services from the host.
 * Closing tells playback and auto-save, drops the frame and then has the template release the host
 * for later deletion. OnCloseDocument asks nothing, so unsaved changes must be settled before it,
 * through SaveModified or SaveAllModified. Changes of title or list reach the main window through
 * OnDocumentsChanged.
 */
#include "app/DocumentTemplate.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QMdiArea>
#include <QMessageBox>

#include "CommandIds.h"
#include "StringIds.h"
#include "StringTable.h"
#include "app/AppTexts.h"
#include "app/BuiltinPlayback.h"
#include "app/AutoSave.h"
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/MusicXmlExportCommand.h"
#include "app/PrintCommands.h"
#include "app/OrviDTMApp.h"
#include "mml/qt/CreateFileDlg.h"
#include "mml/qt/TestPlay.h"
#include "platform/FileIO.h"
#include "platform/Message.h"
#include "platform/RewriteCopy.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/FileChooser.h"

#include "view/OrviDTMView.h"
#include "view/Services.h"

std::string CanonicalPath(const std::string& path) { return partiva::CanonicalPath(path); }

// ---------------------------------------------------------------- DocumentHost

DocumentHost::DocumentHost(DocumentTemplate* pTemplate, std::unique_ptr<COrviDTMDoc> pDoc)
    : m_pTemplate(pTemplate), m_pDoc(std::move(pDoc)) {
  // The flag passed in is ignored because UpdateFrameTitle reads the document's state itself.
  // Capturing `this` is sound as long as the host owns the document.
  m_pDoc->SetModifiedObserver([this](bool) { UpdateFrameTitle(); });
  MapCommand(partiva::cmd::kFileClose, [this](unsigned) {
    if (SaveModified()) OnCloseDocument();
  });
  MapCommand(partiva::cmd::kFileSave, [this](unsigned) { DoFileSave(); });
  // The empty path makes DoSave ask for a name even when the score already has a file.
  MapCommand(partiva::cmd::kFileSaveAs, [this](unsigned) { DoSave(std::string()); });
  MapCommand(partiva::cmd::kToolsCreateOrviFile, [this](unsigned) { OnCreateOrviFile(); });
  MapCommand(musicxml_text::kCommand, [this](unsigned) {
    RunMusicXmlExport(*m_pDoc, m_pDoc->GetPathName(), m_pDoc->GetTitle(), m_pFrame ? m_pFrame->window() : nullptr);
  });
  MapCommand(partiva::cmd::kFilePrint, [this](unsigned) { RunPrintCommand(*m_pDoc, m_pFrame ? m_pFrame->window() : nullptr); });
  MapCommand(partiva::cmd::kFilePrintDirect,
             [this](unsigned) { RunPrintDirectCommand(*m_pDoc, m_pFrame ? m_pFrame->window() : nullptr); });
  MapCommand(partiva::cmd::kFilePrintPreview,
             [this](unsigned) { RunPrintPreviewCommand(*m_pDoc, m_pFrame ? m_pFrame->window() : nullptr); });
  MapCommand(print_text::kExportPdf, [this](unsigned) {
    RunPdfExportCommand(*m_pDoc, m_pDoc->GetPathName(), m_pDoc->GetTitle(), m_pFrame ? m_pFrame->window() : nullptr);
  });
  MapCommand(partiva::cmd::kPlayAll, [this](unsigned) { OnTestPlay(partiva::mml::kTestPlayAll); });
  MapCommand(partiva::cmd::kPlayMember, [this](unsigned) { OnTestPlay(partiva::mml::kTestPlayMember); });
  MapCommand(partiva::cmd::kPlayFinger, [this](unsigned) { OnTestPlay(partiva::mml::kTestPlayFinger); });
  MapPlaybackCommands();
}

void DocumentHost::OnCreateOrviFile() {
  COrviDTMApp* app = GetOrviApp();
  if (!app) return;
  partiva::mml::CCreateFileDlg dlg(m_pDoc.get(), app->m_Orvi, app->m_strEditorPath, app->m_strWineCommand,
                                   m_pFrame ? m_pFrame->window() : nullptr);
  dlg.DoModal();
}

void DocumentHost::OnTestPlay(int nMode) {
  COrviDTMApp* app = GetOrviApp();
  if (!app) return;
  // Both parts matter: with the external player chosen the built-in one is not tried, and when it
  // is chosen but has no playback object the launch below still runs.
  if (app->UseBuiltinPlayer() && OnBuiltinPlay(nMode, false)) return;
  // Without a score view, member 0 and finger 0 are used.
  int nMember = 0, nFinger = 0;
  if (m_pFrame)
    if (auto* view = qobject_cast<COrviDTMView*>(m_pFrame->GetView())) {
      nMember = view->m_nMember;
      nFinger = view->m_nFinger;
    }
  partiva::mml::PlayerLaunch launch;
  launch.settings = &app->m_Orvi;
  launch.wineCommand = app->m_strWineCommand;
  partiva::mml::TestPlay(*m_pDoc, nMode, nMember, nFinger, launch, m_pFrame ? m_pFrame->window() : nullptr,
                         &m_strLastPlayCommandLine);
}

// The frame is not owned here. OnCloseDocument or the template's destructor must have dealt with
// it first, since its view refers to the document that goes with this host.
DocumentHost::~DocumentHost() = default;

bool DocumentHost::DoFileSave() {
  if (m_pDoc->GetPathName().empty()) return DoSave(std::string());
  return DoSave(m_pDoc->GetPathName());
}

bool DocumentHost::DoSave(const std::string& pathIn) {
  std::string path = pathIn;
  if (path.empty()) {
    partiva::FileRequest req;
    req.kind = partiva::FileRequest::Kind::SaveFile;
    req.parent = m_pFrame ? m_pFrame->window() : nullptr;
    req.title = partiva::LoadResourceString(app_text::kSaveAsTitle);
    req.filter = m_pTemplate->GetFileFilter();
    std::string ext = m_pTemplate->GetDocString(DocumentTemplate::kFilterExt);  // ".ptv"
    // The field holds the dot and the dialog's suffix does not: ".ptv" becomes "ptv". The empty
    // test keeps substr(1) from throwing on an empty field.
    req.defaultSuffix = ext.empty() ? std::string() : ext.substr(1);
    std::string current = m_pDoc->GetPathName();
    req.initialPath = current.empty() ? m_pDoc->GetTitle() + ext : current;
    path = partiva::ChooseFile(req);
    if (path.empty()) return false;
    // A name without an extension gets the score extension.
    QFileInfo info(QString::fromStdString(path));
    // "song" becomes "song.ptv", while "song.txt" keeps the extension the user typed.
    if (info.suffix().isEmpty() && !ext.empty()) path += ext;
  }
  if (!m_pDoc->OnSaveDocument(path)) return false;  // the reason was shown
  // The path changes only after the write succeeded, so a failed Save As leaves the score tied to
  // its former file.
  m_pDoc->SetPathName(path);
  if (COrviDTMApp* app = GetOrviApp()) {
    app->GetRecentFileList().Add(path);
    if (CAutoSave* a = app->GetAutoSave()) a->OnDocumentSaved(m_pDoc.get());  // the file first, then the copy goes
  }
  UpdateFrameTitle();
  return true;
}

bool DocumentHost::SaveModified() {
  if (!m_pDoc->IsModified()) return true;
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(partiva::LoadResourceString(partiva::str::kAppTitle)),
                  QString::fromStdString(partiva::FormatMessage1(
                      partiva::LoadResourceString(app_text::kAskToSave), m_pDoc->GetTitle())),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                  m_pFrame ? m_pFrame->window() : nullptr);
  // The button texts are set by hand, so they do not depend on a Qt translation being loaded.
  box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
  box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
  box.setDefaultButton(QMessageBox::Yes);
  int answer = partiva::RunModalDialog(box);
  // The result of the save is passed on: a cancelled Save As or a failed write returns false, and
  // the score stays open just as for Cancel.
  if (answer == QMessageBox::Yes) return DoFileSave();
  return answer == QMessageBox::No;
}

void DocumentHost::OnCloseDocument() {
  if (m_bClosed) return;
  // Set before the rest, so a second call during the close does nothing, and FindOpenDocument and
  // SaveAllModified pass over this host from here on.
  m_bClosed = true;
  if (COrviDTMApp* app = GetOrviApp()) {
    // Both are told while the document still exists; they know it by its pointer.
    if (CBuiltinPlayback* playback = app->GetPlayback()) playback->OnDocumentClosing(m_pDoc.get());
    if (CAutoSave* a = app->GetAutoSave()) a->OnDocumentClosed(m_pDoc.get());
  }
  // The link is cut on this side first, and DestroyFrame cuts the other, so neither reaches the
  // other while they go. DestroyFrame queues the frame's deletion before RemoveDocument queues the
  // host's; keep that order, because the view must go before the document it refers to.
  CChildFrame* pFrame = m_pFrame;
  m_pFrame = nullptr;
  if (pFrame) pFrame->DestroyFrame();
  m_pTemplate->RemoveDocument(this);  // deletes this host later
}

void DocumentHost::UpdateFrameTitle() {
  if (m_pFrame) {
    // An asterisk marks unsaved changes; the maximised window's title also
    // shows in the main window's ("Partiva - [楽譜1 *]").
    QString title = QString::fromStdString(partiva::DisplayPath(m_pDoc->GetTitle()));
    if (m_pDoc->IsModified()) title += QStringLiteral(" *");
    m_pFrame->setWindowTitle(title);
  }
  // Outside the frame test, so the main window is told even when there is no frame to retitle.
  if (CMainFrame* pMain = m_pTemplate->GetMainFrame()) pMain->OnDocumentsChanged();
}

// ----------------------------------------------------------- DocumentTemplate

DocumentTemplate::DocumentTemplate(CMainFrame* pMainFrame, partiva::Services& services)
    : m_pMainFrame(pMainFrame), m_Services(services) {
  // Splits the string at line feeds into fields that GetDocString looks up by their position in
  // the Field enum. Empty pieces must therefore be kept: "A\n\nB" gives "A", "" and "B". The piece
  // after the last line feed is added before the loop ends.
  const std::string& s = partiva::LoadResourceString(partiva::str::kDocumentTemplate);
  size_t pos = 0;
  while (true) {
    size_t nl = s.find('\n', pos);
    m_fields.push_back(s.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
}

DocumentTemplate::~DocumentTemplate() {
  for (auto& host : m_docs) {
    if (CChildFrame* f = host->GetFrame()) {
      // The frame is deleted at once, not later as in DestroyFrame, because the documents go with
      // clear() below. With the host's pointer already cleared, the frame's destructor finds
      // nothing to reset.
      host->SetFrame(nullptr);
      delete f;  // the view goes before its document
    }
  }
  m_docs.clear();
}

std::string DocumentTemplate::GetDocString(Field field) const {
  size_t i = static_cast<size_t>(field);
  // A template string with too few fields gives "" for the absent ones, which is why callers test
  // the extension for being empty.
  return i < m_fields.size() ? m_fields[i] : std::string();
}

std::string DocumentTemplate::GetFileFilter() const {
  std::string ext = GetDocString(kFilterExt);
  // Name and pattern alternate between bars, and a double bar closes the list: with the extension
  // ".ptv" the first pair ends in "|*.ptv|" and the second in "|*||".
  return GetDocString(kFilterName) + "|*" + ext + "|" +
         partiva::LoadResourceString(app_text::kAllFilesFilter) + "|*||";
}

DocumentHost* DocumentTemplate::CreateHost(std::unique_ptr<COrviDTMDoc> pDoc) {
  // Its saves (and anything else it reports) are told through the message box.
  pDoc->SetMessageSink(DocumentMessages());
  // From here the list owns the host, and the returned pointer is only borrowed. It stays good
  // until RemoveDocument releases the host and the event loop deletes it.
  m_docs.push_back(std::make_unique<DocumentHost>(this, std::move(pDoc)));
  DocumentHost* pHost = m_docs.back().get();
  // Created without a parent; ShowDocument hands it to the main frame when there is one.
  auto* pFrame = new CChildFrame(pHost);
  pHost->SetFrame(pFrame);
  return pHost;
}

partiva::MessageHandler DocumentTemplate::DocumentMessages() const {
  // The handler captures the services and not the template, so it does not depend on the
  // template's lifetime, but the services must outlive each document that holds it.
  partiva::Services& services = m_Services;
  return [&services](const std::string& text) { services.ShowMessage(text); };
}

DocumentHost* DocumentTemplate::OpenNewDocument() {
  auto pDoc = std::make_unique<COrviDTMDoc>();
  if (!pDoc->OnNewDocument()) return nullptr;
  // Counted only once the document exists, so a failed attempt uses up no number.
  ++m_nUntitledCount;
  pDoc->SetTitle(GetDocString(kDocName) + std::to_string(m_nUntitledCount));
  pDoc->SetModifiedFlag(false);
  return ShowDocument(std::move(pDoc));
}

DocumentHost* DocumentTemplate::OpenRecoveredDocument(std::unique_ptr<COrviDTMDoc> pDoc, const std::string& path,
                                                     const std::string& name) {
  if (!path.empty()) {
    // Only an unchanged score is closed, since closing asks nothing and would lose edits. A
    // changed one stays open beside the recovered score.
    if (DocumentHost* open = FindOpenDocument(path); open && !open->GetDocument()->IsModified())
      open->OnCloseDocument();
    pDoc->SetPathName(path);
  } else {
    const std::string base = GetDocString(kDocName);
    // An empty name counts as taken, so it goes straight to the numbered title.
    bool taken = name.empty();
    for (const auto& h : m_docs) taken |= !h->IsClosed() && h->GetTitle() == name;
    if (taken) {
      pDoc->SetTitle(base + std::to_string(++m_nUntitledCount));
    } else {
      pDoc->SetTitle(name);
      // "楽譜N" moves the count on, so no later new score takes that name.
      const std::string digits = name.compare(0, base.size(), base) == 0 ? name.substr(base.size()) : "";
      // Eight digits at most keep stoul from overflowing, and the digit test keeps it from
      // throwing. With the count at 3, "楽譜7" raises it to 7 and the next new score is "楽譜8"; "楽譜2"
      // leaves it at 3.
      if (!digits.empty() && digits.size() < 9 && digits.find_first_not_of("0123456789") == std::string::npos)
        m_nUntitledCount = std::max(m_nUntitledCount, static_cast<unsigned>(std::stoul(digits)));
    }
  }
  // Marks the score as unsaved, so that closing it asks whether to save.
  pDoc->SetModifiedFlag(true);
  return ShowDocument(std::move(pDoc));
}

DocumentHost* DocumentTemplate::ShowDocument(std::unique_ptr<COrviDTMDoc> pDoc) {
  DocumentHost* pHost = CreateHost(std::move(pDoc));
  pHost->UpdateFrameTitle();
  // The frame joins the main window before CreateView, which ends by showing it maximised and
  // giving the view the focus. The main window is told again afterwards, because the earlier call
  // from UpdateFrameTitle came before the view existed.
  if (m_pMainFrame) m_pMainFrame->AddChildFrame(pHost->GetFrame());
  pHost->GetFrame()->CreateView();
  if (m_pMainFrame) m_pMainFrame->OnDocumentsChanged();
  return pHost;
}

DocumentHost* DocumentTemplate::FindOpenDocument(const std::string& path) const {
  std::string canonical = CanonicalPath(path);
  for (const auto& host : m_docs) {
    // Scores never saved have an empty path and are skipped, as are hosts already closing. Both
    // sides are made canonical, so two spellings of one path can match.
    if (!host->IsClosed() && !host->GetPathName().empty() && CanonicalPath(host->GetPathName()) == canonical)
      return host.get();
  }
  return nullptr;
}

DocumentHost* DocumentTemplate::OpenDocumentFile(const std::string& path) {
  // A file that is already open is brought to the front and not read again, which would give two
  // documents writing to one file.
  if (DocumentHost* open = FindOpenDocument(path)) {
    if (open->GetFrame() && m_pMainFrame) open->GetFrame()->showMaximized();
    if (open->GetFrame() && open->GetFrame()->mdiArea())
      open->GetFrame()->mdiArea()->setActiveSubWindow(open->GetFrame());
    return open;
  }
  // The document is read into a fresh object before any window exists, so a
  // file that does not open leaves nothing behind.
  // Running out of memory anywhere on the way is one more reason a file does
  // not open; the partly read document goes, everything else stays.
  std::unique_ptr<COrviDTMDoc> pDoc;
  // Byte for byte: the name need not be UTF-8, and one given in UTF-8 may be
  // Shift-JIS on the disk.
  const std::string full = partiva::PathAsOnDisk(partiva::AbsolutePath(path));
  // A rewrite of this file that another program left unfinished is settled
  // (and said) before the file is read.
  if (const std::string said = partiva::InterruptedRewritesText(partiva::ResolveInterruptedRewrites(&full));
      !said.empty())
    m_Services.ShowMessage(said);
  try {
    pDoc = std::make_unique<COrviDTMDoc>();
    // Set before reading, so that what OnOpenDocument reports reaches the message box; a false
    // result is then not reported again here.
    pDoc->SetMessageSink(DocumentMessages());
    if (!pDoc->OnOpenDocument(full)) return nullptr;
    pDoc->SetPathName(full);
    pDoc->SetModifiedFlag(false);
  } catch (const std::bad_alloc&) {
    // Frees the partly read document first, which leaves memory for building the message.
    pDoc.reset();
    m_Services.ShowMessage("ファイル \"" + partiva::DisplayPath(full) + "\" を読み込めませんでした。\n" +
                           partiva::LoadResourceString(partiva::str::kOutOfMemoryReading));
    return nullptr;
  }
  return ShowDocument(std::move(pDoc));
}

bool DocumentTemplate::SaveAllModified() {
  std::vector<DocumentHost*> hosts;
  for (auto& h : m_docs) hosts.push_back(h.get());
  // Stops at the first score that may not be closed; those saved before it stay saved. A score
  // answered with No remains open and modified, since nothing is closed here.
  for (DocumentHost* h : hosts)
    if (!h->IsClosed() && !h->SaveModified()) return false;
  return true;
}

void DocumentTemplate::CloseAllDocuments() {
  // Works on a copy of the list because each OnCloseDocument takes its host out of m_docs. The
  // copied pointers stay good during the loop, as hosts are only queued for deletion.
  std::vector<DocumentHost*> hosts;
  for (auto& h : m_docs) hosts.push_back(h.get());
  for (DocumentHost* h : hosts) h->OnCloseDocument();
}

void DocumentTemplate::RemoveDocument(DocumentHost* pHost) {
  for (size_t i = 0; i < m_docs.size(); ++i) {
    if (m_docs[i].get() == pHost) {
      // The host may be on the call stack (its own close command): it is
      // deleted once control is back in the event loop.
      DocumentHost* released = m_docs[i].release();
      // After release() the slot is null, so erasing it deletes nothing.
      m_docs.erase(m_docs.begin() + static_cast<std::ptrdiff_t>(i));
      released->deleteLater();
      break;
    }
  }
  // Told after the removal, so the main window sees the list without this score.
  if (m_pMainFrame) m_pMainFrame->OnDocumentsChanged();
}
