#pragma once
// The application object: where the settings live and what they are, the
// start-up sequence, the document template, the recent-file list, the copy
// buffer shared by every score, and the application's own commands (New,
// Open, recent files, About, printer set-up).
#include <QStringList>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/RecentFileList.h"
#include "mml/OrviCommandLine.h"
#include "model/MusicDataObject.h"
#include "platform/CommandTarget.h"
#include "platform/Profile.h"
#include "view/Services.h"

class CBuiltinPlayback;
class COrviDTMView;
namespace partiva::audio {
class MidiInput;
}
class CAutoSave;
class CMainFrame;
class DocumentHost;
class DocumentTemplate;
class QPrinter;

// Version shown by the logo and the About box.
inline constexpr const char* kVersionText = "2.1 - Build ";
inline constexpr const char* kBuildNumber = "2752";
// Longest autosave interval the settings take, in seconds.
inline constexpr int kMaxAutoSaveSeconds = 3600;

class COrviDTMApp : public partiva::CommandTarget {
 public:
  // With the services main made for the run, or (tests) services of its own.
  explicit COrviDTMApp(partiva::Services& services);
  COrviDTMApp();
  ~COrviDTMApp() override;
  COrviDTMApp(const COrviDTMApp&) = delete;
  COrviDTMApp& operator=(const COrviDTMApp&) = delete;

  // Start-up in the designed order; false ends the program (ExitInstance is
  // still to be called). `args` are the command-line arguments after the
  // program name.
  bool InitInstance(const QStringList& args);
  // The same arguments as the bytes the system gave (paths need not be
  // UTF-8); when set, the command line is read from these.
  void SetArgumentBytes(std::vector<std::string> args) { m_argBytes = std::move(args); }
  // Writes the settings, empties the copy buffer, writes the recent-file
  // list, then writes the settings file once. Returns the exit code.
  int ExitInstance();

  void LoadSettings();
  void SaveSettings();
  void ClearCopyBuffer();

  // The player's command line for `file` (UTF-8 path; empty for none).
  std::string GetOrviCommandLine(const std::string& file) const;

  // The program's own path; the settings file and the help pages are found
  // beside it. Tests set another one before InitInstance.
  void SetProgramPath(const std::string& path) { m_strProgramPath = path; }
  const std::string& GetProgramPath() const { return m_strProgramPath; }
  std::string GetProgramFolder() const;
  const std::string& GetIniPath() const { return m_Profile.GetPath(); }
  partiva::Profile& GetProfile() { return m_Profile; }

  CMainFrame* GetMainFrame() const { return m_pMainWnd; }
  DocumentTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }
  RecentFileList& GetRecentFileList() { return m_RecentFiles; }
  // Autosave and recovery; none before start-up has run it, or in a test
  // that never started.
  CAutoSave* GetAutoSave() const { return m_pAutoSave.get(); }
  // Makes the autosave follow "AutoSaveSeconds".
  void ApplyAutoSaveSettings();

  // File > New: a new empty score "楽譜N" in its own window.
  DocumentHost* OnFileNew();
  // File > Open: asks for a file and opens it.
  void OnFileOpen();
  // Opens `path` as a score (or activates it when it is open already); none
  // when it cannot be opened. A successful open enters the recent-file list.
  DocumentHost* OpenDocumentFile(const std::string& path);
  void OnAppAbout();

  // Makes the settings the score views read match the ones here.
  void ApplyViewSettings();

  // Settings (section "ALL", "Orvi", "Music Editor").
  int m_bNotShowLogo = 0;
  std::string m_strEditorPath;
  partiva::mml::OrviSettings m_Orvi;
  std::string m_strWineCommand = "wine";
  int m_bAutoMeasureCheck = 1;
  int m_bMeasureNumber = 1;
  int m_nWheelSpeed = 3;
  int m_nAutoSaveSeconds = 60;  // "ALL"/"AutoSaveSeconds", 0 = no autosave

  // Built-in playback (section "Playback"): "Player" 0 = Orvi, 1 = the
  // built-in player (the default when no Orvi.exe is set); "SoundFont" ""
  // = found in the standard folders; "AudioDriver" "" = the usual outputs.
  static constexpr int kPlayerOrvi = 0;
  static constexpr int kPlayerBuiltin = 1;
  int m_nPlayer = kPlayerBuiltin;
  std::string m_strSoundFont;
  std::string m_strAudioDriver;
  // "MidiTextEncoding" (section "Playback"): how MIDI export writes the
  // title, "utf-8" (also when empty or unknown) or "shift-jis". Read only.
  std::string m_strMidiTextEncoding;
  bool UseBuiltinPlayer() const { return m_nPlayer == kPlayerBuiltin; }
  // Practice and entry with the built-in player: "Audition" (a note sounds
  // as it is written; default 1 when the built-in player is chosen),
  // "Metronome", "CountIn" (one measure of clicks first), "Loop" (playback
  // starts again until stopped), "MidiInput" (the MIDI keyboard: "" every
  // hardware input, "none", or one device's id).
  int m_bAudition = 1;
  int m_bMetronome = 0;
  int m_bCountIn = 0;
  int m_bLoop = 0;
  std::string m_strMidiInput;
  // Section "Edit": "AdvanceCursor" (a typed note goes after the cursor's
  // object and the cursor moves onto it), "AutoBars" (a measure bar follows
  // a measure's last note by itself). Both 0 by default.
  int m_bAdvanceCursor = 0;
  int m_bAutoBars = 0;
  // The built-in player (its SoundFont loads in the background from start-up
  // on); none in a build without it.
  CBuiltinPlayback* GetPlayback() const { return m_pPlayback.get(); }
  // Hands changed playback settings to the player.
  void ApplyPlaybackSettings();
  // The MIDI devices the keyboard input sees now (id, name); empty without one.
  std::vector<std::pair<std::string, std::string>> ListMidiDevices() const;
  // The MIDI keyboard (started with the main frame, "MidiInput" chooses its
  // device); none before start-up.
  partiva::audio::MidiInput* GetMidiInput() const { return m_pMidiInput.get(); }
  // What the keyboard's input thread hands over, on the GUI thread: a chord
  // to enter at the active score view's cursor, a key to sound (thru) or
  // to end.
  void OnMidiChord(const std::vector<uint8_t>& keys);
  void OnMidiKey(uint8_t key, uint8_t velocity, bool bDown);
  // A note an editor gave to be heard: sounds when the built-in player is
  // chosen and "Audition" is on.
  void SoundNote(const partiva::SoundedNote& note);

  partiva::Services& GetServices() const { return m_Services; }

 private:
  explicit COrviDTMApp(partiva::Services* pServices);
  std::unique_ptr<partiva::Services> m_pOwnServices;  // when none were given
  partiva::Services& m_Services;

 public:
  // Objects copied from any score, pasted into any score (the services').
  partiva::CopyBuffer& m_CopyBuffer;

  // The text editor used when the settings name none.
  static std::string DefaultEditorPath();
  // Where the settings file is: $PARTIVA_INI; else beside the program when
  // that folder can be written; else $XDG_CONFIG_HOME/partiva (~/.config).
  static std::string ResolveIniPath(const std::string& programFolder);

 private:
  bool ProcessCommandLine(const QStringList& args);
  void StartAutoSave();
  void OnOpenRecentFile(unsigned nID);
  void OnFilePrintSetup();

  std::string m_strProgramPath;
  partiva::Profile m_Profile;
  RecentFileList m_RecentFiles;
  std::unique_ptr<DocumentTemplate> m_pDocTemplate;
  CMainFrame* m_pMainWnd = nullptr;
  std::unique_ptr<QPrinter> m_pPrinter;
  std::unique_ptr<CBuiltinPlayback> m_pPlayback;
  std::unique_ptr<CAutoSave> m_pAutoSave;
  std::unique_ptr<partiva::audio::MidiInput> m_pMidiInput;
  void StartMidiInput();
  // The member each key sounding through thru plays on, till its release.
  std::array<uint8_t, 128> m_thruMember{};
  bool m_bExited = false;
  std::vector<std::string> m_argBytes;
};

// The one application object of the running program, or none.
COrviDTMApp* GetOrviApp();
