#include "app/HelpWindow.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QTextBrowser>
#include <QToolBar>

#include "StringTable.h"
#include "app/AppImages.h"
#include "app/AppTexts.h"
#include "platform/Message.h"
#include "platform/qt/ShellOpen.h"

namespace {
const QString kHelpTitle = QStringLiteral("Partiva ヘルプ");
}  // namespace

CHelpWindow::CHelpWindow(const QString& indexPage, QWidget* owner)
    : QMainWindow(owner, Qt::Window), m_index(QUrl::fromLocalFile(QFileInfo(indexPage).absoluteFilePath())) {
  setObjectName(QStringLiteral("HelpWindow"));
  // An open help window neither keeps the program running nor outlives its
  // owner.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowIcon(app_images::ProgramIcon());
  setWindowTitle(kHelpTitle);

  m_pBrowser = new QTextBrowser(this);
  m_pBrowser->setObjectName(QStringLiteral("HelpBrowser"));
  // Every link goes through OnLink: pages of the help here, the rest to the
  // system.
  m_pBrowser->setOpenLinks(false);
  // The pages' style sheet link names no type, which the browser needs to
  // load it; the folder's style sheet is every page's default instead.
  QFile css(QFileInfo(indexPage).absolutePath() + QStringLiteral("/style.css"));
  if (css.open(QIODevice::ReadOnly)) m_pBrowser->document()->setDefaultStyleSheet(QString::fromUtf8(css.readAll()));
  setCentralWidget(m_pBrowser);

  QToolBar* bar = addToolBar(QStringLiteral("ヘルプ"));
  bar->setObjectName(QStringLiteral("HelpToolBar"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_pBack = bar->addAction(QStringLiteral("戻る(&B)"));
  m_pBack->setShortcut(QKeySequence::Back);
  m_pForward = bar->addAction(QStringLiteral("進む(&F)"));
  m_pForward->setShortcut(QKeySequence::Forward);
  m_pIndex = bar->addAction(QStringLiteral("目次(&C)"));
  m_pBack->setEnabled(false);
  m_pForward->setEnabled(false);
  auto* close = new QAction(this);
  close->setShortcut(QKeySequence::Close);
  addAction(close);

  connect(m_pBack, &QAction::triggered, m_pBrowser, &QTextBrowser::backward);
  connect(m_pForward, &QAction::triggered, m_pBrowser, &QTextBrowser::forward);
  connect(m_pIndex, &QAction::triggered, this, [this] { ShowPage(m_index); });
  connect(close, &QAction::triggered, this, &QWidget::close);
  connect(m_pBrowser, &QTextBrowser::backwardAvailable, m_pBack, &QAction::setEnabled);
  connect(m_pBrowser, &QTextBrowser::forwardAvailable, m_pForward, &QAction::setEnabled);
  connect(m_pBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { OnLink(link); });
  connect(m_pBrowser, &QTextBrowser::sourceChanged, this, [this] { UpdateTitle(); });
  resize(760, 820);
}

CHelpWindow* CHelpWindow::Find(QWidget* owner) {
  QWidget* top = owner ? owner->window() : nullptr;
  return top ? top->findChild<CHelpWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void CHelpWindow::ShowPage(const QUrl& url) {
  const QString path = url.toLocalFile();
  if (!QFileInfo(path).isFile()) {
    partiva::ShowMessage(
        partiva::FormatMessage1(partiva::LoadResourceString(app_text::kHelpPageMissing), path.toStdString()));
    return;
  }
  m_pBrowser->setSource(url);
  UpdateTitle();
}

void CHelpWindow::OnLink(const QUrl& link) {
  const QUrl target = m_pBrowser->source().resolved(link);
  if (target.isLocalFile()) {
    ShowPage(target);
    return;
  }
  partiva::OpenUrl(link.toString(QUrl::FullyEncoded).toStdString());
}

void CHelpWindow::UpdateTitle() {
  const QString page = m_pBrowser->documentTitle();
  setWindowTitle(page.isEmpty() || page == kHelpTitle ? kHelpTitle : page + QStringLiteral(" - ") + kHelpTitle);
}
