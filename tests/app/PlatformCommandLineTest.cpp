/*
 * Pins how a command line is split into arguments and joined again, how paths are turned into the
 * form Wine expects, and how a Windows program is told from a native one. The last test brings
 * these together: the Wine command is itself split by the quoting rules and put before the
 * program, and the program's path arguments are converted. A native program's arguments pass
 * through untouched.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/CommandLine.h"

using partiva::SplitCommandLine;
using V = std::vector<std::string>;

TEST(CommandLineTest, SplitsByTheQuotingRules) {
  struct Case {
    const char* text;
    V args;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"\"/opt/Orvi/Orvi.exe\" \"/tmp/my score.mus\" *x", {"/opt/Orvi/Orvi.exe", "/tmp/my score.mus", "*x"}},
      {"\"\"", {""}},
      {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},
      {"\"a\\\"b\"", {"a\"b"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"unterminated arg", {"unterminated arg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
}

TEST(CommandLineTest, QuotedArgumentsSplitBackUnchanged) {
  // The hard cases are the empty argument, which would vanish without quotes, and those ending in
  // a backslash, which would swallow the closing quote unless it were doubled.
  V argv = {"/usr/bin/prog", "", "with space", "quote\"inside", "trailing\\", "\\\\server\\share\\",
            "*x", "-rf", "a\\\"b", "日本語 パス"};
  EXPECT_EQ(SplitCommandLine(partiva::BuildCommandLine(argv)), argv);
  EXPECT_EQ(partiva::QuoteArgument("C:\\Orvi\\Orvi.exe"), "\"C:\\Orvi\\Orvi.exe\"");
}

TEST(CommandLineTest, WinePathsUseDriveZAndBackslashes) {
  EXPECT_EQ(partiva::ToWinePath("/home/user/My Scores/a.mus"), "Z:\\home\\user\\My Scores\\a.mus");
  // Only absolute paths are converted, so options such as *x and relative paths stay as they are.
  EXPECT_EQ(partiva::ToWinePath("*x"), "*x");
  EXPECT_EQ(partiva::ToWinePath("relative/a"), "relative/a");
}

TEST(CommandLineTest, RecognisesWindowsPrograms) {
  TempFolder dir;
  WriteText(dir / "mz.exe", "MZ\x90\x00 rest");
  chmod((dir / "mz.exe").c_str(), 0755);
  WriteText(dir / "plain.exe", "#!/bin/sh\n");
  chmod((dir / "plain.exe").c_str(), 0644);
  WriteText(dir / "native", "#!/bin/sh\n");
  chmod((dir / "native").c_str(), 0755);
  EXPECT_TRUE(partiva::IsWindowsProgram(dir / "mz.exe"));
  // This file holds a shell script and has no execute permission, yet it counts as a Windows
  // program by its .exe name. A missing file with that extension does not.
  EXPECT_TRUE(partiva::IsWindowsProgram(dir / "plain.exe"));
  EXPECT_FALSE(partiva::IsWindowsProgram(dir / "native"));
  EXPECT_FALSE(partiva::IsWindowsProgram(dir / "missing.exe"));
  EXPECT_FALSE(partiva::IsWindowsProgram(dir.path()));
}

TEST(CommandLineTest, WindowsProgramsGoThroughWineWithTheirPathsConverted) {
  TempFolder dir;
  std::string orvi = dir / "Orvi.exe";
  WriteText(orvi, "MZ");
  V argv = {orvi, "/tmp/PTVPlay.tmp", "*x", "*p"};
  V viaWine = partiva::WithWineWhenNeeded(argv, "\"/opt/my wine/bin/wine64\" --flag");
  // The program's own path stays in Unix form and only the arguments after it are converted.
  EXPECT_EQ(viaWine, (V{"/opt/my wine/bin/wine64", "--flag", orvi, "Z:\\tmp\\PTVPlay.tmp", "*x", "*p"}));
  EXPECT_EQ(partiva::WithWineWhenNeeded(argv, "")[0], "wine");
  WriteRecordingProgram(dir / "native", dir / "rec");
  V native = {dir / "native", "/tmp/a"};
  EXPECT_EQ(partiva::WithWineWhenNeeded(native, "wine"), native);
}
