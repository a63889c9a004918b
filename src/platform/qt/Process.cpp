#include "platform/qt/Process.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

#include "platform/CommandLine.h"

namespace partiva {

bool StartProcess(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program";
    return false;
  }
  QProcess process;
  process.setProgram(QString::fromStdString(argv[0]));
  QStringList args;
  for (size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
  process.setArguments(args);
  process.setWorkingDirectory(QDir::currentPath());
  process.setStandardInputFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (!process.startDetached(&pid)) {
    if (error) *error = process.errorString().toStdString();
    return false;
  }
  return true;
}

bool StartPlayerProcess(const std::vector<std::string>& argv, const std::string& wineCommand,
                        std::string* error) {
  return StartProcess(WithWineWhenNeeded(argv, wineCommand), error);
}

}  // namespace partiva
