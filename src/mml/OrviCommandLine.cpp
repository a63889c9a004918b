/*
 * Builds what is needed to start the player or the text editor, each time in two parallel forms:
 * one quoted string, and one list of unquoted arguments with the program first. Both forms take
 * the player path from GetOrviExecutablePath and the switches from OptionSwitches, so a new option
 * added there reaches both. The test-play variants extend the normal ones with a final *p. A
 * change to the pieces or their order in one form has to be repeated in the other.
 */
#include "mml/OrviCommandLine.h"

namespace partiva::mml {
namespace {

void AppendQuoted(std::string& s, const std::string& text) {
  s += '"';
  s += text;
  s += '"';
}

std::string Quoted(const std::string& text) {
  std::string s;
  AppendQuoted(s, text);
  return s;
}

// The switches that are on, in their designed order, without the spaces.
std::vector<std::string> OptionSwitches(const OrviSettings& settings) {
  std::vector<std::string> v;
  if (settings.optionA) v.emplace_back("*a");
  if (settings.optionF) v.emplace_back("*f");
  if (settings.optionI) v.emplace_back("*i");
  if (settings.optionM) v.emplace_back("*m");
  if (settings.optionS) v.emplace_back("*s");
  if (settings.optionX) v.emplace_back("*x");
  return v;
}

// Each switch brings its own leading space, so the result can be appended directly: *f and *x give
// " *f *x", and an empty list adds nothing.
std::string JoinSwitches(const std::vector<std::string>& switches) {
  std::string s;
  for (const std::string& sw : switches) {
    s += ' ';
    s += sw;
  }
  return s;
}

}  // namespace

std::string GetOrviExecutablePath(const OrviSettings& settings) {
  return settings.orviPath + kNativePathSeparator + kOrviExecutableName;
}

std::string GetOrviCommandLine(const OrviSettings& settings, const std::string& file) {
  std::string s = Quoted(GetOrviExecutablePath(settings));
  if (!file.empty()) {
    s += ' ';
    AppendQuoted(s, file);
  }
  s += JoinSwitches(OptionSwitches(settings));
  return s;
}

std::string GetTestPlayCommandLine(const OrviSettings& settings, const std::string& file) {
  return GetOrviCommandLine(settings, file) + " *p";
}

std::string GetOpenInPlayerCommandLine(const OrviSettings& settings, const std::string& file) {
  // The file is quoted without a check for emptiness, unlike in GetOrviCommandLine, so an empty
  // name would show as a pair of quotes.
  std::string s = Quoted(GetOrviExecutablePath(settings));
  s += ' ';
  AppendQuoted(s, file);
  return s;
}

std::string GetEditorCommandLine(const std::string& editorPath, const std::string& file) {
  std::string s = Quoted(editorPath);
  if (!file.empty()) {
    s += ' ';
    AppendQuoted(s, file);
  }
  return s;
}

std::vector<std::string> GetOrviArguments(const OrviSettings& settings, const std::string& file) {
  std::vector<std::string> v{GetOrviExecutablePath(settings)};
  // An empty name is left out, since pushing it would hand the program an extra empty argument.
  if (!file.empty()) v.push_back(file);
  // The loop keeps the returned temporary vector alive until it ends, which is why its strings can
  // be moved out.
  for (std::string& sw : OptionSwitches(settings)) v.push_back(std::move(sw));
  return v;
}

std::vector<std::string> GetTestPlayArguments(const OrviSettings& settings, const std::string& file) {
  std::vector<std::string> v = GetOrviArguments(settings, file);
  v.emplace_back("*p");
  return v;
}

std::vector<std::string> GetOpenInPlayerArguments(const OrviSettings& settings, const std::string& file) {
  return {GetOrviExecutablePath(settings), file};
}

std::vector<std::string> GetEditorArguments(const std::string& editorPath, const std::string& file) {
  std::vector<std::string> v{editorPath};
  if (!file.empty()) v.push_back(file);
  return v;
}

}  // namespace partiva::mml
