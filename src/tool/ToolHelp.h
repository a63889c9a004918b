#pragma once
// partiva-tool's help, made from the texts every command registers: the
// overview (--help), one command's help (COMMAND --help, help COMMAND) and
// the manual page (help --man, which the build installs as partiva-tool(1)).
#include <string>
#include <vector>

#include "tool/ToolCommand.h"

namespace partiva::tool {

// "usage: partiva-tool COMMAND [ARGS]" and every command's usage lines.
std::string OverviewText();
// One command's usage lines and its help text.
std::string CommandHelpText(const ToolCommand& cmd);
// The manual page in roff (man macros).
std::string ManualPage();
// `partiva-tool help [COMMAND | --man]`.
int RunHelp(const std::vector<std::string>& args);

}  // namespace partiva::tool
