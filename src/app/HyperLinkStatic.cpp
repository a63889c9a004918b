/*
 * Shows its text as a blue underlined label and, on a left press, derives an address from that
 * same text and passes it to the platform's opener.
 */
#include "app/HyperLinkStatic.h"

#include <QMouseEvent>
#include <QRegularExpression>

#include "platform/qt/ShellOpen.h"

CHyperLinkStatic::CHyperLinkStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
  setPalette(pal);
  // The background is the parent's: button face in the first-run dialog,
  // white in the About box.
  setAutoFillBackground(false);
  setCursor(Qt::PointingHandCursor);
  // Keeps QLabel from reading markup in the text, so the words shown are the ones TargetOf works
  // on.
  setTextFormat(Qt::PlainText);
}

void CHyperLinkStatic::SetToolTip(const QString& text) {
  setToolTip(text);
  m_bToolTip = true;
}

QString CHyperLinkStatic::TargetOf(const QString& text) {
  static const QRegularExpression url(QStringLiteral("^(https?|ftp|file)://"),
                                      QRegularExpression::CaseInsensitiveOption);
  // Only the address is trimmed; the label keeps its blanks.
  QString t = text.trimmed();
  if (url.match(t).hasMatch()) return t;
  if (t.startsWith(QStringLiteral("www."), Qt::CaseInsensitive)) return QStringLiteral("http://") + t;
  return QStringLiteral("mailto:") + t;
}

void CHyperLinkStatic::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) partiva::OpenUrl(TargetOf(text()).toStdString());
  QLabel::mousePressEvent(event);
}
