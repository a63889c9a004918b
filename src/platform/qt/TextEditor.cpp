/*
 * Picks a text editor from the setting and the environment, hands back its quoted command line,
 * then starts it; each failure shows a message and gives false.
 */
#include "platform/qt/TextEditor.h"

#include <cstdlib>

#include "StringIds.h"
#include "StringTable.h"
#include "platform/Message.h"
#include "platform/TextEditorChoice.h"
#include "platform/qt/Process.h"

namespace partiva {
using str::kEditorNotStarted;
using str::kEditorTried;
using str::kNoEditorFound;

bool StartTextEditor(const std::string& setting, const std::string& file, std::string* commandLine) {
  const EditorCommand editor = ChooseTextEditor(setting, file, [](const std::string& name) {
    // getenv gives null for an unset variable, from which no std::string may be built, so unset
    // and empty both read as "".
    const char* value = std::getenv(name.c_str());
    return std::string(value ? value : "");
  });
  if (commandLine) *commandLine = QuotedCommandLine(editor.argv);
  if (editor.argv.empty()) {
    ShowMessage(LoadResourceString(kNoEditorFound));
    return false;
  }
  if (StartProcess(editor.argv)) return true;
  ShowMessage(LoadResourceString(kEditorNotStarted) + "\n" +
              FormatMessage1(LoadResourceString(kEditorTried), editor.program));
  return false;
}

}  // namespace partiva
