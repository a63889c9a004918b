#pragma once
// Command lines for the player Orvi and the text editor, built from the
// settings' values. The texts are the designed ones (quoted paths, option
// switches); the argument lists hold the same pieces unquoted, for starting
// a process without re-parsing a path.
#include <string>
#include <vector>

namespace partiva::mml {

#ifdef _WIN32
constexpr char kNativePathSeparator = '\\';
#else
constexpr char kNativePathSeparator = '/';
#endif

constexpr const char* kOrviExecutableName = "Orvi.exe";

// The player settings (section "Orvi" of the settings file).
struct OrviSettings {
  std::string orviPath;  // folder holding Orvi.exe
  bool optionA = false;  // *a automatic page turning
  bool optionF = false;  // *f finger beat counts at start
  bool optionI = false;  // *i minimised window
  bool optionM = false;  // *m member colour list at start
  bool optionS = false;  // *s score monitor at start
  bool optionX = true;   // *x no second player instance
};

// The player's path: the folder, the native separator, "Orvi.exe".
std::string GetOrviExecutablePath(const OrviSettings& settings);

// "\"<player>\"", then " \"<file>\"" when `file` is not empty, then the
// switches that are on, in the order *a *f *i *m *s *x.
std::string GetOrviCommandLine(const OrviSettings& settings, const std::string& file);
// Test playback: GetOrviCommandLine followed by " *p".
std::string GetTestPlayCommandLine(const OrviSettings& settings, const std::string& file);
// Opening a created player file: the quoted player and file, no switches.
std::string GetOpenInPlayerCommandLine(const OrviSettings& settings, const std::string& file);
// "\"<editor>\"", then " \"<file>\"" when `file` is not empty.
std::string GetEditorCommandLine(const std::string& editorPath, const std::string& file);

// The same command lines as argument lists (program first).
std::vector<std::string> GetOrviArguments(const OrviSettings& settings, const std::string& file);
std::vector<std::string> GetTestPlayArguments(const OrviSettings& settings, const std::string& file);
std::vector<std::string> GetOpenInPlayerArguments(const OrviSettings& settings, const std::string& file);
std::vector<std::string> GetEditorArguments(const std::string& editorPath, const std::string& file);

}  // namespace partiva::mml
