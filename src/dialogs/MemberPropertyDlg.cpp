/*
 * Edits the key, instrument, volume and stereo attributes of one member and the clef, octave and
 * dynamics of one of its fingers, directly in the model objects. The constructor fills the lists,
 * loads the stored values and connects the handlers last, so loading triggers no writes. After
 * that a handler passes its write to Change, which wraps it in a CScoreStep unless BeginDrag has
 * already opened a step for a held slider. m_pFinger decides which finger the lower group reads
 * and writes, and m_bDragStep tells Change and EndDrag whether a drag step is open.
 */
#include "dialogs/MemberPropertyDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

#include "model/AttributeIds.h"
#include "model/InstrumentNames.h"
#include "model/OrviDTMDoc.h"
#include "model/OrviFinger.h"
#include "platform/Message.h"

namespace {

QLabel* MakeLabel(const char* text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setBuddy(buddy);
  return label;
}

QComboBox* MakeList(const char* id, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(id));
  return combo;
}

// A slider between two end labels, with its value label after them.
QSlider* MakeSlider(const char* id, int nMin, int nMax, const char* left, const char* right, QLabel*& valueLabel,
                    const char* valueId, QWidget* parent, QHBoxLayout*& row) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(QString::fromLatin1(id));
  slider->setRange(nMin, nMax);
  valueLabel = new QLabel(QStringLiteral("-"), parent);
  valueLabel->setObjectName(QString::fromLatin1(valueId));
  valueLabel->setMinimumWidth(32);
  valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The row starts without a parent; the caller's addLayout takes ownership of it, after which the
  // same pointer variable can serve the next slider.
  row = new QHBoxLayout();
  row->addWidget(new QLabel(QString::fromUtf8(left), parent));
  row->addWidget(slider, 1);
  row->addWidget(new QLabel(QString::fromUtf8(right), parent));
  row->addWidget(valueLabel);
  return slider;
}

// Selects `nIndex` when the list has it, otherwise nothing.
void SelectOrClear(QComboBox* combo, long nIndex) {
  // With signals blocked, loading a value does not come back through an OnSelchange handler as an
  // edit. An index of -1 is Qt's empty selection, so octave 12 in a list of nine shows blank.
  QSignalBlocker block(combo);
  combo->setCurrentIndex(nIndex >= 0 && nIndex < combo->count() ? static_cast<int>(nIndex) : -1);
}

}  // namespace

// The member is held by raw pointer and must outlive the dialog. It may be null: the controls are
// still built, and the handlers check before they write.
CMemberPropertyDlg::CMemberPropertyDlg(COrviMember* pMember, int nMember, std::function<void()> redraw,
                                       QWidget* parent)
    : QDialog(parent), m_pMember(pMember), m_nMember(nMember), m_Redraw(std::move(redraw)) {
  setObjectName(QStringLiteral("247"));
  auto* layout = new QVBoxLayout(this);

  auto* memberGroup = new QGroupBox(QString::fromUtf8("メンバー属性"), this);
  auto* memberGrid = new QGridLayout(memberGroup);
  m_pKey = MakeList("1190", memberGroup);
  memberGrid->addWidget(MakeLabel("調(&T):", m_pKey, memberGroup), 0, 0);
  memberGrid->addWidget(m_pKey, 0, 1);
  m_pInstrument = MakeList("1251", memberGroup);
  m_pInstrument->setMaxVisibleItems(20);
  memberGrid->addWidget(MakeLabel("音色(&P) :", m_pInstrument, memberGroup), 1, 0);
  memberGrid->addWidget(m_pInstrument, 1, 1);
  QHBoxLayout* row = nullptr;
  m_pVolume = MakeSlider("1250", 0, 127, "小", "大", m_pVolumeLabel, "1253", memberGroup, row);
  memberGrid->addWidget(MakeLabel("音量(&V) :", m_pVolume, memberGroup), 2, 0);
  memberGrid->addLayout(row, 2, 1);
  m_pStereo = MakeSlider("1252", -64, 64, "左", "右", m_pStereoLabel, "1254", memberGroup, row);
  memberGrid->addWidget(MakeLabel("ステレオ(&S) :", m_pStereo, memberGroup), 3, 0);
  memberGrid->addLayout(row, 3, 1);
  // Members A-O, Z play on MIDI channels 1-16 in the built-in player and the
  // MIDI export; channel 10 is General MIDI's percussion channel.
  const int channel = m_nMember + 1;
  // Member index 9 gives channel 10 and so the longer text; index 15 gives plain 16.
  auto* channelText = new QLabel(
      channel == 10 ? QString::fromUtf8("10 (打楽器チャンネル : 音色ではなく音の高さで打楽器が選ばれます)")
                    : QString::number(channel),
      memberGroup);
  channelText->setObjectName(QStringLiteral("1420"));
  memberGrid->addWidget(new QLabel(QString::fromUtf8("MIDI チャンネル :"), memberGroup), 4, 0);
  memberGrid->addWidget(channelText, 4, 1);
  layout->addWidget(memberGroup);

  // The finger list sits in the gap of the group's caption.
  const QString fingerCaption = QString::fromUtf8("フィンガー             のフィンガー属性");
  auto* fingerGroup = new QGroupBox(fingerCaption, this);
  m_pFingerSelect = MakeList("1188", fingerGroup);
  // The finger list is placed by hand, not by the grid. Its position is measured in the caption's
  // own font, so a change to the caption's wording or blanks needs the same change in these two
  // measured strings.
  const int gapStart = fingerGroup->fontMetrics().horizontalAdvance(QString::fromUtf8("フィンガー ")) + 8;
  const int gapWidth = fingerGroup->fontMetrics().horizontalAdvance(QStringLiteral("            "));
  // 44 is the lower bound for narrow fonts: a gap of 30 pixels gives 44, one of 60 stays 60.
  m_pFingerSelect->setGeometry(gapStart, 0, std::max(gapWidth, 44), m_pFingerSelect->sizeHint().height());
  auto* fingerGrid = new QGridLayout(fingerGroup);
  // The top margin is taller than the hand-placed list, so the first grid row starts below it.
  fingerGrid->setContentsMargins(9, m_pFingerSelect->sizeHint().height() + 4, 9, 9);
  m_pClef = MakeList("1189", fingerGroup);
  fingerGrid->addWidget(MakeLabel("音部記号(&C) :", m_pClef, fingerGroup), 0, 0);
  fingerGrid->addWidget(m_pClef, 0, 1);
  m_pOctave = MakeList("1195", fingerGroup);
  fingerGrid->addWidget(MakeLabel("オクターブ(&O) :", m_pOctave, fingerGroup), 1, 0);
  fingerGrid->addWidget(m_pOctave, 1, 1);
  m_pDynamics = MakeSlider("1324", 0, 127, "小", "大", m_pDynamicsLabel, "1255", fingerGroup, row);
  fingerGrid->addWidget(MakeLabel("強弱(&Z) :", m_pDynamics, fingerGroup), 2, 0);
  fingerGrid->addLayout(row, 2, 1);
  layout->addWidget(fingerGroup);
  // Siblings created later are stacked above earlier ones, so the list is brought back to the
  // front of its group.
  m_pFingerSelect->raise();

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* close = new QPushButton(QString::fromUtf8("閉じる"), this);
  close->setObjectName(QStringLiteral("1"));
  close->setDefault(true);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  // accept ends in the virtual done, so this button also closes a drag step that is still open.
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  // The lists' items and the ranges, before any handler is connected.
  m_pKey->addItem(QString::fromUtf8("指定なし"));
  static const char* const kDigits[7] = {"１", "２", "３", "４", "５", "６", "７"};
  for (const char* d : kDigits) m_pKey->addItem(QString::fromUtf8("♯ ×") + QString::fromUtf8(d));
  for (const char* d : kDigits) m_pKey->addItem(QString::fromUtf8("♭ ×") + QString::fromUtf8(d));
  // Programs count from 1 but indexes from 0, so OnInitDialog subtracts 1 and
  // OnSelchangeInstrument adds it again.
  for (uint32_t n = 1; n <= 128; ++n) m_pInstrument->addItem(QString::fromStdString(GetInstrumentNameUtf8(n)));
  for (int f = 0; f < 10; ++f) m_pFingerSelect->addItem(QString::number(f));
  m_pClef->addItem(QString::fromUtf8("ト音記号（高音部記号）"));
  m_pClef->addItem(QString::fromUtf8("ヘ音記号（低音部記号）"));
  for (int o = 0; o <= 8; ++o) m_pOctave->addItem(QString::number(o));
  // Qt selects the first item added to an empty combo box; this clears it, so a value that is not
  // loaded shows as blank.
  for (QComboBox* c : {m_pKey, m_pInstrument, m_pFingerSelect, m_pClef, m_pOctave}) c->setCurrentIndex(-1);

  OnInitDialog();

  connect(m_pKey, &QComboBox::currentIndexChanged, this, &CMemberPropertyDlg::OnSelchangeKey);
  connect(m_pInstrument, &QComboBox::currentIndexChanged, this, &CMemberPropertyDlg::OnSelchangeInstrument);
  connect(m_pFingerSelect, &QComboBox::currentIndexChanged, this, &CMemberPropertyDlg::OnSelchangeFingerSelect);
  connect(m_pClef, &QComboBox::currentIndexChanged, this, &CMemberPropertyDlg::OnSelchangeClef);
  connect(m_pOctave, &QComboBox::currentIndexChanged, this, &CMemberPropertyDlg::OnSelchangeOctave);
  connect(m_pVolume, &QSlider::valueChanged, this, &CMemberPropertyDlg::OnDrawVolume);
  connect(m_pStereo, &QSlider::valueChanged, this, &CMemberPropertyDlg::OnDrawStereo);
  connect(m_pDynamics, &QSlider::valueChanged, this, &CMemberPropertyDlg::OnDrawDynamics);
  // A drag is one step from press to release.
  connect(m_pVolume, &QSlider::sliderPressed, this, [this] { BeginDrag(EditLevel::kMemberAttrs); });
  connect(m_pStereo, &QSlider::sliderPressed, this, [this] { BeginDrag(EditLevel::kMemberAttrs); });
  // Dynamics belongs to a finger, so its drag opens a step at finger level, while the other two
  // sliders use the member level.
  connect(m_pDynamics, &QSlider::sliderPressed, this, [this] { BeginDrag(EditLevel::kFingerAttrs); });
  for (QSlider* s : {m_pVolume, m_pStereo, m_pDynamics})
    connect(s, &QSlider::sliderReleased, this, &CMemberPropertyDlg::EndDrag);
}

// Finds the finger by comparing addresses, which relies on GetFinger returning a reference to the
// stored finger. The result is -1 when no finger is chosen.
int CMemberPropertyDlg::CurrentFingerIndex() const {
  if (!m_pMember || !m_pFinger) return -1;
  for (int f = 0; f < COrviMember::kFingerCount; ++f)
    if (&m_pMember->GetFinger(f) == m_pFinger) return f;
  return -1;
}

// Without a document the change is applied unrecorded. During a drag it joins the step BeginDrag
// opened, so one drag of many positions does not open a step for each of them.
void CMemberPropertyDlg::Change(EditLevel level, const std::function<void()>& change) {
  if (!m_pDoc || m_bDragStep) {
    change();
    return;
  }
  // The step must be a named local: it has to stay alive while the change runs and ends when the
  // function returns.
  CScoreStep step(*m_pDoc, level, m_nMember, CurrentFingerIndex());
  change();
}

void CMemberPropertyDlg::BeginDrag(EditLevel level) {
  if (!m_pDoc || m_bDragStep) return;
  // If the document refuses to begin a step, the flag stays false: Change then opens a step per
  // movement, and EndDrag has nothing to commit.
  m_bDragStep = m_pDoc->BeginAttributeStep(level, m_nMember, CurrentFingerIndex());
}

void CMemberPropertyDlg::EndDrag() {
  if (!m_bDragStep) return;
  // The flag is set only when a document was present, and the same document must stay set until
  // this commit. Clearing the flag first makes a repeated call return at once.
  m_bDragStep = false;
  m_pDoc->CommitStep();
}

// In QDialog, accept, reject and the window's close button all arrive here, so one override covers
// every way of closing.
void CMemberPropertyDlg::done(int r) {
  // A drag still held when the dialog closes ends with it.
  EndDrag();
  QDialog::done(r);
}

void CMemberPropertyDlg::OnInitDialog() {
  // Index 15 is the one member outside the alphabetical run: 0 gives A and 14 gives O, but 15
  // gives Z.
  if (m_nMember == 15) {
    setWindowTitle(QString::fromUtf8("メンバー Z のプロパティ"));
  } else {
    setWindowTitle(QString::fromUtf8("メンバー %1 のプロパティ").arg(QChar('A' + m_nMember)));
  }
  if (!m_pMember) return;
  SelectOrClear(m_pKey, static_cast<long>(m_pMember->GetAttrValue(attr::member::kKey)));
  // A stored 0 becomes -1 here and leaves the list blank.
  SelectOrClear(m_pInstrument, static_cast<long>(m_pMember->GetAttrValue(attr::member::kInstrument)) - 1);
  {
    QSignalBlocker block(m_pVolume);
    // The limit is applied while the value is still unsigned, so a huge stored number becomes 127
    // and not a negative int.
    m_pVolume->setValue(static_cast<int>(std::min<uint32_t>(m_pMember->GetAttrValue(attr::member::kVolume), 127)));
  }
  {
    QSignalBlocker block(m_pStereo);
    // The position is stored as two's complement in an unsigned field: 4294967286 reads back as
    // -10.
    m_pStereo->setValue(static_cast<int32_t>(m_pMember->GetAttrValue(attr::member::kStereo)));
  }
  // m_pFinger must be set before RefreshFingerControls, which returns at once on null.
  m_pFinger = &m_pMember->GetFinger(0);
  SelectOrClear(m_pFingerSelect, 0);
  RefreshFingerControls();
}

// Signals stay blocked during loading, so the previous finger's values cannot be written into the
// new one. The call to OnDrawDynamics at the end does what the blocked signal would have done: it
// updates the label and writes the slider's position back.
void CMemberPropertyDlg::RefreshFingerControls() {
  if (!m_pFinger) return;
  const uint32_t clef = m_pFinger->GetAttrValue(attr::finger::kClef);
  if (clef == attr::finger::kClefTreble) {
    SelectOrClear(m_pClef, 0);
  } else if (clef == attr::finger::kClefBass) {
    SelectOrClear(m_pClef, 1);
  }
  SelectOrClear(m_pOctave, static_cast<long>(m_pFinger->GetAttrValue(attr::finger::kOctave)));
  {
    QSignalBlocker block(m_pDynamics);
    m_pDynamics->setValue(static_cast<int>(std::min<uint32_t>(m_pFinger->GetAttrValue(attr::finger::kDynamics), 127)));
  }
  // A shown slider draws itself again at once.
  if (m_bDrawn) OnDrawDynamics();
}

void CMemberPropertyDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can receive several show events; the first drawing must happen once.
  if (m_bDrawn) return;
  // The sliders' first drawing: their labels and attributes follow them.
  m_bDrawn = true;
  // These calls also write: a stored volume of 200 was loaded as 127, and 127 now replaces it. The
  // writes go through Change, so SetDocument has to come before the first show if they are to be
  // recorded.
  OnDrawVolume();
  OnDrawStereo();
  OnDrawDynamics();
}

void CMemberPropertyDlg::Redraw() {
  // Calling an empty std::function throws, so a dialog without a callback skips this.
  if (m_Redraw) m_Redraw();
}

void CMemberPropertyDlg::OnSelchangeKey(int nIndex) {
  if (!m_pMember || nIndex < 0) return;
  Change(EditLevel::kMemberAttrs, [&] { m_pMember->SetAttrValue(attr::member::kKey, static_cast<uint32_t>(nIndex)); });
  // Change has returned and its step object is gone, so the redraw runs outside the step.
  Redraw();
}

void CMemberPropertyDlg::OnSelchangeInstrument(int nIndex) {
  if (!m_pMember || nIndex < 0) return;
  Change(EditLevel::kMemberAttrs,
         [&] { m_pMember->SetAttrValue(attr::member::kInstrument, static_cast<uint32_t>(nIndex + 1)); });
}

void CMemberPropertyDlg::OnSelchangeFingerSelect(int nIndex) {
  // The bounds match the ten entries of the finger list; a cleared selection arrives as -1 and is
  // refused here.
  if (nIndex < 0 || nIndex > 9 || !m_pMember) {
    partiva::ShowMessage(" 内部エラー : [ OnSelchangeFingerSelect ] nFinger の値が不正です。変更は無効です。");
    return;
  }
  // From here on, writes and CurrentFingerIndex refer to the new finger.
  m_pFinger = &m_pMember->GetFinger(nIndex);
  RefreshFingerControls();
}

void CMemberPropertyDlg::OnSelchangeClef(int nIndex) {
  if (!m_pFinger) return;
  // Index 0 is treble and 1 is bass, in the order the constructor adds them and
  // RefreshFingerControls selects them.
  if (nIndex != 0 && nIndex != 1) return;
  Change(EditLevel::kFingerAttrs, [&] {
    m_pFinger->SetAttrValue(attr::finger::kClef, nIndex == 0 ? attr::finger::kClefTreble : attr::finger::kClefBass);
  });
  Redraw();
}

void CMemberPropertyDlg::OnSelchangeOctave(int nIndex) {
  if (!m_pFinger || nIndex < 0) return;
  Change(EditLevel::kFingerAttrs,
         [&] { m_pFinger->SetAttrValue(attr::finger::kOctave, static_cast<uint32_t>(nIndex)); });
  Redraw();
}

void CMemberPropertyDlg::OnDrawVolume() {
  const int pos = m_pVolume->value();
  m_pVolumeLabel->setText(QString::number(pos));
  if (m_pMember)
    Change(EditLevel::kMemberAttrs, [&] { m_pMember->SetAttrValue(attr::member::kVolume, static_cast<uint32_t>(pos)); });
}

void CMemberPropertyDlg::OnDrawStereo() {
  const int pos = m_pStereo->value();
  // Positions to the right carry a plus sign: 12 shows as +12, -12 as -12 and the centre as 0.
  m_pStereoLabel->setText(pos > 0 ? QStringLiteral("+%1").arg(pos) : QString::number(pos));
  if (m_pMember)
    Change(EditLevel::kMemberAttrs, [&] {
      // Inverse of the cast in OnInitDialog: -10 is stored as 4294967286.
      m_pMember->SetAttrValue(attr::member::kStereo, static_cast<uint32_t>(static_cast<int32_t>(pos)));
    });
}

void CMemberPropertyDlg::OnDrawDynamics() {
  const int pos = m_pDynamics->value();
  m_pDynamicsLabel->setText(QString::number(pos));
  if (m_pFinger)
    Change(EditLevel::kFingerAttrs,
           [&] { m_pFinger->SetAttrValue(attr::finger::kDynamics, static_cast<uint32_t>(pos)); });
}
