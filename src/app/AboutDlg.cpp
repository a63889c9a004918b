/*
 * Builds the version dialog entirely in its constructor: a white palette first, then the logo, the
 * icon beside a grid of two read-only fields, a group box with the web link, two closing notes and
 * the OK button. The two fields are created empty and filled at the end from the version constants
 * and the string table. Pictures come from app_images, and the link gets its tooltip each time the
 * dialog is shown.
 */
#include "app/AboutDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "StringIds.h"
#include "StringTable.h"
#include "app/AppImages.h"
#include "app/HyperLinkStatic.h"
#include "app/OrviDTMApp.h"

namespace {
// Plain text is forced because a QLabel otherwise guesses the format and could render a string
// with tags as rich text.
QLabel* Text(const QString& s, QWidget* parent) {
  auto* l = new QLabel(s, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}
// Without its frame the field looks like a label, yet its text can still be selected and copied.
QLineEdit* ReadOnly(const char* id, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(id);
  e->setReadOnly(true);
  e->setFrame(false);
  return e;
}
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("100");
  setWindowTitle(QStringLiteral("Partiva のﾊﾞｰｼﾞｮﾝ情報"));
  // White behind the dialog and every control but the button.
  setAutoFillBackground(true);
  // Child widgets inherit this palette: Window is the background of the dialog and labels, Base
  // that of the line edits, so both roles must be white.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);

  auto* top = new QVBoxLayout(this);
  auto* logo = new QLabel(this);
  logo->setObjectName("173");
  logo->setPixmap(app_images::LogoBitmap());
  logo->setAlignment(Qt::AlignCenter);
  top->addWidget(logo);

  auto* info = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(app_images::DocumentIcon().pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  info->addWidget(icon);
  auto* grid = new QGridLayout;
  grid->addWidget(Text(QStringLiteral("バージョン :"), this), 0, 0);
  m_pVersion = ReadOnly("1155", this);
  grid->addWidget(m_pVersion, 0, 1);
  grid->addWidget(Text(QStringLiteral("楽譜ファイル形式 : "), this), 1, 0);
  m_pFormat = ReadOnly("1154", this);
  grid->addWidget(m_pFormat, 1, 1);
  // The stretch of 1 gives spare width to the grid, not to the icon.
  info->addLayout(grid, 1);
  top->addLayout(info);

  auto* group = new QGroupBox(QStringLiteral("Partiva"), this);
  auto* gl = new QGridLayout(group);
  gl->addWidget(Text(QStringLiteral("Partiva は  「Orvi」 の演奏データを簡単に作成するソフトウェアです。"), group), 0, 0, 1, 2);
  gl->addWidget(Text(QStringLiteral("作成した楽譜は 「Orvi」 で演奏させることができます。"), group), 1, 0, 1, 2);
  gl->addWidget(Text(QStringLiteral("ホームページ :"), group), 2, 0);
  m_pLink = new CHyperLinkStatic(QString::fromLatin1(kHomePageAddress), group);
  m_pLink->setObjectName("1223");
  gl->addWidget(m_pLink, 2, 1);
  gl->addWidget(Text(QStringLiteral("メールアドレス :"), group), 3, 0);
  gl->addWidget(Text(QStringLiteral("メールアドレスはWebサイト上に記載"), group), 3, 1);
  gl->setColumnStretch(1, 1);
  top->addWidget(group);

  top->addWidget(Text(QStringLiteral("注: 「Orvi」 は別の作者によるフリーソフトで、MMLで書かれたテキストファイルを読み込み、"), this));
  top->addWidget(Text(QStringLiteral("　　MIDIで自動演奏させるフリーソフトです。"), this));

  auto* buttons = new QHBoxLayout;
  // The stretch takes up the free space on the left and keeps OK at the right edge.
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName("1");
  ok->setDefault(true);
  ok->setAutoFillBackground(false);
  ok->setPalette(QPalette());  // buttons keep the system's colours
  buttons->addWidget(ok);
  top->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  // Set before the dialog is shown.
  m_pVersion->setText(QString::fromLatin1(kVersionText) + QString::fromLatin1(kBuildNumber));
  m_pFormat->setText(QString::fromStdString(partiva::LoadResourceString(partiva::str::kFileFormatName)));
}

// Relies on m_pLink from the constructor; setting the same tooltip again on a later show does no
// harm.
void CAboutDlg::showEvent(QShowEvent* event) {
  m_pLink->SetToolTip(QStringLiteral("Partiva の最新情報はこちらで！掲示板に何か書いていってくださいね。"));
  QDialog::showEvent(event);
}
