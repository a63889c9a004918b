/*
 * Builds the dialog that turns a whole score into a player file and runs the creation itself. The
 * constructor makes the controls and wires them to three handlers: one picks the target path, one
 * steps the measures per line, and OnCreate does the work. OnCreate reads the input back from the
 * widgets, so they hold the dialog's state until then. Data goes from the document through a
 * generation job behind a progress dialog, into one text in memory, then to disk, and last to the
 * editor or player if asked.
 */
#include "mml/qt/CreateFileDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "StringIds.h"
#include "StringTable.h"
#include "mml/PlayerFileText.h"
#include "mml/qt/GenerateProgressDlg.h"
#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "platform/Message.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/FileChooser.h"
#include "platform/qt/Process.h"
#include "platform/qt/TextEditor.h"

namespace partiva::mml {
namespace {

// Reads a whole decimal number (optional sign, surrounding spaces allowed).
bool ParseWholeNumber(const QString& text, int& value) {
  bool ok = false;
  int v = text.trimmed().toInt(&ok, 10);
  // On failure `value` keeps what the caller put in it. " 12 " gives 12; empty text, "2.5" or a
  // number too large for int fails.
  if (ok) value = v;
  return ok;
}

// Up and Down in the buddy edit box move the spin button.
class SpinKeys : public QObject {
 public:
  SpinKeys(QObject* parent, std::function<void(int)> step) : QObject(parent), m_step(std::move(step)) {}
  // Returning true consumes the key, so the edit box never sees Up or Down; other events take the
  // normal path.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Up) return m_step(1), true;
      if (key->key() == Qt::Key_Down) return m_step(-1), true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(int)> m_step;
};

}  // namespace

// The limits are written out in the text, so it must change together with kMinMeasuresPerLine and
// kMaxMeasuresPerLine.
const char* CCreateFileDlg::RangeMessage() { return "1 から 20 までの整数を入力してください。"; }

CCreateFileDlg::CCreateFileDlg(COrviDTMDoc* pDoc, const OrviSettings& settings, std::string editorPath,
                               std::string wineCommand, QWidget* parent)
    : QDialog(parent),
      m_pDoc(pDoc),
      m_Settings(settings),
      m_strEditorPath(std::move(editorPath)),
      m_strWineCommand(std::move(wineCommand)) {
  setObjectName(QStringLiteral("266"));
  setWindowTitle(QStringLiteral("Orviファイル作成"));

  // Target file.
  auto* targetLabel = new QLabel(QStringLiteral("作成されるOrviファイル :"), this);
  m_pTarget = new QLineEdit(this);
  m_pTarget->setObjectName(QStringLiteral("1255"));
  // Read-only, so for the user the path comes only from the file chooser.
  m_pTarget->setReadOnly(true);
  auto* choose = new QPushButton(QStringLiteral("指定(&F)..."), this);
  choose->setObjectName(QStringLiteral("1256"));
  // Without this the button would become the default while focused, and Enter would open the
  // chooser instead of pressing "作成".
  choose->setAutoDefault(false);
  connect(choose, &QPushButton::clicked, this, [this] { OnChooseFile(); });
  auto* targetRow = new QHBoxLayout;
  targetRow->addWidget(m_pTarget, 1);
  targetRow->addWidget(choose);

  // Output settings: wrapping and tempo.
  auto* output = new QGroupBox(QStringLiteral("出力設定"), this);
  auto* wrapLabel = new QLabel(QStringLiteral("折り返し(&L)"), output);
  m_pMeasures = new QLineEdit(output);
  m_pMeasures->setObjectName(QStringLiteral("1261"));
  m_pMeasures->setAlignment(Qt::AlignRight);
  m_pMeasures->setMaximumWidth(48);
  wrapLabel->setBuddy(m_pMeasures);
  // The filter is a child of the dialog, which deletes it. Keys and arrow buttons share
  // StepMeasures and so keep the same limits.
  m_pMeasures->installEventFilter(new SpinKeys(this, [this](int d) { StepMeasures(d); }));
  auto* spin = new QWidget(output);  // the buddy's spin button
  spin->setObjectName(QStringLiteral("1263"));
  auto* up = new QToolButton(spin);
  up->setObjectName(QStringLiteral("1263.up"));
  up->setArrowType(Qt::UpArrow);
  auto* down = new QToolButton(spin);
  down->setObjectName(QStringLiteral("1263.down"));
  down->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up, down}) {
    // Holding an arrow down repeats its clicked signal, one step each time.
    b->setAutoRepeat(true);
    b->setFixedSize(16, 11);
    // Clicking an arrow leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
  }
  connect(up, &QToolButton::clicked, this, [this] { StepMeasures(1); });
  connect(down, &QToolButton::clicked, this, [this] { StepMeasures(-1); });
  auto* spinLayout = new QVBoxLayout(spin);
  spinLayout->setContentsMargins(0, 0, 0, 0);
  spinLayout->setSpacing(0);
  spinLayout->addWidget(up);
  spinLayout->addWidget(down);
  auto* wrapRow = new QHBoxLayout;
  wrapRow->addWidget(wrapLabel);
  wrapRow->addWidget(m_pMeasures);
  wrapRow->addWidget(spin);
  wrapRow->addWidget(new QLabel(QStringLiteral("小節目で改行"), output));
  wrapRow->addStretch(1);
  m_pOmitTempo = new QCheckBox(QStringLiteral("テンポの指定を指定しない(&T)"), output);
  m_pOmitTempo->setObjectName(QStringLiteral("1257"));
  auto* outputLayout = new QVBoxLayout(output);
  outputLayout->addLayout(wrapRow);
  outputLayout->addWidget(m_pOmitTempo);

  // Header block.
  auto* header = new QGroupBox(QStringLiteral("Orviヘッダ"), this);
  auto* headerLayout = new QVBoxLayout(header);
  m_pHeader = new QButtonGroup(this);
  const struct {
    const char* id;
    const char* text;
    int format;
  } radios[] = {{"1304", "A形式(&A)", kHeaderFormatA},
                {"1305", "B形式(&B)", kHeaderFormatB},
                {"1306", "出力しない(&N)", kHeaderFormatNone}};
  for (const auto& r : radios) {
    auto* b = new QRadioButton(QString::fromUtf8(r.text), header);
    b->setObjectName(QString::fromLatin1(r.id));
    // The button's id in the group is the HeaderFormat value, so OnCreate can use checkedId() as
    // the format directly.
    m_pHeader->addButton(b, r.format);
    headerLayout->addWidget(b);
  }
  // One button must start checked, since checkedId() would otherwise return -1, which is no
  // HeaderFormat.
  m_pHeader->button(kHeaderFormatNone)->setChecked(true);

  // After creation.
  auto* after = new QGroupBox(QStringLiteral("作成後の動作"), this);
  m_pOpenPlayer = new QCheckBox(QStringLiteral("作成されたファイルをOrviで開く(&M)"), after);
  m_pOpenPlayer->setObjectName(QStringLiteral("1258"));
  m_pOpenEditor = new QCheckBox(QStringLiteral("作成されたファイルをテキストエディタで開く(&E)"), after);
  m_pOpenEditor->setObjectName(QStringLiteral("1259"));
  auto* afterLayout = new QVBoxLayout(after);
  afterLayout->addWidget(m_pOpenPlayer);
  afterLayout->addWidget(m_pOpenEditor);

  auto* create = new QPushButton(QStringLiteral("作成"), this);
  create->setObjectName(QStringLiteral("1"));
  create->setDefault(true);
  connect(create, &QPushButton::clicked, this, [this] { OnCreate(); });
  auto* close = new QPushButton(QStringLiteral("閉じる"), this);
  close->setObjectName(QStringLiteral("2"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(create);
  buttons->addWidget(close);

  auto* middle = new QHBoxLayout;
  middle->addWidget(output, 1);
  middle->addWidget(header);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(targetLabel);
  layout->addLayout(targetRow);
  layout->addLayout(middle);
  layout->addWidget(after);
  layout->addLayout(buttons);

  // The spin button's range 1-20 and position 2, shown in its buddy.
  m_pMeasures->setText(QString::number(2));
}

int CCreateFileDlg::DoModal() { return RunModalDialog(*this); }

void CCreateFileDlg::StepMeasures(int delta) {
  int value = 2;
  // Unreadable text counts as 2, so Up then gives 3 and Down gives 1.
  if (!ParseWholeNumber(m_pMeasures->text(), value)) value = 2;
  // A typed value outside the range is pulled back by the first step: 50 with Up or Down becomes
  // 20.
  value = std::clamp(value + delta, static_cast<int>(kMinMeasuresPerLine), static_cast<int>(kMaxMeasuresPerLine));
  m_pMeasures->setText(QString::number(value));
}

void CCreateFileDlg::OnChooseFile() {
  FileRequest request;
  request.kind = FileRequest::Kind::SaveFile;
  request.parent = this;
  request.title = "Orvi演奏データを作成し保存します";
  request.filter = "Orvi演奏データ (*.mus)|*.mus|テキストファイル (*.txt)|*.txt||";
  request.defaultSuffix = "mus";
  std::string path = ChooseFile(request);
  // An empty path leaves the earlier target in place.
  if (!path.empty()) m_pTarget->setText(QString::fromStdString(path));
}

void CCreateFileDlg::OnCreate() {
  int measures = 0;
  // The box accepts free typing, so the range is checked again here. Bad input returns with the
  // dialog still open and the text selected for retyping.
  if (!ParseWholeNumber(m_pMeasures->text(), measures) || measures < kMinMeasuresPerLine ||
      measures > kMaxMeasuresPerLine) {
    ShowMessage(RangeMessage());
    m_pMeasures->setFocus();
    m_pMeasures->selectAll();
    return;
  }
  const std::string path = m_pTarget->text().toStdString();
  if (path.empty()) {
    ShowMessage(LoadResourceString(str::kNoFileName));
    return;
  }
  if (!m_pDoc) return;

  const int format = m_pHeader->checkedId();
  std::string text;
  {
    // The job and its result live inside the progress dialog, so the file text must be built
    // before this block ends. Leaving the block destroys that dialog before writing begins.
    CGenerateProgressDlg progress(this);
    PreparePlayerFileJob(progress.m_Job, *m_pDoc, measures, m_pOmitTempo->isChecked());
    // Any result but Accepted ends this dialog too, before anything is written to the target.
    if (progress.DoModal() != QDialog::Accepted) {
      ShowMessage(LoadResourceString(str::kGenerationStopped));
      reject();
      return;
    }
    text = BuildPlayerFileText(*m_pDoc, format, progress.m_Job.m_strResult);
  }

  std::string error;
  // After a failed write the dialog stays open with its settings, so another target can be chosen.
  if (!WriteFileAtomically(path, text, error)) {
    ShowMessage(LoadResourceString(str::kFileNotCreated));
    return;
  }
  ShowMessage(LoadResourceString(str::kFileCreated));

  if (m_pOpenEditor->isChecked()) {
    StartTextEditor(m_strEditorPath, path, &m_strEditorCommandLine);
  }
  if (m_pOpenPlayer->isChecked()) {
    // This quoted text is kept for GetLastPlayerCommandLine; the process starts from the argument
    // list, where a path with spaces stays one piece.
    m_strPlayerCommandLine = GetOpenInPlayerCommandLine(m_Settings, path);
    if (!StartPlayerProcess(GetOpenInPlayerArguments(m_Settings, path), m_strWineCommand))
      ShowMessage(LoadResourceString(str::kPlayerNotStarted));
  }
  // Reached even when the player did not start, because the file itself has been written by then.
  accept();
}

}  // namespace partiva::mml
