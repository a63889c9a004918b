#pragma once
// Starting the text editor of the "EditorPath" setting (see
// platform/TextEditorChoice.h for what an empty setting means).
#include <string>

namespace partiva {

// Starts the text editor chosen by `setting` on `file` ("" for none), with
// this program's environment. When it cannot be started, message 208 says so
// and names the program that was tried; when no editor was found at all, a
// message says where it was looked for. `commandLine`, when given, receives
// the command as it was started (each word quoted), or "" when none was.
bool StartTextEditor(const std::string& setting, const std::string& file, std::string* commandLine = nullptr);

}  // namespace partiva
