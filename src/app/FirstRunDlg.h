#pragma once
// Dialog 267, "Partiva 初期設定": shown at start-up until the user has
// chosen how scores are played: the built-in player, or the player Orvi in
// a folder the user points to.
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
  // Button 1270: play with the built-in player; no folder is needed.
  void OnUseBuiltinPlayer();
  bool UsesBuiltinPlayer() const { return m_bBuiltinPlayer; }
  // Button 1303: the set-up help page, and the dialog moves aside.
  void OnShowHelp();

 private:
  QLineEdit* m_pFolder;
  QLabel* m_pInstruction;
  QPushButton* m_pOK;
  CHyperLinkStatic* m_pLink;
  bool m_bBuiltinPlayer = false;
};
