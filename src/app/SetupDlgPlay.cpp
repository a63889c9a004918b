/*
 * Lets the user choose the player, the SoundFont, the sound output, the MIDI keyboard and the
 * practice switches. The page holds each setting twice, as a public value and as the state of a
 * control, and UpdateData moves them one way or the other. Loading the controls also rebuilds the
 * two combo boxes, whose entries show a label but carry the stored string as item data. The
 * SoundFont buttons change only the text on the page, so a new path reaches m_strSoundFont when
 * the page is next saved.
 */
#include "app/SetupDlgPlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "audio/Player.h"
#include "audio/SoundFontPaths.h"
#include "platform/qt/FileChooser.h"

// Builds the controls without any settings in them; the combo boxes stay empty until
// UpdateData(false) fills them. The page must be loaded before it is saved, or the blank controls
// would replace the values.
CSetupDlg_Play::CSetupDlg_Play(QWidget* parent) : CSetupPage(parent) {
  setObjectName("1400");
  auto* top = new QVBoxLayout(this);

  auto* player = new QGroupBox(QStringLiteral("F7 / F8 / F9 で演奏するプレーヤー"), this);
  auto* pl = new QVBoxLayout(player);
  // Both radio buttons have the same parent, so Qt keeps them exclusive and UpdateData can save
  // the pair as one bool.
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
  // Read-only, so the path changes only through the two buttons or UpdateData, and each of those
  // calls ShowSoundFont afterwards.
  m_pSoundFont->setReadOnly(true);
  auto* browse = new QPushButton(QStringLiteral("参照(&F)..."), font);
  browse->setObjectName("1402");
  // With auto-default on, Enter on the focused button would open the file chooser instead of
  // pressing the sheet's OK.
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

  auto* practice = new QGroupBox(QStringLiteral("内蔵プレーヤーの出力と練習"), this);
  auto* form = new QFormLayout(practice);
  m_pOutput = new QComboBox(practice);
  m_pOutput->setObjectName("1407");
  auto* outputLabel = new QLabel(QStringLiteral("音の出力(&U):"), practice);
  outputLabel->setBuddy(m_pOutput);
  form->addRow(outputLabel, m_pOutput);
  m_pMidi = new QComboBox(practice);
  m_pMidi->setObjectName("1411");
  auto* midiLabel = new QLabel(QStringLiteral("MIDI キーボード(&K):"), practice);
  midiLabel->setBuddy(m_pMidi);
  form->addRow(midiLabel, m_pMidi);
  m_pAudition = new QCheckBox(QStringLiteral("入力した音符を鳴らす（試聴）(&A)"), practice);
  m_pAudition->setObjectName("1408");
  m_pMetronome = new QCheckBox(QStringLiteral("演奏中にメトロノームを鳴らす(&M)"), practice);
  m_pMetronome->setObjectName("1409");
  m_pCountIn = new QCheckBox(QStringLiteral("演奏の前に 1 小節のカウントを入れる(&C)"), practice);
  m_pCountIn->setObjectName("1410");
  m_pMidi->setToolTip(QStringLiteral("鍵盤を押すと、アクティブな楽譜のカーソル位置に最後に入力した長さの音符が入ります。"
                                     "同時に押した鍵盤は和音になり、メンバーの調号に合わせて書きます。"));
  m_pAudition->setToolTip(QStringLiteral("入力したり高さを変えたりした音符と MIDI キーボードで弾いた音を、"
                                         "メンバーの音色で鳴らします。"));
  form->addRow(m_pAudition);
  form->addRow(m_pMetronome);
  form->addRow(m_pCountIn);
  top->addWidget(practice);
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
    // The item data is saved, not the label: choosing "JACK" stores "jack".
    m_strAudioDriver = m_pOutput->currentData().toString().toStdString();
    m_strMidiInput = m_pMidi->currentData().toString().toStdString();
    m_bAudition = m_pAudition->isChecked();
    m_bMetronome = m_pMetronome->isChecked();
    m_bCountIn = m_pCountIn->isChecked();
  } else {
    // Both lists pick their entry from m_strAudioDriver and m_strMidiInput, so these must be set
    // before the page is loaded.
    FillOutputs();
    FillMidiDevices();
    m_pAudition->setChecked(m_bAudition);
    m_pMetronome->setChecked(m_bMetronome);
    m_pCountIn->setChecked(m_bCountIn);
    m_pBuiltin->setChecked(m_bBuiltinPlayer);
    m_pOrvi->setChecked(!m_bBuiltinPlayer);
    m_pSoundFont->setText(QString::fromStdString(m_strSoundFont));
    // Must follow setText, because it reads the path from the control.
    ShowSoundFont();
  }
}

// Rebuilds the list from the drivers the synthesizer offers, then selects the stored one. The
// first and the "null" entries are there whatever the drivers are.
void CSetupDlg_Play::FillOutputs() {
  m_pOutput->clear();
  m_pOutput->addItem(QStringLiteral("既定（PulseAudio、なければ ALSA）"), QString());
  const std::vector<std::string> drivers = partiva::audio::AvailableAudioDrivers();
  auto has = [&](const char* d) { return std::find(drivers.begin(), drivers.end(), d) != drivers.end(); };
  if (has("pulseaudio")) m_pOutput->addItem(QStringLiteral("PulseAudio"), QStringLiteral("pulseaudio"));
  // PipeWire serves PulseAudio programs itself; a synthesizer built without
  // its own PipeWire output reaches it that way.
  if (has("pipewire"))
    m_pOutput->addItem(QStringLiteral("PipeWire"), QStringLiteral("pipewire"));
  else if (has("pulseaudio"))
    m_pOutput->addItem(QStringLiteral("PipeWire（PulseAudio 互換で）"), QStringLiteral("pulseaudio"));
  if (has("jack")) m_pOutput->addItem(QStringLiteral("JACK"), QStringLiteral("jack"));
  if (has("alsa")) m_pOutput->addItem(QStringLiteral("ALSA"), QStringLiteral("alsa"));
  m_pOutput->addItem(QStringLiteral("なし（音を出さない）"), QStringLiteral("null"));
  // The comparison is exact and the first match wins. Two entries can carry "pulseaudio"; the
  // setting is then shown as the plain PulseAudio entry.
  int at = m_pOutput->findData(QString::fromStdString(m_strAudioDriver));
  if (at < 0) {
    // A setting written by hand (a WAV file, another driver) stays as it is.
    m_pOutput->addItem(QString::fromStdString(m_strAudioDriver), QString::fromStdString(m_strAudioDriver));
    // The entry just added is the last one. With the drivers pulseaudio and alsa there are five
    // entries, 0 to 4, so "file:a.wav" becomes entry 5.
    at = m_pOutput->count() - 1;
  }
  m_pOutput->setCurrentIndex(at);
}

void CSetupDlg_Play::FillMidiDevices() {
  m_pMidi->clear();
  m_pMidi->addItem(QStringLiteral("接続されているすべての MIDI 機器"), QString());
  m_pMidi->addItem(QStringLiteral("使わない"), QStringLiteral("none"));
  // The user sees the name, but the id is what gets stored and looked up below.
  for (const auto& [id, name] : m_MidiDevices) m_pMidi->addItem(QString::fromStdString(name), QString::fromStdString(id));
  int at = m_pMidi->findData(QString::fromStdString(m_strMidiInput));
  if (at < 0) {
    // A device that is not plugged in now stays chosen.
    m_pMidi->addItem(QStringLiteral("%1（未接続）").arg(QString::fromStdString(m_strMidiInput)),
                     QString::fromStdString(m_strMidiInput));
    // With no device plugged in the two fixed entries are 0 and 1, so the missing one becomes 2.
    // Its label shows the id, since the stored setting holds no name.
    at = m_pMidi->count() - 1;
  }
  m_pMidi->setCurrentIndex(at);
}

// Tells which SoundFont would be used, judging by the text on the page and not by m_strSoundFont,
// so it is right before anything is saved. A given path is not checked for existence here.
void CSetupDlg_Play::ShowSoundFont() {
  if (!m_pSoundFont->text().isEmpty()) {
    m_pFound->setText(QStringLiteral("指定したファイルを使います。"));
    return;
  }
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
  // With no file chosen, the chooser starts at the SoundFont found in the standard folders.
  req.initialPath = current.empty() ? partiva::audio::ResolveSoundFont("") : current;
  const std::string path = partiva::ChooseFile(req);
  // An empty result leaves the present choice alone.
  if (path.empty()) return;
  m_pSoundFont->setText(QString::fromStdString(path));
  ShowSoundFont();
}

// An empty path stands for the standard folders, so clearing the text is the whole reset.
void CSetupDlg_Play::OnDefaultSoundFont() {
  m_pSoundFont->clear();
  ShowSoundFont();
}
