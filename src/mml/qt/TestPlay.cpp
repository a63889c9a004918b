/*
 * Chains folder lookup, modal generation, file write and player start; the first step to fail
 * shows its message and returns false, so the player never starts on incomplete text.
 */
#include "mml/qt/TestPlay.h"

#include "StringIds.h"
#include "StringTable.h"
#include "mml/qt/GenerateProgressDlg.h"
#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "platform/Message.h"
#include "platform/TempFolder.h"
#include "platform/qt/Process.h"

namespace partiva::mml {

bool TestPlay(COrviDTMDoc& doc, int nMode, int nMember, int nFinger, const PlayerLaunch& launch,
              QWidget* parent, std::string* commandLine) {
  std::string folder;
  if (!GetTempFolder(folder) || folder.empty()) {
    ShowMessage(LoadResourceString(str::kNoTempFolder));
    return false;
  }
  // The empty check above makes back() valid; "/tmp" becomes "/tmp/", while "/tmp/" stays as it
  // is.
  if (folder.back() != '/') folder += '/';
  const std::string path = folder + std::string(kTestPlayFileName);

  std::string text;
  {
    // The job lives inside the dialog, so the finished text must be built into the outer string
    // before this block ends.
    CGenerateProgressDlg dlg(parent);
    PrepareTestPlayJob(dlg.m_Job, doc, nMode, nMember, nFinger);
    if (dlg.DoModal() != QDialog::Accepted) {
      ShowMessage(LoadResourceString(str::kGenerationStopped));
      return false;
    }
    text = BuildTestPlayFileText(doc, nMode, dlg.m_Job.m_strResult);
  }

  std::string error;
  if (!WriteFileAtomically(path, text, error)) {
    ShowMessage(LoadResourceString(str::kFileNotCreated));
    return false;
  }

  static const OrviSettings kDefaults;
  const OrviSettings& settings = launch.settings ? *launch.settings : kDefaults;
  // Set before the start attempt, so the caller has the text even when the player fails to start.
  if (commandLine) *commandLine = GetTestPlayCommandLine(settings, path);
  if (!StartPlayerProcess(GetTestPlayArguments(settings, path), launch.wineCommand)) {
    ShowMessage(LoadResourceString(str::kPlayerNotStarted));
    return false;
  }
  return true;
}

}  // namespace partiva::mml
