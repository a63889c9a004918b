/*
 * Runs the options sheet as a transaction on the application's settings. The constructor copies
 * the settings into the pages' public values, and a page moves its values into its controls when
 * it is first shown. Leaving a tab or pressing OK moves the controls back into the page's values,
 * and DoModal calls OnOK to write them to the application only when the dialog was accepted. A
 * page that was never opened keeps its copied values and writes back what it got. A new setting
 * therefore needs a line in the constructor, in both halves of the page's UpdateData and in OnOK.
 */
#include "app/SetupSheet.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "StringTable.h"
#include "app/BrowseForFolder.h"
#include "app/OrviDTMApp.h"
#include "app/SetupDlgPlay.h"
#include "app/RecoveryTexts.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/FileChooser.h"

namespace {

// Expects UTF-8, as fromStdString does.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The helpers here give each control its parent, which owns it, and a numeric object name by which
// it can be found.
QCheckBox* Check(const char* id, const QString& text, QWidget* parent) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(id);
  return c;
}

QLineEdit* ReadOnlyEdit(const char* id, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(id);
  e->setReadOnly(true);
  return e;
}

QPushButton* Button(const char* id, const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(id);
  // In a dialog a push button is auto-default unless told otherwise, and Enter would then press
  // the focused one instead of OK.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// Loads the controls only the first time. Loading them again on a later visit is not needed, since
// the controls still hold what the user left there.
void CSetupPage::OnSetActive() {
  if (!m_bInitialized) {
    // Set before UpdateData, so the page already counts as initialized while its controls are
    // being filled.
    m_bInitialized = true;
    UpdateData(false);
  }
}

// The check protects a page that was never shown: its controls hold Qt's starting states, and
// saving them would, for example, turn a wheel speed of 3 into the slider's minimum of 1.
void CSetupPage::OnKillActive() {
  if (m_bInitialized) UpdateData(true);
}

// ------------------------------------------------------------------ page 259

CSetupDlg_All::CSetupDlg_All(QWidget* parent) : CSetupPage(parent) {
  setObjectName("259");
  auto* top = new QVBoxLayout(this);
  auto* g1 = new QGroupBox(QStringLiteral("Partiva"), this);
  auto* l1 = new QVBoxLayout(g1);
  m_pNotShowLogo = Check("1221", QStringLiteral("起動時のロゴを表示しない(&L)"), g1);
  l1->addWidget(m_pNotShowLogo);
  top->addWidget(g1);
  auto* g2 = new QGroupBox(QStringLiteral("テキストエディタ"), this);
  auto* l2 = new QHBoxLayout(g2);
  m_pEditorPath = ReadOnlyEdit("1265", g2);
#ifndef _WIN32
  // Seen only while the path is empty; it tells the user that the desktop's own editor is then
  // used.
  m_pEditorPath->setPlaceholderText(QStringLiteral("デスクトップのテキストエディタ"));
#endif
  auto* browse = Button("1266", QStringLiteral("参照(&T)..."), g2);
  l2->addWidget(m_pEditorPath, 1);
  l2->addWidget(browse);
  top->addWidget(g2);
  auto* g3 = new QGroupBox(Q(partiva::LoadResourceString(recovery_text::kOptionsGroup)), this);
  auto* l3 = new QHBoxLayout(g3);
  auto* autoSaveLabel = new QLabel(Q(partiva::LoadResourceString(recovery_text::kOptionsInterval)), g3);
  m_pAutoSaveSeconds = new QSpinBox(g3);
  m_pAutoSaveSeconds->setObjectName("61890");
  // The spin box forces its value into this range, so a loaded setting outside it is changed to
  // the nearer end.
  m_pAutoSaveSeconds->setRange(0, kMaxAutoSaveSeconds);
  autoSaveLabel->setBuddy(m_pAutoSaveSeconds);
  l3->addWidget(autoSaveLabel);
  l3->addWidget(m_pAutoSaveSeconds);
  l3->addWidget(new QLabel(Q(partiva::LoadResourceString(recovery_text::kOptionsSeconds)), g3), 1);
  top->addWidget(g3);
  auto* g4 = new QGroupBox(QStringLiteral("音符の入力"), this);
  auto* l4 = new QVBoxLayout(g4);
  m_pAdvanceCursor = Check("1270", QStringLiteral("入力した音符の後ろへカーソルを進める(&V)"), g4);
  m_pAutoBars = Check("1271", QStringLiteral("小節がいっぱいになったら小節線を自動で入れる(&B)"), g4);
  m_pAdvanceCursor->setToolTip(QStringLiteral(
      "数字キー・Space・MIDI キーボードで入力したものをカーソルのある音符の後ろに入れ、カーソルをその上へ進めます。"
      "新しい音符は前の音符の高さで始まります。"));
  m_pAutoBars->setToolTip(QStringLiteral("前の小節区切りからの長さが拍子の 1 小節分になると、小節区切りを入れます。"));
  l4->addWidget(m_pAdvanceCursor);
  l4->addWidget(m_pAutoBars);
  top->addWidget(g4);
  top->addStretch(1);
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowseEditor(); });
}

// Both halves must name the same members; one left out of the saving half would silently lose the
// user's change.
void CSetupDlg_All::UpdateData(bool bSave) {
  if (bSave) {
    m_bNotShowLogo = m_pNotShowLogo->isChecked();
    m_strEditorPath = m_pEditorPath->text().toStdString();
    m_nAutoSaveSeconds = m_pAutoSaveSeconds->value();
    m_bAdvanceCursor = m_pAdvanceCursor->isChecked();
    m_bAutoBars = m_pAutoBars->isChecked();
  } else {
    m_pAdvanceCursor->setChecked(m_bAdvanceCursor);
    m_pAutoBars->setChecked(m_bAutoBars);
    m_pNotShowLogo->setChecked(m_bNotShowLogo);
    m_pEditorPath->setText(Q(m_strEditorPath));
    m_pAutoSaveSeconds->setValue(m_nAutoSaveSeconds);
  }
}

void CSetupDlg_All::OnBrowseEditor() {
  partiva::FileRequest req;
  req.kind = partiva::FileRequest::Kind::OpenFile;
  req.parent = this;
  req.title = "テキストエディタを指定してください";
#ifdef _WIN32
  req.filter = "実行ファイル (*.exe)|*.exe||";
#else
  // Programs here have no extension; Windows programs (run through Wine)
  // can still be picked by their ".exe".
  req.filter = "実行ファイル (*)|*|実行ファイル (*.exe)|*.exe||";
#endif
  // Starts the chooser at the present program, if there is one.
  req.initialPath = m_pEditorPath->text().toStdString();
  std::string path = partiva::ChooseFile(req);
  // An empty result keeps the old path. The new one is only in the control until the page is
  // saved.
  if (!path.empty()) m_pEditorPath->setText(Q(path));
}

// ------------------------------------------------------------------ page 199

CSetupDlg_Orvi::CSetupDlg_Orvi(QWidget* parent) : CSetupPage(parent) {
  // The six switches correspond one to one to the m_bOption_ members with the same letter; the
  // layout order differs from the alphabetical order used in UpdateData.
  setObjectName("199");
  auto* top = new QVBoxLayout(this);
  auto* g1 = new QGroupBox(QStringLiteral("Orvi起動パス"), this);
  auto* l1 = new QHBoxLayout(g1);
  l1->addWidget(new QLabel(QStringLiteral("Orvi.exeの位置 :"), g1));
  m_pOrviPath = ReadOnlyEdit("1075", g1);
  auto* browse = Button("1208", QStringLiteral("変更(&M)..."), g1);
  l1->addWidget(m_pOrviPath, 1);
  l1->addWidget(browse);
  top->addWidget(g1);
  auto* g2 = new QGroupBox(QStringLiteral("Orvi起動オプション"), this);
  auto* l2 = new QGridLayout(g2);
  m_pI = Check("1307", QStringLiteral("最小化されたウィンドウで起動(&I)"), g2);
  m_pX = Check("1308", QStringLiteral("Orviの多重起動を抑止します(&X)"), g2);
  m_pM = Check("1309", QStringLiteral("起動時に「メンバ色一覧」を表示(&M)"), g2);
  m_pF = Check("1310", QStringLiteral("起動時に「フィンガー拍数」を表示(&F)"), g2);
  m_pS = Check("1311", QStringLiteral("起動時に「譜面モニタ」を表示(&S)⇒"), g2);
  m_pA = Check("1312", QStringLiteral("自動譜めくりモード(&A)"), g2);
  l2->addWidget(m_pI, 0, 0);
  l2->addWidget(m_pX, 1, 0);
  l2->addWidget(m_pM, 2, 0);
  l2->addWidget(m_pF, 3, 0);
  l2->addWidget(m_pS, 4, 0);
  l2->addWidget(m_pA, 4, 1);  // to the right of 1311, whose arrow points to it
  l2->setColumnStretch(1, 1);
  top->addWidget(g2);
  top->addStretch(1);
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowseOrvi(); });
}

void CSetupDlg_Orvi::UpdateData(bool bSave) {
  if (bSave) {
    m_strOrviPath = m_pOrviPath->text().toStdString();
    m_bOption_A = m_pA->isChecked();
    m_bOption_F = m_pF->isChecked();
    m_bOption_I = m_pI->isChecked();
    m_bOption_M = m_pM->isChecked();
    m_bOption_S = m_pS->isChecked();
    m_bOption_X = m_pX->isChecked();
  } else {
    m_pOrviPath->setText(Q(m_strOrviPath));
    m_pA->setChecked(m_bOption_A);
    m_pF->setChecked(m_bOption_F);
    m_pI->setChecked(m_bOption_I);
    m_pM->setChecked(m_bOption_M);
    m_pS->setChecked(m_bOption_S);
    m_pX->setChecked(m_bOption_X);
  }
}

void CSetupDlg_Orvi::OnBrowseOrvi() {
  std::string folder =
      BrowseForFolder(this, "Orvi.exe のあるフォルダを指定してください", kBrowseOnlyFileSystemFolders);
  // What is stored is the folder that holds Orvi.exe, not the path of the program itself.
  if (!folder.empty()) m_pOrviPath->setText(Q(folder));
}

// ------------------------------------------------------------------ page 263

CSetupDlg_Editor::CSetupDlg_Editor(QWidget* parent) : CSetupPage(parent) {
  setObjectName("263");
  auto* top = new QVBoxLayout(this);
  auto* g1 = new QGroupBox(QStringLiteral("表示"), this);
  auto* l1 = new QVBoxLayout(g1);
  m_pAutoMeasureCheck = Check("1227", QStringLiteral("自動拍数チェックを行い、色で結果を表示する(&C)"), g1);
  m_pMeasureNumber = Check("1231", QStringLiteral("譜面上に小節番号を表示する(&M)"), g1);
  l1->addWidget(m_pAutoMeasureCheck);
  l1->addWidget(m_pMeasureNumber);
  top->addWidget(g1);
  auto* g2 = new QGroupBox(QStringLiteral("マウス操作"), this);
  auto* l2 = new QVBoxLayout(g2);
  auto* caption = new QLabel(QStringLiteral("ホイールのスクロール速度(&W)"), g2);
  l2->addWidget(caption);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("遅い"), g2));
  m_pWheelSpeed = new QSlider(Qt::Horizontal, g2);
  m_pWheelSpeed->setObjectName("1239");
  // OnOK limits the wheel speed to the same 1 to 5, so a change of this range must be made there
  // and in UpdateData too.
  m_pWheelSpeed->setRange(1, 5);
  m_pWheelSpeed->setSingleStep(1);
  m_pWheelSpeed->setPageStep(1);
  m_pWheelSpeed->setTickPosition(QSlider::TicksBelow);
  m_pWheelSpeed->setTickInterval(1);
  // Lets the caption's Alt+W move the focus to the slider, which has no text of its own.
  caption->setBuddy(m_pWheelSpeed);
  row->addWidget(m_pWheelSpeed, 1);
  row->addWidget(new QLabel(QStringLiteral("速い"), g2));
  l2->addLayout(row);
  top->addWidget(g2);
  top->addStretch(1);
}

void CSetupDlg_Editor::UpdateData(bool bSave) {
  if (bSave) {
    m_bAutoMeasureCheck = m_pAutoMeasureCheck->isChecked();
    m_bMeasureNumber = m_pMeasureNumber->isChecked();
    m_nWheelSpeed = m_pWheelSpeed->value();
  } else {
    m_pAutoMeasureCheck->setChecked(m_bAutoMeasureCheck);
    m_pMeasureNumber->setChecked(m_bMeasureNumber);
    m_pWheelSpeed->setRange(1, 5);
    // The slider limits what it is given: a setting of 9 shows as 5 and is saved as 5 when the
    // page is left.
    m_pWheelSpeed->setValue(m_nWheelSpeed);
  }
}

// --------------------------------------------------------------------- sheet

COptionSheet::COptionSheet(COrviDTMApp* pApp, QWidget* parent)
    : QDialog(parent), m_pagePlay(*new CSetupDlg_Play), m_pApp(pApp) {
  // Three pages are members of the sheet, but the play page is made with new and has no parent
  // until addTab gives it to the tab widget, which then deletes it.
  setObjectName("OptionSheet");
  // 1. Copies of the settings.
  m_pageAll.m_bNotShowLogo = pApp->m_bNotShowLogo != 0;
  m_pageAll.m_strEditorPath = pApp->m_strEditorPath;
  m_pageAll.m_nAutoSaveSeconds = pApp->m_nAutoSaveSeconds;
  m_pageOrvi.m_strOrviPath = pApp->m_Orvi.orviPath;
  m_pageOrvi.m_bOption_A = pApp->m_Orvi.optionA;
  m_pageOrvi.m_bOption_F = pApp->m_Orvi.optionF;
  m_pageOrvi.m_bOption_I = pApp->m_Orvi.optionI;
  m_pageOrvi.m_bOption_M = pApp->m_Orvi.optionM;
  m_pageOrvi.m_bOption_S = pApp->m_Orvi.optionS;
  m_pageOrvi.m_bOption_X = pApp->m_Orvi.optionX;
  m_pageEditor.m_bAutoMeasureCheck = pApp->m_bAutoMeasureCheck != 0;
  m_pageEditor.m_bMeasureNumber = pApp->m_bMeasureNumber != 0;
  m_pageEditor.m_nWheelSpeed = pApp->m_nWheelSpeed;
  m_pagePlay.m_bBuiltinPlayer = pApp->UseBuiltinPlayer();
  m_pagePlay.m_strSoundFont = pApp->m_strSoundFont;
  m_pagePlay.m_strAudioDriver = pApp->m_strAudioDriver;
  m_pagePlay.m_bAudition = pApp->m_bAudition != 0;
  m_pagePlay.m_bMetronome = pApp->m_bMetronome != 0;
  m_pagePlay.m_bCountIn = pApp->m_bCountIn != 0;
  m_pagePlay.m_strMidiInput = pApp->m_strMidiInput;
  // The list is taken once, here; a keyboard plugged in while the sheet is open does not appear in
  // it.
  m_pagePlay.m_MidiDevices = pApp->ListMidiDevices();
  m_pageAll.m_bAdvanceCursor = pApp->m_bAdvanceCursor != 0;
  m_pageAll.m_bAutoBars = pApp->m_bAutoBars != 0;

  // 2. Title and pages; the general page comes first.
  setWindowTitle(QStringLiteral("Partiva オプション"));
  auto* top = new QVBoxLayout(this);
  m_pTabs = new QTabWidget(this);
  // The order of the tabs must match the pages arrays in the two handlers below, which are indexed
  // by tab number.
  m_pTabs->addTab(&m_pageAll, QStringLiteral("全般"));
  m_pTabs->addTab(&m_pageOrvi, QStringLiteral("Orvi設定"));
  m_pTabs->addTab(&m_pageEditor, QStringLiteral("譜面エディター"));
  m_pTabs->addTab(&m_pagePlay, QStringLiteral("演奏"));
  top->addWidget(m_pTabs);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName("1");
  // Enter presses OK from a line edit or a check box, as the other buttons are not auto-default.
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
  cancel->setObjectName("2");
  cancel->setAutoDefault(false);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
  resize(520, 360);

  // Adding the first tab already made it current, before the handler below was connected, so its
  // page is loaded by hand. This matches m_nActive, which starts at 0.
  m_pageAll.OnSetActive();
  connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int index) {
    CSetupPage* pages[] = {&m_pageAll, &m_pageOrvi, &m_pageEditor, &m_pagePlay};
    // Saves the page being left before the new one is loaded. The range checks cover the index -1,
    // which Qt reports when no tab is current.
    if (m_nActive >= 0 && m_nActive < 4) pages[m_nActive]->OnKillActive();
    m_nActive = index;
    if (index >= 0 && index < 4) pages[index]->OnSetActive();
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    CSetupPage* pages[] = {&m_pageAll, &m_pageOrvi, &m_pageEditor, &m_pagePlay};
    // No tab change happens on OK, so the visible page has to be saved here; without this its last
    // edits would be lost. Pages left earlier have been saved already.
    if (m_nActive >= 0 && m_nActive < 4) pages[m_nActive]->OnKillActive();
    accept();
  });
  // The pages' values may have changed by now through tab switches, but they are dropped with the
  // sheet.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The member pages are destroyed before QDialog deletes its children, and each one takes itself
// out of the still living tab widget. That can change the current tab, and the handler would then
// call into pages that are already destroyed.
COptionSheet::~COptionSheet() {
  // The pages go before the tab widget; it must not report them leaving.
  m_pTabs->disconnect(this);
}

// Blocks until the dialog ends. The pages were filled in the constructor, so settings changed
// between construction and this call are not seen and would be overwritten on OK.
bool COptionSheet::DoModal() {
  // 3. Cancel changes nothing.
  if (partiva::RunModalDialog(*this) != QDialog::Accepted) return false;
  OnOK();
  return true;
}

void COptionSheet::OnOK() {
  // 4. Every value back, all at once.
  m_pApp->m_bNotShowLogo = m_pageAll.m_bNotShowLogo ? 1 : 0;
  m_pApp->m_strEditorPath = m_pageAll.m_strEditorPath;
  // Keeps the limit even for a value set on the page's public member without going through the
  // spin box.
  m_pApp->m_nAutoSaveSeconds = std::clamp(m_pageAll.m_nAutoSaveSeconds, 0, kMaxAutoSaveSeconds);
  m_pApp->m_Orvi.orviPath = m_pageOrvi.m_strOrviPath;
  m_pApp->m_Orvi.optionA = m_pageOrvi.m_bOption_A;
  m_pApp->m_Orvi.optionF = m_pageOrvi.m_bOption_F;
  m_pApp->m_Orvi.optionI = m_pageOrvi.m_bOption_I;
  m_pApp->m_Orvi.optionM = m_pageOrvi.m_bOption_M;
  m_pApp->m_Orvi.optionS = m_pageOrvi.m_bOption_S;
  m_pApp->m_Orvi.optionX = m_pageOrvi.m_bOption_X;
  m_pApp->m_bAutoMeasureCheck = m_pageEditor.m_bAutoMeasureCheck ? 1 : 0;
  m_pApp->m_bMeasureNumber = m_pageEditor.m_bMeasureNumber ? 1 : 0;
  // If the editor page was never opened, the value comes straight from the application and no
  // slider has limited it: 0 becomes 1, 9 becomes 5 and 3 stays.
  m_pApp->m_nWheelSpeed = m_pageEditor.m_nWheelSpeed < 1 ? 1 : m_pageEditor.m_nWheelSpeed > 5 ? 5 : m_pageEditor.m_nWheelSpeed;
  m_pApp->m_nPlayer = m_pagePlay.m_bBuiltinPlayer ? COrviDTMApp::kPlayerBuiltin : COrviDTMApp::kPlayerOrvi;
  m_pApp->m_strSoundFont = m_pagePlay.m_strSoundFont;
  m_pApp->m_strAudioDriver = m_pagePlay.m_strAudioDriver;
  m_pApp->m_bAudition = m_pagePlay.m_bAudition ? 1 : 0;
  m_pApp->m_bMetronome = m_pagePlay.m_bMetronome ? 1 : 0;
  m_pApp->m_bCountIn = m_pagePlay.m_bCountIn ? 1 : 0;
  m_pApp->m_strMidiInput = m_pagePlay.m_strMidiInput;
  m_pApp->m_bAdvanceCursor = m_pageAll.m_bAdvanceCursor ? 1 : 0;
  m_pApp->m_bAutoBars = m_pageAll.m_bAutoBars ? 1 : 0;
  // Comes last, so that it runs with all the new playback values in place.
  m_pApp->ApplyPlaybackSettings();
}
