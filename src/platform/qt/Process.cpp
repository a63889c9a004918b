#include "platform/qt/Process.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

#include "platform/CommandLine.h"
#include "platform/FileIO.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace partiva {

bool StartProcess(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program";
    return false;
  }
#ifndef _WIN32
  // The program and its arguments go to the system as the bytes they are:
  // a player in a folder whose name is not UTF-8 is still found.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    if (error) *error = std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // The middle process leaves at once, so the program is nobody's child
    // here and runs on after this one ends.
    close(report[0]);
    setsid();
    const pid_t grandchild = fork();
    if (grandchild > 0) _exit(0);
    if (grandchild < 0) {
      const int why = errno;
      ssize_t ignored = write(report[1], &why, sizeof why);
      (void)ignored;
      _exit(127);
    }
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) {
      dup2(null, 0);
      if (null != 0) close(null);
    }
    execvp(args[0], args.data());
    const int why = errno;
    ssize_t ignored = write(report[1], &why, sizeof why);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int why = 0;
  ssize_t n;
  do n = read(report[0], &why, sizeof why);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof why)) {
    if (error) *error = std::strerror(why);
    return false;
  }
  return true;
#else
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
#endif
}

bool StartPlayerProcess(const std::vector<std::string>& argv, const std::string& wineCommand,
                        std::string* error) {
  // A player folder named in the settings may be Shift-JIS on the disk.
  std::vector<std::string> args = argv;
  if (!args.empty()) args[0] = PathAsOnDisk(args[0]);
  return StartProcess(WithWineWhenNeeded(args, wineCommand), error);
}

}  // namespace partiva
