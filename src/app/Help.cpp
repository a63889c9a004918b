#include "app/Help.h"

#include <QFileInfo>
#include <QUrl>

#include "StringTable.h"
#include "app/AppTexts.h"
#include "app/HelpWindow.h"
#include "app/MainFrame.h"
#include "app/OrviDTMApp.h"
#include "platform/Message.h"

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

CHelpWindow* OpenHelpTopic(const std::string& relative, QWidget* owner) {
  const std::string folder = GetHelpFolder();
  const QString path = QString::fromStdString(folder + relative);
  if (!QFileInfo(path).isFile()) return nullptr;
  COrviDTMApp* app = GetOrviApp();
  QWidget* top = owner ? owner->window() : app ? static_cast<QWidget*>(app->GetMainFrame()) : nullptr;
  CHelpWindow* window = CHelpWindow::Find(top);
  if (!window) {
    window = new CHelpWindow(QString::fromStdString(folder + kHelpIndexPage), top);
    if (!top) window->setAttribute(Qt::WA_DeleteOnClose);
  }
  window->ShowPage(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

void OnHelpIndex() {
  if (!OpenHelpTopic(kHelpIndexPage)) {
    partiva::ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(app_text::kHelpOpenFailed),
                                                 GetHelpFolder() + kHelpIndexPage));
  }
}
