#pragma once
// A static text that looks and acts like a web link: blue and underlined,
// the hand cursor over it, and a click opens its text (a URL as it is,
// anything else as a mail address).
#include <QLabel>

class CHyperLinkStatic : public QLabel {
  Q_OBJECT

 public:
  explicit CHyperLinkStatic(const QString& text = QString(), QWidget* parent = nullptr);

  // Turns the tool tip on with `text`.
  void SetToolTip(const QString& text);
  bool HasToolTip() const { return m_bToolTip; }

  // The address a click opens for `text`.
  static QString TargetOf(const QString& text);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool m_bToolTip = false;
};
