#pragma once
// The ".ptv" document template (string 129) and the window side of an open
// score: each DocumentHost owns one COrviDTMDoc and the child frame that
// shows it, answers the document's commands (close, save, save as) and asks
// before a modified score is closed.
#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "model/OrviDTMDoc.h"
#include "platform/CommandTarget.h"

class CChildFrame;
namespace partiva {
class Services;
}
class CMainFrame;
class DocumentTemplate;

class DocumentHost : public QObject, public partiva::CommandTarget {
  Q_OBJECT

 public:
  DocumentHost(DocumentTemplate* pTemplate, std::unique_ptr<COrviDTMDoc> pDoc);
  ~DocumentHost() override;

  COrviDTMDoc* GetDocument() const { return m_pDoc.get(); }
  DocumentTemplate* GetTemplate() const { return m_pTemplate; }
  CChildFrame* GetFrame() const { return m_pFrame; }
  void SetFrame(CChildFrame* pFrame) { m_pFrame = pFrame; }

  // The document's title and path (UTF-8).
  std::string GetTitle() const { return m_pDoc->GetTitle(); }
  std::string GetPathName() const { return m_pDoc->GetPathName(); }

  // File > Save: Save As for a score without a file, else writes its file.
  bool DoFileSave();
  // Writes the score to `path`, asking for one when empty. On success the
  // path and title follow the new file and it enters the recent-file list.
  bool DoSave(const std::string& path);
  // For a modified score asks "save changes?"; true when it may be closed
  // (saved, or the user chose not to save), false on cancel or failed save.
  bool SaveModified();
  // Closes the score's window and ends the document (no question asked).
  void OnCloseDocument();
  bool IsClosed() const { return m_bClosed; }

  // Title shown in the frame changed (new path, modified flag).
  void UpdateFrameTitle();

  // Tools > "Orviファイル作成": the player-file dialog for this score.
  void OnCreateOrviFile();
  // Test playback (F7 all, F8 the member shown, F9 the finger holding the
  // cursor) of this score, from the active view's member and finger.
  void OnTestPlay(int nMode);
  // F7/F8/F9 with the built-in player, or from the start of the cursor's
  // measure (Shift); false when the program has no built-in player.
  bool OnBuiltinPlay(int nMode, bool bFromMeasure);
  // Tools > "オーディオ書き出し...": the score rendered into a WAV or FLAC file.
  void OnExportAudio();
  // Tools > "MIDIファイル書き出し...": the score as a Standard MIDI File.
  void OnExportMidi();
  // The player command line of the last test playback that got that far.
  const std::string& GetLastPlayCommandLine() const { return m_strLastPlayCommandLine; }

 private:
  void MapPlaybackCommands();
  // The export file chosen by the user (with `suffix` added when the name
  // has none of the `accepted` ones), or "" when cancelled.
  std::string AskExportPath(unsigned nTitle, unsigned nFilter, const std::string& suffix,
                            const std::vector<std::string>& accepted);
  void ShowExportDone(unsigned nText, const std::string& path);

  DocumentTemplate* m_pTemplate;
  std::unique_ptr<COrviDTMDoc> m_pDoc;
  CChildFrame* m_pFrame = nullptr;
  bool m_bClosed = false;
  std::string m_strLastPlayCommandLine;
};

class DocumentTemplate {
 public:
  // The seven fields of string 129.
  enum Field { kWindowTitle, kDocName, kFileNewName, kFilterName, kFilterExt, kRegFileTypeId, kRegFileTypeName };

  DocumentTemplate(CMainFrame* pMainFrame, partiva::Services& services);
  ~DocumentTemplate();

  std::string GetDocString(Field field) const;
  // The open/save dialogs' filter: the score files, then all files.
  std::string GetFileFilter() const;

  // A new empty score "楽譜N" in a maximised window; none when it fails.
  DocumentHost* OpenNewDocument();
  // The score in `path` in a new window; none (and no window) when it does
  // not open.
  DocumentHost* OpenDocumentFile(const std::string& path);
  // A score brought back from recovery data, shown modified: with its file's
  // `path`, or (empty path) as the never-saved score `name` when no open
  // score has that title, else the next "楽譜N". An unchanged open score of
  // the same file gives way to it.
  DocumentHost* OpenRecoveredDocument(std::unique_ptr<COrviDTMDoc> pDoc, const std::string& path,
                                      const std::string& name);
  // The open score whose file is `path`, or none.
  DocumentHost* FindOpenDocument(const std::string& path) const;

  const std::vector<std::unique_ptr<DocumentHost>>& GetDocuments() const { return m_docs; }
  size_t GetDocumentCount() const { return m_docs.size(); }

  // Asks for every modified score; false when the user cancelled.
  bool SaveAllModified();
  void CloseAllDocuments();

  // Called by a host when its document has ended.
  void RemoveDocument(DocumentHost* pHost);

  CMainFrame* GetMainFrame() const { return m_pMainFrame; }
  partiva::Services& GetServices() const { return m_Services; }

 private:
  DocumentHost* CreateHost(std::unique_ptr<COrviDTMDoc> pDoc);
  // A host for the document in a maximised window with its view.
  DocumentHost* ShowDocument(std::unique_ptr<COrviDTMDoc> pDoc);
  // Where a document's messages go: the services' message box.
  partiva::MessageHandler DocumentMessages() const;

  CMainFrame* m_pMainFrame;
  partiva::Services& m_Services;
  std::vector<std::unique_ptr<DocumentHost>> m_docs;
  unsigned m_nUntitledCount = 0;
  std::vector<std::string> m_fields;
};

// The canonical form of a file path, for comparing open documents.
std::string CanonicalPath(const std::string& path);
