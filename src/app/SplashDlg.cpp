/*
 * Lays out the logo above a right-aligned version line in a frameless window with fixed colours.
 * Each show centres the window and starts a one-shot timer, whose timeout ends the dialog through
 * accept().
 */
#include "app/SplashDlg.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/AppImages.h"

CSplashDlg::CSplashDlg(const std::string& versionText, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("224");
  QFont f = font();
  f.setPointSize(12);
  setFont(f);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(255, 195, 230));
  pal.setColor(QPalette::WindowText, QColor(0, 0, 200));
  setPalette(pal);

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 6);
  top->setSpacing(4);
  auto* logo = new QLabel(this);
  logo->setObjectName("173");
  logo->setPixmap(app_images::LogoBitmap());
  top->addWidget(logo);
  m_pVersion = new QLabel(QString::fromStdString(versionText), this);
  m_pVersion->setObjectName("1313");
  m_pVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_pVersion->setContentsMargins(0, 0, 8, 0);
  top->addWidget(m_pVersion);

  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    m_timer.stop();
    accept();
  });
}

QString CSplashDlg::GetVersionText() const { return m_pVersion->text(); }

void CSplashDlg::showEvent(QShowEvent* event) {
  setWindowTitle(QStringLiteral("Partiva"));
  if (QScreen* s = screen()) {
    QRect area = s->availableGeometry();
    // Half the size is subtracted because move() takes the top-left corner: a 400 pixel wide
    // dialog whose area centre is x = 959 goes to x = 759.
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  // Started here and not in the constructor, so time spent before the showing does not count.
  m_timer.start(kShowMs);
  QDialog::showEvent(event);
}
