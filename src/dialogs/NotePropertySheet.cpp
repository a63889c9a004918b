/*
 * Runs a modal tabbed sheet that edits one music object in place: its pitch and marks, its change
 * attributes, and its attribute list as a whole. RunNotePropertySheet points the pages at the same
 * object or its m_AttrList and gives them the same change callback. InitPages initializes the
 * pages and activates the first; later tab changes call OnSetActive, where the attribute pages
 * look up their pointers again, because another page may have removed what they pointed to. Edits
 * reach the object at once, so the returned result tells how the sheet was closed, not whether
 * anything changed.
 */
#include "dialogs/NotePropertySheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "StringIds.h"
#include "StringTable.h"
#include "dialogs/DialogText.h"
#include "dialogs/SheetFrame.h"
#include "dialogs/SpinButton.h"
#include "model/AttributeIds.h"
#include "model/InstrumentNames.h"
#include "model/MusicDataObject.h"
#include "platform/Message.h"
#include "platform/qt/DialogRunner.h"

namespace {

constexpr int kMinStep = 0;
constexpr int kMaxStep = 63;
constexpr int kProgramCount = 126;  // the instrument list offers programs 1..126
// The refusal message in Connect spells out the same range as text, so the two must change
// together.
constexpr int kMaxVariation = 127;
// Length limit on the variation text: characters after the first 33 are not parsed.
constexpr int kVariationChars = 33;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Returns the widget with its own type, so it can be created, named and assigned in one
// expression.
template <typename W>
W* Named(W* w, const char* id) {
  w->setObjectName(QString::fromLatin1(id));
  return w;
}

QLabel* MakeLabel(const char* text, QWidget* buddy, QWidget* parent, const char* id = nullptr) {
  auto* label = new QLabel(U(text), parent);
  if (buddy) label->setBuddy(buddy);
  if (id) label->setObjectName(QString::fromLatin1(id));
  return label;
}

// A label naming a text that cannot take the keyboard: its mnemonic leads
// to the first control after it on its page that can take it now.
class LeadingLabel : public QLabel {
 public:
  LeadingLabel(const QString& text, QWidget* shown, QWidget* parent) : QLabel(text, parent) {
    setBuddy(shown);  // the mnemonic shows underlined only for a label with a buddy
  }

 protected:
  bool event(QEvent* e) override {
    // A mnemonic arrives as a Shortcut event. QLabel would hand the focus to its buddy, which here
    // is a text, so this one event is handled below and the others go to the base class.
    if (e->type() != QEvent::Shortcut) return QLabel::event(e);
    QWidget* page = parentWidget();
    // The focus chain is a ring through the whole window, so the walk ends on coming back to this
    // label, and widgets outside this page are skipped. On a rest, the kind label's mnemonic lands
    // on the dot box, the one control enabled there.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
      if (!page || !page->isAncestorOf(w)) continue;
      if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
        w->setFocus(Qt::ShortcutFocusReason);
        break;
      }
    }
    // The event counts as handled even when no control could take the focus.
    return true;
  }
};

void Select(QComboBox* combo, long nIndex) {
  // A value being loaded must not run the change handlers and be written back. Values outside the
  // list show as no selection.
  QSignalBlocker block(combo);
  combo->setCurrentIndex(nIndex >= 0 && nIndex < combo->count() ? static_cast<int>(nIndex) : -1);
}

void AddItems(QComboBox* combo, std::initializer_list<const char*> items) {
  for (const char* item : items) combo->addItem(U(item));
}

// The fifteen delay codes, 0 to 14.
void AddDelayItems(QComboBox* combo) {
  // The index is the code stored in the attribute, so the order is part of the data: 1 to 7 are
  // plain lengths and 8 to 14 the dotted ones, which makes a dotted quarter 10.
  AddItems(combo, {"遅延なし", "全音符", "2分音符", "4分音符", "8分音符", "16分音符", "32分音符", "64分音符",
                   "付点全音符", "付点2分音符", "付点4分音符", "付点8分音符", "付点16分音符", "付点32分音符",
                   "付点64分音符"});
}

// The leading decimal number of a text, as the classic C conversion reads
// it (blanks, a sign, digits; no digits give 0), kept within a long long.
long long LeadingNumber(const QString& text) {
  int i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  // The increment steps over either sign, while the comparison is true for minus alone: " -12ab"
  // gives -12 and "+5" gives 5.
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long n = 0;
  // The cap of 2 to the 40th is applied after each digit, so the next multiplication by 10 cannot
  // overflow. An endless row of digits stays far above any accepted limit and is refused instead
  // of wrapping into range.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) n = std::min(n * 10 + (text[i].unicode() - u'0'), 1LL << 40);
  return negative ? -n : n;
}

}  // namespace

// ================================================================ 基本属性

CNotePropertyPopup::CNotePropertyPopup(QWidget* parent) : CNotePropertyPage(parent) {
  setObjectName(QStringLiteral("234"));
  auto* grid = new QGridLayout(this);
  // This text and the unknown name below are what the page shows until OnInitDialog finds an
  // object.
  m_pKind = Named(new QLabel(U("不明なオブジェクト"), this), "1171");
  grid->addWidget(new LeadingLabel(U("種類(&N) :"), m_pKind, this), 0, 0);
  grid->addWidget(m_pKind, 0, 1, 1, 2);

  m_pName = Named(new QLabel(U("不明"), this), "1172");
  m_pStep = Named(new partiva::SpinButton(this), "1170");
  auto* stepRow = new QHBoxLayout();
  m_pName->setMinimumWidth(48);
  stepRow->addWidget(m_pName);
  stepRow->addWidget(m_pStep);
  stepRow->addStretch(1);
  grid->addWidget(MakeLabel("音階(&O) :", m_pStep, this), 1, 0);
  grid->addLayout(stepRow, 1, 1, 1, 2);

  m_pSemitone = Named(new QComboBox(this), "1167");
  // The index is written to m_nSemitone as it is, so the items must keep the order of the semitone
  // codes.
  AddItems(m_pSemitone, {"なし", "シャープ （♯）", "フラット（♭）", "ナチュラル", "ダブルシャープ", "ダブルフラット"});
  grid->addWidget(MakeLabel("半音(&H) :", m_pSemitone, this), 2, 0);
  grid->addWidget(m_pSemitone, 2, 1, 1, 2);

  m_pStaccato = Named(new QComboBox(this), "1168");
  // The index is the staccato grade; 0 stands for no attribute at all.
  AddItems(m_pStaccato, {"なし", "弱めのノンレガート", "強めのノンレガート", "マルカート", "メゾスタッカート",
                         "長めのスタッカート", "スタッカート", "長めのスタッカティシモ", "スタッカティシモ",
                         "スタッカティシシモ"});
  grid->addWidget(MakeLabel("スタッカート(&S) :", m_pStaccato, this), 3, 0);
  grid->addWidget(m_pStaccato, 3, 1, 1, 2);

  m_pArpeggio = Named(new QComboBox(this), "1242");
  // Fifteen codes in the same order as the delay list: 0 none, 1 to 7 plain, 8 to 14 dotted. A
  // dotted eighth is 11.
  m_pArpeggio->addItem(U("なし"));
  for (const char* v : {"全音符", "2分音符", "4分音符", "8分音符", "16分音符", "32分音符", "64分音符"})
    m_pArpeggio->addItem(U("ずらし量 ") + U(v));
  for (const char* v : {"全音符", "2分音符", "4分音符", "8分音符", "16分音符", "32分音符", "64分音符"})
    m_pArpeggio->addItem(U("ずらし量 付点") + U(v));
  grid->addWidget(MakeLabel("アルペジオ(&A) :", m_pArpeggio, this), 4, 0);
  grid->addWidget(m_pArpeggio, 4, 1, 1, 2);

  auto* marks = new QHBoxLayout();
  m_pDot = Named(new QCheckBox(U("付点(&D)"), this), "1174");
  m_pTie = Named(new QCheckBox(U("タイ(&T)"), this), "1173");
  marks->addWidget(m_pDot);
  marks->addWidget(m_pTie);
  marks->addStretch(1);
  grid->addLayout(marks, 5, 0, 1, 3);
  grid->setRowStretch(6, 1);
  grid->setColumnStretch(1, 1);

  // The controls start disabled and OnInitDialog enables those that fit the object's kind, so a
  // bar line or an unknown kind leaves them all off.
  for (QWidget* w : std::initializer_list<QWidget*>{m_pStep, m_pSemitone, m_pStaccato, m_pArpeggio, m_pDot, m_pTie})
    w->setEnabled(false);

  // The handlers run for the user's changes only: the page sets its
  // controls with their signals blocked.
  connect(m_pStep, &partiva::SpinButton::DeltaPos, this, [this](int, int delta) { OnStep(delta); });
  // Semitone and step belong to the chosen chord tone, m_pCurrent. Dot, tie, staccato and arpeggio
  // are written to m_pObject, the object as a whole.
  connect(m_pSemitone, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!m_pCurrent || index < 0) return;
    m_pCurrent->m_nSemitone = static_cast<uint8_t>(index);
    NotifyChanged();
  });
  // clicked is emitted for the user's action and not by setChecked, so OnInitDialog can fill the
  // two boxes without blocking signals.
  connect(m_pDot, &QCheckBox::clicked, this, [this](bool checked) {
    if (!m_pObject) return;
    m_pObject->m_bDot = checked ? 1 : 0;
    NotifyChanged();
  });
  connect(m_pTie, &QCheckBox::clicked, this, [this](bool checked) {
    if (!m_pObject) return;
    m_pObject->m_bTie = checked ? 1 : 0;
    NotifyChanged();
  });
  connect(m_pStaccato, &QComboBox::currentIndexChanged, this, [this](int grade) {
    if (!m_pObject || grade < 0) return;
    // Grade 0 is kept as the absence of the attribute, not as a stored zero. The second argument
    // of SetDword must match the one GetDword gets in OnInitDialog: 1 here, 2 for the arpeggio.
    if (grade != 0)
      m_pObject->m_AttrList.SetDword(attr::object::kStaccato, 1, static_cast<uint32_t>(grade));
    else
      m_pObject->m_AttrList.RemoveAttribute(attr::object::kStaccato);
    NotifyChanged();
  });
  connect(m_pArpeggio, &QComboBox::currentIndexChanged, this, [this](int code) {
    if (!m_pObject || code < 0) return;
    if (code != 0)
      m_pObject->m_AttrList.SetDword(attr::object::kArpeggio, 2, static_cast<uint32_t>(code));
    else
      m_pObject->m_AttrList.RemoveAttribute(attr::object::kArpeggio);
    NotifyChanged();
  });
}

QString CNotePropertyPopup::Caption() const { return U("基本属性"); }

QString CNotePropertyPopup::KindText(const CMusicDataObject& object) {
  static const char* const kLengths[8] = {"音長なし", "全", "２分", "４分", "８分", "１６分", "３２分", "６４分"};
  // The length is checked before it indexes the table. Length 3 on a note gives the quarter name
  // followed by the word for note; bars and tuplets ignore the length.
  const QString length = object.m_nLength < 8 ? U(kLengths[object.m_nLength]) : U("不明");
  switch (object.m_nKind) {
    case kind::kBar:
      return U("小節区切り");
    case kind::kNote:
      return length + U("音符");
    case kind::kRest:
      return length + U("休符");
    case kind::kRenfu:
      return U("連符");
    default:
      return U("不明なオブジェクト");
  }
}

QString CNotePropertyPopup::NoteName(int nStep, uint32_t dwClef) {
  static const char* const kNames[7] = {"ド", "レ", "ミ", "ファ", "ソ", "ラ", "シ"};
  // The clef moves the place where the seven names start: step 10 gives 9 with clef 0, remainder 2
  // and so the third name, but 4 with another clef and so the fifth. Step 0 goes negative with
  // either and shows as unknown.
  const int v = dwClef == 0 ? nStep - 1 : nStep - 6;
  const int r = v % 7;  // truncating: negative below the first name
  return r >= 0 ? U(kNames[r]) : U("不明");
}

void CNotePropertyPopup::OnInitDialog() {
  if (!m_pObject) return;
  // Without a chosen chord tone, the object itself supplies the pitch and receives its changes.
  if (!m_pCurrent) m_pCurrent = m_pObject;
  const CMusicDataObject& o = *m_pObject;
  m_pKind->setText(KindText(o));
  const bool note = o.m_nKind == kind::kNote;
  const bool renfu = o.m_nKind == kind::kRenfu;
  if (note || renfu) {
    // A semitone code above kNatural is shown as no selection and the list stays disabled, so this
    // page leaves the stored value as it is.
    if (m_pCurrent->m_nSemitone <= semitone::kNatural) {
      Select(m_pSemitone, m_pCurrent->m_nSemitone);
      m_pSemitone->setEnabled(true);
    } else {
      Select(m_pSemitone, -1);
    }
    ShowNoteName();
    m_pStep->SetRange(kMinStep, kMaxStep);
    m_pStep->SetPos(m_pCurrent->m_nScale);
    m_pStep->setEnabled(true);
    // The result of GetDword is not checked; the zero set here stands for an object without
    // staccato and selects the first item.
    uint32_t grade = 0;
    o.m_AttrList.GetDword(attr::object::kStaccato, 1, grade);
    Select(m_pStaccato, grade);
    m_pStaccato->setEnabled(true);
  }
  // Tie and arpeggio are offered for notes alone, the dot for notes and rests.
  if (note) {
    m_pDot->setChecked(o.m_bDot == 1);
    m_pDot->setEnabled(true);
    m_pTie->setChecked(o.m_bTie == 1);
    m_pTie->setEnabled(true);
    uint32_t code = 0;
    o.m_AttrList.GetDword(attr::object::kArpeggio, 2, code);
    Select(m_pArpeggio, code);
    m_pArpeggio->setEnabled(true);
  } else if (o.m_nKind == kind::kRest) {
    m_pName->setText(U("－"));
    m_pDot->setChecked(o.m_bDot == 1);
    m_pDot->setEnabled(true);
  }
}

void CNotePropertyPopup::ShowNoteName() {
  if (m_pCurrent) m_pName->setText(NoteName(m_pCurrent->m_nScale, m_dwClef));
}

void CNotePropertyPopup::OnStep(int nDelta) {
  // Works from the stored step and not from the spin button's position. The size of the delta does
  // not matter: a positive one raises the step by one.
  if (!m_pCurrent) return;
  // The step stops at the ends of the range instead of wrapping past them.
  const int step = m_pCurrent->m_nScale;
  if ((nDelta > 0 && step >= kMaxStep) || (nDelta < 0 && step <= kMinStep)) return;
  // The test above keeps the result within 0 to 63. Without it, stepping down from 0 would wrap to
  // 255 in the byte.
  m_pCurrent->m_nScale = static_cast<uint8_t>(nDelta > 0 ? step + 1 : step - 1);
  ShowNoteName();
  NotifyChanged();
}

// ======================================================== change attributes

CChangeAttributePage::Group& CChangeAttributePage::AddGroup(uint8_t nID, const char* title, const char* useId,
                                                             const char* useText, uint32_t initial1) {
  Group g;
  g.id = nID;
  g.initial1 = initial1;
  auto* box = new QGroupBox(U(title), this);
  box->setLayout(new QGridLayout());
  g.use = Named(new QCheckBox(U(useText), box), useId);
  static_cast<QGridLayout*>(box->layout())->addWidget(g.use, 0, 0, 1, 3);
  // The cast needs the page's own layout to be a QVBoxLayout, so a page constructor creates that
  // before it adds its first group.
  static_cast<QVBoxLayout*>(layout())->addWidget(box);
  m_Groups.push_back(std::move(g));
  // The reference is valid until the next group is added, since push_back may move the vector's
  // elements.
  return m_Groups.back();
}

CChangeAttributePage::Group& CChangeAttributePage::AddSliderGroup(uint8_t nID, const char* title, const char* useId,
                                                                   const char* useText, const char* sliderId, int nMin,
                                                                   int nMax, const char* valueId,
                                                                   const char* delayLabelId, const char* delayText,
                                                                   const char* delayId, uint32_t initial1) {
  Group& g = AddGroup(nID, title, useId, useText, initial1);
  QWidget* box = g.use->parentWidget();
  auto* grid = static_cast<QGridLayout*>(box->layout());
  g.slider = Named(new QSlider(Qt::Horizontal, box), sliderId);
  g.slider->setRange(nMin, nMax);
  g.value = Named(new QLabel(QStringLiteral("-"), box), valueId);
  g.value->setMinimumWidth(48);
  g.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  g.delay = Named(new QComboBox(box), delayId);
  AddDelayItems(g.delay);
  // Adding items has already selected the first one; this returns the list to blank until an
  // attribute is loaded.
  g.delay->setCurrentIndex(-1);
  QLabel* delayLabel = MakeLabel(delayText, g.delay, box, delayLabelId);
  grid->addWidget(g.slider, 1, 0, 1, 2);
  grid->addWidget(g.value, 1, 2);
  grid->addWidget(delayLabel, 2, 0);
  grid->addWidget(g.delay, 2, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  // These widgets are enabled and disabled together by Refresh. The use box is left out, because
  // it must stay clickable to bring the attribute back.
  g.controls = {g.slider, g.value, delayLabel, g.delay};
  return g;
}

// Called at the end of a page's constructor, when its groups and their controls are complete:
// Connect looks at which controls a group has and wires just those.
void CChangeAttributePage::ConnectGroups() {
  for (Group& g : m_Groups) Connect(g);
}

void CChangeAttributePage::Connect(Group& g) {
  for (QWidget* w : g.controls) w->setEnabled(false);
  // Groups live in a vector that is complete before any handler runs; the
  // handlers find their group again by id.
  const uint8_t id = g.id;
  // Holding a Group reference in the handlers would tie them to the vector's storage. The id is
  // found as long as the group stays on the page, which is why the handlers use the result without
  // a null check.
  auto group = [this, id]() -> Group* {
    for (Group& x : m_Groups)
      if (x.id == id) return &x;
    return nullptr;
  };
  connect(g.use, &QCheckBox::clicked, this, [this, group](bool checked) { OnUseClicked(*group(), checked); });
  if (g.slider) {
    connect(g.slider, &QSlider::valueChanged, this, [this, group](int value) {
      Group* x = group();
      // A group without an attribute has nothing to write to; the change is dropped.
      if (!x->attr) return;
      x->value->setText(ValueText(*x, value));
      // Negative stereo positions are stored as two's complement: -20 becomes 4294967276, and
      // Refresh casts it back.
      x->attr->m_dwValue1 = static_cast<uint32_t>(value);
      NotifyChanged();
    });
  }
  if (g.delay) {
    connect(g.delay, &QComboBox::currentIndexChanged, this, [this, group](int index) {
      Group* x = group();
      if (!x->attr || index < 0) return;
      x->attr->m_dwValue2 = static_cast<uint32_t>(index);
      NotifyChanged();
    });
  }
  if (g.program) {
    connect(g.program, &QComboBox::currentIndexChanged, this, [this, group](int index) {
      Group* x = group();
      if (!x->attr || index < 0) return;
      // Programs count from 1, list indexes from 0; Refresh subtracts the 1 again.
      x->attr->m_dwValue1 = static_cast<uint32_t>(index + 1);
      NotifyChanged();
    });
  }
  if (g.variation) {
    // Runs on each keystroke, so the attribute follows the text while it is typed; an emptied
    // field counts as 0.
    connect(g.variation, &QLineEdit::textChanged, this, [this, group](const QString& text) {
      Group* x = group();
      if (!x->attr) return;
      const long long n = LeadingNumber(text.left(kVariationChars));
      // A refused number leaves the attribute at the last accepted one: typing 128 stores 1, then
      // 12, and the third digit brings the message.
      if (n < 0 || n > kMaxVariation) {
        partiva::ShowMessage("0～127の値を入力してください");
        return;
      }
      x->attr->m_dwValue2 = static_cast<uint32_t>(n);
      NotifyChanged();
    });
  }
}

QString CChangeAttributePage::ValueText(const Group& g, int nValue) {
  // Stereo values show a side and a distance, so -20 reads as left 20 and 20 as right 20. The
  // centre stays a plain 0.
  if (!g.stereo || nValue == 0) return QString::number(nValue);
  return nValue < 0 ? U("左 %1").arg(-nValue) : U("右 %1").arg(nValue);
}

void CChangeAttributePage::OnInitDialog() {
  if (!m_pAttrList && m_bReportMissingList) partiva::ShowMessage("属性リスト取得不可！");
}

// Returns what the last Refresh found: null when the attribute is not in use, and also for an id
// this page has no group for.
CMusicAttribute* CChangeAttributePage::GetGroupAttribute(uint8_t nID) const {
  for (const Group& g : m_Groups)
    if (g.id == nID) return g.attr;
  return nullptr;
}

void CChangeAttributePage::Refresh() {
  for (Group& g : m_Groups) {
    // Attributes can be added and destroyed by other pages, so the pointer is looked up afresh and
    // never carried over from an earlier activation.
    g.attr = m_pAttrList ? m_pAttrList->Find(g.id) : nullptr;
    if (g.attr) {
      // A program group has a variation field but no slider or delay list, and a slider group the
      // reverse; the two branches rely on that split.
      if (g.program) {
        Select(g.program, static_cast<long>(g.attr->m_dwValue1) - 1);
        // Without the block, setText would run the variation handler, which would parse the loaded
        // number and write it back.
        QSignalBlocker block(g.variation);
        g.variation->setText(QString::number(static_cast<int32_t>(g.attr->m_dwValue2)));
      } else {
        {
          QSignalBlocker block(g.slider);
          g.slider->setValue(static_cast<int32_t>(g.attr->m_dwValue1));
        }
        // The slider's signal was blocked, so the label is set here. It shows the slider's limited
        // position: a stored 200 reads as 127, while the attribute keeps 200 until the slider
        // moves.
        g.value->setText(ValueText(g, g.slider->value()));
        Select(g.delay, g.attr->m_dwValue2);
      }
    }
    for (QWidget* w : g.controls) w->setEnabled(g.attr != nullptr);
  }
}

// The use boxes are set here and not in Refresh, which also runs after a click, when the box
// already has its new state.
void CChangeAttributePage::OnSetActive() {
  Refresh();
  for (Group& g : m_Groups) {
    QSignalBlocker block(g.use);
    g.use->setChecked(g.attr != nullptr);
  }
}

void CChangeAttributePage::OnUseClicked(Group& g, bool bChecked) {
  if (!m_pAttrList) return;
  if (bChecked) {
    // The start value comes from the page's group: 1 for the instrument, 40 for reverb and 0 for
    // the others. Refresh below then finds the new attribute and loads it into the controls.
    m_pAttrList->AddDword(g.id, g.initial1, 0, 0);
  } else {
    // The group lets go of the attribute before it is destroyed.
    g.attr = nullptr;
    if (g.program) {
      Select(g.program, -1);
      QSignalBlocker block(g.variation);
      g.variation->clear();
    } else {
      {
        QSignalBlocker block(g.slider);
        // Refresh leaves the values of an unused group alone, so they are reset here.
        g.slider->setValue(0);
      }
      Select(g.delay, -1);
      g.value->setText(QStringLiteral("-"));
    }
    if (!m_pAttrList->RemoveAttribute(g.id)) partiva::ShowMessage("属性削除失敗");
  }
  // Must run before the callback: it sets the group's pointer again and enables or disables the
  // controls to match the list.
  Refresh();
  NotifyChanged();
}

CAttribute_Member1::CAttribute_Member1(QWidget* parent) : CChangeAttributePage(parent) {
  setObjectName(QStringLiteral("268"));
  // The layout is not kept in a variable because it attaches itself to the page, where AddGroup
  // fetches it through layout().
  new QVBoxLayout(this);
  Group& p = AddGroup(attr::object::kInstrument, "[ P ] 音色", "1270", "使用(&P)", 1);
  {
    // The group is filled completely here, because p must not be used once the next AddSliderGroup
    // has extended the vector.
    QWidget* box = p.use->parentWidget();
    auto* grid = static_cast<QGridLayout*>(box->layout());
    p.program = Named(new QComboBox(box), "1280");
    p.program->setMaxVisibleItems(20);
    // Program n sits at index n - 1. A stored program above 126 has no item and leaves the list
    // blank.
    for (int n = 1; n <= kProgramCount; ++n)
      p.program->addItem(QString::fromStdString(GetInstrumentNameUtf8(static_cast<uint32_t>(n))));
    p.program->setCurrentIndex(-1);
    p.variation = Named(new QLineEdit(box), "1271");
    QLabel* programLabel = MakeLabel("音色の選択(&L) :", p.program, box, "1281");
    QLabel* variationLabel = MakeLabel("バリエーション番号(&N) :", p.variation, box, "1282");
    grid->addWidget(programLabel, 1, 0);
    grid->addWidget(p.program, 1, 1, 1, 2);
    grid->addWidget(variationLabel, 2, 0);
    grid->addWidget(p.variation, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    p.controls = {programLabel, variationLabel, p.program, p.variation};
  }
  AddSliderGroup(attr::object::kVolume, "[ V ] 音量", "1274", "使用(&V)", "1275", 0, 127, "1285", "1283",
                 "遅延効果(&D)", "1276", 0);
  Group& s = AddSliderGroup(attr::object::kStereo, "[S] ステレオ", "1272", "使用(&S)", "1273", -64, 64, "1286",
                            "1284", "遅延効果(&F)", "1277", 0);
  // No group is added after this one, so the reference still holds. The flag makes ValueText show
  // sides instead of signed numbers.
  s.stereo = true;
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
  ConnectGroups();
}

QString CAttribute_Member1::Caption() const { return U("メンバー属性１"); }

CAttribute_Member2::CAttribute_Member2(QWidget* parent) : CChangeAttributePage(parent) {
  setObjectName(QStringLiteral("269"));
  new QVBoxLayout(this);
  // The names 1280 to 1282 also occur on the first member page for other controls, so a lookup by
  // name has to start from the page and not from the sheet.
  AddSliderGroup(attr::object::kReverb, "[ R ] 残響", "1280", "使用(&R)", "1281", 0, 127, "1287", "1288",
                 "遅延効果(&D)", "1282", 40);
  AddSliderGroup(attr::object::kFluctuation, "[ W ] 揺らぎ", "1295", "使用(&W)", "1294", 0, 127, "1293", "1290",
                 "遅延効果(&F)", "1291", 0);
  AddSliderGroup(attr::object::kChorus, "[Q] コーラス", "1296", "使用(&Q)", "1297", 0, 127, "1298", "1299",
                 "遅延効果(&H)", "1300", 0);
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
  ConnectGroups();
}

QString CAttribute_Member2::Caption() const { return U("メンバー属性２"); }

CAttribute_Finger1::CAttribute_Finger1(QWidget* parent) : CChangeAttributePage(parent) {
  setObjectName(QStringLiteral("270"));
  // With no attribute list this page stays silent, while the member pages each show a message.
  m_bReportMissingList = false;
  new QVBoxLayout(this);
  AddSliderGroup(attr::object::kDynamics, "[ v ] 強弱", "1314", "使用(&R)", "1315", 0, 127, "1316", "1317",
                 "遅延効果(&D)", "1318", 0);
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
  ConnectGroups();
}

QString CAttribute_Finger1::Caption() const { return U("フィンガー属性"); }

// ================================================================== その他

CAttribute_AddDel::CAttribute_AddDel(QWidget* parent) : CNotePropertyPage(parent) {
  setObjectName(QStringLiteral("261"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(U("任意のメンバー属性、フィンガー属性を追加できます。"), this));
  layout->addWidget(new QLabel(U("ボックス内に文字列を直接入力してください。"), this));
  auto* row = new QHBoxLayout();
  m_pText = Named(new QLineEdit(this), "1323");
  m_pAdd = Named(new QPushButton(U("追加(&A)..."), this), "1176");
  // Push buttons in a QDialog become the default by themselves on focus; switching that off keeps
  // Enter from pressing them.
  m_pAdd->setAutoDefault(false);
  row->addWidget(m_pText, 1);
  row->addWidget(m_pAdd);
  layout->addLayout(row);
  m_pList = Named(new QListWidget(this), "1175");
  // The lines keep the order of the attributes in the object's list.
  m_pList->setSortingEnabled(false);
  layout->addWidget(m_pList, 1);
  auto* lower = new QHBoxLayout();
  lower->addStretch(1);
  m_pDelete = Named(new QPushButton(U("削除(&D)"), this), "1177");
  m_pDelete->setAutoDefault(false);
  lower->addWidget(m_pDelete);
  layout->addLayout(lower);
  for (QWidget* w : std::initializer_list<QWidget*>{m_pText, m_pAdd, m_pList, m_pDelete}) w->setEnabled(false);
  connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
}

QString CAttribute_AddDel::Caption() const { return U("その他"); }

QString CAttribute_AddDel::LineText(const CMusicAttribute& a) {
  switch (a.m_nID) {
    case attr::object::kInstrument:
      return U("メンバー[P] 音色");
    case attr::object::kVolume:
      return U("メンバー[V] 音量");
    case attr::object::kStereo:
      return U("メンバー[S] ステレオ");
    case attr::object::kReverb:
      return U("メンバー[R] 残響");
    case attr::object::kFluctuation:
      return U("メンバー[W] 揺らぎ");
    case attr::object::kChorus:
      return U("メンバー[Q] コーラス");
    case attr::object::kDynamics:
      return U("フィンガー[v] 強弱");
    case attr::object::kStaccato:
      return U("[スタッカートの指定]");
    case attr::object::kFreeMml:
      // The string pointer is tested before it is read, so a free text without a string gets a
      // line of its own and can still be selected and deleted.
      if (!a.m_pString) return U("[任意]  - Not Found String - ");
      return U("[任意] \"%1\"").arg(partiva::SjisToQString(*a.m_pString));
    default:
      return U("【未対応、判別不可】ID = %1").arg(a.m_nID);
  }
}

void CAttribute_AddDel::OnInitDialog() {
  for (QWidget* w : std::initializer_list<QWidget*>{m_pText, m_pAdd, m_pList, m_pDelete}) w->setEnabled(true);
}

// The list is rebuilt at each activation, because the other pages may have added or removed
// attributes since.
void CAttribute_AddDel::OnSetActive() { FillList(); }

void CAttribute_AddDel::FillList() {
  m_pList->clear();
  if (!m_pObject) return;
  for (CMusicAttribute* a : m_pObject->m_AttrList) {
    auto* item = new QListWidgetItem(LineText(*a), m_pList);
    // The item carries the attribute's address for OnDelete. The address is valid until the
    // attribute is destroyed, so a change to the list must be followed by FillList.
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(a)));
  }
}

void CAttribute_AddDel::OnAdd() {
  if (!m_pObject) return;
  const QString text = m_pText->text();
  if (text.isEmpty()) {
    partiva::ShowMessage(partiva::LoadResourceString(partiva::str::kNoAttributeToAdd));
    return;
  }
  std::string sjis;
  // A text that fails the conversion ends here, before the list is touched. The attribute holds
  // Shift-JIS, which LineText turns back for display.
  if (!partiva::QStringToSjisChecked(text, m_pText, sjis)) return;
  m_pObject->m_AttrList.AddString(attr::object::kFreeMml, sjis);
  FillList();
  NotifyChanged();
}

void CAttribute_AddDel::OnDelete() {
  QListWidgetItem* item = m_pList->currentItem();
  // A list can have a current item that is not selected, so both are required before anything is
  // deleted.
  if (!m_pObject || !item || !item->isSelected()) {
    partiva::ShowMessage(partiva::LoadResourceString(partiva::str::kAttributeNotDeletable));
    return;
  }
  const auto* a = reinterpret_cast<const CMusicAttribute*>(item->data(Qt::UserRole).value<quintptr>());
  // Removes by address and not by id, so among several free texts the chosen one goes and the
  // others stay.
  if (!m_pObject->m_AttrList.RemoveAttributeObject(a)) {
    partiva::ShowMessage(partiva::LoadResourceString(partiva::str::kAttributeNotDeletable));
    return;
  }
  // The deleted item still held the destroyed attribute's address; rebuilding the list drops it.
  FillList();
  NotifyChanged();
}

// ================================================================ the sheet

CNotePropertySheet::CNotePropertySheet(QWidget* parent) : QDialog(parent) {
  setWindowTitle(U("音符／休符のプロパティ"));
  setMinimumWidth(560);
  m_pTabs = partiva::BuildSheetFrame(*this);
  connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int index) {
    if (CNotePropertyPage* page = GetPage(index)) page->OnSetActive();
  });
}

void CNotePropertySheet::AddPage(CNotePropertyPage* pPage) {
  // Adding the first tab changes the current index. Blocked, that does not activate a page before
  // InitPages has initialized it.
  QSignalBlocker block(m_pTabs);
  m_pTabs->addTab(pPage, pPage->Caption());
  // Tab positions and m_Pages must stay parallel, since GetPage looks up a page by its tab index.
  m_Pages.push_back(pPage);
}

CNotePropertyPage* CNotePropertySheet::GetPage(int nIndex) const {
  // Indexes outside the pages give null; Qt uses -1 when there is no current tab.
  return nIndex >= 0 && nIndex < static_cast<int>(m_Pages.size()) ? m_Pages[static_cast<size_t>(nIndex)] : nullptr;
}

void CNotePropertySheet::InitPages() {
  for (CNotePropertyPage* page : m_Pages) page->OnInitDialog();
  {
    // Selecting tab 0 emits nothing if it is already current. The signal is blocked and the page
    // activated explicitly below, so the activation happens exactly once in both cases.
    QSignalBlocker block(m_pTabs);
    m_pTabs->setCurrentIndex(0);
  }
  if (CNotePropertyPage* first = GetPage(0)) first->OnSetActive();
}

bool RunNotePropertySheet(CMusicDataObject& object, CMusicDataObject* pChord, uint32_t dwClef,
                          std::function<void()> redraw, QWidget* parent) {
  CNotePropertySheet sheet(parent);
  // The pages are created without a parent. AddPage puts them into the tab widget, which then owns
  // them, so they are destroyed with the sheet.
  auto* basic = new CNotePropertyPopup();
  basic->m_pObject = &object;
  // May be null; the page then edits the object itself.
  basic->m_pCurrent = pChord;
  basic->m_dwClef = dwClef;
  auto* member1 = new CAttribute_Member1();
  auto* member2 = new CAttribute_Member2();
  auto* finger1 = new CAttribute_Finger1();
  for (CChangeAttributePage* page : std::initializer_list<CChangeAttributePage*>{member1, member2, finger1})
    page->m_pAttrList = &object.m_AttrList;
  auto* others = new CAttribute_AddDel();
  others->m_pObject = &object;
  for (CNotePropertyPage* page : std::initializer_list<CNotePropertyPage*>{basic, member1, member2, finger1, others}) {
    // The callback is copied to each page, so it must not be moved inside the loop. It has to be
    // set, like the pointers above, before the sheet starts.
    page->m_Changed = redraw;
    sheet.AddPage(page);
  }
  sheet.InitPages();
  return partiva::RunModalDialog(sheet) == QDialog::Accepted;
}
