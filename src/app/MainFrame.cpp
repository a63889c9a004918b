#include "app/MainFrame.h"

#include "app/BarState.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QUrl>

#include "CommandIds.h"
#include "CommandTable.h"
#include "StringIds.h"
#include "StringTable.h"
#include "app/AppImages.h"
#include "app/ChildFrame.h"
#include "app/DocumentTemplate.h"
#include "app/Help.h"
#include "app/OrviDTMApp.h"
#include "app/SetupSheet.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/Process.h"
#include "platform/qt/TextEditor.h"

#include "view/OrviDTMView.h"

namespace {

constexpr const char* kBarSection = "ToolBar Position Information";
constexpr const char* kCommandIdProperty = "partivaCommandId";
constexpr int kWindowListSize = 9;
// Ten refreshes a second of the command states while the frame runs.
constexpr int kIdleUpdateMs = 100;

QString Q(const std::string& s) { return QString::fromStdString(s); }

unsigned CommandIdOf(const QAction* action) {
  QVariant v = action->property(kCommandIdProperty);
  // An action without the property, such as a separator, gives 0, which UpdateAction takes as "no
  // command".
  return v.isValid() ? v.toUInt() : 0;
}

}  // namespace

CMainFrame::CMainFrame(COrviDTMApp* pApp) : m_pApp(pApp) {
  setObjectName("MainFrame");
  setWindowTitle(Q(partiva::LoadResourceString(partiva::str::kMainFrame)));
  setWindowIcon(app_images::ProgramIcon());
  m_statusTimer.setSingleShot(true);
  m_statusTimer.setTimerType(Qt::PreciseTimer);
  connect(&m_statusTimer, &QTimer::timeout, this, [this] { RestoreIdleText(); });
  connect(&m_idleTimer, &QTimer::timeout, this, [this] { UpdateCommandUI(); });
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  MapFrameCommands();
  // Score views report refused edits and describe the cursor in the status bar.
  if (m_pApp) {
    partiva::Services& services = m_pApp->GetServices();
    services.showStatusError = [this](const std::string& text) { ShowStatusError(QString::fromStdString(text)); };
    services.setCursorText = [this](const std::string& text) { SetStatusPaneText(1, QString::fromStdString(text)); };
    services.showZoom = [this](const std::string& text) { ShowZoomText(QString::fromStdString(text)); };
  }
}

CMainFrame::~CMainFrame() {
  if (m_pApp) {
    partiva::Services& services = m_pApp->GetServices();
    services.showStatusError = nullptr;
    services.setCursorText = nullptr;
    services.showZoom = nullptr;
  }
}

// The order matters: the toolbars and menus look up actions made by CreateActions, and
// OnDocumentsChanged installs no menu while the list for menu 128 is empty. The idle timer starts
// once everything it refreshes is there.
bool CMainFrame::LoadFrame() {
  m_pMdiArea = new QMdiArea(this);
  m_pMdiArea->setObjectName("MdiArea");
  m_pMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(m_pMdiArea);
  // Qt also sends this signal with a null window when no score window is active any more, hence
  // the test of `w`; the menu choice is still checked then.
  connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
    // Every score window shows maximised, also after cascade or tile.
    if (w && !w->isMaximized() && !w->isMinimized()) w->showMaximized();
    OnDocumentsChanged();
  });

  CreateActions();
  if (!CreateStatusBar()) return false;
  if (!CreateToolBars()) return false;
  BuildMenus(128, m_menus128);
  BuildMenus(129, m_menus129);
  OnDocumentsChanged();
  resize(1000, 750);
  m_idleTimer.start(kIdleUpdateMs);
  return true;
}

// ------------------------------------------------------------------ commands

void CMainFrame::CreateActions() {
  for (const partiva::commands::CommandInfo& c : partiva::commands::AllCommands()) {
    auto* a = new QAction(Q(c.menuText), this);
    a->setProperty(kCommandIdProperty, c.id);
    a->setObjectName(QString::number(c.id));
    a->setStatusTip(Q(partiva::commands::GetStatusPrompt(c.id)));
    std::string tip = partiva::commands::GetToolTip(c.id);
    if (!tip.empty()) a->setToolTip(Q(tip));
    QList<QKeySequence> keys;
    for (const std::string& k : partiva::commands::GetAccelerators(c.id))
      keys << QKeySequence(Q(k), QKeySequence::PortableText);
    if (!keys.isEmpty()) {
      a->setShortcuts(keys);
      a->setShortcutContext(Qt::WindowShortcut);
    }
    a->setIconVisibleInMenu(false);
    addAction(a);  // the keys work whichever menu is shown
    const unsigned id = c.id;
    // Qt flips the mark of a checkable action before it sends triggered. UpdateAction sets the
    // mark back to what the rule reports, so a command that was refused or changed nothing leaves
    // no wrong mark. A toolbar toggle takes effect later, so its mark follows at the next refresh.
    connect(a, &QAction::triggered, this, [this, id, a] {
      ExecuteCommand(id);
      UpdateAction(a);
    });
    m_actions[id] = a;
  }
  // These actions start hidden and without text; UpdateWindowListItems fills them from the open
  // score windows.
  for (int i = 0; i < kWindowListSize; ++i) {
    unsigned id = partiva::cmd::kWindowFirstChild + static_cast<unsigned>(i);
    auto* a = new QAction(this);
    a->setProperty(kCommandIdProperty, id);
    a->setObjectName(QString::number(id));
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this, id, a] {
      ExecuteCommand(id);
      UpdateAction(a);
    });
    m_actions[id] = a;
  }
}

void CMainFrame::MapFrameCommands() {
  using partiva::CommandState;
  namespace cmd = partiva::cmd;
  auto toolbarRule = [this](int index) {
    return [this, index](unsigned, CommandState& s) {
      // The rule can be asked before the toolbars are made, so a missing bar counts as unchecked.
      // isHidden, unlike !isVisible, does not report a bar as hidden merely because the main
      // window is not on screen yet.
      QToolBar* tb = index < static_cast<int>(m_toolBars.size()) ? m_toolBars[static_cast<size_t>(index)] : nullptr;
      s.checked = tb && !tb->isHidden();
    };
  };
  MapCommand(cmd::kViewToolbar, [this](unsigned) { ToggleToolBar(0); }, toolbarRule(0));
  MapCommand(cmd::kViewEditToolbar, [this](unsigned) { ToggleToolBar(1); }, toolbarRule(1));
  MapCommand(cmd::kViewSelectToolbar, [this](unsigned) { ToggleToolBar(2); }, toolbarRule(2));
  MapCommand(
      cmd::kViewStatusBar, [this](unsigned) { statusBar()->setVisible(statusBar()->isHidden()); },
      [this](unsigned, CommandState& s) { s.checked = !statusBar()->isHidden(); });
  MapCommand(cmd::kToolsStartOrvi, [this](unsigned) { OnStartOrvi(); });
  MapCommand(cmd::kToolsStartEditor, [this](unsigned) { OnStartEditor(); });
  MapCommand(cmd::kToolsOptions, [this](unsigned) { OnOptions(); });
  MapCommand(cmd::kAppExit, [this](unsigned) { close(); });
  MapCommand(cmd::kHelp, [](unsigned) { OnHelpIndex(); });

  auto haveChildren = [this](unsigned, CommandState& s) { s.enabled = !GetChildFrames().empty(); };
  MapCommand(cmd::kWindowCascade, [this](unsigned) { m_pMdiArea->cascadeSubWindows(); }, haveChildren);
  MapCommand(cmd::kWindowTile, [this](unsigned) { m_pMdiArea->tileSubWindows(); }, haveChildren);
  MapCommand(
      cmd::kWindowArrange,
      [this](unsigned) {
        // Minimised windows in a row along the bottom edge.
        int x = 0;
        for (CChildFrame* f : GetChildFrames()) {
          if (!f->isMinimized()) continue;
          QSize size = f->size();
          f->move(x, m_pMdiArea->viewport()->height() - size.height());
          // Each window starts where the one before it ended: widths of 160 and 200 put the third
          // at x = 360.
          x += size.width();
        }
      },
      haveChildren);
  MapCommandRange(
      cmd::kWindowFirstChild, cmd::kWindowFirstChild + kWindowListSize - 1,
      [this](unsigned nID) {
        auto frames = GetChildFrames();
        // The offset from the first id is the index in creation order, the same order that numbers
        // the menu items: the third id gives 2, shown as item 3. An index past the last window
        // does nothing.
        size_t i = nID - partiva::cmd::kWindowFirstChild;
        if (i < frames.size()) {
          m_pMdiArea->setActiveSubWindow(frames[i]);
          frames[i]->showMaximized();
        }
      },
      [this](unsigned nID, CommandState& s) {
        auto frames = GetChildFrames();
        size_t i = nID - partiva::cmd::kWindowFirstChild;
        s.enabled = i < frames.size();
        // `enabled` holds the result of the bounds check, so frames[i] is not read past the end.
        s.checked = s.enabled && frames[i] == MDIGetActive();
      });
}

CChildFrame* CMainFrame::MDIGetActive() const {
  if (!m_pMdiArea) return nullptr;
  // currentSubWindow still answers while the program is not the active application, where
  // activeSubWindow may give null; commands keep their score target then.
  return qobject_cast<CChildFrame*>(m_pMdiArea->currentSubWindow());
}

std::vector<CChildFrame*> CMainFrame::GetChildFrames() const {
  std::vector<CChildFrame*> frames;
  if (!m_pMdiArea) return frames;
  // Creation order keeps a window's menu number when another window is activated; closing an
  // earlier one moves the later ones up.
  for (QMdiSubWindow* w : m_pMdiArea->subWindowList(QMdiArea::CreationOrder))
    if (auto* f = qobject_cast<CChildFrame*>(w)) frames.push_back(f);
  return frames;
}

void CMainFrame::AddChildFrame(CChildFrame* pFrame) {
  // Needs the MDI area made by LoadFrame.
  m_pMdiArea->addSubWindow(pFrame);
  pFrame->showMaximized();
  m_pMdiArea->setActiveSubWindow(pFrame);
}

std::vector<partiva::CommandTarget*> CMainFrame::GetCommandTargets() const {
  std::vector<partiva::CommandTarget*> targets;
  if (CChildFrame* f = MDIGetActive()) {
    if (f->GetViewTarget()) targets.push_back(f->GetViewTarget());
    // A document whose host is already closed is left out, so no command reaches it while its
    // window is still there.
    if (f->GetHost() && !f->GetHost()->IsClosed()) targets.push_back(f->GetHost());
  }
  // The list holds non-const pointers because the same list serves for running commands; the
  // const_cast lets state queries build it too.
  targets.push_back(const_cast<CMainFrame*>(this));
  if (m_pApp) targets.push_back(m_pApp);
  return targets;
}

partiva::CommandState CMainFrame::GetCommandState(unsigned nID) const {
  for (partiva::CommandTarget* t : GetCommandTargets()) {
    // A fresh state for each target, so one that does not know the command cannot leave changes
    // behind for the next.
    partiva::CommandState s;
    if (t->OnUpdateCommand(nID, s)) return s;
  }
  partiva::CommandState none;
  none.enabled = false;
  return none;
}

bool CMainFrame::ExecuteCommand(unsigned nID) {
  // The update rule decides, also for a key: a disabled command does nothing.
  if (!GetCommandState(nID).enabled) return false;
  // The targets are gathered again after the state query. A target that returns false passes the
  // command on, so the one that runs it need not be the one that gave its state.
  for (partiva::CommandTarget* t : GetCommandTargets())
    if (t->OnCommand(nID)) return true;
  return false;
}

QAction* CMainFrame::GetCommandAction(unsigned nID) const {
  auto it = m_actions.find(nID);
  return it == m_actions.end() ? nullptr : it->second;
}

QMenu* CMainFrame::GetTopMenu(unsigned nMenu, int index) const {
  const auto& menus = nMenu == 128 ? m_menus128 : m_menus129;
  return index >= 0 && index < static_cast<int>(menus.size()) ? menus[static_cast<size_t>(index)] : nullptr;
}

void CMainFrame::UpdateAction(QAction* a) {
  unsigned id = CommandIdOf(a);
  if (!id) return;
  partiva::CommandState s = GetCommandState(id);
  a->setEnabled(s.enabled);
  if (s.radio && !a->actionGroup()) {
    // A group of its own gives the radio mark without tying it to others.
    auto* group = new QActionGroup(a);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    group->addAction(a);
  }
  // An action turns checkable the first time its state calls for a mark and stays so afterwards.
  if ((s.checked || s.radio || s.checkable) && !a->isCheckable()) a->setCheckable(true);
  // setChecked sends toggled but not triggered, so setting the mark here does not run the command
  // again.
  if (a->isCheckable() && a->isChecked() != s.checked) a->setChecked(s.checked);
}

void CMainFrame::UpdateCommandUI() {
  UpdateRecentFileItems();
  UpdateWindowListItems();
  for (auto& [id, a] : m_actions) UpdateAction(a);
}

void CMainFrame::UpdateMenuActions(QMenu* pMenu) {
  UpdateRecentFileItems();
  UpdateWindowListItems();
  for (QAction* a : pMenu->actions()) {
    // A submenu is refreshed by its own aboutToShow handler, which BuildMenus connects.
    if (a->menu()) continue;
    UpdateAction(a);
  }
}

// With two recent files, slots 0 and 1 show their names and the rest are hidden. With none, slot 0
// stays visible and gets back its text from the command table, since an earlier file name may have
// replaced it.
void CMainFrame::UpdateRecentFileItems() {
  if (!m_pApp) return;
  const RecentFileList& list = m_pApp->GetRecentFileList();
  for (unsigned i = 0; i < RecentFileList::kSize; ++i) {
    QAction* a = GetCommandAction(partiva::cmd::kFileMruFirst + i);
    if (!a) continue;
    if (i < list.GetCount()) {
      a->setText(Q(list.GetMenuText(i)));
      a->setVisible(true);
    } else if (i == 0) {
      a->setText(Q(partiva::commands::FindCommand(partiva::cmd::kFileMruFirst)->menuText));
      a->setVisible(true);
    } else {
      a->setVisible(false);
    }
  }
}

void CMainFrame::UpdateWindowListItems() {
  auto frames = GetChildFrames();
  for (int i = 0; i < kWindowListSize; ++i) {
    QAction* a = GetCommandAction(partiva::cmd::kWindowFirstChild + static_cast<unsigned>(i));
    if (static_cast<size_t>(i) < frames.size()) {
      CChildFrame* f = frames[static_cast<size_t>(i)];
      // Without a host the window's own title serves, less "[*]", Qt's placeholder for the
      // modified mark.
      QString title = f->GetHost() ? Q(f->GetHost()->GetTitle()) : f->windowTitle().remove("[*]");
      // A doubled ampersand is drawn as one; a single one would become a menu key. "A&B" in the
      // first slot gives "&1 A&&B", with 1 as its key.
      title.replace("&", "&&");
      // The title is filled in last, so a "%1" inside it is not taken for a place to fill.
      a->setText(QString("&%1 %2").arg(i + 1).arg(title));
      a->setVisible(true);
    } else {
      a->setVisible(false);
    }
  }
  for (QAction* sep : m_windowListSeparators) sep->setVisible(!frames.empty());
}

void CMainFrame::BuildMenus(unsigned nMenu, std::vector<QMenu*>& topMenus) {
  using Kind = partiva::commands::MenuEntry::Kind;
  std::vector<QMenu*> stack;
  for (const partiva::commands::MenuEntry& e : partiva::commands::GetMenuLayout(nMenu)) {
    QMenu* current = stack.empty() ? nullptr : stack.back();
    switch (e.kind) {
      case Kind::Popup: {
        QMenu* m = current ? current->addMenu(Q(e.text)) : new QMenu(Q(e.text), this);
        if (!current) topMenus.push_back(m);
        connect(m, &QMenu::aboutToShow, this, [this, m] { UpdateMenuActions(m); });
        if (!current) connect(m, &QMenu::aboutToHide, this, &CMainFrame::OnMenuClosed);
        stack.push_back(m);
        break;
      }
      case Kind::End:
        if (!stack.empty()) stack.pop_back();
        break;
      case Kind::Separator:
      case Kind::ColumnBreak:  // Qt menus have no column break; a line parts the two groups
        if (current) current->addSeparator();
        break;
      case Kind::Command:
        if (current) current->addAction(GetCommandAction(e.id));
        break;
      case Kind::RecentFiles:
        for (unsigned i = 0; i < RecentFileList::kSize; ++i)
          if (current) current->addAction(GetCommandAction(partiva::cmd::kFileMruFirst + i));
        break;
      case Kind::WindowList:
        if (current) {
          m_windowListSeparators.push_back(current->addSeparator());
          for (int i = 0; i < kWindowListSize; ++i)
            current->addAction(GetCommandAction(partiva::cmd::kWindowFirstChild + static_cast<unsigned>(i)));
        }
        break;
    }
  }
}

void CMainFrame::OnDocumentsChanged() {
  bool haveScore = m_pApp && m_pApp->GetDocTemplate() && m_pApp->GetDocTemplate()->GetDocumentCount() > 0;
  unsigned want = haveScore ? 129 : 128;
  // The bar is refilled only on a change of menu. The current id starts at 0, so the first call
  // with built menus installs one.
  if (want != m_nCurrentMenu && !m_menus128.empty()) {
    // clear takes the menus off the bar without deleting them; they belong to the frame and are
    // put back at a later switch.
    menuBar()->clear();
    for (QMenu* m : want == 129 ? m_menus129 : m_menus128) menuBar()->addMenu(m);
    m_nCurrentMenu = want;
  }
  // The title stays "Partiva"; the maximised score window adds " - [title]"
  // to it itself while it is shown.
}

// ---------------------------------------------------------------- status bar

bool CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("59393");
  auto* pane0 = new QWidget(bar);
  auto* layout = new QHBoxLayout(pane0);
  layout->setContentsMargins(2, 0, 2, 0);
  layout->setSpacing(4);
  m_pPaneIcon = new QLabel(pane0);
  m_pPaneIcon->setObjectName("StatusIcon");
  m_pPaneIcon->setPixmap(app_images::ProgramIcon().pixmap(16, 16));
  m_pPane0 = new QLabel(pane0);
  m_pPane0->setObjectName("StatusPane0");
  layout->addWidget(m_pPaneIcon);
  layout->addWidget(m_pPane0, 1);
  bar->addWidget(pane0, 1);
  m_pPane1 = new QLabel(bar);
  m_pPane1->setObjectName("StatusPane1");
  m_pPane1->setFrameShape(QFrame::Panel);
  m_pPane1->setFrameShadow(QFrame::Sunken);
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  m_pPane1->setFixedWidth(s ? s->geometry().width() / 4 : 200);
  m_pPanePlaying = new QLabel(bar);
  m_pPanePlaying->setObjectName("StatusPlaying");
  m_pPanePlaying->setFrameShape(QFrame::Panel);
  m_pPanePlaying->setFrameShadow(QFrame::Sunken);
  m_pPanePlaying->hide();
  bar->addPermanentWidget(m_pPanePlaying);
  m_pPaneZoom = new QLabel(bar);
  m_pPaneZoom->setObjectName("StatusZoom");
  m_pPaneZoom->setFrameShape(QFrame::Panel);
  m_pPaneZoom->setFrameShadow(QFrame::Sunken);
  m_pPaneZoom->setToolTip(Q(partiva::LoadResourceString(partiva::str::kZoomPane)));
  m_pPaneZoom->hide();
  bar->addPermanentWidget(m_pPaneZoom);
  bar->addPermanentWidget(m_pPane1);
  RestoreIdleText();
  return true;
}

void CMainFrame::RestoreIdleText() {
  if (m_pPane0) m_pPane0->setText(Q(partiva::LoadResourceString(partiva::str::kIdleStatus)));
}

void CMainFrame::ShowStatusError(const QString& text) {
  if (m_pPane0) m_pPane0->setText(text);
  // Starting a running timer restarts it, so a second error gets its full time and is not wiped by
  // the first one's timeout.
  m_statusTimer.start(kStatusErrorTimeoutMs);
  QApplication::beep();
}

void CMainFrame::SetStatusPaneText(int nPane, const QString& text) {
  if (nPane == 0 && m_pPane0) m_pPane0->setText(text);
  if (nPane == 1 && m_pPane1) m_pPane1->setText(text);
}

void CMainFrame::ShowZoomText(const QString& text) {
  if (!m_pPaneZoom) return;
  m_pPaneZoom->setText(text);
  m_pPaneZoom->setVisible(!text.isEmpty());
}

void CMainFrame::ShowPlayingPosition(const QString& text) {
  if (!m_pPanePlaying) return;
  m_pPanePlaying->setText(text);
  m_pPanePlaying->setVisible(!text.isEmpty());
}

QString CMainFrame::GetStatusPaneText(int nPane) const {
  if (nPane == 0 && m_pPane0) return m_pPane0->text();
  if (nPane == 1 && m_pPane1) return m_pPane1->text();
  return {};
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
  // The last modal dialog has ended: the keyboard goes back to the score.
  if (e->type() == partiva::ModalDialogsEndedEvent() && watched == QCoreApplication::instance()) {
    FocusActiveView();
    return true;
  }
  if (e->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    for (auto& [id, a] : m_actions)
      if (!a->shortcuts().isEmpty()) UpdateAction(a);
  }
  return QMainWindow::eventFilter(watched, e);
}

void CMainFrame::FocusActiveView() {
  CChildFrame* f = MDIGetActive();
  QWidget* view = f ? f->GetView() : nullptr;
  // Only while no other window of the program is modal (a message box from
  // a dialog that the runner shows has its own way back).
  if (!view || QApplication::activeModalWidget()) return;
  activateWindow();
  view->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::OnMenuClosed() {
  // Once no menu is open any more (not when one menu gives way to the next),
  // a keyboard left in the menu bar goes back to the score; a command of the
  // menu that put it elsewhere keeps it there.
  QTimer::singleShot(0, this, [this] {
    if (!QApplication::activePopupWidget() && QApplication::focusWidget() == menuBar()) FocusActiveView();
  });
}

bool CMainFrame::event(QEvent* e) {
  if (e->type() == QEvent::StatusTip) {
    // Prompts of menu items and toolbar buttons go to pane 0; leaving them
    // brings the idle text back.
    QString tip = static_cast<QStatusTipEvent*>(e)->tip();
    if (tip.isEmpty())
      RestoreIdleText();
    else if (m_pPane0)
      m_pPane0->setText(tip);
    // The base class would show the tip with QStatusBar::showMessage, which covers pane 0 for a
    // while; ending here keeps the text in the pane.
    return true;
  }
  return QMainWindow::event(e);
}

// ------------------------------------------------------------------ toolbars

bool CMainFrame::CreateToolBars() {
  bool first = true;
  for (const partiva::commands::ToolbarLayout& layout : partiva::commands::GetToolbarLayouts()) {
    auto* tb = new QToolBar(Q(layout.title), this);
    // saveState and restoreState recognise toolbars by object name, so a changed name loses the
    // bar's saved position.
    tb->setObjectName(QString::number(layout.controlId));
    tb->setIconSize(QSize(partiva::commands::kToolbarImageWidth, partiva::commands::kToolbarImageHeight));
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tb->setAllowedAreas(Qt::AllToolBarAreas);
    tb->setMovable(true);
    tb->setFloatable(true);
    int image = 0;
    for (unsigned id : layout.buttons) {
      if (id == 0) {
        tb->addSeparator();
        continue;
      }
      QAction* a = GetCommandAction(id);
      if (!a) return false;
      // The image index moves on for buttons only: a layout of button, separator, button uses
      // images 0 and 1. An action placed on two bars would keep the icon set last.
      a->setIcon(app_images::ToolbarImage(layout.resource, image++));
      tb->addAction(a);
    }
    // Each bar after the first starts a new row.
    if (!first) addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, tb);
    m_toolBars.push_back(tb);
    first = false;
  }
  return true;
}

void CMainFrame::ToggleToolBar(int index) {
  QToolBar* tb = m_toolBars.at(static_cast<size_t>(index));
  // The wanted state is fixed now, not when the delayed call runs. The bar is the timer's context,
  // so the call is dropped if the bar is destroyed first.
  bool show = tb->isHidden();
  // Applied after the current command, as the design delays it.
  QTimer::singleShot(0, tb, [tb, show] { tb->setVisible(show); });
}

void CMainFrame::SaveBarState(partiva::Profile& profile) const {
  // The binary state is stored as hex text. The version 1 must match the one given to
  // restoreState, which otherwise refuses the state.
  profile.WriteString(kBarSection, "State", saveState(1).toHex().toUpper().toStdString());
  profile.WriteInt(kBarSection, "StatusBar", statusBar()->isHidden() ? 0 : 1);
}

void CMainFrame::LoadBarState(const partiva::Profile& profile) {
  std::string hex = profile.GetString(kBarSection, "State");
  if (!hex.empty()) {
    QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(hex));
    // Only a state of the shape this window writes reaches Qt; anything else
    // (damaged, or made up) is dropped and the default stays.
    QStringList names;
    for (const QToolBar* tb : m_toolBars) names << tb->objectName();
    if (IsSoundBarState(bytes, 1, names)) restoreState(bytes, 1);
  }
  statusBar()->setVisible(profile.GetInt(kBarSection, "StatusBar", 1) != 0);
}

// ----------------------------------------------------------------- placement

WindowPlacementRecord CMainFrame::GetWindowPlacement() const {
  WindowPlacementRecord r;
  r.showCmd = isMaximized() ? kShowMaximized : isMinimized() ? kShowMinimized : kShowNormal;
  // For a maximised or minimised window the rectangle it returns to is recorded, so its normal
  // size survives a restart.
  QRect g = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
  if (!g.isValid()) g = geometry();
  r.left = g.x();
  r.top = g.y();
  // Right and bottom are one past the last pixel, unlike QRect::right(): x 100 and width 800 give
  // 900, from which SetWindowPlacement gets 800 back.
  r.right = g.x() + g.width();
  r.bottom = g.y() + g.height();
  return r;
}

bool CMainFrame::SetWindowPlacement(const WindowPlacementRecord& rec) {
  if (rec.length != 44) return false;
  int64_t w = int64_t{rec.right} - rec.left;
  int64_t h = int64_t{rec.bottom} - rec.top;
  if (w <= 0 || h <= 0) return false;
  // Any 32-bit value may be there: the corner is kept far inside the range of
  // int first, so that no rectangle arithmetic below (Qt's included) can
  // overflow; a placement that far out lands on a screen anyway.
  constexpr int64_t kFar = int64_t{1} << 24;
  QRect wanted(static_cast<int>(std::clamp<int64_t>(rec.left, -kFar, kFar)),
               static_cast<int>(std::clamp<int64_t>(rec.top, -kFar, kFar)),
               static_cast<int>(std::min<int64_t>(w, 1 << 20)), static_cast<int>(std::min<int64_t>(h, 1 << 20)));
  // The screen that shows most of the window; a window off every screen
  // comes to the primary one.
  QScreen* best = nullptr;
  int64_t bestArea = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    QRect overlap = s->availableGeometry().intersected(wanted);
    int64_t area = overlap.isValid() ? int64_t{overlap.width()} * overlap.height() : 0;
    if (overlap.width() >= 50 && overlap.height() >= 30 && area > bestArea) {
      best = s;
      bestArea = area;
    }
  }
  QRect avail;
  if (best) {
    avail = best->availableGeometry();
  } else if (QScreen* p = QGuiApplication::primaryScreen()) {
    avail = p->availableGeometry();
  }
  if (avail.isValid()) {
    QRect r = wanted;
    r.setWidth(std::clamp(r.width(), std::min(300, avail.width()), avail.width()));
    r.setHeight(std::clamp(r.height(), std::min(200, avail.height()), avail.height()));
    if (!best) r.moveTopLeft(avail.topLeft());
    if (r.right() > avail.right()) r.moveRight(avail.right());
    if (r.bottom() > avail.bottom()) r.moveBottom(avail.bottom());
    if (r.left() < avail.left()) r.moveLeft(avail.left());
    if (r.top() < avail.top()) r.moveTop(avail.top());
    wanted = r;
  }
  if (isMaximized()) showNormal();
  setGeometry(wanted);
  // A window closed while minimised comes back as a normal one.
  if (rec.showCmd == kShowMaximized)
    showMaximized();
  else
    showNormal();
  return true;
}

void CMainFrame::SaveFrameState() {
  // The first save wins: a later call does not write the state again.
  if (m_bStateSaved || !m_bShown || !m_pApp) return;  // never shown: keep the saved state
  m_bStateSaved = true;
  SaveBarState(m_pApp->GetProfile());
  WindowPlacementRecord r = GetWindowPlacement();
  // Written as raw bytes, so the field order and the size of 44 are part of the stored format.
  m_pApp->GetProfile().WriteStruct("Window Position", "PosData", &r, sizeof r);
}

void CMainFrame::showEvent(QShowEvent* event) {
  m_bShown = true;
  QMainWindow::showEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  DocumentTemplate* t = m_pApp ? m_pApp->GetDocTemplate() : nullptr;
  // Asked before anything is saved or closed, so a refusal leaves the window and its documents as
  // they were.
  if (t && !t->SaveAllModified()) {
    event->ignore();
    return;
  }
  SaveFrameState();
  if (t) t->CloseAllDocuments();
  m_idleTimer.stop();
  event->accept();
}

// ------------------------------------------------------------ drag and drop

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    for (const QUrl& url : event->mimeData()->urls()) {
      // One local file among the dragged items is enough to accept; dropEvent leaves out the
      // others.
      if (url.isLocalFile()) {
        event->acceptProposedAction();
        return;
      }
    }
  }
  event->ignore();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  OpenDroppedFiles(paths);
}

void CMainFrame::OpenDroppedFiles(const QStringList& paths) {
  activateWindow();
  if (!m_pApp) return;
  for (const QString& p : paths) m_pApp->OpenDocumentFile(p.toStdString());
}

// --------------------------------------------------------------------- tools

void CMainFrame::OnStartOrvi() {
  if (!m_pApp) return;
  m_strLastCommandLine = m_pApp->GetOrviCommandLine(std::string());
  std::vector<std::string> argv = partiva::mml::GetOrviArguments(m_pApp->m_Orvi, std::string());
  if (!partiva::StartPlayerProcess(argv, m_pApp->m_strWineCommand))
    m_pApp->GetServices().ShowMessage(partiva::LoadResourceString(partiva::str::kPlayerNotStarted));
}

void CMainFrame::OnStartEditor() {
  if (!m_pApp) return;
  partiva::StartTextEditor(m_pApp->m_strEditorPath, std::string(), &m_strLastCommandLine);
}

void CMainFrame::OnOptions() {
  if (!m_pApp) return;
  COptionSheet sheet(m_pApp, this);
  if (!sheet.DoModal()) return;
  m_pApp->ApplyViewSettings();
  m_pApp->ApplyAutoSaveSettings();
  for (CChildFrame* f : GetChildFrames())
    if (auto* v = qobject_cast<COrviDTMView*>(f->GetView())) v->RedrawScore();
}
