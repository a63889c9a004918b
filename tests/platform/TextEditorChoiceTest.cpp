// Which text editor an "EditorPath" setting starts: the setting itself, or
// for an empty one $VISUAL, $EDITOR (terminal editors in a terminal window),
// the desktop's program for text files, a common graphical editor.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/TextEditorChoice.h"

namespace {

using partiva::ChooseTextEditor;
using Words = std::vector<std::string>;

// A temporary tree that stands for one machine's setup: a bin folder with programs plus the config
// and data folders. It is deleted when the object goes out of scope, so cases cannot see each
// other's files.
class Folder {
 public:
  Folder() {
    char tmpl[] = "/tmp/partiva-editor-test-XXXXXX";
    m_path = mkdtemp(tmpl);
  }
  ~Folder() { (void)std::system(("rm -rf '" + m_path + "'").c_str()); }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

  // Writes `text` to `relative`, making its folders.
  void Write(const std::string& relative, const std::string& text, bool executable = false) const {
    // The directory part is everything before the last slash:
    // "share/applications/vendor/pad.desktop" first makes share/applications/vendor.
    const std::string path = *this / relative;
    (void)std::system(("mkdir -p '" + path.substr(0, path.find_last_of('/')) + "'").c_str());
    // The stream is a temporary and closes here, so the contents are complete before the mode is
    // changed.
    std::ofstream(path) << text;
    if (executable) chmod(path.c_str(), 0755);
  }

 private:
  std::string m_path;
};

// A desktop entry.
std::string Entry(const std::string& exec, bool terminal = false) {
  // Only Exec and Terminal vary between the entries; the MIME type is the one the lists and the
  // cache are asked for.
  return "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + exec + "\nTerminal=" +
         (terminal ? "true" : "false") + "\nMimeType=text/plain;\n";
}

// `ids` may hold several desktop file names separated by semicolons, in order of preference; a
// closing semicolon is optional, and the cases use both forms.
std::string Defaults(const std::string& ids) { return "[Default Applications]\ntext/plain=" + ids + "\n"; }

// One machine and one setting, with the command expected from them. The rows fill the fields by
// position, so a new field has to go at the end or be added to each row.
struct Case {
  const char* what;
  std::string setting;
  // Empty means that no document is named, and the command then has no file argument.
  std::string file;
  std::map<std::string, std::string> env;  // on top of PATH, HOME and the XDG folders of the test's own
  Words programs;                          // in bin; "a->b" is a link a to b
  std::map<std::string, std::string> files;  // relative path -> text ("data/applications/..." etc.)
  Words argv;                               // "$BIN" stands for the bin folder
  // The command as one line of text without the file. A word with spaces is quoted, as in "/opt/my
  // editor/ed", so that it can be split into the same words again.
  std::string program;
};

// The rows follow the order of choice, and most also install something from a later step to show
// that it loses. With EDITOR=vim and both x-terminal-emulator and xterm in bin, the result is
// x-terminal-emulator -e vim a.txt. With no terminal program the same vim is passed over for the
// desktop's handler, then for a common editor such as mousepad, and with none of these the command
// is empty. In Exec lines %f, %F and %U become the file, %i disappears and %% becomes a percent
// sign.
const Case kCases[] = {
    {"a setting names the program itself, spaces and all",
     "/opt/my editor/ed", "a.txt", {}, {"vim", "x-terminal-emulator"}, {},
     {"/opt/my editor/ed", "a.txt"}, "\"/opt/my editor/ed\""},
    {"a setting with no file", "/usr/bin/gedit", "", {{"VISUAL", "vim"}}, {}, {}, {"/usr/bin/gedit"}, "/usr/bin/gedit"},
    {"$VISUAL, a graphical editor with its arguments",
     "", "a.txt", {{"VISUAL", "padx --new-window"}, {"EDITOR", "vim"}}, {"padx", "vim", "xterm"}, {},
     {"padx", "--new-window", "a.txt"}, "padx --new-window"},
    {"$EDITOR vim runs in the system's terminal window",
     "", "a.txt", {{"EDITOR", "vim"}}, {"vim", "x-terminal-emulator", "xterm"}, {},
     {"x-terminal-emulator", "-e", "vim", "a.txt"}, "x-terminal-emulator -e vim"},
    {"$TERMINAL comes before the others; a $VISUAL that is not here is passed over",
     "", "a.txt", {{"VISUAL", "nosuchedit"}, {"EDITOR", "nano -w"}, {"TERMINAL", "myterm"}},
     {"nano", "myterm", "x-terminal-emulator"}, {},
     {"myterm", "-e", "nano", "-w", "a.txt"}, "myterm -e nano -w"},
    {"a general name that leads to a terminal editor",
     "", "a.txt", {{"EDITOR", "editor"}}, {"nano", "editor->nano", "gnome-terminal"}, {},
     {"gnome-terminal", "--", "editor", "a.txt"}, "gnome-terminal -- editor"},
    {"emacs -nw needs a terminal window, emacs alone does not",
     "", "a.txt", {{"VISUAL", "emacs -nw"}}, {"emacs", "xterm"}, {},
     {"xterm", "-e", "emacs", "-nw", "a.txt"}, "xterm -e emacs -nw"},
    {"emacs opens its own window", "", "", {{"VISUAL", "emacs"}}, {"emacs", "xterm"}, {}, {"emacs"}, "emacs"},
    {"a terminal editor without a terminal window gives way to the desktop's program",
     "", "a.txt", {{"EDITOR", "vim"}}, {"vim", "pad"},
     {{"config/mimeapps.list", Defaults("org.example.Pad.desktop;")},
      {"share/applications/org.example.Pad.desktop", Entry("pad --new-window %U")}},
     {"pad", "--new-window", "a.txt"}, "pad --new-window"},
    {"the desktop's own list comes before the common one",
     "", "a.txt", {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, {"pad", "gnome-text-editor"},
     {{"config/mimeapps.list", Defaults("org.example.Pad.desktop")},
      {"config/gnome-mimeapps.list", Defaults("org.gnome.TextEditor.desktop")},
      {"share/applications/org.example.Pad.desktop", Entry("pad %F")},
      {"share/applications/org.gnome.TextEditor.desktop", Entry("gnome-text-editor %U")}},
     {"gnome-text-editor", "a.txt"}, "gnome-text-editor"},
    {"a handler whose program is missing gives way to the next one named",
     "", "a.txt", {}, {"pad"},
     {{"config/mimeapps.list", Defaults("gone.desktop;org.example.Pad.desktop;")},
      {"share/applications/gone.desktop", Entry("gone-editor %f")},
      {"share/applications/org.example.Pad.desktop", Entry("pad %f")}},
     {"pad", "a.txt"}, "pad"},
    {"a handler that runs in a terminal gets a terminal window",
     "", "a.txt", {}, {"vim", "konsole"},
     {{"data/applications/mimeapps.list", Defaults("vim.desktop")},
      {"share/applications/vim.desktop", Entry("vim %F", true)}},
     {"konsole", "-e", "vim", "a.txt"}, "konsole -e vim"},
    {"the applications' cache when no list names a handler; field codes",
     "", "a.txt", {}, {"pad"},
     {{"share/applications/mimeinfo.cache", "[MIME Cache]\ntext/plain=org.example.Pad.desktop;\n"},
      {"share/applications/org.example.Pad.desktop", Entry("pad %i --file=%f 100%%")}},
     {"pad", "--file=a.txt", "100%"}, "pad --file=a.txt 100%"},
    {"a handler with no file code gets the file at the end; no file, no argument",
     "", "", {}, {"pad"},
     {{"config/mimeapps.list", Defaults("vendor-pad.desktop")},
      {"share/applications/vendor/pad.desktop", Entry("\"pad\" --standalone %U")}},
     {"pad", "--standalone"}, "pad --standalone"},
    {"a common graphical editor last", "", "a.txt", {{"EDITOR", "vim"}}, {"vim", "mousepad", "xed"}, {},
     {"$BIN/mousepad", "a.txt"}, "$BIN/mousepad"},
    {"nothing at all", "", "a.txt", {{"EDITOR", "vim"}}, {"vim"}, {}, {}, ""},
};

std::string Expand(std::string s, const std::string& bin) {
  // The search starts from the beginning after each replacement, so `bin` must not itself contain
  // "$BIN", or the loop would not end. The generated temporary paths do not.
  for (size_t at; (at = s.find("$BIN")) != std::string::npos;) s.replace(at, 4, bin);
  return s;
}

TEST(TextEditorChoice, EachSettingAndDesktopGivesItsCommand) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Folder dir;
    const std::string bin = dir / "bin";
    // Writing a hidden file makes the bin folder exist even for a row that installs no programs.
    dir.Write("bin/.keep", "");
    for (const std::string& p : c.programs) {
      // "editor->nano" splits at position 6: the link is named "editor" and points to "nano",
      // which starts two characters after the arrow. An entry without an arrow becomes an
      // executable script.
      const size_t arrow = p.find("->");
      if (arrow == std::string::npos) {
        dir.Write("bin/" + p, "#!/bin/sh\n", true);
      } else {
        // A failed link ends the whole test here, since the row's result would mean nothing
        // without it.
        ASSERT_EQ(symlink((bin + "/" + p.substr(arrow + 2)).c_str(), (bin + "/" + p.substr(0, arrow)).c_str()), 0);
      }
    }
    for (const auto& [path, text] : c.files) dir.Write(path, text);
    // The chooser gets its variables through `lookup`, which reads this map and not the real
    // environment. The editors and desktop settings of the machine running the test therefore stay
    // out of the result.
    std::map<std::string, std::string> env = {{"PATH", bin},
                                              {"HOME", dir / "home"},
                                              {"XDG_CONFIG_HOME", dir / "config"},
                                              {"XDG_CONFIG_DIRS", dir / "etc"},
                                              {"XDG_DATA_HOME", dir / "data"},
                                              {"XDG_DATA_DIRS", dir / "share"}};
    // The row's own variables go in last, so they can also replace one of the defaults above.
    for (const auto& [k, v] : c.env) env[k] = v;
    // A variable that is not in the map comes back as an empty string, so unset and empty look the
    // same to the chooser.
    const auto lookup = [&env](const std::string& name) {
      auto it = env.find(name);
      return it == env.end() ? std::string() : it->second;
    };
    const partiva::EditorCommand chosen = ChooseTextEditor(c.setting, c.file, lookup);
    Words expected;
    for (const std::string& w : c.argv) expected.push_back(Expand(w, bin));
    EXPECT_EQ(chosen.argv, expected);
    EXPECT_EQ(chosen.program, Expand(c.program, bin));
  }
}

TEST(TextEditorChoice, CommandWordsSplitAsAShellWould) {
  const std::pair<const char*, Words> cases[] = {
      {"", {}},
      {"  vim  ", {"vim"}},
      {"code --wait", {"code", "--wait"}},
      {"\"/opt/My Editor/ed\" -n", {"/opt/My Editor/ed", "-n"}},
      {"'a b'c d\\ e", {"a bc", "d e"}},
      {"\"say \\\"hi\\\" \\n\"", {"say \"hi\" \\n"}},
      {"''", {""}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(partiva::SplitCommandWords(text), words) << text;
}

}  // namespace
