#pragma once
// The main window: the score windows in a multi-document area, menus 128
// (no score open) and 129 (a score open) built from the command table, the
// three dockable toolbars, the status bar, the command router and the tools
// commands (start the player or the text editor, the options sheet).
#include <QMainWindow>
#include <QTimer>

#include <map>
#include <string>
#include <vector>

#include "platform/CommandTarget.h"

class CChildFrame;
class COrviDTMApp;
class DocumentHost;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

namespace partiva {
class Profile;
}

// The main window's placement record ("PosData"): eleven 32-bit values.
struct WindowPlacementRecord {
  int32_t length = 44;
  int32_t flags = 0;
  int32_t showCmd = 1;  // 1 normal, 2 minimised, 3 maximised
  int32_t minX = -1, minY = -1;
  int32_t maxX = -1, maxY = -1;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
static_assert(sizeof(WindowPlacementRecord) == 44);

class CMainFrame : public QMainWindow, public partiva::CommandTarget {
  Q_OBJECT

 public:
  static constexpr int kStatusErrorTimeoutMs = 2000;  // timer 1
  static constexpr int kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3;

  explicit CMainFrame(COrviDTMApp* pApp);
  ~CMainFrame() override;

  // Builds the status bar, the toolbars and the menus (the window creation
  // of the design). False when something could not be made.
  bool LoadFrame();

  QMdiArea* GetMdiArea() const { return m_pMdiArea; }
  // The score window on top, or none.
  CChildFrame* MDIGetActive() const;
  void AddChildFrame(CChildFrame* pFrame);
  std::vector<CChildFrame*> GetChildFrames() const;

  // Routing: the active view, its document, this frame, the application.
  std::vector<partiva::CommandTarget*> GetCommandTargets() const;
  // The state of `nID` from the first target that knows it; disabled when
  // none does.
  partiva::CommandState GetCommandState(unsigned nID) const;
  // Runs `nID` when it is enabled; false when nobody ran it.
  bool ExecuteCommand(unsigned nID);
  // Runs the update rules of every command (idle time).
  void UpdateCommandUI();
  QAction* GetCommandAction(unsigned nID) const;
  QMenu* GetTopMenu(unsigned nMenu, int index) const;
  unsigned GetCurrentMenuId() const { return m_nCurrentMenu; }
  // Shows menu 129 while a score is open, else 128; sets the title.
  void OnDocumentsChanged();

  QToolBar* GetToolBar(int index) const { return m_toolBars.at(static_cast<size_t>(index)); }

  // A refused edit: the text in status pane 0, the error beep, and the idle
  // text again after 2000 ms.
  Q_INVOKABLE void ShowStatusError(const QString& text);
  // The text of a status pane (0 messages, 1 the cursor description).
  Q_INVOKABLE void SetStatusPaneText(int nPane, const QString& text);
  QString GetStatusPaneText(int nPane) const;
  // The built-in player's position (measure and time) in a pane of its own,
  // shown while something plays; "" hides it.
  void ShowPlayingPosition(const QString& text);
  // The active score window's zoom ("150%") in a pane of its own.
  void ShowZoomText(const QString& text);
  bool IsStatusErrorTimerActive() const { return m_statusTimer.isActive(); }
  int StatusErrorRemainingMs() const { return m_statusTimer.remainingTime(); }

  // Toolbar docking and visibility, the status bar's visibility.
  void SaveBarState(partiva::Profile& profile) const;
  void LoadBarState(const partiva::Profile& profile);
  // The placement record of the window now, and applying one read back.
  WindowPlacementRecord GetWindowPlacement() const;
  // Applies a record; the rectangle is brought onto a screen and its size
  // limited to it. False (nothing changed) for a record that is not sound.
  bool SetWindowPlacement(const WindowPlacementRecord& record);
  // Saves bar state and placement into the settings (when the window closes).
  void SaveFrameState();

  void OnStartOrvi();
  void OnStartEditor();
  void OnOptions();
  // The designed command line of the last start, for the record.
  const std::string& GetLastCommandLine() const { return m_strLastCommandLine; }

  // A path dropped on the window (also used by the drop handler).
  void OpenDroppedFiles(const QStringList& paths);

 protected:
  bool event(QEvent* event) override;
  // Command states are refreshed the moment a key arrives, before Qt
  // matches it against the shortcuts: a key that enables a command is never
  // followed by a lost shortcut of that command.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateActions();
  bool CreateStatusBar();
  bool CreateToolBars();
  void BuildMenus(unsigned nMenu, std::vector<QMenu*>& topMenus);
  void UpdateMenuActions(QMenu* pMenu);
  void UpdateAction(QAction* pAction);
  void UpdateRecentFileItems();
  void UpdateWindowListItems();
  void ToggleToolBar(int index);
  void MapFrameCommands();
  void RestoreIdleText();
  // The keyboard focus goes back to the active score view (after a dialog,
  // a message box or a playback start).
  void FocusActiveView();
  // A menu of the menu bar closed.
  void OnMenuClosed();

  COrviDTMApp* m_pApp;
  QMdiArea* m_pMdiArea = nullptr;
  QLabel* m_pPaneIcon = nullptr;
  QLabel* m_pPane0 = nullptr;
  QLabel* m_pPane1 = nullptr;
  QLabel* m_pPanePlaying = nullptr;
  QLabel* m_pPaneZoom = nullptr;
  std::vector<QToolBar*> m_toolBars;  // standard, edit, selection
  std::map<unsigned, QAction*> m_actions;
  std::vector<QMenu*> m_menus128, m_menus129;
  std::vector<QAction*> m_windowListSeparators;
  unsigned m_nCurrentMenu = 0;
  QTimer m_statusTimer;
  QTimer m_idleTimer;
  std::string m_strLastCommandLine;
  bool m_bStateSaved = false;
  bool m_bShown = false;
};
