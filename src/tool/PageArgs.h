#pragma once
// The options of the pdf and svg commands: the score, -o, the member, the
// page size and orientation, the staff size and the labels.
#include <string>
#include <vector>

#include "render/PageLayout.h"

namespace partiva::tool {

inline constexpr const char* kPdfUsage =
    "pdf FILE.ptv -o OUT.pdf [--member A..O|Z] [--page-size A4|Letter|B4|A3] [--landscape] [--staff-size MM] "
    "[--labels on|off]";
inline constexpr const char* kSvgUsage =
    "svg FILE.ptv -o OUT.svg [--member A..O|Z] [--page-size A4|Letter|B4|A3] [--landscape] [--staff-size MM] "
    "[--labels on|off]";

// The options' help lines, shared by both commands.
inline constexpr const char* kPageOptionsHelp =
    "  --member A..O|Z  only this member (default: every member with content, in member order)\n"
    "  --page-size A4|Letter|B4|A3  the paper (default A4; B4 is the Japanese 257 x 364 mm)\n"
    "  --landscape  turn the page sideways\n"
    "  --staff-size MM  height of a staff from its top to its bottom line, 3 to 12 (default 7)\n"
    "  --labels on|off  the attribute labels above the staves (default on)\n";

struct PageArgs {
  std::string input;
  std::string output;
  print::PageOptions options;
};

// False with `error` set (a usage error) when the arguments are wrong;
// -o is required.
bool ParsePageArgs(const std::vector<std::string>& args, PageArgs& out, std::string& error);

}  // namespace partiva::tool
