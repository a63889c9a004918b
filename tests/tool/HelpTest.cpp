// partiva-tool's help: every command answers --help with its usage, "help
// COMMAND" says the same, and the manual page is made from those texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "ToolRunner.h"

namespace {

// The command names the overview lists ("  NAME ..." lines).
std::vector<std::string> ListedCommands() {
  ToolResult r = RunTool({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  std::vector<std::string> names;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  ", 0) != 0) continue;
    std::string name = line.substr(2, line.find(' ', 2) - 2);
    if (names.empty() || names.back() != name) names.push_back(name);
  }
  return names;
}

TEST(ToolHelp, EveryCommandAnswersHelpWithItsUsageAndExitsZero) {
  std::vector<std::string> names = ListedCommands();
  for (const char* expected : {"dump", "pack", "mml", "help"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  for (const std::string& name : names) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{name, "--help"}, std::vector<std::string>{name, "-h"}}) {
      ToolResult r = RunTool(args);
      EXPECT_EQ(r.exitCode, 0) << name << " " << args[1];
      EXPECT_EQ(r.out.rfind("usage: partiva-tool " + name, 0), 0u) << r.out;
      EXPECT_TRUE(r.err.empty()) << r.err;
    }
    if (name == "help") continue;
    ToolResult viaHelp = RunTool({"help", name});
    EXPECT_EQ(viaHelp.exitCode, 0);
    EXPECT_EQ(viaHelp.out, RunTool({name, "--help"}).out) << name;
  }
}

TEST(ToolHelp, HelpComesBeforeTheCommandLooksAtItsArguments) {
  // Arguments that would be refused do not matter once --help is there.
  ToolResult r = RunTool({"mml", "no-such-file.ptv", "--header", "q", "--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("--measures-per-line N"), std::string::npos);
  ToolResult dump = RunTool({"dump", "no-such-file.ptv"});
  EXPECT_EQ(dump.exitCode, 1) << "without --help the command runs as before";
}

TEST(ToolHelp, UnknownCommandsAreUsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help", "nope"}, std::vector<std::string>{"nope", "--help"},
        std::vector<std::string>{}}) {
    ToolResult r = RunTool(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("usage: partiva-tool COMMAND"), std::string::npos);
  }
}

TEST(ToolHelp, TheManualPageHasEveryCommandAndEscapesItsText) {
  ToolResult r = RunTool({"help", "--man"});
  ASSERT_EQ(r.exitCode, 0);
  const std::string& man = r.out;
  EXPECT_EQ(man.rfind(".TH PARTIVA\\-TOOL 1 ", 0), 0u);
  for (const std::string& name : ListedCommands())
    EXPECT_NE(man.find("\n.SS " + name + "\n"), std::string::npos) << name;
  // Options become tagged paragraphs with their minus signs escaped; no
  // line of text starts a request by accident.
  EXPECT_NE(man.find(".TP\n.B \\-\\-measures\\-per\\-line N\nmeasures on one MML line"), std::string::npos);
  std::istringstream in(man);
  std::set<std::string> requests = {".TH", ".SH", ".SS", ".PP", ".TP", ".B", ".BR", ".br"};
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || (line[0] != '.' && line[0] != '\'')) continue;
    std::string req = line.substr(0, line.find(' '));
    EXPECT_TRUE(requests.count(req)) << line;
  }
  EXPECT_EQ(man.find(" -o"), std::string::npos) << "an unescaped minus sign";
}

}  // namespace
