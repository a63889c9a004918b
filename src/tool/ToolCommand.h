#pragma once
// partiva-tool subcommands register themselves here; main() dispatches by name.
// Exit codes: 0 success, 1 input refused, 2 usage error.
#include <string>
#include <vector>

namespace partiva::tool {

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

struct ToolCommand {
  const char* name;
  const char* usage;  // one line, shown by --help and on usage errors
  int (*run)(const std::vector<std::string>& args);  // args after the subcommand name
};

// Adds a command; used through a static ToolCommandRegistrar in the command's file.
void RegisterToolCommand(const ToolCommand& cmd);
const std::vector<ToolCommand>& ToolCommands();

struct ToolCommandRegistrar {
  explicit ToolCommandRegistrar(const ToolCommand& cmd) { RegisterToolCommand(cmd); }
};

}  // namespace partiva::tool
