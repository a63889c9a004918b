#include "app/ChildFrame.h"

#include <QCloseEvent>
#include <QMdiArea>

#include "app/AppImages.h"
#include "app/DocumentTemplate.h"

#include "view/OrviDTMView.h"

CChildFrame::CChildFrame(DocumentHost* pHost, QWidget* parent) : QMdiSubWindow(parent), m_pHost(pHost) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setObjectName("ChildFrame");
  setWindowIcon(app_images::DocumentIcon());
}

CChildFrame::~CChildFrame() {
  // The view goes first: it refers to the document.
  QWidget* view = m_pView;
  m_pView = nullptr;
  m_pViewTarget = nullptr;
  delete view;
  if (m_pHost && m_pHost->GetFrame() == this) m_pHost->SetFrame(nullptr);
}

void CChildFrame::CreateView() {
  if (m_pView) return;
  auto* view = new COrviDTMView(m_pHost->GetDocument(), m_pHost->GetTemplate()->GetServices(), this);
  m_pView = view;
  m_pViewTarget = view;
  setWidget(view);
  view->OnInitialUpdate();
  showMaximized();
  m_pView->setFocus();
}

void CChildFrame::DestroyFrame() {
  m_bDestroying = true;
  m_pHost = nullptr;
  hide();
  if (QMdiArea* area = mdiArea()) area->removeSubWindow(this);
  deleteLater();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  if (m_bDestroying || !m_pHost) {
    event->accept();
    return;
  }
  // Closing the window ends its score: ask first when it was changed.
  if (!m_pHost->SaveModified()) {
    event->ignore();
    return;
  }
  event->ignore();  // the host removes the window itself
  m_pHost->OnCloseDocument();
}
