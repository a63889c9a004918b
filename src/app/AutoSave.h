#pragma once
// Autosave and recovery in the editor: every "AutoSaveSeconds" the modified
// scores are copied into the recovery folder (serialised here, written by the
// worker of partiva::AutoSaver); Save, Save As, closing without saving and a
// normal exit remove the copies; SIGTERM and SIGHUP write them all at once
// and end the program keeping them; at start-up the copies that earlier runs
// left behind are offered for restoring.
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AutoSaver.h"
#include "platform/RecoveryStore.h"

class COrviDTMApp;
class COrviDTMDoc;
class CSessionSignals;

class CAutoSave : public QObject {
  Q_OBJECT

 public:
  explicit CAutoSave(COrviDTMApp* pApp);
  ~CAutoSave() override;

  // Start-up: opens the recovery folder (a folder that is not private is
  // refused and reported), offers what earlier runs left, then starts the
  // timer and the session-end signals.
  void Start();
  // Autosave every `nSeconds` seconds; 0 turns it off.
  void SetInterval(int nSeconds);
  int GetIntervalMs() const { return m_timer.isActive() ? m_timer.interval() : 0; }
  // One autosave pass now (what the timer runs); returns the copies queued.
  int SaveNow();
  // Clean endings of one score.
  void OnDocumentSaved(const COrviDTMDoc* pDoc);
  void OnDocumentClosed(const COrviDTMDoc* pDoc);
  // The session ends (SIGTERM, SIGHUP): every modified score's copy is
  // written before the program is asked to end; the copies stay.
  void EndSession();
  bool IsEndingSession() const { return m_bEnding; }
  // What ends the program once the copies are written (tests record it);
  // by default every running event loop ends, and the main one when it starts.
  void SetQuitAction(std::function<void()> quit) { m_quit = std::move(quit); }
  // Program exit, before the scores still open are closed: when every score
  // has ended cleanly this instance's copies go; a score still modified (the
  // session ended, or the program was asked to end without the questions)
  // keeps an up-to-date copy for the next start. Then the lock goes.
  void Shutdown();

  partiva::RecoveryStore& GetStore() { return m_store; }
  partiva::AutoSaver* GetSaver() const { return m_pSaver.get(); }

 private:
  void OfferRecovery();
  void ReportFailures();
  std::vector<partiva::DocumentBase*> OpenDocuments() const;

  COrviDTMApp* m_pApp;
  partiva::RecoveryStore m_store;
  std::unique_ptr<partiva::AutoSaver> m_pSaver;
  std::unique_ptr<CSessionSignals> m_pSignals;
  QTimer m_timer;
  std::function<void()> m_quit;
  bool m_bEnding = false;
  bool m_bShutDown = false;
};
