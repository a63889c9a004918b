#pragma once
// Dialog 100, "Partiva のﾊﾞｰｼﾞｮﾝ情報": logo, version, file format, the web
// page link and a note on the player. Drawn on white.
#include <QDialog>

class CHyperLinkStatic;
class QLineEdit;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kHomePageAddress = "https://partiva.example.org/";

  explicit CAboutDlg(QWidget* parent = nullptr);

  CHyperLinkStatic* GetLink() const { return m_pLink; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* m_pVersion;
  QLineEdit* m_pFormat;
  CHyperLinkStatic* m_pLink;
};
