// Player and text-editor command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mml/OrviCommandLine.h"

using namespace partiva::mml;

namespace {

// The path separator of the platform, not the measure separator that test::kSep holds.
const std::string kSep(1, kNativePathSeparator);

// Each switch is set from the presence of its letter, so the order of the letters does not matter
// and an absent x turns off the switch that is on by default.
OrviSettings Settings(const std::string& options) {
  OrviSettings s;
  s.orviPath = "/opt/orvi";
  s.optionA = options.find('a') != std::string::npos;
  s.optionF = options.find('f') != std::string::npos;
  s.optionI = options.find('i') != std::string::npos;
  s.optionM = options.find('m') != std::string::npos;
  s.optionS = options.find('s') != std::string::npos;
  s.optionX = options.find('x') != std::string::npos;
  return s;
}

// The switches come out in alphabetical order whatever order they were given in: xsmifa gives *a
// *f *i *m *s *x. An empty file name leaves out its argument, quotes included.
TEST(OrviCommandLine, SwitchesFollowTheFileInTheirOrder) {
  const std::string player = "\"/opt/orvi" + kSep + "Orvi.exe\"";
  const struct {
    const char* options;
    const char* file;
    std::string expected;
  } cases[] = {
      {"x", "/tmp/a b.mus", player + " \"/tmp/a b.mus\" *x"},
      {"x", "", player + " *x"},
      {"", "", player},
      {"xsmifa", "f.mus", player + " \"f.mus\" *a *f *i *m *s *x"},
      {"xa", "t.tmp", player + " \"t.tmp\" *a *x"},
      {"i", "t.tmp", player + " \"t.tmp\" *i"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetOrviCommandLine(Settings(c.options), c.file), c.expected) << c.options;
}

TEST(OrviCommandLine, DefaultSettingsHaveOnlyTheSingleInstanceSwitch) {
  OrviSettings s;
  // The path has no trailing separator, so the expected one is added before the program name.
  s.orviPath = "C:";
  EXPECT_EQ(GetOrviCommandLine(s, "x.mus"), "\"C:" + kSep + "Orvi.exe\" \"x.mus\" *x");
}

TEST(OrviCommandLine, TestPlaybackAddsThePlaySwitchLast) {
  // *p stands after *x, so it is appended after the settings' switches rather than sorted in among
  // them.
  EXPECT_EQ(GetTestPlayCommandLine(Settings("xa"), "/run/user/1/PTVPlay.tmp"),
            "\"/opt/orvi" + kSep + "Orvi.exe\" \"/run/user/1/PTVPlay.tmp\" *a *x *p");
  EXPECT_EQ(GetTestPlayArguments(Settings("xa"), "/run/user/1/PTVPlay.tmp"),
            (std::vector<std::string>{"/opt/orvi" + kSep + "Orvi.exe", "/run/user/1/PTVPlay.tmp", "*a", "*x", "*p"}));
}

TEST(OrviCommandLine, OpeningACreatedFileHasNoSwitches) {
  // Settings has each switch on here, which shows that this command line ignores them.
  EXPECT_EQ(GetOpenInPlayerCommandLine(Settings("afimsx"), "/home/u/song.mus"),
            "\"/opt/orvi" + kSep + "Orvi.exe\" \"/home/u/song.mus\"");
  EXPECT_EQ(GetOpenInPlayerArguments(Settings("afimsx"), "/home/u/song.mus"),
            (std::vector<std::string>{"/opt/orvi" + kSep + "Orvi.exe", "/home/u/song.mus"}));
}

TEST(OrviCommandLine, EditorWithAndWithoutFile) {
  EXPECT_EQ(GetEditorCommandLine("/usr/bin/my editor", "/home/u/song.mus"), "\"/usr/bin/my editor\" \"/home/u/song.mus\"");
  EXPECT_EQ(GetEditorCommandLine("notepad.exe", ""), "\"notepad.exe\"");
  EXPECT_EQ(GetEditorArguments("notepad.exe", "a.txt"), (std::vector<std::string>{"notepad.exe", "a.txt"}));
}

TEST(OrviCommandLine, ArgumentsKeepAPathWholeWhateverItHolds) {
  // A file name with quotes and an option-like start stays one argument.
  const std::string odd = "/tmp/\" *s \"-x.mus";
  // The argument list carries the name unquoted and unchanged. Joined into one command line, the
  // quote inside this name would end the quoted part early.
  EXPECT_EQ(GetOrviArguments(Settings("x"), odd),
            (std::vector<std::string>{"/opt/orvi" + kSep + "Orvi.exe", odd, "*x"}));
  EXPECT_EQ(GetOrviArguments(Settings(""), ""), (std::vector<std::string>{"/opt/orvi" + kSep + "Orvi.exe"}));
}

}  // namespace
