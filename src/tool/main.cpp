// partiva-tool: inspect, build, convert and render scores without a window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FileIO.h"
#include "platform/RewriteCopy.h"
#include "tool/ToolCommand.h"
#include "tool/ToolHelp.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {

namespace {
// The list is built on the first call, so RegisterToolCommand can run before main, in whatever
// order static objects are initialised.
std::vector<ToolCommand>& Registry() {
  static std::vector<ToolCommand> commands;
  return commands;
}
}  // namespace

void RegisterToolCommand(const ToolCommand& cmd) { Registry().push_back(cmd); }
const std::vector<ToolCommand>& ToolCommands() { return Registry(); }

}  // namespace partiva::tool

int main(int argc, char** argv) {
  using namespace partiva::tool;
  if (argc < 2) {
    std::fputs(OverviewText().c_str(), stderr);
    return kExitUsage;
  }
  std::string name = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (name == "--help" || name == "-h") {
    std::fputs(OverviewText().c_str(), stdout);
    return kExitOk;
  }
  if (name == "help") return RunHelp(args);
  for (const auto& cmd : ToolCommands()) {
    if (name != cmd.name) continue;
    // Every command answers --help the same way, before it reads its arguments.
    for (const std::string& a : args) {
      if (a == "--help" || (a == "-h" && args.size() == 1)) {
        std::fputs(CommandHelpText(cmd).c_str(), stdout);
        return kExitOk;
      }
    }
    // A named temporary file of an unfinished write goes when the run is
    // ended by a signal; a rewrite an earlier run left unfinished is settled
    // (and said) before anything is read or written.
    partiva::RemoveTemporaryFilesOnSignals();
    for (const partiva::InterruptedRewrite& r : partiva::ResolveInterruptedRewrites())
      PrintError(partiva::InterruptedRewriteText(r));
    return cmd.run(args);
  }
  std::fprintf(stderr, "partiva-tool: unknown command \"%s\"\n", name.c_str());
  std::fputs(OverviewText().c_str(), stderr);
  return kExitUsage;
}
