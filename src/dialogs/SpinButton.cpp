/*
 * Keeps a clamped position that arrow clicks, the widget's own Up and Down keys and the same keys
 * in the buddy all change through Step. Step takes over a number typed in the buddy, announces the
 * move, then lets SetPos clamp the result and rewrite the buddy's text. The buddy is a plain
 * pointer, so it must stay alive while set.
 */
#include "dialogs/SpinButton.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace partiva {

SpinButton::SpinButton(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_pUp = new QToolButton(this);
  m_pUp->setArrowType(Qt::UpArrow);
  m_pUp->setAutoRepeat(true);
  m_pUp->setFocusPolicy(Qt::NoFocus);
  m_pDown = new QToolButton(this);
  m_pDown->setArrowType(Qt::DownArrow);
  m_pDown->setAutoRepeat(true);
  m_pDown->setFocusPolicy(Qt::NoFocus);
  for (QToolButton* arrow : {m_pUp, m_pDown}) {
    arrow->setFixedSize(18, 12);
    layout->addWidget(arrow);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(m_pUp, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(m_pDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void SpinButton::SetRange(int nLower, int nUpper) {
  m_nLower = std::min(nLower, nUpper);
  m_nUpper = std::max(nLower, nUpper);
  // Pulls the position into the new range but leaves the buddy's text until the next SetPos.
  m_nPos = std::clamp(m_nPos, m_nLower, m_nUpper);
}

void SpinButton::SetPos(int nPos) {
  m_nPos = std::clamp(nPos, m_nLower, m_nUpper);
  if (m_pBuddy) m_pBuddy->setText(QString::number(m_nPos));
}

void SpinButton::SetBuddy(QLineEdit* pBuddy) {
  if (m_pBuddy) m_pBuddy->removeEventFilter(this);
  m_pBuddy = pBuddy;
  if (m_pBuddy) m_pBuddy->installEventFilter(this);
}

bool SpinButton::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pBuddy && event->type() == QEvent::KeyPress && isEnabled()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? +1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SpinButton::Step(int nDelta) {
  if (m_pBuddy) {
    bool ok = false;
    int typed = m_pBuddy->text().trimmed().toInt(&ok);
    // Text that is no integer keeps the old position; with range 0 to 100, a typed 250 counts as
    // 100, so a step down gives 99.
    if (ok) m_nPos = std::clamp(typed, m_nLower, m_nUpper);
  }
  // The step is reported unclamped: at upper end 100, slots get 100 and +1 although the position
  // stays.
  emit DeltaPos(m_nPos, nDelta);
  SetPos(m_nPos + nDelta);
}

void SpinButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) {
    Step(+1);
  } else if (event->key() == Qt::Key_Down) {
    Step(-1);
  } else {
    QWidget::keyPressEvent(event);
  }
}

}  // namespace partiva
