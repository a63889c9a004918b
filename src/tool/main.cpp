// partiva-tool: inspect, build, convert and render scores without a window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tool/ToolCommand.h"

namespace partiva::tool {

namespace {
std::vector<ToolCommand>& Registry() {
  static std::vector<ToolCommand> commands;
  return commands;
}
}  // namespace

void RegisterToolCommand(const ToolCommand& cmd) { Registry().push_back(cmd); }
const std::vector<ToolCommand>& ToolCommands() { return Registry(); }

}  // namespace partiva::tool

namespace {

void PrintUsage(FILE* to) {
  std::fprintf(to, "usage: partiva-tool COMMAND [ARGS]\n");
  for (const auto& cmd : partiva::tool::ToolCommands()) std::fprintf(to, "  %s\n", cmd.usage);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace partiva::tool;
  if (argc < 2) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return kExitOk;
  }
  for (const auto& cmd : ToolCommands()) {
    if (name == cmd.name) return cmd.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "partiva-tool: unknown command \"%s\"\n", name.c_str());
  PrintUsage(stderr);
  return kExitUsage;
}
