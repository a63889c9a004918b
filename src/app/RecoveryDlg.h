#pragma once
// The start-up dialog that lists the scores an earlier run left behind (name,
// original file, time of the last change, and whether it can be restored)
// and offers 復元, 破棄 (after a confirmation) and 後で.
#include <QDialog>

#include <ctime>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

class CRecoveryDlg : public QDialog {
  Q_OBJECT

 public:
  // The dialog's results; closing it any other way means later.
  enum Result { kLater = QDialog::Rejected, kRestore = 100, kDiscard = 101 };

  struct Row {
    std::string name;   // UTF-8
    std::string path;   // UTF-8; empty for a never-saved score
    std::time_t changed = 0;
    std::string problem;  // UTF-8; empty when it restores as it was
    bool restorable = false;
  };

  CRecoveryDlg(const std::vector<Row>& rows, QWidget* parent = nullptr);

  QTreeWidget* GetList() const { return m_pList; }

 private:
  void OnDiscard();

  QTreeWidget* m_pList;
  QPushButton* m_pRestore;
};
