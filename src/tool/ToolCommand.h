#pragma once
// partiva-tool subcommands register themselves here; main() dispatches by name.
// Exit codes: 0 success, 1 input refused, 2 usage error.
#include <string>
#include <vector>

namespace partiva::tool {

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

// A command carries its own texts: `partiva-tool --help` lists every usage
// line, `partiva-tool NAME --help` (or `partiva-tool help NAME`) prints the
// usage and the help text, and the manual page is made from the same texts,
// so a new command's help is its fourth field:
//   const ToolCommandRegistrar kMine({"mine", "mine FILE.ptv -o OUT", &RunMine,
//                                     "What it does.\n\n  -o OUT  where it goes\n"});
// Help text: paragraphs separated by an empty line; a line that begins with
// two spaces is an option: its name, two or more spaces, what it does.
struct ToolCommand {
  const char* name;
  const char* usage;  // the arguments after "partiva-tool ": one line for each form of the command
  int (*run)(const std::vector<std::string>& args);  // args after the subcommand name
  const char* help = nullptr;  // what the command does and its options
};

// Adds a command; used through a static ToolCommandRegistrar in the command's file.
void RegisterToolCommand(const ToolCommand& cmd);
const std::vector<ToolCommand>& ToolCommands();

struct ToolCommandRegistrar {
  explicit ToolCommandRegistrar(const ToolCommand& cmd) { RegisterToolCommand(cmd); }
};

}  // namespace partiva::tool
