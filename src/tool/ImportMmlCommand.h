#pragma once
// The MML side of `partiva-tool import`: reads IN (.mus, .txt, .mml, or any
// name with --from mml) into a score written to OUT.ptv.
#include <string>
#include <vector>

namespace partiva::tool {

// The arguments after "import"; returns the exit code.
int RunImportMml(const std::vector<std::string>& args);
const char* ImportMmlUsage();
const char* ImportMmlHelp();

}  // namespace partiva::tool
