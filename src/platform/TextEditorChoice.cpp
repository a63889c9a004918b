#include "platform/TextEditorChoice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>

namespace partiva {
namespace {

// Editors that draw in a terminal and need one to run in.
const std::set<std::string> kTerminalEditors = {
    "vi",  "vim",  "vim.basic", "vim.tiny", "vim.nox", "view", "ex",  "nvi",   "elvis", "nvim", "nano", "rnano",
    "pico", "ed",  "red",       "micro",    "joe",     "jmacs", "jpico", "jstar", "ne",   "mcedit", "kak", "hx",
    "helix", "mg", "zile",      "jed",      "vis",     "tilde", "e3",  "le",    "mle",   "dte",  "ee",   "amp"};

// Terminal windows that run a program given after their switch (none when
// the program simply follows), tried in this order after $TERMINAL.
struct Terminal {
  const char* program;
  const char* runSwitch;
};
constexpr Terminal kTerminals[] = {
    {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"}, {"xfce4-terminal", "-x"},
    {"mate-terminal", "-x"},       {"qterminal", "-e"},      {"lxterminal", "-e"}, {"kitty", nullptr},
    {"alacritty", "-e"},           {"foot", nullptr},        {"xterm", "-e"},
};

// Graphical editors looked for last, in this order.
constexpr const char* kGraphicalEditors[] = {"gedit", "gnome-text-editor", "kate", "mousepad", "pluma", "xed",
                                             "featherpad", "kwrite", "geany", "leafpad"};

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> SplitList(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The full path of `program`: as it is when it names a folder, else from
// the search path; "" when it is not there or cannot run.
std::string FindProgram(const std::string& program, const EnvLookup& env) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : std::string();
  std::string path = env("PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& dir : SplitList(path, ':')) {
    const std::string candidate = dir + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

bool RunsInTerminal(const std::vector<std::string>& words, const std::string& found) {
  std::string name = BaseName(words.front());
  if (kTerminalEditors.count(name)) return true;
  // A general name such as "editor" or "sensible-editor" may lead to one.
  char real[PATH_MAX];
  if (realpath(found.c_str(), real) && kTerminalEditors.count(BaseName(real))) return true;
  if (name == "emacs" || name == "emacsclient") {
    for (const std::string& w : words)
      if (w == "-nw" || w == "-t" || w == "--tty" || w == "--no-window-system") return true;
  }
  return false;
}

// The words that start a program in a terminal window; empty when there is
// no terminal window program.
std::vector<std::string> TerminalPrefix(const EnvLookup& env) {
  const std::vector<std::string> own = SplitCommandWords(env("TERMINAL"));
  if (!own.empty() && !FindProgram(own.front(), env).empty()) {
    std::vector<std::string> prefix = own;
    prefix.emplace_back("-e");
    return prefix;
  }
  for (const Terminal& t : kTerminals) {
    if (FindProgram(t.program, env).empty()) continue;
    std::vector<std::string> prefix{t.program};
    if (t.runSwitch) prefix.emplace_back(t.runSwitch);
    return prefix;
  }
  return {};
}

// `command` (program first) for `file`, in a terminal window when
// `terminal`; empty when that needs a terminal window and there is none.
std::vector<std::string> Launch(std::vector<std::string> command, bool terminal, const EnvLookup& env) {
  if (!terminal) return command;
  std::vector<std::string> argv = TerminalPrefix(env);
  if (argv.empty()) return {};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

// ------------------------------------------------------------ desktop files

std::string Home(const EnvLookup& env) { return env("HOME"); }

std::string AbsoluteOr(const std::string& value, const std::string& fallback) {
  return !value.empty() && value.front() == '/' ? value : fallback;
}

std::vector<std::string> AbsoluteList(const std::string& value, const std::string& fallback) {
  std::vector<std::string> dirs;
  for (const std::string& d : SplitList(value.empty() ? fallback : value, ':'))
    if (d.front() == '/') dirs.push_back(d);
  return dirs;
}

std::vector<std::string> ApplicationFolders(const EnvLookup& env) {
  std::vector<std::string> dirs;
  const std::string home = Home(env);
  const std::string dataHome = AbsoluteOr(env("XDG_DATA_HOME"), home.empty() ? "" : home + "/.local/share");
  if (!dataHome.empty()) dirs.push_back(dataHome + "/applications");
  for (const std::string& d : AbsoluteList(env("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
    dirs.push_back(d + "/applications");
  return dirs;
}

// The lines of group `group` of an INI-like file, as key and value.
std::vector<std::pair<std::string, std::string>> ReadGroup(const std::string& path, const std::string& group) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::ifstream in(path);
  std::string line;
  bool inGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = line == "[" + group + "]";
      continue;
    }
    if (!inGroup) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    entries.emplace_back(key, value);
  }
  return entries;
}

std::string Value(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& key) {
  for (const auto& [k, v] : entries)
    if (k == key) return v;
  return {};
}

// The file of desktop entry `id` in the applications folders ("" when none);
// "vendor-name.desktop" may also live at "vendor/name.desktop".
std::string FindDesktopFile(const std::string& id, const EnvLookup& env) {
  for (const std::string& dir : ApplicationFolders(env)) {
    if (IsFile(dir + "/" + id)) return dir + "/" + id;
    const size_t dash = id.find('-');
    if (dash != std::string::npos) {
      std::string nested = id;
      nested[dash] = '/';
      if (IsFile(dir + "/" + nested)) return dir + "/" + nested;
    }
  }
  return {};
}

// A desktop entry's string value with its escapes (\s \n \t \r \\) undone.
std::string Unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// The command of an Exec line for `file`: %f %F %u %U become the file (or
// nothing without one), the other field codes go, %% is a percent sign.
// Without a file code the file is added at the end.
std::vector<std::string> ExecCommand(const std::string& exec, const std::string& file) {
  std::vector<std::string> argv;
  bool fileUsed = false;
  for (const std::string& word : SplitCommandWords(Unescape(exec))) {
    if (word == "%f" || word == "%F" || word == "%u" || word == "%U") {
      if (!file.empty()) argv.push_back(file);
      fileUsed = true;
      continue;
    }
    std::string out;
    bool dropped = false;
    for (size_t i = 0; i < word.size(); ++i) {
      if (word[i] != '%' || i + 1 == word.size()) {
        out += word[i];
        continue;
      }
      const char code = word[++i];
      if (code == '%') {
        out += '%';
      } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
        out += file;
        fileUsed = true;
      } else {
        dropped = true;  // %i %c %k and the deprecated codes
      }
    }
    if (!out.empty() || !dropped) argv.push_back(out);
  }
  if (!fileUsed && !file.empty() && !argv.empty()) argv.push_back(file);
  return argv;
}

// The command of desktop entry `path` for `file`, empty when it is hidden
// or its program is not here.
std::vector<std::string> DesktopCommand(const std::string& path, const std::string& file, const EnvLookup& env) {
  const auto entry = ReadGroup(path, "Desktop Entry");
  if (Value(entry, "Hidden") == "true") return {};
  std::vector<std::string> command = ExecCommand(Value(entry, "Exec"), file);
  if (command.empty() || FindProgram(command.front(), env).empty()) return {};
  return Launch(std::move(command), Value(entry, "Terminal") == "true", env);
}

// The desktop entries named for text/plain by the desktop's mimeapps.list
// files, in the order they count, then by the applications' caches.
std::vector<std::string> TextHandlerIds(const EnvLookup& env) {
  const std::string home = Home(env);
  std::vector<std::string> folders;
  const std::string configHome = AbsoluteOr(env("XDG_CONFIG_HOME"), home.empty() ? "" : home + "/.config");
  if (!configHome.empty()) folders.push_back(configHome);
  for (const std::string& d : AbsoluteList(env("XDG_CONFIG_DIRS"), "/etc/xdg")) folders.push_back(d);
  const std::vector<std::string> apps = ApplicationFolders(env);
  folders.insert(folders.end(), apps.begin(), apps.end());
  std::vector<std::string> desktops;
  for (std::string d : SplitList(env("XDG_CURRENT_DESKTOP"), ':')) {
    std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return std::tolower(c); });
    desktops.push_back(d);
  }

  std::vector<std::string> ids;
  for (const std::string& folder : folders) {
    std::vector<std::string> lists;
    for (const std::string& d : desktops) lists.push_back(folder + "/" + d + "-mimeapps.list");
    lists.push_back(folder + "/mimeapps.list");
    for (const std::string& list : lists)
      for (const std::string& id : SplitList(Value(ReadGroup(list, "Default Applications"), "text/plain"), ';'))
        ids.push_back(id);
  }
  for (const std::string& folder : apps)
    for (const std::string& id : SplitList(Value(ReadGroup(folder + "/mimeinfo.cache", "MIME Cache"), "text/plain"), ';'))
      ids.push_back(id);
  return ids;
}

std::vector<std::string> WithFile(std::vector<std::string> words, const std::string& file) {
  if (!file.empty()) words.push_back(file);
  return words;
}

}  // namespace

std::vector<std::string> SplitCommandWords(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (quote == '\'') {
      if (c == '\'') quote = 0;
      else word += c;
    } else if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else if (c == '\\' && i + 1 < command.size() && std::string("\"\\$`").find(command[i + 1]) != std::string::npos) {
        word += command[++i];
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      inWord = true;
      if (c == '\'' || c == '"') quote = c;
      else if (c == '\\' && i + 1 < command.size()) word += command[++i];
      else word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string QuotedCommandLine(const std::vector<std::string>& argv) {
  std::string s;
  for (const std::string& a : argv) {
    if (!s.empty()) s += ' ';
    s += '"' + a + '"';
  }
  return s;
}

std::vector<std::string> DesktopTextEditor(const std::string& file, const EnvLookup& env) {
  for (const std::string& id : TextHandlerIds(env)) {
    const std::string path = FindDesktopFile(id, env);
    if (path.empty()) continue;
    std::vector<std::string> argv = DesktopCommand(path, file, env);
    if (!argv.empty()) return argv;
  }
  return {};
}

EditorCommand ChooseTextEditor(const std::string& setting, const std::string& file, const EnvLookup& env) {
  EditorCommand chosen;
  // Everything but the file, for the messages.
  const auto named = [&](std::vector<std::string> argv) {
    chosen.argv = argv;
    if (!file.empty() && !argv.empty() && argv.back() == file) argv.pop_back();
    std::string text;
    for (const std::string& a : argv) {
      if (!text.empty()) text += ' ';
      text += a.find(' ') == std::string::npos ? a : '"' + a + '"';
    }
    chosen.program = text;
    return chosen;
  };
  if (!setting.empty()) return named(WithFile({setting}, file));
#ifdef _WIN32
  return named(WithFile({"notepad.exe"}, file));
#else
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const std::vector<std::string> words = SplitCommandWords(env(variable));
    if (words.empty()) continue;
    const std::string found = FindProgram(words.front(), env);
    if (found.empty()) continue;
    std::vector<std::string> argv = Launch(WithFile(words, file), RunsInTerminal(words, found), env);
    if (!argv.empty()) return named(argv);
  }
  if (std::vector<std::string> argv = DesktopTextEditor(file, env); !argv.empty()) return named(argv);
  for (const char* name : kGraphicalEditors) {
    const std::string found = FindProgram(name, env);
    if (!found.empty()) return named(WithFile({found}, file));
  }
  return chosen;
#endif
}

}  // namespace partiva
