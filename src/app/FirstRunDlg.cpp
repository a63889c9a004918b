#include "app/FirstRunDlg.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "StringIds.h"
#include <algorithm>

#include "StringTable.h"
#include "app/AppImages.h"
#include "app/BrowseForFolder.h"
#include "app/Help.h"
#include "app/HelpWindow.h"
#include "app/HyperLinkStatic.h"
#include "mml/OrviCommandLine.h"
#include "platform/Message.h"

namespace {
QLabel* Text(const QString& s, QWidget* parent) {
  auto* l = new QLabel(s, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Keeps a button's text clear of its edges by at least half a line on each
// side (the style's own margin alone lets a long Japanese text touch them).
void GiveTextRoom(QPushButton* b) {
  const QFontMetrics fm = b->fontMetrics();
  b->setMinimumWidth(std::max(b->sizeHint().width(), fm.horizontalAdvance(b->text()) + fm.height()));
}
}  // namespace

CFirstRunDlg::CFirstRunDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("267");
  setWindowTitle(QStringLiteral("Partiva 初期設定"));
  setWindowIcon(app_images::ProgramIcon());

  auto* top = new QVBoxLayout(this);

  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(app_images::ProgramIcon().pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  head->addWidget(icon);
  auto* lines = new QVBoxLayout;
  lines->addWidget(Text(QStringLiteral("Partiva をダウンロードしていただきありがとうございます。"), this));
  lines->addWidget(Text(QStringLiteral("Partiva を使用する前に、楽譜を演奏するプレーヤーを選んでください。"), this));
  lines->addWidget(Text(QStringLiteral("・[内蔵プレーヤーを使う] : Partiva だけで演奏します (FluidSynth と SoundFont)。"), this));
  lines->addWidget(Text(QStringLiteral("・[指定(B)...] : Orvi で演奏します。Orvi をインストールしたフォルダを指定します。"), this));
  lines->addWidget(Text(QStringLiteral("あとから [ツール]-[オプション] の「演奏」ページで切り替えられます。"), this));
  head->addLayout(lines, 1);
  top->addLayout(head);

  auto* group = new QGroupBox(QStringLiteral("Orviの位置"), this);
  auto* row = new QHBoxLayout(group);
  m_pFolder = new QLineEdit(group);
  m_pFolder->setObjectName("1075");
  m_pFolder->setReadOnly(true);
  m_pFolder->setMinimumWidth(320);
  auto* browse = new QPushButton(QStringLiteral("指定(B)..."), group);
  browse->setObjectName("1268");
  browse->setAutoDefault(false);
  auto* builtin = new QPushButton(QStringLiteral("内蔵プレーヤーを使う"), group);
  builtin->setObjectName("1270");
  builtin->setAutoDefault(false);
  GiveTextRoom(browse);
  GiveTextRoom(builtin);
  row->addWidget(m_pFolder, 1);
  row->addWidget(browse);
  row->addWidget(builtin);
  top->addWidget(group);

  m_pInstruction = Text(QStringLiteral("上にある [指定(B)...] ボタンか [内蔵プレーヤーを使う] ボタンをクリックしてください。"), this);
  m_pInstruction->setObjectName("1033");
  m_pInstruction->setAlignment(Qt::AlignCenter);
  top->addWidget(m_pInstruction);

  top->addWidget(Text(QStringLiteral("Orvi は、Partiva の作者とは別の作者によるフリーソフトウェアです。"), this));
  top->addWidget(Text(QStringLiteral("Partiva とは別のソフトウェアですのでご注意ください。"), this));
  top->addWidget(Text(QStringLiteral("Orvi は次のWebサイトから入手できます。"), this));
  auto* linkRow = new QHBoxLayout;
  m_pLink = new CHyperLinkStatic(QString::fromLatin1(kOrviSiteAddress), this);
  m_pLink->setObjectName("1269");
  linkRow->addWidget(m_pLink);
  linkRow->addStretch(1);
  auto* help = new QPushButton(QStringLiteral("操作説明表示(&H)"), this);
  help->setObjectName("1303");
  help->setAutoDefault(false);
  GiveTextRoom(help);
  linkRow->addWidget(help);
  top->addLayout(linkRow);

  auto* disclaimer = new QGroupBox(QStringLiteral("免責事項"), this);
  auto* dl = new QVBoxLayout(disclaimer);
  for (const char* s : {"このソフトウェアに関係するファイルを操作、使用、閲覧した事により発生した、",
                        "いかなるトラブルに関しても作者は一切の責任を負わないものとします。 ",
                        "（ヘルプやReadme、その他説明の記述どおりに操作を行った操作等も含む）",
                        "また、事前に作者がトラブルの可能性を知っていたとしても、責任は負いません。",
                        "[設定完了]をクリックし、本ソフトウェアを起動した場合は上記事項に同意した",
                        "ものとみなします。"})
    dl->addWidget(Text(QString::fromUtf8(s), disclaimer));
  top->addWidget(disclaimer);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_pOK = new QPushButton(QStringLiteral("設定完了"), this);
  m_pOK->setObjectName("1");
  m_pOK->setDefault(true);
  m_pOK->setEnabled(false);
  auto* cancel = new QPushButton(QStringLiteral("終了"), this);
  cancel->setObjectName("2");
  cancel->setAutoDefault(false);
  buttons->addWidget(m_pOK);
  buttons->addWidget(cancel);
  top->addLayout(buttons);

  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(builtin, &QPushButton::clicked, this, [this] { OnUseBuiltinPlayer(); });
  connect(help, &QPushButton::clicked, this, [this] { OnShowHelp(); });
  connect(m_pOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Empty when the built-in player was chosen, as that choice clears the field, and also before any
// choice was made.
std::string CFirstRunDlg::GetFolder() const { return m_pFolder->text().toStdString(); }

void CFirstRunDlg::OnBrowse() {
  std::string folder =
      BrowseForFolder(this, "Orviをインストールしたフォルダを指定してください", kBrowseOnlyFileSystemFolders);
  if (folder.empty()) return;
  std::string player = folder + partiva::mml::kNativePathSeparator + partiva::mml::kOrviExecutableName;
  if (QFileInfo(QString::fromStdString(player)).isFile()) {
    m_bBuiltinPlayer = false;
    m_pFolder->setText(QString::fromStdString(folder));
    m_pOK->setEnabled(true);
    m_pInstruction->setText(QStringLiteral("下の [設定完了] ボタンをクリックしてください"));
  } else {
    partiva::ShowMessage(partiva::LoadResourceString(partiva::str::kPlayerNotFound));
  }
}

void CFirstRunDlg::OnUseBuiltinPlayer() {
  m_bBuiltinPlayer = true;
  // The field has to be empty for two reasons: GetFolder must not return a folder chosen earlier,
  // and a line edit shows its placeholder only while it has no text. A folder picked afterwards
  // hides the placeholder again.
  m_pFolder->clear();
  m_pFolder->setPlaceholderText(QStringLiteral("内蔵プレーヤーで演奏します (Orvi は使いません)"));
  m_pOK->setEnabled(true);
  m_pInstruction->setText(QStringLiteral("下の [設定完了] ボタンをクリックしてください"));
}

void CFirstRunDlg::OnShowHelp() {
  // The help window belongs to this dialog, so it can be read and clicked
  // while the dialog waits; a missing page leaves the dialog as it is.
  if (CHelpWindow* help = OpenHelpTopic(kHelpSetupPage, this)) {
    // Beside the dialog: a column at the right edge of the desktop.
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
      const QRect desk = s->availableGeometry();
      help->resize(350, desk.height());
      help->move(desk.right() + 1 - 350, desk.top());
    }
  }
  move(50, 50);
}
