#include "app/OrviDTMApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>

#include "CommandIds.h"
#include "StringTable.h"
#include "app/AboutDlg.h"
#include "app/AppTexts.h"
#include "app/MidiImportCommand.h"
#include "app/MusicXmlImportCommand.h"
#include "app/BuiltinPlayback.h"
#include "app/AutoSave.h"
#include "app/DocumentTemplate.h"
#include "app/FirstRunDlg.h"
#include "app/Help.h"
#include "app/MainFrame.h"
#include "app/MmlImportCommand.h"
#include "app/SplashDlg.h"
#include "app/ChildFrame.h"
#include "audio/MidiInput.h"
#include "audio/Player.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "view/OrviDTMView.h"
#include "platform/FileIO.h"
#include "platform/Message.h"
#include "platform/RewriteCopy.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/FileChooser.h"

#include "view/ViewSettings.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

COrviDTMApp* g_pApp = nullptr;

constexpr const char* kSectionAll = "ALL";
constexpr const char* kSectionOrvi = "Orvi";
constexpr const char* kSectionEditor = "Music Editor";
constexpr const char* kSectionPartiva = "Partiva";
constexpr const char* kSectionWindow = "Window Position";
constexpr const char* kSectionPlayback = "Playback";
constexpr const char* kSectionEdit = "Edit";

int Flag(int n) { return n ? 1 : 0; }

// How long an entered note sounds.
constexpr uint32_t kAuditionMillis = 400;

bool FolderIsWritable(const std::string& folder) {
#ifdef _WIN32
  (void)folder;
  return true;
#else
  return !folder.empty() && access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

}  // namespace

COrviDTMApp* GetOrviApp() { return g_pApp; }

COrviDTMApp::COrviDTMApp(partiva::Services& services) : COrviDTMApp(&services) {}

COrviDTMApp::COrviDTMApp() : COrviDTMApp(nullptr) {}

COrviDTMApp::COrviDTMApp(partiva::Services* pServices)
    : m_pOwnServices(pServices ? nullptr : std::make_unique<partiva::Services>()),
      m_Services(pServices ? *pServices : *m_pOwnServices),
      m_CopyBuffer(m_Services.copyBuffer) {
  g_pApp = this;
  m_strProgramPath = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
#ifdef __linux__
  // The folder's name as the system has it, whatever its encoding.
  std::string self(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
  if (n > 0 && static_cast<size_t>(n) < self.size()) m_strProgramPath = self.substr(0, static_cast<size_t>(n));
#endif
  m_strEditorPath = DefaultEditorPath();
  MapCommand(partiva::cmd::kFileNew, [this](unsigned) { OnFileNew(); });
  MapCommand(partiva::cmd::kFileOpen, [this](unsigned) { OnFileOpen(); });
  MapCommand(partiva::cmd::kFileImportMml, [this](unsigned) {
    if (m_pDocTemplate && RunMmlImport(*m_pDocTemplate, m_pMainWnd) && m_pMainWnd) m_pMainWnd->OnDocumentsChanged();
  });
  MapCommand(partiva::cmd::kFileImportMidi, [this](unsigned) {
    if (m_pDocTemplate) RunMidiImportCommand(*m_pDocTemplate, m_pMainWnd);
  });
  MapCommand(partiva::cmd::kFileImportMusicXml, [this](unsigned) {
    if (m_pDocTemplate) RunMusicXmlImportCommand(*m_pDocTemplate, m_pMainWnd);
  });
  MapCommand(partiva::cmd::kFilePrintSetup, [this](unsigned) { OnFilePrintSetup(); });
  MapCommand(partiva::cmd::kAppAbout, [this](unsigned) { OnAppAbout(); });
  // Esc stops the built-in player whichever score plays.
  MapCommand(
      partiva::cmd::kPlayStop, [this](unsigned) { if (m_pPlayback) m_pPlayback->Stop(); },
      [this](unsigned, partiva::CommandState& state) { state.enabled = m_pPlayback && m_pPlayback->IsActive(); });
  // Practice with the built-in player: each toggles its setting.
  auto practiceToggle = [this](unsigned nID, int COrviDTMApp::*setting) {
    MapCommand(
        nID,
        [this, setting](unsigned) {
          this->*setting = this->*setting ? 0 : 1;
          ApplyPlaybackSettings();
        },
        [this, setting](unsigned, partiva::CommandState& state) {
          state.enabled = UseBuiltinPlayer() && m_pPlayback;
          state.checked = this->*setting != 0;
        });
  };
  practiceToggle(partiva::cmd::kAudition, &COrviDTMApp::m_bAudition);
  practiceToggle(partiva::cmd::kMetronome, &COrviDTMApp::m_bMetronome);
  practiceToggle(partiva::cmd::kCountIn, &COrviDTMApp::m_bCountIn);
  practiceToggle(partiva::cmd::kLoopPlayback, &COrviDTMApp::m_bLoop);
  m_Services.soundNote = [this](const partiva::SoundedNote& note) { SoundNote(note); };
  MapCommandRange(
      partiva::cmd::kFileMruFirst, partiva::cmd::kFileMruLast,
      [this](unsigned nID) { OnOpenRecentFile(nID); },
      [this](unsigned nID, partiva::CommandState& s) {
        // The placeholder stays grayed while the list is empty.
        s.enabled = nID - partiva::cmd::kFileMruFirst < m_RecentFiles.GetCount();
      });
}

COrviDTMApp::~COrviDTMApp() {
  m_pMidiInput.reset();
  m_Services.soundNote = nullptr;
  if (!m_bExited) {
    // A test that never ran ExitInstance: close without writing anything.
    m_pDocTemplate.reset();
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
  }
  ClearCopyBuffer();
  if (g_pApp == this) g_pApp = nullptr;
}

std::string COrviDTMApp::GetProgramFolder() const {
  size_t slash = m_strProgramPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : m_strProgramPath.substr(0, slash);
}

std::string COrviDTMApp::ResolveIniPath(const std::string& programFolder) {
  if (const char* env = std::getenv("PARTIVA_INI"); env && *env) return env;
  // Beside the program, as designed, unless the program is an installed one
  // (its folder then belongs to the system or the prefix, not to the user).
  if (!IsInstalledProgramFolder(programFolder) && FolderIsWritable(programFolder))
    return programFolder + "/OrviDTM.ini";
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::string(home) + "/.config";
  } else {
    config = QDir::homePath().toStdString() + "/.config";
  }
  return config + "/partiva/OrviDTM.ini";
}

std::string COrviDTMApp::DefaultEditorPath() {
#ifdef _WIN32
  return "notepad.exe";
#else
  return std::string();  // the desktop's text editor, chosen each time it is started
#endif
}

void COrviDTMApp::LoadSettings() {
  const partiva::Profile& p = m_Profile;
  m_bNotShowLogo = Flag(p.GetInt(kSectionAll, "NotShowLogo", 0));
  m_strEditorPath = p.GetString(kSectionAll, "EditorPath", DefaultEditorPath());
#ifndef _WIN32
  // A settings file brought from Windows names its editor; use the
  // desktop's when that one is not here.
  if (m_strEditorPath == "notepad.exe" && QStandardPaths::findExecutable("notepad.exe").isEmpty())
    m_strEditorPath = DefaultEditorPath();
#endif
  if (m_strEditorPath.empty()) m_strEditorPath = DefaultEditorPath();
  m_Orvi.orviPath = p.GetString(kSectionOrvi, "OrviPath", "");
  m_Orvi.optionA = Flag(p.GetInt(kSectionOrvi, "Option_A", 0));
  m_Orvi.optionF = Flag(p.GetInt(kSectionOrvi, "Option_F", 0));
  m_Orvi.optionI = Flag(p.GetInt(kSectionOrvi, "Option_I", 0));
  m_Orvi.optionM = Flag(p.GetInt(kSectionOrvi, "Option_M", 0));
  m_Orvi.optionS = Flag(p.GetInt(kSectionOrvi, "Option_S", 0));
  m_Orvi.optionX = Flag(p.GetInt(kSectionOrvi, "Option_X", 1));
  m_strWineCommand = p.GetString(kSectionOrvi, "WineCommand", "wine");
  if (m_strWineCommand.empty()) m_strWineCommand = "wine";
  // Who already plays with Orvi keeps it; everyone else hears the built-in player.
  const std::string orviExe = m_Orvi.orviPath.empty() ? std::string()
                                                      : m_Orvi.orviPath + partiva::mml::kNativePathSeparator +
                                                            partiva::mml::kOrviExecutableName;
  const bool bOrviSet = !orviExe.empty() && QFileInfo(QString::fromStdString(orviExe)).isFile();
  m_nPlayer = p.GetInt(kSectionPlayback, "Player", bOrviSet ? kPlayerOrvi : kPlayerBuiltin) == kPlayerOrvi
                  ? kPlayerOrvi
                  : kPlayerBuiltin;
  m_strSoundFont = p.GetString(kSectionPlayback, "SoundFont", "");
  m_strAudioDriver = p.GetString(kSectionPlayback, "AudioDriver", "");
  m_bAudition = Flag(p.GetInt(kSectionPlayback, "Audition", m_nPlayer == kPlayerBuiltin ? 1 : 0));
  m_bMetronome = Flag(p.GetInt(kSectionPlayback, "Metronome", 0));
  m_bCountIn = Flag(p.GetInt(kSectionPlayback, "CountIn", 0));
  m_bLoop = Flag(p.GetInt(kSectionPlayback, "Loop", 0));
  m_strMidiInput = p.GetString(kSectionPlayback, "MidiInput", "");
  m_bAdvanceCursor = Flag(p.GetInt(kSectionEdit, "AdvanceCursor", 0));
  m_bAutoBars = Flag(p.GetInt(kSectionEdit, "AutoBars", 0));
  m_strMidiTextEncoding = p.GetString(kSectionPlayback, "MidiTextEncoding", "");
  m_bAutoMeasureCheck = Flag(p.GetInt(kSectionEditor, "AutoMeasureCheck", 1));
  m_bMeasureNumber = Flag(p.GetInt(kSectionEditor, "MeasureNumber", 1));
  int speed = p.GetInt(kSectionEditor, "WheelSpeed", 3);
  m_nWheelSpeed = speed < 1 ? 1 : speed > 5 ? 5 : speed;
  m_Services.viewSettings.nZoomPercent = std::clamp(p.GetInt(kSectionEditor, "Zoom", 100), 25, 400);
  m_nAutoSaveSeconds = std::clamp(p.GetInt(kSectionAll, "AutoSaveSeconds", 60), 0, kMaxAutoSaveSeconds);
  ApplyViewSettings();
}

void COrviDTMApp::SaveSettings() {
  partiva::Profile& p = m_Profile;
  p.WriteInt(kSectionAll, "NotShowLogo", Flag(m_bNotShowLogo));
  p.WriteString(kSectionAll, "EditorPath", m_strEditorPath);
  p.WriteString(kSectionOrvi, "OrviPath", m_Orvi.orviPath);
  p.WriteInt(kSectionOrvi, "Option_A", Flag(m_Orvi.optionA));
  p.WriteInt(kSectionOrvi, "Option_F", Flag(m_Orvi.optionF));
  p.WriteInt(kSectionOrvi, "Option_I", Flag(m_Orvi.optionI));
  p.WriteInt(kSectionOrvi, "Option_M", Flag(m_Orvi.optionM));
  p.WriteInt(kSectionOrvi, "Option_S", Flag(m_Orvi.optionS));
  p.WriteInt(kSectionOrvi, "Option_X", Flag(m_Orvi.optionX));
  p.WriteString(kSectionOrvi, "WineCommand", m_strWineCommand);
  p.WriteInt(kSectionEditor, "AutoMeasureCheck", Flag(m_bAutoMeasureCheck));
  p.WriteInt(kSectionEditor, "MeasureNumber", Flag(m_bMeasureNumber));
  p.WriteInt(kSectionEditor, "WheelSpeed", m_nWheelSpeed);
  p.WriteInt(kSectionEditor, "Zoom", m_Services.viewSettings.nZoomPercent);
  p.WriteInt(kSectionPlayback, "Player", m_nPlayer);
  p.WriteString(kSectionPlayback, "SoundFont", m_strSoundFont);
  p.WriteString(kSectionPlayback, "AudioDriver", m_strAudioDriver);
  p.WriteInt(kSectionPlayback, "Audition", Flag(m_bAudition));
  p.WriteInt(kSectionPlayback, "Metronome", Flag(m_bMetronome));
  p.WriteInt(kSectionPlayback, "CountIn", Flag(m_bCountIn));
  p.WriteInt(kSectionPlayback, "Loop", Flag(m_bLoop));
  p.WriteString(kSectionPlayback, "MidiInput", m_strMidiInput);
  p.WriteInt(kSectionEdit, "AdvanceCursor", Flag(m_bAdvanceCursor));
  p.WriteInt(kSectionEdit, "AutoBars", Flag(m_bAutoBars));
  p.WriteInt(kSectionAll, "AutoSaveSeconds", m_nAutoSaveSeconds);
}

std::vector<std::pair<std::string, std::string>> COrviDTMApp::ListMidiDevices() const {
  std::vector<std::pair<std::string, std::string>> list;
  if (!m_pMidiInput) return list;
  for (const partiva::audio::MidiInputDevice& d : m_pMidiInput->Devices()) list.emplace_back(d.id, d.name);
  return list;
}

void COrviDTMApp::StartMidiInput() {
  partiva::audio::MidiInput::Handlers h;
  // The input's thread hands everything to the GUI thread; whatever is
  // still queued when the main frame goes is dropped with it.
  QObject* context = m_pMainWnd;
  h.chord = [this, context](const std::vector<uint8_t>& keys, uint8_t) {
    QMetaObject::invokeMethod(context, [this, keys] { OnMidiChord(keys); }, Qt::QueuedConnection);
  };
  h.noteOn = [this, context](uint8_t, uint8_t key, uint8_t velocity) {
    QMetaObject::invokeMethod(context, [this, key, velocity] { OnMidiKey(key, velocity, true); }, Qt::QueuedConnection);
  };
  h.noteOff = [this, context](uint8_t, uint8_t key) {
    QMetaObject::invokeMethod(context, [this, key] { OnMidiKey(key, 0, false); }, Qt::QueuedConnection);
  };
  m_pMidiInput = std::make_unique<partiva::audio::MidiInput>(std::move(h), m_strMidiInput);
}

namespace {
COrviDTMView* ActiveScoreView(CMainFrame* frame) {
  CChildFrame* child = frame ? frame->MDIGetActive() : nullptr;
  return child ? qobject_cast<COrviDTMView*>(child->GetView()) : nullptr;
}
}  // namespace

void COrviDTMApp::OnMidiChord(const std::vector<uint8_t>& keys) {
  // While a dialog is open (the note sheet edits an object of the score),
  // the keyboard only sounds.
  if (QApplication::activeModalWidget()) return;
  if (COrviDTMView* view = ActiveScoreView(m_pMainWnd)) view->GetEditor().InsertMidiChord(keys);
}

void COrviDTMApp::OnMidiKey(uint8_t key, uint8_t velocity, bool bDown) {
  if (!m_pPlayback || key > 127) return;
  partiva::audio::Player& player = m_pPlayback->GetPlayer();
  if (!bDown) {
    player.AuditionOff(m_thruMember[key], key);
    return;
  }
  if (!UseBuiltinPlayer() || !m_bAudition) return;
  // The active score's member and its instrument, as an entered note sounds.
  partiva::audio::AuditionNote note;
  note.key = key;
  note.velocity = velocity;
  note.millis = 0;  // until the key is released
  if (COrviDTMView* view = ActiveScoreView(m_pMainWnd)) {
    note.member = view->m_nMember;
    if (COrviMember* member = view->GetDocument() ? view->GetDocument()->GetMember(view->m_nMember) : nullptr)
      note.program = static_cast<uint8_t>(std::clamp<int64_t>(int64_t{member->GetAttrValue(attr::member::kInstrument)} - 1, 0, 127));
  }
  m_thruMember[key] = note.member;
  player.Audition(note);
}

void COrviDTMApp::SoundNote(const partiva::SoundedNote& n) {
  if (!m_pPlayback || !UseBuiltinPlayer() || !m_bAudition) return;
  partiva::audio::AuditionNote note;
  note.member = n.member;
  note.bank = n.bank;
  note.program = n.program;
  note.key = n.key;
  note.velocity = n.velocity;
  note.millis = kAuditionMillis;
  m_pPlayback->GetPlayer().Audition(note);
}

void COrviDTMApp::ApplyPlaybackSettings() {
  if (!m_pPlayback) return;
  m_pPlayback->Configure(m_strSoundFont, m_strAudioDriver);
  m_pPlayback->SetPractice({m_bLoop != 0, m_bMetronome != 0, m_bCountIn != 0});
  m_pPlayback->SetAudition(UseBuiltinPlayer() && m_bAudition != 0);
  if (m_pMidiInput) m_pMidiInput->Choose(m_strMidiInput);
}

void COrviDTMApp::ApplyViewSettings() {
  partiva::ViewSettings& vs = m_Services.viewSettings;
  vs.nAutoMeasureCheck = m_bAutoMeasureCheck;
  vs.nMeasureNumber = m_bMeasureNumber;
  vs.nWheelSpeed = m_nWheelSpeed;
  m_Services.editorSettings.advanceCursor = m_bAdvanceCursor != 0;
  m_Services.editorSettings.autoBars = m_bAutoBars != 0;
}

void COrviDTMApp::ApplyAutoSaveSettings() {
  if (m_pAutoSave) m_pAutoSave->SetInterval(m_nAutoSaveSeconds);
}

void COrviDTMApp::ClearCopyBuffer() { m_CopyBuffer.clear(); }

std::string COrviDTMApp::GetOrviCommandLine(const std::string& file) const {
  return partiva::mml::GetOrviCommandLine(m_Orvi, file);
}

bool COrviDTMApp::InitInstance(const QStringList& args) {
  // 1. Control containment and three-dimensional controls: nothing to do here.
  // 2. The settings file.
  m_Profile = partiva::Profile(ResolveIniPath(GetProgramFolder()));
  std::string error;
  if (!m_Profile.Load(&error)) {
    // The file stays as it is; the settings of this run are not saved.
    m_Services.ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(app_text::kIniUnreadableKept),
                                                   m_Profile.GetPath() + "\n" + error));
  }
  // 3. Settings, then the recent-file list.
  LoadSettings();
  m_RecentFiles.Load(m_Profile);

  // 4. The first run: the player's folder must be known.
  if (m_Profile.GetInt(kSectionPartiva, "Beta Warning", 0) == 0) {
    CFirstRunDlg dlg;
    if (partiva::RunModalDialog(dlg) != QDialog::Accepted) return false;
    m_Orvi.orviPath = dlg.GetFolder();
    m_nPlayer = dlg.UsesBuiltinPlayer() ? kPlayerBuiltin : kPlayerOrvi;
    m_Profile.WriteInt(kSectionPartiva, "Beta Warning", 1);
    std::string why;
    if (!m_Profile.IsUnreadFileKept() && !m_Profile.Save(&why)) {
      m_Services.ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(app_text::kIniWriteFailed),
                                                     m_Profile.GetPath() + "\n" + why));
    }
  }

  // The SoundFont starts loading now, while the logo shows, not at the first F7.
  m_pPlayback = std::make_unique<CBuiltinPlayback>(m_strSoundFont, m_strAudioDriver);

  // 5. The logo.
  if (m_bNotShowLogo == 0) {
    CSplashDlg splash(std::string("Version ") + kVersionText + kBuildNumber);
    partiva::RunModalDialog(splash);
  }

  // 6, 7. The main frame and the document template.
  m_pMainWnd = new CMainFrame(this);
  m_pDocTemplate = std::make_unique<DocumentTemplate>(m_pMainWnd, m_Services);
  if (!m_pMainWnd->LoadFrame()) return false;

  if (m_pPlayback) {
    m_pPlayback->SetNoticeHandler([this](const std::string& text) {
      if (m_pMainWnd) m_pMainWnd->SetStatusPaneText(0, QString::fromStdString(text));
    });
    m_pPlayback->SetPositionHandler([this](const std::string& text) {
      if (m_pMainWnd) m_pMainWnd->ShowPlayingPosition(QString::fromStdString(text));
    });
    ApplyPlaybackSettings();
    // The stop command follows the player at once, not at the next idle update.
    QObject::connect(m_pPlayback.get(), &CBuiltinPlayback::StateChanged, m_pMainWnd,
                     [this] { m_pMainWnd->UpdateCommandUI(); });
  }

  // The MIDI keyboard, once there is a window to hand its notes to.
  StartMidiInput();

  // 8. Toolbar state.
  m_pMainWnd->LoadBarState(m_Profile);

  // Files an earlier run left half rewritten are put right (and said) before
  // any is opened.
  if (const std::string said = partiva::InterruptedRewritesText(partiva::ResolveInterruptedRewrites()); !said.empty())
    m_Services.ShowMessage(said);

  // 9. The command line.
  if (!ProcessCommandLine(args)) return false;

  // 10. Show the window.
  m_pMainWnd->show();

  // 11. The last placement.
  WindowPlacementRecord record;
  if (m_Profile.GetStruct(kSectionWindow, "PosData", &record, sizeof record))
    m_pMainWnd->SetWindowPlacement(record);

  // 12. Dropped files.
  m_pMainWnd->setAcceptDrops(true);
  m_pMainWnd->OnDocumentsChanged();

  // Autosave, and the scores earlier runs left behind.
  StartAutoSave();
  return true;
}

void COrviDTMApp::StartAutoSave() {
  m_pAutoSave = std::make_unique<CAutoSave>(this);
  m_pAutoSave->Start();
}

bool COrviDTMApp::ProcessCommandLine(const QStringList& args) {
  // No argument: a new score; files: open each; "/p FILE", "/pt FILE ...":
  // print the first and end.
  std::vector<std::string> files;
  bool print = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    QString lower = a.toLower();
    if (lower == "/p" || lower == "-p" || lower == "/pt" || lower == "-pt") {
      print = true;
      continue;
    }
    // Other switches are ignored; "/..." alone is a path here, so only the
    // old form's own names count as switches.
    if (lower == "/dde" || lower == "/automation" || lower == "/embedding" || lower == "/unregister" ||
        lower == "/unregserver" || (a.startsWith('-') && a.size() > 1))
      continue;
    files.push_back(partiva::AbsolutePath(static_cast<size_t>(i) < m_argBytes.size()
                                              ? m_argBytes[static_cast<size_t>(i)]
                                              : QFile::encodeName(a).toStdString()));
  }
  if (files.empty()) {
    if (print) return false;
    return OnFileNew() != nullptr;
  }
  if (print) {
    if (!OpenDocumentFile(files.front())) return false;
    m_pMainWnd->ExecuteCommand(partiva::cmd::kFilePrintDirect);
    return false;
  }
  // Several files (a file manager's selection): each opens in its own window;
  // the start fails only when none of them opens.
  bool any = false;
  for (const std::string& file : files) any = OpenDocumentFile(file) != nullptr || any;
  return any;
}

int COrviDTMApp::ExitInstance() {
  if (m_bExited) return 0;
  m_bExited = true;
  // Recovery data goes unless a score is still open with unsaved changes.
  if (m_pAutoSave) m_pAutoSave->Shutdown();
  m_pMidiInput.reset();  // its thread hands nothing more to the window
  // The main frame goes first (it saves toolbars and placement as it goes).
  if (m_pMainWnd) {
    m_pMainWnd->SaveFrameState();
    if (m_pDocTemplate) m_pDocTemplate->CloseAllDocuments();
    // Closed score windows and their documents go now, views first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  m_pDocTemplate.reset();
  delete m_pMainWnd;
  m_pMainWnd = nullptr;
  m_pPlayback.reset();

  SaveSettings();
  ClearCopyBuffer();
  m_RecentFiles.Save(m_Profile);
  std::string error;
  if (m_Profile.IsUnreadFileKept()) return 0;  // said at start: the unread file is kept
  if (!m_Profile.Save(&error)) {
    m_Services.ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(app_text::kIniWriteFailed),
                                                   m_Profile.GetPath() + "\n" + error));
    return 1;
  }
  return 0;
}

DocumentHost* COrviDTMApp::OnFileNew() {
  if (!m_pDocTemplate) return nullptr;
  return m_pDocTemplate->OpenNewDocument();
}

void COrviDTMApp::OnFileOpen() {
  if (!m_pDocTemplate) return;
  partiva::FileRequest req;
  req.kind = partiva::FileRequest::Kind::OpenFile;
  req.parent = m_pMainWnd;
  req.title = partiva::LoadResourceString(app_text::kOpenTitle);
  req.filter = m_pDocTemplate->GetFileFilter();
  std::string path = partiva::ChooseFile(req);
  if (!path.empty()) OpenDocumentFile(path);
}

DocumentHost* COrviDTMApp::OpenDocumentFile(const std::string& path) {
  if (!m_pDocTemplate) return nullptr;
  // A player file opens as an imported score that has no file of its own.
  if (IsMmlImportPath(path)) {
    DocumentHost* pHost = ImportMmlFile(*m_pDocTemplate, path);
    if (m_pMainWnd) m_pMainWnd->OnDocumentsChanged();
    return pHost;
  }
  // A MIDI file (however it came: command line, drop, hand-over) is imported.
  if (IsMidiFileName(path)) return ImportMidiFile(*m_pDocTemplate, path, {});
  if (IsMusicXmlFileName(path)) return ImportMusicXmlFile(*m_pDocTemplate, path);
  DocumentHost* pHost = m_pDocTemplate->OpenDocumentFile(path);
  if (pHost) m_RecentFiles.Add(pHost->GetPathName());
  if (m_pMainWnd) m_pMainWnd->OnDocumentsChanged();
  return pHost;
}

void COrviDTMApp::OnOpenRecentFile(unsigned nID) {
  size_t index = nID - partiva::cmd::kFileMruFirst;
  if (index >= m_RecentFiles.GetCount()) return;
  std::string path = m_RecentFiles.GetAt(index);
  if (!OpenDocumentFile(path)) {
    // It did not open (the reason was shown): it leaves the list.
    for (size_t i = 0; i < m_RecentFiles.GetCount(); ++i) {
      if (m_RecentFiles.GetAt(i) == path) {
        m_RecentFiles.Remove(i);
        break;
      }
    }
  }
}

void COrviDTMApp::OnAppAbout() {
  CAboutDlg dlg(m_pMainWnd);
  partiva::RunModalDialog(dlg);
}

void COrviDTMApp::OnFilePrintSetup() {
  if (!m_pPrinter) m_pPrinter = std::make_unique<QPrinter>();
  QPrintDialog dlg(m_pPrinter.get(), m_pMainWnd);
  partiva::RunModalDialog(dlg);
}
