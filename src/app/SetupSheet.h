#pragma once
// The options sheet "Partiva オプション" (command 32815): pages 259 "全般",
// 199 "Orvi設定" and 263 "譜面エディター". The pages hold copies of the
// settings; only OK writes them back, all at once.
#include <QDialog>
#include <QWidget>

#include <string>

class COrviDTMApp;
class QCheckBox;
class QLineEdit;
class QSlider;
class QSpinBox;
class QTabWidget;

// A page: its values are moved into its controls when it is first shown and
// back out when it is left or the sheet ends with OK.
class CSetupPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  // true: controls -> values; false: values -> controls.
  virtual void UpdateData(bool bSaveAndValidate) = 0;
  void OnSetActive();
  void OnKillActive();
  bool IsInitialized() const { return m_bInitialized; }

 private:
  bool m_bInitialized = false;
};

class CSetupDlg_All : public CSetupPage {
  Q_OBJECT

 public:
  explicit CSetupDlg_All(QWidget* parent = nullptr);
  void UpdateData(bool bSaveAndValidate) override;
  // Button 1266: choose the text editor's program.
  void OnBrowseEditor();

  bool m_bNotShowLogo = false;
  std::string m_strEditorPath;
  int m_nAutoSaveSeconds = 60;
  bool m_bAdvanceCursor = false;
  bool m_bAutoBars = false;

 private:
  QCheckBox* m_pAdvanceCursor;
  QCheckBox* m_pAutoBars;
  QCheckBox* m_pNotShowLogo;
  QLineEdit* m_pEditorPath;
  QSpinBox* m_pAutoSaveSeconds;
};

class CSetupDlg_Orvi : public CSetupPage {
  Q_OBJECT

 public:
  explicit CSetupDlg_Orvi(QWidget* parent = nullptr);
  void UpdateData(bool bSaveAndValidate) override;
  // Button 1208: choose the player's folder.
  void OnBrowseOrvi();

  std::string m_strOrviPath;
  bool m_bOption_A = false, m_bOption_F = false, m_bOption_I = false;
  bool m_bOption_M = false, m_bOption_S = false, m_bOption_X = true;

 private:
  QLineEdit* m_pOrviPath;
  QCheckBox *m_pA, *m_pF, *m_pI, *m_pM, *m_pS, *m_pX;
};

class CSetupDlg_Editor : public CSetupPage {
  Q_OBJECT

 public:
  explicit CSetupDlg_Editor(QWidget* parent = nullptr);
  void UpdateData(bool bSaveAndValidate) override;

  bool m_bAutoMeasureCheck = true;
  bool m_bMeasureNumber = true;
  int m_nWheelSpeed = 3;

 private:
  QCheckBox* m_pAutoMeasureCheck;
  QCheckBox* m_pMeasureNumber;
  QSlider* m_pWheelSpeed;
};

class CSetupDlg_Play;

class COptionSheet : public QDialog {
  Q_OBJECT

 public:
  COptionSheet(COrviDTMApp* pApp, QWidget* parent = nullptr);
  ~COptionSheet() override;

  // Runs the sheet; on OK the pages' values become the settings. True on OK.
  bool DoModal();

  QTabWidget* GetTabs() const { return m_pTabs; }
  CSetupDlg_All m_pageAll;
  CSetupDlg_Orvi m_pageOrvi;
  CSetupDlg_Editor m_pageEditor;
  CSetupDlg_Play& m_pagePlay;  // "演奏": the player and its SoundFont

 private:
  void OnOK();

  COrviDTMApp* m_pApp;
  QTabWidget* m_pTabs;
  int m_nActive = 0;
};
