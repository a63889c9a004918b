#pragma once
// The help window: the help pages shown by the program itself, in a text
// browser with the pages' links and anchors, back, forward and the index.
// Links to other places (web and mail addresses) go to the system.
#include <QMainWindow>
#include <QUrl>

class QAction;
class QTextBrowser;

class CHelpWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `indexPage` is the page the 目次 button shows.
  CHelpWindow(const QString& indexPage, QWidget* owner);

  // Shows the help page at `url` (a local file, with or without an anchor).
  void ShowPage(const QUrl& url);
  QTextBrowser* GetBrowser() const { return m_pBrowser; }
  QAction* GetBackAction() const { return m_pBack; }
  QAction* GetForwardAction() const { return m_pForward; }
  QAction* GetIndexAction() const { return m_pIndex; }

  // The help window that belongs to `owner`'s window, or none.
  static CHelpWindow* Find(QWidget* owner);

 private:
  void OnLink(const QUrl& link);
  void UpdateTitle();

  QTextBrowser* m_pBrowser;
  QAction* m_pBack;
  QAction* m_pForward;
  QAction* m_pIndex;
  QUrl m_index;
};
