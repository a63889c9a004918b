#pragma once
// An up-down arrow pair with a position and a range, without an edit box of
// its own. Before each move it reports the current position and the step, so
// the owner can show the value elsewhere; the position then moves and stops
// at the ends of the range. With a buddy edit box it reads the number from
// the box before a step and writes the new position into it afterwards.
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace partiva {

class SpinButton : public QWidget {
  Q_OBJECT

 public:
  explicit SpinButton(QWidget* parent = nullptr);

  void SetRange(int nLower, int nUpper);
  int GetLower() const { return m_nLower; }
  int GetUpper() const { return m_nUpper; }
  // Sets the position, clamped to the range.
  void SetPos(int nPos);
  int GetPos() const { return m_nPos; }
  // The Up and Down keys in the buddy step the position too.
  void SetBuddy(QLineEdit* pBuddy);

  // One step up (+1) or down (-1), as a click on an arrow or an arrow key.
  void Step(int nDelta);

 signals:
  // Sent before the position moves by `delta` from `pos`.
  void DeltaPos(int pos, int delta);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int m_nLower = 0;
  int m_nUpper = 100;
  int m_nPos = 0;
  QLineEdit* m_pBuddy = nullptr;
  QToolButton* m_pUp = nullptr;
  QToolButton* m_pDown = nullptr;
};

}  // namespace partiva
