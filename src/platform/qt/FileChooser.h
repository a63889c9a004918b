#pragma once
// File and folder choosers (open, save, folder only). They run through one
// installable chooser so tests answer them; the default shows QFileDialog.
// Filters use the designed form "Name (*.ext)|*.ext|...||" or Qt's own form.
#include <functional>
#include <string>

class QWidget;

namespace partiva {

struct FileRequest {
  enum class Kind { OpenFile, SaveFile, Folder };
  Kind kind = Kind::OpenFile;
  QWidget* parent = nullptr;
  std::string title;        // UTF-8
  std::string filter;       // designed or Qt form; empty for a folder
  std::string initialPath;  // folder or file to start from
  std::string defaultSuffix;  // added to a saved name without one ("ptv")
};

// The chosen path (UTF-8), or empty when the user cancelled.
using FileChooser = std::function<std::string(const FileRequest& request)>;

std::string ChooseFile(const FileRequest& request);

FileChooser SetFileChooser(FileChooser chooser);

class ScopedFileChooser {
 public:
  explicit ScopedFileChooser(FileChooser chooser) : m_previous(SetFileChooser(std::move(chooser))) {}
  ~ScopedFileChooser() { SetFileChooser(std::move(m_previous)); }
  ScopedFileChooser(const ScopedFileChooser&) = delete;
  ScopedFileChooser& operator=(const ScopedFileChooser&) = delete;

 private:
  FileChooser m_previous;
};

// The designed filter text "A|*.a|B|*.b||" as Qt filters ("A (*.a);;B (*.b)").
std::string ToQtFileFilter(const std::string& filter);

}  // namespace partiva
