#include "app/Help.h"

#include <QFileInfo>

#include "StringTable.h"
#include "app/AppTexts.h"
#include "app/OrviDTMApp.h"
#include "platform/Message.h"
#include "platform/qt/ShellOpen.h"

std::string GetHelpFolder() {
  COrviDTMApp* app = GetOrviApp();
  std::string folder = app ? app->GetProgramFolder() : std::string(".");
  return folder + "/help/";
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
