#pragma once
// Starting other programs (the player, the text editor): detached, no shell,
// no waiting, with this program's environment and current folder.
#include <string>
#include <vector>

namespace partiva {

// Starts argv[0] with the remaining arguments. False (with a reason) when the
// program cannot be started: missing, not runnable, or argv empty.
bool StartProcess(const std::vector<std::string>& argv, std::string* error = nullptr);

// Starts the player: through Wine when argv[0] is a Windows program (see
// WithWineWhenNeeded in platform/CommandLine.h), directly otherwise.
bool StartPlayerProcess(const std::vector<std::string>& argv, const std::string& wineCommand,
                        std::string* error = nullptr);

}  // namespace partiva
