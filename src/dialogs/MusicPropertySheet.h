#pragma once
// The score property sheet "楽譜のプロパティ": the title, time signature and
// tempo (page "全般") and the sixteen header texts of the player file (pages
// "データ詳細情報１" and "データ詳細情報２"). The pages hold copies of the
// document's values; the document is written only when the sheet closes
// with OK.
#include <QDialog>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class COrviDTMDoc;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace partiva {
class SpinButton;
}

// A page of the sheet: fills its controls from its values when the sheet
// starts, and takes them back when the page is left or OK is pressed. A text
// the user did not touch keeps its bytes exactly, also bytes that Shift-JIS
// cannot show or that have two codes for one character.
class CMusicPropertyPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  virtual QString Caption() const = 0;
  virtual void OnInitDialog() = 0;
  // False (after telling the user) when a control holds a value the page
  // cannot take; the page then stays.
  virtual bool OnKillActive() = 0;
};

// Dialog 257 "全般".
class CMusicProperty_All : public CMusicPropertyPage {
  Q_OBJECT

 public:
  explicit CMusicProperty_All(QWidget* parent = nullptr);
  QString Caption() const override;
  void OnInitDialog() override;
  bool OnKillActive() override;

  // The note value a beat-unit length code stands for: "1" ... "64", "×".
  static QString GetUnitText(uint32_t dwUnit);

  std::string m_strTitle;  // Shift-JIS
  uint32_t m_dwBeats = 4;
  uint32_t m_dwUnit = 3;
  int32_t m_nTempo = 125;

 private:
  QLineEdit* m_pTitle;
  QString m_shownTitle;
  QLabel* m_pBeatsLabel;
  QLabel* m_pUnitLabel;
  partiva::SpinButton* m_pBeatsSpin;
  partiva::SpinButton* m_pUnitSpin;
  QLineEdit* m_pTempo;
  partiva::SpinButton* m_pTempoSpin;
};

// Dialog 264 "データ詳細情報１": header texts 130-137 and the format version.
class CMusicProperty_Header : public CMusicPropertyPage {
  Q_OBJECT

 public:
  static constexpr std::array<uint8_t, 8> kIds = {130, 131, 132, 133, 134, 135, 136, 137};

  explicit CMusicProperty_Header(QWidget* parent = nullptr);
  QString Caption() const override;
  void OnInitDialog() override;
  bool OnKillActive() override;

  std::array<std::string, 8> m_strTexts;  // Shift-JIS, in the order of kIds
  std::string m_strVersion;               // "%d-%d"

 private:
  std::array<QWidget*, 8> m_pControls{};
  std::array<QString, 8> m_shown;  // what each control showed when filled
  QLabel* m_pVersion;
};

// Dialog 265 "データ詳細情報２": header texts 138-145 (the data version, 141,
// above the player version, 142).
class CMusicProperty_Header2 : public CMusicPropertyPage {
  Q_OBJECT

 public:
  static constexpr std::array<uint8_t, 8> kIds = {138, 139, 140, 141, 142, 143, 144, 145};

  explicit CMusicProperty_Header2(QWidget* parent = nullptr);
  QString Caption() const override;
  void OnInitDialog() override;
  bool OnKillActive() override;

  std::array<std::string, 8> m_strTexts;  // Shift-JIS, in the order of kIds

 private:
  std::array<QWidget*, 8> m_pControls{};
  std::array<QString, 8> m_shown;
};

// A modal property sheet: pages on tabs, OK and Cancel below.
class CMusicPropertySheet : public QDialog {
  Q_OBJECT

 public:
  explicit CMusicPropertySheet(const QString& title, QWidget* parent = nullptr);
  // Appends a page (the sheet owns it).
  void AddPage(CMusicPropertyPage* pPage);
  // Fills every page's controls; called before the sheet runs.
  void InitPages();
  // Takes every page's controls back; on a refusal shows that page.
  bool ExchangeAll();
  bool WasExchanged() const { return m_bExchanged; }
  QTabWidget* GetTabs() const { return m_pTabs; }

  void accept() override;

 private:
  void OnPageChange(int nIndex);

  QTabWidget* m_pTabs;
  std::vector<CMusicPropertyPage*> m_Pages;
  int m_nActive = 0;
  bool m_bExchanged = false;
};

// Command 33094: reads the document into the three pages, runs the sheet and
// on OK writes everything back as one undo step, which marks the document
// modified. True on OK.
bool RunMusicPropertySheet(COrviDTMDoc& doc, QWidget* parent = nullptr);
