#pragma once
// The note/rest property sheet "音符／休符のプロパティ": five pages on the
// object at the score view's cursor. The basic page (基本属性) edits staff
// step, accidental, dot, tie, staccato and arpeggio; the three change-
// attribute pages (メンバー属性１, メンバー属性２, フィンガー属性) create,
// change and remove the object's instrument, volume, stereo, reverb,
// fluctuation, chorus and dynamics changes; the last page (その他) lists every
// attribute and adds and deletes free MML texts.
//
// Every control writes into the object at once and the caller's redraw runs
// after each change, so the score shows it while the sheet is open. Whether
// the changes stay is the caller's decision when the sheet closes (it keeps
// the state the object had when the sheet opened).
//
// Controls carry their numeric ids as object names. Pages reuse ids (1280 to
// 1282 are different controls on pages 2 and 3): look a control up within
// its page.
#include <QDialog>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class CAttributeList;
class CMusicAttribute;
class CMusicDataObject;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;

namespace partiva {
class SpinButton;
}

// A page of the sheet. Initialisation runs once before the sheet shows,
// activation each time the page comes to the front (the first page's when
// the sheet starts).
class CNotePropertyPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  virtual QString Caption() const = 0;
  virtual void OnInitDialog() {}
  virtual void OnSetActive() {}

  // Runs after every change a page makes to the score (the live redraw).
  std::function<void()> m_Changed;

 protected:
  void NotifyChanged() {
    if (m_Changed) m_Changed();
  }
};

// Dialog 234 "基本属性".
class CNotePropertyPopup : public CNotePropertyPage {
  Q_OBJECT

 public:
  explicit CNotePropertyPopup(QWidget* parent = nullptr);
  QString Caption() const override;
  void OnInitDialog() override;

  // "４分音符", "連符", "小節区切り", ...; "不明なオブジェクト" for a kind the
  // page does not know.
  static QString KindText(const CMusicDataObject& object);
  // "ド" ... "シ" for staff step `nStep` under clef `dwClef` (0 treble, else
  // bass); "不明" below the first note name.
  static QString NoteName(int nStep, uint32_t dwClef);

  // The object at the cursor (for a tuplet its tuplet note, for a chord its
  // top note), the chord note the cursor is on (none: the object itself),
  // and the clef of the finger.
  CMusicDataObject* m_pObject = nullptr;
  CMusicDataObject* m_pCurrent = nullptr;
  uint32_t m_dwClef = 0;

 private:
  void OnStep(int nDelta);
  void ShowNoteName();

  QLabel* m_pKind;
  QLabel* m_pName;
  partiva::SpinButton* m_pStep;
  QComboBox* m_pSemitone;
  QComboBox* m_pStaccato;
  QComboBox* m_pArpeggio;
  QCheckBox* m_pDot;
  QCheckBox* m_pTie;
};

// The change-attribute pages: groups of use box, value control, value label
// and delay list, each for one attribute id of the object's list.
class CChangeAttributePage : public CNotePropertyPage {
  Q_OBJECT

 public:
  using CNotePropertyPage::CNotePropertyPage;
  void OnInitDialog() override;
  void OnSetActive() override;

  // The attribute each group shows (the first of its id at the last refresh),
  // or none.
  CMusicAttribute* GetGroupAttribute(uint8_t nID) const;

  CAttributeList* m_pAttrList = nullptr;

 protected:
  struct Group {
    uint8_t id = 0;
    uint32_t initial1 = 0;  // slot 1 of a new attribute
    QCheckBox* use = nullptr;
    QSlider* slider = nullptr;
    QLabel* value = nullptr;
    QComboBox* delay = nullptr;
    QComboBox* program = nullptr;  // group P: the instrument list
    QLineEdit* variation = nullptr;  // group P: the variation number
    bool stereo = false;
    std::vector<QWidget*> controls;  // enabled while the attribute is present
    CMusicAttribute* attr = nullptr;
  };

  // A slider group: box `title`, use box `useId` labelled `useText`, slider
  // over nMin..nMax, value label, delay label and list.
  Group& AddSliderGroup(uint8_t nID, const char* title, const char* useId, const char* useText,
                        const char* sliderId, int nMin, int nMax, const char* valueId, const char* delayLabelId,
                        const char* delayText, const char* delayId, uint32_t initial1);
  Group& AddGroup(uint8_t nID, const char* title, const char* useId, const char* useText, uint32_t initial1);
  // Disables each group's controls and connects them to the handlers; the
  // pages call it once every group exists.
  void ConnectGroups();
  // Whether initialisation shows "属性リスト取得不可！" without a list.
  bool m_bReportMissingList = true;

 private:
  void Connect(Group& g);
  void Refresh();
  void OnUseClicked(Group& g, bool bChecked);
  static QString ValueText(const Group& g, int nValue);

  std::vector<Group> m_Groups;
};

// Dialog 268 "メンバー属性１": P (id 1), V (id 2), S (id 3).
class CAttribute_Member1 : public CChangeAttributePage {
  Q_OBJECT

 public:
  explicit CAttribute_Member1(QWidget* parent = nullptr);
  QString Caption() const override;
};

// Dialog 269 "メンバー属性２": R (id 4), W (id 5), Q (id 6).
class CAttribute_Member2 : public CChangeAttributePage {
  Q_OBJECT

 public:
  explicit CAttribute_Member2(QWidget* parent = nullptr);
  QString Caption() const override;
};

// Dialog 270 "フィンガー属性": v (id 20).
class CAttribute_Finger1 : public CChangeAttributePage {
  Q_OBJECT

 public:
  explicit CAttribute_Finger1(QWidget* parent = nullptr);
  QString Caption() const override;
};

// Dialog 261 "その他": every attribute of the object; free MML texts added,
// any listed attribute deleted.
class CAttribute_AddDel : public CNotePropertyPage {
  Q_OBJECT

 public:
  explicit CAttribute_AddDel(QWidget* parent = nullptr);
  QString Caption() const override;
  void OnInitDialog() override;
  void OnSetActive() override;

  // The list line of an attribute.
  static QString LineText(const CMusicAttribute& attr);

  CMusicDataObject* m_pObject = nullptr;

 private:
  void FillList();
  void OnAdd();
  void OnDelete();

  QLineEdit* m_pText;
  QPushButton* m_pAdd;
  QListWidget* m_pList;
  QPushButton* m_pDelete;
};

// The modal sheet: pages on tabs, OK and キャンセル below.
class CNotePropertySheet : public QDialog {
  Q_OBJECT

 public:
  explicit CNotePropertySheet(QWidget* parent = nullptr);
  void AddPage(CNotePropertyPage* pPage);
  // Initialises every page and activates the first.
  void InitPages();
  QTabWidget* GetTabs() const { return m_pTabs; }
  CNotePropertyPage* GetPage(int nIndex) const;

 private:
  QTabWidget* m_pTabs;
  std::vector<CNotePropertyPage*> m_Pages;
};

// Builds the five pages on `object` (the list entry, or the tuplet note) and
// the chord note `pChord` (none for anything but a note), runs the sheet and
// tells whether it ended with OK. `redraw` runs after every change.
bool RunNotePropertySheet(CMusicDataObject& object, CMusicDataObject* pChord, uint32_t dwClef,
                          std::function<void()> redraw, QWidget* parent = nullptr);
