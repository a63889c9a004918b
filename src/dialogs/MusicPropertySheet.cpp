/*
 * Shows the score's properties on three tabbed pages and writes them back to the document.
 * RunMusicPropertySheet copies the attributes into the pages' fields, and OnInitDialog moves them
 * from there into the controls. OnKillActive takes the controls back into the fields when a page
 * is left or OK is pressed, and refuses input it cannot accept. The document itself is written
 * after all pages have passed, so Cancel or a refusal leaves it as it was.
 */
#include "dialogs/MusicPropertySheet.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/DialogText.h"
#include "dialogs/SheetFrame.h"
#include "dialogs/SpinButton.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "platform/Message.h"
#include "platform/qt/DialogRunner.h"

namespace {

// These limits set the ranges of the spin buttons. The tempo can also be typed, so OnKillActive
// checks it against its limits again.
constexpr int kBeatsMin = 1;
constexpr int kBeatsMax = 20;
// The unit is the code that GetUnitText translates, not the note value itself: 1 to 6 stand for
// whole notes to 32nds.
constexpr int kUnitMin = 1;
constexpr int kUnitMax = 6;
constexpr int kTempoMin = 1;
constexpr int kTempoMax = 999;

QLabel* MakeLabel(const char* text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setBuddy(buddy);
  return label;
}

QLineEdit* MakeEdit(const char* id, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(id));
  return edit;
}

// The text of a line edit, combo box or multi-line edit. The multi-line edit
// holds its line breaks as CR LF, as the comment is stored.
QString ControlText(QWidget* control) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
  if (auto* multi = qobject_cast<QPlainTextEdit*>(control)) {
    QString text = multi->toPlainText();
    // Everything is first brought to LF. Replacing LF directly would turn an existing CR LF into
    // CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
  }
  return {};
}

void SetControlText(QWidget* control, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // Sets the text of the edit field without choosing an item, which works because the combo box
    // is made editable.
    combo->setEditText(text);
  } else if (auto* multi = qobject_cast<QPlainTextEdit*>(control)) {
    QString shown = text;
    // The reverse of ControlText: the control gets plain LF breaks, and CR LF is restored when the
    // text is read.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    multi->setPlainText(shown);
  }
}

// The bytes of a text control: its old bytes while it still shows what it
// was filled with, else what the user made of it (refused when Shift-JIS
// cannot hold it).
bool TakeText(const QString& now, const QString& shown, QWidget* control, const std::string& old,
              std::string& out) {
  // Text the user did not touch is not converted again. Its stored bytes stay the same even if the
  // way to the display and back would alter them or fail.
  if (now == shown) {
    out = old;
    return true;
  }
  return partiva::QStringToSjisChecked(now, control, out);
}

// Fills `controls` from `texts` and remembers what each shows.
void FillTexts(const std::array<QWidget*, 8>& controls, const std::array<std::string, 8>& texts,
               std::array<QString, 8>& shown) {
  for (size_t i = 0; i < controls.size(); ++i) {
    SetControlText(controls[i], partiva::SjisToQString(texts[i]));
    // Reads the control back instead of keeping the string put in. A control may change what it is
    // given, as a line edit does with line breaks, and that must not look like an edit by the
    // user.
    shown[i] = ControlText(controls[i]);
  }
}

// Takes the texts of `controls` into `texts`; every text must convert
// before any is taken.
bool TakeTexts(const std::array<QWidget*, 8>& controls, const std::array<QString, 8>& shown,
               std::array<std::string, 8>& texts) {
  // Results are collected apart, so when the fifth text is refused the first four have not
  // replaced anything in `texts`.
  std::array<std::string, 8> taken;
  for (size_t i = 0; i < controls.size(); ++i) {
    // On refusal the message has been shown and the control has the focus, so callers just pass
    // the false on.
    if (!TakeText(ControlText(controls[i]), shown[i], controls[i], texts[i], taken[i])) return false;
  }
  texts = std::move(taken);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- 全般

CMusicProperty_All::CMusicProperty_All(QWidget* parent) : CMusicPropertyPage(parent) {
  setObjectName(QStringLiteral("257"));
  auto* layout = new QVBoxLayout(this);

  auto* info = new QGroupBox(QString::fromUtf8("楽譜情報"), this);
  auto* infoLayout = new QHBoxLayout(info);
  m_pTitle = MakeEdit("1211", info);
  infoLayout->addWidget(MakeLabel("曲名(&T) :", m_pTitle, info));
  infoLayout->addWidget(m_pTitle, 1);
  layout->addWidget(info);

  auto* lower = new QHBoxLayout();
  auto* time = new QGroupBox(QString::fromUtf8("拍子"), this);
  auto* timeLayout = new QGridLayout(time);
  m_pBeatsLabel = new QLabel(QString::fromUtf8("×"), time);
  m_pBeatsLabel->setObjectName(QStringLiteral("1215"));
  m_pBeatsLabel->setAlignment(Qt::AlignCenter);
  m_pBeatsSpin = new partiva::SpinButton(time);
  m_pBeatsSpin->setObjectName(QStringLiteral("1218"));
  auto* line = new QFrame(time);
  line->setFrameShape(QFrame::HLine);
  m_pUnitLabel = new QLabel(QString::fromUtf8("×"), time);
  m_pUnitLabel->setObjectName(QStringLiteral("1216"));
  m_pUnitLabel->setAlignment(Qt::AlignCenter);
  m_pUnitSpin = new partiva::SpinButton(time);
  m_pUnitSpin->setObjectName(QStringLiteral("1217"));
  timeLayout->addWidget(m_pBeatsLabel, 0, 0);
  timeLayout->addWidget(m_pBeatsSpin, 0, 1);
  timeLayout->addWidget(line, 1, 0);
  timeLayout->addWidget(m_pUnitLabel, 2, 0);
  timeLayout->addWidget(m_pUnitSpin, 2, 1);
  lower->addWidget(time, 0, Qt::AlignTop);

  auto* tempo = new QGroupBox(QString::fromUtf8("テンポ"), this);
  auto* tempoLayout = new QHBoxLayout(tempo);
  auto* quarter = new QLabel(QString::fromUtf8("♩ ="), tempo);
  quarter->setObjectName(QStringLiteral("258"));
  m_pTempo = MakeEdit("1214", tempo);
  m_pTempo->setAlignment(Qt::AlignRight);
  m_pTempoSpin = new partiva::SpinButton(tempo);
  m_pTempoSpin->setObjectName(QStringLiteral("1220"));
  m_pTempoSpin->SetBuddy(m_pTempo);
  tempoLayout->addWidget(quarter);
  tempoLayout->addWidget(m_pTempo);
  tempoLayout->addWidget(m_pTempoSpin);
  tempoLayout->addStretch(1);
  tempoLayout->setAlignment(Qt::AlignTop);
  m_pTempo->setMaximumWidth(80);
  lower->addWidget(tempo, 1);
  layout->addLayout(lower);
  layout->addStretch(1);

  // The signal brings the current position and the wanted change, so the label shows their sum. A
  // sum outside the range is ignored: at 20 a further +1 leaves "20" standing.
  connect(m_pBeatsSpin, &partiva::SpinButton::DeltaPos, this, [this](int pos, int delta) {
    const int next = pos + delta;
    if (next >= m_pBeatsSpin->GetLower() && next <= m_pBeatsSpin->GetUpper())
      m_pBeatsLabel->setText(QString::number(next));
  });
  connect(m_pUnitSpin, &partiva::SpinButton::DeltaPos, this, [this](int pos, int delta) {
    const int next = pos + delta;
    // The same check as for the beats, but the label shows the note value: going from code 3 to 4
    // changes "4" to "8".
    if (next >= m_pUnitSpin->GetLower() && next <= m_pUnitSpin->GetUpper())
      m_pUnitLabel->setText(GetUnitText(static_cast<uint32_t>(next)));
  });
}

QString CMusicProperty_All::Caption() const { return QString::fromUtf8("全般"); }

// Code n stands for the note value 2 to the power n - 1, so 3 is a quarter note, "4". Codes
// outside 1 to 7 give the same "×" that the label starts with.
QString CMusicProperty_All::GetUnitText(uint32_t dwUnit) {
  switch (dwUnit) {
    case 1: return QStringLiteral("1");
    case 2: return QStringLiteral("2");
    case 3: return QStringLiteral("4");
    case 4: return QStringLiteral("8");
    case 5: return QStringLiteral("16");
    case 6: return QStringLiteral("32");
    case 7: return QStringLiteral("64");
    default: return QString::fromUtf8("×");
  }
}

void CMusicProperty_All::OnInitDialog() {
  m_pTitle->setText(partiva::SjisToQString(m_strTitle));
  // Kept for TakeText, which compares the title with this to see whether it was edited.
  m_shownTitle = m_pTitle->text();
  m_pTempo->setText(QString::number(m_nTempo));
  m_pBeatsSpin->SetRange(kBeatsMin, kBeatsMax);
  m_pBeatsSpin->SetPos(static_cast<int>(m_dwBeats));
  // The labels are filled here because the handlers in the constructor set them only when a spin
  // button is used.
  m_pBeatsLabel->setText(QString::number(m_dwBeats));
  m_pUnitSpin->SetRange(kUnitMin, kUnitMax);
  m_pUnitSpin->SetPos(static_cast<int>(m_dwUnit));
  m_pUnitLabel->setText(GetUnitText(m_dwUnit));
  m_pTempoSpin->SetRange(kTempoMin, kTempoMax);
}

bool CMusicProperty_All::OnKillActive() {
  bool ok = false;
  // Blanks around the number are accepted. An empty field, "12.5" or a number too large for an int
  // fails and brings the first message.
  const int tempo = m_pTempo->text().trimmed().toInt(&ok);
  if (!ok) {
    partiva::ShowMessage("整数を入力してください。");
    m_pTempo->setFocus();
    m_pTempo->selectAll();
    return false;
  }
  if (tempo < kTempoMin || tempo > kTempoMax) {
    partiva::ShowMessage("1 から 999 までの整数を入力してください。");
    m_pTempo->setFocus();
    m_pTempo->selectAll();
    return false;
  }
  std::string title;
  // This is the last check that can refuse. The fields are assigned after it, so a refused page
  // keeps all its earlier values, the beats and unit included.
  if (!TakeText(m_pTitle->text(), m_shownTitle, m_pTitle, m_strTitle, title)) return false;
  m_dwBeats = static_cast<uint16_t>(m_pBeatsSpin->GetPos());
  m_dwUnit = static_cast<uint16_t>(m_pUnitSpin->GetPos());
  m_strTitle = std::move(title);
  m_nTempo = tempo;
  return true;
}

// ---------------------------------------------------------------- データ詳細情報１

CMusicProperty_Header::CMusicProperty_Header(QWidget* parent) : CMusicPropertyPage(parent) {
  setObjectName(QStringLiteral("264"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Orvi") + QString::fromUtf8("ヘッダー"), this);
  auto* grid = new QGridLayout(group);
  static const char* const kLabels[8] = {"曲名(&T) :",       "ジャンル(&G) :", "作曲(&C) :",   "作詞(&L) :",
                                         "編曲(&R) :",       "アーティスト(&A) :", "作曲年(&Y) :",
                                         "データ制作者(&M) :"};
  static const char* const kControlIds[8] = {"1233", "1242", "1234", "1235", "1236", "1240", "1237", "1238"};
  // The index i ties a row together: its label, control id, control, remembered text and entry in
  // m_strTexts. Reordering one table alone would put texts under the wrong attribute.
  for (int i = 0; i < 8; ++i) {
    QWidget* control;
    if (i == 1) {
      auto* combo = new QComboBox(group);
      // The genre may be typed freely. SetControlText and ControlText also rely on the edit field.
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::InsertAlphabetically);
      combo->setObjectName(QString::fromLatin1(kControlIds[i]));
      control = combo;
    } else {
      control = MakeEdit(kControlIds[i], group);
    }
    m_pControls[i] = control;
    grid->addWidget(MakeLabel(kLabels[i], control, group), i, 0);
    grid->addWidget(control, i, 1);
  }
  layout->addWidget(group);
  m_pVersion = new QLabel(this);
  m_pVersion->setObjectName(QStringLiteral("1325"));
  m_pVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(m_pVersion);
  layout->addStretch(1);
}

QString CMusicProperty_Header::Caption() const { return QString::fromUtf8("データ詳細情報１"); }

void CMusicProperty_Header::OnInitDialog() {
  FillTexts(m_pControls, m_strTexts, m_shown);
  m_pVersion->setText(QString::fromStdString(m_strVersion));
}

bool CMusicProperty_Header::OnKillActive() { return TakeTexts(m_pControls, m_shown, m_strTexts); }

// ---------------------------------------------------------------- データ詳細情報２

CMusicProperty_Header2::CMusicProperty_Header2(QWidget* parent) : CMusicPropertyPage(parent) {
  setObjectName(QStringLiteral("265"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Orvi") + QString::fromUtf8("ヘッダー"), this);
  auto* grid = new QGridLayout(group);
  // In the order of kIds: 138 ... 145.
  static const char* const kLabels[8] = {"データ完成日(&D)",  "メールアドレス(&M) :", "ホームページ(&H) :",
                                         "データバージョン(&W)", "Orviバージョン(&V) :", "使用音源(&M) :",
                                         "曲想(&I) :",         "コメント(&C) :"};
  static const char* const kControlIds[8] = {"1243", "1244", "1245", "1250", "1246", "1247", "1248", "1249"};
  // Rows are tied together by index as on the first header page. The last one, the comment, may
  // have several lines and gets a multi-line control.
  for (int i = 0; i < 8; ++i) {
    QWidget* control;
    if (i == 7) {
      auto* multi = new QPlainTextEdit(group);
      multi->setObjectName(QString::fromLatin1(kControlIds[i]));
      // Tab moves on to the next control instead of entering a tab character into the comment.
      multi->setTabChangesFocus(true);
      control = multi;
    } else {
      control = MakeEdit(kControlIds[i], group);
    }
    m_pControls[i] = control;
    grid->addWidget(MakeLabel(kLabels[i], control, group), i, 0, Qt::AlignTop);
    grid->addWidget(control, i, 1);
  }
  layout->addWidget(group);
}

QString CMusicProperty_Header2::Caption() const { return QString::fromUtf8("データ詳細情報２"); }

void CMusicProperty_Header2::OnInitDialog() { FillTexts(m_pControls, m_strTexts, m_shown); }

bool CMusicProperty_Header2::OnKillActive() { return TakeTexts(m_pControls, m_shown, m_strTexts); }

// ---------------------------------------------------------------- the sheet

CMusicPropertySheet::CMusicPropertySheet(const QString& title, QWidget* parent) : QDialog(parent) {
  setWindowTitle(title);
  m_pTabs = partiva::BuildSheetFrame(*this);
  connect(m_pTabs, &QTabWidget::currentChanged, this, &CMusicPropertySheet::OnPageChange);
}

void CMusicPropertySheet::AddPage(CMusicPropertyPage* pPage) {
  // Adding the first tab makes it current and would signal a page change while the sheet is still
  // being put together. The active index is read by hand below instead.
  QSignalBlocker block(m_pTabs);
  m_pTabs->addTab(pPage, pPage->Caption());
  m_Pages.push_back(pPage);
  m_nActive = m_pTabs->currentIndex();
}

// Must run after the pages' fields have been set and before the sheet is shown, since the controls
// take their contents from the fields here.
void CMusicPropertySheet::InitPages() {
  for (CMusicPropertyPage* page : m_Pages) page->OnInitDialog();
}

void CMusicPropertySheet::OnPageChange(int nIndex) {
  // The signal arrives when the tabs have already moved, so m_nActive is still the page being
  // left.
  if (nIndex == m_nActive) return;
  if (m_nActive >= 0 && m_nActive < static_cast<int>(m_Pages.size()) && !m_Pages[m_nActive]->OnKillActive()) {
    // The page refused to be left, so the tabs go back to it. The block keeps this return from
    // counting as another page change.
    QSignalBlocker block(m_pTabs);
    m_pTabs->setCurrentIndex(m_nActive);
    return;
  }
  m_nActive = nIndex;
}

bool CMusicPropertySheet::ExchangeAll() {
  // The active page first, as it is the one being left.
  std::vector<int> order;
  // With page 1 of 0 to 2 active the order is 1, 0, 2. A mistake on the visible page is thus
  // reported before one on a hidden page.
  if (m_nActive >= 0 && m_nActive < static_cast<int>(m_Pages.size())) order.push_back(m_nActive);
  for (int i = 0; i < static_cast<int>(m_Pages.size()); ++i)
    if (i != m_nActive) order.push_back(i);
  for (int i : order) {
    if (!m_Pages[i]->OnKillActive()) {
      // The refusing page is brought to the front so that the user sees the control with the
      // focus. The signal is blocked, so m_nActive has to be set here too.
      QSignalBlocker block(m_pTabs);
      m_pTabs->setCurrentIndex(i);
      m_nActive = i;
      return false;
    }
  }
  // Tells RunMusicPropertySheet that the fields hold checked values.
  m_bExchanged = true;
  return true;
}

void CMusicPropertySheet::accept() {
  // A refusal keeps the sheet open for the user to correct the input.
  if (!ExchangeAll()) return;
  QDialog::accept();
}

// ---------------------------------------------------------------- command 33094

bool RunMusicPropertySheet(COrviDTMDoc& doc, QWidget* parent) {
  CAttributeList& list = doc.m_AttrList;
  // The pages are made without a parent. AddPage hands them to the tab widget, and they stay valid
  // for the writes below because the sheet lives until this function returns.
  auto* all = new CMusicProperty_All();
  auto* header = new CMusicProperty_Header();
  auto* header2 = new CMusicProperty_Header2();

  uint32_t value = 0;
  // When the attribute is missing the call returns false and the page keeps its own default. Value
  // 1 holds the beats and value 2 the unit code.
  if (list.GetDword(attr::doc::kTimeSignature, 1, value)) all->m_dwBeats = value;
  if (list.GetDword(attr::doc::kTimeSignature, 2, value)) all->m_dwUnit = value;
  all->m_strTitle = doc.GetScoreTitle();
  if (list.GetDword(attr::doc::kTempo, 1, value)) all->m_nTempo = static_cast<int32_t>(value);
  for (size_t i = 0; i < header->kIds.size(); ++i) header->m_strTexts[i] = doc.GetHeaderString(header->kIds[i]);
  uint32_t generation = 0;
  uint32_t revision = 0;
  // A score without this attribute shows "0-0". The version is for display and is not written
  // back.
  if (CMusicAttribute* version = list.Find(attr::doc::kFormatVersion)) {
    generation = version->GetValue(1);
    revision = version->GetValue(2);
  }
  header->m_strVersion =
      std::to_string(static_cast<int32_t>(generation)) + "-" + std::to_string(static_cast<int32_t>(revision));
  for (size_t i = 0; i < header2->kIds.size(); ++i) header2->m_strTexts[i] = doc.GetHeaderString(header2->kIds[i]);

  // The header texts are written back in this order (142 before 141).
  static constexpr std::array<size_t, 8> kHeader2WriteOrder = {0, 1, 2, 4, 3, 5, 6, 7};

  CMusicPropertySheet sheet(QString::fromUtf8("楽譜のプロパティ"), parent);
  sheet.AddPage(all);
  sheet.AddPage(header);
  sheet.AddPage(header2);
  sheet.InitPages();
  // Cancel leaves here, before the first write to the document.
  if (partiva::RunModalDialog(sheet) != QDialog::Accepted) return false;
  // A runner that ends the sheet with OK without pressing it still goes
  // through the pages' checks; a refusal then counts as Cancel.
  if (!sheet.WasExchanged() && !sheet.ExchangeAll()) return false;

  // Each OK is one undo step, and marks the document modified.
  CScoreStep step(doc, EditLevel::kScoreAttrs);
  // The writes below are made whether or not the user altered anything, so a step may end with the
  // same values it began with.
  step.KeepUnchanged();
  list.SetDword(attr::doc::kTimeSignature, 1, all->m_dwBeats);
  list.SetDword(attr::doc::kTimeSignature, 2, all->m_dwUnit);
  list.SetString(attr::doc::kTitle, all->m_strTitle);
  // The page holds the tempo as a signed number; OnKillActive has limited it to 1 to 999, so the
  // cast loses nothing.
  list.SetDword(attr::doc::kTempo, 1, static_cast<uint32_t>(all->m_nTempo));
  for (size_t i = 0; i < header->kIds.size(); ++i) list.SetString(header->kIds[i], header->m_strTexts[i]);
  // The entries are indexes into kIds, which begins at 138: index 4 is 142 and is written before
  // index 3, which is 141. Each of the eight indexes has to appear once, or a text would not be
  // saved.
  for (size_t i : kHeader2WriteOrder) list.SetString(header2->kIds[i], header2->m_strTexts[i]);
  return true;
}
