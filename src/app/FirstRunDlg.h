#pragma once
// Dialog 267, "Partiva 初期設定": shown at start-up until the user has
// pointed the program to the folder of the player Orvi.
#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class CHyperLinkStatic;

class CFirstRunDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kOrviSiteAddress = "https://orvi.example.net/";

  explicit CFirstRunDlg(QWidget* parent = nullptr);

  // The chosen folder (edit 1075), UTF-8.
  std::string GetFolder() const;

  // Button 1268: choose the folder; it must hold Orvi.exe.
  void OnBrowse();
  // Button 1303: the set-up help page, and the dialog moves aside.
  void OnShowHelp();

 private:
  QLineEdit* m_pFolder;
  QLabel* m_pInstruction;
  QPushButton* m_pOK;
  CHyperLinkStatic* m_pLink;
};
