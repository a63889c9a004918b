/*
 * Finds the help pages on disk and passes them to the platform's opener. The folder choice and the
 * test for an installed program both rest on one probe, whether the index page is a file there.
 * The disk is asked at each call and no result is kept.
 */
#include "app/Help.h"

#include <QFileInfo>

#include "StringTable.h"
#include "app/AppTexts.h"
#include "app/OrviDTMApp.h"
#include "platform/Message.h"
#include "platform/qt/ShellOpen.h"

#ifndef PARTIVA_INSTALLED_HELP
#define PARTIVA_INSTALLED_HELP "../share/partiva/help"
#endif

namespace {

bool HoldsIndex(const std::string& folder) {
  return QFileInfo(QString::fromStdString(folder + kHelpIndexPage)).isFile();
}

std::string BesideHelp(const std::string& programFolder) { return programFolder + "/help/"; }
std::string InstalledHelp(const std::string& programFolder) {
  return programFolder + "/" PARTIVA_INSTALLED_HELP "/";
}

}  // namespace

std::string FindHelpFolder(const std::string& programFolder) {
  std::string beside = BesideHelp(programFolder);
  if (HoldsIndex(beside)) return beside;
  std::string installed = InstalledHelp(programFolder);
  // canonicalFilePath resolves the ".." of the relative path and drops the closing separator, so
  // one is put back for callers that append a page name.
  if (HoldsIndex(installed)) return QFileInfo(QString::fromStdString(installed)).canonicalFilePath().toStdString() + "/";
  return beside;
}

bool IsInstalledProgramFolder(const std::string& programFolder) {
  return !HoldsIndex(BesideHelp(programFolder)) && HoldsIndex(InstalledHelp(programFolder));
}

std::string GetHelpFolder() {
  COrviDTMApp* app = GetOrviApp();
  // Without an application object the current directory stands in for the program folder.
  return FindHelpFolder(app ? app->GetProgramFolder() : std::string("."));
}

bool OpenHelpTopic(const std::string& relative) {
  std::string path = GetHelpFolder() + relative;
  if (!QFileInfo(QString::fromStdString(path)).isFile()) return false;
  return partiva::OpenLocalFile(path);
}

void OnHelpIndex() {
  if (!OpenHelpTopic(kHelpIndexPage)) {
    partiva::ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(app_text::kHelpOpenFailed),
                                                 GetHelpFolder() + kHelpIndexPage));
  }
}
