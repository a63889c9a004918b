// The score's sound commands: test playback with the built-in player (F7,
// F8, F9 and, from the cursor's measure, Shift+F7, F8, F9), and the audio
// and MIDI exports of the Tools menu.
#include <QFileInfo>

#include <algorithm>
#include <new>

#include "CommandIds.h"
#include "StringIds.h"
#include "StringTable.h"
#include "app/UnplayableNotice.h"
#include "app/AppTexts.h"
#include "app/AudioExportDlg.h"
#include "app/BuiltinPlayback.h"
#include "app/ChildFrame.h"
#include "app/DocumentTemplate.h"
#include "app/MainFrame.h"
#include "app/OrviDTMApp.h"
#include "audio/SoundFontPaths.h"
#include "mml/TestPlayText.h"
#include "perform/Performance.h"
#include "perform/StandardMidiFile.h"
#include "platform/FileIO.h"
#include "platform/Message.h"
#include "platform/qt/FileChooser.h"
#include "view/OrviDTMView.h"

namespace {
// Null both for no frame and for a frame whose view is not built yet, so callers need one test or
// can pass the null on.
COrviDTMView* ViewOf(CChildFrame* pFrame) { return pFrame ? qobject_cast<COrviDTMView*>(pFrame->GetView()) : nullptr; }

// Shift+F7, F8, F9 need the built-in player.
void BuiltinOnly(unsigned, partiva::CommandState& state) {
  // The state callback of the commands mapped below: each is enabled only while the built-in
  // player is the chosen one and its playback object exists.
  COrviDTMApp* app = GetOrviApp();
  state.enabled = app && app->UseBuiltinPlayer() && app->GetPlayback();
}
}  // namespace

// Called from the constructor. The plain F7 to F9 are mapped there to OnTestPlay, which can fall
// back to the external player; the commands here call the built-in player directly and have no
// fallback, hence the BuiltinOnly state.
void DocumentHost::MapPlaybackCommands() {
  using partiva::mml::kTestPlayAll;
  using partiva::mml::kTestPlayFinger;
  using partiva::mml::kTestPlayMember;
  MapCommand(partiva::cmd::kPlayAllFromMeasure, [this](unsigned) { OnBuiltinPlay(kTestPlayAll, true); }, BuiltinOnly);
  MapCommand(partiva::cmd::kPlayMemberFromMeasure, [this](unsigned) { OnBuiltinPlay(kTestPlayMember, true); },
             BuiltinOnly);
  MapCommand(partiva::cmd::kPlayFingerFromMeasure, [this](unsigned) { OnBuiltinPlay(kTestPlayFinger, true); },
             BuiltinOnly);
  MapCommand(
      partiva::cmd::kPlaySelection,
      [this](unsigned) {
        // Without a selection: the whole score from the cursor's measure.
        COrviDTMApp* app = GetOrviApp();
        COrviDTMView* view = ViewOf(m_pFrame);
        // The view is tested here because the selection is read through it; OnBuiltinPlay alone
        // would accept a null view.
        if (!app || !app->GetPlayback() || !view) return;
        if (view->GetEditor().HasSelection())
          app->GetPlayback()->PlayRange(*m_pDoc, view, view->m_SelectPos_Start, view->m_SelectPos_End);
        else
          OnBuiltinPlay(kTestPlayAll, true);
      },
      BuiltinOnly);
  // Mapped without a state callback: the exports do not depend on which player is chosen.
  MapCommand(partiva::cmd::kToolsExportAudio, [this](unsigned) { OnExportAudio(); });
  MapCommand(partiva::cmd::kToolsExportMidi, [this](unsigned) { OnExportMidi(); });
}

// Builds the save dialog's request, then checks the extension of the name that comes back. The
// first entry offered is derived from the score, and an empty result means cancel, which callers
// must test before writing.
std::string DocumentHost::AskExportPath(unsigned nTitle, unsigned nFilter, const std::string& suffix,
                                        const std::vector<std::string>& accepted) {
  partiva::FileRequest req;
  req.kind = partiva::FileRequest::Kind::SaveFile;
  req.parent = m_pFrame ? m_pFrame->window() : nullptr;
  req.title = partiva::LoadResourceString(nTitle);
  req.filter = partiva::LoadResourceString(nFilter);
  req.defaultSuffix = suffix;
  // Beside the score and named after it.
  const std::string current = m_pDoc->GetPathName();
  if (current.empty()) {
    // A score never saved has no folder, so only a file name is proposed, made from its title.
    req.initialPath = m_pDoc->GetTitle() + "." + suffix;
  } else {
    QFileInfo info(QString::fromStdString(current));
    // completeBaseName drops only the last extension: "/a/song.v2.ptv" with suffix "wav" proposes
    // "/a/song.v2.wav".
    req.initialPath = (info.absolutePath() + "/" + info.completeBaseName()).toStdString() + "." + suffix;
  }
  std::string path = partiva::ChooseFile(req);
  if (path.empty()) return path;
  // Compared in lower case and without the dot. With "mid" and "midi" accepted, "Song.MID" stays
  // as it is, while "song.v2" has the extension "v2" and becomes "song.v2.mid".
  const std::string ext = QFileInfo(QString::fromStdString(path)).suffix().toLower().toStdString();
  if (std::find(accepted.begin(), accepted.end(), ext) == accepted.end()) path += "." + suffix;
  return path;
}

void DocumentHost::ShowExportDone(unsigned nText, const std::string& path) {
  if (CMainFrame* pMain = m_pTemplate->GetMainFrame())
    pMain->SetStatusPaneText(0, QString::fromStdString(partiva::FormatMessage1(partiva::LoadResourceString(nText), path)));
}

void DocumentHost::OnExportMidi() {
  const std::string path = AskExportPath(app_text::kMidiExportTitle, app_text::kMidiExportFilter, "mid", {"mid", "midi"});
  if (path.empty()) return;
  std::string error;
  // Stays false when memory runs out below, so that case and a failed write share the one failure
  // message, each with its own text in `error`.
  bool bWritten = false;
  partiva::perform::MidiFileReport report;
  try {
    // The title in UTF-8 unless the settings ask for Shift-JIS (an older
    // player or sound module).
    partiva::perform::MidiTextEncoding encoding = partiva::perform::MidiTextEncoding::kUtf8;
    if (const COrviDTMApp* app = GetOrviApp()) partiva::perform::ParseMidiTextEncoding(app->m_strMidiTextEncoding, encoding);
    // The whole file is composed in memory before the disk is touched, so running out of memory
    // while composing leaves an existing file as it was.
    const std::string bytes =
        partiva::perform::WriteStandardMidiFile(*m_pDoc, partiva::perform::Selection{}, report, encoding);
    bWritten = partiva::WriteFileAtomically(path, bytes, error);
  } catch (const std::bad_alloc&) {
    error = partiva::LoadResourceString(partiva::str::kOutOfMemory);  // the score and the editor stay as they are
  }
  if (!bWritten) {
    partiva::ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(app_text::kMidiExportFailed),
                                                 path + "\n" + error));
    return;
  }
  ShowExportDone(app_text::kMidiExportDone, path);
  // Shown after the success text because the file has been written all the same; the notice only
  // tells what could not go into it.
  if (report.unplayable.count) partiva::ShowMessage(UnplayableNotice(report.unplayable));
}

// True means that the request was handed over, not that sound has started: the player reports its
// failures later by itself. OnTestPlay takes false as the sign to launch the external player
// instead.
bool DocumentHost::OnBuiltinPlay(int nMode, bool bFromMeasure) {
  COrviDTMApp* app = GetOrviApp();
  CBuiltinPlayback* playback = app ? app->GetPlayback() : nullptr;
  if (!playback) return false;
  playback->Play(*m_pDoc, ViewOf(m_pFrame), nMode, bFromMeasure);
  return true;
}

void DocumentHost::OnExportAudio() {
  COrviDTMApp* app = GetOrviApp();
  if (!app) return;
  // Resolved before the file dialog, so the user is not asked for a name when there is nothing to
  // render with.
  const std::string soundFont = partiva::audio::ResolveSoundFont(app->m_strSoundFont);
  if (soundFont.empty()) {
    partiva::ShowMessage(partiva::LoadResourceString(app_text::kNoSoundFont));
    return;
  }
  const std::string path =
      AskExportPath(app_text::kAudioExportTitle, app_text::kAudioExportFilter, "wav", {"wav", "flac"});
  if (path.empty()) return;

  // The performance is finished before the dialog opens, so the dialog is given this data and not
  // the document.
  auto performance = std::make_shared<partiva::perform::Performance>(
      partiva::perform::BuildPerformance(*m_pDoc, partiva::perform::Selection{}));
  CAudioExportDlg dlg(performance, soundFont, path, m_pFrame ? m_pFrame->window() : nullptr);
  const partiva::audio::ExportResult result = dlg.DoModal();
  // Only failure and completion are reported; any other result, such as a cancelled export, ends
  // without a word.
  if (result == partiva::audio::ExportResult::kFailed) {
    partiva::ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(app_text::kAudioExportFailed),
                                                 path + "\n" + dlg.GetError()));
  } else if (result == partiva::audio::ExportResult::kDone) {
    ShowExportDone(app_text::kAudioExportDone, path);
  }
}
