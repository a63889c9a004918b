#pragma once
// Which program the text-editor commands start. A non-empty "EditorPath"
// setting names the program itself. An empty one means the desktop's text
// editor; on Windows that is "notepad.exe", elsewhere the first of:
//   1. $VISUAL, then $EDITOR (a command, possibly with arguments); an
//      editor that runs in a terminal (vi, nano, ...) is started in a
//      terminal window ($TERMINAL, x-terminal-emulator, ...), and skipped
//      when there is none;
//   2. the desktop's program for text files (text/plain in the desktop's
//      mimeapps.list files, else in the applications' mimeinfo.cache), from
//      its desktop entry, in a terminal window when the entry asks for one;
//   3. a common graphical text editor found on the search path.
// Only the environment (through `env`) and the files it points to are read.
#include <functional>
#include <string>
#include <vector>

namespace partiva {

// A variable of the environment; "" when it is not set.
using EnvLookup = std::function<std::string(const std::string& name)>;

struct EditorCommand {
  // The program and its arguments, the file among them; empty when nothing
  // usable was found.
  std::vector<std::string> argv;
  // The command without the file, as messages name it.
  std::string program;
};

// The editor for `file` ("" for none) under the setting `setting`.
EditorCommand ChooseTextEditor(const std::string& setting, const std::string& file, const EnvLookup& env);

// The desktop's program for text files, as its desktop entry's command for
// `file` ("" for none), inside a terminal window when the entry asks for
// one; empty when there is none that can be started.
std::vector<std::string> DesktopTextEditor(const std::string& file, const EnvLookup& env);

// A command text split into words as a shell would ("..." and '...' quote,
// a backslash escapes), without expanding anything.
std::vector<std::string> SplitCommandWords(const std::string& command);

// The words of a command line, each between double quotation marks.
std::string QuotedCommandLine(const std::vector<std::string>& argv);

}  // namespace partiva
