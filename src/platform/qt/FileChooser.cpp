/*
 * Gets a path from the installed chooser, or from a QFileDialog set up from the request when none
 * is installed. That dialog goes through RunModalDialog, so an installed dialog runner can answer
 * it too. Filters are rewritten into Qt's form on the way.
 */
#include "platform/qt/FileChooser.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/qt/DialogRunner.h"

namespace partiva {
namespace {

FileChooser g_chooser;

std::string DefaultChooser(const FileRequest& request) {
  QFileDialog dialog(request.parent, QString::fromStdString(request.title),
                     QString::fromStdString(request.initialPath));
  switch (request.kind) {
    case FileRequest::Kind::OpenFile:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case FileRequest::Kind::SaveFile:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
    case FileRequest::Kind::Folder:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  if (!request.filter.empty())
    dialog.setNameFilters(QString::fromStdString(ToQtFileFilter(request.filter)).split(";;"));
  if (!request.defaultSuffix.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
  if (RunModalDialog(dialog) != QDialog::Accepted) return {};
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  return files.front().toStdString();
}

}  // namespace

std::string ToQtFileFilter(const std::string& filter) {
  // Text without a bar, the empty filter included, passes through unchanged.
  if (filter.find('|') == std::string::npos) return filter;
  std::string out;
  size_t pos = 0;
  while (pos < filter.size()) {
    size_t bar1 = filter.find('|', pos);
    // An empty name ends the list: in "A|*.a||" the second round starts at index 6, on the last
    // bar, so bar1 equals pos.
    if (bar1 == std::string::npos || bar1 == pos) break;
    size_t bar2 = filter.find('|', bar1 + 1);
    // With no closing bar the patterns run to the end of the text, and pos then passes the size,
    // which ends the loop.
    if (bar2 == std::string::npos) bar2 = filter.size();
    std::string name = filter.substr(pos, bar1 - pos);
    std::string patterns = filter.substr(bar1 + 1, bar2 - bar1 - 1);
    // Qt separates the patterns of one entry by spaces, so "*.a;*.b" becomes "*.a *.b".
    for (char& c : patterns)
      if (c == ';') c = ' ';
    if (!out.empty()) out += ";;";
    // Qt reads the patterns from the last parentheses of the entry; a name
    // that already ends with them ("... (*.ptv)") is shown as it is.
    std::string shown = "(" + patterns + ")";
    // The size test comes first because the unsigned subtraction would wrap for a name shorter
    // than the patterns.
    bool named = name.size() >= shown.size() && name.compare(name.size() - shown.size(), shown.size(), shown) == 0;
    out += named ? name : name + " (" + patterns + ")";
    pos = bar2 + 1;
  }
  return out;
}

std::string ChooseFile(const FileRequest& request) {
  if (g_chooser) {
    // A copy, so the chooser may install another one while it runs.
    FileChooser chooser = g_chooser;
    return chooser(request);
  }
  return DefaultChooser(request);
}

FileChooser SetFileChooser(FileChooser chooser) {
  FileChooser previous = std::move(g_chooser);
  g_chooser = std::move(chooser);
  return previous;
}

}  // namespace partiva
