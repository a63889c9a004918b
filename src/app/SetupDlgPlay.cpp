/*
 * Lets the user pick the player and the SoundFont of the built-in one. UpdateData moves the two
 * values between the public members and the controls. The browse and default buttons change only
 * the path field, so the member follows at the next UpdateData(true). An empty field stands for
 * the search in the standard folders, and ShowSoundFont explains below the field which case
 * applies.
 */
#include "app/SetupDlgPlay.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "audio/SoundFontPaths.h"
#include "platform/qt/FileChooser.h"

CSetupDlg_Play::CSetupDlg_Play(QWidget* parent) : CSetupPage(parent) {
  setObjectName("1400");
  auto* top = new QVBoxLayout(this);

  auto* player = new QGroupBox(QStringLiteral("F7 / F8 / F9 で演奏するプレーヤー"), this);
  auto* pl = new QVBoxLayout(player);
  m_pBuiltin = new QRadioButton(QStringLiteral("内蔵プレーヤー (FluidSynth と SoundFont で演奏)(&B)"), player);
  m_pBuiltin->setObjectName("1401");
  m_pOrvi = new QRadioButton(QStringLiteral("Orvi (「Orvi設定」ページの Orvi.exe で演奏)(&O)"), player);
  m_pOrvi->setObjectName("1404");
  pl->addWidget(m_pBuiltin);
  pl->addWidget(m_pOrvi);
  top->addWidget(player);

  auto* font = new QGroupBox(QStringLiteral("内蔵プレーヤーの SoundFont"), this);
  auto* fl = new QVBoxLayout(font);
  auto* row = new QHBoxLayout;
  m_pSoundFont = new QLineEdit(font);
  m_pSoundFont->setObjectName("1405");
  // Read-only, so the text comes from UpdateData or one of the two buttons and is never a
  // half-typed path.
  m_pSoundFont->setReadOnly(true);
  auto* browse = new QPushButton(QStringLiteral("参照(&F)..."), font);
  browse->setObjectName("1402");
  browse->setAutoDefault(false);
  auto* reset = new QPushButton(QStringLiteral("既定(&D)"), font);
  reset->setObjectName("1403");
  reset->setAutoDefault(false);
  row->addWidget(m_pSoundFont, 1);
  row->addWidget(browse);
  row->addWidget(reset);
  fl->addLayout(row);
  m_pFound = new QLabel(font);
  m_pFound->setObjectName("1406");
  m_pFound->setWordWrap(true);
  fl->addWidget(m_pFound);
  top->addWidget(font);
  auto* note = new QLabel(QStringLiteral("チャンネル 10（メンバー J）は General MIDI の打楽器チャンネルです。\n"
                                         "音色番号ではなく音の高さで打楽器が選ばれます。"),
                          this);
  note->setWordWrap(true);
  top->addWidget(note);
  top->addStretch(1);

  connect(browse, &QPushButton::clicked, this, [this] { OnBrowseSoundFont(); });
  connect(reset, &QPushButton::clicked, this, [this] { OnDefaultSoundFont(); });
}

void CSetupDlg_Play::UpdateData(bool bSaveAndValidate) {
  if (bSaveAndValidate) {
    m_bBuiltinPlayer = m_pBuiltin->isChecked();
    m_strSoundFont = m_pSoundFont->text().toStdString();
  } else {
    m_pBuiltin->setChecked(m_bBuiltinPlayer);
    // Both buttons are set: in an exclusive group, unchecking the checked button has no effect by
    // itself, while checking the other one moves the mark.
    m_pOrvi->setChecked(!m_bBuiltinPlayer);
    m_pSoundFont->setText(QString::fromStdString(m_strSoundFont));
    // Reads the field, so it has to come after setText.
    ShowSoundFont();
  }
}

// Has to be called after each change of the path field, as it is not connected to the field's
// signals.
void CSetupDlg_Play::ShowSoundFont() {
  if (!m_pSoundFont->text().isEmpty()) {
    m_pFound->setText(QStringLiteral("指定したファイルを使います。"));
    return;
  }
  // Searched anew on each call, so the label shows what the folders hold now.
  const std::string found = partiva::audio::ResolveSoundFont("");
  m_pFound->setText(found.empty()
                        ? QStringLiteral("標準のフォルダに SoundFont が見つかりません。ファイルを指定してください。")
                        : QStringLiteral("未指定: 標準のフォルダにある %1 を使います。").arg(QString::fromStdString(found)));
}

void CSetupDlg_Play::OnBrowseSoundFont() {
  partiva::FileRequest req;
  req.kind = partiva::FileRequest::Kind::OpenFile;
  req.parent = this;
  req.title = "SoundFont ファイルを指定してください";
  req.filter = "SoundFont (*.sf2;*.sf3)|*.sf2;*.sf3|すべてのファイル (*.*)|*.*||";
  const std::string current = m_pSoundFont->text().toStdString();
  // With no file chosen, the dialog starts from the SoundFont the search finds; that may be empty
  // too.
  req.initialPath = current.empty() ? partiva::audio::ResolveSoundFont("") : current;
  const std::string path = partiva::ChooseFile(req);
  // An empty path means nothing was chosen; the field and label stay as they are.
  if (path.empty()) return;
  m_pSoundFont->setText(QString::fromStdString(path));
  ShowSoundFont();
}

// Clearing the field is the whole reset: the empty string is the stored form of "use the standard
// folders".
void CSetupDlg_Play::OnDefaultSoundFont() {
  m_pSoundFont->clear();
  ShowSoundFont();
}
