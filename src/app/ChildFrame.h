#pragma once
// The window of one score inside the main frame: always maximised, holding
// the score view (or an empty placeholder until the view is built in).
#include <QMdiSubWindow>

#include "platform/CommandTarget.h"

class DocumentHost;

class CChildFrame : public QMdiSubWindow {
  Q_OBJECT

 public:
  CChildFrame(DocumentHost* pHost, QWidget* parent = nullptr);
  ~CChildFrame() override;

  DocumentHost* GetHost() const { return m_pHost; }
  // The view's command target.
  partiva::CommandTarget* GetViewTarget() const { return m_pViewTarget; }
  QWidget* GetView() const { return m_pView; }

  // Creates the view and runs its initial update.
  void CreateView();
  // Closes the window without asking (the document has ended).
  void DestroyFrame();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  DocumentHost* m_pHost;
  QWidget* m_pView = nullptr;
  partiva::CommandTarget* m_pViewTarget = nullptr;
  bool m_bDestroying = false;
};
